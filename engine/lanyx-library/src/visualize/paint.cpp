// Paints: casts, equality, hashing, text forms and the parent-relative form.
#include "lanyx_library/visualize/paint.hpp"

#include "lanyx_library/visualize/gradient.hpp"
#include "lanyx_library/visualize/tiling.hpp"

namespace lanyx_library::visualize {

using foundations::Value;
using lanyx_utils::hash::DynSink;

// The indices follow the order of the variant's alternatives: 0 colour, 1 gradient, 2 tiling.
// `same_rendering` and `hash_dyn` switch on the same numbers, so a reordering has to reach all
// three.
Value Paint::into_value() const {
  switch (paint.index()) {
    case 0: return Value::color(std::get<0>(paint));
    case 1: return Value::gradient(std::get<1>(paint));
    default: return Value::tiling(std::get<2>(paint));
  }
}

// Builds a new paint and leaves this one as it is; a colour has nothing to be relative to and
// comes back as a copy.
Paint Paint::parent_relative() const {
  if (const auto* g = std::get_if<foundations::Gradient>(&paint)) return Paint{with_relative(*g, RelativeTo::Parent)};
  if (const auto* t = std::get_if<foundations::Tiling>(&paint))
    return Paint{with_relative(*t, RelativeTo::Parent)};
  return *this;
}

std::string Paint::repr() const { return into_value().repr().to_string(); }
std::string Paint::debug() const { return into_value().debug(); }
std::string debug_text(const Paint& p) { return p.debug(); }

bool operator==(const Paint& a, const Paint& b) { return a.into_value() == b.into_value(); }

// Colours and gradients are compared by their own `same_rendering`, whereas tilings fall back to
// plain equality. The index test comes first because `std::get` on `b` would throw if it held
// another alternative.
bool same_rendering(const Paint& a, const Paint& b) {
  if (a.paint.index() != b.paint.index()) return false;
  switch (a.paint.index()) {
    case 0:
      return std::get<0>(a.paint).same_rendering(std::get<0>(b.paint));
    case 1:
      return same_rendering(std::get<1>(a.paint), std::get<1>(b.paint));
    default:
      return a == b;
  }
}

// The index is written ahead of the contents so that the kind of paint takes part in the hash; a
// gradient adds its own kind before its data.
void Paint::hash_dyn(DynSink& h) const {
  h.write_discriminant(paint.index());
  switch (paint.index()) {
    case 0: std::get<0>(paint).hash_into(h); break;
    case 1:
      h.write_isize(std::get<1>(paint).kind);
      std::get<1>(paint).data->hash(h);
      break;
    default: std::get<2>(paint).data->hash(h); break;
  }
}

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

HintedResult<visualize::Paint> Cast<visualize::Paint>::from_value(Value v) {
  if (v.is(Kind::Color)) return visualize::Paint{v.as_color()};
  if (v.is(Kind::Gradient)) return visualize::Paint{v.as_gradient()};
  if (v.is(Kind::Tiling)) return visualize::Paint{v.as_tiling()};
  return input().error(v);
}

}  // namespace lanyx_library::foundations
