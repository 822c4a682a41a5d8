// The messages of export failures: writer finishing errors and standards
// violations as diagnostics.
#pragma once

#include <string>

#include "convert.hpp"

namespace lanyx_pdf {

// "font `\"Family\"`", or "a font" without one.
std::string display_font(const lanyx_library::text::FontInstance* font);
// "PDF/A-2a, PDF/UA-1": each part only when present.
std::string to_comma_list(const lanyx_pdf_writer::StandardSet& s);
// "PDF/A-2a and PDF/UA-1", or the one name.
std::string to_and_list(const lanyx_pdf_writer::StandardSet& s);

namespace convert {

SourceDiagnostic convert_error(const GlobalContext& gc, const lanyx_pdf_writer::ValidationError& e,
                               PdfVersion version);
// The diagnostics of a failed finishing step.
Diags finish_errors(const GlobalContext& gc, const lanyx_pdf_writer::FinishError& e);

}  // namespace convert
}  // namespace lanyx_pdf
