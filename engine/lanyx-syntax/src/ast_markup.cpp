// Typed views of the frame, markup and math.
#include <cctype>
#include <cstdint>

#include "ast_util.hpp"
#include "lanyx_syntax/chars.hpp"

namespace lanyx_syntax::ast {
using detail::first;
using detail::first_or;
using detail::last;
using detail::last_or;

namespace {

// Expression kinds that may stand directly after a hash in markup or math. Unary, Binary, Closure
// and DestructAssignment are left out here and appear only in is_expr_kind().
bool follows_hash_kind(SyntaxKind k) {
  switch (k) {
    case SyntaxKind::Ident: case SyntaxKind::None: case SyntaxKind::Auto: case SyntaxKind::Bool:
    case SyntaxKind::Int: case SyntaxKind::Float: case SyntaxKind::Numeric: case SyntaxKind::Str:
    case SyntaxKind::CodeBlock: case SyntaxKind::ContentBlock: case SyntaxKind::Parenthesized:
    case SyntaxKind::Array: case SyntaxKind::Dict: case SyntaxKind::FieldAccess:
    case SyntaxKind::FuncCall: case SyntaxKind::LetBinding: case SyntaxKind::SetRule:
    case SyntaxKind::ShowRule: case SyntaxKind::Contextual: case SyntaxKind::Conditional:
    case SyntaxKind::WhileLoop: case SyntaxKind::ForLoop: case SyntaxKind::ModuleImport:
    case SyntaxKind::ModuleInclude: case SyntaxKind::LoopBreak: case SyntaxKind::LoopContinue:
    case SyntaxKind::FuncReturn:
      return true;
    default: return false;
  }
}

// This list decides what Expr::from_untyped() accepts, and with it what the first, last and nth
// expression lookups count. A kind added here can shift positions in accessors such as
// Conditional::if_body(). Named, Spread, Args, Underscore and Space are not in it, and several
// item lists test for the first two separately.
bool is_expr_kind(SyntaxKind k) {
  if (follows_hash_kind(k)) return true;
  switch (k) {
    case SyntaxKind::Text: case SyntaxKind::Linebreak: case SyntaxKind::Parbreak:
    case SyntaxKind::Escape: case SyntaxKind::Shorthand: case SyntaxKind::SmartQuote:
    case SyntaxKind::Strong: case SyntaxKind::Emph: case SyntaxKind::Raw: case SyntaxKind::Link:
    case SyntaxKind::Label: case SyntaxKind::Ref: case SyntaxKind::Heading: case SyntaxKind::ListItem:
    case SyntaxKind::EnumItem: case SyntaxKind::TermItem: case SyntaxKind::Equation:
    case SyntaxKind::Math: case SyntaxKind::MathText: case SyntaxKind::MathIdent:
    case SyntaxKind::MathFieldAccess: case SyntaxKind::MathShorthand: case SyntaxKind::MathAlignPoint:
    case SyntaxKind::MathCall: case SyntaxKind::MathDelimited: case SyntaxKind::MathAttach:
    case SyntaxKind::MathPrimes: case SyntaxKind::MathFrac: case SyntaxKind::MathRoot:
    case SyntaxKind::Unary: case SyntaxKind::Binary: case SyntaxKind::Closure:
    case SyntaxKind::DestructAssignment:
      return true;
    default: return false;
  }
}

}  // namespace

std::optional<Expr> Expr::from_untyped(const SyntaxNode& n) {
  if (is_expr_kind(n.kind())) return Expr(&n);
  return std::nullopt;
}
// Used where white space carries meaning, in the child lists of Markup and Math. The general cast
// rejects Space so that spaces do not disturb positional lookups.
std::optional<Expr> Expr::cast_with_space(const SyntaxNode& n) {
  if (n.kind() == SyntaxKind::Space) return Expr(&n);
  return from_untyped(n);
}
Expr Expr::placeholder() { return Expr(&SyntaxNode::placeholder(SyntaxKind::None)); }
bool Expr::follows_hash() const { return follows_hash_kind(kind()); }

// ---- Markup

std::vector<Expr> Markup::exprs() const {
  std::vector<Expr> out;
  // Set while the child just before was a statement, whose following space is not content.
  bool was_stmt = false;
  for (const auto& c : node_->children()) {
    SyntaxKind k = c.kind();
    // Just one space is swallowed after a statement. For the children LetBinding, Space, Text the
    // result is the binding and the text, and a further Space would be kept because the flag is
    // cleared here.
    if (k == SyntaxKind::Space && was_stmt) {
      was_stmt = false;
      continue;
    }
    // Updated for every child that gets this far, even one that is not output, so the flag always
    // describes the direct neighbour.
    was_stmt = is_stmt(k);
    if (auto e = Expr::cast_with_space(c)) out.push_back(*e);
  }
  return out;
}

std::string_view Text::get() const { return node_->leaf_text(); }

namespace {
// Yields nullopt for empty input, for a character that is not a hex digit, and for values above 32
// bits. Because the bound is tested after each digit, the 64-bit accumulator cannot wrap, however
// many digits there are.
std::optional<uint32_t> parse_hex(std::string_view hex) {
  if (hex.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 16 + uint64_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    if (v > 0xFFFF'FFFF) return std::nullopt;
  }
  return uint32_t(v);
}
}  // namespace

char32_t Escape::get() const {
  std::string_view t = node_->leaf_text();
  if (t.empty() || t[0] != '\\') return 0;
  t.remove_prefix(1);
  if (t.substr(0, 2) == "u{") {
    t.remove_prefix(2);
    size_t n = 0;
    while (n < t.size() && std::isxdigit(static_cast<unsigned char>(t[n]))) n++;
    auto v = parse_hex(t.substr(0, n));
    // Values above 0x10FFFF and the surrogates 0xD800 to 0xDFFF are not Unicode scalar values and
    // cannot be encoded as UTF-8.
    if (!v || *v > 0x10FFFF || (*v >= 0xD800 && *v <= 0xDFFF)) return 0;
    return char32_t(*v);
  }
  if (t.empty()) return 0;
  // Decoding instead of taking one byte keeps an escaped character outside ASCII whole.
  return decode_at(t, 0).c;
}

// Compares the whole text, so `-`, `--` and `---` do not shadow one another. The result is 0 for
// an unknown text. The same spelling can mean something else in math: `~` is U+00A0 here but
// U+223C in MathShorthand::get().
char32_t Shorthand::get() const {
  std::string_view t = node_->leaf_text();
  if (t == "...") return 0x2026;
  if (t == "~") return 0x00A0;
  if (t == "-") return 0x2212;
  if (t == "--") return 0x2013;
  if (t == "---") return 0x2014;
  if (t == "-?") return 0x00AD;
  return 0;
}

bool SmartQuote::double_() const { return node_->leaf_text() == "\""; }
Markup Strong::body() const { return first_or<Markup>(*node_); }
Markup Emph::body() const { return first_or<Markup>(*node_); }
std::string_view RawLang::get() const { return node_->leaf_text(); }

// Takes only Text children, so delimiters, the language tag and trimmed white space do not appear
// as lines.
std::vector<Text> Raw::lines() const {
  std::vector<Text> out;
  for (const auto& c : node_->children())
    if (auto t = Text::from_untyped(c)) out.push_back(*t);
  return out;
}

namespace {
// An engaged result always points at a child of n, so callers test the optional and not the
// pointer.
std::optional<const SyntaxNode*> first_delim(const SyntaxNode& n) {
  for (const auto& c : n.children())
    if (c.kind() == SyntaxKind::RawDelim) return &c;
  return std::nullopt;
}
}  // namespace

// A tag is recognised only if the opening delimiter has at least three backticks, the same
// threshold as in block().
std::optional<RawLang> Raw::lang() const {
  auto delim = first_delim(*node_);
  if (!delim || (*delim)->len() < 3) return std::nullopt;
  return first<RawLang>(*node_);
}

// Raw text is a block if its delimiter has three or more backticks and its trimmed parts contain a
// line break. Three backticks on a single line therefore stay inline.
bool Raw::block() const {
  auto delim = first_delim(*node_);
  if (!delim || (*delim)->len() < 3) return false;
  for (const auto& c : node_->children()) {
    if (c.kind() != SyntaxKind::RawTrimmed) continue;
    std::string_view t = c.leaf_text();
    // Steps by decoded characters because a line break may take several bytes. The decoder reports
    // a length of at least 1 even for invalid bytes, so the loop ends.
    for (size_t i = 0; i < t.size();) {
      auto d = decode_at(t, i);
      if (is_newline(d.c)) return true;
      i += d.len;
    }
  }
  return false;
}

std::string_view Link::get() const { return node_->leaf_text(); }

// Strips all angle brackets at either end, so `<intro>` gives intro. The result is a view into the
// leaf text and owns nothing.
std::string_view Label::get() const {
  std::string_view t = node_->leaf_text();
  while (!t.empty() && t.front() == '<') t.remove_prefix(1);
  while (!t.empty() && t.back() == '>') t.remove_suffix(1);
  return t;
}

// Only the first marker is read: `@fig` gives fig. Without a marker the view is empty.
std::string_view Ref::target() const {
  for (const auto& c : node_->children()) {
    if (c.kind() != SyntaxKind::RefMarker) continue;
    std::string_view t = c.leaf_text();
    while (!t.empty() && t.front() == '@') t.remove_prefix(1);
    return t;
  }
  return {};
}

std::optional<ContentBlock> Ref::supplement() const { return last<ContentBlock>(*node_); }

// The depth is the length of the marker, so `===` gives 3. The result is at least 1, even if the
// marker is missing or empty.
size_t Heading::depth() const {
  for (const auto& c : node_->children())
    if (c.kind() == SyntaxKind::HeadingMarker) return std::max<size_t>(1, c.len());
  return 1;
}
Markup Heading::body() const { return first_or<Markup>(*node_); }
Markup ListItem::body() const { return first_or<Markup>(*node_); }

// `3.` loses its dot and gives 3. A lone `+` becomes empty and gives nullopt, which leaves the
// numbering to the caller. Text with other characters, or a value above UINT64_MAX, also gives
// nullopt.
std::optional<uint64_t> EnumItem::number() const {
  for (const auto& c : node_->children()) {
    if (c.kind() != SyntaxKind::EnumMarker) continue;
    std::string_view t = c.leaf_text();
    while (!t.empty() && t.back() == '.') t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) continue;
    bool ok = true;
    // The wider type lets the bound be tested after each step instead of before it.
    unsigned __int128 v = 0;
    for (char ch : t) {
      if (ch < '0' || ch > '9') { ok = false; break; }
      v = v * 10 + unsigned(ch - '0');
      if (v > UINT64_MAX) { ok = false; break; }
    }
    if (ok) return uint64_t(v);
  }
  return std::nullopt;
}
Markup EnumItem::body() const { return first_or<Markup>(*node_); }
Markup TermItem::term() const { return first_or<Markup>(*node_); }
// The term is the first Markup child and the description the last, so with only one such child
// both accessors return the same node.
Markup TermItem::description() const { return last_or<Markup>(*node_); }
Math Equation::body() const { return first_or<Math>(*node_); }
// An equation is a block if there is a space just inside both dollar signs: `$ x $` is one, `$x$`
// is not. In `$ $` a single space serves for both tests. The size check comes first because size()
// - 2 is unsigned and would wrap on a shorter list.
bool Equation::block() const {
  const auto& k = node_->children();
  return k.size() >= 2 && k[1].kind() == SyntaxKind::Space && k[k.size() - 2].kind() == SyntaxKind::Space;
}
Markup ContentBlock::body() const { return first_or<Markup>(*node_); }

// ---- Math

std::vector<Expr> Math::exprs() const {
  // Unlike Markup::exprs(), this keeps every space, as statements get no special treatment here.
  std::vector<Expr> out;
  for (const auto& c : node_->children())
    if (auto e = Expr::cast_with_space(c)) out.push_back(*e);
  return out;
}

// The first character alone decides, so "3.14" is a Number. The emptiness test must come first
// because decode_at() reads the byte at its position.
MathTextValue MathText::get() const {
  std::string_view t = node_->leaf_text();
  if (!t.empty() && is_numeric(decode_at(t, 0).c)) return {MathTextValue::Number, t};
  return {MathTextValue::Chars, t};
}

std::string_view MathIdent::as_str() const { return node_->leaf_text(); }

// The search compares whole strings, so the order of the table is free and `<` prefixes such as
// `<<` and `<<<` do not collide. A text that is not listed gives 0.
char32_t MathShorthand::get() const {
  static constexpr std::pair<std::string_view, char32_t> kTable[] = {
      {"...", 0x2026}, {"-", 0x2212},   {"*", 0x2217},    {"~", 0x223C},   {"!=", 0x2260},
      {":=", 0x2254},  {"::=", 0x2A74}, {"=:", 0x2255},   {"<<", 0x226A},  {"<<<", 0x22D8},
      {">>", 0x226B},  {">>>", 0x22D9}, {"<=", 0x2264},   {">=", 0x2265},  {"->", 0x2192},
      {"-->", 0x27F6}, {"|->", 0x21A6}, {">->", 0x21A3},  {"->>", 0x21A0}, {"<-", 0x2190},
      {"<--", 0x27F5}, {"<-<", 0x21A2}, {"<<-", 0x219E},  {"<->", 0x2194}, {"<-->", 0x27F7},
      {"~>", 0x21DD},  {"~~>", 0x27FF}, {"<~", 0x21DC},   {"<~~", 0x2B33}, {"=>", 0x21D2},
      {"|=>", 0x2907}, {"==>", 0x27F9}, {"<==", 0x27F8},  {"<=>", 0x21D4}, {"<==>", 0x27FA},
      {"[|", 0x27E6},  {"|]", 0x27E7},  {"||", 0x2016},
  };
  std::string_view t = node_->leaf_text();
  for (const auto& [text, c] : kTable)
    if (text == t) return c;
  return 0;
}

// The cast looks at the node and not at the stored kind, so asking for the wrong form gives
// nullopt. The node pointer must not be null.
std::optional<MathIdent> MathAccess::ident() const { return MathIdent::from_untyped(*node); }
std::optional<MathFieldAccess> MathAccess::field_access() const {
  return MathFieldAccess::from_untyped(*node);
}

namespace {
// The target may be an identifier or another field access, which is how chains like `a.b.c` nest.
// With neither present, the result is a placeholder identifier.
MathAccess first_access(const SyntaxNode& n) {
  for (const auto& c : n.children()) {
    if (c.kind() == SyntaxKind::MathIdent) return {MathAccess::Ident, &c};
    if (c.kind() == SyntaxKind::MathFieldAccess) return {MathAccess::FieldAccess, &c};
  }
  return {MathAccess::Ident, &SyntaxNode::placeholder(SyntaxKind::MathIdent)};
}
}  // namespace

MathAccess MathFieldAccess::target() const { return first_access(*node_); }
MathIdent MathFieldAccess::field() const { return last_or<MathIdent>(*node_); }
MathAccess MathCall::callee() const { return first_access(*node_); }
MathArgs MathCall::args() const { return last_or<MathArgs>(*node_); }

// Flattens the arguments into a list in source order that keeps spaces, commas, parentheses and
// semicolons, so a caller can later rebuild the separators or treat them as content. Only Arg
// entries carry a CallArg, and punctuation entries carry their character.
std::vector<MathArgItem> MathArgs::content_items() const {
  std::vector<MathArgItem> out;
  bool after_hash = false;
  for (const auto& c : node_->children()) {
    SyntaxKind k = c.kind();
    if (k == SyntaxKind::Named) {
      out.push_back({MathArgItem::Arg, &c, CallArg{CallArg::Named, &c}});
      continue;
    }
    if (k == SyntaxKind::Spread) {
      out.push_back({MathArgItem::Arg, &c, CallArg{CallArg::Spread, &c}});
      continue;
    }
    // Leaves after_hash untouched, which lets the flag survive from the hash across the embedded
    // expression to the token after it.
    if (Expr::from_untyped(c)) {
      out.push_back({MathArgItem::Arg, &c, CallArg{CallArg::Positional, &c}});
      continue;
    }
    // Any other token consumes the flag. In `#a;` the semicolon still sees it and is dropped,
    // while in `#a ;` the space has cleared it and the semicolon is kept.
    bool hash_set = after_hash;
    after_hash = false;
    switch (k) {
      case SyntaxKind::Hash: after_hash = true; break;
      case SyntaxKind::Space: out.push_back({MathArgItem::Space, &c, std::nullopt}); break;
      case SyntaxKind::Comma: out.push_back({MathArgItem::Comma, &c, std::nullopt, ','}); break;
      case SyntaxKind::LeftParen: out.push_back({MathArgItem::OpenParen, &c, std::nullopt, '('}); break;
      case SyntaxKind::RightParen: out.push_back({MathArgItem::CloseParen, &c, std::nullopt, ')'}); break;
      case SyntaxKind::Semicolon:
        // A semicolon that directly closes embedded code does not separate rows.
        if (!hash_set) out.push_back({MathArgItem::Semicolon, &c, std::nullopt, ';'});
        break;
      default: break;
    }
  }
  return out;
}

Expr MathDelimited::open() const { auto e = first<Expr>(*node_); return e ? *e : Expr::placeholder(); }
Math MathDelimited::body() const { return first_or<Math>(*node_); }
// Math is an expression kind too, so open() and close() rely on the delimiters being the outermost
// expressions, with the body between them.
Expr MathDelimited::close() const { auto e = last<Expr>(*node_); return e ? *e : Expr::placeholder(); }
Expr MathAttach::base() const { auto e = first<Expr>(*node_); return e ? *e : Expr::placeholder(); }
// Both scripts are found by their operator and not by position, as they may come in either order:
// `a_b^c` and `a^c_b` both give b here and c in top().
std::optional<Expr> MathAttach::bottom() const { return detail::after_keyword(*node_, SyntaxKind::Underscore); }
std::optional<Expr> MathAttach::top() const { return detail::after_keyword(*node_, SyntaxKind::Hat); }
// Only the child right after the base counts. Primes found anywhere else, or separated from the
// base by another child, are not reported.
std::optional<MathPrimes> MathAttach::primes() const {
  const auto& kids = node_->children();
  for (size_t i = 0; i < kids.size(); i++) {
    if (!Expr::from_untyped(kids[i])) continue;
    if (i + 1 < kids.size()) return MathPrimes::from_untyped(kids[i + 1]);
    return std::nullopt;
  }
  return std::nullopt;
}
// Each prime is a single one-byte apostrophe, so the length of the node is the count: `''` gives
// 2.
size_t MathPrimes::count() const { return node_->len(); }
Expr MathFrac::num() const { auto e = first<Expr>(*node_); return e ? *e : Expr::placeholder(); }
Expr MathFrac::denom() const { auto e = last<Expr>(*node_); return e ? *e : Expr::placeholder(); }
// Only the cube and fourth root signs carry an index of their own. Any other first child gives
// nullopt, including the plain square root sign. Inner nodes are turned away before their text is
// read.
std::optional<uint8_t> MathRoot::index() const {
  const auto& kids = node_->children();
  if (kids.empty() || !(kids[0].is_leaf() || kids[0].is_error())) return std::nullopt;
  std::string_view t = kids[0].leaf_text();
  if (t == "\u221B") return 3;
  if (t == "\u221C") return 4;
  return std::nullopt;
}
Expr MathRoot::radicand() const { auto e = first<Expr>(*node_); return e ? *e : Expr::placeholder(); }

}  // namespace lanyx_syntax::ast
