// Text runs and regular-expression show rules: searching text against the
// chain's regex recipes (with revocations), replacing the matches inside a
// run of pairs, and finishing text groups.
#include <fmt/format.h>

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

// Successive matches of a chain's regular-expression rules in one text, left
// to right: each the earliest non-empty match from where the one before
// ended, the innermost rule winning at equal starts; a rule whose first
// match from there is empty sits that step out. The text around a position
// stays in view, so `^` and `\b` mean what they mean in the whole text.
//
// Each rule's matches are found in one pass over the text, as successive
// matches (where an empty match right at the end of the one before is
// stepped over); only where another rule's match ended inside one of them is
// the rule searched again from there. So the text is scanned about once for
// each rule however many matches it holds.
class RegexSearch {
 public:
  RegexSearch(std::string_view text, const StyleChain& chain) : text_(text), chain_(chain) {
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
      rules_.push_back(Rule{recipe, index, std::move(*re), {}, false, 0, std::nullopt});
      return true;
    });
  }

  std::optional<RegexMatch> next() {
    Rule* best = nullptr;
    std::optional<MatchSpan> found;
    for (Rule& rule : rules_) {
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
    return RegexMatch{chain_, best->recipe, start, Str(text_.substr(start, end - start)), best->index};
  }

 private:
  struct Rule {
    const Recipe* recipe;
    RecipeIndex index;
    Regex regex;
    std::vector<MatchSpan> matches;  // its successive matches, once found
    bool searched = false;
    size_t at = 0;                   // the first of them not yet passed
    std::optional<MatchSpan> again;  // its first match from inside one of them
  };

  // The rule's first match starting at or after `from`.
  std::optional<MatchSpan> first_from(Rule& rule, size_t from) {
    if (!rule.searched) {
      rule.searched = true;
      rule.regex.for_each(text_, [&](const Captures& caps) {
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
      rule.again = rule.regex.find_at(text_, from);
      return rule.again;
    }
    if (rule.at == rule.matches.size()) return std::nullopt;
    return rule.matches[rule.at];
  }

  std::string_view text_;
  const StyleChain& chain_;
  std::vector<Rule> rules_;
  size_t from_ = 0;
};

}  // namespace

std::optional<RegexMatch> find_regex_match_in_str(std::string_view text, const StyleChain& chain) {
  return RegexSearch(text, chain).next();
}

Done visit_regex_match(State& s, std::vector<Pair> run, const RegexMatch& m) {
  size_t start = m.offset, end = m.offset + m.text.size();
  size_t cursor = 0;
  bool pending = true;
  for (const Pair& p : run) {
    const Content& c = *p.content;
    size_t len = contributed(c);
    size_t from = cursor, to = cursor + len;
    cursor = to;
    if (is_tag(c) || to <= start || from >= end) {
      auto done = visit(s, c, p.styles);
      if (!done) return done;
      continue;
    }
    if (from < start) {
      auto done = visit(s, s.store(cut(c, 0, start - from)), p.styles);
      if (!done) return done;
    }
    if (pending) {
      pending = false;
      Content matched = is_textlike(c) && to >= end
                            ? cut(c, std::max(start, from) - from, end - from)
                            : leaf::text(m.text).spanned(c.span());
      Context context(std::nullopt, &m.chain);
      auto shown = m.recipe->apply(s.engine, TrackedContext(context), std::move(matched));
      if (!shown) return diag::fail(std::move(shown).error());
      const Styles& revoke = s.arenas.store(styles::single(Style(m.index)));
      auto done = visit(s, s.store(std::move(*shown)), s.chain(m.chain, revoke));
      if (!done) return done;
    }
    if (to > end) {
      auto done = visit(s, s.store(cut(c, end - from, len)), p.styles);
      if (!done) return done;
    }
  }
  return std::monostate{};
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
Done replace_matches(State& s, const std::vector<Pair>& members, const std::vector<RegexMatch>& matches) {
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
  for (const Pair& p : members) {
    const Content& c = *p.content;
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
  std::optional<StyleChain> last;
  std::vector<RegexMatch> found;

  // Every match in the text gathered under one chain, placed in the text of
  // the whole group; a pattern never matches across two chains.
  auto search = [&]() {
    if (!buf.empty() && last) {
      RegexSearch matches(buf, *last);
      while (auto m = matches.next()) {
        m->offset += sum;
        found.push_back(std::move(*m));
      }
    }
    sum += buf.size();
    buf.clear();
  };
  auto contribute = [&](const StyleChain& chain, std::string_view piece) {
    if (last && !(*last == chain)) search();
    buf += piece;
    last = chain;
  };

  for (size_t i = start; i < s.pairs.size(); ++i) {
    const Pair& p = s.pairs[i];
    const Content& c = *p.content;
    if (is_tag(c)) continue;
    if (c.is<SpaceElem>()) {
      if (prev == Prev::Text) {
        contribute(p.styles, " ");
        prev = Prev::Space;
      }
    } else if (c.is<LinebreakElem>()) {
      if (prev == Prev::Space && !buf.empty()) buf.pop_back();
      contribute(p.styles, "\n");
      prev = Prev::Boundary;
    } else if (c.is<TextElem>()) {
      contribute(p.styles, c.payload<TextElem>().text.view());
      prev = Prev::Text;
    } else if (c.is<SmartQuoteElem>()) {
      bool dbl = c.payload<SmartQuoteElem>().get_double_(p.styles);
      contribute(p.styles, dbl ? "\"" : "'");
      prev = Prev::Text;
    } else {
      lanyx_utils::panic(fmt::format("tried to find regex match in a non-textual element {}", c.elem().name()));
    }
  }
  search();

  if (!found.empty()) {
    collapse_spaces(s.pairs, start);
    std::vector<Pair> members(s.pairs.begin() + ptrdiff_t(start), s.pairs.end());
    s.pairs.resize(start);
    return replace_matches(s, members, found);
  }

  // Without a match the members stay, in a paragraph where one applies.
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
