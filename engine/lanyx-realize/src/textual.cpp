// Text runs and regular-expression show rules: searching text against the
// chain's regex recipes (with revocations), replacing a match inside a run of
// pairs, and finishing text groups.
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

std::optional<RegexMatch> find_regex_match_in_str(std::string_view text, const StyleChain& chain) {
  Revoked revoked;
  size_t passed = 0;
  std::optional<size_t> total;
  std::optional<RegexMatch> best;
  chain.for_each_entry([&](const Style& style) {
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
    auto m = re->find_at(text, 0);
    if (!m || m->end == m->start) return true;
    if (best && m->start >= best->offset) return true;
    if (!total) total = count_recipes(chain);
    RecipeIndex index{*total - before};
    if (revoked.contains(index.index)) return true;
    best = RegexMatch{chain, recipe, m->start, Str(text.substr(m->start, m->end - m->start)), index};
    return true;
  });
  if (best && (!on_boundary(text, best->offset) || !on_boundary(text, best->offset + best->text.size()))) {
    lanyx_utils::panic("a regex match that does not end on a character boundary");
  }
  return best;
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

Done finish_textual(State& s, size_t start) {
  enum class Prev { Boundary, Text, Space };
  Prev prev = Prev::Boundary;
  size_t sum = 0;
  std::string buf;
  std::optional<StyleChain> last;
  std::optional<RegexMatch> found;

  auto search = [&]() {
    if (buf.empty() || !last) return false;
    if (auto m = find_regex_match_in_str(buf, *last)) {
      m->offset += sum;
      found = std::move(m);
      return true;
    }
    sum += buf.size();
    buf.clear();
    return false;
  };
  auto contribute = [&](const StyleChain& chain, std::string_view piece) {
    if (last && !(*last == chain) && search()) return true;
    buf += piece;
    last = chain;
    return false;
  };

  for (size_t i = start; i < s.pairs.size() && !found; ++i) {
    const Pair& p = s.pairs[i];
    const Content& c = *p.content;
    if (is_tag(c)) continue;
    if (c.is<SpaceElem>()) {
      if (prev == Prev::Text) {
        if (contribute(p.styles, " ")) break;
        prev = Prev::Space;
      }
    } else if (c.is<LinebreakElem>()) {
      if (prev == Prev::Space && !buf.empty()) buf.pop_back();
      if (contribute(p.styles, "\n")) break;
      prev = Prev::Boundary;
    } else if (c.is<TextElem>()) {
      if (contribute(p.styles, c.payload<TextElem>().text.view())) break;
      prev = Prev::Text;
    } else if (c.is<SmartQuoteElem>()) {
      bool dbl = c.payload<SmartQuoteElem>().get_double_(p.styles);
      if (contribute(p.styles, dbl ? "\"" : "'")) break;
      prev = Prev::Text;
    } else {
      lanyx_utils::panic(fmt::format("tried to find regex match in a non-textual element {}", c.elem().name()));
    }
  }
  if (!found) search();

  if (found) {
    collapse_spaces(s.pairs, start);
    std::vector<Pair> members(s.pairs.begin() + ptrdiff_t(start), s.pairs.end());
    s.pairs.resize(start);
    return visit_regex_match(s, std::move(members), *found);
  }

  auto par_open = [&] {
    return !s.groupings.empty() && s.groupings.back().rule == &PAR && !s.groupings.back().interrupted;
  };
  if (par_open()) return std::monostate{};
  if (!s.groupings.empty()) {
    std::vector<Pair> members(s.pairs.begin() + ptrdiff_t(start), s.pairs.end());
    s.pairs.resize(start);
    for (size_t finished = 0; !s.groupings.empty() && !par_open(); ++finished) {
      if (finished == kMaxGroupings) return grouping_depth_exceeded(lanyx_syntax::Span::detached());
      auto done = finish_innermost_grouping(s);
      if (!done) return done;
    }
    start = s.pairs.size();
    s.pairs.insert(s.pairs.end(), members.begin(), members.end());
  }
  bool has_par = std::find(s.rules.begin(), s.rules.end(), &PAR) != s.rules.end();
  if (s.groupings.empty() && has_par) s.groupings.push_back(Grouping{start, &PAR});
  return std::monostate{};
}

}  // namespace lanyx_library::realize
