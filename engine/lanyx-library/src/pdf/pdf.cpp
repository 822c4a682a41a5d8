/*
 * Backs the PDF-specific elements and functions: file attachments, artifacts, tagging markers and
 * table accessibility helpers. Name tables tie strings to enum values by position, and the casts,
 * the reverse lookups and the user-facing descriptions read from them. Arguments pass through
 * those casts into an element or a table cell, which is then packed as content. The rules near the
 * end decide what such an element leaves in the document: nothing for an attachment, the plain
 * body for artifacts and markers. The module function gathers the callable parts into one scope,
 * some of them behind a feature flag.
 */
#include "lanyx_library/pdf/pdf.hpp"

#include <array>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/model/table.hpp"

namespace lanyx_library::pdf {

namespace {

using foundations::CastInfo;
using foundations::HintedResult;
using foundations::Kind;

// One accepted string and its description. Both views point at string literals in the tables
// below, so copying an entry or keeping a view of it needs no ownership.
struct Named {
  std::string_view name;
  std::string_view docs;
};

// The position of an entry is the numeric value of its Relationship, because the casts convert the
// index straight to the enum. "supplement" stands at index 3 and becomes Relationship(3).
// Reordering the rows without the enum would silently change what a string means.
constexpr Named kRelationships[] = {
    {"source", "The PDF document was created from the source file."},
    {"data", "The file was used to derive a visual presentation in the PDF."},
    {"alternative", "An alternative representation of the document."},
    {"supplement", "Additional resources for the document."},
};

// Indexed by ArtifactKind in the same way, and also parallel to the debug names in debug_text
// further down. A new kind has to be added at the same position in the enum, here and there.
constexpr Named kArtifactKinds[] = {
    {"header", "Repeats on the top of each page."},
    {"footer", "Repeats at the bottom of each page."},
    {"watermark", "Text or graphics in the back- or foreground of all pages."},
    {"page-number", "Page numbers."},
    {"line-number", "Line or paragraph numbers."},
    {"redaction", "Placeholder for an area whose content was removed from another rendition of the document."},
    {"bates", "Bates numbering."},
    {"page", "Part of the printed page rather than the document, such as cut marks or colour bars."},
    {"pagination-other", "Other artifacts that arise from paginating the document."},
    {"layout", "Purely cosmetic content or typographical flourishes."},
    {"background", "Background of a page or a graphical element."},
    {"other", "Other artifacts."},
};

// Indexed by TableHeaderScope: "both" is 0, "column" is 1 and "row" is 2. The default scope of
// header_cell is spelled as one of these names.
constexpr Named kHeaderScopes[] = {
    {"both", "The header cell refers to both the row and the column."},
    {"column", "The header cell refers to the column."},
    {"row", "The header cell refers to the row."},
};

// Folds the table into one description of the accepted strings. It starts from entry 0 because
// there is no empty CastInfo to begin with here, so the loop runs from 1 and the table needs at
// least one row.
template <size_t N>
CastInfo names_input(const Named (&names)[N]) {
  CastInfo c = CastInfo::value(Value::str(Str(names[0].name)), names[0].docs);
  for (size_t i = 1; i < N; ++i) c = c + CastInfo::value(Value::str(Str(names[i].name)), names[i].docs);
  return c;
}
// Finds the table position of a string value. The match is exact, including case and hyphens, so
// "page-number" yields 3 in kArtifactKinds while "Page-Number" yields nothing. A value of another
// kind gives nullopt too, which the casts turn into an error.
template <size_t N>
std::optional<size_t> name_index(const Named (&names)[N], const Value& v) {
  if (!v.is(Kind::Str)) return std::nullopt;
  for (size_t i = 0; i < N; ++i)
    if (v.as_str() == names[i].name) return i;
  return std::nullopt;
}

}  // namespace

// The reverse of the cast: the enum's number picks the row. ArtifactKind(4) gives "line-number",
// and casting that string gives 4 again. There is no bounds check, so the value must be one that
// has a row.
std::string_view name_of(Relationship r) { return kRelationships[size_t(r)].name; }
std::string_view name_of(ArtifactKind k) { return kArtifactKinds[size_t(k)].name; }

bool operator==(const AttachData& a, const AttachData& b) { return foundations::bytes::equal(a.bytes, b.bytes); }

// Hands back the path as it was written. The derived form is left out and shows up only in
// debug_text.
Value into_value(const AttachPath& p) { return p.source.into_value(); }
Value into_value(const AttachData& d) { return Value::bytes(d.bytes); }
Value into_value(Relationship r) { return Value::str(Str(name_of(r))); }
Value into_value(ArtifactKind k) { return Value::str(Str(name_of(k))); }
std::string debug_text(const AttachPath& p) {
  return "Derived { source: " + p.source.debug() + ", derived: " + foundations::repr_str(p.derived.view()) + " }";
}
std::string debug_text(const AttachData& d) { return Value::bytes(d.bytes).debug(); }
std::string debug_text(Relationship r) {
  // Parallel to kRelationships, but with the spelling of the enumerators instead of the
  // user-facing strings. Both arrays must keep the same order.
  constexpr const char* kNames[] = {"Source", "Data", "Alternative", "Supplement"};
  return kNames[size_t(r)];
}
std::string debug_text(ArtifactKind k) {
  constexpr const char* kNames[] = {"Header",    "Footer", "Watermark",       "PageNumber", "LineNumber", "Redaction",
                                    "Bates",     "Page",   "PaginationOther", "Layout",     "Background", "Other"};
  return kNames[size_t(k)];
}

}  // namespace lanyx_library::pdf

