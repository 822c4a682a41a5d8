// The parsed file behind a `Document`, reached through plain values only:
// qpdf's headers are not valid C++20 under clang 14 with libstdc++ 12 (the
// fuzz builds), so the sources that include them (reader.cpp, copy.cpp) are
// built as C++17 and this header is all they share with the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lanyx_pdf_reader/objects.hpp"

namespace lanyx_pdf_reader::detail {

// qpdf's parsed file (impl.hpp). Not thread-safe: the caller serialises.
struct ParsedFile;
void destroy(ParsedFile* file);
struct DestroyParsedFile {
  void operator()(ParsedFile* file) const { destroy(file); }
};
using ParsedFilePtr = std::unique_ptr<ParsedFile, DestroyParsedFile>;

struct Parsed {
  ParsedFilePtr file;
  std::vector<PageInfo> pages;
  bool optional_content = false;
  std::pair<int, int> version{1, 4};
};

// Parses the `size` bytes at `data`, which must stay in place while the
// parsed file lives; the error when the file cannot be read.
std::optional<LoadError> parse(const uint8_t* data, size_t size, Parsed& out);

// Copies the page at an index below the parsed page count; none when the
// page cannot be read.
std::optional<PageCopy> copy_page(ParsedFile& file, size_t index);

// Makes qpdf's process-wide state (see `lanyx_pdf_reader::prepare`).
void prepare_parser();

}  // namespace lanyx_pdf_reader::detail
