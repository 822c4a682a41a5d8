// Break opportunities: Unicode line segmentation (with a Chinese and
// Japanese rule set), breaks inside links, mandatory breaks and hyphenation
// points from the embedded pattern dictionaries.
#include <hyphen.h>
#include <unicode/brkiter.h>
#include <unicode/rbbi.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <cstring>
#include <memory>

#include "hyphen_dict.hpp"
#include "inline_impl.hpp"
#include "lanyx_syntax/lexer.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::inline_ {

namespace tx = lx::text;

namespace {

// Finds the byte offsets at which a paragraph's text may break and reports them in text order,
// each with its kind, ending with a mandatory break at the end of the text. for_each_break walks
// the boundaries of an ICU line iterator. Where a link starts, it takes the breaks from
// link_breaks instead and skips the iterator's own; between two boundaries it splits the text into
// words and adds the hyphenation points that hyphenate_word finds. The ICU iterators are
// prototypes built on first use, which Boundaries clones for each text.
int32_t lb_class(char32_t c) { return u_getIntPropertyValue(UChar32(c), UCHAR_LINE_BREAK); }

bool is_mandatory_class(int32_t cls) {
  return cls == U_LB_MANDATORY_BREAK || cls == U_LB_CARRIAGE_RETURN || cls == U_LB_LINE_FEED ||
         cls == U_LB_NEXT_LINE;
}

// The caller owns the iterator. The root locale keeps the breaks independent of the machine's
// settings.
icu::BreakIterator* default_line_iterator() {
  UErrorCode err = U_ZERO_ERROR;
  icu::BreakIterator* b = icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), err);
  if (U_FAILURE(err) || !b) lanyx_utils::panic("the Unicode line segmenter could not be built");
  return b;
}

// Replaces the first match and panics if there is none, so that an ICU library with differently
// worded rules is noticed at once instead of quietly leaving the default behavior in place.
void replace_once(std::string& s, std::string_view from, std::string_view to) {
  size_t at = s.find(from);
  if (at == std::string::npos) lanyx_utils::panic("the line-break rules lack " + std::string(from));
  s.replace(at, from.size(), to);
}

// The segmenters are built once and cloned per paragraph (an iterator holds
// its position, so threads never share one).
const icu::BreakIterator& segmenter() {
  static const icu::BreakIterator* it = default_line_iterator();
  return *it;
}

// The default rules with the curly double quotes as brackets: in Chinese
// and Japanese an opening quote never ends a line and a closing one never
// starts one.
const icu::BreakIterator& cj_segmenter() {
  static const icu::BreakIterator* it = [] {
    std::unique_ptr<icu::BreakIterator> base(default_line_iterator());
    std::string rules;
    static_cast<icu::RuleBasedBreakIterator*>(base.get())->getRules().toUTF8String(rules);
    replace_once(rules, "$OP=[:LineBreak=Open_Punctuation:];",
                 "$OP=[[:LineBreak=Open_Punctuation:]\\u201C];");
    replace_once(rules, "$CP=[:LineBreak=Close_Parenthesis:];",
                 "$CP=[[:LineBreak=Close_Parenthesis:]\\u201D];");
    // The two quotes now belong to the bracket classes, so they must leave the quotation class, or
    // its rules would still apply to them.
    replace_once(rules, "$QU=[:LineBreak=Quotation:];",
                 "$QU=[[:LineBreak=Quotation:]-[\\u201C\\u201D]];");
    // The rules allow no break between a letter or digit and a following OP30 character. Keeping
    // the opening quote out of that set leaves the break before it open.
    replace_once(rules, "$OP30=[$OP-[\\p{ea=F}\\p{ea=W}\\p{ea=H}]];",
                 "$OP30=[$OP-[\\p{ea=F}\\p{ea=W}\\p{ea=H}\\u201C]];");
    UParseError parse;
    UErrorCode err = U_ZERO_ERROR;
    auto* cj = new icu::RuleBasedBreakIterator(icu::UnicodeString::fromUTF8(rules), parse, err);
    if (U_FAILURE(err))
      lanyx_utils::panic("the Chinese and Japanese line-break rules do not compile");
    return cj;
  }();
  return *it;
}

