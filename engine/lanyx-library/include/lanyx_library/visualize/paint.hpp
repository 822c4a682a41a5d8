// Paints: what fills and strokes use, a colour, a gradient or a tiling.
#pragma once

#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::visualize {

using layout::Abs;

// A solid colour, a gradient or a tiling, in this order (the order is the
// hash discriminant).
struct Paint {
  std::variant<foundations::Color, foundations::Gradient, foundations::Tiling> paint;

  // The colour, gradient or tiling value that holds the same colour or record.
  foundations::Value into_value() const;
  // The same paint placed relative to its parent (a gradient or tiling is
  // copied; the paint itself is unchanged).
  Paint parent_relative() const;
  std::string repr() const;
  std::string debug() const;
  friend bool operator==(const Paint& a, const Paint& b);
  void hash_dyn(lanyx_utils::hash::DynSink& h) const;
  template <class H>
  void hash_into(H& h) const {
    if constexpr (std::is_base_of_v<lanyx_utils::hash::DynSink, H>) {
      hash_dyn(h);
    } else {
      lanyx_utils::hash::DynSinkOf<H> d(h);
      hash_dyn(d);
    }
  }
};
std::string debug_text(const Paint& p);
// Whether two paints draw alike. Script equality rounds colours to bytes and
// ignores a grey's alpha; drawing must not merge what it tells apart, so
// colours (also a gradient's stop colours) compare at full precision here.
bool same_rendering(const Paint& a, const Paint& b);
inline foundations::Value into_value(const Paint& p) { return p.into_value(); }

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

// A colour, gradient or tiling value.
template <>
struct Cast<visualize::Paint> {
  static CastInfo input() {
    return CastInfo::type(types::kColor) + CastInfo::type(types::kGradient) + CastInfo::type(types::kTiling);
  }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return v.is(Kind::Color) || v.is(Kind::Gradient) || v.is(Kind::Tiling); }
  static HintedResult<visualize::Paint> from_value(Value v);
};

}  // namespace lanyx_library::foundations
