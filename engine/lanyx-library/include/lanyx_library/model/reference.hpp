// References: `ref` turns a label into a link that shows the labelled
// element's supplement and number, the number of the page holding it, a
// further marker of a labelled footnote, or a citation when a bibliography
// holds the label as a key.
//
// `Supplement` is the word (or the function making it) that figures,
// headings and equations put before their numbers; the `Refable` capability
// (its operations in element.hpp) is what a reference asks of its target.
// Everything here is an immutable value; realization reads the introspector
// of the previous layout attempt, and every read is recorded, so references
// settle over the attempts like the numbers they show.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_library::model {

using foundations::Content;
using foundations::Smart;

// Fixed content, or a function called with the referenced element whose
// result is displayed as content.
struct Supplement {
  std::variant<foundations::Content, foundations::Func> v;
  // Content as is; a function called with `target` alone, in a context of
  // the styles without a location.
  diag::SourceResult<foundations::Content> resolve(Engine& engine,
                                                   const foundations::StyleChain& styles,
                                                   const foundations::Content& target) const;
  friend bool operator==(const Supplement& a, const Supplement& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};
foundations::Value into_value(const Supplement& s);
std::string debug_text(const Supplement& s);

// A supplement field as elements store it: auto, none or a supplement.
using SupplementField = Smart<std::optional<Supplement>>;
// The `Refable` answer of figures, headings and equations: the field's
// content, else empty content (auto, none, a function, or unset).
Content stored_supplement(const std::optional<SupplementField>& field);
// Whether content is a sequence without children (an empty supplement).
bool is_empty_sequence(const Content& c);

// The label a reference names.
struct RefTarget {
  foundations::Label label;
  friend bool operator==(const RefTarget&, const RefTarget&) = default;
  void hash_into(lanyx_utils::hash::DynSink& h) const { lanyx_utils::hash::feed(h, label); }
};
foundations::Value into_value(const RefTarget& t);

enum class RefForm : uint8_t { Normal, Page };
foundations::Value into_value(RefForm f);
std::string debug_text(RefForm f);

#define LANYX_REF_FIELDS(F, E)                                                      \
  F(E, REQUIRED, target, "target", ::lanyx_library::model::RefTarget, _,            \
    "The target label that should be referenced.")                                  \
  F(E, SETTABLE, supplement, "supplement", ::lanyx_library::model::SupplementField, \
    ::lanyx_library::model::SupplementField(), "A supplement for the reference.")   \
  F(E, SETTABLE, form, "form", ::lanyx_library::model::RefForm,                     \
    ::lanyx_library::model::RefForm::Normal, "The kind of reference to produce.")   \
  F(E, SYNTHESIZED, citation, "citation", std::optional<Content>, _,                \
    "The citation built from the reference.")                                       \
  F(E, SYNTHESIZED, element, "element", std::optional<Content>, _,                  \
    "The referenced element, when the label names one in the document.")
struct RefElem {
  LANYX_ELEMENT_PAYLOAD(RefElem, LANYX_REF_FIELDS)

  // What stands for the reference: a linked supplement and number, a
  // further footnote marker or a citation; every failure is an error at the
  // reference.
  static diag::SourceResult<Content> realize(const Content& elem, Engine& engine,
                                             const foundations::StyleChain& styles);
};

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
template <>
struct Cast<model::Supplement> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::Supplement> from_value(Value v);
};
LANYX_DECLARE_CAST(model::RefForm);
LANYX_DECLARE_CAST(model::RefTarget);
std::string debug_text(const model::RefTarget& t);
}  // namespace lanyx_library::foundations
