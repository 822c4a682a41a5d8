/*
 * Checks and interns HTML tag and attribute names, and holds attributes as a list in the order
 * they were added. Names taken from script values pass through `HtmlTag::intern` or
 * `HtmlAttr::intern`, whose error messages the `Cast` specialisations hand on as hinted errors.
 * The list may hold a name twice, in which case `get` and the conversion to a dictionary both let
 * the last entry win. `fold` merges the lists of two style levels, the inner one taking
 * precedence.
 */
#include "lanyx_html/dom.hpp"

#include <algorithm>

#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_html::dom {

using lanyx_library::diag::StrResult;
using lanyx_library::foundations::Value;

namespace detail {
void invalid_static_name(const char* message) { lanyx_utils::panic(message); }
}  // namespace detail

namespace {

// One code point of valid UTF-8 at `i`, advancing `i`.
char32_t next_char(std::string_view s, size_t& i) {
  // The lead byte gives the sequence length, and each following byte adds six bits: C3 A9 yields
  // 3, then (3 << 6) | 0x29, which is U+00E9. The input is not validated; the loop bound only
  // stops reads past the end of the text.
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return c;
}

std::string char_text(std::string_view s, size_t start, size_t end) {
  return lanyx_library::foundations::repr_str(s.substr(start, end - start));
}

bool ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool valid_attr_char(char32_t c) {
  if (c <= 0x20 || c == '"' || c == '\'' || c == '/' || c == '=' || c == '>') return false;
  if (c >= 0x7F && c <= 0x9F) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  // Matches the last two code points of every plane, such as U+FFFE and U+1FFFF, which Unicode
  // reserves as noncharacters.
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return true;
}

constexpr std::string_view kReserved[] = {"annotation-xml", "color-profile",  "font-face",        "font-face-src",
                                          "font-face-uri",  "font-face-name", "font-face-format", "missing-glyph"};

}  // namespace

// A hyphen anywhere makes the name a custom element, which brings the stricter rules after the
// loop. So "DIV" is accepted and keeps its case, "my-Box" is refused for its capital, and "1-a"
// for its first character. The length limit counts bytes.
StrResult<HtmlTag> HtmlTag::intern(std::string_view text) {
  if (text.empty()) return lanyx_library::diag::fail_message("tag name must not be empty");
  if (text.size() > kMaxHtmlNameBytes) return lanyx_library::diag::fail_message("tag name is too long");
  bool custom = false, upper = false;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = next_char(text, i);
    if (c == '-') {
      custom = true;
    } else if (!ascii_alnum(c)) {
      return lanyx_library::diag::fail_message("the character " + char_text(text, start, i) +
                                               " is not valid in a tag name");
    } else if (c >= 'A' && c <= 'Z') {
      upper = true;
    }
  }
  if (custom) {
    // Reading `text[0]` relies on the empty check at the top.
    if (!(text[0] >= 'a' && text[0] <= 'z'))
      return lanyx_library::diag::fail_message("custom element name must start with a lowercase letter");
    if (upper) return lanyx_library::diag::fail_message("custom element name must not contain uppercase letters");
    // Each reserved name contains a hyphen, so the search is needed only for custom names.
    if (std::find(std::begin(kReserved), std::end(kReserved), text) != std::end(kReserved))
      return lanyx_library::diag::fail_message("name is reserved and not valid for a custom element");
  }
  return HtmlTag(PicoStr::intern(text));
}

StrResult<HtmlAttr> HtmlAttr::intern(std::string_view text) {
  if (text.empty()) return lanyx_library::diag::fail_message("attribute name must not be empty");
  if (text.size() > kMaxHtmlNameBytes) return lanyx_library::diag::fail_message("attribute name is too long");
  for (size_t i = 0; i < text.size();) {
    // `next_char` moves `i` past the character before the message is built, so its start has to be
    // remembered for quoting.
    size_t start = i;
    if (!valid_attr_char(next_char(text, i)))
      return lanyx_library::diag::fail_message("the character " + char_text(text, start, i) +
                                               " is not valid in an attribute name");
  }
  return HtmlAttr(PicoStr::intern(text));
}

