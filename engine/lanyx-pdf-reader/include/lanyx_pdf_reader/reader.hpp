// Reading PDF files that documents place as images.
//
// A `Document` is parsed once from bytes the caller keeps alive (the owner
// handle is held for the document's lifetime, the bytes are never copied).
// Loading checks what later code relies on: the file opens (decrypted when
// it needs no password), its page tree can be walked, and every page's
// boxes and rotation are read. Anything else in the file is read lazily,
// and any failure there is reported as a missing result, never thrown.
//
// A document is immutable from outside and may be shared between threads:
// the parsed file caches objects as they are read, so every access to it
// holds the document's own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lanyx_base/result.hpp"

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

// qpdf makes process-wide state of its own on first use, and a document
// destroyed after that state (at exit) crashes. A static that holds
// documents calls this first, before it is itself constructed, so that it
// is destroyed before qpdf's state.
void prepare();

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

class Document {
 public:
  static lanyx_base::Result<std::shared_ptr<const Document>, LoadError> load(std::shared_ptr<const void> owner,
                                                                             std::span<const uint8_t> data);

  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  size_t page_count() const { return pages_.size(); }
  // The page at an index below `page_count`.
  const PageInfo& page(size_t index) const { return pages_[index]; }
  // Whether the document declares optional content groups.
  bool has_optional_content() const { return optional_content_; }
  // The version of the header, as (major, minor).
  std::pair<int, int> version() const { return version_; }
  // Copies the page at an index below `page_count`; none when the page
  // cannot be read.
  std::optional<PageCopy> copy_page(size_t index) const;

  struct Impl;

 private:
  Document() = default;
  std::unique_ptr<Impl> impl_;
  std::vector<PageInfo> pages_;
  bool optional_content_ = false;
  std::pair<int, int> version_{1, 4};
};

}  // namespace lanyx_pdf_reader
