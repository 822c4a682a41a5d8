// Introspection records and the convergence analysis.
//
// Contextual code observes the previous layout attempt's document through
// records: small immutable values saying what was asked and where. Each
// record type `R` provides
//   using Output = ...;                       // clonable, hashable
//   Output introspect(Engine&, const TrackedIntrospector&) const;
//   diag::SourceDiagnostic diagnose(const History<Output>&) const;
//   static constexpr uint64_t kTypeId;        // distinct per record type
//   void hash_fields(DynSink&) const;         // fields in declared order
//   friend bool operator==(const R&, const R&);
//   std::string debug() const;
// and optionally `static u128 output_hash(const Output&)` where the generic
// stable hash of the output is not the one that compares observations.
//
// `introspect(engine, record)` computes the output over the engine's tracked
// introspector, then stores the record, type-erased and shared, in the
// engine's sink. When the fifth layout attempt is still not stable, the
// compile pipeline calls `analyze` with the six introspectors (the empty one,
// then those of attempts 1 to 5) and the fifth attempt's records; each record
// is re-run against every introspector, and those whose last two outputs
// differ yield warnings under one summary warning.
//
// Records are immutable and shared by reference count; `analyze` runs on the
// compile pipeline's thread and never fails.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_library/introspection/introspector.hpp"

namespace lanyx_library::introspection {

using lanyx_syntax::Span;

inline constexpr size_t kHistoryLength = 6;

// "run 1" to "run 5" for entries 0 to 4, "final" for entry 5.
std::string history_label(size_t entry);

// The six (introspector, output) pairs of one record, in attempt order, with
// the hashes the outputs are compared by.
template <class O>
struct History {
  std::vector<std::pair<const Introspector*, O>> entries;
  std::vector<u128> hashes;

  // What the last attempt saw equals what the final document shows.
  bool converged() const { return hashes[4] == hashes[5]; }

  // The hint listing the observations: "the following {noun} were observed:"
  // and one line per entry.
  template <class F>
  std::string observed(std::string_view noun, F&& render) const {
    std::string out = "the following " + std::string(noun) + " were observed:";
    for (size_t i = 0; i < entries.size(); ++i) {
      out += "\n- " + history_label(i) + ": " + render(entries[i].second);
    }
    return out;
  }
};

namespace convergence {
// A record, type-erased; `Introspection` (engine.hpp) shares one.
class Bounds {
 public:
  virtual ~Bounds() = default;
  virtual std::string debug() const = 0;
  virtual const void* type_identity() const = 0;
  // The convergence check over the world and the six introspectors.
  virtual std::optional<diag::SourceDiagnostic> diagnose(const TrackedWorld& world,
                                                        std::span<const Introspector* const> introspectors) const = 0;
  // False for a record of another type, else field-wise equality.
  virtual bool dyn_eq(const Bounds& other) const = 0;
  // The record type's identity word, then its fields.
  virtual void dyn_hash(lanyx_utils::hash::DynSink& h) const = 0;

  friend bool operator==(const Bounds& a, const Bounds& b) { return a.dyn_eq(b); }
  void hash_into(lanyx_utils::hash::DynSink& h) const { dyn_hash(h); }

 protected:
  Bounds() = default;
  Bounds(const Bounds&) = default;
  Bounds& operator=(const Bounds&) = default;
};
}  // namespace convergence

// The tracked introspector an engine observes through.
TrackedIntrospector engine_introspector(const Engine& engine);

namespace convergence_detail {
// Runs `f` with a fresh engine over the world and its library, with the
// introspector untracked, an empty sink and a root route.
void with_fresh_engine(const TrackedWorld& world, const Introspector& introspector,
                       const std::function<void(Engine&)>& f);

template <class R>
u128 output_hash(const typename R::Output& o) {
  if constexpr (requires { R::output_hash(o); }) {
    return R::output_hash(o);
  } else {
    return lanyx_utils::hash::hash128(o);
  }
}

template <class R>
class Record final : public convergence::Bounds {
 public:
  explicit Record(R r) : record(std::move(r)) {}
  std::string debug() const override { return record.debug(); }
  const void* type_identity() const override { return &kIdentity; }
  std::optional<diag::SourceDiagnostic> diagnose(const TrackedWorld& world,
                                                std::span<const Introspector* const> introspectors) const override {
    History<typename R::Output> history;
    for (const Introspector* i : introspectors) {
      with_fresh_engine(world, *i, [&](Engine& engine) {
        history.entries.emplace_back(i, record.introspect(engine, engine_introspector(engine)));
      });
      history.hashes.push_back(output_hash<R>(history.entries.back().second));
    }
    if (history.converged()) return std::nullopt;
    return record.diagnose(history);
  }
  bool dyn_eq(const convergence::Bounds& other) const override {
    return other.type_identity() == &kIdentity && static_cast<const Record&>(other).record == record;
  }
  void dyn_hash(lanyx_utils::hash::DynSink& h) const override {
    h.write_u64(R::kTypeId);
    record.hash_fields(h);
  }

  static constexpr char kIdentity = 0;
  R record;
};
}  // namespace convergence_detail

// Computes the record's output over the engine's introspector, then stores
// the record in the engine's sink.
template <class R>
typename R::Output introspect(Engine& engine, R record) {
  typename R::Output out = record.introspect(engine, engine_introspector(engine));
  sink_introspection(engine.sink, std::make_shared<convergence_detail::Record<R>>(std::move(record)));
  return out;
}

// Stores a record whose output was computed some other way.
template <class R>
void record_introspection(Engine& engine, R record) {
  sink_introspection(engine.sink, std::make_shared<convergence_detail::Record<R>>(std::move(record)));
}

// The warnings about records whose observation did not settle: none when
// every record converged, else the summary warning followed by one warning
// per distinct (span, message).
diag::Diagnostics analyze(const TrackedWorld& world, std::span<const Introspector* const> introspectors,
                          const std::vector<Introspection>& records);

// The address of a help page on the documentation site: "see {} for help".
std::string help_hint(std::string_view path);

}  // namespace lanyx_library::introspection