// Searches from the back, so with two entries of one name the later one is returned.
// `HtmlElem::with_attr` can therefore append without looking for an earlier entry.
const Str* HtmlAttrs::get(HtmlAttr attr) const {
  for (size_t i = v_.size(); i-- > 0;) {
    if (v_[i].first == attr) return &v_[i].second;
  }
  return nullptr;
}

// Order counts: the same attributes added in a different order compare unequal.
bool operator==(const HtmlAttrs& a, const HtmlAttrs& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a.v_[i].first == b.v_[i].first) || a.v_[i].second.view() != b.v_[i].second.view()) return false;
  }
  return true;
}

// Inner entries come first and keep their values; an outer entry is appended only if its name is
// not there yet. Inner class="a" with outer class="b" id="c" gives class="a" id="c". When one side
// is empty the other is returned unchanged.
HtmlAttrs fold(const HtmlAttrs& inner, const HtmlAttrs& outer) {
  if (outer.empty()) return inner;
  if (inner.empty()) return outer;
  HtmlAttrs out = inner;
  // Not a structured binding: older clang cannot capture one in the lambda.
  for (const HtmlAttrs::Entry& entry : outer.entries()) {
    bool present = std::any_of(out.entries().begin(), out.entries().end(),
                               [&](const HtmlAttrs::Entry& e) { return e.first == entry.first; });
    if (!present) out.push(entry.first, entry.second);
  }
  return out;
}

std::string debug_text(HtmlTag tag) { return "<" + tag.resolve() + ">"; }

std::string debug_text(const HtmlAttrs& attrs) {
  std::string out = "HtmlAttrs([";
  bool first = true;
  for (const auto& [attr, value] : attrs.entries()) {
    if (!first) out += ", ";
    first = false;
    out += "(" + attr.resolve() + ", " + lanyx_library::foundations::repr_str(value.view()) + ")";
  }
  return out + "])";
}

Value into_value(HtmlTag tag) { return Value::str(Str(tag.resolve())); }

Value into_value(const HtmlAttrs& attrs) {
  lanyx_library::foundations::Dict d;
  for (const auto& [attr, value] : attrs.entries()) {
    Str key(attr.resolve());
    // Overwriting the value already stored under a repeated name keeps the dictionary in line with
    // `HtmlAttrs::get`.
    if (Value* v = d.get_mut(key)) {
      *v = Value::str(value);
    } else {
      d.insert(std::move(key), Value::str(value));
    }
  }
  return Value::dict(std::move(d));
}

}  // namespace lanyx_html::dom

namespace lanyx_library::foundations {

using lanyx_html::dom::HtmlAttr;
using lanyx_html::dom::HtmlAttrs;
using lanyx_html::dom::HtmlTag;

CastInfo Cast<HtmlTag>::input() { return CastInfo::type(types::kStr); }
bool Cast<HtmlTag>::castable(const Value& v) { return Cast<Str>::castable(v); }
HintedResult<HtmlTag> Cast<HtmlTag>::from_value(Value v) {
  // The kind is checked first, while `v` is still intact, so that the error can describe it; the
  // next step moves it away.
  if (!castable(v)) return error(v);
  auto s = Cast<Str>::from_value(std::move(v));
  if (!s) return diag::fail(std::move(s).error());
  auto tag = HtmlTag::intern(s->view());
  if (!tag) return diag::fail(HintedString(std::move(tag).error()));
  return *tag;
}

CastInfo Cast<HtmlAttrs>::input() { return CastInfo::type(types::kDict); }
// Looks at the kind alone. A dictionary with an invalid name or a value that is not text passes
// here and is refused in `from_value`, which stops at the first bad entry.
bool Cast<HtmlAttrs>::castable(const Value& v) { return v.is(Kind::Dict); }
HintedResult<HtmlAttrs> Cast<HtmlAttrs>::from_value(Value v) {
  if (!castable(v)) return error(v);
  HtmlAttrs out;
  for (const auto& entry : v.as_dict()) {
    auto attr = HtmlAttr::intern(entry.key.view());
    if (!attr) return diag::fail(HintedString(std::move(attr).error()));
    auto value = Cast<Str>::from_value(entry.value);
    if (!value) return diag::fail(std::move(value).error());
    out.push(*attr, std::move(*value));
  }
  return out;
}

}  // namespace lanyx_library::foundations
