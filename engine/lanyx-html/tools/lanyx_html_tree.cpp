// Prints the HTML element tree of a source file: what the HTML target makes
// of a document, for a person to read.
//
//   lanyx_html_tree FILE.lnx
//
// The files beside FILE (not in subfolders) are readable by the source under
// their names, as "/refs.bib" for a file refs.bib next to it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "lanyx_html_testing/html_tree.hpp"

namespace {

namespace fs = std::filesystem;

// Larger files are left out: the tree is for small pages.
constexpr std::uintmax_t kMaxDataBytes = 64u << 20;

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << "usage: lanyx_html_tree FILE.lnx\n";
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: lanyx_html_tree FILE.lnx\n";
    return 2;
  }
  fs::path source_path(argv[1]);
  std::string source;
  if (!read_file(source_path, source)) {
    std::cerr << "lanyx_html_tree: cannot read " << argv[1] << "\n";
    return 1;
  }
  lanyx_html::testing::Files files;
  std::error_code ec;
  fs::path folder = source_path.has_parent_path() ? source_path.parent_path() : fs::path(".");
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code size_ec;
    if (!entry.is_regular_file(size_ec) || entry.path().filename() == source_path.filename()) continue;
    std::uintmax_t size = entry.file_size(size_ec);
    if (size_ec || size > kMaxDataBytes) {
      std::cerr << "lanyx_html_tree: skipped " << entry.path().string() << " (too large or unreadable)\n";
      continue;
    }
    std::string bytes;
    if (read_file(entry.path(), bytes)) files.emplace_back("/" + entry.path().filename().string(), std::move(bytes));
  }
  if (ec) std::cerr << "lanyx_html_tree: cannot list " << folder.string() << ": " << ec.message() << "\n";
  std::cout << lanyx_html::testing::html_tree(source, files);
  return 0;
}
