// The query function, the query records and their warnings.
#include "lanyx_library/introspection/query.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::introspection {

using foundations::Value;
using K = Selector::Kind;

// Runs element queries for scripts and explains those that do not settle. `query` and
// `resolve_unique` check the context, pass a record to `introspect` and convert the outcome to an
// array or a single location. When answers keep changing, the `diagnose` functions reduce each
// observed answer to a number of elements, and `format_convergence_warning` words the warning from
// these counts.
std::string format_selector(const Selector& s, std::string_view noun) {
  switch (s.kind()) {
    case K::Elem:
      // For a heading selector and the noun "elements" this gives "matching heading elements" with
      // filters and "heading elements" without.
      if (s.filters()) return fmt::format("matching {} {}", s.element().name(), noun);
      return fmt::format("{} {}", s.element().name(), noun);
    case K::Label: return fmt::format("{} labelled `{}`", noun, Value::label(s.the_label()).repr().view());
    default: return fmt::format("{} matching `{}`", noun, s.repr());
  }
}

diag::SourceDiagnostic format_convergence_warning(Span span, const History<uint64_t>& counts,
                                                  std::string_view message) {
  diag::SourceDiagnostic d = diag::SourceDiagnostic::warning(span, fmt::format("{} did not stabilize", message));
  // The counts are listed only when they differ. If they agree, the elements themselves changed,
  // and repeating one number would tell the user nothing.
  if (!counts.converged()) {
    d.with_hints({counts.observed("numbers of elements", [](uint64_t n) { return std::to_string(n); })});
  }
  return d;
}

namespace {
// Each entry reduced to a number of elements, compared by its stable hash.
template <class O, class F>
History<uint64_t> counted(const History<O>& h, F&& count) {
  History<uint64_t> out;
  for (const auto& [i, o] : h.entries) {
    uint64_t n = count(o);
    out.entries.emplace_back(i, n);
    // Filled in step with `entries`, one hash per count, so that convergence is judged on the
    // counts and not on the original answers.
    out.hashes.push_back(lanyx_utils::hash::hash128(n));
  }
  return out;
}
// Drops the error message, so no match and several matches both count as 0.
uint64_t is_content(const ContentOrError& o) { return o ? 1 : 0; }
diag::SourceDiagnostic unique_warning(const Selector& selector, Span span, const History<ContentOrError>& h) {
  return format_convergence_warning(span, counted(h, is_content),
                                    "query for a unique " + format_selector(selector, "element"));
}
}  // namespace

diag::SourceDiagnostic QueryIntrospection::diagnose(const History<Output>& h) const {
  History<uint64_t> counts = counted(h, [](const Output& o) { return uint64_t(o.size()); });
  std::string what = format_selector(selector, "elements");
  // Counts of 3 and 4 headings give "number of heading elements did not stabilize" with a list; 3
  // and 3 give "query for heading elements did not stabilize" without one.
  std::string message = counts.converged() ? "query for " + what : "number of " + what;
  return format_convergence_warning(span, counts, message);
}

diag::SourceDiagnostic QueryFirstIntrospection::diagnose(const History<Output>& h) const {
  // The count is 1 or 0 here, so the list appears when the element came or went, not when another
  // element took its place.
  return format_convergence_warning(span, counted(h, [](const Output& o) { return uint64_t(o ? 1 : 0); }),
                                    "query for the first " + format_selector(selector, "element"));
}

diag::SourceDiagnostic QueryUniqueIntrospection::diagnose(const History<Output>& h) const {
  return unique_warning(selector, span, h);
}

diag::SourceDiagnostic QueryLabelIntrospection::diagnose(const History<Output>& h) const {
  // The label is wrapped in a selector just to share the wording, which then reads "element
  // labelled" and the label.
  return unique_warning(Selector::label(label), span, h);
}

void QueryLabelIntrospection::hash_fields(lanyx_utils::hash::DynSink& h) const {
  h.write_u64(label.into_raw());
  h.write_u64(span.raw());
}

std::string QueryIntrospection::debug() const {
  return fmt::format("QueryIntrospection({}, {})", selector.debug(), span.raw());
}
std::string QueryFirstIntrospection::debug() const {
  return fmt::format("QueryFirstIntrospection({}, {})", selector.debug(), span.raw());
}
std::string QueryUniqueIntrospection::debug() const {
  return fmt::format("QueryUniqueIntrospection({}, {})", selector.debug(), span.raw());
}
std::string QueryLabelIntrospection::debug() const {
  return fmt::format("QueryLabelIntrospection({}, {})", Value::label(label).repr().view(), span.raw());
}

diag::SourceResult<foundations::Array> query(Engine& engine, const foundations::TrackedContext& context, Span span,
                                            const Selector& selector) {
  // Checked before `introspect`, so a call outside a suitable context fails at its span without
  // running a query.
  if (auto ok = foundations::context_introspect(context); !ok) return diag::at(span, ok.error());
  ContentList found = introspect(engine, QueryIntrospection{{selector, span}});
  foundations::Array out;
  for (const Content& c : found) out.push_back(Value::content(c));
  return out;
}

}  // namespace lanyx_library::introspection

namespace lanyx_library::foundations {
// Resolving a selector to one location needs the unique-query record, so it
// lives with the queries.
SourceResult<Location> LocatableSelector::resolve_unique(Engine& engine, const TrackedContext& context,
                                                         Span span) const {
  // A location is returned as it is, with no query and no context check, so it works without a
  // context and is not tested for existence.
  if (selector.kind() == Selector::Kind::Location) return selector.the_location();
  if (auto ok = context_introspect(context); !ok) return diag::at(span, ok.error());
  auto found = introspection::introspect(engine, introspection::QueryUniqueIntrospection{{selector, span}});
  // No match and several matches both arrive here as a message, which gets the span of the call.
  if (!found) return diag::at(span, diag::HintedString(std::move(found).error()));
  // An element that carries no location yields a default `Location` instead of an error.
  return found->location().value_or(Location{});
}
}  // namespace lanyx_library::foundations

namespace lanyx_library::introspection {

namespace {
diag::SourceResult<foundations::Array> query_native(Engine& engine, foundations::TrackedContext context, Span span,
                                                    foundations::LocatableSelector target) {
  // Unwraps the selector without resolving it, so unlike in `locate`, a location is queried like
  // any other selector and the result is an array.
  return query(engine, context, span, target.selector);
}
constexpr foundations::NativeParam kQueryParams[] = {
    foundations::native::required("target", "Can be an element function, a label, a location or a selector.")};
foundations::CastInfo array_output() { return foundations::CastInfo::type(foundations::types::kArray); }
}  // namespace

LANYX_NATIVE(kQueryFunc, query_native, kQueryParams, .file = "introspection/query", .name = "query",
             .title = "Query", .docs = "Finds elements in the document.", .qualified_name = "query",
             .build_returns = array_output, .contextual = true);

}  // namespace lanyx_library::introspection
