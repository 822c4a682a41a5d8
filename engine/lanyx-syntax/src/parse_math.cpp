// The math grammar: sequences, attachments, fractions, roots, primes and
// factorials by precedence, delimited groups, and math call arguments.
#include "math_class.hpp"
#include "parser.hpp"

namespace lanyx_syntax::detail {
namespace {

// Slash, hat and underscore are absent because they need a left operand: at the start of an
// expression they are reported as unexpected. Closers and punctuation are present because they
// turn into text wherever no enclosing loop stops at them.
const KindSet kMathExprStart = {
    SyntaxKind::Linebreak, SyntaxKind::Escape,     SyntaxKind::MathText,      SyntaxKind::MathIdent,
    SyntaxKind::MathFieldAccess, SyntaxKind::MathShorthand, SyntaxKind::MathAlignPoint,
    SyntaxKind::MathPrimes, SyntaxKind::Hash,      SyntaxKind::LeftBrace,     SyntaxKind::RightBrace,
    SyntaxKind::LeftParen, SyntaxKind::RightParen, SyntaxKind::Comma,         SyntaxKind::Semicolon,
    SyntaxKind::Dot,       SyntaxKind::Root,       SyntaxKind::Bang,          SyntaxKind::Str,
};
const KindSet kDelimitedStop = {SyntaxKind::End, SyntaxKind::RightBrace, SyntaxKind::RightParen,
                                SyntaxKind::Dollar};
const KindSet kArgStop = {SyntaxKind::End, SyntaxKind::RightParen, SyntaxKind::Comma,
                          SyntaxKind::Semicolon, SyntaxKind::Dollar};

// Decides whether a text token may absorb a group that follows it directly. A single code point
// may qualify through either test, while longer text needs each code point to be alphabetic, so
// `12` fails at its first digit.
bool is_math_letter(std::string_view text) {
  if (text.empty()) return false;
  Decoded first = decode_at(text, 0);
  if (first.len == text.size()) return is_alphabetic(first.c) || math_class_is_alphabetic(first.c);
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode_at(text, i);
    if (!is_alphabetic(d.c)) return false;
    i += d.len;
  }
  return true;
}

}  // namespace

// The count lets math_args decide whether an argument needs a Math wrapper. At the depth limit the
// skipped input becomes a single error node, hence the 1.
size_t Parser::math_exprs(const KindSet& stop) {
  if (depth() >= kMaxDepth) {
    depth_check_error(&stop);
    return 1;
  }
  size_t count = 0;
  while (!current_in(stop)) {
    if (current_in(kMathExprStart)) math_expr_prec(0, KindSet{});
    else unexpected();
    count++;
  }
  return count;
}