const icu::BreakIterator& word_segmenter() {
  static const icu::BreakIterator* it = [] {
    UErrorCode err = U_ZERO_ERROR;
    icu::BreakIterator* b = icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), err);
    if (U_FAILURE(err) || !b) lanyx_utils::panic("the Unicode word segmenter could not be built");
    return b;
  }();
  return *it;
}

// Iterates the boundaries of one iterator over a UTF-8 text.
class Boundaries {
 public:
  // The text is not copied, so it must outlive this object. ICU reports positions in a UTF-8 text
  // as byte offsets, which therefore index `text` directly. Iteration starts at 0, and the first
  // boundary returned is the one after it.
  Boundaries(const icu::BreakIterator& proto, std::string_view text) : it_(proto.clone()) {
    UErrorCode err = U_ZERO_ERROR;
    utext_ = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &err);
    it_->setText(utext_, err);
    it_->first();
  }
  ~Boundaries() { utext_close(utext_); }
  Boundaries(const Boundaries&) = delete;
  Boundaries& operator=(const Boundaries&) = delete;

  // Looks at the next boundary without consuming it, so that a caller can stop before one it still
  // needs. The end is cached as -1, and next() does not clear it: once exhausted, both methods
  // keep returning nothing.
  std::optional<size_t> peek() {
    if (!peeked_) {
      int32_t n = it_->next();
      peeked_ = n == icu::BreakIterator::DONE ? -1 : n;
    }
    if (*peeked_ < 0) return std::nullopt;
    return size_t(*peeked_);
  }
  std::optional<size_t> next() {
    auto v = peek();
    if (v) peeked_.reset();
    return v;
  }

 private:
  std::unique_ptr<icu::BreakIterator> it_;
  UText* utext_ = nullptr;
  std::optional<int32_t> peeked_;
};

}  // namespace

bool has_hyphenation_patterns(std::string_view code) { return has_hyphen_dictionary(code); }

// Returns the byte offsets inside `word` after which a hyphen may stand, in ascending order. An
// unknown language, a word the dictionary's charset cannot hold and a failure in the library all
// give an empty list, which means no hyphenation.
std::vector<size_t> hyphenate_word(Lang lang, std::string_view word) {
  std::vector<size_t> out;
  if (lang.len != 2) return out;
  const HyphenDict* d = hyphen_dictionary(lang.as_str());
  if (!d) return out;
  std::string_view charset(d->cset, strnlen(d->cset, sizeof d->cset));
  // The patterns are lower case and in the dictionary's own charset, one
  // byte per character except for UTF-8 ones.
  icu::UnicodeString lower =
      icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), int32_t(word.size())));
  lower.toLower(icu::Locale::getRoot());
  std::string encoded;
  bool utf8 = charset.starts_with("UTF-8") || charset.starts_with("utf-8");
  if (utf8) {
    lower.toUTF8String(encoded);
  } else {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(std::string(charset).c_str(), &err);
    if (U_FAILURE(err)) return out;
    // Stopping at an unmappable character makes the conversion fail; a substitute character would
    // match the wrong patterns.
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    encoded.resize(size_t(lower.length()) * 4 + 4);
    int32_t n = ucnv_fromUChars(conv, encoded.data(), int32_t(encoded.size()), lower.getBuffer(),
                                lower.length(), &err);
    ucnv_close(conv);
    if (U_FAILURE(err)) return out;
    encoded.resize(size_t(n));
    // The position mapping below counts one byte as one character here, so any other ratio has to
    // be turned away.
    if (encoded.size() != size_t(lower.countChar32())) return out;
  }
  std::vector<char> hyphens(encoded.size() + 5);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  if (hnj_hyphen_hyphenate3(const_cast<HyphenDict*>(d), encoded.data(), int(encoded.size()),
                            hyphens.data(), nullptr, &rep, &pos, &cut, 2, 2, 2, 2) != 0)
    return out;
  // Spelling changes at a break are discarded, and just the positions are used. The arrays come
  // from the library's allocator and are freed here.
  if (rep) {
    for (size_t i = 0; i < encoded.size(); ++i) free(rep[i]);
    free(rep);
  }
  free(pos);
  free(cut);
  // Map the encoded positions back to characters, then to bytes of `word`.
  std::vector<size_t> char_ends;  // encoded byte index -> character count after it
  size_t chars = 0;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (!utf8 || (uint8_t(encoded[i]) & 0xC0) != 0x80) ++chars;
    char_ends.push_back(chars);
  }
  std::vector<size_t> byte_of_char{0};
  for (size_t i = 0; i < word.size(); i += decode_at(word, i).second)
    byte_of_char.push_back(i + decode_at(word, i).second);
  size_t word_chars = byte_of_char.size() - 1;
  for (size_t i = 0; i + 1 < encoded.size(); ++i) {
    // An odd value allows a break after encoded byte i. For "über" with an odd value after the
    // "b", char_ends gives 2 characters and byte_of_char[2] is 3, since "ü" takes two bytes.
    if (!(hyphens[i] & 1)) continue;
    if (utf8 && i + 1 < encoded.size() && (uint8_t(encoded[i + 1]) & 0xC0) == 0x80) continue;
    size_t k = char_ends[i];
    // Lowercasing can change the number of characters, so k may lie past the word; this also drops
    // a break at its very end.
    if (k == 0 || k >= word_chars) continue;
    out.push_back(byte_of_char[k]);
  }
  return out;
}

