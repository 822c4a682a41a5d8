// String methods over ICU: clusters, normalization and properties read the
// UTF-8 bytes in place through `UText`.
#include "lanyx_library/foundations/str.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

#include <memory>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::foundations::str {

namespace {

// One character break iterator per thread, re-pointed at each text. It keeps
// no state from one call to the next, so results never depend on the thread.
icu::BreakIterator& cluster_iterator() {
  // The lambda runs once per thread, on first use. The root locale keeps boundaries independent of
  // the user's language settings.
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !bi) lanyx_utils::panic("cannot create the grapheme cluster iterator");
    return bi;
  }();
  return *it;
}

// Points the iterator at `s` for the scope of one call.
class ClusterScan {
 public:
  // All scans on a thread share the iterator, so a second `ClusterScan` created while one is alive
  // would redirect the first. The bytes of `s` are not copied and must outlive the object.
  explicit ClusterScan(std::string_view s) : it_(cluster_iterator()) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, s.data(), int64_t(s.size()), &status);
    it_.setText(&text_, status);
    if (U_FAILURE(status)) lanyx_utils::panic("cannot segment a text into clusters");
  }
  ~ClusterScan() { utext_close(&text_); }
  ClusterScan(const ClusterScan&) = delete;
  ClusterScan& operator=(const ClusterScan&) = delete;
  icu::BreakIterator* operator->() { return &it_; }

 private:
  icu::BreakIterator& it_;
  // ICU requires this initial value before `utext_openUTF8` may fill the struct; uninitialized
  // memory would be misread.
  UText text_ = UTEXT_INITIALIZER;
};

// The returned objects are ICU's shared instances, so callers must not delete them.
const icu::Normalizer2& normalizer(NormalForm form) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = nullptr;
  switch (form) {
    case NormalForm::NFC: n = icu::Normalizer2::getNFCInstance(status); break;
    case NormalForm::NFD: n = icu::Normalizer2::getNFDInstance(status); break;
    case NormalForm::NFKC: n = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalForm::NFKD: n = icu::Normalizer2::getNFKDInstance(status); break;
  }
  if (U_FAILURE(status) || !n) lanyx_utils::panic("cannot load the Unicode normalization data");
  return *n;
}

}  // namespace

// Gives the length in bytes of the first cluster. For "e" followed by U+0301 it is 3, since the
// mark takes two bytes and belongs to the letter's cluster.
size_t first_cluster_end(std::string_view s) {
  if (s.empty()) return 0;
  ClusterScan scan(s);
  int32_t end = scan->following(0);
  return end == icu::BreakIterator::DONE ? s.size() : size_t(end);
}

// Asks for the last boundary before the end of the text, which is 0 when the text is one cluster;
// empty input returns early with 0.
size_t last_cluster_start(std::string_view s) {
  if (s.empty()) return 0;
  ClusterScan scan(s);
  int32_t start = scan->preceding(int32_t(s.size()));
  return start == icu::BreakIterator::DONE ? 0 : size_t(start);
}

// The views point into `s` and cover it without gaps, each starting where the previous one ended.
// They dangle once the text behind `s` is gone.
std::vector<std::string_view> clusters(std::string_view s) {
  std::vector<std::string_view> out;
  if (s.empty()) return out;
  ClusterScan scan(s);
  int32_t start = scan->first();
  for (int32_t end = scan->next(); end != icu::BreakIterator::DONE; end = scan->next()) {
    out.push_back(s.substr(size_t(start), size_t(end - start)));
    start = end;
  }
  return out;
}

bool is_one_cluster(std::string_view s) { return !s.empty() && first_cluster_end(s) == s.size(); }

std::string normalize(std::string_view s, NormalForm form) {
  std::string out;
  out.reserve(s.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  normalizer(form).normalizeUTF8(0, icu::StringPiece(s.data(), int32_t(s.size())), sink, nullptr, status);
  if (U_FAILURE(status)) lanyx_utils::panic("cannot normalize a text");
  return out;
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE); }
bool is_xid_start(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_XID_START); }
bool is_xid_continue(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_XID_CONTINUE); }

bool is_ident(std::string_view s) {
  if (s.empty()) return false;
  size_t pos = 0;
  char32_t c = next_char(s, pos);
  // A hyphen is allowed only after the first character, so `a-1` is an identifier while `-a` and
  // `1a` are not.
  if (c != U'_' && !is_xid_start(c)) return false;
  while (pos < s.size()) {
    c = next_char(s, pos);
    if (c != U'_' && c != U'-' && !is_xid_continue(c)) return false;
  }
  return true;
}

