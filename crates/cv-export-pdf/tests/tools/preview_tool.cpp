// One HEIF conversion of the attachment previews as a whole process, for the
// tests of conversions whose process is killed while they run.
//   cv_export_pdf_preview_tool CONVERTER PICTURE
// It converts PICTURE (an absolute path) with the conversion tool CONVERTER
// and ends with "done" or "failed {error}".
#include <chrono>
#include <cstdio>

#include "cv_export_pdf/attachments.hpp"
#include "cv_testkit/tool_args.hpp"

namespace {

constexpr const char* kUsage = "usage: cv_export_pdf_preview_tool CONVERTER PICTURE\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto end = cv_testkit::check_tool_args(argc, argv, kUsage, 2, 2)) return *end;
  auto converted = cv_export_pdf::attachments::heif_to_jpeg(argv[1], argv[2], 288,
                                                           std::chrono::seconds(30));
  if (!converted) {
    std::printf("failed %s\n", converted.error().c_str());
    return 1;
  }
  std::puts("done");
  return 0;
}
