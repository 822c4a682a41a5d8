// Line breaking: first fit, and the optimized search that minimises the sum
// of squared line costs, bounded by a cheap estimate of the same search.
#include <unicode/uchar.h>

#include <cmath>
#include <limits>

#include "inline_impl.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_layout::inline_ {

namespace {

// Fit tests allow this many raw units, so rounding never pushes a word down.
constexpr double kEpsilon = 1e-4;
// Stretch ratios are clamped to this range. The lower end must stay below -1, the smallest limit
// in BreakMetrics, so that a line with no shrink at all, whose ratio is minus infinity, still
// tests as overfull after clamping.
constexpr double kMinRatio = -2.0, kMaxRatio = 10.0;
// Slack for comparing cost totals with the bound, so rounding does not discard the very layout the
// bound came from.
constexpr double kBoundEpsilon = 0.001;
// Above the largest badness a stretched line can reach, 100 * 10^3 + 1 = 100,001.
constexpr double kOverfull = 1'000'001.0;

double nan0(double v) { return std::isnan(v) ? 0.0 : v; }

bool fits(Abs width, Abs available) { return width.get() <= available.get() + kEpsilon; }

}  // namespace

// Justified lines may shrink fully, to -1, but the estimate treats anything under -0.5 as
// overfull. Its sums are rough, so the margin makes it likelier that the chosen breaks still fit
// when rebuilt. Unjustified lines may not shrink.
BreakMetrics BreakMetrics::from(const ParConfig& config) {
  BreakMetrics m;
  m.lowest_ratio = config.justify ? -1.0 : 0.0;
  m.lowest_estimate_ratio = config.justify ? -0.5 : 0.0;
  double hw = config.font_size.get() * 0.33;
  m.hyphen_width_estimate = Abs::of(std::isfinite(hw) ? hw : 0.0);
  m.hyphen_cost = 135.0 * config.costs.hyphenation_or_default().get();
  m.runt_cost = 100.0 * config.costs.runt_or_default().get();
  return m;
}

// Up to 1 the ratio is the share of stretch or shrink used: 4 units short with 8 of stretch gives
// 0.5. Beyond 1, the space left after full stretch is split among the justifiables and measured in
// half font sizes: 20 short, stretch 8, 4 justifiables, size 10 gives 1 + (12 / 4) / 5 = 1.6.
double raw_ratio(const Preparation& p, size_t justifiables, Abs available, Abs line_width,
                 Abs stretch, Abs shrink) {
  double width = nan0(line_width.get());
  double delta = nan0(available.get() - width);
  if (std::abs(delta) < kEpsilon) delta = 0.0;
  double adjust = delta >= 0 ? stretch.get() : shrink.get();
  // The negated test also turns NaN into zero. Dividing by zero then gives an infinity, which the
  // branch below makes finite for short lines and the clamp for long ones.
  if (!(adjust > 0)) adjust = 0;
  double ratio = delta == 0 ? 0.0 : delta / adjust;
  if (std::isnan(ratio)) ratio = 0;
  if (ratio > 1.0) {
    double spread = (delta - stretch.get()) / double(std::max<size_t>(justifiables, 1));
    ratio = 1.0 + nan0(spread / (0.5 * p.config->font_size.get()));
  }
  return std::clamp(nan0(ratio), kMinRatio, kMaxRatio);
}

namespace {

struct Cost {
  double ratio, cost;
};

// A piece of fewer than 5 on either side of a hyphen raises its cost: 2 before and 3 after give
// edge 3 + 2 = 5, so 1.75 times the base cost. The runt cost applies when the line before a
// mandatory break holds no earlier break opportunity.
double penalties(const BreakMetrics& m, BreakKind kind, bool unbreakable, bool consecutive_dash) {
  double pen = 0;
  if (kind.is_mandatory() && unbreakable) pen += m.runt_cost;
  if (kind.is_hyphen()) {
    double edge = std::max(0, 5 - int(kind.before)) + std::max(0, 5 - int(kind.after));
    pen += m.hyphen_cost * (1.0 + 0.15 * edge);
  }
  if (consecutive_dash) pen += m.hyphen_cost;
  return pen;
}

// An overfull line costs the more the farther it runs over (`over`, in
// font sizes): were every overfull line alike, a line that must run over
// would take on the words before it as well, one line fewer, and run over
// the farther, into what stands beside the paragraph.
double badness(double ratio, double lowest, bool cubic, double over) {
  if (ratio < lowest) return kOverfull * (1.0 + over);
  if (cubic) {
    // The added 1 gives even a perfect line a cost, so fewer lines win among equals.
    double b = 100.0 * std::pow(std::abs(ratio), 3) + 1.0;
    return std::isnan(b) ? 1.0 : b;
  }
  // A line that ends at a mandatory break and is not justified may be short at no extra cost.
  return 1.0;
}

// How far a line of `line_width` runs past `available`, in font sizes.
double overrun(const Preparation& p, Abs available, Abs line_width) {
  double over = (line_width.get() - available.get()) / p.config->font_size.get();
  return std::isfinite(over) && over > 0 ? over : 0.0;
}

double square(double v) {
  double c = v * v;
  return std::isnan(c) ? 0.0 : c;
}

// Used by both the rebuilt estimate and the exact search, so the bound and the totals compared
// with it are in the same units.
Cost ratio_and_cost(const Preparation& p, const BreakMetrics& m, Abs width, const Line* prev,
                    const Line& line, BreakKind kind, bool unbreakable) {
  double ratio = raw_ratio(p, line.justifiables(), width, line.width, line.stretchability(),
                           line.shrinkability());
  bool cubic = ratio < 0 || !kind.is_mandatory() || line.justify;
  double bad = badness(ratio, m.lowest_ratio, cubic, overrun(p, width, line.width));
  bool dashes = prev && prev->dash && line.dash;
  return {ratio, square(bad + penalties(m, kind, unbreakable, dashes))};
}

}  // namespace

