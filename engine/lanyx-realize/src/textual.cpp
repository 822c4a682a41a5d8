// Text runs and regular-expression show rules: searching text against the
// chain's regex recipes (with revocations), replacing the matches inside a
// run of pairs, and finishing text groups.
#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_utils/bitset.hpp"
#include "lanyx_utils/panic.hpp"
#include "state.hpp"

namespace lanyx_library::realize {

using namespace foundations;

namespace {

bool on_boundary(std::string_view text, size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

class Revoked {
 public:
  void insert(size_t n) {
    if (n < 64) {
      word_ |= uint64_t(1) << n;
    } else {
      more_.insert(n - 64);
    }
  }
  bool contains(size_t n) const { return n < 64 ? (word_ >> n) & 1 : more_.contains(n - 64); }

 private:
  uint64_t word_ = 0;
  lanyx_utils::bitset::BitSet more_;
};

bool is_textlike(const Content& c) { return c.is<TextElem>() || c.is<SymbolElem>(); }

// A copy of a text or symbol element holding only bytes [from, to).
Content cut(const Content& c, size_t from, size_t to) {
  if (!is_textlike(c)) lanyx_utils::panic("can only slice text and symbols");
  std::string_view text = text_of(c);
  if (!on_boundary(text, from) || !on_boundary(text, to)) lanyx_utils::panic("a text cut inside a character");
  Content out = c;
  Str piece(text.substr(from, to - from));
  if (out.is<TextElem>()) {
    out.payload_mut<TextElem>().text = std::move(piece);
  } else {
    out.payload_mut<SymbolElem>().text = std::move(piece);
  }
  return out;
}

size_t contributed(const Content& c) {
  if (is_textlike(c)) return text_of(c).size();
  return is_tag(c) ? 0 : 1;
}

}  // namespace

std::string_view text_of(const Content& c) {
  return c.is<TextElem>() ? c.payload<TextElem>().text.view() : c.payload<SymbolElem>().text.view();
}

namespace {

// A regular-expression rule of a chain, as a search of text meets it.
struct TextRule {
  const Recipe* recipe;
  RecipeIndex index;
  Regex regex;
};

// The chain's regular-expression rules, innermost first, without those a
// revocation further in takes out.
std::vector<TextRule> text_rules(const StyleChain& chain) {
  std::vector<TextRule> rules;
  Revoked revoked;
  size_t passed = 0;
  std::optional<size_t> total;
  chain.for_each_entry([&](const Style& style) {
    // A revocation takes out only the rules outside it, which the walk
    // meets after it.
    if (const RecipeIndex* r = style.revocation()) {
      revoked.insert(r->index);
      return true;
    }
    const Recipe* recipe = style.recipe();
    if (!recipe) return true;
    size_t before = passed++;
    const auto& sel = recipe->selector();
    if (!sel || sel->kind() != Selector::Kind::Regex) return true;
    auto re = Regex::from_value(sel->regex_value());
    if (!re) return true;
    if (!total) total = count_recipes(chain);
    RecipeIndex index{*total - before};
    if (revoked.contains(index.index)) return true;
    rules.push_back(TextRule{recipe, index, std::move(*re)});
    return true;
  });
  return rules;
}

// A text that a rule has searched carries the rule's guard, as an element
// carries the guard of a rule shown on it. Text is searched where it is
// realized first, and the pieces around the matches go on into a paragraph,
// which its layout realizes once more: there the pieces stand apart from the
// text around them, and without the guard a pattern such as `\b\w` or `^a`
// would find a start in each of them again.
bool searched_by(const Content& c, const TextRule& rule) { return c.lifecycle_contains(rule.index.index); }

// The member with the guards of `indices`, stored when it takes a new one.
const Content& guarded(State& s, const Content& c, std::span<const RecipeIndex> indices) {
  bool all = std::all_of(indices.begin(), indices.end(), [&](RecipeIndex i) { return c.lifecycle_contains(i.index); });
  if (all) return c;
  Content out = c;
  for (RecipeIndex i : indices) out.lifecycle_insert(i.index);
  return s.store(std::move(out));
}

// Successive matches of regular-expression rules in one text, left to
// right: each the earliest non-empty match from where the one before
// ended, the innermost rule winning at equal starts; a rule whose first
// match from there is empty sits that step out. The text around a position
// stays in view, so `^` and `\b` mean what they mean in the whole text.
//
// Each rule's matches are found in one pass over the text, as successive
// matches (where an empty match right at the end of the one before is
// stepped over); only where another rule's match ended inside one of them is
// the rule searched again from there. So the text is scanned about once for
// each rule however many matches it holds, and the marks that word
// boundaries need are put on it once for all the rules and searches.
class RegexSearch {
 public:
  RegexSearch(std::string_view text, const StyleChain& chain, std::span<const TextRule* const> rules)
      : text_(text), prepared_(text), chain_(chain) {
    rules_.reserve(rules.size());
    for (const TextRule* rule : rules) rules_.push_back(Rule{rule, {}, false, 0, std::nullopt});
  }

