// A developer tool: evaluates a case file as the source-text tests do and
// prints the outcome in their expectation format.
//
//   lanyx_eval_driver file.lnx
#include <fstream>
#include <iostream>
#include <sstream>

#include "case_runner.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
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
  std::string name = argv[1];
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  for (const std::string& line : lanyx_eval::testing::run_case(name, text.str())) std::cout << "// " << line << "\n";
  return 0;
}
