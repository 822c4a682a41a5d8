// Code expressions: the item loop of code sequences, embedded expressions
// after `#`, precedence climbing with calls and field accesses, and blocks.
#include "parser.hpp"

namespace lanyx_syntax::detail {
namespace {

// A higher prec binds tighter. Binary levels run from 1 to 6; code_expr_prec() places unary plus
// and minus above them at 7, and `not` at 4 beside the comparisons.
struct BinOp {
  int prec;
  bool right_assoc;
};

std::optional<BinOp> binary_op(SyntaxKind k) {
  switch (k) {
    case SyntaxKind::Star:
    case SyntaxKind::Slash: return BinOp{6, false};
    case SyntaxKind::Plus:
    case SyntaxKind::Minus: return BinOp{5, false};
    case SyntaxKind::EqEq:
    case SyntaxKind::ExclEq:
    case SyntaxKind::Lt:
    case SyntaxKind::LtEq:
    case SyntaxKind::Gt:
    case SyntaxKind::GtEq:
    case SyntaxKind::In: return BinOp{4, false};
    case SyntaxKind::And: return BinOp{3, false};
    case SyntaxKind::Or: return BinOp{2, false};
    case SyntaxKind::Eq:
    case SyntaxKind::PlusEq:
    case SyntaxKind::HyphEq:
    case SyntaxKind::StarEq:
    case SyntaxKind::SlashEq: return BinOp{1, true};
    default: return std::nullopt;
  }
}

// Closers of all three kinds end the block, so a stray `]` or `)` reaches close_delimiter()
// instead of being read as an item.
const KindSet kBlockStop = {SyntaxKind::End, SyntaxKind::RightBrace, SyntaxKind::RightBracket,
                            SyntaxKind::RightParen};

}  // namespace

// Each pass reads one item in its own newline mode. When no expression can start at the token,
// unexpected() has to move past it, since nothing else on that path advances the loop.
void Parser::code_exprs(const KindSet& stop) {
  while (!current_in(stop)) {
    with_nl_mode(NewlineMode{NewlineKind::StopUnlessContinuation, 0}, [&] {
      if (!current_in(kCodeExprStart)) {
        unexpected();
        return;
      }
      code_expr();
      // Tested before the semicolon so that the last item needs no separator.
      if (current_in(stop)) return;
      if (eat_if(SyntaxKind::Semicolon)) return;
      expected("semicolon or line break");
      if (current_is(SyntaxKind::Label)) {
        hint("labels can only be applied in markup mode");
        hint("try wrapping your code in a markup block (`[ ]`)");
      }
    });
  }
}

void Parser::embedded_code_expr() {
  enter_modes(SyntaxMode::Code, NewlineMode{NewlineKind::Stop, 0}, [&] {
    assert_kind(SyntaxKind::Hash);
    if (token().n_trivia > 0 || current_is(SyntaxKind::End)) {
      expected("expression");
      return;
    }
    // Must be read before the expression is parsed, while the current token is still its first. A
    // statement needs a terminator afterwards; any other expression only takes a semicolon that
    // touches it.
    bool stmt = current_in(kStmtStart);
    // Atomic parsing stops before binary operators, so `#a + b` embeds only `a` and leaves the
    // rest to the surrounding text.
    code_expr_prec(true, 0);
    if (stmt) {
      if (current_is(SyntaxKind::End) || current_is(SyntaxKind::RightBracket)) return;
      if (eat_if(SyntaxKind::Semicolon)) return;
      expected("semicolon or line break");
    } else if (current_is_adjacent(SyntaxKind::Semicolon)) {
      eat();
    }
  });
}

void Parser::code_block() {
  size_t m = node_count();
  enter_modes(SyntaxMode::Code, NewlineMode{NewlineKind::Continue, 0}, [&] {
    assert_kind(SyntaxKind::LeftBrace);
    // Marks the position after the brace, so the inner Code node holds the items alone while
    // CodeBlock, wrapped from m, also takes in both braces.
    size_t m2 = node_count();
    if (depth() >= kMaxDepth) depth_check_error(&kBlockStop);
    else code_exprs(kBlockStop);
    wrap(m2, SyntaxKind::Code);
    close_delimiter(m, SyntaxKind::RightBrace);
  });
  wrap(m, SyntaxKind::CodeBlock);
}

// Parses one operand, then folds calls, field accesses and operators of at least min_prec around
// it. Every wrap starts at m, so what has been built so far becomes the left child of the next
// node.
void Parser::code_expr_prec(bool atomic, int min_prec) {
  if (depth() >= kMaxDepth) {
    depth_check_error(nullptr);
    return;
  }
  DepthGuard guard(*this);
  size_t m = node_count();

  SyntaxKind k = current();
  if (k == SyntaxKind::Plus || k == SyntaxKind::Minus || k == SyntaxKind::Not) {
    if (atomic) {
      unexpected();
      hint("to use a unary operator here, wrap the entire expression in parentheses");
    } else {
      // With 7, `-a * b` becomes `(-a) * b`, as the operand refuses level 6. With 4, `not a == b`
      // becomes `not (a == b)`, while `and` at level 3 stays outside.
      int prec = k == SyntaxKind::Not ? 4 : 7;
      eat();
      code_expr_prec(false, prec);
      wrap(m, SyntaxKind::Unary);
    }
  } else {
    switch (k) {
      case SyntaxKind::Raw:
      case SyntaxKind::Label:
      case SyntaxKind::None:
      case SyntaxKind::Auto:
      case SyntaxKind::Bool:
      case SyntaxKind::Int:
      case SyntaxKind::Float:
      case SyntaxKind::Numeric:
      case SyntaxKind::Str: eat(); break;
      case SyntaxKind::Ident:
        eat();
        // A lone identifier is a full parameter list: it is wrapped as Params first, then Closure
        // is wrapped from the same m around parameters, arrow and body.
        if (!atomic && current_is(SyntaxKind::Arrow)) {
          wrap(m, SyntaxKind::Params);
          assert_kind(SyntaxKind::Arrow);
          code_expr();
          wrap(m, SyntaxKind::Closure);
        }
        break;
      case SyntaxKind::Underscore:
        if (atomic) {
          unexpected();
          break;
        }
        eat();
        if (current_is(SyntaxKind::Eq)) {
          eat();
          code_expr();
          wrap(m, SyntaxKind::DestructAssignment);
        } else if (current_is(SyntaxKind::Arrow)) {
          wrap(m, SyntaxKind::Params);
          eat();
          code_expr();
          wrap(m, SyntaxKind::Closure);
        } else {
          nodes()[m].expected("expression");
        }
        break;
      case SyntaxKind::LeftBrace: code_block(); break;
      case SyntaxKind::LeftBracket: content_block(); break;
      case SyntaxKind::LeftParen: expr_with_paren(atomic); break;
      case SyntaxKind::Dollar: equation(); break;
      case SyntaxKind::Let: let_binding(); break;
      case SyntaxKind::Set: set_rule(); break;
      case SyntaxKind::Show: show_rule(); break;
      case SyntaxKind::Context: contextual(atomic); break;
      case SyntaxKind::If: conditional(); break;
      case SyntaxKind::While: while_loop(); break;
      case SyntaxKind::For: for_loop(); break;
      case SyntaxKind::Import: module_import(); break;
      case SyntaxKind::Include: module_include(); break;
      case SyntaxKind::Break: break_stmt(); break;
      case SyntaxKind::Continue: continue_stmt(); break;
      case SyntaxKind::Return: return_stmt(); break;
      default:
        if (atomic) unexpected();
        else expected("expression");
        break;
    }
  }

  // The loop deepens the tree without recursing, so the guard above does not see its growth:
  // `a.b.c` nests two FieldAccess nodes in one call. Each link calls begin_link() before eating
  // and chain.wrap() after, and every way out of the loop must reach finish().
  ChainDepth chain(*this);
  while (true) {
    if (current_is_adjacent(SyntaxKind::LeftParen) || current_is_adjacent(SyntaxKind::LeftBracket)) {
      chain.begin_link();
      args();
      chain.wrap(m, SyntaxKind::FuncCall);
      continue;
    }
    bool at_field_access = false;
    // Looks past the dot on a separate lexer, leaving the parser where it is. In atomic mode a dot
    // with no identifier behind it, such as a full stop after `#a`, is not consumed.
    if (current_is_adjacent(SyntaxKind::Dot)) {
      Lexer probe = lexer();
      at_field_access = probe.next().first == SyntaxKind::Ident;
    }
    if (atomic && !at_field_access) break;
    if (current_is(SyntaxKind::Dot)) {
      chain.begin_link();
      eat();
      expect(SyntaxKind::Ident);
      chain.wrap(m, SyntaxKind::FieldAccess);
      continue;
    }
    std::optional<BinOp> op = binary_op(current());
    if (!op) {
      // `not in` is two tokens, so binary_op() cannot report it. It has the level of `in`, and the
      // test against 4 has to come before `not` is eaten.
      if (min_prec <= 4 && current_is(SyntaxKind::Not)) {
        chain.begin_link();
        eat();
        if (!current_is(SyntaxKind::In)) {
          expected("keyword `in`");
          break;
        }
        op = BinOp{4, false};
      } else {
        break;
      }
    }
    if (op->prec < min_prec) break;
    chain.begin_link();
    eat();
    // The extra 1 makes equal levels group to the left: in `1 - 2 - 3` the right operand gets
    // minimum 6 and refuses the second minus, giving `(1 - 2) - 3`. Assignments pass their own
    // level 1, so `a = b = c` becomes `a = (b = c)`.
    code_expr_prec(false, op->right_assoc ? op->prec : op->prec + 1);
    chain.wrap(m, SyntaxKind::Binary);
  }
  chain.finish();
}

}  // namespace lanyx_syntax::detail
