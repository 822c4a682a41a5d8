// One HEIF conversion of the attachment previews as a whole process, for the
// tests of conversions whose process is killed while they run.
//   cv_export_pdf_preview_tool CONVERTER PICTURE
// It converts PICTURE (an absolute path) with the conversion tool CONVERTER
// and ends with "done" or "failed {error}".
#include <chrono>
#include <cstdio>
#include <string_view>

#include "cv_export_pdf/attachments.hpp"

namespace {

constexpr const char* kUsage = "usage: cv_export_pdf_preview_tool CONVERTER PICTURE\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  bool option = false;
  for (int i = 1; i < argc; ++i) option = option || argv[i][0] == '-';
  if (option || argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto converted = cv_export_pdf::attachments::heif_to_jpeg(argv[1], argv[2], 288,
                                                           std::chrono::seconds(30));
  if (!converted) {
    std::printf("failed %s\n", converted.error().c_str());
    return 1;
  }
  std::puts("done");
  return 0;
}
