// The equation element.
#include "lanyx_library/math/equation.hpp"

#include <fmt/format.h>

#include <array>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/terms.hpp"

namespace lanyx_library::layout {
// Both functions widen the value first and reuse the overloads for the wider alignment type, so
// the two types convert and print alike.
foundations::Value into_value(const EquationNumberAlign& a) { return into_value(a.widen()); }
std::string debug_text(const EquationNumberAlign& a) { return debug_text(a.widen()); }
}  // namespace lanyx_library::layout

namespace lanyx_library::math {

using foundations::StyleChain;
using foundations::Styles;
using lanyx_utils::Str;
namespace caps = foundations::caps;

// Checks the two percentages separately. Values from 1 to 100 are kept; others are replaced by 70
// for script and 50 for script_script, so (80, 0) gives {80, 50}. The range test comes before the
// narrowing to uint16_t, so a large number cannot wrap into a plausible one.
ScriptScale ScriptScale::from_font(int64_t script, int64_t script_script) {
  auto pick = [](int64_t v, uint16_t fallback) { return v <= 0 || v > 100 ? fallback : uint16_t(v); };
  return ScriptScale{pick(script, 70), pick(script_script, 50)};
}
std::string debug_text(const ScriptScale& v) { return fmt::format("({}, {})", v.script, v.script_script); }

// This getter and those after it read a property from the style chain and name the value to use
// when no style sets it: here, Text size.
MathSize EquationElem::size_in(const StyleChain& styles) {
  return styles.get_cloned(VTABLE, kSizeProperty, MathSize::Text);
}
std::optional<AlphabetVariant> EquationElem::variant_in(const StyleChain& styles) {
  return styles.get_cloned(VTABLE, kVariantProperty, std::optional<AlphabetVariant>());
}
bool EquationElem::cramped_in(const StyleChain& styles) { return styles.get_cloned(VTABLE, kCrampedProperty, false); }
bool EquationElem::bold_in(const StyleChain& styles) { return styles.get_cloned(VTABLE, kBoldProperty, false); }
// The optional has three states: nullopt when no choice was made, and true or false for an
// explicit one.
std::optional<bool> EquationElem::italic_in(const StyleChain& styles) {
  return styles.get_cloned(VTABLE, kItalicProperty, std::optional<bool>());
}
ScriptScale EquationElem::script_scale_in(const StyleChain& styles) {
  return styles.get_cloned(VTABLE, kScriptScaleProperty, ScriptScale{});
}
// Each setter must use the same property id and value type as its getter, since the two meet only
// through the style entry.
void EquationElem::set_size(Styles& styles, MathSize v) { foundations::styles::set(styles, VTABLE, kSizeProperty, v); }
void EquationElem::set_variant(Styles& styles, std::optional<AlphabetVariant> v) {
  foundations::styles::set(styles, VTABLE, kVariantProperty, v);
}
void EquationElem::set_cramped(Styles& styles, bool v) {
  foundations::styles::set(styles, VTABLE, kCrampedProperty, v);
}
void EquationElem::set_bold(Styles& styles, bool v) { foundations::styles::set(styles, VTABLE, kBoldProperty, v); }
void EquationElem::set_italic(Styles& styles, std::optional<bool> v) {
  foundations::styles::set(styles, VTABLE, kItalicProperty, v);
}
void EquationElem::set_script_scale(Styles& styles, ScriptScale v) {
  foundations::styles::set(styles, VTABLE, kScriptScaleProperty, v);
}

namespace {
// A chain without styles, for callers that have just the element. The local static lives until the
// program ends, so the returned reference stays valid.
const StyleChain& empty_chain() {
  static const StyleChain chain;
  return chain;
}

bool is_block(const EquationElem& e, const StyleChain& styles) { return e.get_block(styles); }

// Builds the styles that go with an equation. A block is centred, unbreakable and in display size;
// an inline equation gets text size. Weight and font are set for both.
foundations::Styles show_set(const Content& elem, const StyleChain& styles) {
  Styles out;
  if (is_block(elem.payload<EquationElem>(), styles)) {
    foundations::styles::set(out, layout::AlignElem::VTABLE, uint8_t(layout::AlignElem::Field::alignment),
                             layout::Alignment::h(layout::HAlignment::Center));
    foundations::styles::set(out, layout::BlockElem::VTABLE, uint8_t(layout::BlockElem::Field::breakable), false);
    // Stores an empty numbering as an explicit value, which overrides line numbering set further
    // out.
    foundations::styles::set(out, model::ParLine::VTABLE, uint8_t(model::ParLine::Field::numbering),
                             std::optional<model::Numbering>());
    EquationElem::set_size(out, MathSize::Display);
  } else {
    // Set explicitly so that an inline equation does not take over a display size from the styles
    // around it.
    EquationElem::set_size(out, MathSize::Text);
  }
  text::TextElem::set_property(out, text::TextElem::Field::weight, text::FontWeight{450});
  text::TextElem::set_property(
      out, text::TextElem::Field::font,
      text::FontList{{text::FontFamily::with_coverage("New Computer Modern Math", std::nullopt)}});
  return out;
}

// Settles the values that depend on styles and stores them in the element, where later callbacks
// can read them without a style chain. An automatic supplement becomes the localised name, and a
// custom one is resolved. A failure in resolve returns before the element is changed.
diag::SourceResult<std::monostate> synthesize(Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& e = elem.payload<EquationElem>();
  // Stays empty when the supplement is neither automatic nor custom.
  Content supplement;
  model::SupplementField s = e.get_supplement(styles);
  if (s.is_auto()) {
    supplement = text::TextElem::packed(text::lang::LocalName{"equation"}.local_name_in(styles));
  } else if (s.custom_value()) {
    auto r = s.custom_value()->resolve(engine, styles, elem);
    if (!r) return std::move(r).error();
    supplement = std::move(*r);
  }
  // Taken after the last read through e and after resolve, which is itself given elem.
  auto& out = elem.payload_mut<EquationElem>();
  out.supplement.set(model::SupplementField::custom(model::Supplement{std::move(supplement)}));
  // Kept outside the supplement because hash_equation and debug_equation read it too.
  out.locale = text::Locale::get_in(styles);
  return std::monostate{};
}

// Both fields are read with the empty chain, so a numbering that exists just in the styles is not
// seen. It has to be stored in the element by the time this is asked.
bool numbered_block(const EquationElem& e) {
  return e.get_block(empty_chain()) && e.get_numbering(empty_chain()).has_value();
}

// Nullopt means no counter update: inline and unnumbered equations do not use up a number.
std::optional<introspection::CounterUpdate> count(const Content& elem) {
  if (!numbered_block(elem.payload<EquationElem>())) return std::nullopt;
  return introspection::CounterUpdate::step(1);
}

// Reads the supplement stored in the element. Before synthesize has run, this is not yet the
// resolved text.
Content ref_supplement(const Content& elem) {
  return model::stored_supplement(elem.payload<EquationElem>().supplement.local());
}
introspection::Counter ref_counter(const Content&) { return introspection::Counter::of(EquationElem::elem()); }
std::optional<model::Numbering> ref_numbering(const Content& elem) {
  return elem.payload<EquationElem>().get_numbering(empty_chain());
}
// Uses the same test as count, so an equation is outlined exactly when it steps the counter.
bool outlined(const Content& elem) { return numbered_block(elem.payload<EquationElem>()); }
uint64_t outline_level(const Content&) { return 1; }
// Joins supplement and number with a no-break space, so that "Equation" and "(1)" are not split
// across lines. With an empty supplement the number is returned alone, without a leading space.
Content outline_prefix(const Content& elem, Content numbers) {
  Content supplement = ref_supplement(elem);
  if (model::is_empty_sequence(supplement)) return numbers;
  return foundations::content::sequence(
      {std::move(supplement), text::TextElem::packed(char32_t(0xA0)), std::move(numbers)});
}
Content outline_body(const Content&) { return Content(); }

// A null region is allowed and is passed on as nullopt, leaving the language to decide.
Str local_name(const text::Lang& lang, const text::Region* region) {
  return Str(text::lang::localized_str(lang, region ? std::optional<text::Region>(*region) : std::nullopt, "equation"));
}

constexpr foundations::SynthesizeOps kSynthesize{&synthesize};
constexpr foundations::ShowSetOps kShowSet{&show_set};
constexpr foundations::CountOps kCount{&count};
constexpr foundations::OutlinableOps kOutlinable{
    {&ref_supplement, &ref_counter, &ref_numbering}, &outlined, &outline_level, &outline_prefix, &outline_body};
// The table holds pointers to the constants above. Refable points at the refable member inside
// kOutlinable, so references and outlines share the same supplement, counter and numbering
// callbacks. The first two entries have no operations. Adjust the 7 when adding or removing an
// entry: a size left too large would add null entries.
constexpr std::array<foundations::CapabilityEntry, 7> kEquationCaps{{{&caps::Locatable, nullptr},
                                                                     {&caps::Taggable, nullptr},
                                                                     {&caps::Synthesize, &kSynthesize},
                                                                     {&caps::ShowSet, &kShowSet},
                                                                     {&caps::Count, &kCount},
                                                                     {&caps::Refable, &kOutlinable.refable},
                                                                     {&caps::Outlinable, &kOutlinable}}};

std::optional<Str> locale_text(const std::optional<text::Locale>& l) {
  if (!l) return std::nullopt;
  return Str(l->rfc_3066());
}

// Feeds the locale after the declared fields, so two equations that differ in locale alone get
// different input to the hash. The cast requires that box really holds an EquationElem, which the
// vtable below ensures by registering this function for that element.
lanyx_utils::u128 hash_equation(const foundations::content_detail::Header* box) {
  const auto& e = static_cast<const foundations::content_detail::Inner<EquationElem>*>(box)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  EquationElem::hash_fields(e, sink);
  lanyx_utils::hash::feed(sink, locale_text(e.locale));
  return hasher.finish128();
}
// Lists every field here, set or not, and shows the locale as the same text that is hashed.
std::string debug_equation(const Content& c, bool pretty) {
  using foundations::debug_text;
  const auto& e = c.payload<EquationElem>();
  return foundations::elem_impl::debug_struct("EquationElem",
                                              {{"block", debug_text(e.block)},
                                               {"numbering", debug_text(e.numbering)},
                                               {"number_align", debug_text(e.number_align)},
                                               {"supplement", debug_text(e.supplement)},
                                               {"alt", debug_text(e.alt)},
                                               {"body", debug_text(e.body)},
                                               {"locale", debug_text(locale_text(e.locale))}},
                                              pretty);
}
}  // namespace

LANYX_ELEMENT_DEFINE(EquationElem, LANYX_EQUATION_FIELDS)
LANYX_ELEMENT_VTABLE(EquationElem, .name = "equation", .title = "Equation",
                     .docs = "A mathematical equation, inline or as a separate block.", .file = __FILE__,
                     .type_name = "EquationElem", .local_name = &local_name, .capabilities = kEquationCaps,
                     .hash = &hash_equation, .debug = &debug_equation);

}  // namespace lanyx_library::math
