// Tag hashing (stand-in, see the header).
#include "lanyx_library/introspection/location.hpp"

namespace lanyx_library::introspection {

void Tag::hash_into(lanyx_utils::hash::DynSink& h) const {
  h.write_discriminant(uint64_t(kind));
  if (kind == Kind::Start) {
    h.write_u128(lanyx_utils::hash::hash128(foundations::Value::content(elem)));
  } else {
    location.hash_into(h);
    h.write_u128(key);
  }
  h.write_u8(flags.indexed ? 1 : 0);
  h.write_u8(flags.pdf_tagged ? 1 : 0);
}

}  // namespace lanyx_library::introspection
