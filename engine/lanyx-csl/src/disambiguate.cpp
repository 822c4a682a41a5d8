// Disambiguation of cites that render alike, in each form their position
// gives them: given names expanded and names added, the disambiguate
// condition, then year suffixes in bibliography order. Each step is tried on
// a whole ambiguous set and kept only when it tells more cites apart; the
// bibliography then shows the names that told the cites apart.
#include <algorithm>
#include <functional>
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

bool sets_subsequent(const NameOptions& o) { return o.et_al_subsequent_min || o.et_al_subsequent_use_first; }

bool names_set_subsequent(const StyleData& style, const Elements& els, int depth) {
  if (depth > 32) return false;
  for (auto& e : els) {
    if (e.kind == Element::Names && sets_subsequent(e.name_opts)) return true;
    if (!e.macro.empty() && names_set_subsequent(style, style.macros[e.macro_index], depth + 1)) return true;
    if (names_set_subsequent(style, e.children, depth + 1)) return true;
    for (auto& b : e.branches)
      if (names_set_subsequent(style, b.children, depth + 1)) return true;
    if (e.substitute && names_set_subsequent(style, *e.substitute, depth + 1)) return true;
  }
  return false;
}

// Whether subsequent cites may show fewer names than first ones.
bool shortens_subsequent(const StyleData& style) {
  return sets_subsequent(style.name_opts) || sets_subsequent(style.citation.name_opts) ||
         names_set_subsequent(style, style.citation.layout.children, 0);
}

}  // namespace

