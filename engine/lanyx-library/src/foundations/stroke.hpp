// A stroke as far as the value model builds and reads one: a length plus a
// paint makes a stroke with every other part unset. The stroke type proper
// (folding, resolution, its own constructor) grows with the shapes.
#pragma once

#include <optional>

#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

class StrokeObject : public Bounds {
 public:
  std::optional<Value> paint;  // a colour, gradient or tiling
  std::optional<Length> thickness;
  std::optional<Str> cap, join;
  std::optional<std::optional<Value>> dash;  // unset, none, or a pattern
  std::optional<double> miter_limit;

  std::string debug() const override;
  Str repr() const override;
  const void* type_identity() const override;
  bool dyn_eq(const Bounds& other) const override;
  Type dyn_ty() const override;
  void dyn_hash(DynSink& h) const override;
};

Value make_stroke(Value paint, Length thickness);

}  // namespace lanyx_library::foundations