// `pos` must be below the size, because `U8_NEXT` reads a byte before checking the limit. It then
// always advances, even over malformed bytes, which come back as U+FFFD, so loops over a text
// terminate.
char32_t next_char(std::string_view s, size_t& pos) {
  UChar32 c;
  int32_t i = int32_t(pos);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, int32_t(s.size()), c);
  pos = size_t(i);
  return c < 0 ? U'\uFFFD' : char32_t(c);
}

size_t char_len_at(std::string_view s, size_t pos) {
  size_t p = pos;
  next_char(s, p);
  return p - pos;
}

// A surrogate or a value above U+10FFFF sets `err` and leaves `n` at 0, so the result is empty.
// `from_unicode` rejects such values beforehand.
std::string encode(char32_t c) {
  char buf[4];
  int32_t n = 0;
  UBool err = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, UChar32(c), err);
  (void)err;
  return std::string(buf, size_t(n));
}

// Decodes directly rather than through `next_char`, whose U+FFFD could not be told apart from a
// real one in the text.
bool valid_utf8(std::string_view s) {
  int32_t i = 0, n = int32_t(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::string out_of_bounds(int64_t index, size_t len) {
  return fmt::format("string index out of bounds (index: {}, len: {})", index, len);
}
std::string not_a_char_boundary(int64_t index) { return fmt::format("string index {} is not a character boundary", index); }
std::string no_default_and_out_of_bounds(int64_t index, size_t len) {
  return fmt::format("no default value was specified and string index out of bounds (index: {}, len: {})", index, len);
}

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx, hence the mask: in "é" (C3 A9), A9 & C0 is 80,
// so offset 1 is inside a character. The two ends of the text always count as boundaries.
bool is_continuation(std::string_view s, size_t p) {
  return p != 0 && p < s.size() && (uint8_t(s[p]) & 0xC0) == 0x80;
}
}  // namespace

using array::resolve;

// Turns a script index into a byte offset that is fit for `substr`. The offset may equal the
// length, which `slice` relies on for its default end.
StrResult<size_t> locate(std::string_view s, int64_t index) {
  auto p = resolve(index, s.size());
  if (!p) return out_of_bounds(index, s.size());
  if (is_continuation(s, *p)) return not_a_char_boundary(index);
  return *p;
}

StrResult<Value> first(const Str& s, std::optional<Str> default_value) {
  if (s.empty()) {
    if (default_value) return Value::str(std::move(*default_value));
    return std::string("string is empty");
  }
  return Value::str(Str(s.view().substr(0, first_cluster_end(s))));
}

StrResult<Value> last(const Str& s, std::optional<Str> default_value) {
  if (s.empty()) {
    if (default_value) return Value::str(std::move(*default_value));
    return std::string("string is empty");
  }
  return Value::str(Str(s.view().substr(last_cluster_start(s))));
}

// The default covers positions without a character, including the offset just past the end. An
// index inside a character is an error even when a default is given: "é" at 1 reports the
// boundary.
StrResult<Value> at(const Str& s, int64_t index, std::optional<Value> default_value) {
  std::string_view v = s.view();
  auto p = resolve(index, v.size());
  if (p) {
    if (is_continuation(v, *p)) return not_a_char_boundary(index);
    std::string_view rest = v.substr(*p);
    // The cluster is searched from the offset onward, so an index on a combining mark returns the
    // mark without its base letter.
    if (!rest.empty()) return Value::str(Str(rest.substr(0, first_cluster_end(rest))));
  }
  if (default_value) return std::move(*default_value);
  return no_default_and_out_of_bounds(index, v.size());
}

StrResult<Str> slice(const Str& s, int64_t start, std::optional<int64_t> end, std::optional<int64_t> count) {
  if (end && count) return diag::fail_message("`end` and `count` are mutually exclusive");
  std::string_view v = s.view();
  auto sp = locate(v, start);
  if (!sp) return diag::fail_message(std::move(sp).error());
  int64_t raw_end = int64_t(v.size());
  if (end) {
    raw_end = *end;
  } else if (count) {
    int64_t sum;
    // The true sum does not fit in 64 bits, so the message shows INT64_MAX as the index.
    if (__builtin_add_overflow(int64_t(*sp), *count, &sum)) return diag::fail_message(out_of_bounds(INT64_MAX, v.size()));
    raw_end = sum;
  }
  auto ep = locate(v, raw_end);
  if (!ep) return diag::fail_message(std::move(ep).error());
  // An end before the start gives an empty string: start 4 and end 2 make `e` 4 and the length 0.
  // Without this clamp the unsigned subtraction below would wrap.
  size_t e = *ep < *sp ? *sp : *ep;
  return Str(v.substr(*sp, e - *sp));
}

Array clusters_array(const Str& s) {
  auto parts = clusters(s);
  Array out;
  out.reserve(parts.size());
  for (auto p : parts) out.push_back(Value::str(Str(p)));
  return out;
}

Array codepoints(const Str& s) {
  std::string_view v = s.view();
  Array out;
  // A character takes at most four bytes, so this is the smallest possible count, rounded up: 5
  // bytes reserve 2.
  out.reserve(v.size() / 4 + (v.size() % 4 ? 1 : 0));
  size_t pos = 0;
  while (pos < v.size()) {
    size_t start = pos;
    next_char(v, pos);
    out.push_back(Value::str(Str(v.substr(start, pos - start))));
  }
  return out;
}

StrResult<Str> from_unicode(uint32_t value) {
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return diag::fail_message(fmt::format("{:#x} is not a valid codepoint", value));
  return Str(encode(char32_t(value)));
}

// Reverses the order of whole clusters, not of bytes or code points, so an accent stays on its
// letter.
Str rev(const Str& s) {
  auto parts = clusters(s);
  std::string out;
  out.reserve(s.size());
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out.append(*it);
  return Str(out);
}

// `total` has to be a whole number of pieces. The text doubles while it fits, then a prefix fills
// the rest: "ab" with total 10 grows to 2, 4 and 8 bytes and takes 2 more.
std::string repeated(std::string_view piece, size_t total) {
  std::string out;
  if (piece.empty() || total == 0) return out;
  out.reserve(total);
  out.append(piece);
  while (out.size() * 2 <= total) out.append(out.data(), out.size());
  out.append(out.data(), total - out.size());
  return out;
}

StrResult<Str> repeat(const Str& s, uint64_t count) {
  uint64_t total;
  // The overflow test comes first because a wrapped product could fall under the limit.
  if (__builtin_mul_overflow(uint64_t(s.size()), count, &total) || total > ops::kMaxRepeatBytes) {
    return diag::fail_message(fmt::format("cannot repeat this string {} times", count));
  }
  return Str(repeated(s.view(), size_t(total)));
}

namespace {
struct FormName {
  std::string_view name;
  std::string_view docs;
  NormalForm form;
};
// One table feeds both the list of accepted values and the lookup, so a form added here appears in
// both.
constexpr FormName kForms[] = {
    {"nfc", "Canonical composition where e.g. accented letters are turned into a single Unicode codepoint.", NormalForm::NFC},
    {"nfd", "Canonical decomposition where e.g. accented letters are split into a separate base and diacritic.", NormalForm::NFD},
    {"nfkc", "Like NFC, but using the Unicode compatibility decompositions.", NormalForm::NFKC},
    {"nfkd", "Like NFD, but using the Unicode compatibility decompositions.", NormalForm::NFKD},
};
}  // namespace

CastInfo normal_form_input() {
  std::vector<CastInfo> list;
  for (const auto& f : kForms) list.push_back(CastInfo::value(Value::str(Str(f.name)), f.docs));
  return CastInfo::union_of(std::move(list));
}

HintedResult<NormalForm> normal_form_from_value(const Value& v) {
  if (v.is(Kind::Str)) {
    for (const auto& f : kForms) {
      if (v.as_str() == f.name) return f.form;
    }
  }
  return normal_form_input().error(v);
}

// Counts code points, not clusters: "e" followed by U+0301 is refused, since `pos` is 1 after the
// first and the text has 3 bytes.
HintedResult<char32_t> char_from_value(const Value& v) {
  auto s = Cast<Str>::from_value(v);
  if (!s) return lanyx_base::fail(std::move(s).error());
  std::string_view t = s->view();
  if (t.empty()) return HintedString("expected exactly one character");
  size_t pos = 0;
  char32_t c = next_char(t, pos);
  if (pos != t.size()) return HintedString("expected exactly one character");
  return c;
}

}  // namespace lanyx_library::foundations::str

namespace lanyx_library::foundations {

std::string repr_str(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t pos = 0;
  while (pos < s.size()) {
    size_t start = pos;
    char32_t c = str::next_char(s, pos);
    switch (c) {
      case 0: out += "\\u{0}"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    // Combining marks are always escaped, so that a mark never attaches to
    // the quote or the escape before it; so is everything not printable.
    bool escape = u_hasBinaryProperty(UChar32(c), UCHAR_GRAPHEME_EXTEND);
    if (!escape && c != ' ') {
      switch (u_charType(UChar32(c))) {
        case U_CONTROL_CHAR: case U_FORMAT_CHAR: case U_SURROGATE: case U_PRIVATE_USE_CHAR: case U_UNASSIGNED:
        case U_LINE_SEPARATOR: case U_PARAGRAPH_SEPARATOR: case U_SPACE_SEPARATOR:
          escape = true;
          break;
        default:
          break;
      }
    }
    if (escape) {
      out += fmt::format("\\u{{{:x}}}", uint32_t(c));
    } else {
      out.append(s.substr(start, pos - start));
    }
  }
  out += '"';
  return out;
}

}  // namespace lanyx_library::foundations
