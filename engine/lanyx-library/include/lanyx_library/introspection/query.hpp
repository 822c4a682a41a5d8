// Queries: finding elements of the previous layout attempt's document by
// selector, and the four records through which such finds are observed.
#pragma once

#include <string>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/introspection/convergence.hpp"

namespace lanyx_library::introspection {

// "heading elements", "matching heading elements", "elements labelled `<x>`",
// "elements matching `...`": a selector as the query warnings name it.
std::string format_selector(const Selector& selector, std::string_view noun);

// The query warning: "{message} did not stabilize", with the list of numbers
// of elements when the last two differ.
diag::SourceDiagnostic format_convergence_warning(Span span, const History<uint64_t>& counts,
                                                  std::string_view message);

namespace query_detail {
// The fields of the selector-based records: the selector, then the span.
struct SelectorFields {
  Selector selector;
  Span span;
  void hash_fields(lanyx_utils::hash::DynSink& h) const {
    selector.hash_into(h);
    h.write_u64(span.raw());
  }
  friend bool operator==(const SelectorFields&, const SelectorFields&) = default;
};
}  // namespace query_detail

#define LANYX_QUERY_RECORD(Name, O, id, op)                                                          \
  struct Name : query_detail::SelectorFields {                                                       \
    using Output = O;                                                                                \
    static constexpr uint64_t kTypeId = id;                                                          \
    Output introspect(Engine&, const TrackedIntrospector& i) const { return tracked::op(i, selector); } \
    diag::SourceDiagnostic diagnose(const History<Output>& h) const;                                 \
    static u128 output_hash(const Output& o) { return answer_hash(o); }                              \
    std::string debug() const;                                                                       \
    friend bool operator==(const Name& a, const Name& b) {                                           \
      return static_cast<const query_detail::SelectorFields&>(a) ==                                  \
             static_cast<const query_detail::SelectorFields&>(b);                                    \
    }                                                                                                \
  };
// All elements matching a selector; the first of them; the only one, or the
// error.
LANYX_QUERY_RECORD(QueryIntrospection, ContentList, 0x7175657279ULL, query)
LANYX_QUERY_RECORD(QueryFirstIntrospection, std::optional<Content>, 0x7175657279666972ULL, query_first)
LANYX_QUERY_RECORD(QueryUniqueIntrospection, ContentOrError, 0x7175657279756e69ULL, query_unique)
#undef LANYX_QUERY_RECORD

// The only element carrying a label, or the error.
struct QueryLabelIntrospection {
  using Output = ContentOrError;
  Label label;
  Span span;

  static constexpr uint64_t kTypeId = 0x71756572796c6162ULL;
  Output introspect(Engine&, const TrackedIntrospector& i) const { return tracked::query_label(i, label); }
  diag::SourceDiagnostic diagnose(const History<Output>& h) const;
  static u128 output_hash(const Output& o) { return answer_hash(o); }
  void hash_fields(lanyx_utils::hash::DynSink& h) const;
  friend bool operator==(const QueryLabelIntrospection&, const QueryLabelIntrospection&) = default;
  std::string debug() const;
};

// The script function: the matching elements as an array, recorded.
diag::SourceResult<foundations::Array> query(Engine& engine, const foundations::TrackedContext& context, Span span,
                                            const Selector& selector);

// The native function record of `query`.
extern const foundations::NativeFuncData kQueryFunc;

}  // namespace lanyx_library::introspection
