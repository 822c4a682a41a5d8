// Text case over a render tree (nocase spans untouched), strip-periods, and
// the data's rich text as render nodes.
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "render.hpp"

namespace lanyx_csl::detail {
namespace {

struct Leaf {
  std::string* text;
  bool frozen;
};

// The texts a case applies to, in reading order. The affixes of the pieces
// inside belong to the text ("see" before a title is its first word); the
// element's own affixes are added after its case, outside it.
void leaves(Node& n, bool frozen, std::vector<Leaf>& out) {
  if (!n.prefix.empty()) out.push_back({&n.prefix, frozen});
  // Small caps, superscripts and subscripts from the data keep their case.
  // Text the data marks to keep its case or its decoration keeps its letters.
  bool inner = frozen || n.nocase || n.nodecor ||
               (n.from_data && (n.fmt.font_variant == FontVariant::SmallCaps || n.fmt.vertical_align));
  if (n.kind == Node::Text)
    out.push_back({&n.text, inner});
  else if (n.kind == Node::Group)
    for (auto& c : n.children) leaves(c, inner, out);
  if (!n.suffix.empty()) out.push_back({&n.suffix, frozen});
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

bool l_empty(const Leaf& l) { return l.text->empty(); }

bool is_space(char ch) { return ch == ' ' || ch == '\n' || ch == '\t'; }

// The byte length of a word separator at `i`: white space, slashes, the
// no-break space and the en and em dashes; 0 when none starts there.
size_t sep_len(const std::string& s, size_t i) {
  if (is_space(s[i]) || s[i] == '/' || s[i] == '-') return 1;
  if (s.compare(i, 2, "\xc2\xa0") == 0) return 2;
  if (s.compare(i, 3, "\xe2\x80\x93") == 0 || s.compare(i, 3, "\xe2\x80\x94") == 0) return 3;
  return 0;
}

// The bytes of marks before a word's first letter or digit ("“the").
size_t skip_marks(std::string_view w) {
  int32_t i = 0, n = int32_t(w.size());
  while (i < n) {
    int32_t at = i;
    UChar32 ch;
    U8_NEXT(reinterpret_cast<const uint8_t*>(w.data()), i, n, ch);
    if (ch < 0 || u_isalnum(ch)) return size_t(at);
  }
  return w.size();
}

// What a case rule does to one word.
enum class Change { Keep, UpperFirst, Lower, LowerUpperFirst };

struct WordAt {
  std::string text;  // the word across the leaves it spans
  bool first, last;  // first or last word of the whole text
  char before, before2, after;
};

// Applies `f(word) -> Change` to each word of the text the leaves make
// together: a word may span leaves ("<i>Bio</i>logy" is one word), and a
// frozen leaf keeps its letters whatever the word's change.
template <class F>
void each_word(std::vector<Leaf>& ls, const icu::Locale& loc, F f) {
  std::string all;
  std::vector<size_t> start;
  for (auto& l : ls) start.push_back(all.size()), all += *l.text;
  auto leaf_of = [&](size_t at) {
    size_t k = std::upper_bound(start.begin(), start.end(), at) - start.begin() - 1;
    while (k + 1 < ls.size() && start[k + 1] == at && l_empty(ls[k])) k++;
    return k;
  };
  struct Span {
    size_t from, to;
    Change change;
  };
  std::vector<Span> spans;
  bool first = true;
  size_t i = 0;
  while (i < all.size()) {
    if (size_t n = sep_len(all, i)) {
      i += n;
      continue;
    }
    size_t j = i;
    while (j < all.size() && !sep_len(all, j)) j++;
    WordAt w{all.substr(i, j - i),         first, j >= all.size(), i > 0 ? all[i - 1] : ' ', i >= 2 ? all[i - 2] : ' ',
             j < all.size() ? all[j] : ' '};
    first = false;
    spans.push_back({i, j, f(w)});
    i = j;
  }
  // The words' new letters, gathered per leaf from the back, then each leaf
  // written out once: a text of many words whose case changes their length
  // (the Kelvin sign lower-cases to "k") takes one pass.
  struct Rewrite {
    size_t a, b;
    std::string piece;
  };
  std::vector<std::vector<Rewrite>> rewrites(ls.size());
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    if (it->change == Change::Keep) continue;
    // The word's first letter, past leading marks ("“the").
    size_t letter = it->from + skip_marks(std::string_view(all).substr(it->from, it->to - it->from));
    for (size_t at = it->to; at > it->from;) {
      size_t k = leaf_of(at - 1);
      size_t seg_from = std::max(it->from, start[k]);
      Leaf& l = ls[k];
      if (!l.frozen) {
        std::string& t = *l.text;
        size_t a = seg_from - start[k], b = at - start[k];
        std::string piece = t.substr(a, b - a);
        bool lower = it->change == Change::Lower || it->change == Change::LowerUpperFirst;
        bool upper = (it->change == Change::UpperFirst || it->change == Change::LowerUpperFirst) &&
                     letter >= seg_from && letter < at;
        if (lower) piece = map_case(piece, false, loc);
        if (upper) {
          size_t off = letter - seg_from;
          piece = piece.substr(0, off) + upper_first_cp(piece.substr(off), loc);
        }
        rewrites[k].push_back({a, b, std::move(piece)});
      }
      at = seg_from;
    }
  }
  for (size_t k = 0; k < ls.size(); k++) {
    if (rewrites[k].empty()) continue;
    std::string& t = *ls[k].text;
    std::string out;
    out.reserve(t.size());
    size_t from = 0;
    for (auto r = rewrites[k].rbegin(); r != rewrites[k].rend(); ++r) {
      out.append(t, from, r->a - from);
      out += r->piece;
      from = r->b;
    }
    out.append(t, from, std::string::npos);
    t = std::move(out);
  }
}

bool is_lower_word(const std::string& w) { return !has_upper(w); }

// Name particles that title case leaves alone before a name ("John van
// Doe").
constexpr std::string_view kParticles[] = {"al",  "da",  "das", "de",  "degli",  "dei", "del", "della",
                                           "den", "der", "di",  "dos", "du",     "het", "la",  "le",
                                           "te",  "ten", "ter", "van", "vander", "von", "zu"};

}  // namespace

namespace {

// The first node in reading order with text of its own, and whether that
// text is the node's content rather than an affix.
Node* first_text(Node& n, bool& content) {
  if (!n.prefix.empty()) return content = false, &n;
  if (n.kind == Node::Group) {
    for (auto& c : n.children)
      if (Node* f = first_text(c, content)) return f;
  } else if (!n.text.empty() || n.kind == Node::Placeholder) {
    return content = true, &n;
  }
  if (!n.suffix.empty()) return content = false, &n;
  return nullptr;
}

void apply_case(Node& n, TextCase tc, bool english, const std::string& lang);

}  // namespace

void apply_text_case(Node& n, TextCase tc, bool english, const std::string& lang) {
  // A term the case capitalises where the text opens is marked, so that a
  // cite whose prefix runs on into it can take the capital back ("see
  // ibid.").
  bool content = false;
  Node* first = tc == TextCase::Uppercase || tc == TextCase::Lowercase ? nullptr : first_text(n, content);
  bool term = first && content && first->kind == Node::Text && first->from_term;
  std::string was = term ? first->text.substr(0, 4) : std::string();
  apply_case(n, tc, english, lang);
  if (term && first->text.compare(0, 4, was) != 0) first->lifted = true;
}

namespace {

void apply_case(Node& n, TextCase tc, bool english, const std::string& lang) {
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
  bool all_upper = true, any_letter = false;
  for (auto& l : ls)
    if (!l.frozen) {
      if (has_lower(*l.text)) all_upper = false;
      if (has_upper(*l.text)) any_letter = true;
    }
  all_upper = all_upper && any_letter;
  switch (tc) {
    case TextCase::None:
      return;
    case TextCase::Lowercase:
    case TextCase::Uppercase:
      for (auto& l : ls)
        if (!l.frozen) *l.text = map_case(*l.text, tc == TextCase::Uppercase, loc);
      return;
    case TextCase::CapitalizeFirst:
    case TextCase::Sentence:
      // The first word is capitalised when it is in lower case; a text all in
      // capitals is set in lower case first, in sentence case.
      each_word(ls, loc, [&](const WordAt& w) {
        if (tc == TextCase::Sentence && all_upper) return w.first ? Change::LowerUpperFirst : Change::Lower;
        return w.first && is_lower_word(w.text) ? Change::UpperFirst : Change::Keep;
      });
      return;
    case TextCase::CapitalizeAll:
      each_word(ls, loc, [&](const WordAt& w) { return is_lower_word(w.text) ? Change::UpperFirst : Change::Keep; });
      return;
    case TextCase::Title: {
      if (!english) return;
      std::vector<std::string> words;
      each_word(ls, loc, [&](const WordAt& w) { return words.push_back(w.text), Change::Keep; });
      size_t index = 0;
      each_word(ls, loc, [&](const WordAt& w) {
        size_t at = index++;
        // "07-x": a letter hanging on a number is a label, not a word.
        if (w.text.size() == 1 && w.before == '-' && std::isdigit((unsigned char)w.before2)) return Change::Keep;
        std::string bare = w.text;
        while (!bare.empty() && !std::isalnum((unsigned char)bare.back()) && (unsigned char)bare.back() < 0x80)
          bare.pop_back();
        std::string core = map_case(bare.substr(skip_marks(bare)), false, loc);
        bool after_colon = w.before2 == ':' || w.before2 == '?' || w.before2 == '!' || w.before == '"';
        bool stop = std::find(std::begin(kStopWords), std::end(kStopWords), core) != std::end(kStopWords);
        // "Pro-Environmental": a stop word that starts a compound is capitalised.
        bool inner = !w.first && !w.last && !after_colon && (w.after != '-' || w.before == '-');
        // Stop words are set in lower case; a capitalised one ("Of") too,
        // but not one in capitals ("OR" as a name) or one that starts a
        // sentence ("One. For All").
        if (stop && inner)
          return has_lower(w.text) && has_upper(w.text) && w.before2 != '.' ? Change::Lower : Change::Keep;
        // Words with capitals keep them ("UK", "iPhone").
        if (!is_lower_word(w.text)) return Change::Keep;
        // A particle between a name and a name stays ("John van Doe").
        bool particle = std::find(std::begin(kParticles), std::end(kParticles), core) != std::end(kParticles);
        if (particle && at > 0 && at + 1 < words.size() && !is_lower_word(words[at - 1]) &&
            !is_lower_word(words[at + 1]))
          return Change::Keep;
        return Change::UpperFirst;
      });
      return;
    }
  }
}

}  // namespace

void lower_lifted_term(Node& n) {
  bool content = false;
  Node* f = first_text(n, content);
  if (!f || !content || !f->lifted || f->kind != Node::Text) return;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(f->text);
  int32_t len = U16_LENGTH(u.char32At(0));
  icu::UnicodeString head = u.tempSubString(0, len);
  head.toLower(icu::Locale::getRoot());
  f->text = to_utf8(head + u.tempSubString(len));
  f->lifted = false;
}

namespace {

void strip_from(std::string& s) { s.erase(std::remove(s.begin(), s.end(), '.'), s.end()); }

}  // namespace

// As with text case, the affixes of the pieces inside are the text's own.
void strip_periods(Node& n) {
  strip_from(n.prefix);
  strip_from(n.suffix);
  if (n.kind == Node::Text) strip_from(n.text);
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