// Precedence climbing: parse one operand, then fold operators onto it while they bind at least as
// tightly as min_prec. Fractions have 1, attachments 2, factorials 3. In `a^b/c` the operand b is
// parsed with minimum 2, so the slash returns to the outer call and the result is (a^b)/c. The
// stop set hands chosen operators back to the caller regardless of precedence.
void Parser::math_expr_prec(int min_prec, const KindSet& stop) {
  if (depth() >= kMaxDepth) {
    depth_check_error(nullptr);
    return;
  }
  DepthGuard guard(*this);
  size_t m = node_count();
  bool continuable = false;
  switch (current()) {
    case SyntaxKind::RightParen:
    case SyntaxKind::Comma:
    case SyntaxKind::Semicolon:
    case SyntaxKind::Dot:
    case SyntaxKind::Bang: convert_and_eat(SyntaxKind::MathText); break;
    case SyntaxKind::RightBrace:
      convert_and_eat(current_text() == "|]" ? SyntaxKind::MathShorthand : SyntaxKind::MathText);
      break;
    case SyntaxKind::Linebreak:
    case SyntaxKind::MathShorthand:
    case SyntaxKind::MathAlignPoint: eat(); break;
    case SyntaxKind::Error:
      trim_errors();
      eat();
      break;
    case SyntaxKind::Escape:
    case SyntaxKind::MathPrimes:
    case SyntaxKind::Str:
      eat();
      continuable = true;
      break;
    case SyntaxKind::MathText:
      continuable = is_math_letter(current_text());
      eat();
      break;
    case SyntaxKind::MathIdent:
    case SyntaxKind::MathFieldAccess:
      eat();
      // An adjacent parenthesis makes a call, which is already complete; otherwise the identifier
      // may still take an adjacent group below.
      if (current_is_adjacent(SyntaxKind::LeftParen)) {
        math_args();
        wrap(m, SyntaxKind::MathCall);
      } else {
        continuable = true;
      }
      break;
    case SyntaxKind::LeftBrace:
    case SyntaxKind::LeftParen: math_delimited(); break;
    case SyntaxKind::Root: {
      eat();
      size_t rm = node_count();
      // Minimum 2 lets attachments into the root but not a fraction: `√a^2` covers the whole
      // power, while `√a/b` divides the root of a by b.
      math_expr_prec(2, KindSet{});
      math_unparen(rm);
      wrap(m, SyntaxKind::MathRoot);
      break;
    }
    case SyntaxKind::Hash: embedded_code_expr(); break;
    default: expected("expression"); break;
  }

  // Joining the operand with its group, as in `f(x)`, makes a following operator apply to both, so
  // `f(x)/2` has all of `f(x)` as its numerator.
  if (continuable &&
      (current_is_adjacent(SyntaxKind::LeftBrace) || current_is_adjacent(SyntaxKind::LeftParen))) {
    math_delimited();
    wrap(m, SyntaxKind::Math);
  }

  ChainDepth chain(*this);
  while (true) {
    SyntaxKind op = current();
    // In `a_b^c` the operand b is parsed with Hat as its stop. The hat therefore goes back to a,
    // and both scripts land in one MathAttach instead of c attaching to b.
    if (stop.has(op)) break;
    SyntaxKind node_kind;
    int prec;
    bool infix = true;
    KindSet operand_stop;
    if (op == SyntaxKind::Underscore) {
      node_kind = SyntaxKind::MathAttach;
      prec = 2;
      operand_stop = KindSet{SyntaxKind::Hat};
    } else if (op == SyntaxKind::Hat) {
      node_kind = SyntaxKind::MathAttach;
      prec = 2;
      operand_stop = KindSet{SyntaxKind::Underscore};
    } else if (op == SyntaxKind::Slash) {
      node_kind = SyntaxKind::MathFrac;
      prec = 1;
    } else if (op == SyntaxKind::MathPrimes && token().n_trivia == 0) {
      node_kind = SyntaxKind::MathAttach;
      prec = 2;
      infix = false;
    } else if (op == SyntaxKind::Bang && token().n_trivia == 0) {
      node_kind = SyntaxKind::Math;
      prec = 3;
      infix = false;
    } else {
      break;
    }
    if (prec < min_prec) break;

    chain.begin_link();
    if (op == SyntaxKind::Bang) convert_and_eat(SyntaxKind::MathText);
    else eat();
    // The parentheses of the numerator in `(a+b)/2` only group, so they are demoted. Once the
    // chain has overflowed no fraction is built, and the left side must stay as it is.
    if (op == SyntaxKind::Slash && !chain.overflowed()) math_unparen(m);
    if (infix) {
      size_t om = node_count();
      math_expr_prec(2, operand_stop);
      math_unparen(om);
    }
    if (node_kind == SyntaxKind::MathAttach) {
      KindSet further{SyntaxKind::Underscore, SyntaxKind::Hat};
      // A node takes each script at most once. After an underscore only a hat may follow, while
      // after primes both are open, so `f'_a^b` is a single attachment.
      if (op != SyntaxKind::MathPrimes) further.remove(op);
      // Primes inside an operand must not take a script reserved for the outer base: in `a_f'^b`
      // the hat is left for a.
      if (!(op == SyntaxKind::MathPrimes && stop.has(current()))) {
        while (further.has(current())) {
          further.remove(current());
          eat();
          size_t om = node_count();
          math_expr_prec(2, further);
          math_unparen(om);
        }
      }
    }
    // The result replaces slot m, so the next operator finds everything parsed so far as its left
    // side. That makes `a/b/c` group as (a/b)/c.
    chain.wrap(m, node_kind);
  }
  chain.finish();
}

void Parser::math_delimited() {
  size_t m = node_count();
  convert_and_eat(current_text() == "[|" ? SyntaxKind::MathShorthand : SyntaxKind::MathText);
  size_t im = node_count();
  math_exprs(kDelimitedStop);
  // Either closing kind ends the group, whatever opened it. If a dollar or the end comes first
  // this is no error: the opener and its contents become a plain Math sequence.
  if (current_is(SyntaxKind::RightBrace) || current_is(SyntaxKind::RightParen)) {
    wrap(im, SyntaxKind::Math);
    convert_and_eat(current_text() == "|]" ? SyntaxKind::MathShorthand : SyntaxKind::MathText);
    wrap(m, SyntaxKind::MathDelimited);
  } else {
    wrap(m, SyntaxKind::Math);
  }
}

