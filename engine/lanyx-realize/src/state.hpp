// The state of one realization run and the steps the three parts of
// realization share: visiting (visit.cpp), grouping and finishing
// (groupings.cpp), text runs and regular-expression rules (textual.cpp).
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/text/linebreak.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_realize/realize.hpp"

namespace lanyx_library::realize {

using diag::SourceResult;
using foundations::Element;
using text::linebreak::LinebreakElem;
using text::space::SpaceElem;
using Done = SourceResult<std::monostate>;

// Finishing loops stop after this many groups.
inline constexpr size_t kMaxGroupings = 513;

enum class GroupMatch : uint8_t { Trigger, Joins, Splits, NoMatch };

struct State;

struct GroupRule {
  GroupMatch (*classify)(const Content& c);
  bool (*interrupt)(Element e);
  Done (*finisher)(State& s, size_t start);
  uint8_t priority;
  bool tags;  // edge tags move into the group (true) or out behind it
};

extern const GroupRule PAR, LIST, ENUM, TERMS, CITES, TEXTUAL;

struct Grouping {
  size_t start;
  const GroupRule* rule;
  bool interrupted = false;
  bool has_splits = false;
};

struct State {
  const RealizeKind& kind;
  std::vector<Pair> pairs;
  Engine& engine;
  introspection::SplitLocator& locator;
  Arenas& arenas;
  std::span<const GroupRule* const> rules;
  std::vector<Grouping> groupings;  // at most three
  bool outside = false;
  bool may_attach = false;
  bool saw_parbreak = false;

  bool is(RealizeKind::Which w) const { return kind.which == w; }
  const Content& store(Content c) { return arenas.store(std::move(c)); }
  // The chain of `local` over `outer`, with `outer` kept at a fixed address.
  StyleChain chain(const StyleChain& outer, const Styles& local) {
    if (local.empty()) return outer;
    return arenas.link(outer).chain(local);
  }
};

// visit.cpp
Done visit(State& s, const Content& c, StyleChain styles);
// Applies the show rules that select the content, if any; whether they
// handled it.
SourceResult<bool> visit_show_rules(State& s, const Content& content, const StyleChain& styles);

// groupings.cpp
SourceResult<bool> visit_grouping_rules(State& s, const Content& c, StyleChain styles);
Done finish_innermost_grouping(State& s);
Done finish_grouping(State& s, const GroupRule& rule, size_t start);
// Finishes innermost groups while some open group's rule is interrupted by
// a style of `elem`.
Done finish_grouping_while_interrupted(State& s, Element elem);
// Whether a container's only open group is a paragraph that tags alone
// precede: such content may still be fully inline.
bool inline_paragraph_pending(const State& s);
void collapse_spaces(std::vector<Pair>& pairs, size_t start);
bool is_tag(const Content& c);
diag::Diagnostics grouping_depth_exceeded(lanyx_syntax::Span span);

// textual.cpp
// The text of a text or symbol element.
std::string_view text_of(const Content& c);
struct RegexMatch {
  StyleChain chain;
  const foundations::Recipe* recipe;
  size_t offset;
  foundations::Str text;
  foundations::RecipeIndex index;
};
// Replaces the matches of the chain's regular-expression rules in the text
// of one text or symbol element (in math, where each is searched alone);
// whether there were any.
SourceResult<bool> visit_text_matches(State& s, const Content& c, const StyleChain& styles);
Done finish_textual(State& s, size_t start);

// The number of recipes in the whole chain, which numbers them.
size_t count_recipes(const StyleChain& chain);

}  // namespace lanyx_library::realize
