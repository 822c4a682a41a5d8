// `PicoStr`: a short name interned into one 64-bit word.
//
// Labels, HTML tag and attribute names and similar keys are compared and hashed
// far more often than printed. A name of at most 12 characters from a-z, '-'
// and 1-4 is packed into the word itself (bit 63 set, 5 bits a character, the
// first in the lowest bits); 65 frequent longer or irregular names are the fixed
// numbers 1-65; everything else is entered once into a process-wide interner and
// gets 66 + its entry number. Equality and hashing are then word operations.
//
// Inline and exception values are fixed and never touch a lock; interned values
// depend on the order of first use within the process. Interned texts are
// copied once into storage that is never freed, so resolved texts stay valid for
// the life of the process. Any thread may intern and resolve: the interner is
// behind a reader-writer lock.
//
// Failures are internal errors (see panic.hpp): `constant` of a text that is
// neither inline nor an exception, and resolving a word never handed out.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lanyx_utils::pico {

// The text of a `PicoStr`: inline characters or a text that lives forever.
class ResolvedPicoStr {
 public:
  static ResolvedPicoStr inline_text(const char* chars, uint8_t len) noexcept {
    ResolvedPicoStr r;
    r.len_ = len;
    std::memcpy(r.buf_, chars, len);
    return r;
  }
  static ResolvedPicoStr static_text(std::string_view text) noexcept {
    ResolvedPicoStr r;
    r.static_ = text;
    r.is_static_ = true;
    return r;
  }

  std::string_view as_str() const noexcept {
    return is_static_ ? static_ : std::string_view(buf_, len_);
  }
  operator std::string_view() const noexcept { return as_str(); }  // NOLINT
  bool is_static() const noexcept { return is_static_; }
  friend bool operator==(const ResolvedPicoStr& a, std::string_view b) noexcept {
    return a.as_str() == b;
  }

 private:
  ResolvedPicoStr() = default;
  bool is_static_ = false;
  uint8_t len_ = 0;
  char buf_[12] = {};
  std::string_view static_;
};

class PicoStr {
 public:
  static constexpr uint64_t kInlineBit = uint64_t(1) << 63;
  static constexpr size_t kMaxInline = 12;
  static constexpr uint64_t kFirstInterned = 66;

  // The empty name.
  constexpr PicoStr() noexcept : value_(kInlineBit) {}

  // The name's word, entering it into the interner when needed.
  static PicoStr intern(std::string_view text);
  // For names fixed in the source: inline or an exception only; anything else
  // is an internal error (a compile error when evaluated at compile time).
  static constexpr PicoStr constant(std::string_view text);

  ResolvedPicoStr resolve() const;

  constexpr uint64_t into_raw() const noexcept { return value_; }
  static constexpr PicoStr from_raw(uint64_t value) noexcept { return PicoStr(value); }

  friend constexpr bool operator==(PicoStr, PicoStr) noexcept = default;
  friend constexpr auto operator<=>(PicoStr, PicoStr) noexcept = default;

  template <class H>
  void hash_into(H& h) const {
    h.write_u64(value_);
  }

 private:
  constexpr explicit PicoStr(uint64_t value) noexcept : value_(value) {}
  uint64_t value_;
};

namespace detail {

constexpr int char_code(char c) noexcept {
  if (c >= 'a' && c <= 'z') return c - 'a' + 1;
  if (c == '-') return 27;
  if (c >= '1' && c <= '4') return c - '1' + 28;
  return -1;
}

// 0 when the text cannot be inline.
constexpr uint64_t encode_inline(std::string_view text) noexcept {
  if (text.size() > PicoStr::kMaxInline) return 0;
  uint64_t acc = 0;
  for (size_t i = text.size(); i-- > 0;) {
    int code = char_code(text[i]);
    if (code < 0) return 0;
    acc = (acc << 5) | uint64_t(code);
  }
  return acc | PicoStr::kInlineBit;
}

inline constexpr std::string_view kExceptions[] = {
    "accept-charset",
    "allowfullscreen",
    "annotation-xml",
    "aria-activedescendant",
    "aria-autocomplete",
    "aria-colcount",
    "aria-colindex",
    "aria-controls",
    "aria-describedby",
    "aria-disabled",
    "aria-dropeffect",
    "aria-errormessage",
    "aria-expanded",
    "aria-haspopup",
    "aria-keyshortcuts",
    "aria-labelledby",
    "aria-multiline",
    "aria-multiselectable",
    "aria-orientation",
    "aria-placeholder",
    "aria-posinset",
    "aria-readonly",
    "aria-relevant",
    "aria-required",
    "aria-roledescription",
    "aria-rowcount",
    "aria-rowindex",
    "aria-selected",
    "aria-valuemax",
    "aria-valuemin",
    "aria-valuenow",
    "aria-valuetext",
    "autocapitalize",
    "cjk-latin-spacing",
    "contenteditable",
    "discretionary-ligatures",
    "fetchpriority",
    "formnovalidate",
    "h5",
    "h6",
    "historical-ligatures",
    "linethickness",
    "mmultiscripts",
    "movablelimits",
    "number-clearance",
    "number-margin",
    "numbering-scope",
    "onbeforeprint",
    "onbeforeunload",
    "onlanguagechange",
    "onmessageerror",
    "onrejectionhandled",
    "onunhandledrejection",
    "page-numbering",
    "par-line-marker",
    "popovertarget",
    "popovertargetaction",
    "referrerpolicy",
    "shadowrootclonable",
    "shadowrootcustomelementregistry",
    "shadowrootdelegatesfocus",
    "shadowrootmode",
    "shadowrootserializable",
    "transparentize",
    "writingsuggestions",
};
inline constexpr size_t kExceptionCount = sizeof(kExceptions) / sizeof(kExceptions[0]);
static_assert(kExceptionCount == 65);

// 1-based exception number, or 0. std::string_view compares bytewise with a
// prefix first, the table's order.
constexpr uint64_t find_exception(std::string_view text) noexcept {
  size_t lo = 0, hi = kExceptionCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = kExceptions[mid].compare(text);
    if (c == 0) return mid + 1;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 0;
}

}  // namespace detail

// An internal error naming the text and why it cannot be a constant.
[[noreturn]] void failed_to_compile_time_intern(std::string_view text, bool short_text);

constexpr PicoStr PicoStr::constant(std::string_view text) {
  if (uint64_t v = detail::encode_inline(text)) return PicoStr(v);
  if (uint64_t e = detail::find_exception(text)) return PicoStr(e);
  failed_to_compile_time_intern(text, text.size() <= kMaxInline);
}

}  // namespace lanyx_utils::pico

// Formats as the text, honouring width and alignment.
template <>
struct fmt::formatter<lanyx_utils::pico::ResolvedPicoStr> : fmt::formatter<fmt::string_view> {
  template <class Ctx>
  auto format(const lanyx_utils::pico::ResolvedPicoStr& s, Ctx& ctx) const {
    std::string_view v = s.as_str();
    return fmt::formatter<fmt::string_view>::format(fmt::string_view(v.data(), v.size()), ctx);
  }
};