// `pending` holds the longest line from `start` found to fit so far. With breaks at 4, 9 and 15
// and room up to 9, the attempt 0..15 fails, 0..9 is committed, and 9..15 is built afresh.
std::vector<Line> linebreak_simple(Engine& engine, const Preparation& p, Abs width) {
  auto scope = lanyx_timing::scope("linebreak_simple");
  std::vector<Line> lines;
  size_t start = 0;
  std::optional<std::pair<Line, size_t>> pending;
  for_each_break(p, [&](size_t end, BreakKind kind) {
    const Line* prev = lines.empty() ? nullptr : &lines.back();
    Line line = make_line(engine, p, {start, end}, kind, prev);
    if (!fits(line.width, width) && pending) {
      lines.push_back(std::move(pending->first));
      start = pending->second;
      pending.reset();
      line = make_line(engine, p, {start, end}, kind, &lines.back());
    }
    // A piece too wide by itself is committed as it is, since no earlier break could help.
    if (kind.is_mandatory() || !fits(line.width, width)) {
      lines.push_back(std::move(line));
      start = end;
      pending.reset();
    } else {
      pending.emplace(std::move(line), end);
    }
  });
  return lines;
}

namespace {

// Prefix sums per byte of the paragraph text.
template <class T>
struct RunningSums {
  T total{};
  std::vector<T> sums;
  void push(T v) { total += v; }
  void pad_to(size_t n) {
    while (sums.size() < n) sums.push_back(total);
  }
  // The sum over the first i bytes. Widths 5 for bytes 0..2 and 3 for byte 2 are stored as 5, 5,
  // 8, so the range 2..3 gives 8 - 5 = 3.
  T at(size_t i) const { return i == 0 ? T{} : sums[std::min(i, sums.size()) - 1]; }
  T over(Range r) const { return at(r.end) - at(r.start); }
};

struct Estimates {
  RunningSums<Abs> widths, stretch, shrink;
  RunningSums<size_t> justifiables;
};

Estimates estimate(const Preparation& p) {
  Estimates e;
  size_t n = p.text.size();
  e.widths.sums.reserve(n);
  e.stretch.sums.reserve(n);
  e.shrink.sums.reserve(n);
  e.justifiables.sums.reserve(n);
  for (const auto& [range, item] : p.items) {
    if (const ShapedText* t = item.text()) {
      for (const ShapedGlyph& g : t->kept()) {
        e.widths.push(g.width());
        e.stretch.push(g.stretchability_abs());
        e.shrink.push(g.shrinkability_abs());
        e.justifiables.push(g.is_justifiable ? 1 : 0);
        size_t upto = g.range.end;
        e.widths.pad_to(upto);
        e.stretch.pad_to(upto);
        e.shrink.pad_to(upto);
        e.justifiables.pad_to(upto);
      }
    } else {
      // An item that covers no bytes still raises the total, which shows from the next byte
      // padded.
      e.widths.push(item.natural_width());
    }
    e.widths.pad_to(range.end);
    e.stretch.pad_to(range.end);
    e.shrink.pad_to(range.end);
    e.justifiables.pad_to(range.end);
  }
  return e;
}

// Runs the search on prefix sums instead of built lines, then builds just the winning lines and
// returns their exact cost. Infinity means one of them was overfull, which leaves the exact search
// unbounded.
double linebreak_optimized_approximate(const Preparation& p, Abs width, const BreakMetrics& m,
                                       const Estimates& est, Engine& engine) {
  auto scope = lanyx_timing::scope("linebreak_optimized_approximate");
  struct Entry {
    size_t pred;
    double total;
    size_t end;
    bool unbreakable;
    BreakKind kind;
  };
  std::vector<Entry> table{{0, 0, 0, false, BreakKind::mandatory()}};
  size_t active = 0, prev_end = 0;
  std::string_view text = p.text;
  for_each_break(p, [&](size_t end, BreakKind kind) {
    std::optional<Entry> best;
    for (size_t i = active; i < table.size(); ++i) {
      const Entry& pred = table[i];
      size_t start = pred.end;
      size_t trimmed = end;
      // Trailing white space does not count towards the line's width.
      while (trimmed > start) {
        auto [c, n] = decode_before(text, trimmed);
        if (!u_isUWhiteSpace(UChar32(c))) break;
        trimmed -= n;
      }
      Range r{start, trimmed};
      Abs w = est.widths.over(r);
      if (kind.is_hyphen()) w += m.hyphen_width_estimate;
      double ratio =
          raw_ratio(p, est.justifiables.over(r), width, w, est.stretch.over(r), est.shrink.over(r));
      bool unbreakable = start == prev_end;
      bool cubic = ratio < 0 || !kind.is_mandatory();
      double bad = badness(ratio, m.lowest_estimate_ratio, cubic, overrun(p, width, w));
      bool dashes = kind.is_hyphen() && pred.kind.is_hyphen();
      double cost = square(bad + penalties(m, kind, unbreakable, dashes));
      // Retires a start whose line is already overfull. It must be the first active one, because
      // the candidates are kept as one contiguous run of the table.
      if (ratio < m.lowest_ratio && i == active) active = i + 1;
      double total = pred.total + cost;
      // On a tie the later start wins, giving the shorter current line.
      if (!best || best->total >= total) best = Entry{i, total, end, unbreakable, kind};
    }
    // This is the index of the entry pushed next, so no later line can reach back across a
    // mandatory break.
    if (kind.is_mandatory()) active = table.size();
    if (best) table.push_back(*best);
    prev_end = end;
  });

  // The estimated layout, rebuilt exactly, bounds the exact search.
  std::vector<size_t> path;
  for (size_t i = table.size() - 1; i > 0; i = table[i].pred) path.push_back(i);
  double bound = 0;
  std::optional<Line> prev;
  // The path was collected from the end, so it is walked backwards: make_line needs the line
  // before.
  for (size_t k = path.size(); k-- > 0;) {
    const Entry& e = table[path[k]];
    Line line = make_line(engine, p, {table[e.pred].end, e.end}, e.kind, prev ? &*prev : nullptr);
    Cost c = ratio_and_cost(p, m, width, prev ? &*prev : nullptr, line, e.kind, e.unbreakable);
    if (c.ratio < m.lowest_ratio) return std::numeric_limits<double>::infinity();
    bound += c.cost;
    prev = std::move(line);
  }
  return bound;
}

// Each table entry is the cheapest way found to end a line at that break, with `pred` pointing to
// the entry before it. Entry 0 is a placeholder for the start of the text, and its empty line must
// not be passed on as a previous line.
std::vector<Line> linebreak_optimized_bounded(Engine& engine, const Preparation& p, Abs width,
                                              const BreakMetrics& m, double bound) {
  auto scope = lanyx_timing::scope("linebreak_optimized_bounded");
  struct Entry {
    size_t pred;
    double total;
    Line line;
    size_t end;
  };
  std::vector<Entry> table;
  table.push_back(Entry{0, 0, Line{}, 0});
  size_t active = 0, prev_end = 0;
  for_each_break(p, [&](size_t end, BreakKind kind) {
    std::optional<Entry> best;
    std::optional<double> lower;
    for (size_t i = active; i < table.size(); ++i) {
      const Entry& pred = table[i];
      // Skipping here saves building the line, the costly step.
      if (lower && pred.total + *lower > bound + kBoundEpsilon) continue;
      const Line* prev_line = i == 0 ? nullptr : &pred.line;
      Line line = make_line(engine, p, {pred.end, end}, kind, prev_line);
      bool unbreakable = pred.end == prev_end;
      Cost c = ratio_and_cost(p, m, width, prev_line, line, kind, unbreakable);
      if (c.ratio < m.lowest_ratio && i == active) active = i + 1;
      // Once a line has to stretch, later starts leave it shorter still, so its cost serves as a
      // minimum for them. Items of negative width break that reasoning, as dropping one makes the
      // line wider.
      if (c.ratio > 0 && !lower && !line.has_negative_width_items()) lower = c.cost;
      double total = pred.total + c.cost;
      if (total > bound + kBoundEpsilon) continue;
      if (!best || best->total >= total) best = Entry{i, total, std::move(line), end};
    }
    if (kind.is_mandatory()) active = table.size();
    if (best) table.push_back(std::move(*best));
    prev_end = end;
  });
  // Pruning can leave no entry that reaches the end of the text. The second run has an infinite
  // bound, which prunes nothing and cannot recurse again.
  if (table.back().end != p.text.size() && std::isfinite(bound))
    return linebreak_optimized_bounded(engine, p, width, m,
                                       std::numeric_limits<double>::infinity());
  std::vector<Line> lines;
  for (size_t i = table.size() - 1; i > 0; i = table[i].pred)
    lines.push_back(std::move(table[i].line));
  std::reverse(lines.begin(), lines.end());
  return lines;
}

}  // namespace

std::vector<Line> linebreak_optimized(Engine& engine, const Preparation& p, Abs width,
                                      const BreakMetrics& m) {
  auto scope = lanyx_timing::scope("linebreak_optimized");
  Estimates est = estimate(p);
  double bound = linebreak_optimized_approximate(p, width, m, est, engine);
  return linebreak_optimized_bounded(engine, p, width, m, bound);
}

}  // namespace lanyx_layout::inline_
