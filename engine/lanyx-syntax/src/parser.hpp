// The recursive-descent parser's state and the machinery every grammar
// shares: the token stream with its trivia, lexer modes and newline modes,
// node building by markers and wrapping, error recovery, checkpoints with the
// backtracking memo, and the nesting-depth limit.
//
// Design note: no production builds its node top-down. Each pushes what it
// consumes onto one flat node list and finally replaces its run of nodes by
// one inner node (`wrap`). Trivia are pushed as they are met, so the tree
// holds every byte. Mode changes are scoped: a production that switches the
// lexer or newline mode restores it on return and re-reads the current
// token under the restored mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lanyx_syntax/lexer.hpp"
#include "lanyx_syntax/node.hpp"

namespace lanyx_syntax::detail {

inline constexpr uint32_t kMaxDepth = 256;

// A set of token kinds as a 128-bit mask.
class KindSet {
 public:
  constexpr KindSet() = default;
  constexpr KindSet(std::initializer_list<SyntaxKind> kinds) {
    for (auto k : kinds) add(k);
  }
  constexpr void add(SyntaxKind k) {
    auto v = uint8_t(k);
    if (v < 64) lo_ |= uint64_t(1) << v;
    else if (v < 128) hi_ |= uint64_t(1) << (v - 64);
  }
  constexpr void remove(SyntaxKind k) {
    auto v = uint8_t(k);
    if (v < 64) lo_ &= ~(uint64_t(1) << v);
    else if (v < 128) hi_ &= ~(uint64_t(1) << (v - 64));
  }
  constexpr bool has(SyntaxKind k) const {
    auto v = uint8_t(k);
    if (v < 64) return (lo_ >> v) & 1;
    if (v < 128) return (hi_ >> (v - 64)) & 1;
    return false;
  }
  constexpr KindSet operator|(KindSet o) const {
    KindSet r;
    r.lo_ = lo_ | o.lo_;
    r.hi_ = hi_ | o.hi_;
    return r;
  }
  constexpr KindSet without(std::initializer_list<SyntaxKind> kinds) const {
    KindSet r = *this;
    for (auto k : kinds) r.remove(k);
    return r;
  }

 private:
  uint64_t lo_ = 0;
  uint64_t hi_ = 0;
};

enum class NewlineKind : uint8_t { Continue, Stop, StopUnlessContinuation, StopAtColumn, StopAtParbreak };
struct NewlineMode {
  NewlineKind kind = NewlineKind::Continue;
  size_t column = 0;  // StopAtColumn only
  friend bool operator==(const NewlineMode&, const NewlineMode&) = default;
};

struct NewlineInfo {
  std::optional<size_t> column;
  bool parbreak = false;
};

struct Lookahead {
  SyntaxKind kind = SyntaxKind::End;
  SyntaxNode node;
  size_t n_trivia = 0;
  std::optional<NewlineInfo> newline;
  size_t start = 0;
  size_t prev_end = 0;
};

struct PartialState {
  size_t cursor = 0;
  SyntaxMode mode = SyntaxMode::Markup;
  Lookahead token;
};

struct Checkpoint {
  size_t node_len = 0;
  PartialState state;
};

struct MemoArena {
  std::vector<SyntaxNode> arena;
  std::unordered_map<size_t, std::pair<std::pair<size_t, size_t>, PartialState>> map;
};

using NameSet = std::unordered_set<std::string>;

// Code-grammar kind sets.
extern const KindSet kCodeExprStart;
extern const KindSet kAtomicExprStart;
extern const KindSet kStmtStart;
extern const KindSet kTerminators;

class Parser {
 public:
  Parser(std::string_view text, size_t offset, SyntaxMode mode);

  // ---- queries
  bool current_is(SyntaxKind k) const { return token_.kind == k; }
  bool current_is_adjacent(SyntaxKind k) const { return token_.kind == k && token_.n_trivia == 0; }
  bool current_in(const KindSet& set) const { return set.has(token_.kind); }
  SyntaxKind current() const { return token_.kind; }
  std::string_view current_text() const { return token_.node.leaf_text(); }
  const Lookahead& token() const { return token_; }
  size_t node_count() const { return nodes_.size(); }
  size_t end_before_trivia() const { return nodes_.size() - token_.n_trivia; }
  void absorb_trivia();
  bool last_is_error() const;
  size_t token_column() const;
  std::vector<SyntaxNode>& nodes() { return nodes_; }
  uint32_t depth() const { return depth_; }
  Lexer& lexer() { return lexer_; }
  std::string_view text() const { return text_; }

  // ---- consuming
  void eat();
  bool eat_if(SyntaxKind k);
  void assert_kind(SyntaxKind k);
  void convert_and_eat(SyntaxKind k);
  bool expect(SyntaxKind k);
  void wrap(size_t from, SyntaxKind kind);
  void close_delimiter(size_t opener, SyntaxKind closing);
  // Replaces the current token's node (math argument names and spreads) and
  // leaves the lexer where it stands.
  void replace_current(SyntaxKind kind, SyntaxNode node);

  // ---- errors
  void expected(std::string_view what);
  void expected_at(size_t index, std::string_view what);
  void unexpected();
  void trim_errors();
  void hint(std::string text);

