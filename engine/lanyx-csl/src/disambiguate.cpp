// Disambiguation of cites that render alike: names added, given names
// expanded, year suffixes in bibliography order, then the disambiguate
// condition. Each step is tried on a whole ambiguous set and kept only when
// it tells more cites apart.
#include <algorithm>
#include <map>

#include "run.hpp"

namespace lanyx_csl::detail {
namespace {

std::string year_suffix(size_t k) {
  std::string s;
  long v = long(k);
  while (v >= 0) {
    s.insert(s.begin(), char('a' + v % 26));
    v = v / 26 - 1;
  }
  return s;
}

size_t distinct(const std::vector<std::string>& texts, const std::vector<size_t>& set) {
  std::vector<std::string> t;
  for (size_t i : set) t.push_back(texts[i]);
  std::sort(t.begin(), t.end());
  return size_t(std::unique(t.begin(), t.end()) - t.begin());
}

// Items of `set` whose text is still shared with another item of the set.
std::vector<size_t> still_ambiguous(const std::vector<std::string>& texts, const std::vector<size_t>& set) {
  std::map<std::string, int> count;
  for (size_t i : set) count[texts[i]]++;
  std::vector<size_t> out;
  for (size_t i : set)
    if (count[texts[i]] > 1) out.push_back(i);
  return out;
}

}  // namespace

void disambiguate(Run& run) {
  const Context& cit = run.style->citation;
  bool any = cit.add_names || cit.add_givenname || cit.add_year_suffix || run.style->uses_disambiguate;
  if (!any || run.items.empty()) return;
  size_t n = run.items.size();
  std::vector<std::string> texts(n);
  auto refresh = [&](const std::vector<size_t>& set) {
    for (size_t i : set) texts[i] = run.cite_text(i, nullptr, kFirst);
  };
  std::vector<size_t> all(n);
  for (size_t i = 0; i < n; i++) all[i] = i;
  refresh(all);
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t pos = 0; pos < n; pos++) groups[texts[run.bib_order[pos]]].push_back(run.bib_order[pos]);
  for (auto& [text, members] : groups) {
    if (members.size() < 2) continue;
    std::vector<size_t> set = members;
    // Try a change on every item of the set; keep it when it separates more.
    auto attempt = [&](auto change, auto undo) {
      for (int pass = 0; pass < kMaxDisambiguationPasses && set.size() > 1; pass++) {
        size_t before = distinct(texts, set);
        std::vector<Disamb> saved;
        for (size_t i : set) saved.push_back(run.items[i].dis);
        bool changed = false;
        for (size_t i : set) changed = change(run.items[i].dis, i) || changed;
        if (!changed) break;
        refresh(set);
        size_t after = distinct(texts, set);
        if (after <= before) {
          for (size_t k = 0; k < set.size(); k++) run.items[set[k]].dis = saved[k];
          refresh(set);
          undo();
          break;
        }
        set = still_ambiguous(texts, set);
      }
    };
    if (cit.add_names) {
      attempt(
          [&](Disamb& d, size_t i) {
            Cite c = run.make_cite(i, false, run.locale);
            render_layout(c, cit.layout, false);
            if (c.first_names_shown >= c.first_names_total) return false;
            d.extra_names++;
            return true;
          },
          [] {});
    }
    if (cit.add_givenname && set.size() > 1) {
      bool primary = cit.givenname_rule.rfind("primary-name", 0) == 0;
      int max_level = cit.givenname_rule.find("with-initials") != std::string::npos ? 1 : 2;
      attempt(
          [&](Disamb& d, size_t) {
            if (primary) {
              if (d.name_levels.empty()) d.name_levels.push_back(0);
              if (d.name_levels[0] >= max_level) return false;
              d.name_levels[0]++;
              return true;
            }
            if (d.given_level >= max_level) return false;
            d.given_level++;
            return true;
          },
          [] {});
    }
    if (cit.add_year_suffix && set.size() > 1) {
      // Suffixes follow the bibliography order of the set.
      for (size_t k = 0; k < set.size(); k++) run.items[set[k]].dis.year_suffix = year_suffix(k);
      refresh(set);
      set = still_ambiguous(texts, set);
    }
    if (set.size() > 1 && run.style->uses_disambiguate) {
      for (size_t i : set) run.items[i].dis.disambiguate = true;
    }
  }
}

}  // namespace lanyx_csl::detail
