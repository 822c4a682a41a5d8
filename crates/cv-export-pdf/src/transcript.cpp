#include "cv_export_pdf/transcript.hpp"

namespace cv_export_pdf {

cv_core::Result<Rendered> render_transcript(const cv_model::Archive&,
                                            const cv_export_csv::ExportSelection&,
                                            const cv_model::ExportOptions&, const PdfOptions&) {
  return cv_core::fail("the PDF transcript is not available in this version of Corvane");
}

}  // namespace cv_export_pdf
