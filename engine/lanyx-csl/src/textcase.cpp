// Text case over a render tree (nocase spans untouched), strip-periods, and
// the data's rich text as render nodes.
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

#include "render.hpp"

namespace lanyx_csl::detail {
namespace {

struct Leaf {
  std::string* text;
  bool frozen;
};

void leaves(Node& n, bool frozen, std::vector<Leaf>& out) {
  // Small caps, superscripts and subscripts from the data keep their case.
  frozen =
      frozen || n.nocase || (n.from_data && (n.fmt.font_variant == FontVariant::SmallCaps || n.fmt.vertical_align));
  if (n.kind == Node::Text)
    out.push_back({&n.text, frozen});
  else if (n.kind == Node::Group)
    for (auto& c : n.children) leaves(c, frozen, out);
}

// Words title case leaves in lower case: articles, conjunctions and
// prepositions of English.
constexpr std::string_view kStopWords[] = {"a",          "about",     "above",     "across",     "afore",
                                           "after",      "against",   "along",     "alongside",  "amid",
                                           "amidst",     "among",     "amongst",   "an",         "and",
                                           "anenst",     "apropos",   "apud",      "around",     "as",
                                           "aside",      "astride",   "at",        "athwart",    "atop",
                                           "barring",    "before",    "behind",    "below",      "beneath",
                                           "beside",     "besides",   "between",   "beyond",     "but",
                                           "by",         "circa",     "despite",   "down",       "during",
                                           "except",     "for",       "forenenst", "from",       "given",
                                           "in",         "inside",    "into",      "lest",       "like",
                                           "modulo",     "near",      "next",      "nor",        "notwithstanding",
                                           "of",         "off",       "on",        "onto",       "or",
                                           "out",        "over",      "per",       "plus",       "pro",
                                           "qua",        "sans",      "since",     "so",         "than",
                                           "the",        "through",   "thru",      "throughout", "thruout",
                                           "till",       "to",        "toward",    "towards",    "under",
                                           "underneath", "until",     "unto",      "up",         "upon",
                                           "versus",     "vs.",       "v.",        "vs",         "v",
                                           "via",        "vis-à-vis", "with",      "within",     "without",
                                           "yet"};

std::string to_utf8(const icu::UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

std::string map_case(const std::string& s, bool upper, const icu::Locale& loc) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  if (upper)
    u.toUpper(loc);
  else
    u.toLower(loc);
  return to_utf8(u);
}

std::string upper_first_cp(const std::string& w, const icu::Locale& loc) {
  if (w.empty()) return w;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(w);
  // Letters of other scripts (a Greek beta in a chemical name) keep their case.
  if (u.char32At(0) >= 0x370) return w;
  int32_t len = U16_LENGTH(u.char32At(0));
  icu::UnicodeString head = u.tempSubString(0, len);
  head.toUpper(loc);
  return to_utf8(head + u.tempSubString(len));
}

bool has_upper(const std::string& w) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(w);
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (u_isupper(u.char32At(i))) return true;
  return false;
}
bool has_lower(const std::string& w) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(w);
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (u_islower(u.char32At(i))) return true;
  return false;
}

bool is_space(char ch) { return ch == ' ' || ch == '\n' || ch == '\t'; }

// The byte length of a word separator at `i`: white space, slashes, the
// no-break space and the en and em dashes; 0 when none starts there.
size_t sep_len(const std::string& s, size_t i) {
  if (is_space(s[i]) || s[i] == '/' || s[i] == '-') return 1;
  if (s.compare(i, 2, "\xc2\xa0") == 0) return 2;
  if (s.compare(i, 3, "\xe2\x80\x93") == 0 || s.compare(i, 3, "\xe2\x80\x94") == 0) return 3;
  return 0;
}

// Calls `f(word, index_in_all_words)` for each word of each leaf, replacing
// the word with the result.
template <class F>
void each_word(std::vector<Leaf>& ls, F f) {
  for (auto& l : ls) {
    std::string& s = *l.text;
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
      if (size_t n = sep_len(s, i)) {
        out += s.substr(i, n);
        i += n;
        continue;
      }
      size_t j = i;
      while (j < s.size() && !sep_len(s, j)) j++;
      std::string w = s.substr(i, j - i);
      out += l.frozen ? w
                      : f(w, i == 0 && &l == &ls.front(), j >= s.size() && &l == &ls.back(), i > 0 ? s[i - 1] : ' ',
                          i >= 2 ? s[i - 2] : ' ', j < s.size() ? s[j] : ' ');
      i = j;
    }
    s = out;
  }
}

}  // namespace

