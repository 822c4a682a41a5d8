// Typed syntax views: read-only accessors over syntax nodes.
//
// A view holds a pointer to one node of a tree that must outlive it, and is
// as cheap to copy as that pointer. Each view accepts exactly one node kind
// and is named after it. Views never fail: a missing part (only in erroneous
// trees) yields a placeholder view over a static empty leaf, or nothing.
// The enumerations of the design (`Expr`, `Pattern`, argument and entry
// kinds) are small tagged structs: `kind()` or `tag` says which variant they
// are, and `to<View>()` gives the view of that variant. Views may be used
// from any thread that may read the tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lanyx_syntax/node.hpp"

namespace lanyx_syntax::ast {

template <SyntaxKind K, class Self>
class ViewBase {
 public:
  static constexpr SyntaxKind kKind = K;
  explicit ViewBase(const SyntaxNode* node) : node_(node) {}
  static std::optional<Self> from_untyped(const SyntaxNode& n) {
    if (n.kind() == K) return Self(&n);
    return std::nullopt;
  }
  static Self placeholder() { return Self(&SyntaxNode::placeholder(K)); }
  const SyntaxNode& to_untyped() const { return *node_; }
  Span span() const { return node_->span(); }

 protected:
  const SyntaxNode* node_;
};

#define LANYX_VIEW(Name)                               \
  struct Name : ViewBase<SyntaxKind::Name, Name> {      \
    using ViewBase::ViewBase;

// ---- The expression enumeration ---------------------------------------------

class Expr {
 public:
  explicit Expr(const SyntaxNode* node) : node_(node) {}
  // Any expression kind except `Space`.
  static std::optional<Expr> from_untyped(const SyntaxNode& n);
  // As `from_untyped`, and `Space` too (spaces are expressions in markup and math).
  static std::optional<Expr> cast_with_space(const SyntaxNode& n);
  // The `None` placeholder.
  static Expr placeholder();
  SyntaxKind kind() const { return node_->kind(); }
  const SyntaxNode& to_untyped() const { return *node_; }
  Span span() const { return node_->span(); }
  template <class V>
  std::optional<V> to() const { return V::from_untyped(*node_); }
  // Code expressions that may follow a hash in markup.
  bool follows_hash() const;

 private:
  const SyntaxNode* node_;
};

// ---- Markup -------------------------------------------------------------------

struct Markup;
struct Math;
struct ContentBlock;

LANYX_VIEW(Markup) std::vector<Expr> exprs() const; };
LANYX_VIEW(Text) std::string_view get() const; };
LANYX_VIEW(Space) };
LANYX_VIEW(Linebreak) };
LANYX_VIEW(Parbreak) };
LANYX_VIEW(Escape) char32_t get() const; };
LANYX_VIEW(Shorthand) char32_t get() const; };
LANYX_VIEW(SmartQuote) bool double_() const; };
LANYX_VIEW(Strong) Markup body() const; };
LANYX_VIEW(Emph) Markup body() const; };
LANYX_VIEW(RawLang) std::string_view get() const; };
LANYX_VIEW(Raw)
  std::vector<Text> lines() const;
  std::optional<RawLang> lang() const;
  bool block() const;
};
LANYX_VIEW(Link) std::string_view get() const; };
LANYX_VIEW(Label) std::string_view get() const; };
LANYX_VIEW(Ref)
  std::string_view target() const;
  std::optional<ContentBlock> supplement() const;
};
LANYX_VIEW(Heading)
  size_t depth() const;
  Markup body() const;
};
LANYX_VIEW(ListItem) Markup body() const; };
LANYX_VIEW(EnumItem)
  std::optional<uint64_t> number() const;
  Markup body() const;
};
LANYX_VIEW(TermItem)
  Markup term() const;
  Markup description() const;
};
LANYX_VIEW(Equation)
  Math body() const;
  bool block() const;
};
LANYX_VIEW(ContentBlock) Markup body() const; };

// ---- Math ----------------------------------------------------------------------

struct MathIdent;
struct MathFieldAccess;
struct MathArgs;

struct MathTextValue {
  enum Kind { Chars, Number } kind;
  std::string_view text;
};

// A math identifier or a chain of math field accesses.
struct MathAccess {
  enum Kind { Ident, FieldAccess } kind;
  const SyntaxNode* node;
  std::optional<MathIdent> ident() const;
  std::optional<MathFieldAccess> field_access() const;
};

