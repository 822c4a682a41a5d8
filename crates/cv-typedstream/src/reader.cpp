/*
 * Reads primitive values from a byte span through a cursor that checks bounds before each access.
 * Integers, reals and lengths build on byte() and take(); a failed read may leave the cursor past
 * a prefix byte, so callers should stop rather than retry.
 */
#include "cv_typedstream/reader.hpp"

#include <fmt/format.h>

#include <cstring>
#include <type_traits>

namespace cv_typedstream::reader {

namespace {

template <typename T>
T little_endian(std::span<const std::uint8_t> b) {
  std::uint64_t v = 0;
  // Widening to 64 bits before the shift keeps high bytes intact: 2C 01 gives 0x2C | 0x100 = 300.
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{b[i]} << (8 * i);
  if constexpr (std::is_floating_point_v<T>) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    Bits bits = static_cast<Bits>(v);
    T out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
  } else {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<U>(v));
  }
}

}  // namespace

std::optional<std::uint8_t> Cursor::peek() const {
  if (at_end()) return std::nullopt;
  return bytes_[pos_];
}

Result<std::uint8_t> Cursor::byte() {
  if (at_end()) return cv_core::fail(truncated());
  return bytes_[pos_++];
}

Result<std::uint8_t> Cursor::look() {
  if (at_end()) return cv_core::fail(truncated());
  return bytes_[pos_];
}

Result<std::int64_t> Cursor::int_value() {
  std::size_t at = pos_;
  CV_TRY(std::uint8_t first, byte());
  return int_after(first, at);
}

Result<std::int64_t> Cursor::int_after(std::uint8_t first, std::size_t at) {
  // One-byte integers run from -110 (0x92) to 127 (0x7F). The bytes between are prefixes or
  // markers, so -111 needs the two-byte form.
  if (first <= 0x7F || first >= 0x92) return std::int64_t{static_cast<std::int8_t>(first)};
  switch (first) {
    case 0x81: {
      CV_TRY(auto b, take(2));
      return std::int64_t{little_endian<std::int16_t>(b)};
    }
    case 0x82: {
      CV_TRY(auto b, take(4));
      return std::int64_t{little_endian<std::int32_t>(b)};
    }
    case 0x87: {
      CV_TRY(auto b, take(8));
      return little_endian<std::int64_t>(b);
    }
    default:
      return cv_core::fail(
          Error::malformed(at, fmt::format("byte 0x{:02x} where an integer was expected", first)));
  }
}

Result<double> Cursor::real(bool four_bytes) {
  std::size_t at = pos_;
  CV_TRY(std::uint8_t first, byte());
  // Without this prefix the number was written as an integer, so a whole value such as 2.0 may
  // take a single byte.
  if (first == 0x83) {
    if (four_bytes) {
      CV_TRY(auto b, take(4));
      return double{little_endian<float>(b)};
    }
    CV_TRY(auto b, take(8));
    return little_endian<double>(b);
  }
  CV_TRY(std::int64_t v, int_after(first, at));
  return static_cast<double>(v);
}

Result<std::size_t> Cursor::length(std::uint64_t limit, std::string_view name) {
  std::size_t at = pos_;
  CV_TRY(std::int64_t n, int_value());
  if (n < 0) return cv_core::fail(Error::malformed(at, fmt::format("negative {} length {}", name, n)));
  // The limit is tested before the remaining input, so an oversized length reports TooLarge even
  // when the data is also cut short.
  if (static_cast<std::uint64_t>(n) > limit)
    return cv_core::fail(
        Error::too_large(fmt::format("{} of {} bytes exceeds limit of {}", name, n, limit)));
  if (static_cast<std::uint64_t>(n) > remaining()) return cv_core::fail(truncated());
  return static_cast<std::size_t>(n);
}

Result<std::span<const std::uint8_t>> Cursor::take(std::size_t count) {
  // Comparing with what remains avoids computing pos_ + count, which could overflow.
  if (count > remaining()) return cv_core::fail(truncated());
  auto out = bytes_.subspan(pos_, count);
  pos_ += count;
  return out;
}

}  // namespace cv_typedstream::reader
