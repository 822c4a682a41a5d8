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

  struct Impl;
  // The parsed file, for the parts of this library that copy pages out.
  Impl& impl() const { return *impl_; }

 private:
  Document() = default;
  std::unique_ptr<Impl> impl_;
  std::vector<PageInfo> pages_;
  bool optional_content_ = false;
  std::pair<int, int> version_{1, 4};
};

}  // namespace lanyx_pdf_reader
