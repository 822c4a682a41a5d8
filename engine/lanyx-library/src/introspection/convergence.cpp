// The record mechanism's shared parts and the convergence analysis.
#include "lanyx_library/introspection/convergence.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_library::introspection {

namespace {
// The documentation site; the help pages live under "/help/".
constexpr std::string_view kDocsSite = "https://lanyx.dev";
}  // namespace

// Entries count from zero and labels from one, so entry 0 reads "run 1". Entry `kHistoryLength -
// 1`, and whatever lies past it, reads "final".
std::string history_label(size_t entry) {
  return entry + 1 < kHistoryLength ? fmt::format("run {}", entry + 1) : std::string("final");
}

std::string help_hint(std::string_view path) { return fmt::format("see {}{} for help", kDocsSite, path); }

TrackedIntrospector engine_introspector(const Engine& engine) { return engine.introspector(); }

bool operator==(const Introspection& a, const Introspection& b) { return *a == *b; }
void Introspection::hash_into(lanyx_utils::hash::DynSink& h) const { ptr_->dyn_hash(h); }

namespace convergence_detail {
// The engine, its sink and the trace live on this stack frame, so `f` has to copy out what it
// needs and must not keep a reference to the engine after it returns.
void with_fresh_engine(const TrackedWorld& world, const Introspector& introspector,
                       const std::function<void(Engine&)>& f) {
  // Whatever the re-run reports (warnings, delayed errors, its own records)
  // is dropped with this sink.
  Sink sink;
  Traced traced;
  Engine engine(world, world_library(world), TrackedIntrospector(introspector), TrackedTraced(traced),
                TrackedSink(sink), Route());
  f(engine);
}
}  // namespace convergence_detail

// Asks each record to diagnose itself against the introspectors and collects the warnings. When no
// record has one the result is empty; otherwise a summary goes in front of them, so three warnings
// give four diagnostics.
diag::Diagnostics analyze(const TrackedWorld& world, std::span<const Introspector* const> introspectors,
                          const std::vector<Introspection>& records) {
  auto timing = lanyx_timing::scope("analyze introspections");
  Sink sink;
  for (const Introspection& record : records) {
    if (auto warning = record->diagnose(world, introspectors)) sink.warn(std::move(*warning));
  }
  diag::Diagnostics warnings = std::move(sink).warnings();
  if (warnings.empty()) return {};
  diag::SourceDiagnostic summary =
      diag::SourceDiagnostic::warning(Span::detached(), "document did not converge within five attempts");
  // The count is read before the summary joins the list, so it covers only the warnings that
  // follow it. A count of one leaves the noun singular.
  summary.with_hints({fmt::format("see {} additional warning{} for more details", warnings.size(),
                                  warnings.size() == 1 ? "" : "s"),
                      help_hint("/help/convergence")});
  diag::Diagnostics out;
  out.push_back(std::move(summary));
  for (auto& w : warnings) out.push_back(std::move(w));
  return out;
}

}  // namespace lanyx_library::introspection