LANYX_VIEW(Math) std::vector<Expr> exprs() const; };
LANYX_VIEW(MathText) MathTextValue get() const; };
LANYX_VIEW(MathIdent) std::string_view as_str() const; };
LANYX_VIEW(MathShorthand) char32_t get() const; };
LANYX_VIEW(MathAlignPoint) };
LANYX_VIEW(MathFieldAccess)
  MathAccess target() const;
  MathIdent field() const;
};
LANYX_VIEW(MathCall)
  MathAccess callee() const;
  MathArgs args() const;
};
struct CallArg;
struct MathArgItem;
LANYX_VIEW(MathArgs) std::vector<MathArgItem> content_items() const; };
LANYX_VIEW(MathDelimited)
  Expr open() const;
  Math body() const;
  Expr close() const;
};
struct MathPrimes;
LANYX_VIEW(MathAttach)
  Expr base() const;
  std::optional<Expr> bottom() const;
  std::optional<Expr> top() const;
  std::optional<MathPrimes> primes() const;
};
LANYX_VIEW(MathPrimes) size_t count() const; };
LANYX_VIEW(MathFrac)
  Expr num() const;
  Expr denom() const;
};
LANYX_VIEW(MathRoot)
  std::optional<uint8_t> index() const;
  Expr radicand() const;
};

// ---- Code ----------------------------------------------------------------------

enum class BinaryOp : uint8_t {
  Add, Subtract, Multiply, Divide, And, Or, Equal, NotEqual, Less, LessEqual, Greater,
  GreaterEqual, Assign, In, NotIn, AddAssign, SubtractAssign, MultiplyAssign, DivideAssign,
};
enum class UnaryOp : uint8_t { Positive, Negate, Not };
enum class NumericUnit : uint8_t { Pt, Mm, Cm, In, Rad, Deg, Em, Fr, Percent };

struct Ident;
struct Named;
struct Spread;
struct Keyed;
struct Args;
struct Params;
struct Code;
class Pattern;

LANYX_VIEW(Code) std::vector<Expr> exprs() const; };
LANYX_VIEW(CodeBlock) Code body() const; };
LANYX_VIEW(Ident) std::string_view as_str() const; };
LANYX_VIEW(None) };
LANYX_VIEW(Auto) };
LANYX_VIEW(Bool) bool get() const; };
LANYX_VIEW(Int) std::optional<int64_t> get() const; };
LANYX_VIEW(Float) double get() const; };
LANYX_VIEW(Numeric) std::pair<double, NumericUnit> get() const; };
LANYX_VIEW(Str) std::string get() const; };

struct ArrayEntry {
  enum Kind { Positional, Spread } kind;
  const SyntaxNode* node;
};
struct DictEntry {
  enum Kind { Named, Keyed, Spread } kind;
  const SyntaxNode* node;
};
// Items of `Args` and of math arguments.
struct CallArg {
  enum Kind { Positional, Named, Spread } kind;
  const SyntaxNode* node;
  Expr positional() const { return Expr(node); }
};
struct ClosureParam {
  enum Kind { Positional, Named, Spread } kind;
  const SyntaxNode* node;
};
struct MathArgItem {
  enum Kind { Arg, Space, Comma, Semicolon, OpenParen, CloseParen } kind;
  const SyntaxNode* node;
  std::optional<CallArg> arg;  // for `Arg`
  char delimiter = 0;          // ',', ';', '(' or ')' for the delimiter items
};

