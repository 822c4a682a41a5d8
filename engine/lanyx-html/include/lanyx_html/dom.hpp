// Names of the HTML element tree: tags, attribute names and an element's
// ordered attribute list.
//
// `HtmlTag` and `HtmlAttr` are interned names (`PicoStr`), validated once,
// when they are made from text: nothing that could change the shape of the
// markup a writer makes of them (spaces, quotes, `=`, `>`, `/`, controls)
// gets in. Names fixed in the source are made with `constant`, which checks
// the same characters and needs no interner; an invalid constant is an
// internal error, a compile error when evaluated at compile time. Interned
// names live for the whole process, so names made from script text are
// capped at kMaxHtmlNameBytes.
//
// `HtmlAttrs` is a shared copy-on-write list of (attribute, value) pairs in
// insertion order; values are kept exactly as given. All of these are values:
// any thread may read them.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_utils/cow_vec.hpp"
#include "lanyx_utils/panic.hpp"
#include "lanyx_utils/pico.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_html::dom {

using lanyx_utils::Str;
using lanyx_utils::pico::PicoStr;

inline constexpr size_t kMaxHtmlNameBytes = 1024;

namespace detail {
constexpr bool static_tag_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}
constexpr bool static_attr_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return !(u >= 0x80 || u < 0x20 || u == 0x7F || c == ' ' || c == '"' || c == '\'' || c == '/' || c == '=' || c == '>');
}
[[noreturn]] void invalid_static_name(const char* message);
}  // namespace detail

class HtmlTag {
 public:
  // The empty name, a placeholder until a tag is given.
  constexpr HtmlTag() = default;
  // A tag made from user text, or the message saying why it is invalid.
  static lanyx_library::diag::StrResult<HtmlTag> intern(std::string_view text);
  // A tag fixed in the source.
  static constexpr HtmlTag constant(std::string_view text) {
    if (text.empty()) detail::invalid_static_name("tag name must not be empty");
    for (char c : text) {
      if (!detail::static_tag_char(c)) detail::invalid_static_name("not all characters are valid in a tag name");
    }
    return HtmlTag(PicoStr::constant(text));
  }

  constexpr PicoStr pico() const { return v_; }
  std::string resolve() const { return std::string(v_.resolve().as_str()); }
  friend constexpr bool operator==(HtmlTag, HtmlTag) = default;
  template <class H>
  void hash_into(H& h) const {
    v_.hash_into(h);
  }

 private:
  constexpr explicit HtmlTag(PicoStr v) : v_(v) {}
  PicoStr v_;
};

class HtmlAttr {
 public:
  constexpr HtmlAttr() = default;
  static lanyx_library::diag::StrResult<HtmlAttr> intern(std::string_view text);
  static constexpr HtmlAttr constant(std::string_view text) {
    if (text.empty()) detail::invalid_static_name("attribute name must not be empty");
    for (char c : text) {
      if (!detail::static_attr_char(c))
        detail::invalid_static_name("not all characters are valid in an attribute name");
    }
    return HtmlAttr(PicoStr::constant(text));
  }

  constexpr PicoStr pico() const { return v_; }
  std::string resolve() const { return std::string(v_.resolve().as_str()); }
  friend constexpr bool operator==(HtmlAttr, HtmlAttr) = default;
  template <class H>
  void hash_into(H& h) const {
    v_.hash_into(h);
  }

 private:
  constexpr explicit HtmlAttr(PicoStr v) : v_(v) {}
  PicoStr v_;
};

class HtmlAttrs {
 public:
  using Entry = std::pair<HtmlAttr, Str>;

  HtmlAttrs() = default;
  std::span<const Entry> entries() const { return v_.as_span(); }
  size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  // Appends without looking for an earlier entry of the same attribute.
  void push(HtmlAttr attr, Str value) { v_.push_back(Entry{attr, std::move(value)}); }
  // The value of the last entry for `attr`, or none.
  const Str* get(HtmlAttr attr) const;

  friend bool operator==(const HtmlAttrs& a, const HtmlAttrs& b);
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(v_.size());
    for (const Entry& e : v_) {
      e.first.hash_into(h);
      h.write_str(e.second.view());
    }
  }

 private:
  lanyx_utils::CowVec<Entry> v_;
};

// The inner entries in order, then each outer entry whose attribute the
// result lacks.
HtmlAttrs fold(const HtmlAttrs& inner, const HtmlAttrs& outer);
// "<name>".
std::string debug_text(HtmlTag tag);
// "HtmlAttrs([(name, \"value\"), ...])".
std::string debug_text(const HtmlAttrs& attrs);
// The tag's name as a string.
lanyx_library::foundations::Value into_value(HtmlTag tag);
// A dictionary from name to value; a repeated attribute keeps its first
// position and takes its last value.
lanyx_library::foundations::Value into_value(const HtmlAttrs& attrs);

}  // namespace lanyx_html::dom

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(lanyx_html::dom::HtmlTag);
LANYX_DECLARE_CAST(lanyx_html::dom::HtmlAttrs);
// The element tables print fields through these.
using lanyx_html::dom::debug_text;
}  // namespace lanyx_library::foundations