  // ---- modes
  template <typename F>
  void enter_modes(SyntaxMode mode, NewlineMode nl, F&& body);
  template <typename F>
  void with_nl_mode(NewlineMode nl, F&& body);
  // Re-reads the current token's kind under the newline mode in force.
  void reevaluate_token();
  NewlineMode nl_mode() const { return nl_mode_; }

  // ---- backtracking
  Checkpoint take_checkpoint() const;
  void restore(const Checkpoint& cp);
  std::optional<std::pair<size_t, Checkpoint>> memo_lookup_or_checkpoint();
  void memo_store(size_t key, size_t first);

  // ---- depth
  void depth_check_error(const KindSet* stop);
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) { p.depth_++; }
    ~DepthGuard() { p.depth_--; }
  };
  // Every link of a chain the grammar builds in a loop (a call, a field
  // access, a binary operator, an attachment, a fraction) nests the tree one
  // level deeper, so links count toward the depth limit as recursion does.
  // Past the limit the rest of the chain is still parsed, flat, and then
  // becomes one "maximum parsing depth exceeded" error: no walk over a tree
  // (numbering, hashing, dropping, evaluating) meets deeper nesting than the
  // limit allows.
  class ChainDepth {
   public:
    explicit ChainDepth(Parser& parser) : p_(parser), saved_(parser.depth_) {}
    ~ChainDepth() { p_.depth_ = saved_; }
    ChainDepth(const ChainDepth&) = delete;
    ChainDepth& operator=(const ChainDepth&) = delete;
    // Before the tokens of a link are eaten.
    void begin_link();
    // Wraps a finished link, unless the chain went past the limit.
    void wrap(size_t from, SyntaxKind kind);
    bool overflowed() const { return overflow_from_ != kNone; }
    // After the chain's last link: turns the overflowing tail into the error.
    void finish();

   private:
    static constexpr size_t kNone = size_t(-1);
    Parser& p_;
    uint32_t saved_;
    size_t overflow_from_ = kNone;
  };

  // For a parse of the whole text: room for its top-level nodes up front.
  void reserve_for_whole_text();
  SyntaxNode finish_into(SyntaxKind kind);
  // Tokens lexed so far, re-lexing after backtracking included: the parser's
  // work, which tests hold to be linear in the text.
  size_t lexed_tokens() const { return lexed_; }

  // ---- grammars (parse_*.cpp)
  void markup_exprs_top();
  void markup_body(bool at_start, bool include_trivia, const KindSet& stop);
  void markup_expr(bool at_start, size_t& nesting);
  void strong_or_emph(SyntaxKind delim, SyntaxKind kind);
  void heading();
  void list_or_enum_item(SyntaxKind kind);
  void term_item();
  void reference();
  void content_block();
  void equation();

  size_t math_exprs(const KindSet& stop);
  void math_expr_prec(int min_prec, const KindSet& stop);
  void math_delimited();
  void math_unparen(size_t index);
  void math_args();

  void code_exprs(const KindSet& stop);
  void embedded_code_expr();
  void code_expr() { code_expr_prec(false, 0); }
  void code_expr_prec(bool atomic, int min_prec);
  void code_block();

  void expr_with_paren(bool atomic);
  SyntaxKind parenthesized_or_array_or_dict();
  void destructuring_or_parenthesized(bool reassignment, NameSet& names);
  void binding_pattern(bool reassignment, NameSet& names, const char* dupe);
  void pattern_leaf(bool reassignment, NameSet& names, const char* dupe);
  void params(size_t opener);
  void args();

  void let_binding();
  void set_rule();
  void show_rule();
  void contextual(bool atomic);
  void conditional();
  void while_loop();
  void for_loop();
  void module_import();
  void import_items();
  void module_include();
  void break_stmt();
  void continue_stmt();
  void return_stmt();
  void body_block();

 private:
  // Reads the next token, with the trivia before it, into the current one.
  void lex();
  // Replaces the nodes from `from` up to the current token's trivia by one
  // "maximum parsing depth exceeded" error holding their text.
  void collapse_into_depth_error(size_t from);
  static bool stops_at(const NewlineMode& mode, const NewlineInfo& info, SyntaxKind real);

  std::string_view text_;
  // Inner nodes of this parse share a few large blocks.
  NodeArena arena_;
  Lexer lexer_;
  NewlineMode nl_mode_;
  Lookahead token_;
  std::vector<SyntaxNode> nodes_;
  MemoArena memo_;
  uint32_t depth_ = 0;
  size_t lexed_ = 0;
};

template <typename F>
void Parser::with_nl_mode(NewlineMode nl, F&& body) {
  NewlineMode saved = nl_mode_;
  nl_mode_ = nl;
  body();
  nl_mode_ = saved;
  if (token_.newline && !(nl == saved)) reevaluate_token();
}

template <typename F>
void Parser::enter_modes(SyntaxMode mode, NewlineMode nl, F&& body) {
  SyntaxMode saved = lexer_.mode();
  lexer_.set_mode(mode);
  with_nl_mode(nl, body);
  if (mode != saved) {
    lexer_.set_mode(saved);
    lexer_.jump(token_.prev_end);
    nodes_.resize(nodes_.size() - token_.n_trivia);
    lex();
  }
}

}  // namespace lanyx_syntax::detail
