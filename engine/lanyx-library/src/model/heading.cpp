// Headings.
#include "lanyx_library/model/heading.hpp"

#include "block_spacing.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/terms.hpp"
#include "outlinable_caps.hpp"

namespace lanyx_library::model {

using foundations::StyleChain;
using foundations::Value;
using lanyx_utils::Str;
namespace caps = foundations::caps;

// ---- Headings.

uint64_t HeadingElem::resolve_level(const StyleChain& styles) const {
  // An explicit level wins outright. Otherwise the level is offset plus depth, so offset 1 and
  // depth 2 give level 3. The answer depends on the chain passed in, which is why synthesize
  // stores the result for callers that have no styles.
  Smart<Positive> l = get_level(styles);
  if (l.is_custom()) return l.custom_value().v;
  return get_offset(styles).v + get_depth(styles).v;
}

bool HeadingElem::is_bookmarked() const {
  // Takes no style chain, so only values stored on the element count. An unset or auto
  // `bookmarked` follows `outlined`, which counts as true when unset; an explicit value overrides
  // both.
  Smart<bool> b = bookmarked.local().value_or(Smart<bool>());
  if (b.is_custom()) return b.custom_value();
  return outlined.local().value_or(true);
}

std::string HeadingElem::bookmark_title() const {
  std::string text = foundations::content::plain_text(body);
  // `numbers` is filled in by synthesize. With numbers "1.2" and body "Intro" the title is "1.2
  // Intro"; without numbers it is the body text alone.
  if (numbers) return std::string(numbers->view()) + " " + text;
  return text;
}

namespace {
// Stands in for styles in the callbacks below whose signatures carry none. The chain is a
// function-local static, so the returned reference stays valid after the call.
const StyleChain& empty_chain() {
  static const StyleChain chain;
  return chain;
}

// Resolves whatever depends on styles or location and writes it back into the element, so that
// callbacks without a style chain can read it later. Everything is computed before the first
// write, so a failing supplement leaves the element unchanged.
diag::SourceResult<std::monostate> synthesize(Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& h = elem.payload<HeadingElem>();
  Content supplement;
  Smart<std::optional<Supplement>> s = h.get_supplement(styles);
  // Three cases: auto takes the localized word for a heading, a custom supplement is resolved
  // against this element, and an explicit none leaves the content empty.
  if (s.is_auto()) {
    supplement = text::TextElem::packed(text::lang::LocalName{"heading"}.local_name_in(styles));
  } else if (s.custom_value()) {
    auto r = s.custom_value()->resolve(engine, styles, elem);
    if (!r) return std::move(r).error();
    supplement = std::move(*r);
  }
  // Starts from the numbers already stored, which survive when there is no numbering, no location
  // yet, or the counter cannot be displayed.
  std::optional<lanyx_utils::Str> numbers = h.numbers;
  if (auto numbering = h.get_numbering(styles); numbering && elem.location()) {
    auto shown = introspection::counter_display_at(introspection::Counter::of(HeadingElem::elem()), engine,
                                                   *elem.location(), &styles, *numbering, elem.span());
    if (shown) numbers = lanyx_utils::Str(foundations::content::plain_text(*shown));
  }
  // Resolved with the real styles and then stored as a custom level. An offset that comes from a
  // style is thereby included when count and outline_level later resolve with the empty chain.
  uint64_t level = h.resolve_level(styles);
  auto& out = elem.payload_mut<HeadingElem>();
  out.numbers = std::move(numbers);
  out.level.set(Smart<Positive>::custom(Positive{level}));
  out.supplement.set(Smart<std::optional<Supplement>>::custom(Supplement{std::move(supplement)}));
  return std::monostate{};
}

// Size 1.4em, 1.2em or 1em by level, bold, sticking to what follows.
foundations::Styles show_set(const Content& elem, const StyleChain& styles) {
  // Only level 1 and level 2 are enlarged; level 3 and deeper keep the surrounding size and differ
  // by weight and spacing.
  uint64_t level = elem.payload<HeadingElem>().resolve_level(styles);
  double size = level == 1 ? 1.4 : level == 2 ? 1.2 : 1.0;
  foundations::Styles out;
  text::TextElem::set_property(out, text::TextElem::Field::size, text::TextSize{layout::Length::ems(size)});
  text::TextElem::set_property(out, text::TextElem::Field::weight, text::FontWeight{700});
  // Divided by the heading's own size: 1.8 (1.44 below level 1) and 0.75
  // times the surrounding size.
  double above = level == 1 ? 1.8 : 1.44;
  // Level 1 gets 1.8 / 1.4, about 1.29em, above and 0.75 / 1.4, about 0.54em, below. Level 2 gets
  // 1.2em and 0.625em, and deeper levels 1.44em and 0.75em.
  set_block_spacing(out, above / size, 0.75 / size);
  foundations::styles::set(out, layout::BlockElem::VTABLE, uint8_t(layout::BlockElem::Field::sticky), true);
  return out;
}

// A heading without numbering yields no update, so it does not advance the counter. Numbering and
// level are read with the empty chain and so rest on what the element itself holds.
std::optional<introspection::CounterUpdate> count(const Content& elem) {
  const auto& h = elem.payload<HeadingElem>();
  if (!h.get_numbering(empty_chain())) return std::nullopt;
  return introspection::CounterUpdate::step(h.resolve_level(empty_chain()));
}

// Reads the supplement that synthesize stored; styles are not consulted here.
Content ref_supplement(const Content& elem) {
  return stored_supplement(elem.payload<HeadingElem>().supplement.local());
}
// The same counter that synthesize displays, so a reference and the heading draw on one count.
introspection::Counter ref_counter(const Content&) { return introspection::Counter::of(HeadingElem::elem()); }
// A numbering that is not set on the element itself reads as none.
std::optional<Numbering> ref_numbering(const Content& elem) {
  return elem.payload<HeadingElem>().numbering.local().value_or(std::nullopt);
}
// Uses the same default of true as is_bookmarked; the two should change together.
bool outlined(const Content& elem) { return elem.payload<HeadingElem>().outlined.local().value_or(true); }
uint64_t outline_level(const Content& elem) { return elem.payload<HeadingElem>().resolve_level(empty_chain()); }
// The numbers pass through unchanged: a heading adds no supplement in front of them in an outline.
Content outline_prefix(const Content&, Content numbers) { return numbers; }
Content outline_body(const Content& elem) { return elem.payload<HeadingElem>().body; }

// `region` may be null, which becomes an empty optional. The "heading" key is the one synthesize
// looks up for an auto supplement.
Str local_name(const text::Lang& lang, const text::Region* region) {
  return Str(text::lang::localized_str(lang, region ? std::optional<text::Region>(*region) : std::nullopt, "heading"));
}

constexpr foundations::SynthesizeOps kSynthesize{&synthesize};
constexpr foundations::ShowSetOps kShowSet{&show_set};
constexpr foundations::CountOps kCount{&count};
// The nested braces hold the reference callbacks and the rest are the outline callbacks.
// Initialization is by position, so the order must match the struct.
constexpr foundations::OutlinableOps kOutlinable{
    {&ref_supplement, &ref_counter, &ref_numbering}, &outlined, &outline_level, &outline_prefix, &outline_body};
constexpr auto kHeadingCaps = outlinable_caps(kSynthesize, kShowSet, kCount, kOutlinable);

// `numbers` is fed separately after the listed fields, so headings that differ only in their
// displayed numbers still feed different data to the hasher. `box` must hold a HeadingElem, since
// the cast is unchecked.
lanyx_utils::u128 hash_heading(const foundations::content_detail::Header* box) {
  const auto& h = static_cast<const foundations::content_detail::Inner<HeadingElem>*>(box)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  HeadingElem::hash_fields(h, sink);
  lanyx_utils::hash::feed(sink, h.numbers);
  return hasher.finish128();
}
std::string debug_heading(const Content& c, bool pretty) {
  using foundations::debug_text;
  const auto& h = c.payload<HeadingElem>();
  return foundations::elem_impl::debug_struct("HeadingElem",
                                              {{"level", debug_text(h.level)},
                                               {"depth", debug_text(h.depth)},
                                               {"offset", debug_text(h.offset)},
                                               {"numbering", debug_text(h.numbering)},
                                               {"supplement", debug_text(h.supplement)},
                                               {"outlined", debug_text(h.outlined)},
                                               {"bookmarked", debug_text(h.bookmarked)},
                                               {"hanging_indent", debug_text(h.hanging_indent)},
                                               {"body", debug_text(h.body)},
                                               {"numbers", debug_text(h.numbers)}},
                                              pretty);
}
}  // namespace

// The hand-written hash and debug functions are plugged in here because both also cover `numbers`.
LANYX_ELEMENT_DEFINE(HeadingElem, LANYX_HEADING_FIELDS)
LANYX_ELEMENT_VTABLE(HeadingElem, .name = "heading", .title = "Heading", .docs = "A section heading.", .file = __FILE__,
                     .type_name = "HeadingElem", .local_name = &local_name, .capabilities = kHeadingCaps,
                     .hash = &hash_heading, .debug = &debug_heading);

}  // namespace lanyx_library::model
