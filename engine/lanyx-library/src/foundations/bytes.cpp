// Byte values: storage forms, indexing, slicing, concatenation, hashing.
#include "lanyx_library/foundations/bytes.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::foundations {

std::span<const uint8_t> BytesData::view() const {
  switch (form_) {
    case Form::Vec: return vec_;
    case Form::Str: return {reinterpret_cast<const uint8_t*>(str_.data()), str_.size()};
    case Form::Static: return static_;
  }
  return {};
}

u128 BytesData::digest() const {
  // The acquire load pairs with the release store at the end: a thread that sees ready_ set also
  // sees both halves written before it, so relaxed loads are enough for hi_ and lo_.
  if (ready_.load(std::memory_order_acquire)) {
    return (u128(hi_.load(std::memory_order_relaxed)) << 64) | lo_.load(std::memory_order_relaxed);
  }
  auto b = view();
  lanyx_utils::hash::StableHasher h;
  h.write_usize(b.size());
  h.write(b.data(), b.size());
  u128 d = h.finish128();
  lo_.store(uint64_t(d), std::memory_order_relaxed);
  hi_.store(uint64_t(d >> 64), std::memory_order_relaxed);
  // A digest of 0 leaves ready_ false, so such a value is hashed again on each call, with the same
  // result.
  ready_.store(d != 0, std::memory_order_release);
  return d;
}

void BytesData::append(std::span<const uint8_t> more) {
  // The stored digest describes the old contents and must be dropped before the bytes change;
  // otherwise equal and lines would work with a stale hash.
  ready_.store(false, std::memory_order_relaxed);
  vec_.insert(vec_.end(), more.begin(), more.end());
}

namespace bytes {

using array::resolve;

std::string out_of_bounds(int64_t index, size_t len) {
  return fmt::format("byte index out of bounds (index: {}, len: {})", index, len);
}
std::string out_of_bounds_no_default(int64_t index, size_t len) {
  return fmt::format("byte index out of bounds (index: {}, len: {}) and no default value was specified", index, len);
}

std::optional<uint8_t> at(const Bytes& b, int64_t index) {
  auto v = b.view();
  auto p = resolve(index, v.size());
  // The second test turns away a position equal to the length, which is a valid slice end but
  // holds no byte.
  if (!p || *p >= v.size()) return std::nullopt;
  return v[*p];
}

std::optional<Bytes> slice(const Bytes& b, int64_t start, std::optional<int64_t> end, std::optional<int64_t> count,
                           std::string* error) {
  auto v = b.view();
  auto s = resolve(start, v.size());
  if (!s) {
    *error = out_of_bounds(start, v.size());
    return std::nullopt;
  }
  int64_t raw_end = int64_t(v.size());
  if (end) {
    raw_end = *end;
  } else if (count) {
    // The sum is formed unsigned because signed overflow is undefined. Start 2 with count 3 gives
    // the exclusive end 5; count is ignored when end is given.
    raw_end = int64_t(uint64_t(*s) + uint64_t(*count));
  }
  auto e = resolve(raw_end, v.size());
  if (!e) {
    *error = out_of_bounds(raw_end, v.size());
    return std::nullopt;
  }
  // An end before the start gives an empty slice, not an error: s = 4 and e = 2 make to = 4.
  size_t to = std::max(*s, *e);
  return Bytes::from(std::vector<uint8_t>(v.begin() + std::ptrdiff_t(*s), v.begin() + std::ptrdiff_t(to)));
}

void add_assign(Bytes& left, const Bytes& right) {
  if (right.size() == 0) return;
  if (left.size() == 0) {
    left = right;
    return;
  }
  // Appending in place needs both conditions: another holder of the same data would see its bytes
  // change, and append writes to vec_, which view reads only in the Vec form.
  if (left.data.is_unique() && left.data->form() == BytesData::Form::Vec) {
    left.data->append(right.view());
    return;
  }
  std::vector<uint8_t> out;
  out.reserve(left.size() + right.size());
  auto l = left.view(), r = right.view();
  out.insert(out.end(), l.begin(), l.end());
  out.insert(out.end(), r.begin(), r.end());
  // The views l and r point into the old storage, so left is replaced only after both are copied.
  left = Bytes::from(std::move(out));
}

bool equal(const Bytes& a, const Bytes& b) {
  if (ptr_eq(a.data, b.data)) return true;
  if (a.size() != b.size()) return false;
  if (a.size() == 0) return true;
  // Equal length and equal 128-bit digest count as equality; the bytes themselves are not
  // compared.
  return a.data->digest() == b.data->digest();
}

std::optional<lanyx_utils::Str> to_str(const Bytes& b, size_t* valid_up_to) {
  auto v = b.view();
  std::string_view text(reinterpret_cast<const char*>(v.data()), v.size());
  if (b.data && b.data->form() == BytesData::Form::Str) return lanyx_utils::Str(text);
  if (!str::valid_utf8(text)) {
    if (valid_up_to) {
      size_t pos = 0;
      while (pos < text.size()) {
        size_t next = pos;
        // U+FFFD signals a decoding failure unless the text really contains its encoding EF BF BD.
        // For the bytes 61 62 FF the loop stops with pos = 2.
        if (str::next_char(text, next) == U'\uFFFD' && text.substr(pos, 3) != "\xEF\xBF\xBD") break;
        pos = next;
      }
      *valid_up_to = pos;
    }
    return std::nullopt;
  }
  return lanyx_utils::Str(text);
}

std::vector<uint8_t> into_vec(Bytes b) {
  // The parameter is itself a holder, so the vector can be taken over only if the caller moved its
  // handle in.
  if (b.data && b.data.is_unique() && b.data->form() == BytesData::Form::Vec) return b.data->take_vec();
  auto v = b.view();
  return std::vector<uint8_t>(v.begin(), v.end());
}

lanyx_base::Result<lanyx_syntax::Lines, Utf8Error> lines(const Bytes& b) {
  using Out = lanyx_base::Result<lanyx_syntax::Lines, Utf8Error>;
  static lanyx_utils::memo::Cache<Out, u128> cache("bytes lines");
  auto compute = [&b](u128) -> Out {
    size_t valid = 0;
    auto text = to_str(b, &valid);
    if (!text) return lanyx_base::fail(Utf8Error{valid});
    return lanyx_syntax::Lines(text->to_string());
  };
  // Without data there is no digest to serve as cache key, so the result is computed directly;
  // compute ignores its argument.
  if (!b.data) return compute(0);
  return cache.call(compute, b.data->digest());
}

}  // namespace bytes
}  // namespace lanyx_library::foundations