void apply_text_case(Node& n, TextCase tc, bool english, const std::string& lang) {
  std::vector<Leaf> ls;
  leaves(n, false, ls);
  if (ls.empty()) return;
  // Case maps by the item's language (a Turkish dotted i).
  icu::Locale loc = icu::Locale::getRoot();
  if (!lang.empty() && lang.size() < 36) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale l = icu::Locale::forLanguageTag(lang, status);
    if (U_SUCCESS(status) && !l.isBogus()) loc = l;
  }
  switch (tc) {
    case TextCase::None:
      return;
    case TextCase::Lowercase:
    case TextCase::Uppercase:
      for (auto& l : ls)
        if (!l.frozen) *l.text = map_case(*l.text, tc == TextCase::Uppercase, loc);
      return;
    case TextCase::CapitalizeFirst:
    case TextCase::Sentence: {
      bool all_upper = true;
      for (auto& l : ls)
        if (!l.frozen && has_lower(*l.text)) all_upper = false;
      for (auto& l : ls) {
        if (l.frozen) {
          if (!l.text->empty()) break;
          continue;
        }
        if (tc == TextCase::Sentence && all_upper) *l.text = map_case(*l.text, false, loc);
      }
      for (auto& l : ls) {
        if (l.text->empty()) continue;
        if (!l.frozen) {
          size_t k = 0;
          while (k < l.text->size() && !std::isalpha((unsigned char)(*l.text)[k]) && (unsigned char)(*l.text)[k] < 0x80)
            k++;
          *l.text = l.text->substr(0, k) + upper_first_cp(l.text->substr(k), loc);
        }
        break;
      }
      return;
    }
    case TextCase::CapitalizeAll:
      each_word(ls, [&](const std::string& w, bool, bool, char, char, char) { return upper_first_cp(w, loc); });
      return;
    case TextCase::Title: {
      if (!english) return;
      each_word(ls, [&](const std::string& w, bool first, bool last, char before, char before2, char after) {
        if (has_upper(w)) return w;
        // "07-x": a letter hanging on a number is a label, not a word.
        if (w.size() == 1 && before == '-' && std::isdigit((unsigned char)before2)) return w;
        std::string bare = w;
        while (!bare.empty() && !std::isalnum((unsigned char)bare.back()) && (unsigned char)bare.back() < 0x80)
          bare.pop_back();
        size_t lead = 0;
        while (lead < bare.size() && !std::isalnum((unsigned char)bare[lead]) && (unsigned char)bare[lead] < 0x80)
          lead++;
        std::string core = bare.substr(lead);
        bool after_colon = before2 == ':' || before2 == '?' || before2 == '!' || before == '"';
        bool stop = std::find(std::begin(kStopWords), std::end(kStopWords), core) != std::end(kStopWords);
        // "Pro-Environmental": a stop word that starts a compound is capitalised.
        if (stop && !first && !last && !after_colon && (after != '-' || before == '-')) return w;
        return w.substr(0, lead) + upper_first_cp(w.substr(lead), loc);
      });
      return;
    }
  }
}

void strip_periods(Node& n) {
  if (n.kind == Node::Text) {
    n.text.erase(std::remove(n.text.begin(), n.text.end(), '.'), n.text.end());
    return;
  }
  for (auto& c : n.children) strip_periods(c);
}

namespace {

Node convert(Cite& c, const std::vector<RichText::Node>& nodes);

Node convert_one(Cite& c, const RichText::Node& r) {
  Node n;
  switch (r.kind) {
    case RichText::Text:
      return Node::leaf(r.text);
    case RichText::Math:
      n.kind = Node::Math;
      n.text = r.text;
      return n;
    case RichText::Italic:
      n = convert(c, r.children);
      n.fmt.font_style = FontStyle::Italic;
      break;
    case RichText::Bold:
      n = convert(c, r.children);
      n.fmt.font_weight = FontWeight::Bold;
      break;
    case RichText::SmallCaps:
      n = convert(c, r.children);
      n.fmt.font_variant = FontVariant::SmallCaps;
      break;
    case RichText::Sup:
      n = convert(c, r.children);
      n.fmt.vertical_align = VerticalAlign::Sup;
      break;
    case RichText::Sub:
      n = convert(c, r.children);
      n.fmt.vertical_align = VerticalAlign::Sub;
      break;
    case RichText::NoCase:
      n = convert(c, r.children);
      n.nocase = true;
      break;
    case RichText::NoDecor:
      n = convert(c, r.children);
      n.nodecor = true;
      break;
    case RichText::Quote: {
      bool inner = c.quote_depth % 2 == 1;
      c.quote_depth++;
      Node body = convert(c, r.children);
      c.quote_depth--;
      n.children.push_back(
          Node::leaf(c.locale->term_text(inner ? "open-inner-quote" : "open-quote", TermForm::Long, false)));
      n.children.push_back(std::move(body));
      Node close = Node::leaf(c.locale->term_text(inner ? "close-inner-quote" : "close-quote", TermForm::Long, false));
      close.close_quote = true;
      n.children.push_back(std::move(close));
      break;
    }
  }
  n.from_data = true;
  return n;
}

Node convert(Cite& c, const std::vector<RichText::Node>& nodes) {
  Node out;
  for (auto& r : nodes) out.children.push_back(convert_one(c, r));
  return out;
}

}  // namespace

Node rich_to_node(Cite& c, const RichText& rt) { return convert(c, rt.nodes); }

}  // namespace lanyx_csl::detail
