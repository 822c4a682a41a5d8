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

std::string history_label(size_t entry) {
  return entry + 1 < kHistoryLength ? fmt::format("run {}", entry + 1) : std::string("final");
}

std::string help_hint(std::string_view path) { return fmt::format("see {}{} for help", kDocsSite, path); }

TrackedIntrospector engine_introspector(const Engine& engine) { return engine.introspector(); }

namespace convergence_detail {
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

diag::Diagnostics analyze(const TrackedWorld& world, std::span<const Introspector* const> introspectors,
                          const std::vector<Sink::Record>& records) {
  auto timing = lanyx_timing::scope("analyze introspections");
  Sink sink;
  for (const Sink::Record& record : records) {
    if (auto warning = record->diagnose(world, introspectors)) sink.warn(std::move(*warning));
  }
  diag::Diagnostics warnings = std::move(sink).warnings();
  if (warnings.empty()) return {};
  diag::SourceDiagnostic summary =
      diag::SourceDiagnostic::warning(Span::detached(), "document did not converge within five attempts");
  summary.with_hints({fmt::format("see {} additional warning{} for more details", warnings.size(),
                                  warnings.size() == 1 ? "" : "s"),
                      help_hint("/help/convergence")});
  diag::Diagnostics out;
  out.push_back(std::move(summary));
  for (auto& w : warnings) out.push_back(std::move(w));
  return out;
}

std::string element_name_at(const Introspector& final_doc, Location loc) {
  auto found = final_doc.query_first(Selector::location(loc));
  return found ? std::string(found->elem().name()) : std::string("element");
}

// ---- Link anchors.

LinkAnchorIntrospection::Output LinkAnchorIntrospection::introspect(Engine&, const TrackedIntrospector& i) const {
  const std::string* anchor = tracked::link_anchor(i, location);
  if (!anchor) return std::nullopt;
  return *anchor;
}

diag::SourceDiagnostic LinkAnchorIntrospection::diagnose(const History<Output>& h) const {
  std::string name = element_name_at(*h.entries.back().first, location);
  diag::SourceDiagnostic d = diag::SourceDiagnostic::warning(
      span, fmt::format("link anchor assigned to the destination {} did not stabilize", name));
  d.with_hints({h.observed("anchors", [](const Output& o) { return o ? *o : std::string("none"); })});
  return d;
}

std::string LinkAnchorIntrospection::debug() const {
  return fmt::format("LinkAnchorIntrospection({}, {})", location.debug(), span.raw());
}

}  // namespace lanyx_library::introspection