// An optional break drops trailing white space and invisible characters, a mandatory one just the
// line-ending characters: "a \n" keeps its space. A hyphenation break trims nothing.
std::string_view BreakKind::trim(std::string_view line) const {
  size_t end = line.size();
  if (kind == Kind::Optional) {
    while (end > 0) {
      auto [c, n] = decode_before(line, end);
      if (!u_isUWhiteSpace(UChar32(c)) && !is_default_ignorable(c)) break;
      end -= n;
    }
  } else if (kind == Kind::Mandatory) {
    while (end > 0) {
      auto [c, n] = decode_before(line, end);
      if (!is_mandatory_class(lb_class(c))) break;
      end -= n;
    }
  }
  return line.substr(0, end);
}

// Reports offsets relative to `link`, excluding its start and end. A break falls where a run of
// letters or digits begins or between two marks, but not after an opening bracket, so punctuation
// stays with what it follows: "example.com/a1" breaks at 8, 12 and 13.
void link_breaks(std::string_view link, const std::function<void(size_t)>& f) {
  enum Class { Alpha, Digit, Open, Other };
  auto class_of = [](char32_t c) {
    if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)) return Alpha;
    if (u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE) return Digit;
    if (c == '(' || c == '[') return Open;
    return Other;
  };
  Class prev = Other;
  size_t offset = 0;
  for (size_t i = 0; i < link.size();) {
    auto [c, n] = decode_at(link, i);
    Class cls = class_of(c);
    if (i > 0 && prev != Open &&
        ((prev == Other && cls == Other) || (cls != Other && cls != prev))) {
      // A piece of 16 bytes or more could overflow a narrow line, so it may break after each of
      // its characters.
      if (i - offset < 16) {
        f(i);
      } else {
        for (size_t k = offset; k < i;) {
          k += decode_at(link, k).second;
          f(k);
        }
      }
      offset = i;
    }
    prev = cls;
    i += n;
  }
}

// The paragraph's language wins over that of the text run at the offset. Nothing is returned for
// an item that is not text or a language without patterns, and the caller then skips hyphenation.
std::optional<Lang> lang_at(const Preparation& p, size_t offset) {
  Lang lang;
  if (p.config->lang) {
    lang = *p.config->lang;
  } else {
    const auto* item = p.item_at(offset);
    if (!item || !item->second.text()) return std::nullopt;
    lang = tx::TextElem::lang_in(item->second.text()->styles);
  }
  if (lang.len != 2 || !has_hyphenation_patterns(lang.as_str())) return std::nullopt;
  return lang;
}

