// Dates: localized and non-localized forms, ranges, seasons and eras.
#include <algorithm>
#include <cstdio>

#include "render.hpp"

namespace lanyx_csl::detail {
namespace {

constexpr const char* kEnDash = "\xe2\x80\x93";

enum Unit { kDay = 0, kMonth = 1, kYear = 2 };

Unit unit_of(const std::string& name) { return name == "day" ? kDay : name == "month" ? kMonth : kYear; }

std::string two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// One part's text without affixes; "" when the date lacks it.
std::string part_text(Cite& c, const DatePartSpec& p, const DateParts& d, int season) {
  const LocaleChain& loc = *c.locale;
  if (p.name == "year") {
    if (!d.has_year) return {};
    int64_t y = d.year;
    // Years before the common era take the "bc" term and years of fewer
    // than four digits the "ad" term, in every form: the short form leaves
    // out the century only of a year that has one to spare, since "50AD"
    // for 950 would name another year.
    if (y < 0) return std::to_string(-y) + loc.term_text("bc", TermForm::Long, false);
    std::string s = std::to_string(y);
    if (p.form == "short" && y >= 1000) s = s.substr(s.size() - 2);
    if (y > 0 && y < 1000) s += loc.term_text("ad", TermForm::Long, false);
    return s;
  }
  if (p.name == "month") {
    int m = d.month;
    if (m >= 13 && m <= 16) season = m - 12, m = 0;
    if (m == 0) {
      if (season >= 1 && season <= 4) return loc.term_text("season-0" + std::to_string(season), TermForm::Long, false);
      return {};
    }
    if (p.form == "numeric") return std::to_string(m);
    if (p.form == "numeric-leading-zeros") return two(m);
    std::string s = loc.term_text("month-" + two(m), p.form == "short" ? TermForm::Short : TermForm::Long, false);
    return s;
  }
  if (d.day == 0 || d.month < 1 || d.month > 12) return {};
  if (p.form == "numeric-leading-zeros") return two(d.day);
  if (p.form == "ordinal") {
    if (loc.limit_day_ordinals() && d.day != 1) return std::to_string(d.day);
    std::string gender;
    if (const Term* t = loc.term("month-" + two(d.month), TermForm::Long)) gender = t->gender;
    return ordinal(loc, std::to_string(d.day), gender, false);
  }
  return std::to_string(d.day);
}

Node part_node(Cite& c, const DatePartSpec& p, const DateParts& d, int season, bool drop_suffix, bool drop_prefix,
               bool last_year = true) {
  std::string s = part_text(c, p, d, season);
  if (s.empty()) return Node{};
  if (p.name == "year" && last_year && !c.year_suffix_done && c.implicit_suffix && !c.dis.year_suffix.empty()) {
    s += c.dis.year_suffix;
    c.year_suffix_done = true;
  }
  Common common = p.common;
  if (drop_suffix) common.suffix.clear();
  if (drop_prefix) common.prefix.clear();
  return decorate(c, common, Node::leaf(s));
}

void add(Node& out, Node n, const std::string& delimiter) {
  if (n.empty()) return;
  if (!out.children.empty() && !delimiter.empty()) out.children.push_back(Node::leaf(delimiter));
  out.children.push_back(std::move(n));
}

bool has_part(const DateParts& d, Unit u) { return u == kYear ? d.has_year : u == kMonth ? d.month != 0 : d.day != 0; }

}  // namespace

std::string date_sort_key(const Date& d, bool year, bool month, bool day) {
  // Years are offset to sort negative ones first; seasons weigh nothing.
  auto one = [&](const DateParts& p, bool end) {
    // An open end lies after every closed one, so an open range follows
    // the single date and the closed ranges that share its start.
    if (end && p.has_year && p.year == 0 && p.month == 0 && p.day == 0) return std::string(16, '9');
    char b[48];
    std::snprintf(b, sizeof b, "%012lld%02d%02d", year ? (long long)(p.year + 100000000000LL) : 0LL,
                  month && p.month <= 12 ? p.month : 0, day ? p.day : 0);
    return std::string(b);
  };
  if (!d.start) return {};
  std::string s = one(*d.start, false);
  s += d.end ? one(*d.end, true) : s;
  return s;
}

Node render_date(Cite& c, const Element& e, Track& t) {
  t.called++;
  if (c.suppressed.count(e.variable)) return Node{};
  const Date* date = c.entry->date(e.variable);
  if (!date) return Node{};
  // A date counts as found only when it renders something.
  if (c.in_substitute > 0) c.used_in_substitute.insert(e.variable);
  if (c.sorting || !date->start) t.found++;
  if (!date->start) return c.sorting ? Node::leaf(date->literal) : decorate(c, e.common, Node::leaf(date->literal));

  // The parts to render, with the style's overrides on localized forms.
  std::vector<DatePartSpec> parts;
  std::string delimiter = e.delimiter;
  // A localized format's own formatting and text case, inside the calling
  // date's; its affixes are not allowed, so none are taken.
  Common format_common;
  if (!e.date_form.empty()) {
    const DateFormat* f = c.locale->date_format(e.date_form == "text");
    if (f) {
      delimiter = f->delimiter;
      format_common.fmt = f->common.fmt;
      format_common.text_case = f->common.text_case;
      for (auto& p : f->parts) {
        if (p.name == "day" && e.date_parts != "year-month-day") continue;
        if (p.name == "month" && e.date_parts == "year") continue;
        DatePartSpec spec = p;
        for (auto& o : e.parts)
          if (o.name == p.name) {
            if (!o.form.empty()) spec.form = o.form;
            if (o.has_range_delimiter) spec.range_delimiter = o.range_delimiter, spec.has_range_delimiter = true;
            // Each attribute the style sets overrides the locale's own; the
            // others stay as the locale has them.
            const FormatSpec& of = o.common.fmt;
            FormatSpec& sf = spec.common.fmt;
            if (of.font_style) sf.font_style = of.font_style;
            if (of.font_variant) sf.font_variant = of.font_variant;
            if (of.font_weight) sf.font_weight = of.font_weight;
            if (of.text_decoration) sf.text_decoration = of.text_decoration;
            if (of.vertical_align) sf.vertical_align = of.vertical_align;
            if (o.common.text_case != TextCase::None) spec.common.text_case = o.common.text_case;
            if (o.common.strip_periods) spec.common.strip_periods = true;
          }
        parts.push_back(std::move(spec));
      }
    }
  } else {
    parts = e.parts;
  }
  for (auto& p : parts)
    if (p.form.empty()) p.form = p.name == "month" ? "long" : "numeric";
  // A macro's sort key holds only the parts the date shows.
  if (c.sorting) {
    auto shows = [&](const char* name) {
      return std::any_of(parts.begin(), parts.end(), [&](const DatePartSpec& p) { return p.name == name; });
    };
    c.sort_date_seen = true;
    return Node::leaf(date_sort_key(*date, shows("year"), shows("month"), shows("day")));
  }

  const DateParts& s = *date->start;
  Node out;
  std::optional<DateParts> end = date->end;
  // An end of year 0 leaves the range open ("1987–").
  bool open_end = end && end->has_year && end->year == 0 && end->month == 0 && end->day == 0;
  if (open_end) end.reset();
  if (end && *end == s) end.reset();
  if (end && !end->has_year) end.reset();
  if (!end) {
    for (auto& p : parts) add(out, part_node(c, p, s, date->season, false, false), delimiter);
  } else {
    // The greatest unit in which the two ends differ is ranged with the
    // parts below it; the parts above it are shown once.
    Unit diff = s.year != end->year ? kYear : s.month != end->month ? kMonth : kDay;
    int lo = -1, hi = -1;
    for (int k = 0; k < int(parts.size()); k++)
      if (unit_of(parts[k].name) <= diff && (has_part(s, unit_of(parts[k].name)) || unit_of(parts[k].name) == diff)) {
        if (lo < 0) lo = k;
        hi = k;
      }
    if (lo < 0) {
      for (auto& p : parts) add(out, part_node(c, p, s, date->season, false, false), delimiter);
    } else {
      std::string range_delim = kEnDash;
      for (auto& p : parts)
        if (unit_of(p.name) == diff && p.has_range_delimiter) range_delim = p.range_delimiter;
      for (int k = 0; k < lo; k++) add(out, part_node(c, parts[k], s, date->season, false, false), delimiter);
      Node first, second;
      for (int k = lo; k <= hi; k++)
        add(first, part_node(c, parts[k], s, date->season, k == hi, false, false), delimiter);
      for (int k = lo; k <= hi; k++) add(second, part_node(c, parts[k], *end, 0, k == hi, k == lo), delimiter);
      Node run;
      run.children.push_back(std::move(first));
      run.children.push_back(Node::leaf(range_delim));
      run.children.push_back(std::move(second));
      // The suffix of the run's last part follows the whole range.
      run.suffix = parts[hi].common.suffix;
      add(out, std::move(run), delimiter);
      for (int k = hi + 1; k < int(parts.size()); k++)
        add(out, part_node(c, parts[k], s, date->season, false, false), delimiter);
    }
  }
  if (out.empty()) return Node{};
  t.found++;
  if (open_end) {
    std::string range_delim = kEnDash;
    for (auto& p : parts)
      if (p.name == "year" && p.has_range_delimiter) range_delim = p.range_delimiter;
    out.children.push_back(Node::leaf(range_delim));
  }
  return decorate(c, e.common, decorate(c, format_common, std::move(out)));
}

}  // namespace lanyx_csl::detail
