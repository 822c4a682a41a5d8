// Locations, locators and their script value.
#include "lanyx_library/introspection/location.hpp"
#include "lanyx_library/introspection/location_type.hpp"

#include <thread>

#include <fmt/format.h>

#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/locator.hpp"

namespace lanyx_library::introspection {

using lanyx_utils::hash::StableHasher;

// Gives elements their identity as 128-bit hashes. A `SplitLocator` derives inner locators from a
// key, a repetition index and its own local hash; a `Locator` mixes its local hash with that of
// the outer locator behind its link. The link is resolved on first use, once, and shared between
// threads, and a measuring link passes its anchor on in place of a hash. The resulting `Location`
// reaches scripts in an opaque box.
Location Location::variant(uint64_t n) const {
  StableHasher h;
  h.write_u128(hash);
  h.write_u64(n);
  return Location{h.finish128()};
}

std::string Location::debug(bool detailed) const {
  // The detailed form shows all 128 bits in hex, the short form the low 16 bits in decimal: a hash
  // ending in 0102 prints as 258.
  if (detailed) return fmt::format("Location({})", lanyx_utils::hex128(hash));
  return fmt::format("Location({})", uint64_t(hash & 0xffff));
}

namespace {
using namespace foundations;

class LocationBox final : public Bounds {
 public:
  explicit LocationBox(Location l) : loc(l) {}
  std::string debug() const override { return loc.debug(); }
  Str repr() const override { return Str("location(..)"); }
  const void* type_identity() const override { return &kIdentity; }
  bool dyn_eq(const Bounds& other) const override {
    // The identity is compared first, as the cast is valid only for another `LocationBox`.
    return other.type_identity() == &kIdentity && static_cast<const LocationBox&>(other).loc == loc;
  }
  Type dyn_ty() const override { return Type(&types::kLocation); }
  void dyn_hash(DynSink& h) const override {
    h.write_u64(kTypeId);
    h.write_u128(loc.hash);
  }
  // Its address is what identifies the type; the value is not used.
  static constexpr char kIdentity = 0;
  // Fixed for the location type, distinct from the other boxed types' words.
  static constexpr uint64_t kTypeId = 0x6c6f636174696f6eULL;  // "location"
  Location loc;
};
}  // namespace

Value location_value(Location loc) { return Value::dyn(Arc<Bounds>(new LocationBox(loc))); }

std::optional<Location> location_of(const Value& v) {
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &LocationBox::kIdentity) return std::nullopt;
  return static_cast<const LocationBox&>(*v.as_dyn()).loc;
}

}  // namespace lanyx_library::introspection

namespace lanyx_library::foundations {
CastInfo Cast<introspection::Location>::input() { return CastInfo::type(types::kLocation); }
diag::HintedResult<introspection::Location> Cast<introspection::Location>::from_value(Value v) {
  if (auto loc = introspection::location_of(v)) return *loc;
  return input().error(v);
}
}  // namespace lanyx_library::foundations

namespace lanyx_library::introspection {

// ---- Locators.

const Resolved& LocatorLink::resolve() const {
  for (;;) {
    // States are 0 for unresolved, 1 for being resolved and 2 for done. The acquire load pairs
    // with the release store of 2, so `resolved_` is fully visible once 2 is seen.
    uint8_t state = state_.load(std::memory_order_acquire);
    if (state == 2) return resolved_;
    // The one thread that moves 0 to 1 may write `resolved_`. The weak exchange can fail without
    // cause, which the loop absorbs.
    if (state == 0 && state_.compare_exchange_weak(state, 1, std::memory_order_acq_rel)) {
      try {
        if (outer_) {
          // Through the tracked reference: a memoised function that made
          // this link depends on the outer identity it saw.
          resolved_ = outer_->untracked().resolve();
          outer_->record(Locator::Call{}, resolved_);
        } else {
          resolved_ = Resolved::measuring(anchor_, span_);
        }
      } catch (...) {
        // Without this reset, waiting threads would spin forever on state 1; now the next caller
        // tries again.
        state_.store(0, std::memory_order_release);
        throw;
      }
      state_.store(2, std::memory_order_release);
      return resolved_;
    }
    // Another thread is resolving it (links are shared by parallel jobs).
    std::this_thread::yield();
  }
}

Resolved Locator::resolve() const {
  if (!link_) return Resolved::hashed(local_);
  const Resolved& outer = link_->resolve();
  // A measuring result is passed on unhashed and `local_` is dropped, because the lookup needs the
  // original anchor and span.
  if (outer.kind == Resolved::Kind::Measuring) return outer;
  StableHasher h;
  h.write_u128(local_);
  h.write_u128(outer.hash);
  return Resolved::hashed(h.finish128());
}

SplitLocator Locator::split() const { return SplitLocator(local_, link_); }

uint64_t& SplitLocator::slot(u128 key) {
  // The first key lives in plain members, so a locator that sees a single key never fills the map.
  // New keys start at 0.
  if (!has_first_) {
    has_first_ = true;
    first_key_ = key;
    first_count_ = 0;
  }
  if (first_key_ == key) return first_count_;
  return counts_[key];
}

// Never inserts; null means the key has not been counted yet.
const uint64_t* SplitLocator::find(u128 key) const {
  if (!has_first_) return nullptr;
  if (first_key_ == key) return &first_count_;
  auto it = counts_.find(key);
  return it == counts_.end() ? nullptr : &it->second;
}

Locator SplitLocator::inner_at(u128 key, uint64_t index) const {
  StableHasher h;
  // The index separates repetitions: one key at 0 and at 1 gives two different locators.
  h.write_u128(key);
  h.write_u64(index);
  h.write_u128(local_);
  return Locator(h.finish128(), link_);
}

SplitLocator SplitLocator::only(u128 key) const {
  SplitLocator out(local_, link_);
  if (const uint64_t* c = find(key)) out.slot(key) = *c;
  return out;
}

void SplitLocator::sync(u128 key, const SplitLocator& narrowed) {
  // Overwrites instead of adding, since `only` copied the count over: from 2, advanced to 5 in the
  // narrowed locator, it becomes 5 here.
  if (const uint64_t* c = narrowed.find(key)) slot(key) = *c;
}

}  // namespace lanyx_library::introspection