void disambiguate(Run& run) {
  const Context& cit = run.style->citation;
  bool any = cit.add_names || cit.add_givenname || cit.add_year_suffix || run.style->uses_disambiguate;
  if (!any || run.items.empty()) return;
  size_t n = run.items.size();
  // The forms a cite may take: a cite is ambiguous when any of them matches
  // another item's cite in the same form, whether or not that form occurs
  // in the document. Ibid forms point at the cite before them and are never
  // ambiguous.
  std::vector<uint8_t> forms{kFirst};
  if (shortens_subsequent(*run.style) || run.style->uses_position) forms.push_back(kSubsequent);
  if (run.style->uses_near_note) forms.push_back(kSubsequent | kNearNote);
  std::vector<std::string> texts(n);
  // The passes try a state, then go back to the one before: a cite's text
  // depends only on its item's state and its position, so each pair is
  // rendered once.
  struct Seen {
    uint8_t position;
    Disamb dis;
    std::string text;
  };
  std::vector<std::vector<Seen>> rendered(n);
  uint8_t position = kFirst;
  auto refresh = [&](const std::vector<size_t>& set) {
    for (size_t i : set) {
      const Disamb& d = run.items[i].dis;
      auto& seen = rendered[i];
      auto hit =
          std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.position == position && s.dis == d; });
      if (hit == seen.end()) {
        seen.push_back({position, d, run.cite_text(i, nullptr, position)});
        hit = seen.end() - 1;
      }
      texts[i] = hit->text;
    }
  };
  std::vector<size_t> all(n);
  for (size_t i = 0; i < n; i++) all[i] = i;
  // Given names are expanded across all cites (not only ambiguous ones)
  // under the global rules: a name that looks like another person's name
  // takes initials, or its full given names when initials do not tell
  // them apart. Every name a cite shows counts, in every list and in what
  // a substitute shows, each by its place among the names the cite shows.
  if (cit.add_givenname && cit.givenname_rule != "by-cite") {
    bool primary = cit.givenname_rule.rfind("primary-name", 0) == 0;
    int max_level = cit.givenname_rule.find("with-initials") != std::string::npos ? 1 : 2;
    struct Use {
      size_t item, at;
      std::string initials;
    };
    std::map<std::string, std::map<std::string, std::vector<Use>>> by_form;
    std::vector<Cite::ShownName> shown;
    for (size_t i = 0; i < n; i++) {
      shown.clear();
      Cite c = run.make_cite(i, false, run.locale);
      c.shown_names = &shown;
      render_layout(c, cit.layout, false);
      for (size_t k = 0; k < shown.size() && (!primary || k == 0) && k < size_t(kMaxDisambiguationPasses); k++) {
        const Name& nm = *shown[k].name;
        // "J. J." and "J.J." are one person.
        std::string given;
        for (char ch : nm.given)
          if (ch != '.' && ch != ' ') given += ch;
        std::string person = nm.literal + "\x1f" + nm.family + "\x1f" + given;
        by_form[shown[k].plain][person].push_back({i, k, std::move(shown[k].initials)});
      }
    }
    for (auto& [form, persons] : by_form) {
      if (persons.size() < 2) continue;
      std::map<std::string, int> initials;
      for (auto& [person, uses] : persons) initials[uses[0].initials]++;
      for (auto& [person, uses] : persons) {
        bool initials_shared = initials[uses[0].initials] > 1;
        // Initials that do not tell the persons apart are no help.
        int level = !initials_shared ? 1 : max_level == 2 ? 2 : 0;
        if (level == 0) continue;
        for (auto& use : uses) {
          auto& lv = run.items[use.item].dis.name_levels;
          if (lv.size() <= use.at) lv.resize(use.at + 1, 0);
          lv[use.at] = std::max(lv[use.at], level);
        }
      }
    }
  }

  // Sets of items whose cites in the current form read alike, each in
  // bibliography order.
  auto alike_sets = [&]() {
    refresh(all);
    std::map<std::string, std::vector<size_t>> groups;
    for (size_t pos = 0; pos < n; pos++) groups[texts[run.bib_order[pos]]].push_back(run.bib_order[pos]);
    std::vector<std::vector<size_t>> out;
    for (auto& [text, members] : groups)
      if (members.size() > 1) out.push_back(std::move(members));
    return out;
  };

  // Names added and given names expanded, on one set of alike cites.
  // Returns the cites still alike.
  auto add_names = [&](std::vector<size_t> set) {
    bool primary = cit.givenname_rule.rfind("primary-name", 0) == 0;
    int max_level = !cit.add_givenname ? 0 : cit.givenname_rule.find("with-initials") != std::string::npos ? 1 : 2;
    // How many names the set's cites could show at most.
    // and how many names they show, in all their lists.
    int most = 0, shown = 0;
    for (size_t i : set) {
      Cite c = run.make_cite(i, false, run.locale);
      c.position = position;
      render_layout(c, cit.layout, false);
      most = std::max(most, c.first_names_total - c.first_names_shown);
      shown = std::max(shown, int(c.names_rendered));
    }
    int max_extra = cit.add_names ? std::min(most, kMaxDisambiguationPasses) : 0;
    // Names are added step by step; a cite that a step tells apart keeps
    // that step's form, the others go on. Cites still alike at the end
    // keep the form of the last step that helped.
    std::map<size_t, Disamb> orig, last_good;
    for (size_t i : set) orig[i] = last_good[i] = run.items[i].dis;
    size_t prev = distinct(texts, set);
    for (int extra = 0; extra <= max_extra && set.size() > 1; extra++) {
      for (size_t i : set) {
        run.items[i].dis = orig[i];
        run.items[i].dis.extra_names = orig[i].extra_names + extra;
      }
      refresh(set);
      size_t now = distinct(texts, set);
      // Given names are expanded name by name, through every list the
      // cites show, each only when it tells more cites apart, and only in
      // the cites still alike: a cite already told apart keeps its names as
      // they are. Cites that initials leave alike go on to the full given
      // names of the same name ("J. Smith" is John and Jack Smith).
      std::vector<size_t> open = still_ambiguous(texts, set);
      int names = primary ? 1 : std::min(shown + extra, kMaxDisambiguationPasses);
      for (int k = 0; k < names && now < set.size() && max_level > 0; k++) {
        for (int level = 1; level <= max_level && !open.empty(); level++) {
          std::vector<Disamb> saved;
          for (size_t i : open) {
            saved.push_back(run.items[i].dis);
            auto& lv = run.items[i].dis.name_levels;
            if (lv.size() <= size_t(k)) lv.resize(size_t(k) + 1, 0);
            lv[size_t(k)] = std::max(lv[size_t(k)], level);
          }
          refresh(open);
          size_t after = distinct(texts, set);
          if (after > now) {
            now = after;
            open = still_ambiguous(texts, set);
            continue;
          }
          for (size_t m = 0; m < open.size(); m++) run.items[open[m]].dis = saved[m];
          refresh(open);
        }
      }
      if (now > prev) {
        for (size_t i : set) last_good[i] = run.items[i].dis;
        set = still_ambiguous(texts, set);
        prev = distinct(texts, set);
      }
    }
    for (size_t i : set) run.items[i].dis = last_good[i];
    refresh(set);
    return still_ambiguous(texts, set);
  };

  // Methods before year suffixes, in each form in turn: what one form's
  // cites needed holds in the others too.
  for (uint8_t form : forms) {
    position = form;
    for (auto& members : alike_sets()) {
      std::vector<size_t> set = members;
      if (set.size() > 1 && (cit.add_names || cit.add_givenname)) set = add_names(set);
      // The disambiguate condition comes before year suffixes: the text it
      // adds may tell some cites apart, and only those still alike take one.
      // It holds in this form, and in the later forms that read as this
      // one does. The style's branches that test it are tried in order,
      // each only for the cites the ones before left alike: a work its
      // title told apart shows no edition as well.
      if (set.size() > 1 && run.style->uses_disambiguate) {
        uint8_t bits = form_bit(form);
        if (form == kFirst && forms.size() == 1) bits |= form_bit(kSubsequent) | form_bit(kSubsequent | kNearNote);
        if (form == kSubsequent && !run.style->uses_near_note) bits |= form_bit(kSubsequent | kNearNote);
        std::vector<size_t> open = set;
        int branches = run.style->disambiguate_branches;
        for (int step = 1; step <= branches && open.size() > 1; step++) {
          // Each try renders the alike cites again: past a few branches,
          // the rest are turned on at once.
          if (step > kMaxDisambiguationPasses) step = branches;
          for (size_t i : open) {
            Disamb& d = run.items[i].dis;
            d.disambiguate |= bits;
            d.disambiguate_steps = std::max(d.disambiguate_steps, step);
          }
          refresh(open);
          open = still_ambiguous(texts, set);
        }
      }
    }
  }

  // Year suffixes, last: items whose cites are still alike in some form
  // take one each, in bibliography order over everything they are alike
  // with in any form.
  if (cit.add_year_suffix) {
    std::vector<size_t> root(n);
    for (size_t i = 0; i < n; i++) root[i] = i;
    std::function<size_t(size_t)> find = [&](size_t i) { return root[i] == i ? i : root[i] = find(root[i]); };
    for (uint8_t form : forms) {
      position = form;
      for (auto& set : alike_sets())
        for (size_t i : set) root[find(i)] = find(set[0]);
    }
    std::map<size_t, std::vector<size_t>> components;
    for (size_t pos = 0; pos < n; pos++) components[find(run.bib_order[pos])].push_back(run.bib_order[pos]);
    for (auto& [top, members] : components)
      if (members.size() > 1)
        for (size_t k = 0; k < members.size(); k++) run.items[members[k]].dis.year_suffix = year_suffix(k);
  }

  // The bibliography shows the detail that told the cites apart where its
  // own form would not: as many names as the cites came to show, and the
  // names the cites expanded at least as expanded. Only what disambiguation
  // changed counts, and the form that shows the fewest names.
  for (size_t i = 0; i < n; i++) {
    Disamb& d = run.items[i].dis;
    bool added = d.extra_names > 0;
    bool expanded = std::any_of(d.name_levels.begin(), d.name_levels.end(), [](int l) { return l > 0; });
    if (!added && !expanded) continue;
    int names = -1;
    std::vector<int> detail;
    for (uint8_t form : forms) {
      Cite c = run.make_cite(i, false, run.locale);
      c.position = form;
      render_layout(c, cit.layout, false);
      int shown = int(c.first_names_detail.size());
      names = names < 0 ? shown : std::min(names, shown);
      if (detail.size() < c.first_names_detail.size()) detail.resize(c.first_names_detail.size(), kFamilyOnly);
      for (size_t k = 0; k < c.first_names_detail.size(); k++)
        if (k < d.name_levels.size() && d.name_levels[k] > 0) detail[k] = std::max(detail[k], c.first_names_detail[k]);
    }
    if (added) d.bib_names = std::max(0, names);
    if (expanded) d.bib_detail = std::move(detail);
  }
}

}  // namespace lanyx_csl::detail
