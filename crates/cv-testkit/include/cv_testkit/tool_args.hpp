// The argument check the test kit's helper programs share: `--help` or `-h`
// alone prints the usage and ends the program with 0; an argument that starts
// with "-", or a count of arguments outside [min_args, max_args], prints the
// usage to stderr and ends it with 2. Every argument of these programs is a
// path or a word, so an option is never taken for a file or a folder.
#pragma once

#include <optional>

namespace cv_testkit {

// The status to end the program with, or nothing when the arguments are fine.
std::optional<int> check_tool_args(int argc, char** argv, const char* usage, int min_args, int max_args);

}  // namespace cv_testkit
