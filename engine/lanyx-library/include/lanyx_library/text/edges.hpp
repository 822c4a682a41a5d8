// Where the box around a line of text starts and ends: a metric of the font
// or a length measured upwards from the baseline.
#pragma once

#include <cstdint>
#include <variant>

#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::text {

enum class TopEdgeMetric : uint8_t { Ascender, CapHeight, XHeight, Baseline, Bounds };
enum class BottomEdgeMetric : uint8_t { Baseline, Descender, Bounds };

struct TopEdge {
  std::variant<TopEdgeMetric, layout::Length> v{TopEdgeMetric::CapHeight};
  friend bool operator==(const TopEdge&, const TopEdge&) = default;
};
struct BottomEdge {
  std::variant<BottomEdgeMetric, layout::Length> v{BottomEdgeMetric::Baseline};
  friend bool operator==(const BottomEdge&, const BottomEdge&) = default;
};

}  // namespace lanyx_library::text
