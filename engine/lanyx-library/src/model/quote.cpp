// Quotes and their attributions.
#include "lanyx_library/model/quote.hpp"

#include "block_spacing.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_library/text/space.hpp"

namespace lanyx_library::model {

using foundations::StyleChain;
using foundations::Value;
namespace caps = foundations::caps;

void Attribution::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The index of the active alternative goes in first, so that content and a label which feed
  // similar data still hash differently.
  h.write_discriminant(v.index());
  if (const auto* c = std::get_if<Content>(&v)) {
    c->hash_dyn(h);
  } else {
    lanyx_utils::hash::feed(h, std::get<foundations::Label>(v));
  }
}

Content Attribution::realize(Span span) const {
  // The dash and the space come first for both kinds of attribution; only the third part depends
  // on the alternative held.
  std::vector<Content> parts = {text::TextElem::packed(std::string_view("—")),
                                text::space::SpaceElem::shared()};
  if (const auto* c = std::get_if<Content>(&v)) {
    parts.push_back(*c);
  } else {
    // Under a block quote the source is named in a sentence.
    cite::CiteElem citation = cite::CiteElem::of(std::get<foundations::Label>(v));
    citation.form.set(cite::CitationForm::Prose);
    // The new citation has no place in the source of its own, so it takes the span passed in.
    // Content given by the user is added unchanged above.
    parts.push_back(std::move(citation).pack().spanned(span));
  }
  return foundations::content::sequence(std::move(parts));
}

// Inverse of Cast<Attribution>: each alternative returns to the kind of value it was cast from.
Value into_value(const Attribution& a) {
  if (const auto* c = std::get_if<Content>(&a.v)) return Value::content(*c);
  return Value::label(std::get<foundations::Label>(a.v));
}
std::string debug_text(const Attribution& a) {
  if (const auto* c = std::get_if<Content>(&a.v))
    return "Content(" + foundations::debug_text(*c) + ")";
  return "Label(" + std::string(Value::label(std::get<foundations::Label>(a.v)).repr().view()) +
         ")";
}

uint64_t QuoteElem::depth_in(const StyleChain& styles) {
  // Folds the depth properties that quoted() puts on its result, starting from a default Depth, so
  // nested quotes add up to one number.
  return styles.get_folded<foundations::Depth>(VTABLE, kDepth, foundations::Depth{}).n;
}

Content QuoteElem::quoted(Content body, const StyleChain& styles) {
  text::SmartQuotes marks = text::SmartQuotes::get_in(styles);
  // Even depths use double marks and odd depths single ones: an outermost quote at depth 0 gets
  // double, a quote inside it at depth 1 single, and the next at depth 2 double again.
  bool single = depth_in(styles) % 2 == 1;
  Content open = text::TextElem::packed(single ? marks.single_open : marks.double_open);
  Content close = text::TextElem::packed(single ? marks.single_close : marks.double_close);
  Content seq =
      foundations::content::sequence({std::move(open), std::move(body), std::move(close)});
  // The added depth is seen by quotes inside the body, which then pick the other kind of mark. The
  // marks of this quote were already chosen from the outer styles and are fixed text, so wrapping
  // them as well does not change them.
  return foundations::content::styled(
      std::move(seq),
      foundations::Style(foundations::Property::make(VTABLE, kDepth, foundations::Depth{1})));
}

namespace {
// Block quotes stand apart, indented on both sides; inline quotes add nothing.
foundations::Styles quote_show_set(const Content& elem, const StyleChain& styles) {
  foundations::Styles out;
  // Reads `block` through the style chain, so a set rule counts as much as an argument on the
  // element. Inline quotes return the empty style list.
  if (!elem.payload<QuoteElem>().get_block(styles)) return out;
  // Padding is relative, so the indent is written as a zero ratio plus 1em and scales with the
  // font size.
  foundations::Rel em{layout::Ratio::zero(), layout::Length::ems(1)};
  foundations::styles::set(out, layout::PadElem::VTABLE, uint8_t(layout::PadElem::Field::left), em);
  foundations::styles::set(out, layout::PadElem::VTABLE, uint8_t(layout::PadElem::Field::right),
                           em);
  set_block_spacing(out, 2.4, 1.8);
  return out;
}
// Has to have static storage, because the capability table below keeps its address.
constexpr foundations::ShowSetOps kQuoteShowSet{&quote_show_set};
constexpr foundations::CapabilityEntry kQuoteCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}, {&caps::ShowSet, &kQuoteShowSet}};
}  // namespace

LANYX_ELEMENT_DEFINE(QuoteElem, LANYX_QUOTE_FIELDS)
LANYX_ELEMENT_VTABLE(QuoteElem, .name = "quote", .title = "Quote",
                     .docs = "Displays a quote alongside an optional attribution.",
                     .file = __FILE__, .type_name = "QuoteElem", .capabilities = kQuoteCaps);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
CastInfo Cast<model::Attribution>::input() {
  return CastInfo::type(types::kContent) + CastInfo::type(types::kLabel);
}
bool Cast<model::Attribution>::castable(const Value& v) {
  return Cast<Content>::castable(v) || v.is(Kind::Label);
}
HintedResult<model::Attribution> Cast<model::Attribution>::from_value(Value v) {
  // Labels are handled before content, so they stay labels and are later realized as citations
  // whatever the content cast accepts.
  if (v.is(Kind::Label)) return model::Attribution{v.as_label()};
  // Uses castable instead of a check for one kind, so whatever the content cast converts is
  // accepted here too. The value is moved only inside this branch, which returns, so the error
  // below still sees it intact.
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from_value(std::move(v));
    if (!c) return std::move(c).error();
    return model::Attribution{std::move(*c)};
  }
  return input().error(v);
}
}  // namespace lanyx_library::foundations
