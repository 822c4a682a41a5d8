// `Bytes`: an immutable, shared sequence of bytes.
//
// The storage is one counted object holding the bytes in one of three forms:
// an owned vector (the only form that grows, and only while unshared), a
// wrapped string (bytes made from text are not copied) or borrowed static
// data (embedded files). It caches the 128-bit content hash (length, then
// the bytes) on first use; equality compares those hashes. Copies share the
// storage; any thread may read and hash it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_library/foundations/shared.hpp"
#include "lanyx_syntax/source.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library::foundations {

using u128 = unsigned __int128;

class BytesData : public Shared {
 public:
  enum class Form : uint8_t { Vec, Str, Static };
  explicit BytesData(std::vector<uint8_t> b) : form_(Form::Vec), vec_(std::move(b)) {}
  explicit BytesData(lanyx_utils::Str s) : form_(Form::Str), str_(std::move(s)) {}
  explicit BytesData(std::span<const uint8_t> borrowed) : form_(Form::Static), static_(borrowed) {}

  Form form() const { return form_; }
  std::span<const uint8_t> view() const;
  u128 digest() const;
  // Appends in place; only for an owned vector held by one handle.
  void append(std::span<const uint8_t> more);
  std::vector<uint8_t> take_vec() { return std::move(vec_); }

 private:
  Form form_;
  std::vector<uint8_t> vec_;
  lanyx_utils::Str str_;
  std::span<const uint8_t> static_;
  mutable std::atomic<uint64_t> lo_{0}, hi_{0};
  mutable std::atomic<bool> ready_{false};
};

struct Bytes {
  Arc<BytesData> data;
  static Bytes from(std::vector<uint8_t> b) { return {Arc<BytesData>::make(std::move(b))}; }
  static Bytes wrap(lanyx_utils::Str s) { return {Arc<BytesData>::make(std::move(s))}; }
  static Bytes borrow(std::span<const uint8_t> b) { return {Arc<BytesData>::make(b)}; }
  std::span<const uint8_t> view() const { return data ? data->view() : std::span<const uint8_t>(); }
  size_t size() const { return view().size(); }
};

namespace bytes {

std::string out_of_bounds(int64_t index, size_t len);
std::string out_of_bounds_no_default(int64_t index, size_t len);
// The byte at an index (negative from the end), or nothing when out of range.
std::optional<uint8_t> at(const Bytes& b, int64_t index);
// A new byte vector between two positions; `end` wins over `count`.
std::optional<Bytes> slice(const Bytes& b, int64_t start, std::optional<int64_t> end, std::optional<int64_t> count,
                           std::string* error);
// `left += right`: in place when the left storage is an unshared vector.
void add_assign(Bytes& left, const Bytes& right);
bool equal(const Bytes& a, const Bytes& b);
// The text, or the length of the valid prefix when the bytes are not UTF-8.
std::optional<lanyx_utils::Str> to_str(const Bytes& b, size_t* valid_up_to = nullptr);
std::vector<uint8_t> into_vec(Bytes b);

// Bytes that are not UTF-8: the length of their valid prefix.
struct Utf8Error {
  size_t valid_up_to = 0;
  friend bool operator==(const Utf8Error&, const Utf8Error&) = default;
};
// The bytes read as text with its line index, for placing positions inside
// loaded files by line and column. Computed once per distinct content while
// the memoised entry lives; every caller shares the index.
lanyx_base::Result<lanyx_syntax::Lines, Utf8Error> lines(const Bytes& b);

}  // namespace bytes
}  // namespace lanyx_library::foundations
