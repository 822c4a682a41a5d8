// LaTeX markup in field values: accents and special letters to Unicode,
// formatting commands to rich text, braces to case protection, and math
// between dollar signs to Lanyx math markup.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cstring>
#include <unordered_map>

#include "internal.hpp"

namespace lanyx_csl::biblatex::detail {

namespace {

// Normalizes to NFC, so a letter and its combining mark become one code point where Unicode has
// one: "e" plus U+0301 gives "é". If ICU reports an error, the input comes back as it was, with
// the mark still separate.
std::string nfc(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return s;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  icu::UnicodeString out = n->normalize(u, status);
  if (U_FAILURE(status)) return s;
  std::string r;
  out.toUTF8String(r);
  return r;
}

// Accent commands and the combining mark each adds.
const std::unordered_map<std::string_view, std::string_view>& accents() {
  // Built on first use and then reused. The string_view keys and values point at string literals,
  // which live as long as the program; an entry made from a temporary string would dangle.
  static const std::unordered_map<std::string_view, std::string_view> m = {
      {"'", "\u0301"}, {"`", "\u0300"}, {"^", "\u0302"}, {"\"", "\u0308"}, {"~", "\u0303"}, {"=", "\u0304"},
      {".", "\u0307"}, {"u", "\u0306"}, {"v", "\u030C"}, {"H", "\u030B"},  {"c", "\u0327"}, {"d", "\u0323"},
      {"b", "\u0331"}, {"r", "\u030A"}, {"k", "\u0328"}, {"t", "\u0361"},
  };
  return m;
}

// Commands that stand for a letter or sign.
const std::unordered_map<std::string_view, std::string_view>& letters() {
  static const std::unordered_map<std::string_view, std::string_view> m = {
      {"ss", "ß"},
      {"ae", "æ"},
      {"AE", "Æ"},
      {"oe", "œ"},
      {"OE", "Œ"},
      {"aa", "å"},
      {"AA", "Å"},
      {"o", "ø"},
      {"O", "Ø"},
      {"l", "ł"},
      {"L", "Ł"},
      {"i", "ı"},
      {"j", "ȷ"},
      {"dh", "ð"},
      {"DH", "Ð"},
      {"th", "þ"},
      {"TH", "Þ"},
      {"ng", "ŋ"},
      {"NG", "Ŋ"},
      {"dj", "đ"},
      {"DJ", "Đ"},
      {"textendash", "–"},
      {"textemdash", "—"},
      {"ldots", "…"},
      {"dots", "…"},
      {"textellipsis", "…"},
      {"S", "§"},
      {"P", "¶"},
      {"copyright", "©"},
      {"textcopyright", "©"},
      {"textregistered", "®"},
      {"texttrademark", "™"},
      {"pounds", "£"},
      {"textsterling", "£"},
      {"euro", "€"},
      {"texteuro", "€"},
      {"dag", "†"},
      {"ddag", "‡"},
      {"textquoteleft", "‘"},
      {"textquoteright", "’"},
      {"textquotedblleft", "“"},
      {"textquotedblright", "”"},
      {"guillemotleft", "«"},
      {"guillemotright", "»"},
      {"textdegree", "°"},
      {"LaTeX", "LaTeX"},
      {"TeX", "TeX"},
      {"textbackslash", "\\"},
      {"textasciitilde", "~"},
      {"textunderscore", "_"},
      {"textbar", "|"},
      {"textless", "<"},
      {"textgreater", ">"},
  };
  return m;
}

// Commands whose argument becomes a node of its own. A command not listed here, such as \em, falls
// through to the end of Converter::command, which keeps the text and drops the formatting.
const std::unordered_map<std::string_view, RichText::Kind>& formats() {
  static const std::unordered_map<std::string_view, RichText::Kind> m = {
      {"emph", RichText::Italic},       {"textit", RichText::Italic},    {"textsl", RichText::Italic},
      {"textbf", RichText::Bold},       {"textsc", RichText::SmallCaps}, {"textsuperscript", RichText::Sup},
      {"textsubscript", RichText::Sub},
  };
  return m;
}

using Nodes = std::vector<RichText::Node>;

// Recursive descent over one string with a single cursor, p_. Plain groups are parsed in place by
// a nested seq() that shares the cursor. Command arguments are instead cut out by raw_arg(), which
// moves the cursor past them, and parsed by a second Converter over that slice.
class Converter {
 public:
  explicit Converter(std::string_view s) : s_(s) {}

