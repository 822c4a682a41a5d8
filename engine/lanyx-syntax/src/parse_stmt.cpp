// Statements and control flow: every statement is an expression with a
// keyword in front, and each builds one node whose first child is it.
#include "parser.hpp"

namespace lanyx_syntax::detail {
namespace {
// Used to decide whether another pattern follows a stray comma in a for loop. The underscore is
// added because it is a valid pattern though not an atomic expression.
const KindSet kPatternStart = kAtomicExprStart | KindSet{SyntaxKind::Underscore};
const KindSet kImportTerminators = {SyntaxKind::End, SyntaxKind::RightBrace, SyntaxKind::RightBracket,
                                    SyntaxKind::RightParen, SyntaxKind::Semicolon};
}  // namespace

void Parser::body_block() {
  if (current_is(SyntaxKind::LeftBrace)) {
    code_block();
  } else if (current_is(SyntaxKind::LeftBracket)) {
    content_block();
  } else if (current_is(SyntaxKind::Error)) {
    trim_errors();
    eat();
  } else {
    // Records the missing block without eating the current token, so the caller can still finish
    // its node and the token is left for whoever comes next.
    expected("block");
  }
}

void Parser::let_binding() {
  size_t m = node_count();
  assert_kind(SyntaxKind::Let);
  size_t bm = node_count();
  bool closure = false;
  // A plain name may stand without a value, as in `let x`. Parameters or a destructuring pattern
  // make the equals sign mandatory.
  bool required = false;
  if (current_is(SyntaxKind::Ident)) {
    eat();
    // Adjacency separates a function definition from a name followed by something else: `f(x)` has
    // parameters, `f (x)` does not.
    if (current_is_adjacent(SyntaxKind::LeftParen)) {
      size_t pm = node_count();
      params(pm);
      wrap(pm, SyntaxKind::Params);
      closure = true;
      required = true;
    }
  } else {
    NameSet names;
    binding_pattern(false, names, nullptr);
    required = true;
  }
  if (required) {
    if (expect(SyntaxKind::Eq)) code_expr();
  } else if (eat_if(SyntaxKind::Eq)) {
    code_expr();
  }
  // Starts at the name, so the closure holds name, parameters and body while the keyword stays
  // outside, in the LetBinding node.
  if (closure) wrap(bm, SyntaxKind::Closure);
  wrap(m, SyntaxKind::LetBinding);
}

void Parser::set_rule() {
  size_t m = node_count();
  assert_kind(SyntaxKind::Set);
  size_t tm = node_count();
  expect(SyntaxKind::Ident);
  while (current_is(SyntaxKind::Dot)) {
    eat();
    expect(SyntaxKind::Ident);
    // Wrapping from the same marker on each pass nests to the left: `a.b.c` becomes a field access
    // on `a.b`.
    wrap(tm, SyntaxKind::FieldAccess);
  }
  args();
  if (eat_if(SyntaxKind::If)) code_expr();
  wrap(m, SyntaxKind::SetRule);
}

void Parser::show_rule() {
  size_t m = node_count();
  assert_kind(SyntaxKind::Show);
  // Remembered before the selector is parsed, so that a missing colon is reported directly after
  // the keyword. The selector itself is optional, as in `show: f`.
  size_t after_keyword = end_before_trivia();
  if (!current_is(SyntaxKind::Colon)) code_expr();
  if (eat_if(SyntaxKind::Colon)) code_expr();
  else expected_at(after_keyword, "colon");
  wrap(m, SyntaxKind::ShowRule);
}

void Parser::contextual(bool atomic) {
  size_t m = node_count();
  assert_kind(SyntaxKind::Context);
  code_expr_prec(atomic, 0);
  wrap(m, SyntaxKind::Contextual);
}

void Parser::conditional() {
  size_t m = node_count();
  assert_kind(SyntaxKind::If);
  code_expr();
  body_block();
  if (eat_if(SyntaxKind::Else)) {
    // An `else if` recurses, so the second Conditional becomes a child of the first instead of a
    // flat list of branches.
    if (current_is(SyntaxKind::If)) conditional();
    else body_block();
  }
  wrap(m, SyntaxKind::Conditional);
}

void Parser::while_loop() {
  size_t m = node_count();
  assert_kind(SyntaxKind::While);
  code_expr();
  body_block();
  wrap(m, SyntaxKind::WhileLoop);
}

void Parser::for_loop() {
  size_t m = node_count();
  assert_kind(SyntaxKind::For);
  NameSet names;
  binding_pattern(false, names, nullptr);
  if (current_is(SyntaxKind::Comma)) {
    // For `for a, b in c` the comma is reported and the second pattern is still read, so `in` is
    // found where it is expected and one mistake gives one error.
    unexpected();
    hint("destructuring patterns must be wrapped in parentheses");
    if (current_in(kPatternStart)) binding_pattern(false, names, nullptr);
  }
  expect(SyntaxKind::In);
  code_expr();
  body_block();
  wrap(m, SyntaxKind::ForLoop);
}

void Parser::module_import() {
  size_t m = node_count();
  assert_kind(SyntaxKind::Import);
  code_expr();
  if (eat_if(SyntaxKind::As)) expect(SyntaxKind::Ident);
  if (eat_if(SyntaxKind::Colon)) {
    if (current_is(SyntaxKind::LeftParen)) {
      // Inside parentheses line breaks do not end the list. Without them, the surrounding newline
      // mode still applies.
      with_nl_mode(NewlineMode{NewlineKind::Continue, 0}, [&] {
        size_t open = node_count();
        eat();
        import_items();
        if (!eat_if(SyntaxKind::RightParen)) nodes()[open].convert_to_error("unclosed delimiter");
      });
    } else if (!eat_if(SyntaxKind::Star)) {
      import_items();
    }
  }
  wrap(m, SyntaxKind::ModuleImport);
}

void Parser::import_items() {
  size_t lm = node_count();
  while (!current_in(kImportTerminators)) {
    size_t im = node_count();
    if (current_is(SyntaxKind::Ident)) eat();
    else unexpected();
    while (current_is(SyntaxKind::Dot)) {
      eat();
      expect(SyntaxKind::Ident);
    }
    // The path is closed before `as` is looked at, so `a.b as c` gives a RenamedImportItem that
    // contains the path node and the new name.
    wrap(im, SyntaxKind::ImportItemPath);
    if (eat_if(SyntaxKind::As)) {
      expect(SyntaxKind::Ident);
      wrap(im, SyntaxKind::RenamedImportItem);
    }
    if (!current_in(kImportTerminators)) expect(SyntaxKind::Comma);
  }
  wrap(lm, SyntaxKind::ImportItems);
}

void Parser::module_include() {
  size_t m = node_count();
  assert_kind(SyntaxKind::Include);
  code_expr();
  wrap(m, SyntaxKind::ModuleInclude);
}

void Parser::break_stmt() {
  size_t m = node_count();
  assert_kind(SyntaxKind::Break);
  wrap(m, SyntaxKind::LoopBreak);
}

void Parser::continue_stmt() {
  size_t m = node_count();
  assert_kind(SyntaxKind::Continue);
  wrap(m, SyntaxKind::LoopContinue);
}

void Parser::return_stmt() {
  size_t m = node_count();
  assert_kind(SyntaxKind::Return);
  // The value is optional. When the newline mode ends the statement at a line break, the current
  // token reads as End and a bare return results.
  if (current_in(kCodeExprStart)) code_expr();
  wrap(m, SyntaxKind::FuncReturn);
}

}  // namespace lanyx_syntax::detail
