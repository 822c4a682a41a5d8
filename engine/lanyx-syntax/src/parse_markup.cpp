// The markup grammar: body loops with their bracket count and line-start
// flag, strong and emphasis, headings, list, enum and term items, references,
// content blocks and equations.
#include "parser.hpp"

namespace lanyx_syntax::detail {
namespace {
// Stop sets name the tokens at which a loop hands control back without eating them, so the caller
// can consume or report them. End must be in each: a newline mode can turn the current token into
// End before the text is over, and the loop has to respect that boundary.
const KindSet kTopStop = {SyntaxKind::End};
const KindSet kBlockStop = {SyntaxKind::End, SyntaxKind::RightBracket};
const KindSet kHeadingStop = {SyntaxKind::End, SyntaxKind::Label, SyntaxKind::RightBracket};
const KindSet kTermStop = {SyntaxKind::End, SyntaxKind::Colon, SyntaxKind::RightBracket};
const KindSet kEquationStop = {SyntaxKind::End, SyntaxKind::Dollar};
}  // namespace

// A right bracket is not a stop here, so an unmatched one reaches markup_expr and is reported
// there. The line-start flag begins as true because the first token has no newline before it, yet
// a marker there must still count.
void Parser::markup_exprs_top() {
  bool at_start = true;
  size_t nesting = 0;
  while (!current_in(kTopStop)) {
    markup_expr(at_start, nesting);
    at_start = token().newline.has_value();
  }
}

// Trivia before the current token already sits in the node list, so include_trivia picks the
// marker that takes it in or leaves it out. For `[ a ]` both spaces end up inside the Markup node;
// for the heading `= A` the space stays a sibling of it.
void Parser::markup_body(bool at_start, bool include_trivia, const KindSet& stop) {
  size_t marker = include_trivia ? end_before_trivia() : node_count();
  if (depth() >= kMaxDepth) {
    depth_check_error(&stop);
  } else {
    size_t nesting = 0;
    at_start = at_start || token().newline.has_value();
    while (true) {
      // With a bracket open in the text, a right bracket belongs to it. In `[a [b] c]` the inner
      // pair takes nesting from 0 to 1 and back to 0, so the last bracket ends the body.
      if (current_in(stop) && !(current_is(SyntaxKind::RightBracket) && nesting > 0)) break;
      markup_expr(at_start, nesting);
      at_start = token().newline.has_value();
    }
  }
  // Has to come before the wrap, which ends its run ahead of the pending trivia.
  if (include_trivia) absorb_trivia();
  wrap(marker, SyntaxKind::Markup);
}

void Parser::markup_expr(bool at_start, size_t& nesting) {
  if (depth() >= kMaxDepth) {
    depth_check_error(nullptr);
    return;
  }
  DepthGuard guard(*this);
  switch (current()) {
    case SyntaxKind::Text:
    case SyntaxKind::Linebreak:
    case SyntaxKind::Escape:
    case SyntaxKind::Shorthand:
    case SyntaxKind::SmartQuote:
    case SyntaxKind::Raw:
    case SyntaxKind::Link:
    case SyntaxKind::Label: eat(); break;
    case SyntaxKind::Hash: embedded_code_expr(); break;
    case SyntaxKind::Star: strong_or_emph(SyntaxKind::Star, SyntaxKind::Strong); break;
    case SyntaxKind::Underscore: strong_or_emph(SyntaxKind::Underscore, SyntaxKind::Emph); break;
    case SyntaxKind::HeadingMarker:
      // A marker that is not first on its line is plain text; the same holds for list, enum and
      // term markers below.
      if (at_start) heading();
      else convert_and_eat(SyntaxKind::Text);
      break;
    case SyntaxKind::ListMarker:
      if (at_start) list_or_enum_item(SyntaxKind::ListItem);
      else convert_and_eat(SyntaxKind::Text);
      break;
    case SyntaxKind::EnumMarker:
      if (at_start) list_or_enum_item(SyntaxKind::EnumItem);
      else convert_and_eat(SyntaxKind::Text);
      break;
    case SyntaxKind::TermMarker:
      if (at_start) term_item();
      else convert_and_eat(SyntaxKind::Text);
      break;
    case SyntaxKind::Colon: convert_and_eat(SyntaxKind::Text); break;
    case SyntaxKind::RefMarker: reference(); break;
    case SyntaxKind::Dollar: equation(); break;
    case SyntaxKind::LeftBracket:
      nesting++;
      convert_and_eat(SyntaxKind::Text);
      break;
    case SyntaxKind::RightBracket:
      if (nesting > 0) {
        nesting--;
        convert_and_eat(SyntaxKind::Text);
      } else {
        // The bodies in this grammar stop at an unmatched bracket, so the top-level loop is what
        // leads here. Eating the bracket keeps that loop moving.
        unexpected();
        hint("try using a backslash escape: \\]");
      }
      break;
    default: unexpected(); break;
  }
}

void Parser::strong_or_emph(SyntaxKind delim, SyntaxKind kind) {
  // A paragraph break shows up as End, so a forgotten delimiter cannot swallow the following
  // paragraphs.
  with_nl_mode(NewlineMode{NewlineKind::StopAtParbreak, 0}, [&] {
    size_t m = node_count();
    assert_kind(delim);
    markup_body(false, true, KindSet{SyntaxKind::End, SyntaxKind::RightBracket, delim});
    bool closed = current_is(delim);
    if (closed) eat();
    else nodes()[m].convert_to_error("unclosed delimiter");
    wrap(m, kind);
    // The two delimiters alone have length 2. With a space between them the length is 3, as the
    // body keeps its trivia, and there is no warning.
    if (closed && nodes()[m].len() == 2) {
      SyntaxNode& node = nodes()[m];
      if (kind == SyntaxKind::Strong) {
        node.warn("no text within stars");
        node.hint("using multiple consecutive stars (e.g. **) has no additional effect");
      } else {
        node.warn("no text within underscores");
        node.hint("using multiple consecutive underscores (e.g. __) has no additional effect");
      }
    }
  });
}

// Any line break ends the heading. A label ends it too and is left for the enclosing loop, so in
// `= Intro <x>` the label becomes a sibling after the Heading node.
void Parser::heading() {
  with_nl_mode(NewlineMode{NewlineKind::Stop, 0}, [&] {
    size_t m = node_count();
    assert_kind(SyntaxKind::HeadingMarker);
    markup_body(false, false, kHeadingStop);
    wrap(m, SyntaxKind::Heading);
  });
}

void Parser::list_or_enum_item(SyntaxKind kind) {
  // Read before the marker is eaten, since it describes the current token. With a marker at column
  // 2, a later line starting at column 3 continues the item and one at column 2 or less ends it.
  size_t column = token_column();
  with_nl_mode(NewlineMode{NewlineKind::StopAtColumn, column}, [&] {
    size_t m = node_count();
    eat();
    // Passing true lets a marker directly after this one open a nested item, as in `- - a`.
    markup_body(true, false, kBlockStop);
    wrap(m, kind);
  });
}

void Parser::term_item() {
  size_t column = token_column();
  // Taken outside both newline modes so that the final wrap reaches back to the term marker.
  size_t m = node_count();
  with_nl_mode(NewlineMode{NewlineKind::Stop, 0}, [&] {
    assert_kind(SyntaxKind::TermMarker);
    markup_body(false, false, kTermStop);
  });
  with_nl_mode(NewlineMode{NewlineKind::StopAtColumn, column}, [&] {
    // The term was read under `Stop`; a colon that begins a more indented
    // line is accepted, so read the current token again under this mode.
    reevaluate_token();
    expect(SyntaxKind::Colon);
    markup_body(true, false, kBlockStop);
    wrap(m, SyntaxKind::TermItem);
  });
}

void Parser::reference() {
  size_t m = node_count();
  assert_kind(SyntaxKind::RefMarker);
  // Only a bracket with no trivia before it is the supplement; in `@a [b]` the bracket is left to
  // the enclosing markup.
  if (current_is_adjacent(SyntaxKind::LeftBracket)) content_block();
  wrap(m, SyntaxKind::Ref);
}

void Parser::content_block() {
  size_t m = node_count();
  enter_modes(SyntaxMode::Markup, NewlineMode{NewlineKind::Continue, 0}, [&] {
    assert_kind(SyntaxKind::LeftBracket);
    markup_body(true, true, kBlockStop);
    // The body wraps itself from a later slot, so m still points at the opening bracket and can be
    // turned into an error if the closing one is missing.
    close_delimiter(m, SyntaxKind::RightBracket);
  });
  wrap(m, SyntaxKind::ContentBlock);
}

void Parser::equation() {
  size_t m = node_count();
  enter_modes(SyntaxMode::Math, NewlineMode{NewlineKind::Continue, 0}, [&] {
    assert_kind(SyntaxKind::Dollar);
    size_t mm = node_count();
    math_exprs(kEquationStop);
    // Wrapping the contents before the closing dollar is eaten keeps both dollars outside the Math
    // node.
    wrap(mm, SyntaxKind::Math);
    close_delimiter(m, SyntaxKind::Dollar);
  });
  wrap(m, SyntaxKind::Equation);
}

}  // namespace lanyx_syntax::detail