  std::optional<RegexMatch> next() {
    Rule* best = nullptr;
    std::optional<MatchSpan> found;
    for (Rule& rule : rules_) {
      // No match starts before `from_`, and the rules further out lose a
      // tie: they need no search, which inside a long match of theirs would
      // scan on to its end at every step.
      if (best && found->start == from_) break;
      std::optional<MatchSpan> m = first_from(rule, from_);
      if (!m || m->end == m->start) continue;
      if (!best || m->start < found->start) {
        best = &rule;
        found = m;
      }
    }
    if (!best) return std::nullopt;
    size_t start = found->start, end = found->end;
    if (!on_boundary(text_, start) || !on_boundary(text_, end)) {
      lanyx_utils::panic("a regex match that does not end on a character boundary");
    }
    from_ = end;
    return RegexMatch{chain_, best->rule->recipe, start, Str(text_.substr(start, end - start)), best->rule->index};
  }

 private:
  struct Rule {
    const TextRule* rule;
    std::vector<MatchSpan> matches;  // its successive matches, once found
    bool searched = false;
    size_t at = 0;                   // the first of them not yet passed
    std::optional<MatchSpan> again;  // its first match from inside one of them
  };

  // The rule's first match starting at or after `from`.
  std::optional<MatchSpan> first_from(Rule& rule, size_t from) {
    const Regex& regex = rule.rule->regex;
    if (!rule.searched) {
      rule.searched = true;
      regex.for_each(prepared_, [&](const Captures& caps) {
        rule.matches.push_back(*caps[0]);
        return true;
      });
    }
    if (rule.again && rule.again->start >= from) return rule.again;
    rule.again.reset();
    while (rule.at < rule.matches.size() && rule.matches[rule.at].start < from) ++rule.at;
    // Inside one of its matches the successive matches say nothing of what
    // starts there.
    if (rule.at > 0 && from < rule.matches[rule.at - 1].end) {
      rule.again = regex.find_at(prepared_, from);
      return rule.again;
    }
    if (rule.at == rule.matches.size()) return std::nullopt;
    return rule.matches[rule.at];
  }