  Nodes run() {
    Nodes out = seq(false);
    return out;
  }

 private:
  // Extends the last node when it is already text, so pieces handled separately end up in one
  // node: M\"uller arrives as "M", "ü" and "ller" and leaves as a single "Müller".
  void text(Nodes& out, std::string_view piece) {
    if (piece.empty()) return;
    if (!out.empty() && out.back().kind == RichText::Text) {
      out.back().text += piece;
    } else {
      out.push_back({RichText::Text, std::string(piece), {}});
    }
  }

  // A run up to the closing brace of the group (or the end).
  Nodes seq(bool in_group) {
    Nodes out;
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == '}') {
        p_++;
        if (in_group) return out;
        continue;  // a stray closing brace is dropped
      }
      if (c == '{') {
        p_++;
        // A group opening with a command ({\"u}, {\em x}) is no case
        // protection, only a grouping.
        bool command = p_ < s_.size() && s_[p_] == '\\';
        Nodes inner = seq(true);
        if (command) {
          // The nodes are merged into the surrounding run, so an accent written as {\"u} inside a
          // word does not split the word's text node.
          for (auto& n : inner) append(out, std::move(n));
        } else if (!inner.empty()) {
          // {NASA} becomes a NoCase node holding the text "NASA". An empty group adds no node, so
          // a{}b still reads as the single text "ab".
          out.push_back({RichText::NoCase, {}, std::move(inner)});
        }
        continue;
      }
      if (c == '\\') {
        command(out);
        continue;
      }
      if (c == '$') {
        math(out);
        continue;
      }
      // An unescaped tilde is a no-break space. The accent \~ never gets here, because command()
      // consumes the character after the backslash.
      if (c == '~') {
        p_++;
        text(out, "\u00A0");
        continue;
      }
      // Three hyphens must be tested before two, or "---" would come out as an en dash and a
      // hyphen. Near the end of the input substr returns a shorter piece, which simply does not
      // match.
      if (c == '-' && s_.substr(p_, 3) == "---") {
        p_ += 3;
        text(out, "—");
        continue;
      }
      if (c == '-' && s_.substr(p_, 2) == "--") {
        p_ += 2;
        text(out, "–");
        continue;
      }
      // Any run of whitespace, line breaks included, shrinks to one space, so a value wrapped over
      // several lines of the file reads as one line.
      if (std::isspace(static_cast<unsigned char>(c))) {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) p_++;
        text(out, " ");
        continue;
      }
      size_t start = p_;
      while (p_ < s_.size() && !std::strchr("{}\\$~- \t\r\n", s_[p_])) p_++;
      // A single hyphen stops the loop above at once, since "-" is among the stop characters.
      // Taking one character by force guarantees progress; without it, "a-b" would loop forever at
      // the hyphen.
      if (p_ == start) p_++;
      text(out, s_.substr(start, p_ - start));
    }
    return out;
  }

  // Like text(), but for a finished node: text joins preceding text, and any other kind is moved
  // in whole.
  static void append(Nodes& out, RichText::Node n) {
    if (n.kind == RichText::Text && !out.empty() && out.back().kind == RichText::Text) {
      out.back().text += n.text;
    } else {
      out.push_back(std::move(n));
    }
  }

  void skip_spaces() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) p_++;
  }

  // The argument of a command: a braced group's raw text, or one character.
  std::string_view raw_arg() {
    skip_spaces();
    if (p_ >= s_.size()) return {};
    if (s_[p_] != '{') {
      size_t len = 1;
      // An unbraced command counts as one argument with its whole name, so \'\i hands over "\i"
      // and not just the backslash.
      if (s_[p_] == '\\') {
        size_t e = p_ + 1;
        while (e < s_.size() && std::isalpha(static_cast<unsigned char>(s_[e]))) e++;
        len = e - p_;
      }
      std::string_view a = s_.substr(p_, len);
      p_ += len;
      return a;
    }
    size_t depth = 0, start = p_ + 1;
    while (p_ < s_.size()) {
      char c = s_[p_];
      // A backslash and the character after it are stepped over together, so \{ and \} do not
      // change the depth and cannot end the argument early.
      if (c == '\\' && p_ + 1 < s_.size()) {
        p_ += 2;
        continue;
      }
      if (c == '{') depth++;
      if (c == '}' && --depth == 0) {
        std::string_view a = s_.substr(start, p_ - start);
        p_++;
        return a;
      }
      p_++;
    }
    // The group was never closed: everything after its opening brace is the argument, and p_
    // already stands at the end.
    return s_.substr(start);
  }

  // Handles one command, trying escaped signs first, then accents, letters, formats and links, and
  // last the fallback. A name is either a run of ASCII letters or exactly one other character, so
  // \"u is the command " followed by u.
  void command(Nodes& out) {
    p_++;  // the backslash
    if (p_ >= s_.size()) return;
    char c = s_[p_];
    std::string_view name;
    if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t start = p_;
      while (p_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[p_]))) p_++;
      name = s_.substr(start, p_ - start);
    } else {
      name = s_.substr(p_, 1);
      p_++;
    }
    if (name.size() == 1 && std::strchr("&%$#_{} ", name[0])) {
      text(out, name);
      return;
    }
    // A forced line break becomes a space, so the words on either side stay apart.
    if (name == "\\") {
      text(out, " ");
      return;
    }
    if (auto a = accents().find(name); a != accents().end()) {
      // Converting the argument first lets accents stack: for \'{\^e} the base is already "ê", and
      // adding the acute gives "ế".
      std::string base = to_plain(raw_arg());
      // An accent over nothing, as in \~{}, is put on a space. The base must not be empty: first
      // starts at 1 below, and base.substr(1) on an empty string would throw.
      if (base.empty()) base = " ";
      // Accents go on the dotted letters, not on the dotless forms written
      // to keep the dot off.
      if (base.rfind("ı", 0) == 0) base.replace(0, std::string("ı").size(), "i");
      if (base.rfind("ȷ", 0) == 0) base.replace(0, std::string("ȷ").size(), "j");
      // The mark goes after the first character of the argument.
      size_t first = 1;
      while (first < base.size() && (static_cast<unsigned char>(base[first]) & 0xC0) == 0x80) first++;
      // first counts the bytes of one UTF-8 character, since continuation bytes have the form
      // 10xxxxxx. For \'{ab} the mark goes between "a" and "b", giving "áb"; splitting inside a
      // multibyte letter would produce invalid UTF-8.
      text(out, nfc(base.substr(0, first) + std::string(a->second) + base.substr(first)));
      return;
    }
    bool word = std::isalpha(static_cast<unsigned char>(name[0]));
    if (auto l = letters().find(name); l != letters().end()) {
      // \ss en gives "ßen". To keep a space, the source writes \ss{} x: the empty group stops the
      // skipping here and adds nothing itself, so the result is "ß x".
      if (word) skip_command_space();
      text(out, l->second);
      return;
    }
    if (auto f = formats().find(name); f != formats().end()) {
      // The argument gets its own Converter, and its nodes become the children, so formats nest:
      // \emph{a \textbf{b}} yields a bold node inside the italic one.
      Converter inner(raw_arg());
      out.push_back({f->second, {}, inner.run()});
      return;
    }
    // The address is copied without conversion. Otherwise "~" would turn into a no-break space and
    // "--" into an en dash, and the link would no longer work.
    if (name == "url") {
      text(out, raw_arg());
      return;
    }
    if (name == "href") {
      // Called only to move the cursor past the target; the second argument, the visible text, is
      // what remains.
      raw_arg();
      Converter inner(raw_arg());
      for (auto& n : inner.run()) append(out, std::move(n));
      return;
    }
    // Any other command keeps the text of its argument.
    if (word) skip_command_space();
    // Only the first braced argument is taken here. In \foo{a}{b}, "a" joins the surrounding text,
    // while {b} is left for seq(), which reads it as an ordinary case-protecting group.
    if (p_ < s_.size() && s_[p_] == '{') {
      Converter inner(raw_arg());
      for (auto& n : inner.run()) append(out, std::move(n));
    }
  }

  // A control word ends at the spaces after it.
  void skip_command_space() { skip_spaces(); }

  void math(Nodes& out) {
    size_t start = p_;
    p_++;
    size_t body = p_;
    while (p_ < s_.size() && s_[p_] != '$') {
      // An escaped dollar sign belongs to the formula and does not end it.
      if (s_[p_] == '\\' && p_ + 1 < s_.size()) p_++;
      p_++;
    }
    std::string_view tex = s_.substr(body, p_ - body);
    if (p_ < s_.size()) p_++;
    if (auto markup = translate_math(tex)) {
      out.push_back({RichText::Math, std::move(*markup), {}});
    } else {
      // start lies on the opening dollar sign, so a formula that cannot be translated stays in the
      // text exactly as written, delimiters included.
      text(out, s_.substr(start, p_ - start));
    }
  }

  // Not owned: the caller's string must outlive the converter. The nodes hold copies, so the
  // result does not depend on it.
  std::string_view s_;
  size_t p_ = 0;
};

