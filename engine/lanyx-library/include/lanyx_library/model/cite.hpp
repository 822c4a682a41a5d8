// Citations: the `cite` element, its forms, and the internal `cite-group`
// that realization builds around every run of adjacent citations (with the
// spaces between them, which stay for parts of a group that end up in
// different bibliographies).
//
// A citation's style, when given, is loaded where the call or set rule
// stands, so a broken CSL file or an unknown style name is reported there.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/model/csl_style.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::model::cite {

using foundations::Content;
using foundations::Label;
using foundations::Smart;

enum class CitationForm : uint8_t { Normal, Prose, Full, Author, Year };
foundations::Value into_value(CitationForm f);
std::string debug_text(CitationForm f);

// The citation key: the label of a bibliography entry.
struct CiteKey {
  Label label;
  friend bool operator==(const CiteKey&, const CiteKey&) = default;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, label);
  }
};
foundations::Value into_value(const CiteKey& k);

using CiteStyle = Smart<bibliography::StyleValue>;

#define LANYX_CITE_FIELDS(F, E)                                                                                      \
  F(E, REQUIRED, key, "key", ::lanyx_library::model::cite::CiteKey, _, "The citation key.")                          \
  F(E, SETTABLE, supplement, "supplement", std::optional<Content>, std::nullopt,                                     \
    "A supplement for the citation such as page or chapter number.")                                                 \
  F(E, SETTABLE, form, "form", std::optional<::lanyx_library::model::cite::CitationForm>,                            \
    std::optional<::lanyx_library::model::cite::CitationForm>(::lanyx_library::model::cite::CitationForm::Normal),   \
    "The kind of citation to produce.")                                                                              \
  F(E, SETTABLE, style, "style", ::lanyx_library::model::cite::CiteStyle, ::lanyx_library::model::cite::CiteStyle(), \
    "The citation style.")                                                                                           \
  F(E, SYNTHESIZED, lang, "lang", ::lanyx_library::text::Lang, _, "The language at the citation.")                   \
  F(E, SYNTHESIZED, region, "region", std::optional<::lanyx_library::text::Region>, _, "The region at the citation.")
struct CiteElem {
  LANYX_ELEMENT_PAYLOAD(CiteElem, LANYX_CITE_FIELDS)

  // A citation of `key` with nothing else set.
  static CiteElem of(Label key) {
    CiteElem e;
    e.key = CiteKey{key};
    return e;
  }
  // Fills `lang` and `region` from the styles in force.
  void synthesize(const foundations::StyleChain& styles);
};

#define LANYX_CITE_GROUP_FIELDS(F, E) F(E, REQUIRED, children, "children", std::vector<Content>, _, "The citations.")
struct CiteGroup {
  LANYX_ELEMENT_PAYLOAD(CiteGroup, LANYX_CITE_GROUP_FIELDS)
};

}  // namespace lanyx_library::model::cite

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(model::cite::CitationForm);
LANYX_DECLARE_CAST(model::cite::CiteKey);
template <>
struct Cast<std::optional<model::cite::CitationForm>> {
  static CastInfo input() { return Cast<model::cite::CitationForm>::input() + CastInfo::type(types::kNone); }
  static bool castable(const Value& v) { return v.is_none() || Cast<model::cite::CitationForm>::castable(v); }
  static HintedResult<std::optional<model::cite::CitationForm>> from_value(Value v) {
    if (v.is_none()) return std::optional<model::cite::CitationForm>();
    if (!Cast<model::cite::CitationForm>::castable(v)) return input().error(v);
    auto r = Cast<model::cite::CitationForm>::from_value(std::move(v));
    if (!r) return diag::fail(std::move(r).error());
    return std::optional<model::cite::CitationForm>(*r);
  }
};
std::string debug_text(const model::cite::CiteKey& k);
std::string debug_text(model::cite::CitationForm f);
}  // namespace lanyx_library::foundations