namespace {

bool starts_link(std::string_view text, size_t at) {
  if (at >= 3 && text.substr(at - 3, 3) == "://") return true;
  return text.substr(at, 4) == "www.";
}

// Whether hyphenation applies at an offset when the paragraph leaves it to
// the text runs.
bool hyphenate_at(const Preparation& p, size_t offset) {
  if (p.config->hyphenate) return *p.config->hyphenate;
  const auto* item = p.item_at(offset);
  if (!item || !item->second.text()) return false;
  auto h = tx::TextElem::hyphenate_in(item->second.text()->styles);
  return h.is_auto() ? p.config->justify : h.custom_value();
}

void hyphenate_piece(const Preparation& p, size_t start, std::string_view word,
                     const std::function<void(size_t, BreakKind)>& f) {
  std::optional<Lang> lang = lang_at(p, start);
  if (!lang) return;
  std::vector<size_t> ends = hyphenate_word(*lang, word);
  if (ends.empty()) return;
  size_t word_chars = 0;
  for (size_t i = 0; i < word.size(); i += decode_at(word, i).second) ++word_chars;
  // The language is that of the piece's start, but the setting is asked for at each point, because
  // one word can span runs with different styles.
  for (size_t end : ends) {
    if (end >= word.size()) continue;
    size_t offset = start + end;
    if (!hyphenate_at(p, offset)) continue;
    char32_t before_c = decode_before(word, end).first;
    int32_t cls = lb_class(before_c);
    // A no-break character right before the point forbids the hyphen there.
    if (cls == U_LB_GLUE || cls == U_LB_WORD_JOINER || cls == U_LB_ZWJ) continue;
    size_t chars = 0;
    for (size_t i = 0; i < end; i += decode_at(word, i).second) ++chars;
    // Passes on the characters before and after the hyphen, capped to fit a byte: a five-letter
    // word broken after its second letter gives 2 and 3.
    f(offset, BreakKind::hyphenation(uint8_t(std::min<size_t>(chars, 255)),
                                     uint8_t(std::min<size_t>(word_chars - chars, 255))));
  }
}

bool all_alphabetic(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size();) {
    auto [c, n] = decode_at(s, i);
    if (!u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)) return false;
    i += n;
  }
  return true;
}

}  // namespace

void for_each_break(const Preparation& p, const std::function<void(size_t, BreakKind)>& f) {
  std::string_view text = p.text;
  // Even an empty text reports one break, so the callback runs at least once.
  if (text.empty()) {
    f(0, BreakKind::mandatory());
    return;
  }
  bool cj =
      p.config->lang && (p.config->lang->as_str() == "zh" || p.config->lang->as_str() == "ja");
  Boundaries breaks(cj ? cj_segmenter() : segmenter(), text);
  // False just when the paragraph turns hyphenation off. If it leaves the choice open,
  // hyphenate_at decides by the text run.
  bool attempt_hyphens = !(p.config->hyphenate && !*p.config->hyphenate);
  size_t last = 0;
  while (true) {
    if (starts_link(text, last)) {
      lanyx_syntax::LinkPrefix prefix = lanyx_syntax::link_prefix(text.substr(last));
      size_t base = last;
      link_breaks(text.substr(last, prefix.len),
                  [&](size_t off) { f(base + off, BreakKind::optional()); });
      last += prefix.len;
      bool exhausted = false;
      while (true) {
        auto next = breaks.peek();
        if (!next) {
          exhausted = true;
          break;
        }
        // Boundaries inside the link are dropped, but one at its very end is kept for the code
        // below.
        if (*next >= last) break;
        breaks.next();
      }
      if (exhausted) return;
    }
    std::optional<size_t> point = breaks.next();
    if (!point) return;
    if (*point == 0) continue;
    BreakKind kind = BreakKind::optional();
    if (*point == text.size()) {
      kind = BreakKind::mandatory();
    } else {
      auto [c, n] = decode_before(text, *point);
      int32_t cls = lb_class(c);
      if (is_mandatory_class(cls)) {
        kind = BreakKind::mandatory();
      } else if (cls == U_LB_COMBINING_MARK && text.substr(*point, 3) == "\uFFFC" &&
                 last + n == *point) {
        continue;
      }
    }
    if (attempt_hyphens && last < *point) {
      // Hyphenation points lie before *point and so must be reported first to keep the offsets
      // ascending. Piece offsets are relative to the span, hence the added `last`.
      std::string_view span = text.substr(last, *point - last);
      Boundaries words(word_segmenter(), span);
      size_t piece_start = 0;
      while (auto b = words.next()) {
        if (*b == 0) continue;
        std::string_view piece = span.substr(piece_start, *b - piece_start);
        if (all_alphabetic(piece)) hyphenate_piece(p, last + piece_start, piece, f);
        piece_start = *b;
      }
    }
    f(*point, kind);
    last = *point;
  }
}

}  // namespace lanyx_layout::inline_
