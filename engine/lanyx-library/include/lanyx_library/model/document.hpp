// The document, its metadata and its title; assets of a bundle.
//
// Metadata is given with `set document(..)` at the top level of a document
// and collected into a `DocumentInfo` that travels with the laid-out
// document to the exporters: the last top-level rule setting a field wins,
// except for the locale, where the first language setting wins. The `title`
// element shows the document title in the page content when it has no body
// of its own. Outside the bundle target, constructed documents and assets
// are refused by their rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/datetime.hpp"
#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/one_or_multiple.hpp"
#include "lanyx_library/foundations/path.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::foundations {
// Dates as field values.
template <class H>
void hash_into(H& h, const Datetime& d) {
  h.write_u8(uint8_t(d.kind));
  h.write_u64(uint64_t(uint32_t(d.date)));
  h.write_u64(d.time);
}
Value into_value(const Datetime& d);
std::string debug_text(const Datetime& d);
LANYX_DECLARE_CAST(Datetime);
// Bundle paths as field values.
template <class H>
void hash_into(H& h, const BundlePath& p) {
  p.path.hash_into(h);
}
Value into_value(const BundlePath& p);
std::string debug_text(const BundlePath& p);
}  // namespace lanyx_library::foundations

namespace lanyx_library::model {

using foundations::Content;
using foundations::Smart;
using lanyx_utils::Str;

// The formats of exported documents: three paged ones and HTML.
enum class DocumentFormat : uint8_t { Pdf, Png, Svg, Html };
inline bool is_paged(DocumentFormat f) { return f != DocumentFormat::Html; }
foundations::Value into_value(DocumentFormat f);
std::string debug_text(DocumentFormat f);

// The bytes of an asset; a string is taken as its UTF-8 bytes.
struct AssetData {
  foundations::Bytes bytes;
  friend bool operator==(const AssetData& a, const AssetData& b) {
    return (a.bytes.data ? a.bytes.data->digest() : 0) ==
           (b.bytes.data ? b.bytes.data->digest() : 0);
  }
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(bytes.data ? bytes.data->digest() : 0);
  }
};
foundations::Value into_value(const AssetData& d);

using foundations::BundlePath;
using Strings = foundations::OneOrMultiple<Str>;

#define LANYX_DOCUMENT_FIELDS(F, E)                                                             \
  F(E, REQUIRED, path, "path", BundlePath, _, "The path of the document in the bundle.")        \
  F(E, SETTABLE, format, "format", Smart<DocumentFormat>, Smart<DocumentFormat>(),              \
    "The document's format.")                                                                   \
  F(E, SETTABLE, title, "title", std::optional<Content>, std::nullopt, "The document's title.") \
  F(E, SETTABLE, author, "author", Strings, Strings{}, "The document's authors.")               \
  F(E, SETTABLE, description, "description", std::optional<Content>, std::nullopt,              \
    "The document's description.")                                                              \
  F(E, SETTABLE, keywords, "keywords", Strings, Strings{}, "The document's keywords.")          \
  F(E, SETTABLE, date, "date", Smart<std::optional<foundations::Datetime>>,                     \
    Smart<std::optional<foundations::Datetime>>(), "The document's creation date.")             \
  F(E, REQUIRED, body, "body", Content, _, "The document's contents.")
struct DocumentElem {
  LANYX_ELEMENT_PAYLOAD(DocumentElem, LANYX_DOCUMENT_FIELDS)
};

#define LANYX_ASSET_FIELDS(F, E)                                                      \
  F(E, REQUIRED, path, "path", BundlePath, _, "The path of the asset in the bundle.") \
  F(E, REQUIRED, data, "data", AssetData, _, "The asset's contents.")
struct AssetElem {
  LANYX_ELEMENT_PAYLOAD(AssetElem, LANYX_ASSET_FIELDS)
};

#define LANYX_TITLE_FIELDS(F, E)                                            \
  F(E, POSITIONAL_SETTABLE, body, "body", Smart<Content>, Smart<Content>(), \
    "The content of the title; by default the title set on the document.")
struct TitleElem {
  LANYX_ELEMENT_PAYLOAD(TitleElem, LANYX_TITLE_FIELDS)
  // The body in effect, else the document title; "document title was not
  // set" with its two hints when neither is content.
  diag::HintedResult<Content> resolve_body(const foundations::StyleChain& styles) const;
};

// The rules of the paged and HTML targets, which refuse constructed
// documents and assets.
diag::SourceResult<Content> document_rule(const Content& elem, Engine& engine,
                                          const foundations::StyleChain& styles);
diag::SourceResult<Content> asset_rule(const Content& elem, Engine& engine,
                                       const foundations::StyleChain& styles);

// The metadata of a laid-out document.
struct DocumentInfo {
  std::optional<std::string> title;
  std::vector<std::string> author;
  std::optional<std::string> description;
  std::vector<std::string> keywords;
  Smart<std::optional<foundations::Datetime>> date;
  Smart<text::Locale> locale;

  // Replaces the fields whose `document` properties `styles` holds.
  void populate(const foundations::Styles& styles);
  // Takes the language and region of `styles` unless a locale is known.
  void populate_locale(const foundations::Styles& styles);
  friend bool operator==(const DocumentInfo&, const DocumentInfo&) = default;
};

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
std::string debug_text(const model::AssetData& d);
LANYX_DECLARE_CAST(model::DocumentFormat);
LANYX_DECLARE_CAST(model::AssetData);
}  // namespace lanyx_library::foundations