  std::string_view text_;
  RegexText prepared_;
  const StyleChain& chain_;
  std::vector<Rule> rules_;
  size_t from_ = 0;
};

// The rules of `rules` that have not searched `c` yet.
std::vector<const TextRule*> unsearched(const Content& c, const std::vector<TextRule>& rules) {
  std::vector<const TextRule*> out;
  for (const TextRule& rule : rules) {
    if (!searched_by(c, rule)) out.push_back(&rule);
  }
  return out;
}

std::vector<RecipeIndex> indices_of(std::span<const TextRule* const> rules) {
  std::vector<RecipeIndex> out;
  out.reserve(rules.size());
  for (const TextRule* rule : rules) out.push_back(rule->index);
  return out;
}

}  // namespace

SourceResult<bool> visit_text_matches(State& s, const Content& c, const StyleChain& styles) {
  std::vector<TextRule> rules = text_rules(styles);
  std::vector<const TextRule*> pending = unsearched(c, rules);
  if (pending.empty()) return false;
  std::string_view text = text_of(c);
  RegexSearch search(text, styles, pending);
  std::optional<RegexMatch> m = search.next();
  if (!m) return false;
  // The pieces around the matches were searched as parts of the whole.
  const Content& kept = guarded(s, c, indices_of(pending));
  size_t at = 0;
  for (; m; m = search.next()) {
    size_t start = m->offset, end = start + m->text.size();
    if (start > at) {
      auto done = visit(s, s.store(cut(kept, at, start)), styles);
      if (!done) return diag::fail(std::move(done).error());
    }
    Context context(std::nullopt, &m->chain);
    auto shown = m->recipe->apply(s.engine, TrackedContext(context), cut(c, start, end));
    if (!shown) return diag::fail(std::move(shown).error());
    const Styles& revoke = s.arenas.store(styles::single(Style(m->index)));
    auto done = visit(s, s.store(std::move(*shown)), s.chain(m->chain, revoke));
    if (!done) return diag::fail(std::move(done).error());
    at = end;
  }
  if (at < text.size()) {
    auto done = visit(s, s.store(cut(kept, at, text.size())), styles);
    if (!done) return diag::fail(std::move(done).error());
  }
  return true;
}

namespace {

bool par_open(const State& s) {
  return !s.groupings.empty() && s.groupings.back().rule == &PAR && !s.groupings.back().interrupted;
}

// Puts text that was searched already where it belongs: into the open
// paragraph, or one opened for it once the groups in its way are finished.
// It is never searched again.
Done place_searched(State& s, std::vector<Pair>& members) {
  if (members.empty()) return std::monostate{};
  for (size_t finished = 0; !s.groupings.empty() && !par_open(s); ++finished) {
    if (finished == kMaxGroupings) return grouping_depth_exceeded(lanyx_syntax::Span::detached());
    auto done = finish_innermost_grouping(s);
    if (!done) return done;
  }
  size_t start = s.pairs.size();
  s.pairs.insert(s.pairs.end(), members.begin(), members.end());
  members.clear();
  bool has_par = std::find(s.rules.begin(), s.rules.end(), &PAR) != s.rules.end();
  if (s.groupings.empty() && has_par) s.groupings.push_back(Grouping{start, &PAR});
  return std::monostate{};
}

// Replaces every match among the members of a text group, in one walk: the
// text between matches is placed as it is, and each match is shown by its
// rule and the output realized under a revocation of that rule, so that the
// rule does not apply to its own output while outer rules still may. The
// output is new content and is searched when its own text group ends,
// before the text after it is placed.
//
// `kept` holds the members as the text between matches keeps them (with the
// guards of the rules that searched them); the text a rule is shown on comes
// from `members`, so that outer rules still apply to the output.
Done replace_matches(State& s, const std::vector<Pair>& members, const std::vector<Pair>& kept,
                     const std::vector<RegexMatch>& matches) {
  std::vector<Pair> searched;
  auto keep = [&](const Pair& p, size_t from, size_t to, size_t len) -> Done {
    if (from == 0 && to == len) {
      searched.push_back(p);
      return std::monostate{};
    }
    // A piece of a text is new content, which show rules may select (by
    // its text, say) as they could not the whole.
    auto done = place_searched(s, searched);
    if (!done) return done;
    const Content& piece = s.store(cut(*p.content, from, to));
    auto shown = visit_show_rules(s, piece, p.styles);
    if (!shown) return diag::fail(std::move(shown).error());
    if (!*shown) searched.push_back({&piece, p.styles});
    return std::monostate{};
  };

  size_t cursor = 0, next = 0;
  bool made = false;  // whether the current match's output was made
  for (size_t i = 0; i < members.size(); ++i) {
    const Pair& p = kept[i];
    const Content& c = *members[i].content;
    size_t len = contributed(c);
    size_t from = cursor, to = cursor + len;
    cursor = to;
    size_t at = from;  // the member's bytes before `at` are dealt with
    while (len > 0 && next < matches.size() && matches[next].offset < to) {
      const RegexMatch& m = matches[next];
      size_t end = m.offset + m.text.size();
      if (m.offset > at) {
        auto done = keep(p, at - from, m.offset - from, len);
        if (!done) return done;
      }
      if (!made) {
        made = true;
        auto done = place_searched(s, searched);
        if (!done) return done;
        Content matched = is_textlike(c) && to >= end ? cut(c, std::max(m.offset, from) - from, end - from)
                                                      : leaf::text(m.text).spanned(c.span());
        Context context(std::nullopt, &m.chain);
        auto output = m.recipe->apply(s.engine, TrackedContext(context), std::move(matched));
        if (!output) return diag::fail(std::move(output).error());
        const Styles& revoke = s.arenas.store(styles::single(Style(m.index)));
        done = visit(s, s.store(std::move(*output)), s.chain(m.chain, revoke));
        if (!done) return done;
      }
      if (end > to) {
        at = to;
        break;
      }
      at = end;
      ++next;
      made = false;
    }
    if (len == 0 || at < to) {
      auto done = keep(p, at - from, len, len);
      if (!done) return done;
    }
  }
  return place_searched(s, searched);
}

}  // namespace

Done finish_textual(State& s, size_t start) {
  enum class Prev { Boundary, Text, Space };
  Prev prev = Prev::Boundary;
  size_t sum = 0;
  std::string buf;
  std::vector<RegexMatch> found;

  // The run being gathered: its chain and that chain's rules, and those of
  // them its text has not been searched with (all of its text alike; text
  // that some rule searched already stands in a run of its own). Members
  // that decide nothing (spaces) join any run.
  std::optional<StyleChain> last;
  std::vector<TextRule> rules;
  std::vector<const TextRule*> pending;
  bool decided = false;
  // Where each run begins among the pairs and the rules that searched it.
  struct Searched {
    size_t from;
    std::vector<RecipeIndex> indices;
  };
  std::vector<Searched> runs;

  // Every match in the text gathered under one chain, placed in the text of
  // the whole group; a pattern never matches across two chains.
  auto search = [&]() {
    if (!decided) {
      pending.clear();
      for (const TextRule& rule : rules) pending.push_back(&rule);
    }
    if (!buf.empty() && last && !pending.empty()) {
      RegexSearch matches(buf, *last, pending);
      while (auto m = matches.next()) {
        m->offset += sum;
        found.push_back(std::move(*m));
      }
      runs.back().indices = indices_of(pending);
    }
    sum += buf.size();
    buf.clear();
  };
  auto contribute = [&](size_t at, const Content& c, const StyleChain& chain, std::string_view piece) {
    if (!last || !(*last == chain)) {
      search();
      last = chain;
      rules = text_rules(chain);
      pending.clear();
      decided = false;
      runs.push_back({at, {}});
    }
    if (!c.is<SpaceElem>() && !rules.empty()) {
      std::vector<const TextRule*> own = unsearched(c, rules);
      if (decided && own != pending) {
        search();
        runs.push_back({at, {}});
      }
      pending = std::move(own);
      decided = true;
    }
    buf += piece;
  };

  for (size_t i = start; i < s.pairs.size(); ++i) {
    const Pair& p = s.pairs[i];
    const Content& c = *p.content;
    if (is_tag(c)) continue;
    if (c.is<SpaceElem>()) {
      if (prev == Prev::Text) {
        contribute(i, c, p.styles, " ");
        prev = Prev::Space;
      }
    } else if (c.is<LinebreakElem>()) {
      if (prev == Prev::Space && !buf.empty()) buf.pop_back();
      contribute(i, c, p.styles, "\n");
      prev = Prev::Boundary;
    } else if (c.is<TextElem>()) {
      contribute(i, c, p.styles, c.payload<TextElem>().text.view());
      prev = Prev::Text;
    } else if (c.is<SmartQuoteElem>()) {
      bool dbl = c.payload<SmartQuoteElem>().get_double_(p.styles);
      contribute(i, c, p.styles, dbl ? "\"" : "'");
      prev = Prev::Text;
    } else {
      lanyx_utils::panic(fmt::format("tried to find regex match in a non-textual element {}", c.elem().name()));
    }
  }
  search();

  // The members as they go on, marked as searched by the rules of their run:
  // pair `i` of the group stored at `into[i - first]`.
  auto mark_searched = [&](std::vector<Pair>& into, size_t first) {
    for (size_t r = 0; r < runs.size(); ++r) {
      if (runs[r].indices.empty()) continue;
      size_t to = r + 1 < runs.size() ? runs[r + 1].from : s.pairs.size();
      for (size_t i = runs[r].from; i < to; ++i) {
        const Content& c = *s.pairs[i].content;
        if (is_tag(c) || c.is<SpaceElem>()) continue;
        into[i - first].content = &guarded(s, c, runs[r].indices);
      }
    }
  };

  if (!found.empty()) {
    std::vector<Pair> members(s.pairs.begin() + ptrdiff_t(start), s.pairs.end());
    std::vector<Pair> kept = members;
    mark_searched(kept, start);
    s.pairs.resize(start);
    // Both lose the same spaces: the guards change no member's kind.
    collapse_spaces(members, 0);
    collapse_spaces(kept, 0);
    return replace_matches(s, members, kept, found);
  }

  // Without a match the members stay, in a paragraph where one applies.
  mark_searched(s.pairs, 0);
  if (par_open(s)) return std::monostate{};
  if (!s.groupings.empty()) {
    std::vector<Pair> members(s.pairs.begin() + ptrdiff_t(start), s.pairs.end());
    s.pairs.resize(start);
    return place_searched(s, members);
  }
  bool has_par = std::find(s.rules.begin(), s.rules.end(), &PAR) != s.rules.end();
  if (has_par) s.groupings.push_back(Grouping{start, &PAR});
  return std::monostate{};
}

}  // namespace lanyx_library::realize
