// Internal to the codecs: the items a value is written as, and small helpers.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "lanyx_library/loading/codecs.hpp"

namespace lanyx_library::loading {

inline constexpr const char* kEncodeDepthMessage = "recursion limit exceeded";

// A format writer as the value walk drives it: one call per item, counts
// announced before the items of a sequence or map.
class ItemSink {
 public:
  virtual ~ItemSink() = default;
  // Whether bytes are written as bytes (else as their repr string).
  virtual bool binary() const { return false; }
  virtual void null() = 0;
  virtual void boolean(bool b) = 0;
  virtual void integer(int64_t v) = 0;
  virtual void floating(double v) = 0;
  virtual void string(std::string_view s) = 0;
  virtual void bytes(std::span<const uint8_t>) {}
  virtual void begin_seq(size_t count) = 0;
  virtual void end_seq() = 0;
  virtual void begin_map(size_t count) = 0;
  virtual void key(std::string_view k) = 0;
  virtual void end_map() = 0;
};

// Writes one value: scalars natively, arrays and dictionaries as sequences
// and maps, content as a map starting with "func", anything else as the
// string of its repr. Fails only past the encoder depth limit.
diag::StrResult<std::monostate> write_items(const Value& v, ItemSink& sink);

// A string in double quotes with JSON's escapes; TOML's basic strings also
// escape DEL and write upper-case hex digits.
void quoted_string(std::string& out, std::string_view s, bool toml);

// The 1-based line and character column of byte `offset` of `text`.
struct LineCol {
  size_t line, col;
};
inline LineCol line_col_at(std::span<const uint8_t> text, size_t offset) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else if ((text[i] & 0xC0) != 0x80) {
      ++col;
    }
  }
  return {line, col};
}

inline std::string_view as_text(std::span<const uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace lanyx_library::loading