LANYX_VIEW(Parenthesized)
  Expr expr() const;
  Pattern pattern() const;
};
LANYX_VIEW(Array) std::vector<ArrayEntry> items() const; };
LANYX_VIEW(Dict) std::vector<DictEntry> items() const; };
LANYX_VIEW(Named)
  Ident name() const;
  Expr expr() const;
  Pattern pattern() const;
};
LANYX_VIEW(Keyed)
  Expr key() const;
  Expr expr() const;
};
LANYX_VIEW(Spread)
  Expr expr() const;
  std::optional<Ident> sink_ident() const;
};
LANYX_VIEW(Unary)
  UnaryOp op() const;
  Expr expr() const;
};
LANYX_VIEW(Binary)
  BinaryOp op() const;
  Expr lhs() const;
  Expr rhs() const;
};
LANYX_VIEW(FieldAccess)
  Expr target() const;
  Ident field() const;
};
LANYX_VIEW(FuncCall)
  Expr callee() const;
  Args args() const;
};
LANYX_VIEW(Args) std::vector<CallArg> items() const; };
LANYX_VIEW(Closure)
  std::optional<Ident> name() const;
  Params params() const;
  Expr body() const;
};
LANYX_VIEW(Params) std::vector<ClosureParam> children() const; };
LANYX_VIEW(Contextual) Expr body() const; };
LANYX_VIEW(Conditional)
  Expr condition() const;
  Expr if_body() const;
  std::optional<Expr> else_body() const;
};
LANYX_VIEW(WhileLoop)
  Expr condition() const;
  Expr body() const;
};
LANYX_VIEW(ForLoop)
  Pattern pattern() const;
  Expr iterable() const;
  Expr body() const;
};
LANYX_VIEW(LoopBreak) };
LANYX_VIEW(LoopContinue) };
LANYX_VIEW(FuncReturn) std::optional<Expr> body() const; };

// ---- Patterns, bindings, rules and imports ----------------------------------------

class Pattern {
 public:
  enum Kind { Expression, Placeholder, Parenthesized, Destructuring };
  Pattern(Kind kind, const SyntaxNode* node) : kind_(kind), node_(node) {}
  static std::optional<Pattern> from_untyped(const SyntaxNode& n);
  // The `None` placeholder as an expression.
  static Pattern placeholder();
  Kind kind() const { return kind_; }
  const SyntaxNode& to_untyped() const { return *node_; }
  Span span() const { return node_->span(); }
  // The identifiers the pattern binds, in order.
  std::vector<Ident> bindings() const;

 private:
  Kind kind_;
  const SyntaxNode* node_;
};

struct DestructuringItem {
  enum Kind { Pattern, Named, Spread } kind;
  const SyntaxNode* node;
};

LANYX_VIEW(Destructuring)
  std::vector<DestructuringItem> items() const;
  std::vector<Ident> bindings() const;
};

struct LetKind {
  enum Kind { Plain, Function } kind;
  std::optional<Pattern> pattern;  // Plain
  std::optional<Ident> name;       // Function
};

LANYX_VIEW(LetBinding)
  LetKind kind() const;
  std::optional<Expr> init() const;
};
LANYX_VIEW(DestructAssignment)
  Pattern pattern() const;
  Expr value() const;
};
LANYX_VIEW(SetRule)
  Expr target() const;
  Args args() const;
  std::optional<Expr> condition() const;
};
LANYX_VIEW(ShowRule)
  std::optional<Expr> selector() const;
  Expr transform() const;
};

enum class BareNameError : uint8_t { NotStatic, InvalidName, InvalidPackage };

struct ImportItems;
struct ImportItemPath;
struct RenamedImportItem;

struct ImportList {
  enum Kind { Wildcard, Items } kind;
  const SyntaxNode* node;
};
struct ImportEntry {
  enum Kind { Simple, Aliased } kind;
  const SyntaxNode* node;
  // The name the entry binds.
  Ident bound_name() const;
};

LANYX_VIEW(ModuleImport)
  Expr source() const;
  std::optional<Ident> new_name() const;
  std::optional<ImportList> imports() const;
  lanyx_base::Result<std::string, BareNameError> bare_name() const;
};
LANYX_VIEW(ImportItems) std::vector<ImportEntry> iter() const; };
LANYX_VIEW(ImportItemPath) std::vector<Ident> iter() const; };
LANYX_VIEW(RenamedImportItem)
  ImportItemPath path() const;
  Ident new_name() const;
};
LANYX_VIEW(ModuleInclude) Expr source() const; };

#undef LANYX_VIEW

// The view V of a node when V accepts its kind.
template <class V>
std::optional<V> cast(const SyntaxNode& node) {
  return V::from_untyped(node);
}
// The first and the last child of a node that V accepts.
template <class V>
std::optional<V> cast_first(const SyntaxNode& node) {
  for (const auto& c : node.children())
    if (auto v = V::from_untyped(c)) return v;
  return std::nullopt;
}
template <class V>
std::optional<V> cast_last(const SyntaxNode& node) {
  const auto& kids = node.children();
  for (size_t i = kids.size(); i-- > 0;)
    if (auto v = V::from_untyped(kids[i])) return v;
  return std::nullopt;
}

}  // namespace lanyx_syntax::ast
