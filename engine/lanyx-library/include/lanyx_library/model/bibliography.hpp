// Bibliographies: the `bibliography` element, the decoded entries of its
// sources, and the internal `csl-light` and `csl-indent` elements the
// rendered entries wrap their parts in.
//
// A bibliography's sources are decoded where the call stands, so a broken
// file is reported there and not at layout. The decoded `Bibliography` is
// shared and carries a 128-bit hash of what it was decoded from (each
// source's origin, the span of the `sources` argument and the data's hash):
// elements, set rules and caches hash and compare it in constant time, and
// the same file named by two calls gives two distinct bibliographies.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/loading/loading.hpp"
#include "lanyx_library/model/csl_style.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_csl {
struct Entry;
namespace biblatex {
struct Error;
}
}  // namespace lanyx_csl

namespace lanyx_library::model::bibliography {

using foundations::Content;
using foundations::Label;
using foundations::Smart;
using foundations::Str;

class Bibliography {
 public:
  using Item = std::pair<Label, lanyx_csl::Entry>;

  Bibliography();
  // The entries of every loaded source in order; the first error ends it.
  // Memoised on the loaded list, and timed as "load bibliography".
  static diag::SourceResult<Bibliography> decode(const std::vector<loading::Loaded>& sources);

  u128 hash() const;
  // In insertion order: sources as given, entries as each source lists them.
  const std::vector<Item>& entries() const;
  // The keys in the same order.
  std::vector<Label> keys() const;
  size_t size() const;
  const lanyx_csl::Entry* get(Label key) const;
  bool has(Label key) const { return get(key) != nullptr; }
  bool same_object(const Bibliography& other) const { return data_ == other.data_; }

  friend bool operator==(const Bibliography& a, const Bibliography& b) {
    return a.data_ == b.data_ || a.hash() == b.hash();
  }
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(hash());
  }

 private:
  struct Data;
  explicit Bibliography(std::shared_ptr<const Data> d) : data_(std::move(d)) {}
  std::shared_ptr<const Data> data_;
};

// The BibLaTeX parser's first error as a load error.
loading::LoadError format_biblatex_error(const std::vector<lanyx_csl::biblatex::Error>& errors);

// The sources as the script gave them: one data source, or an array.
struct SourceList {
  std::vector<loading::DataSource> items;
  bool single = false;

  template <class H>
  void hash_into(H& h) const {
    h.write_usize(items.size());
    for (const auto& item : items) item.hash_into(h);
  }
  friend bool operator==(const SourceList& a, const SourceList& b);
};
foundations::Value into_value(const SourceList& s);

using Sources = foundations::Derived<SourceList, Bibliography>;
foundations::Value into_value(const Sources& s);

// The style of a bibliography without one: IEEE.
StyleValue default_style();

#define LANYX_BIBLIOGRAPHY_FIELDS(F, E)                                                                        \
  F(E, REQUIRED, sources, "sources", ::lanyx_library::model::bibliography::Sources, _,                         \
    "One or more paths to or the bytes of BibLaTeX or YAML bibliography files.")                               \
  F(E, SETTABLE, title, "title", ::lanyx_library::foundations::Smart<std::optional<Content>>,                  \
    ::lanyx_library::foundations::Smart<std::optional<Content>>(), "The title of the bibliography.")           \
  F(E, SETTABLE, full, "full", bool, false, "Whether to include all works from the given bibliography files.") \
  F(E, SETTABLE, style, "style", ::lanyx_library::model::bibliography::StyleValue,                             \
    ::lanyx_library::model::bibliography::default_style(), "The bibliography style.")                          \
  F(E, SETTABLE, target, "target",                                                                             \
    ::lanyx_library::foundations::Smart<::lanyx_library::foundations::LocatableSelector>,                      \
    ::lanyx_library::foundations::Smart<::lanyx_library::foundations::LocatableSelector>(),                    \
    "The citations this bibliography collects.")                                                               \
  F(E, SETTABLE, group, "group", std::optional<::lanyx_library::foundations::Smart<Str>>,                      \
    std::optional<::lanyx_library::foundations::Smart<Str>>(::lanyx_library::foundations::Smart<Str>()),       \
    "The numbering group of the bibliography.")                                                                \
  F(E, SYNTHESIZED, lang, "lang", ::lanyx_library::text::Lang, _, "The language at the bibliography.")         \
  F(E, SYNTHESIZED, region, "region", std::optional<::lanyx_library::text::Region>, _,                         \
    "The region at the bibliography.")
struct BibliographyElem {
  LANYX_ELEMENT_PAYLOAD(BibliographyElem, LANYX_BIBLIOGRAPHY_FIELDS)

  // Whether any bibliography of the document holds `key`: a recorded
  // query, so the answer settles over the layout attempts.
  static bool has(Engine& engine, Label key, lanyx_syntax::Span span);
  // The heading above the listing, or none.
  static std::optional<Content> realize_title(const Content& elem, const foundations::StyleChain& styles);
};

#define LANYX_CSL_BODY_FIELDS(F, E) F(E, REQUIRED, body, "body", Content, _, "The body.")
// CSL's light font weight.
struct CslLightElem {
  LANYX_ELEMENT_PAYLOAD(CslLightElem, LANYX_CSL_BODY_FIELDS)
};
// CSL's indent display mode.
struct CslIndentElem {
  LANYX_ELEMENT_PAYLOAD(CslIndentElem, LANYX_CSL_BODY_FIELDS)
  static Content pack(Content body);
};

}  // namespace lanyx_library::model::bibliography

namespace lanyx_library::foundations {
template <>
struct Cast<model::bibliography::SourceList> {
  static CastInfo input();
  static bool castable(const Value& v);
  static HintedResult<model::bibliography::SourceList> from_value(Value v);
};
template <>
struct Cast<model::bibliography::Sources> {
  static CastInfo input() { return Cast<model::bibliography::SourceList>::input(); }
  static bool castable(const Value& v) { return Cast<model::bibliography::SourceList>::castable(v); }
  // Sources are loaded and decoded by the element's construction only.
  static HintedResult<model::bibliography::Sources> from_value(Value v);
};
std::string debug_text(const model::bibliography::Sources& s);
std::string debug_text(const model::bibliography::Bibliography& b);
}  // namespace lanyx_library::foundations
