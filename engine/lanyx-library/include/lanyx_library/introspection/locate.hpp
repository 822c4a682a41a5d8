// Where things are: `here`, `locate`, the location methods, the metadata
// element, positions as dictionaries, and the records through which page data
// of the previous layout attempt is read.
//
// Reads of page data never fail: a location the previous attempt did not lay
// out is on page 1 at (0pt, 0pt), without numbering, supplement, path or
// document. A read whose value kept changing leads to a warning after the
// last attempt, never an error.
#pragma once

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_syntax/path.hpp"

namespace lanyx_library::introspection {

// The element that embeds a value for queries to find.
#define LANYX_METADATA_FIELDS(F, E) \
  F(E, REQUIRED, value, "value", ::lanyx_library::foundations::Value, _, "The value to embed into the document.")
struct MetadataElem {
  LANYX_ELEMENT_PAYLOAD(MetadataElem, LANYX_METADATA_FIELDS)
};

// "page", "x", "y".
foundations::Dict position_dict(const PagedPosition& p);

// The location-based records: the location asked about, then the span that
// asked. Each `Kind` fixes the introspector operation, the output and the
// warning's words.
enum class LocationRecordKind : uint8_t { Page, Position, PageNumbering, PageSupplement, Path, Document };

template <LocationRecordKind K>
struct LocationRecord;

namespace locate_detail {
template <class Self, class O>
struct LocationRecordBase {
  using Output = O;
  Location location;
  Span span;
  void hash_fields(lanyx_utils::hash::DynSink& h) const {
    location.hash_into(h);
    h.write_u64(span.raw());
  }
  friend bool operator==(const LocationRecordBase&, const LocationRecordBase&) = default;
};
// The warning shared by the location records.
diag::SourceDiagnostic location_warning(Location loc, Span span, const Introspector& final_doc,
                                        std::string_view subject_template, std::string_view noun,
                                        const std::vector<std::string>& rendered);
}  // namespace locate_detail

#define LANYX_LOCATION_RECORD(Name, O, id)                                                 \
  struct Name : locate_detail::LocationRecordBase<Name, O> {                               \
    static constexpr uint64_t kTypeId = id;                                                \
    O introspect(Engine& engine, const TrackedIntrospector& i) const;                      \
    diag::SourceDiagnostic diagnose(const History<O>& h) const;                            \
    std::string debug() const;                                                             \
    friend bool operator==(const Name& a, const Name& b) {                                 \
      return a.location == b.location && a.span == b.span;                                 \
    }                                                                                      \
  };
LANYX_LOCATION_RECORD(PageIntrospection, uint64_t, 0x70616765ULL)
LANYX_LOCATION_RECORD(PositionIntrospection, PagedPosition, 0x706f736974696f6eULL)
LANYX_LOCATION_RECORD(PageNumberingIntrospection, std::optional<model::Numbering>, 0x706e756d626572ULL)
LANYX_LOCATION_RECORD(PageSupplementIntrospection, foundations::Content, 0x70737570706cULL)
LANYX_LOCATION_RECORD(PathIntrospection, std::optional<lanyx_syntax::VirtualPath>, 0x70617468ULL)
LANYX_LOCATION_RECORD(DocumentIntrospection, std::optional<Location>, 0x646f63756d656e74ULL)
#undef LANYX_LOCATION_RECORD

// The location the context knows, or the context error at the span.
diag::SourceResult<Location> here(const foundations::TrackedContext& context, Span span);
// The one location a selector names.
diag::SourceResult<Location> locate(Engine& engine, const foundations::TrackedContext& context, Span span,
                                    const foundations::LocatableSelector& selector);

// The native records bound in the introspection scope and the location type's
// methods.
extern const foundations::NativeFuncData kHereFunc;
extern const foundations::NativeFuncData kLocateFunc;
void location_scope(foundations::Scope& scope);

}  // namespace lanyx_library::introspection

namespace lanyx_library::foundations {
// A position dictionary, as link destinations accept it.
template <>
struct Cast<introspection::PagedPosition> {
  static CastInfo input();
  static bool castable(const Value& v) { return v.is(Kind::Dict); }
  static diag::HintedResult<introspection::PagedPosition> from_value(Value v);
};
}  // namespace lanyx_library::foundations
