// Tag hashing and the location's script value (stand-ins, see the headers).
#include "lanyx_library/introspection/location.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/ty.hpp"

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

namespace {
using namespace foundations;

class LocationBox final : public Bounds {
 public:
  explicit LocationBox(Location l) : loc(l) {}
  std::string debug() const override { return fmt::format("Location({})", lanyx_utils::hex128(loc.hash)); }
  Str repr() const override { return Str("location(..)"); }
  const void* type_identity() const override { return &kIdentity; }
  bool dyn_eq(const Bounds& other) const override {
    return other.type_identity() == &kIdentity && static_cast<const LocationBox&>(other).loc == loc;
  }
  Type dyn_ty() const override { return Type(&types::kLocation); }
  void dyn_hash(DynSink& h) const override {
    h.write_u64(uint64_t(reinterpret_cast<uintptr_t>(&kIdentity)));
    h.write_u128(loc.hash);
  }
  static constexpr char kIdentity = 0;
  Location loc;
};
}  // namespace

Value location_value(Location loc) { return Value::dyn(Arc<Bounds>(new LocationBox(loc))); }

std::optional<Location> location_of(const Value& v) {
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &LocationBox::kIdentity) return std::nullopt;
  return static_cast<const LocationBox&>(*v.as_dyn()).loc;
}

}  // namespace lanyx_library::introspection
