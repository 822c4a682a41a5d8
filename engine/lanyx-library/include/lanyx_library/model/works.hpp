// The rendered citations and bibliographies of one document.
//
// In every layout attempt the show rules of citation groups and
// bibliographies ask for the `Works` of the document. Generation reads the
// bibliographies and citation groups of the previous attempt, assigns each
// citation to a bibliography, runs the citation processor once per
// bibliography (numbers continue across the bibliographies of one numbering
// group) and turns its output into content. It is memoised, so all show rules
// of one attempt share one run, and it leaves a record through which the
// convergence check warns when citations keep changing between attempts.
//
// Failures never fail generation as a whole: each citation group and each
// bibliography keeps either its result or the errors that stand in its place.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/text/lang.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library::model::bibliography {

using foundations::Content;
using introspection::Location;
using lanyx_syntax::Span;

struct RenderedEntry {
  Location location;  // where the entry's body is placed; citations link here
  std::optional<Content> prefix;
  Content body;
};

struct RenderedBibliography {
  std::vector<RenderedEntry> entries;  // in the processor's listing order
  bool hanging_indent = false;
};

class Works {
 public:
  using BibResult = std::variant<RenderedBibliography, diag::Diagnostics>;
  using CiteResult = std::variant<Content, diag::Diagnostics>;

  // The document's works over the previous attempt's introspector. Never
  // fails; the result type only leaves room for it.
  static diag::SourceResult<std::shared_ptr<const Works>> generate(Engine& engine, Span span);

  diag::SourceResult<const RenderedBibliography*> bibliography(Location loc, Span span) const;
  diag::SourceResult<Content> citation(Location loc, Span span) const;

  std::unordered_map<lanyx_utils::u128, BibResult, lanyx_utils::U128Hash> bibliographies;
  std::unordered_map<lanyx_utils::u128, CiteResult, lanyx_utils::U128Hash> citations;
  // Warnings a citation group gives when it is shown, by its location.
  std::unordered_map<lanyx_utils::u128, diag::Diagnostics, lanyx_utils::U128Hash> citation_warnings;
};

// The processor's locale code: "de-AT", "en".
std::string locale(const text::Lang& lang, const std::optional<text::Region>& region);

// How often the citation processor has run in this process; benchmarks and
// tests read it to see that cached generations are reused.
size_t processor_runs();
// The wall time spent generating, in seconds, summed over the process.
double generation_seconds();

// The record a generation leaves for the convergence check: it re-runs the
// query for bibliographies and citation groups against each attempt.
struct BibliographyIntrospection {
  using Output = introspection::ContentList;
  Span span;

  static constexpr uint64_t kTypeId = 0x6269626c696f6772ULL;
  Output introspect(Engine& engine, const TrackedIntrospector& i) const;
  diag::SourceDiagnostic diagnose(const introspection::History<Output>& h) const;
  void hash_fields(lanyx_utils::hash::DynSink& h) const { h.write_u64(span.raw()); }
  friend bool operator==(const BibliographyIntrospection&, const BibliographyIntrospection&) = default;
  std::string debug() const;
};

}  // namespace lanyx_library::model::bibliography

namespace lanyx_library::model::cite {
// The content that shows a located citation group, or its errors.
diag::SourceResult<foundations::Content> realize_group(const foundations::Content& group, Engine& engine);
}  // namespace lanyx_library::model::cite
