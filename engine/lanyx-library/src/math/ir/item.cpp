// The math item tree's constructors and the queries every pass shares.
#include "lanyx_library/math/ir/item.hpp"

#include <cmath>

#include "lanyx_library/layout/place.hpp"
#include "lanyx_library/math/equation.hpp"

namespace lanyx_library::math::ir {

MathProperties MathProperties::make(const StyleChain& styles, uint8_t class_, Span span) {
  MathProperties p;
  p.size = EquationElem::size_in(styles);
  p.cramped = EquationElem::cramped_in(styles);
  p.class_ = class_;
  p.span = span;
  return p;
}

StretchInfo StretchInfo::make(Ratio ratio, Abs abs, Em short_fall, bool is_explicit) {
  StretchInfo s;
  s.target = Rel<Abs>{ratio, abs};
  s.short_fall = short_fall;
  s.is_explicit = is_explicit;
  return s;
}

void StretchInfo::fold_origin() {
  if (!origin.is_explicit) return;
  double r1 = origin.ratio.get();
  double ratio = r1 * target.rel.get();
  double scaled = r1 * target.abs.get();
  // Products that overflow count as nothing rather than as infinite sizes.
  if (!std::isfinite(ratio)) ratio = 0.0;
  if (!std::isfinite(scaled)) scaled = 0.0;
  target = Rel<Abs>{Ratio::of(ratio), origin.abs + Abs::of(scaled)};
  origin = Origin{};
}

std::string_view kind_name(MathKindTag t) {
  // Indexed directly by the tag with no range check, so the names must stay in the order of
  // `MathKindTag`, and a new kind needs its name at the matching place.
  static constexpr std::string_view kNames[] = {
      "Group",  "Multiline", "Radical", "Fenced", "Fraction", "SkewedFraction", "Table", "Scripts", "Accent",
      "Cancel", "Line",      "Primes",  "Text",   "Number",   "Glyph",          "Box",   "Mathml",  "External",
  };
  return kNames[size_t(t)];
}

bool MathItem::significant() const {
  // Tags and transparent components do not count as neighbours. Spaces and explicit spacing have
  // no component but do count.
  if (is_tag()) return false;
  const Component* c = component();
  return !(c && c->props.transparent);
}

uint8_t MathItem::inherited_class() const {
  if (const Component* c = component()) return c->props.class_;
  if (is_tag()) return class_id(MathClass::Special);
  return class_id(MathClass::Space);
}

MathItem make_group(std::vector<MathItem> items, const StyleChain& styles) {
  return make_component(GroupKind{std::move(items)}, styles, kUnsetClass, Span::detached());
}

MathItem& FencedBody::item() {
  // A shared body lives in the `sizing` object, so the reference points there, and a change made
  // through it is seen by whoever else uses that entry.
  if (auto* s = std::get_if<Shared>(&v)) return s->sizing->items[s->index];
  return std::get<MathItem>(v);
}
const MathItem& FencedBody::item() const {
  if (const auto* s = std::get_if<Shared>(&v)) return s->sizing->items[s->index];
  return std::get<MathItem>(v);
}

MathItem BoxItem::create(const Content& box, const StyleChain& styles, introspection::Locator locator) {
  // Keeps the address of `box`, not a copy, so the content must outlive the item.
  MathItem item = make_component(BoxItem{locator, &box}, styles, kUnsetClass, box.span());
  // Lets a space typed next to the box survive `spacing`, which drops it between items that are
  // not spaced.
  item.component()->props.spaced = true;
  return item;
}

MathItem ExternalItem::create(const Content& content, const StyleChain& styles, introspection::Locator locator) {
  MathItem item = make_component(ExternalItem{locator, &content}, styles, kUnsetClass, content.span());
  item.component()->props.spaced = true;
  // The spacing pass steps over a transparent item, so what stands before and after placed content
  // is spaced as if the two were direct neighbours.
  item.component()->props.transparent = content.is<layout::PlaceElem>();
  return item;
}

MathItem FencedItem::create(std::optional<MathItem> open, std::optional<MathItem> close, FencedBody body, bool balanced,
                            const StyleChain& styles, Span span) {
  return make_boxed(FencedItem{std::move(open), std::move(close), std::move(body), balanced}, styles, kUnsetClass,
                    span);
}

MathItem ScriptsItem::create(MathItem base, std::optional<MathItem> t, std::optional<MathItem> b,
                             std::optional<MathItem> tl, std::optional<MathItem> bl, std::optional<MathItem> tr,
                             std::optional<MathItem> br, const StyleChain& styles) {
  // Read before `base` is moved into the new item; afterwards the moved-from item could no longer
  // be relied on for its class.
  uint8_t cls = base.inherited_class();
  return make_boxed(ScriptsItem{std::move(base), std::move(t), std::move(b), std::move(tl), std::move(bl),
                                std::move(tr), std::move(br)},
                    styles, cls, Span::detached());
}

MathItem AccentItem::create(MathItem base, MathItem accent, bool is_bottom, bool dotless, bool exact_frame_width,
                            const StyleChain& styles) {
  // The accented item is spaced like its base: an accent over a relation still gets a relation's
  // spacing.
  uint8_t cls = base.inherited_class();
  return make_boxed(AccentItem{std::move(base), std::move(accent), is_bottom, dotless, exact_frame_width}, styles, cls,
                    Span::detached());
}

MathItem LineItem::create(MathItem body, LinePosition position, const StyleChain& styles, Span span) {
  // Taken while `body` still holds its value and passed on to the line item, so an overlined
  // binary operator is still spaced as one.
  uint8_t cls = body.inherited_class();
  return make_boxed(LineItem{std::move(body), position}, styles, cls, span);
}

}  // namespace lanyx_library::math::ir