// Concatenates the leaves in order and ignores formatting and case protection. Math adds its
// translated markup, without dollar signs.
void plain(const Nodes& nodes, std::string& out) {
  for (const auto& n : nodes) {
    if (n.kind == RichText::Text || n.kind == RichText::Math)
      out += n.text;
    else
      plain(n.children, out);
  }
}

// ---- Math.

const std::unordered_map<std::string_view, std::string_view>& math_names() {
  // The variant letters do not all map the same way. For epsilon and phi the plain TeX name takes
  // the ".alt" form and the var- name the bare one; for theta, pi, rho and sigma it is the
  // reverse.
  static const std::unordered_map<std::string_view, std::string_view> m = {
      {"alpha", "alpha"},
      {"beta", "beta"},
      {"gamma", "gamma"},
      {"delta", "delta"},
      {"epsilon", "epsilon.alt"},
      {"varepsilon", "epsilon"},
      {"zeta", "zeta"},
      {"eta", "eta"},
      {"theta", "theta"},
      {"vartheta", "theta.alt"},
      {"iota", "iota"},
      {"kappa", "kappa"},
      {"lambda", "lambda"},
      {"mu", "mu"},
      {"nu", "nu"},
      {"xi", "xi"},
      {"pi", "pi"},
      {"varpi", "pi.alt"},
      {"rho", "rho"},
      {"varrho", "rho.alt"},
      {"sigma", "sigma"},
      {"varsigma", "sigma.alt"},
      {"tau", "tau"},
      {"upsilon", "upsilon"},
      {"phi", "phi.alt"},
      {"varphi", "phi"},
      {"chi", "chi"},
      {"psi", "psi"},
      {"omega", "omega"},
      {"Gamma", "Gamma"},
      {"Delta", "Delta"},
      {"Theta", "Theta"},
      {"Lambda", "Lambda"},
      {"Xi", "Xi"},
      {"Pi", "Pi"},
      {"Sigma", "Sigma"},
      {"Upsilon", "Upsilon"},
      {"Phi", "Phi"},
      {"Psi", "Psi"},
      {"Omega", "Omega"},
      // Operators.
      {"times", "times"},
      {"cdot", "dot.op"},
      {"pm", "plus.minus"},
      {"mp", "minus.plus"},
      {"div", "div"},
      {"ast", "ast"},
      {"circ", "circle.small"},
      {"sum", "sum"},
      {"prod", "product"},
      {"int", "integral"},
      {"oint", "integral.cont"},
      {"partial", "diff"},
      {"nabla", "nabla"},
      {"infty", "infinity"},
      {"cup", "union"},
      {"cap", "sect"},
      {"setminus", "without"},
      {"wedge", "and"},
      {"vee", "or"},
      {"neg", "not"},
      {"lnot", "not"},
      {"oplus", "plus.circle"},
      {"otimes", "times.circle"},
      {"ldots", "dots.h"},
      {"cdots", "dots.c"},
      {"vdots", "dots.v"},
      {"prime", "prime"},
      {"log", "log"},
      {"ln", "ln"},
      {"exp", "exp"},
      {"sin", "sin"},
      {"cos", "cos"},
      {"tan", "tan"},
      {"lim", "lim"},
      {"max", "max"},
      {"min", "min"},
      {"sup", "sup"},
      {"inf", "inf"},
      {"det", "det"},
      // Relations.
      {"leq", "<="},
      {"le", "<="},
      {"geq", ">="},
      {"ge", ">="},
      {"neq", "!="},
      {"ne", "!="},
      {"approx", "approx"},
      {"equiv", "equiv"},
      {"sim", "tilde.op"},
      {"simeq", "tilde.eq"},
      {"propto", "prop"},
      {"in", "in"},
      {"notin", "in.not"},
      {"subset", "subset"},
      {"subseteq", "subset.eq"},
      {"supset", "supset"},
      {"supseteq", "supset.eq"},
      {"ll", "<<"},
      {"gg", ">>"},
      {"mid", "divides"},
      {"parallel", "parallel"},
      {"perp", "perp"},
      // Arrows.
      {"to", "->"},
      {"rightarrow", "->"},
      {"leftarrow", "<-"},
      {"gets", "<-"},
      {"Rightarrow", "=>"},
      {"Leftarrow", "arrow.l.double"},
      {"leftrightarrow", "<->"},
      {"Leftrightarrow", "<=>"},
      {"mapsto", "|->"},
      {"uparrow", "arrow.t"},
      {"downarrow", "arrow.b"},
      {"implies", "==>"},
      {"iff", "<==>"},
      // Spacing.
      {",", "thin"},
      {";", "med"},
      {"quad", "quad"},
      {"qquad", "wide"},
  };
  return m;
}

