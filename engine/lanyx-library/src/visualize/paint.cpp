// Hashes of paints, strokes and shapes (stand-ins, see the header).
#include "lanyx_library/visualize/paint.hpp"

namespace lanyx_library::visualize {

using lanyx_utils::hash::DynSink;
using lanyx_utils::hash::feed;

void Paint::hash_into(DynSink& h) const {
  h.write_discriminant(paint.index());
  switch (paint.index()) {
    case 0: foundations::Value::color(std::get<0>(paint)).hash(h); break;
    case 1: h.write_u128(std::get<1>(paint).data->digest()); break;
    default: h.write_u128(std::get<2>(paint).data->digest()); break;
  }
}

void FixedStroke::hash_into(DynSink& h) const {
  paint.hash_into(h);
  thickness.hash_into(h);
  h.write_discriminant(uint64_t(cap));
  h.write_discriminant(uint64_t(join));
  feed(h, dash);
  miter_limit.hash_into(h);
}

void Shape::hash_into(DynSink& h) const {
  h.write_discriminant(geometry.shape.index());
  switch (geometry.shape.index()) {
    case 0: std::get<0>(geometry.shape).hash_into(h); break;
    case 1: std::get<1>(geometry.shape).hash_into(h); break;
    default: feed(h, std::get<2>(geometry.shape)); break;
  }
  feed(h, fill);
  h.write_discriminant(uint64_t(fill_rule));
  feed(h, stroke);
}

}  // namespace lanyx_library::visualize