// Turns a group whose parentheses serve only to delimit an operand into a plain Math node. The
// parentheses stay in the tree, but as LeftParen and RightParen instead of math text.
void Parser::math_unparen(size_t index) {
  auto& list = nodes();
  // A missing operand may leave no node here, because expected() adds nothing straight after an
  // existing error.
  if (index >= list.size()) return;
  SyntaxNode& node = list[index];
  if (node.kind() != SyntaxKind::MathDelimited || !node.is_inner()) return;
  const auto& children = node.children();
  // Both ends must be round; a group such as `(a]` keeps its delimiters.
  if (children.size() < 2 || children.front().leaf_text() != "(" || children.back().leaf_text() != ")")
    return;
  auto mut = node.children_mut();
  mut.front().convert_to_kind(SyntaxKind::LeftParen);
  mut.back().convert_to_kind(SyntaxKind::RightParen);
  node.convert_to_kind(SyntaxKind::Math);
}

void Parser::math_args() {
  size_t m = node_count();
  assert_kind(SyntaxKind::LeftParen);
  NameSet names;
  while (!current_is(SyntaxKind::End) && !current_is(SyntaxKind::RightParen) &&
         !current_is(SyntaxKind::Dollar)) {
    size_t am = node_count();
    std::optional<SyntaxKind> arg_kind;
    // Spreads and names are recognised from the raw text, not from math tokens. The cursor is
    // saved because the test for a spread moves the lexer.
    size_t cursor = lexer().cursor();
    size_t start = token().start;
    std::string_view rest = text().substr(start);
    bool spread = false;
    if (rest.size() >= 2 && rest.substr(0, 2) == "..") {
      lexer().jump(start + 2);
      bool stops = lexer().space_or_end();
      if (!stops && start + 2 < text().size()) {
        char c = text()[start + 2];
        // Two dots count as a spread only when a value can follow: `..x` spreads, while `..)`,
        // `...` and dots before a space remain ordinary math.
        stops = c == ',' || c == '.' || c == ')' || c == ';' || c == '$';
      }
      spread = !stops;
    }
    if (spread) {
      replace_current(SyntaxKind::Dots, SyntaxNode::leaf(SyntaxKind::Dots, ".."));
      // replace_current leaves the lexer alone, so the cursor must be set just past the dots
      // before eat lexes the next token.
      lexer().jump(start + 2);
      eat();
      arg_kind = SyntaxKind::Spread;
    } else {
      size_t len = 0;
      if (!rest.empty()) {
        Decoded first = decode_at(rest, 0);
        if (is_id_start(first.c)) {
          len = first.len;
          while (len < rest.size()) {
            Decoded d = decode_at(rest, len);
            if (!is_id_continue(d.c)) break;
            len += d.len;
          }
        }
      }
      std::string_view after = rest.substr(len);
      // The colon must touch the name, and `:=` and `::=` are excluded, so `a:=b` stays a
      // positional argument.
      bool named = len > 0 && !after.empty() && after[0] == ':' && after.substr(0, 2) != ":=" &&
                   after.substr(0, 3) != "::=";
      if (named) {
        std::string id(rest.substr(0, len));
        if (id == "_")
          replace_current(SyntaxKind::Error, SyntaxNode::error("expected identifier, found underscore", id));
        else
          replace_current(SyntaxKind::Ident, SyntaxNode::leaf(SyntaxKind::Ident, id));
        lexer().jump(start + len);
        eat();
        if (current_is(SyntaxKind::Error)) eat();
        else convert_and_eat(SyntaxKind::Colon);
        if (id != "_") {
          // Only the name turns into an error; its value is still parsed, and the argument keeps
          // its Named node.
          if (names.count(id)) nodes()[am].convert_to_error("duplicate argument: " + id);
          else names.insert(id);
        }
        arg_kind = SyntaxKind::Named;
      } else {
        lexer().jump(cursor);
      }
    }
    size_t vm = node_count();
    size_t count = math_exprs(kArgStop);
    if (count == 0 && arg_kind == SyntaxKind::Named) expected("expression");
    // A single expression stays bare. None or several get a Math node, so in `f(a,,b)` the middle
    // argument is an empty Math node.
    if (count != 1) wrap(vm, SyntaxKind::Math);
    if (arg_kind) wrap(am, *arg_kind);
    // The loop condition is tested right after the separator, so a trailing comma adds no empty
    // argument.
    if (current_is(SyntaxKind::Comma) || current_is(SyntaxKind::Semicolon)) eat();
  }
  if (current_is(SyntaxKind::RightParen)) eat();
  else nodes()[m].convert_to_error("unclosed delimiter");
  wrap(m, SyntaxKind::MathArgs);
}

}  // namespace lanyx_syntax::detail