const std::unordered_map<std::string_view, std::string_view>& math_styles() {
  static const std::unordered_map<std::string_view, std::string_view> m = {
      {"mathrm", "upright"},
      {"mathbf", "bold"},
      {"mathit", "italic"},
      {"mathcal", "cal"},
  };
  return m;
}

// Thrown at any depth of the translation and caught in translate_math, so one construct without a
// translation rejects the whole formula rather than leaving half of it converted.
struct MathFail {};

// Recursive descent that writes output while reading: seq() joins atoms, atom() reads one
// argument, and command() calls atom() again for its own arguments.
class MathTranslator {
 public:
  explicit MathTranslator(std::string_view s) : s_(s) {}

  std::string run() {
    std::string out = seq(false);
    if (p_ < s_.size()) throw MathFail{};
    return out;
  }

 private:
  // Keeps neighbouring atoms apart, so the TeX product ab becomes "a b" and is not read as one
  // name "ab". No space follows an opening parenthesis: f(x) gives "f (x )".
  void sep(std::string& out) {
    if (!out.empty() && out.back() != ' ' && out.back() != '(') out += ' ';
  }

  std::string seq(bool group) {
    std::string out;
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == '}') {
        // Unlike Converter::seq, this one is strict about unbalanced braces. It also leaves the
        // closing brace unread for atom_inner() to step over.
        if (!group) throw MathFail{};
        return out;
      }
      if (std::isspace(static_cast<unsigned char>(c))) {
        p_++;
        continue;
      }
      // No separator is written before a script, so it stays attached to its base. The parentheses
      // keep a longer script together: x^{10} becomes "x^(10)" and a_{ij} becomes "a_(i j)".
      if (c == '^' || c == '_') {
        p_++;
        out += c;
        out += "(" + atom() + ")";
        continue;
      }
      sep(out);
      out += atom();
    }
    if (group) throw MathFail{};
    return out;
  }

  // One argument: a braced group or a single token. Commands take atoms as
  // arguments without braces too, so nesting is bounded here.
  std::string atom() {
    // Every recursive path passes through here, since nested groups and command arguments are both
    // read as atoms. A throw skips the decrement, which does no harm because the translator is
    // then discarded.
    if (++depth_ > kMaxMathDepth) throw MathFail{};
    std::string out = atom_inner();
    depth_--;
    return out;
  }

  std::string atom_inner() {
    while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) p_++;
    if (p_ >= s_.size()) throw MathFail{};
    char c = s_[p_];
    if (c == '{') {
      p_++;
      std::string inner = seq(true);
      p_++;  // the closing brace
      return inner;
    }
    if (c == '\\') return command();
    if (std::isalpha(static_cast<unsigned char>(c))) {
      p_++;
      return std::string(1, c);
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // A number is one token, decimal point included; digit by digit, seq() would space 3.14 out
      // as "3 . 1 4".
      size_t start = p_;
      while (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.')) p_++;
      return std::string(s_.substr(start, p_ - start));
    }
    if (std::strchr("+-=()[],.<>|!/:'", c)) {
      p_++;
      // Symbols Lanyx math reads as shorthands stay apart from neighbours.
      return std::string(1, c);
    }
    throw MathFail{};
  }

  std::string command() {
    p_++;
    if (p_ >= s_.size()) throw MathFail{};
    std::string_view name;
    if (std::isalpha(static_cast<unsigned char>(s_[p_]))) {
      size_t start = p_;
      while (p_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[p_]))) p_++;
      name = s_.substr(start, p_ - start);
    } else {
      name = s_.substr(p_, 1);
      p_++;
    }
    if (name == "frac") {
      // Two separate declarations fix the reading order. With both calls inside one concatenation,
      // C++ would not promise that the numerator is read first.
      std::string a = atom(), b = atom();
      return "frac(" + a + ", " + b + ")";
    }
    if (name == "sqrt") {
      return "sqrt(" + atom() + ")";
    }
    if (auto st = math_styles().find(name); st != math_styles().end()) {
      return std::string(st->second) + "(" + atom() + ")";
    }
    if (auto n = math_names().find(name); n != math_names().end()) return std::string(n->second);
    // Literal braces keep their backslash in the output.
    if (name == "{" || name == "}") return std::string("\\") + std::string(name);
    throw MathFail{};
  }

  static constexpr size_t kMaxMathDepth = 64;
  std::string_view s_;
  size_t p_ = 0;
  size_t depth_ = 0;
};

}  // namespace

RichText to_rich(std::string_view latex) {
  RichText r;
  r.nodes = Converter(latex).run();
  return r;
}

std::string to_plain(std::string_view latex) {
  std::string out;
  plain(Converter(latex).run(), out);
  return out;
}

std::optional<std::string> translate_math(std::string_view tex) {
  try {
    return MathTranslator(tex).run();
  } catch (const MathFail&) {
    return std::nullopt;
  }
}

}  // namespace lanyx_csl::biblatex::detail
