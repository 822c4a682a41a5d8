// Joining the cites of one citation: grouping cites by author, collapsing
// years and year suffixes, and ranges of citation numbers.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "run.hpp"

namespace lanyx_csl::detail {
namespace {

constexpr const char* kCollapseEnDash = "\xe2\x80\x93";

bool numeric(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// Whether a cite shows its citation number: only such cites form ranges.
bool shows_number(const Node& n) {
  if (n.meta && n.meta->kind == MetaTag::CitationNumber) return true;
  return std::any_of(n.children.begin(), n.children.end(), shows_number);
}

void push(Node& out, Node n, const std::string& delimiter) {
  if (!out.children.empty() && !delimiter.empty()) out.children.push_back(Node::delim(delimiter));
  out.children.push_back(std::move(n));
}

Node join_numbers(const Context& ctx, std::vector<CiteOut>& cites) {
  const std::string& delim = ctx.layout.delimiter;
  std::string after = ctx.after_collapse_delimiter.value_or(delim);
  Node out;
  size_t k = 0;
  bool last_collapsed = false;
  while (k < cites.size()) {
    size_t j = k;
    auto rangeable = [&](const CiteOut& c) { return c.plain && numeric(c.number) && shows_number(c.node); };
    if (rangeable(cites[k])) {
      while (j + 1 < cites.size() && rangeable(cites[j + 1]) && cites[j + 1].number.size() < 19 &&
             cites[j].number.size() < 19 && std::stoll(cites[j + 1].number) == std::stoll(cites[j].number) + 1)
        j++;
    }
    std::string d = last_collapsed ? after : delim;
    if (j - k >= 2) {
      Node range;
      range.children.push_back(std::move(cites[k].node));
      range.children.push_back(Node::leaf(kCollapseEnDash));
      range.children.push_back(std::move(cites[j].node));
      push(out, std::move(range), d);
      last_collapsed = true;
    } else {
      for (size_t m = k; m <= j; m++) {
        push(out, std::move(cites[m].node), m == k ? d : delim);
      }
      last_collapsed = false;
    }
    k = j + 1;
  }
  return out;
}

std::string strip_suffix(const CiteOut& c) {
  if (!c.suffix.empty() && c.year.size() >= c.suffix.size() &&
      c.year.compare(c.year.size() - c.suffix.size(), c.suffix.size(), c.suffix) == 0)
    return c.year.substr(0, c.year.size() - c.suffix.size());
  return c.year;
}

}  // namespace

Node join_cites(const Context& ctx, std::vector<CiteOut>& cites) {
  const std::string& delim = ctx.layout.delimiter;
  if (ctx.collapse == "citation-number") return join_numbers(ctx, cites);
  bool grouping = !ctx.collapse.empty() || ctx.cite_group_delimiter;
  if (!grouping) {
    Node out;
    for (auto& c : cites) push(out, std::move(c.node), delim);
    return out;
  }
  // Cites with the same names move together, behind the first of them.
  // Cites without names group only to share a year ("1965a, b").
  bool suffix_mode = ctx.collapse == "year-suffix" || ctx.collapse == "year-suffix-ranged";
  // The first group of each names, looked up by them: a citation of many
  // authors groups in one pass.
  std::vector<std::vector<size_t>> groups;
  std::unordered_map<std::string_view, size_t> group_of;
  for (size_t k = 0; k < cites.size(); k++) {
    if (!cites[k].names.empty() || (suffix_mode && !cites[k].suffix.empty())) {
      auto found = group_of.find(cites[k].names);
      if (found != group_of.end()) {
        groups[found->second].push_back(k);
        continue;
      }
    }
    group_of.emplace(cites[k].names, groups.size());
    groups.push_back({k});
  }
  bool collapsing = !ctx.collapse.empty();
  bool suffixes = ctx.collapse == "year-suffix" || ctx.collapse == "year-suffix-ranged";
  // Cites of a group are joined with ", " unless the style says otherwise;
  // what follows a collapsed group takes the after-collapse delimiter (the
  // layout's unless the style sets one). Year suffixes take the group's
  // delimiter where the style sets one and no delimiter of their own
  // ("2000a, b"), else the layout's.
  std::string group_delim = ctx.cite_group_delimiter.value_or(", ");
  std::string after = ctx.after_collapse_delimiter.value_or(delim);
  std::string suffix_delim = ctx.year_suffix_delimiter.value_or(ctx.cite_group_delimiter.value_or(delim));
  Node out;
  bool prev_multi = false;
  for (auto& g : groups) {
    Node group;
    // Whether the cite before ended a run of collapsed year suffixes.
    bool after_suffixes = false;
    for (size_t m = 0; m < g.size(); m++) {
      CiteOut& c = cites[g[m]];
      if (m == 0) {
        group.children.push_back(std::move(c.node));
        continue;
      }
      CiteOut& p = cites[g[m - 1]];
      if (suffixes && !c.suffix.empty() && c.plain && p.plain && strip_suffix(c) == strip_suffix(p)) {
        after_suffixes = true;
        // "2000a, b": only the suffix of a cite of the same year; with
        // ranges, three or more consecutive suffixes become "a–c".
        if (ctx.collapse == "year-suffix-ranged") {
          size_t end = m;
          auto next_of = [&](size_t x, size_t y) {
            const CiteOut& a = cites[g[x]];
            const CiteOut& b = cites[g[y]];
            return a.suffix.size() == 1 && b.suffix.size() == 1 && b.suffix[0] == a.suffix[0] + 1 && b.plain &&
                   strip_suffix(a) == strip_suffix(b);
          };
          while (end + 1 < g.size() && next_of(end, end + 1)) end++;
          if (next_of(m - 1, m) && end > m) {
            Node tagged;
            tagged.children.push_back(Node::leaf(cites[g[end]].suffix));
            tagged.meta = cites[g[end]].node.meta;
            group.children.push_back(Node::leaf(kCollapseEnDash));
            group.children.push_back(std::move(tagged));
            m = end;
            continue;
          }
        }
        Node sfx = Node::leaf(c.suffix);
        Node tagged;
        tagged.children.push_back(std::move(sfx));
        tagged.meta = c.node.meta;
        group.children.push_back(Node::delim(suffix_delim));
        group.children.push_back(std::move(tagged));
        continue;
      }
      // A locator ends its cite with a number of its own, and a run of year
      // suffixes is a collapsed group of its own: the next year of the
      // group stands the after-collapse delimiter apart, or it would read
      // as another page ("1999, 328; 2000, 475") or as one more year of
      // the run ("2000a–e; 2001").
      group.children.push_back(Node::delim(p.locator || after_suffixes ? after : group_delim));
      after_suffixes = false;
      // A cite that shows nothing beside its names (an undated work in a
      // style without a term for "no date") is shown whole: a cite never
      // vanishes and leaves its delimiter behind.
      if (collapsing && !c.year.empty()) {
        Node year;
        year.children.push_back(std::move(c.without_names));
        year.meta = c.node.meta;
        group.children.push_back(std::move(year));
      } else {
        group.children.push_back(std::move(c.node));
      }
    }
    push(out, std::move(group), out.children.empty() ? delim : (prev_multi && collapsing ? after : delim));
    prev_multi = g.size() > 1;
  }
  return out;
}

}  // namespace lanyx_csl::detail
