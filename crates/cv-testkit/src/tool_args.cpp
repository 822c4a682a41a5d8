/*
 * Checks a tool's arguments: nullopt means carry on, 0 that help was printed, 2 that the usage
 * went to stderr.
 */
#include "cv_testkit/tool_args.hpp"

#include <cstdio>
#include <string_view>

namespace cv_testkit {

std::optional<int> check_tool_args(int argc, char** argv, const char* usage, int min_args, int max_args) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  bool option = false;
  // A leading dash counts as an option, so a negative number is refused too.
  for (int i = 1; i < argc; ++i) option = option || argv[i][0] == '-';
  const int count = argc - 1;
  if (option || count < min_args || count > max_args) {
    std::fputs(usage, stderr);
    return 2;
  }
  return std::nullopt;
}

}  // namespace cv_testkit
