// A developer tool: evaluates a case file as the source-text tests do and
// prints the outcome in their expectation format. The files beside it are
// in its world, so it may import them.
//
//   lanyx_eval_driver file.lnx
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "case_runner.hpp"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << "usage: lanyx_eval_driver <file.lnx>\n";
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: lanyx_eval_driver <file.lnx>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The file's folder is the project: its other files can be imported.
  std::string name = argv[1];
  std::string folder = ".";
  if (size_t slash = name.rfind('/'); slash != std::string::npos) {
    folder = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  for (const std::string& line : lanyx_eval::testing::run_case(name, text.str(), folder)) {
    std::cout << "// " << line << "\n";
  }
  return 0;
}