namespace lanyx_library::foundations {

CastInfo Cast<pdf::Relationship>::input() { return pdf::names_input(pdf::kRelationships); }
// Uses the same lookup as from_value, so a value reported as castable here converts without an
// error there.
bool Cast<pdf::Relationship>::castable(const Value& v) { return pdf::name_index(pdf::kRelationships, v).has_value(); }
HintedResult<pdf::Relationship> Cast<pdf::Relationship>::from_value(Value v) {
  if (auto i = pdf::name_index(pdf::kRelationships, v)) return pdf::Relationship(*i);
  // The error is built from the same table that was searched, so the strings it can offer match
  // the ones accepted.
  return input().error(v);
}
CastInfo Cast<pdf::TableHeaderScope>::input() { return pdf::names_input(pdf::kHeaderScopes); }
bool Cast<pdf::TableHeaderScope>::castable(const Value& v) {
  return pdf::name_index(pdf::kHeaderScopes, v).has_value();
}
HintedResult<pdf::TableHeaderScope> Cast<pdf::TableHeaderScope>::from_value(Value v) {
  if (auto i = pdf::name_index(pdf::kHeaderScopes, v)) return pdf::TableHeaderScope(*i);
  return input().error(v);
}
CastInfo Cast<pdf::ArtifactKind>::input() { return pdf::names_input(pdf::kArtifactKinds); }
bool Cast<pdf::ArtifactKind>::castable(const Value& v) { return pdf::name_index(pdf::kArtifactKinds, v).has_value(); }
HintedResult<pdf::ArtifactKind> Cast<pdf::ArtifactKind>::from_value(Value v) {
  if (auto i = pdf::name_index(pdf::kArtifactKinds, v)) return pdf::ArtifactKind(*i);
  return input().error(v);
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::pdf {

LANYX_ELEMENT_DEFINE(AttachElem, LANYX_ATTACH_FIELDS)
LANYX_ELEMENT_DEFINE(ArtifactElem, LANYX_ARTIFACT_FIELDS)

namespace {

using foundations::Args;
using foundations::CapabilityEntry;
using lanyx_syntax::Spanned;

// The path is resolved in the file the argument stands in; the bytes are read
// now, through the world, unless they are given.
diag::SourceResult<Content> construct_attach(Engine& engine, Args& args) {
  // The path is taken before the optional bytes, as both are read from the same positional
  // arguments. Its span is kept because later failures are reported there.
  auto path = args.expect<Spanned<PathOrStr>>("path");
  if (!path) return diag::fail(std::move(path).error());
  // This happens even when the bytes are given, so a path that cannot be resolved fails in both
  // cases. The span's file id is what a relative path is resolved against.
  auto resolved = path->v.resolve_if_some(path->span.id());
  if (!resolved) return diag::at(path->span, resolved.error());
  AttachElem e;
  // Keeps the path as written and, beside it, the resolved one without its first character:
  // "/data/a.csv" is stored as "data/a.csv". substr(1) throws on an empty view, so the resolved
  // path must hold at least one character.
  e.path = AttachPath{path->v, Str(std::string_view(resolved->path.as_str()).substr(1))};
  auto data = args.eat<Bytes>();
  if (!data) return diag::fail(std::move(data).error());
  // The outer result tells whether the argument was valid, the inner optional whether it was
  // there. With bytes given, the world is not asked for the file, so the path need not name an
  // existing one.
  if (*data) {
    e.data = AttachData{std::move(**data)};
  } else {
    // Both steps can fail, and each error is placed at the path argument, since that is the input
    // that led to it.
    auto id = lanyx_syntax::FileId::make(*resolved);
    if (!id) return diag::Diagnostics{diag::SourceDiagnostic::error(path->span, id.error().display())};
    auto bytes = world_file(engine.world, *id);
    if (!bytes) return diag::Diagnostics{diag::SourceDiagnostic::error(path->span, bytes.error().display())};
    e.data = AttachData{std::move(*bytes)};
  }
  auto relationship = args.named<std::optional<Relationship>>("relationship");
  if (!relationship) return diag::fail(std::move(relationship).error());
  // The field is set only when the argument was present, so a missing argument stays distinct from
  // a chosen value. The two arguments below follow the same pattern.
  if (*relationship) e.relationship.set(std::move(**relationship));
  auto mime = args.named<std::optional<Str>>("mime-type");
  if (!mime) return diag::fail(std::move(mime).error());
  if (*mime) e.mime_type.set(std::move(**mime));
  auto description = args.named<std::optional<Str>>("description");
  if (!description) return diag::fail(std::move(description).error());
  if (*description) e.description.set(std::move(**description));
  return Content::make(std::move(e));
}

constexpr CapabilityEntry kAttachCaps[] = {{&foundations::caps::Locatable, nullptr}};
constexpr CapabilityEntry kTaggedCaps[] = {{&foundations::caps::Taggable, nullptr}};
constexpr std::string_view kAttachKeywords[] = {"embed"};

}  // namespace

LANYX_ELEMENT_VTABLE(AttachElem, .name = "attach", .title = "Attach",
                     .docs = "A file that will be attached to the output PDF.", .file = __FILE__,
                     .type_name = "AttachElem", .keywords = kAttachKeywords, .construct = &construct_attach,
                     .capabilities = kAttachCaps);

LANYX_ELEMENT_VTABLE(ArtifactElem, .name = "artifact", .title = "Artifact", .docs = "Marks content as a PDF artifact.",
                     .file = __FILE__, .type_name = "ArtifactElem", .capabilities = kTaggedCaps);

namespace {

// The cast is valid only for a box that holds a PdfMarkerTag; the function is registered in that
// element's vtable alone. The flag is hashed just for Bibliography, so two Label markers with
// equal bodies hash alike whatever their flags hold.
lanyx_utils::u128 hash_marker(const foundations::content_detail::Header* box) {
  const auto& m = static_cast<const foundations::content_detail::Inner<PdfMarkerTag>*>(box)->payload;
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  lanyx_utils::hash::feed(sink, m.body);
  sink.write_isize(int64_t(m.kind.tag));
  if (m.kind.tag == MarkerKind::Tag::Bibliography) sink.write_u8(m.kind.flag ? 1 : 0);
  return h.finish128();
}

// Follows the same rule as hash_marker: the flag counts for Bibliography and is ignored for the
// other tags, giving "Bibliography(true)" but plain "Label". The name array must keep the order of
// MarkerKind::Tag.
std::string marker_kind_debug(const MarkerKind& k) {
  constexpr const char* kNames[] = {"OutlineBody",   "Bibliography",  "BibEntry",      "ListItemLabel",
                                    "ListItemBody",  "TermsItemLabel", "TermsItemBody", "Label"};
  std::string s = kNames[size_t(k.tag)];
  if (k.tag == MarkerKind::Tag::Bibliography) s += k.flag ? "(true)" : "(false)";
  return s;
}

std::string debug_marker(const Content& c, bool pretty) {
  const auto& m = c.payload<PdfMarkerTag>();
  return foundations::elem_impl::debug_struct(
      "PdfMarkerTag", {{"body", foundations::debug_text(m.body)}, {"kind", marker_kind_debug(m.kind)}}, pretty);
}

}  // namespace

// The vtable gets its own hash and debug functions, which know when the kind's flag matters. Its
// construct hook is construct_refused; code in this program builds markers through make below.
LANYX_ELEMENT_DEFINE(PdfMarkerTag, LANYX_PDF_MARKER_FIELDS)
LANYX_ELEMENT_VTABLE(PdfMarkerTag, .name = "pdf-marker-tag", .title = "Pdf Marker Tag",
                     .docs = "Used to delimit content for tagged PDF.", .file = __FILE__, .type_name = "PdfMarkerTag",
                     .construct = &foundations::construct_refused, .set = &foundations::set_nothing,
                     .capabilities = kTaggedCaps, .hash = &hash_marker, .debug = &debug_marker);

// Takes over the body and sets both fields, the two that hash_marker and debug_marker read.
Content PdfMarkerTag::make(Content body, MarkerKind kind) {
  PdfMarkerTag m;
  m.body = std::move(body);
  m.kind = kind;
  return Content::make(std::move(m));
}

// ---- The accessibility extras: a table's summary and the tagged role of
// its cells, for documents that need more than the automatic tags.

namespace {

// Without a summary, one already on the table is removed, so calling this with just a table clears
// it.
Content table_summary(std::optional<Str> summary, model::TableElem table) {
  // The cast copied the table's fields, so the result is new content with
  // no label or location of its own.
  if (summary)
    table.summary.set(std::move(*summary));
  else
    table.summary.unset();
  return std::move(table).pack();
}

// Overwrites the kind the cell had. The custom wrapper records an explicit choice in place of the
// automatic one. The level's type rules out 0, so the outermost header level is 1.
Content header_cell(foundations::NonZero<uint32_t> level, TableHeaderScope scope, model::TableCell cell) {
  cell.kind.set(foundations::Smart<TableCellKind>::custom(TableCellKind::header(level.v, scope)));
  return std::move(cell).pack();
}

// The counterpart of header_cell: it replaces the kind explicitly, so applying it to a header cell
// makes that a data cell.
Content data_cell(model::TableCell cell) {
  cell.kind.set(foundations::Smart<TableCellKind>::custom(TableCellKind::data()));
  return std::move(cell).pack();
}

Value level_default() { return Value::integer(1); }
// Given as the string a user would write, so it has to remain a name in kHeaderScopes.
Value scope_default() { return Value::str(Str("column")); }
CastInfo content_type() { return CastInfo::type(foundations::types::kContent); }

// The entries stand in the order of table_summary's parameters. The summary has no default here
// because the function takes an optional and treats absence as a case of its own.
constexpr foundations::NativeParam kSummaryParams[] = {
    foundations::native::named("summary", ""),
    foundations::native::required("table", "The table."),
};
// Again in the order of the function's parameters: level, scope, cell. Leaving out both named ones
// describes a level 1 column header.
constexpr foundations::NativeParam kHeaderCellParams[] = {
    foundations::native::named("level", "The nesting level of this header cell.", &level_default),
    foundations::native::named("scope", "What track of the table this header cell applies to.",
                               &scope_default),
    foundations::native::required("cell", "The table cell."),
};
constexpr foundations::NativeParam kDataCellParams[] = {
    foundations::native::required("cell", "The table cell."),
};

}  // namespace

LANYX_NATIVE(kTableSummary, table_summary, kSummaryParams, .file = "pdf/accessibility",
             .name = "table-summary", .title = "Table Summary",
             .docs = "Adds a summary to a table, for assistive technology.",
             .qualified_name = "table-summary", .build_returns = content_type);
LANYX_NATIVE(kHeaderCell, header_cell, kHeaderCellParams, .file = "pdf/accessibility",
             .name = "header-cell", .title = "Header Cell",
             .docs = "Marks a table cell as a header cell of its column, row or both.",
             .qualified_name = "header-cell", .build_returns = content_type);
LANYX_NATIVE(kDataCell, data_cell, kDataCellParams, .file = "pdf/accessibility",
             .name = "data-cell", .title = "Data Cell",
             .docs = "Marks a table cell as a data cell.", .qualified_name = "data-cell",
             .build_returns = content_type);

// Builds a fresh scope on each call. The three table helpers are defined only with the kA11yExtras
// feature; without it their names are absent from the module, while attach and artifact are there
// either way.
foundations::Module module(const Features& features) {
  foundations::Scope s = foundations::Scope::new_native();
  s.define("attach", Value::func(foundations::Func::element(&AttachElem::VTABLE)));
  s.define("artifact", Value::func(foundations::Func::element(&ArtifactElem::VTABLE)));
  if (features.has(Features::kA11yExtras)) {
    s.define(&kTableSummary);
    s.define(&kHeaderCell);
    s.define(&kDataCell);
  }
  return foundations::Module(Str("pdf"), std::move(s));
}

// An attachment shows nothing on the page. Its path and bytes stay in the element, whose Locatable
// capability is declared above.
diag::SourceResult<Content> attach_rule(const Content&, Engine&, const foundations::StyleChain&) {
  return Content::empty();
}
// Shows the body unchanged; the artifact kind has no effect on what this returns. The payload
// access requires elem to be an ArtifactElem.
diag::SourceResult<Content> artifact_rule(const Content& elem, Engine&,
                                          const foundations::StyleChain&) {
  return elem.payload<ArtifactElem>().body;
}
// A marker is likewise transparent: it wraps its body for tagging and adds nothing visible.
diag::SourceResult<Content> marker_rule(const Content& elem, Engine&,
                                        const foundations::StyleChain&) {
  return elem.payload<PdfMarkerTag>().body;
}

}  // namespace lanyx_library::pdf
