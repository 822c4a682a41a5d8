// Pages printed as their text runs: each run with its absolute position (the
// run's left edge and baseline), in points rounded to 0.01, one per line.
#pragma once

#include <fmt/format.h>

#include <string>
#include <variant>

#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/item.hpp"

namespace lanyx::test_support {

// A length in points with at most two decimals and no trailing zeros.
inline std::string pt(double v) {
  std::string s = fmt::format("{:.2f}", v);
  if (s == "-0.00") s = "0.00";
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Appends the text runs of `frame`, placed at (dx, dy), to `out`.
inline void runs(const lanyx_library::layout::Frame& frame, double dx, double dy, std::string& out) {
  for (const auto& [pos, item] : frame.items()) {
    double x = dx + pos.x.to_pt(), y = dy + pos.y.to_pt();
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      runs(g->frame, x, y, out);
    } else if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      out += "(" + pt(x) + "," + pt(y) + ") " + std::string(t->text.view()) + "\n";
    }
  }
}

}  // namespace lanyx::test_support
