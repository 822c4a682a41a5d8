// Shared byte data handed to the writer without copying.
//
// The writer keeps a share of whatever owns the bytes (an engine `Bytes`
// value, a vector, a static table) for as long as it needs them, so a font or
// an attached file is never copied on its way into a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace lanyx_pdf_writer {

class SharedBytes {
 public:
  SharedBytes() = default;
  SharedBytes(std::shared_ptr<const void> owner, const uint8_t* data, size_t size)
      : owner_(std::move(owner)), data_(data), size_(size) {}
  // Takes ownership of a vector.
  static SharedBytes from_vec(std::vector<uint8_t> v) {
    auto p = std::make_shared<const std::vector<uint8_t>>(std::move(v));
    return SharedBytes(p, p->data(), p->size());
  }
  static SharedBytes from_string(std::string_view s) {
    return from_vec(std::vector<uint8_t>(s.begin(), s.end()));
  }

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }
  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return a.view() == b.view();
  }

 private:
  std::shared_ptr<const void> owner_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace lanyx_pdf_writer
