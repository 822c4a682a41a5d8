// Prints the HTML element tree of a source file: what the HTML target makes
// of a document, for a person to read.
//
//   lanyx_html_tree FILE.lnx
#include <fstream>
#include <iostream>
#include <sstream>

#include "lanyx_html_testing/html_tree.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: lanyx_html_tree FILE.lnx\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "lanyx_html_tree: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::cout << lanyx_html::testing::html_tree(text.str());
  return 0;
}
