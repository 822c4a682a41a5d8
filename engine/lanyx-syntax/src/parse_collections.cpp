// Parenthesized groups, arrays, dictionaries, closures' parameter lists,
// destructuring patterns and call arguments.
//
// An opening parenthesis is read once as a group (expression, array or
// dictionary); when the token after it shows a parameter list (`=>`) or a
// destructuring assignment (`=`), the parser backtracks once to the
// checkpoint before the group and memoizes the corrected nodes, so no group
// is read more than twice however deeply such groups nest.
#include "literals.hpp"
#include "parser.hpp"

namespace lanyx_syntax::detail {
namespace {

const KindSet kGroupItem = kCodeExprStart | KindSet{SyntaxKind::Dots};
// Wider than identifiers because a reassignment may target something like `a.b`; pattern_leaf()
// rejects such leaves when new names are being bound.
const KindSet kPatternLeaf = kAtomicExprStart;
const KindSet kPattern = kAtomicExprStart | KindSet{SyntaxKind::Underscore};
const KindSet kDestructItem = kPattern | KindSet{SyntaxKind::Dots};

// What has been learned about a group so far. kind is fixed by a leading colon or by the first
// item that is not a spread, and later items are checked against it. seen holds the key texts
// already used.
struct GroupState {
  size_t count = 0;
  bool maybe_parenthesized = true;
  std::optional<SyntaxKind> kind;
  NameSet seen;
};

}  // namespace

// Atomic callers skip the second reading, since an atomic expression takes in neither `=` nor
// `=>`. Otherwise the token after the group decides whether it is read again as a pattern or as
// parameters.
void Parser::expr_with_paren(bool atomic) {
  if (atomic) {
    parenthesized_or_array_or_dict();
    return;
  }
  auto lookup = memo_lookup_or_checkpoint();
  if (!lookup) return;
  auto [key, checkpoint] = std::move(*lookup);
  SyntaxKind kind = parenthesized_or_array_or_dict();
  // A Parenthesized group is left alone: in `(a) = 1` the operator loop of code_expr_prec()
  // handles the `=` as a plain assignment, whereas `(a, b) = c` is read again here.
  if (current_is(SyntaxKind::Eq) && kind != SyntaxKind::Parenthesized) {
    restore(checkpoint);
    size_t m = node_count();
    NameSet names;
    destructuring_or_parenthesized(true, names);
    if (!expect(SyntaxKind::Eq)) return;
    code_expr();
    wrap(m, SyntaxKind::DestructAssignment);
  } else if (current_is(SyntaxKind::Arrow)) {
    restore(checkpoint);
    size_t m = node_count();
    params(m);
    wrap(m, SyntaxKind::Params);
    if (!expect(SyntaxKind::Arrow)) return;
    code_expr();
    wrap(m, SyntaxKind::Closure);
  } else {
    return;
  }
  // Only a corrected reading is stored. The length from the checkpoint marks where its nodes
  // begin, as it was taken before the group's first token.
  memo_store(key, checkpoint.node_len);
}

// Returns the kind it wrapped, which expr_with_paren() needs to tell `(a)` from `(a,)`. Errors are
// put on the offending item and parsing goes on.
SyntaxKind Parser::parenthesized_or_array_or_dict() {
  size_t m = node_count();
  GroupState state;
  with_nl_mode(NewlineMode{NewlineKind::Continue, 0}, [&] {
    assert_kind(SyntaxKind::LeftParen);
    if (eat_if(SyntaxKind::Colon)) state.kind = SyntaxKind::Dict;
    while (!current_in(kTerminators)) {
      if (!current_in(kGroupItem)) {
        unexpected();
        continue;
      }
      size_t i = node_count();
      if (current_is(SyntaxKind::Dots)) {
        eat();
        code_expr();
        wrap(i, SyntaxKind::Spread);
        state.maybe_parenthesized = false;
      } else {
        code_expr();
        if (eat_if(SyntaxKind::Colon)) {
          code_expr();
          // Taken only after the value is parsed, because adding nodes may move the existing ones
          // and leave an earlier reference dangling.
          SyntaxNode& key = nodes()[i];
          // Chosen before the duplicate check, which may turn the key into an error and so change
          // its kind.
          SyntaxKind pair = key.kind() == SyntaxKind::Ident ? SyntaxKind::Named : SyntaxKind::Keyed;
          // Identifier and string keys share one set, so `(a: 1, "a": 2)` reports the second key.
          // Other keys, such as computed ones, have no text to compare and are not checked.
          std::optional<std::string> key_text;
          if (key.kind() == SyntaxKind::Ident) key_text = std::string(key.leaf_text());
          else if (key.kind() == SyntaxKind::Str) key_text = resolve_string_literal(key.leaf_text());
          if (key_text) {
            if (state.seen.count(*key_text)) key.convert_to_error("duplicate key: " + *key_text);
            else state.seen.insert(*key_text);
          }
          wrap(i, pair);
          state.maybe_parenthesized = false;
          // The first deciding item wins: in `(1, a: 2)` the pair is marked, and in `(a: 1, 2)`
          // the bare value is marked by the branch below.
          if (state.kind == SyntaxKind::Array) nodes()[i].expected("expression");
          else state.kind = SyntaxKind::Dict;
        } else {
          if (state.kind == SyntaxKind::Dict) nodes()[i].expected("named or keyed pair");
          else state.kind = SyntaxKind::Array;
        }
      }
      state.count++;
      // One comma is enough to make an array: `(1)` is Parenthesized, `(1,)` is not.
      if (!current_in(kTerminators) && expect(SyntaxKind::Comma)) state.maybe_parenthesized = false;
    }
    close_delimiter(m, SyntaxKind::RightParen);
  });
  // An empty `()` and a group of spreads alone never set kind and fall back to Array, while `(:)`
  // has Dict from its colon.
  SyntaxKind result = state.maybe_parenthesized && state.count == 1
                          ? SyntaxKind::Parenthesized
                          : state.kind.value_or(SyntaxKind::Array);
  wrap(m, result);
  return result;
}

// The caller's names set is passed on to nested patterns, so the second `a` in `((a, b), a)` is
// found as a duplicate when binding. With reassignment set, names stays unused, as the same target
// may occur twice.
void Parser::destructuring_or_parenthesized(bool reassignment, NameSet& names) {
  size_t m = node_count();
  bool sink = false;
  size_t count = 0;
  bool maybe_parenthesized = true;
  with_nl_mode(NewlineMode{NewlineKind::Continue, 0}, [&] {
    assert_kind(SyntaxKind::LeftParen);
    while (!current_in(kTerminators)) {
      if (!current_in(kDestructItem)) {
        unexpected();
        continue;
      }
      size_t i = node_count();
      if (current_is(SyntaxKind::Dots)) {
        eat();
        if (current_in(kPatternLeaf)) pattern_leaf(reassignment, names, nullptr);
        wrap(i, SyntaxKind::Spread);
        // The spread is wrapped first, so the error covers dots and target together.
        if (sink) nodes()[i].convert_to_error("only one destructuring sink is allowed");
        sink = true;
      } else {
        // Only the token after an identifier tells a key from a pattern. In `(a: b)` the eaten `a`
        // stays a key and never enters names; without a colon the parser goes back, so that `a.b`
        // is read whole.
        Checkpoint cp = take_checkpoint();
        bool named = false;
        if (current_is(SyntaxKind::Ident)) {
          eat();
          named = current_is(SyntaxKind::Colon);
        }
        if (!named) {
          restore(cp);
          binding_pattern(reassignment, names, nullptr);
        }
        if (eat_if(SyntaxKind::Colon)) {
          if (nodes()[i].kind() != SyntaxKind::Ident) nodes()[i].expected("identifier");
          binding_pattern(reassignment, names, nullptr);
          wrap(i, SyntaxKind::Named);
          maybe_parenthesized = false;
        }
      }
      count++;
      if (!current_in(kTerminators) && expect(SyntaxKind::Comma)) maybe_parenthesized = false;
    }
    close_delimiter(m, SyntaxKind::RightParen);
  });
  // A single plain pattern such as `(a)` is mere grouping; `()`, `(a,)`, `(a: b)` and `(..a)` all
  // destructure.
  wrap(m, maybe_parenthesized && count == 1 && !sink ? SyntaxKind::Parenthesized
                                                     : SyntaxKind::Destructuring);
}

// Recurses with destructuring_or_parenthesized(), hence the depth check. dupe is not passed into
// nested groups, so a repeat in there is reported as a binding even within a parameter list.
void Parser::binding_pattern(bool reassignment, NameSet& names, const char* dupe) {
  if (depth() >= kMaxDepth) {
    depth_check_error(nullptr);
    return;
  }
  DepthGuard guard(*this);
  if (current_is(SyntaxKind::LeftParen)) destructuring_or_parenthesized(reassignment, names);
  else if (current_is(SyntaxKind::Underscore)) eat();
  else pattern_leaf(reassignment, names, dupe);
}

void Parser::pattern_leaf(bool reassignment, NameSet& names, const char* dupe) {
  // Eats the keyword alone; going through code_expr_prec() would read a whole statement where a
  // name belongs.
  if (is_keyword(current())) {
    size_t i = node_count();
    eat();
    nodes()[i].expected("pattern");
    return;
  }
  if (!current_in(kPatternLeaf)) {
    expected("pattern");
    return;
  }
  size_t i = node_count();
  // Copied now because the current token has moved on once the expression is parsed.
  std::string text(current_text());
  code_expr_prec(true, 0);
  // A reassignment accepts any atomic expression as its target. The checks below are for new
  // bindings, which must be plain identifiers and unique within names.
  if (reassignment) return;
  SyntaxNode& node = nodes()[i];
  if (node.kind() != SyntaxKind::Ident) {
    node.expected("pattern");
  } else if (names.count(text)) {
    node.convert_to_error("duplicate " + std::string(dupe ? dupe : "binding") + ": " + text);
  } else {
    names.insert(text);
  }
}

// Leaves the wrapping to the caller; opener is the node index of the parenthesis, for
// close_delimiter(). One names set covers the whole list, including nested patterns and parameters
// with defaults, so `(a, a: 1)` is reported.
void Parser::params(size_t opener) {
  with_nl_mode(NewlineMode{NewlineKind::Continue, 0}, [&] {
    assert_kind(SyntaxKind::LeftParen);
    NameSet names;
    bool sink = false;
    while (!current_in(kTerminators)) {
      if (!current_in(kDestructItem)) {
        unexpected();
        continue;
      }
      size_t i = node_count();
      if (current_is(SyntaxKind::Dots)) {
        eat();
        if (current_in(kPatternLeaf)) pattern_leaf(false, names, "parameter");
        wrap(i, SyntaxKind::Spread);
        if (sink) nodes()[i].convert_to_error("only one argument sink is allowed");
        sink = true;
      } else {
        binding_pattern(false, names, "parameter");
        if (eat_if(SyntaxKind::Colon)) {
          if (nodes()[i].kind() != SyntaxKind::Ident) nodes()[i].expected("identifier");
          code_expr();
          wrap(i, SyntaxKind::Named);
        }
      }
      if (!current_in(kTerminators)) expect(SyntaxKind::Comma);
    }
    close_delimiter(opener, SyntaxKind::RightParen);
  });
}

// Reads an optional parenthesized list followed by adjoining content blocks, as in `f(x)[y]` or
// just `f[y]`. After a spacing error a parenthesized list is still parsed, and an Args node is
// produced in every case.
void Parser::args() {
  if (!current_is_adjacent(SyntaxKind::LeftParen) && !current_is_adjacent(SyntaxKind::LeftBracket)) {
    expected("argument list");
    if (current_is(SyntaxKind::LeftParen) || current_is(SyntaxKind::LeftBracket))
      hint("there may not be any spaces before the argument list");
  }
  size_t m = node_count();
  if (current_is(SyntaxKind::LeftParen)) {
    with_nl_mode(NewlineMode{NewlineKind::Continue, 0}, [&] {
      eat();
      NameSet names;
      while (!current_in(kTerminators)) {
        if (!current_in(kGroupItem)) {
          unexpected();
          continue;
        }
        size_t i = node_count();
        if (current_is(SyntaxKind::Dots)) {
          eat();
          code_expr();
          wrap(i, SyntaxKind::Spread);
        } else {
          std::string text(current_text());
          code_expr();
          // A name is recognized only in hindsight: the item is parsed as an expression, and a
          // colon after it makes it a name, which must then be a plain identifier. Positional
          // arguments never enter names.
          if (eat_if(SyntaxKind::Colon)) {
            SyntaxNode& name = nodes()[i];
            if (name.kind() == SyntaxKind::Ident) {
              if (names.count(text)) name.convert_to_error("duplicate argument: " + text);
              else names.insert(text);
            } else {
              name.expected("identifier");
            }
            code_expr();
            wrap(i, SyntaxKind::Named);
          }
        }
        if (!current_in(kTerminators)) expect(SyntaxKind::Comma);
      }
      close_delimiter(m, SyntaxKind::RightParen);
    });
  }
  // Trailing content blocks are arguments too; the block production wraps
  // its own `ContentBlock` node.
  while (current_is_adjacent(SyntaxKind::LeftBracket)) content_block();
  wrap(m, SyntaxKind::Args);
}

}  // namespace lanyx_syntax::detail
