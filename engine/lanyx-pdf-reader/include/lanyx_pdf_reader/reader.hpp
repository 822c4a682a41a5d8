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
#include "lanyx_pdf_reader/objects.hpp"

namespace lanyx_pdf_reader {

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
