// `Document`: the parsed file behind its lock.
#include <mutex>

#include "lanyx_pdf_reader/reader.hpp"
#include "parsed.hpp"

namespace lanyx_pdf_reader {

struct Document::Impl {
  // Keeps the bytes that the parsed file reads in place.
  std::shared_ptr<const void> owner;
  // qpdf resolves and caches objects as they are read: every read after
  // loading holds this lock.
  mutable std::mutex lock;
  detail::ParsedFilePtr file;
};

void prepare() { detail::prepare_parser(); }

Document::~Document() = default;

lanyx_base::Result<std::shared_ptr<const Document>, LoadError> Document::load(std::shared_ptr<const void> owner,
                                                                              std::span<const uint8_t> data) {
  auto doc = std::shared_ptr<Document>(new Document());
  doc->impl_ = std::make_unique<Impl>();
  doc->impl_->owner = std::move(owner);
  detail::Parsed parsed;
  if (auto error = detail::parse(data.data(), data.size(), parsed)) return lanyx_base::fail(*error);
  doc->impl_->file = std::move(parsed.file);
  doc->pages_ = std::move(parsed.pages);
  doc->optional_content_ = parsed.optional_content;
  doc->version_ = parsed.version;
  return std::shared_ptr<const Document>(std::move(doc));
}

std::optional<PageCopy> Document::copy_page(size_t index) const {
  if (index >= pages_.size()) return std::nullopt;
  std::lock_guard guard(impl_->lock);
  return detail::copy_page(*impl_->file, index);
}

}  // namespace lanyx_pdf_reader
