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
    if (cit.add_names || cit.add_givenname) {
      bool primary = cit.givenname_rule.rfind("primary-name", 0) == 0;
      int max_level = !cit.add_givenname ? 0 : cit.givenname_rule.find("with-initials") != std::string::npos ? 1 : 2;
      // How many names the set's cites could show at most.
      int most = 0;
      for (size_t i : set) {
        Cite c = run.make_cite(i, false, run.locale);
        render_layout(c, cit.layout, false);
        most = std::max(most, c.first_names_total - c.first_names_shown);
      }
      int max_extra = cit.add_names ? std::min(most, kMaxDisambiguationPasses) : 0;
      size_t base = distinct(texts, set);
      size_t best = base;
      std::vector<Disamb> best_dis;
      for (size_t i : set) best_dis.push_back(run.items[i].dis);
      for (int extra = 0; extra <= max_extra && best < set.size(); extra++) {
        for (size_t i : set) {
          run.items[i].dis.extra_names = extra;
          run.items[i].dis.name_levels.clear();
        }
        refresh(set);
        size_t now = distinct(texts, set);
        // Given names are expanded name by name, each only when it tells
        // more cites apart.
        int names = primary ? 1 : std::min(extra + 1 + 2, kMaxDisambiguationPasses);
        for (int k = 0; k < names && now < set.size() && max_level > 0; k++) {
          for (int level = 1; level <= max_level; level++) {
            std::vector<Disamb> saved;
            for (size_t i : set) {
              saved.push_back(run.items[i].dis);
              auto& lv = run.items[i].dis.name_levels;
              if (lv.size() <= size_t(k)) lv.resize(size_t(k) + 1, 0);
              lv[size_t(k)] = level;
            }
            refresh(set);
            size_t after = distinct(texts, set);
            if (after > now) {
              now = after;
              break;
            }
            for (size_t m = 0; m < set.size(); m++) run.items[set[m]].dis = saved[m];
            refresh(set);
          }
        }
        if (now > best) {
          best = now;
          best_dis.clear();
          for (size_t i : set) best_dis.push_back(run.items[i].dis);
        }
      }
      for (size_t m = 0; m < set.size(); m++) run.items[set[m]].dis = best_dis[m];
      refresh(set);
      set = still_ambiguous(texts, set);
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
