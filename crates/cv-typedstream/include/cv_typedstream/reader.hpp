// The byte cursor over one typedstream body.
//
// A `Cursor` borrows the input and only moves forward. It knows the format's
// encoded integers, reals and lengths; every read checks the bytes left first,
// so running off the end is a `Truncated` error at the input's length and never
// a read past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "cv_typedstream/error.hpp"

namespace cv_typedstream::reader {

// The byte that introduces something new (a shared string, object, class or C string).
inline constexpr std::uint8_t kNew = 0x84;
inline constexpr std::uint8_t kNil = 0x85;
inline constexpr std::uint8_t kEndOfObject = 0x86;
// Shared-string and entry references are stored less this bias, so that the
// first 238 fit in one byte (0x92, which is -110, names number 0).
inline constexpr std::int64_t kReferenceBias = 110;

class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t position() const { return pos_; }
  std::size_t size() const { return bytes_.size(); }
  bool at_end() const { return pos_ >= bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // The byte at the position without consuming it, or none at the end.
  std::optional<std::uint8_t> peek() const;
  // The byte at the position or `Truncated`; it is consumed.
  Result<std::uint8_t> byte();
  // The byte at the position or `Truncated`; it is not consumed.
  Result<std::uint8_t> look();

  // One encoded integer.
  Result<std::int64_t> int_value();
  // An encoded integer whose first byte `first`, found at `at`, was already consumed.
  Result<std::int64_t> int_after(std::uint8_t first, std::size_t at);
  // A real of the 4-byte (f) or 8-byte (d) form, or an integer read as one.
  Result<double> real(bool four_bytes);
  // A length prefix, checked against `limit` and the bytes left; `name` is
  // used in the messages ("string", "shared string"). Leaves the bytes in place.
  Result<std::size_t> length(std::uint64_t limit, std::string_view name);
  // The next `count` bytes.
  Result<std::span<const std::uint8_t>> take(std::size_t count);

 private:
  Error truncated() const { return Error::truncated(bytes_.size()); }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace cv_typedstream::reader
