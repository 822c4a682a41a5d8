// The plain values a PDF document is read into: page boxes and pages
// copied out as PDF syntax. Valid C++17, so that the sources that wrap qpdf
// (whose headers are not valid C++20 for every compiler the fuzz builds use)
// can fill them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lanyx_pdf_reader {

enum class LoadError : uint8_t {
  // The file is encrypted and cannot be opened without a password.
  Encrypted,
  // Any other reason the file cannot be read.
  Invalid,
};

// A page box as the file gives it (x0, y0, x1, y1 in points); a value the
// file does not give as a number is NaN.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PageInfo {
  Box media;
  // The media box when the page has no crop box.
  Box crop;
  // Clockwise, one of 0, 90, 180, 270.
  uint32_t rotation = 0;
};

// PDF syntax copied out of a document, with its references to other
// objects of the document taken out: each stands at an offset of the text
// (ascending) and names a source object by its key, so that the caller can
// write its own object numbers there.
struct ObjectRef {
  size_t offset = 0;
  uint64_t key = 0;
};
struct Syntax {
  std::string text;
  std::vector<ObjectRef> refs;
};

// One object of the source, copied. A stream's dictionary keeps its filter
// and decoding parameters but not its length; its data stays encoded.
struct CopiedObject {
  uint64_t key = 0;
  Syntax body;
  bool stream = false;
  // Whether the stream's dictionary names a filter for its data.
  bool filtered = false;
  std::string data;
};

// What drawing a page needs, copied out of its document: the page's content
// decoded and joined, its resources and transparency group, and every
// object these reach, each once. Pages and page trees are never reached
// (they are written as null), nor are links to the structure tree or to
// external files.
struct PageCopy {
  std::string content;
  Syntax resources;
  std::optional<Syntax> group;
  std::vector<CopiedObject> objects;
};

}  // namespace lanyx_pdf_reader
