// Page labels, the page numbers a viewer shows.
#pragma once

#include <cstdint>
#include <optional>

#include "lanyx_library/model/numbering.hpp"
#include "lanyx_pdf_writer/document.hpp"

namespace lanyx_pdf::page {

// The label of a page with this numbering and number, or none for a
// numbering function or a pattern without pieces.
std::optional<lanyx_pdf_writer::PageLabel> generate_label(
    const lanyx_library::model::Numbering& numbering, uint64_t number);

}  // namespace lanyx_pdf::page
