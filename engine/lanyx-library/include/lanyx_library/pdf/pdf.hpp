// The `pdf` module's elements: attached files, artifacts and the internal
// marker that layout rules put around parts of lists, outlines and
// bibliographies for the tagged structure.
//
// `attach` reads its file once, when it is constructed (through the world),
// unless the script passes the bytes; the path is resolved either way. The
// PDF exporter finds attachments by querying for the element (it is
// locatable) and artifacts and markers through their tags (both are tagged).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/path.hpp"
#include "lanyx_library/pdf/table_cell_kind.hpp"

namespace lanyx_library {
class Features;
}

namespace lanyx_library::pdf {

using foundations::Bytes;
using foundations::Content;
using foundations::PathOrStr;
using foundations::Str;
using foundations::Value;

enum class Relationship : uint8_t { Source, Data, Alternative, Supplement };
enum class ArtifactKind : uint8_t {
  Header, Footer, Watermark, PageNumber, LineNumber, Redaction, Bates, Page, PaginationOther, Layout, Background, Other,
};
std::string_view name_of(Relationship r);
std::string_view name_of(ArtifactKind k);

// The path as written and the resolved virtual path without its leading slash.
struct AttachPath {
  PathOrStr source;
  Str derived;
  friend bool operator==(const AttachPath&, const AttachPath&) = default;
  template <class H>
  void hash_into(H& h) const {
    source.hash_into(h);
    h.write_str(derived.view());
  }
};

// The attached bytes, equal by content and hashed by their cached digest.
struct AttachData {
  Bytes bytes;
  friend bool operator==(const AttachData& a, const AttachData& b);
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(bytes.data ? bytes.data->digest() : 0);
  }
};

Value into_value(const AttachPath& p);
Value into_value(const AttachData& d);
Value into_value(Relationship r);
Value into_value(ArtifactKind k);
std::string debug_text(const AttachPath& p);
std::string debug_text(const AttachData& d);
std::string debug_text(Relationship r);
std::string debug_text(ArtifactKind k);

inline constexpr const char* kRelationshipDocs = "The relationship of this file to the document.";

#define LANYX_ATTACH_FIELDS(F, E)                                                                                 \
  F(E, REQUIRED, path, "path", ::lanyx_library::pdf::AttachPath, _, "The path of the file to be attached.")      \
  F(E, REQUIRED, data, "data", ::lanyx_library::pdf::AttachData, _, "Raw file data, optionally.")                \
  F(E, SETTABLE, relationship, "relationship", std::optional<::lanyx_library::pdf::Relationship>, std::nullopt, \
    ::lanyx_library::pdf::kRelationshipDocs)                                                                     \
  F(E, SETTABLE, mime_type, "mime-type", std::optional<::lanyx_library::foundations::Str>, std::nullopt,        \
    "The MIME type of the file.")                                                                                \
  F(E, SETTABLE, description, "description", std::optional<::lanyx_library::foundations::Str>, std::nullopt,   \
    "A description of the file.")

struct AttachElem {
  LANYX_ELEMENT_PAYLOAD(AttachElem, LANYX_ATTACH_FIELDS)
};

#define LANYX_ARTIFACT_FIELDS(F, E)                                                                         \
  F(E, SETTABLE, kind, "kind", ::lanyx_library::pdf::ArtifactKind, ::lanyx_library::pdf::ArtifactKind::Other, \
    "The artifact kind.")                                                                                   \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content that is an artifact.")

struct ArtifactElem {
  LANYX_ELEMENT_PAYLOAD(ArtifactElem, LANYX_ARTIFACT_FIELDS)
};

// What a marker delimits.
struct MarkerKind {
  enum class Tag : uint8_t {
    OutlineBody, Bibliography, BibEntry, ListItemLabel, ListItemBody, TermsItemLabel, TermsItemBody, Label,
  };
  Tag tag = Tag::OutlineBody;
  bool flag = false;  // Bibliography only
  friend bool operator==(const MarkerKind&, const MarkerKind&) = default;
};

#define LANYX_PDF_MARKER_FIELDS(F, E) \
  F(E, REQUIRED, body, "body", ::lanyx_library::foundations::Content, _, "The content to wrap.")

// The marker layout rules wrap around content; scripts cannot build it. Its
// kind is no field: hashed and shown, but not readable from scripts.
struct PdfMarkerTag {
  LANYX_ELEMENT_PAYLOAD(PdfMarkerTag, LANYX_PDF_MARKER_FIELDS)
  MarkerKind kind;
  static Content make(Content body, MarkerKind kind);
};

// The paged show rules: an attachment shows nothing (the exporter embeds the
// file it names), an artifact and a marker show their body unchanged.
diag::SourceResult<Content> attach_rule(const Content& elem, Engine& engine,
                                        const foundations::StyleChain& styles);
diag::SourceResult<Content> artifact_rule(const Content& elem, Engine& engine,
                                          const foundations::StyleChain& styles);
diag::SourceResult<Content> marker_rule(const Content& elem, Engine& engine,
                                        const foundations::StyleChain& styles);

// The module: `attach` and `artifact`.
foundations::Module module(const Features& features);

}  // namespace lanyx_library::pdf

namespace lanyx_library::foundations {
template <>
struct Cast<pdf::AttachPath> {
  static CastInfo input() { return Cast<PathOrStr>::input(); }
  static bool castable(const Value& v) { return Cast<PathOrStr>::castable(v); }
  // The derived part is filled in by the constructor, which resolves the path.
  static HintedResult<pdf::AttachPath> from_value(Value v) {
    auto p = Cast<PathOrStr>::from_value(std::move(v));
    if (!p) return diag::fail(std::move(p).error());
    return pdf::AttachPath{std::move(*p), Str()};
  }
};
template <>
struct Cast<pdf::AttachData> {
  static CastInfo input() { return Cast<Bytes>::input(); }
  static bool castable(const Value& v) { return v.is(Kind::Bytes); }
  static HintedResult<pdf::AttachData> from_value(Value v) {
    if (!castable(v)) return input().error(v);
    return pdf::AttachData{v.as_bytes()};
  }
};
LANYX_DECLARE_CAST(pdf::Relationship);
LANYX_DECLARE_CAST(pdf::ArtifactKind);
LANYX_DECLARE_CAST(pdf::TableHeaderScope);
// The element fields' generated code calls these through this namespace.
using pdf::debug_text;
using pdf::into_value;
}  // namespace lanyx_library::foundations
