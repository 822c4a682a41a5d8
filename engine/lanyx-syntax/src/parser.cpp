// The parser frame and the three entry points.
#include "parser.hpp"

#include <stdexcept>

#include "lanyx_syntax/parser.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_syntax {
namespace detail {

const KindSet kCodeExprStart = {
    SyntaxKind::Ident, SyntaxKind::Underscore, SyntaxKind::Raw,      SyntaxKind::Label,
    SyntaxKind::None,  SyntaxKind::Auto,       SyntaxKind::Bool,     SyntaxKind::Int,
    SyntaxKind::Float, SyntaxKind::Numeric,    SyntaxKind::Str,      SyntaxKind::LeftBrace,
    SyntaxKind::LeftBracket, SyntaxKind::LeftParen, SyntaxKind::Dollar, SyntaxKind::Let,
    SyntaxKind::Set,   SyntaxKind::Show,       SyntaxKind::Context,  SyntaxKind::If,
    SyntaxKind::While, SyntaxKind::For,        SyntaxKind::Import,   SyntaxKind::Include,
    SyntaxKind::Break, SyntaxKind::Continue,   SyntaxKind::Return,   SyntaxKind::Plus,
    SyntaxKind::Minus, SyntaxKind::Not,
};
// Derived from the set above and so must stay below it: globals within one source file are
// initialised in order of definition. Without the unary operators and the underscore, what is left
// can begin an operand that binds tightly.
const KindSet kAtomicExprStart =
    kCodeExprStart.without({SyntaxKind::Underscore, SyntaxKind::Plus, SyntaxKind::Minus, SyntaxKind::Not});
const KindSet kStmtStart = {SyntaxKind::Let,    SyntaxKind::Set,     SyntaxKind::Show,
                            SyntaxKind::Import, SyntaxKind::Include, SyntaxKind::Return};
const KindSet kTerminators = {SyntaxKind::End, SyntaxKind::RightBrace, SyntaxKind::RightBracket,
                              SyntaxKind::RightParen, SyntaxKind::Semicolon};

// The first token is lexed here, so current() is meaningful before any method is called.
Parser::Parser(std::string_view text, size_t offset, SyntaxMode mode)
    : text_(text), lexer_(text, mode) {
  lexer_.jump(offset);
  lex();
}

// Decides whether a line break before a token ends the current construct. It needs the real kind,
// because `else` or a dot on the next line may continue an expression.
bool Parser::stops_at(const NewlineMode& mode, const NewlineInfo& info, SyntaxKind real) {
  switch (mode.kind) {
    case NewlineKind::Continue: return false;
    case NewlineKind::Stop: return true;
    case NewlineKind::StopUnlessContinuation: return real != SyntaxKind::Else && real != SyntaxKind::Dot;
    // The column is known only for tokens lexed in markup mode; without one this mode never stops.
    case NewlineKind::StopAtColumn: return info.column && *info.column <= mode.column;
    case NewlineKind::StopAtParbreak: return info.parbreak;
  }
  return false;
}

// Moves trivia straight into the node list and holds the next significant token back in token_.
// n_trivia then tells how many nodes at the tail precede that token, which lets wrap and the error
// methods work in front of them.
void Parser::lex() {
  // Fills the current token in place: this runs once per token.
  ++lexed_;
  Lookahead& t = token_;
  t.n_trivia = 0;
  t.newline.reset();
  t.prev_end = lexer_.cursor();
  t.start = t.prev_end;
  bool line_break = false, parbreak = false;
  auto [kind, node] = lexer_.next();
  while (is_trivia(kind)) {
    // The flags collect over the whole run of trivia, so a line break still counts when spaces or
    // a comment follow it.
    line_break = line_break || lexer_.newline();
    parbreak = parbreak || kind == SyntaxKind::Parbreak;
    t.n_trivia++;
    nodes_.push_back(std::move(node));
    t.start = lexer_.cursor();
    std::tie(kind, node) = lexer_.next();
  }
  t.kind = kind;
  t.node = std::move(node);
  if (line_break) {
    NewlineInfo info;
    if (lexer_.mode() == SyntaxMode::Markup) info.column = lexer_.column(t.start);
    info.parbreak = parbreak;
    // Only the kind is masked as End. The node keeps its real kind, so reevaluate_token can lift
    // the mask under another mode.
    if (stops_at(nl_mode_, info, kind)) t.kind = SyntaxKind::End;
    t.newline = info;
  }
}

void Parser::reevaluate_token() {
  // Newline modes affect only tokens that follow a line break; for others there is nothing to
  // decide again.
  if (!token_.newline) return;
  SyntaxKind real = token_.node.kind();
  token_.kind = stops_at(nl_mode_, *token_.newline, real) ? SyntaxKind::End : real;
}

// Moves no nodes. It only resets the boundary, so the trivia already in the list counts as part of
// what was parsed and the next wrap includes it.
void Parser::absorb_trivia() {
  token_.n_trivia = 0;
  token_.prev_end = token_.start;
}

bool Parser::last_is_error() const {
  size_t end = end_before_trivia();
  return end > 0 && nodes_[end - 1].kind() == SyntaxKind::Error;
}

size_t Parser::token_column() const {
  if (token_.newline && token_.newline->column) return *token_.newline->column;
  return lexer_.column(token_.start);
}

// This can append several nodes, the token and the trivia behind it, and may reallocate the list.
// Keep indexes across the call, not references.
void Parser::eat() {
  nodes_.push_back(std::move(token_.node));
  lex();
}

bool Parser::eat_if(SyntaxKind k) {
  if (!current_is(k)) return false;
  eat();
  return true;
}

void Parser::assert_kind(SyntaxKind k) {
  // Signals a mistake in the grammar code, not in the input: callers must have checked the kind
  // beforehand.
  if (!current_is(k)) throw std::logic_error("parser asserted a different token kind");
  eat();
}

void Parser::convert_and_eat(SyntaxKind k) {
  token_.node.convert_to_kind(k);
  eat();
}

// Swaps the token without moving the lexer. When the new node covers a different stretch of text,
// the caller has to jump the lexer before eating, as math_args does.
void Parser::replace_current(SyntaxKind kind, SyntaxNode node) {
  token_.kind = kind;
  token_.node = std::move(node);
}

bool Parser::expect(SyntaxKind k) {
  if (current_is(k)) {
    eat();
    return true;
  }
  // A keyword in place of a name is eaten and marked, since it was probably meant as the name. In
  // other cases nothing is skipped and the error goes in front of the token.
  if (k == SyntaxKind::Ident && is_keyword(token_.kind)) {
    trim_errors();
    // The slot is noted first because eat also appends trivia, so the keyword need not be the last
    // node afterwards.
    size_t i = nodes_.size();
    eat();
    nodes_[i].expected("identifier");
    return false;
  }
  expected(name(k));
  return false;
}

// Replaces the nodes from the marker up to the pending trivia with one parent. With a, +, b and a
// trailing space in slots 0 to 3, wrapping from 0 leaves the new node in slot 0 and the space in
// slot 1.
void Parser::wrap(size_t from, SyntaxKind kind) {
  size_t to = end_before_trivia();
  // If nothing was eaten since the marker was taken, the marker may lie behind the trivia.
  // Clamping then yields an empty node in front of it.
  from = std::min(from, to);
  SyntaxNode node = SyntaxNode::inner(kind, nodes_.data() + from, to - from, &arena_);
  // The new node takes its first child's slot: only the trivia after the
  // run move, once.
  if (from == to) {
    nodes_.insert(nodes_.begin() + long(from), std::move(node));
  } else {
    nodes_[from] = std::move(node);
    nodes_.erase(nodes_.begin() + long(from) + 1, nodes_.begin() + long(to));
  }
}

// Must run before the construct is wrapped, while the index still refers to the opening delimiter.
void Parser::close_delimiter(size_t opener, SyntaxKind closing) {
  if (current_is(closing)) eat();
  else nodes_[opener].convert_to_error("unclosed delimiter");
}

void Parser::expected(std::string_view what) {
  // An error token already explains the problem, so it is eaten in place of adding a message.
  // Likewise, nothing is added directly after another error, which keeps one mistake from
  // producing a series.
  if (token_.kind == SyntaxKind::Error) {
    trim_errors();
    eat();
  } else if (!last_is_error()) {
    expected_at(end_before_trivia(), what);
  }
}

void Parser::expected_at(size_t index, std::string_view what) {
  index = std::min(index, nodes_.size());
  // The insertion shifts later nodes by one, so markers beyond this index go stale while those
  // before it stay valid.
  nodes_.insert(nodes_.begin() + long(index),
                SyntaxNode::error("expected " + std::string(what), std::string()));
}

void Parser::unexpected() {
  trim_errors();
  size_t i = nodes_.size();
  eat();
  nodes_[i].unexpected();
}

// Drops only errors of length zero, the inserted "expected" notes, just before the current token.
// Errors that carry source text stay, so no input is lost from the tree.
void Parser::trim_errors() {
  size_t end = end_before_trivia();
  size_t start = end;
  while (start > 0 && nodes_[start - 1].kind() == SyntaxKind::Error && nodes_[start - 1].len() == 0)
    start--;
  nodes_.erase(nodes_.begin() + long(start), nodes_.begin() + long(end));
}

void Parser::hint(std::string text) {
  size_t end = end_before_trivia();
  // The hint belongs to the message just recorded. If the last node before the trivia is neither
  // an error nor a warning, it is dropped.
  if (end == 0) return;
  SyntaxNode& n = nodes_[end - 1];
  if (n.repr() == SyntaxNode::Repr::Error || n.repr() == SyntaxNode::Repr::Warning) n.hint(std::move(text));
}

// Saves the number of nodes, not their contents, and not the newline mode. Going back is therefore
// right only if nodes before the checkpoint were left unwrapped and the same mode is in force.
Checkpoint Parser::take_checkpoint() const {
  return Checkpoint{nodes_.size(), PartialState{lexer_.cursor(), lexer_.mode(), token_}};
}

void Parser::restore(const Checkpoint& cp) {
  if (nodes_.size() > cp.node_len) nodes_.resize(cp.node_len);
  lexer_.jump(cp.state.cursor);
  lexer_.set_mode(cp.state.mode);
  token_ = cp.state.token;
}

// On a hit, the stored nodes are copied back and the parser moves to the state after them; the
// empty result tells the caller that the work is done. On a miss, the caller gets the key for
// memo_store and a checkpoint for backtracking.
std::optional<std::pair<size_t, Checkpoint>> Parser::memo_lookup_or_checkpoint() {
  size_t key = token_.start;
  if (auto it = memo_.map.find(key); it != memo_.map.end()) {
    const auto& [range, state] = it->second;
    for (size_t i = range.first; i < range.second; i++) nodes_.push_back(memo_.arena[i]);
    lexer_.jump(state.cursor);
    lexer_.set_mode(state.mode);
    token_ = state.token;
    return std::nullopt;
  }
  return std::make_pair(key, take_checkpoint());
}

void Parser::memo_store(size_t key, size_t first) {
  Checkpoint cp = take_checkpoint();
  size_t start = memo_.arena.size();
  // Trailing trivia is stored as well, because the saved token counts it in n_trivia. Ranges are
  // kept as indexes, which survive growth of the arena.
  for (size_t i = first; i < cp.node_len; i++) memo_.arena.push_back(nodes_[i]);
  memo_.map.insert_or_assign(key, std::make_pair(std::make_pair(start, memo_.arena.size()), cp.state));
}

// Skips input that is nested too deeply. With a stop set it runs to a stop token outside any
// brackets; without one it takes a single token or one balanced group. For `(a (b) c) d` the
// balance goes 1, 2, 1, 0, and d is left.
void Parser::depth_check_error(const KindSet* stop) {
  size_t first = nodes_.size();
  NewlineMode saved = nl_mode_;
  // Line breaks must not cut the skipping short in the middle of a group.
  nl_mode_ = NewlineMode{NewlineKind::Continue, 0};
  size_t balance = 0;
  auto is_open = [](SyntaxKind k) {
    return k == SyntaxKind::LeftBrace || k == SyntaxKind::LeftBracket || k == SyntaxKind::LeftParen;
  };
  auto is_close = [](SyntaxKind k) {
    return k == SyntaxKind::RightBrace || k == SyntaxKind::RightBracket || k == SyntaxKind::RightParen;
  };
  // Skipping never eats the end of the text, and a sequence stops before its
  // own stop token so that the enclosing production still sees it.
  while (token_.kind != SyntaxKind::End) {
    if (stop && balance == 0 && stop->has(token_.kind)) break;
    if (is_open(token_.kind)) balance++;
    else if (is_close(token_.kind) && balance > 0) balance--;
    eat();
    if (token_.kind == SyntaxKind::End) break;
    if (!stop && balance == 0) break;
  }
  nl_mode_ = saved;
  // The current token was lexed under the temporary mode, so it has to be judged again under the
  // restored one.
  reevaluate_token();
  collapse_into_depth_error(first);
}

void Parser::collapse_into_depth_error(size_t first) {
  size_t end = end_before_trivia();
  size_t from = std::min(first, end);
  std::string text;
  // The error node takes over the skipped text, so the tree still covers the whole source.
  for (size_t i = from; i < end; i++) nodes_[i].append_text(text);
  nodes_.erase(nodes_.begin() + long(from), nodes_.begin() + long(end));
  nodes_.insert(nodes_.begin() + long(from),
                SyntaxNode::error("maximum parsing depth exceeded", std::move(text)));
}

// Must be called before the operator is eaten, so that the operator falls inside the collapsed
// part if the limit is reached here.
void Parser::ChainDepth::begin_link() {
  if (overflowed() || p_.depth_ < kMaxDepth) return;
  // The links from here on are parsed without wrapping; their operands
  // nest from the chain's own level again.
  overflow_from_ = p_.nodes_.size();
  p_.depth_ = saved_;
}

void Parser::ChainDepth::wrap(size_t from, SyntaxKind kind) {
  if (overflowed()) return;
  p_.wrap(from, kind);
  // Each link puts the previous result one level deeper in the tree, although the loop does not
  // recurse. Counting links as depth bounds long chains such as `a/b/c/d` too.
  p_.depth_++;
}

// Turns everything parsed since the overflow into one error and gives back the depth the links had
// added, so siblings of the chain start from the original level.
void Parser::ChainDepth::finish() {
  if (overflowed()) p_.collapse_into_depth_error(overflow_from_);
  overflow_from_ = kNone;
  p_.depth_ = saved_;
}

void Parser::reserve_for_whole_text() {
  // The top level gathers a node for every few bytes; growing the list by
  // doubling would copy it repeatedly and make the heap merge its free
  // chunks at each large step.
  nodes_.reserve(text_.size() / 8);
}

SyntaxNode Parser::finish_into(SyntaxKind kind) {
  if (!current_is(SyntaxKind::End)) throw std::logic_error("parser finished before the end");
  // Takes the full list, including trailing trivia, which wrap would leave outside.
  return SyntaxNode::inner(kind, nodes_.data(), nodes_.size(), &arena_);
}

}  // namespace detail

SyntaxNode parse(std::string_view text) {
  auto scope = lanyx_timing::scope("parse");
  detail::Parser p(text, 0, SyntaxMode::Markup);
  p.reserve_for_whole_text();
  // Only the end of the text stops this loop, which is what finish_into checks for.
  p.markup_exprs_top();
  return p.finish_into(SyntaxKind::Markup);
}

SyntaxNode parse_code(std::string_view text) {
  auto scope = lanyx_timing::scope("parse code");
  detail::Parser p(text, 0, SyntaxMode::Code);
  p.reserve_for_whole_text();
  p.code_exprs(detail::KindSet{SyntaxKind::End});
  return p.finish_into(SyntaxKind::Code);
}

SyntaxNode parse_math(std::string_view text) {
  auto scope = lanyx_timing::scope("parse math");
  detail::Parser p(text, 0, SyntaxMode::Math);
  p.reserve_for_whole_text();
  // With End as the only stop, a dollar does not close anything here and is reported as
  // unexpected.
  p.math_exprs(detail::KindSet{SyntaxKind::End});
  return p.finish_into(SyntaxKind::Math);
}

}  // namespace lanyx_syntax
