// The box, block and inline elements and the values they share.
#include "lanyx_library/layout/container.hpp"

#include "field_lookup.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::foundations {

using layout::BaselinePos;
using layout::BlockBody;
using layout::SideStrokes;
using layout::Sizing;
using layout::VAlignment;

CastInfo Cast<Sizing>::input() {
  return CastInfo::type(types::kAuto) + CastInfo::type(types::kRelative) +
         CastInfo::type(types::kFraction);
}
// Tests the same three cases as `from_value` below; the two have to change together, or a value
// could be announced as castable and then refused.
bool Cast<Sizing>::castable(const Value& v) {
  return v.is_auto() || Cast<Rel>::castable(v) || v.is(Kind::Fraction);
}
// Whatever the relative-length cast accepts becomes a relative size, and a fraction is kept as a
// fraction. The relative test comes first, and `v` is moved from only once it has passed, so the
// error at the end still sees the whole value.
HintedResult<Sizing> Cast<Sizing>::from_value(Value v) {
  if (v.is_auto()) return Sizing::auto_();
  if (Cast<Rel>::castable(v)) {
    auto r = Cast<Rel>::from_value(std::move(v));
    if (!r) return std::move(r).error();
    return Sizing::rel(*r);
  }
  if (v.is(Kind::Fraction)) return Sizing::fr(v.as_fraction());
  return error(v);
}

CastInfo Cast<BaselinePos>::input() {
  return CastInfo::type(types::kAlignment) + CastInfo::type(types::kAuto) +
         CastInfo::type(types::kRelative) + CastInfo::type(types::kDict);
}
// Broader than what `from_value` accepts in the end: any alignment passes here, but the conversion
// to a vertical one can still fail, and so can the entries of a dictionary.
bool Cast<BaselinePos>::castable(const Value& v) {
  return v.is_auto() || Cast<layout::Alignment>::castable(v) || Cast<Rel>::castable(v) ||
         v.is(Kind::Dict);
}
// The shorthand forms fill one half of the result and leave the other empty: `auto` or an
// alignment sets `at`, a relative length sets `shift`. Only a dictionary can give both, as in
// `(at: horizon, shift: 2pt)`.
HintedResult<BaselinePos> Cast<BaselinePos>::from_value(Value v) {
  if (v.is_auto()) return BaselinePos{Smart<VAlignment>(), std::nullopt};
  if (Cast<layout::Alignment>::castable(v)) {
    auto at = Cast<Smart<VAlignment>>::from_value(std::move(v));
    if (!at) return std::move(at).error();
    return BaselinePos{*at, std::nullopt};
  }
  if (Cast<Rel>::castable(v)) {
    auto shift = Cast<Rel>::from_value(std::move(v));
    if (!shift) return std::move(shift).error();
    return BaselinePos{std::nullopt, *shift};
  }
  if (v.is(Kind::Dict)) {
    // Works on its own dictionary, because the known keys are taken out one by one.
    Dict d = v.as_dict();
    auto at = layout::detail::take<Smart<VAlignment>>(d, "at");
    if (!at) return std::move(at).error();
    auto shift = layout::detail::take<Rel>(d, "shift");
    if (!shift) return std::move(shift).error();
    static const std::vector<std::string> kKeys{"at", "shift"};
    // Whatever is left after `at` and `shift` were taken is an unknown key. The check has to
    // follow both takes, or valid keys would be reported too.
    if (!d.empty()) return layout::detail::unexpected_keys(d, &kKeys);
    return BaselinePos{*at, *shift};
  }
  return error(v);
}

CastInfo Cast<BlockBody>::input() { return CastInfo::type(types::kContent); }
bool Cast<BlockBody>::castable(const Value& v) { return Cast<Content>::castable(v); }
// Scripts can only supply content. The two layouter forms of BlockBody do not come from this cast.
HintedResult<BlockBody> Cast<BlockBody>::from_value(Value v) {
  auto c = Cast<Content>::from_value(std::move(v));
  if (!c) return std::move(c).error();
  return BlockBody{std::move(*c)};
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::layout {

using namespace foundations;
using foundations::Value;
using lanyx_utils::Str;

// ---- Value forms.

Value into_value(const Sizing& s) {
  if (const auto* r = s.as_rel()) return Value::relative(*r);
  if (const auto* f = s.as_fr()) return Value::fraction(*f);
  return Value::auto_();
}

std::string debug_text(const Sizing& s) {
  if (const auto* r = s.as_rel()) return "Rel(" + debug(*r) + ")";
  if (const auto* f = s.as_fr()) return "Fr(" + debug(*f) + ")";
  return "Auto";
}

// Gives a dictionary whatever form the position was written in: `horizon` reads back as `(at:
// horizon)`. A half that is empty leaves its key out, so the result can be cast again by
// `from_value` above.
Value into_value(const BaselinePos& b) {
  Dict d;
  if (b.at) {
    d.insert(Str("at"),
             b.at->is_auto() ? Value::auto_() : into_value(Alignment::v(b.at->custom_value())));
  }
  if (b.shift) d.insert(Str("shift"), Value::relative(*b.shift));
  return Value::dict(std::move(d));
}

std::string debug_text(const BaselinePos& b) {
  std::string at = "None";
  if (b.at)
    at = "Some(" +
         (b.at->is_auto() ? std::string("Auto") : debug_text(Alignment::v(b.at->custom_value()))) +
         ")";
  std::string shift = b.shift ? "Some(" + debug(*b.shift) + ")" : "None";
  return "BaselinePos { at: " + at + ", shift: " + shift + " }";
}

// Only content has a value form. A body made of a layouter shows up as `auto` to a script.
Value into_value(const BlockBody& b) {
  if (const auto* c = std::get_if<Content>(&b.v)) return Value::content(*c);
  return Value::auto_();
}

std::string debug_text(const BlockBody& b) {
  // The case numbers are positions in the variant, so reordering its alternatives means changing
  // this switch too.
  switch (b.v.index()) {
    case 0:
      return "Content(" + std::get<0>(b.v).debug(false) + ")";
    case 1:
      return "SingleLayouter(" + debug_text(std::get<1>(b.v)) + ")";
    default:
      return "MultiLayouter(" + debug_text(std::get<2>(b.v)) + ")";
  }
}

namespace {
// Spacing of 1.2em without a relative part, so it follows the font size: 12pt for 10pt text.
Smart<Spacing> block_default_spacing() {
  return Smart<Spacing>::custom(Spacing::rel({Ratio::zero(), Length::ems(1.2)}));
}
}  // namespace

// ---- Box.

LANYX_ELEMENT_DEFINE(BoxElem, LANYX_BOX_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    BoxElem, .name = "box", .title = "Box",
    .docs =
        "An inline-level container that sizes content.\n\n"
        "A box joins the paragraph around it like text. It can size its contents, give them "
        "a background, a border, rounded corners and an inset, and clip them.",
    .file = __FILE__, .type_name = "BoxElem");

// ---- Inline.

namespace {

// The body is the only thing hashed, so two inline elements with equally hashing bodies get the
// same hash.
u128 hash_inline(const content_detail::Header* h) {
  const InlineElem& e = static_cast<const content_detail::Inner<InlineElem>*>(h)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  e.body.hash_into(sink);
  return hasher.finish128();
}

std::string debug_inline(const Content& c, bool pretty) {
  return elem_impl::debug_struct("InlineElem", {{"body", debug_text(c.payload<InlineElem>().body)}},
                                 pretty);
}

// Finds no field under any name, so the body of an inline element cannot be looked up by name.
std::optional<uint8_t> no_field(const ContentVtable&, std::string_view) { return std::nullopt; }

}  // namespace

// `constinit` makes the compiler reject the table unless it is initialized at compile time, so
// other static objects can refer to it regardless of initialization order.
constinit const ContentVtable InlineElem::VTABLE = elem_impl::with_generics<InlineElem>(
    {}, ContentVtable{.name = "inline",
                      .title = "Inline",
                      .docs = "An inline-level container that can produce arbitrary items that can "
                              "break across lines.",
                      .file = __FILE__,
                      .type_name = "InlineElem",
                      .field_id = &no_field,
                      .construct = &construct_refused,
                      .set = &set_nothing,
                      .hash = &hash_inline,
                      .debug = &debug_inline});

// ---- Block.

namespace {

using BlockField = BlockElem::Field;

// Reads a named argument into a settable field when given; equal values of
// earlier calls share their box.
template <class T>
std::optional<diag::Diagnostics> take_named(Args& args, std::string_view name, Settable<T>& out) {
  // There are three outcomes: an error, no such argument, or a value. With no argument `out` stays
  // unset, which callers tell apart from an explicit value through `is_set`. An engaged return
  // value means failure.
  auto r = args.template named<T>(name);
  if (!r) return std::move(r).error();
  if (*r) foundations::set_from_args(out, std::move(**r));
  return std::nullopt;
}

// The block's arguments in their documented order; `spacing` stands in for
// whichever of `above` and `below` is absent.
std::optional<diag::Diagnostics> read_block(Args& args, BlockElem& e) {
// Leaves the function at the first error, so later arguments are not read and `e` stays partly
// filled; both callers then drop it.
#define LNX_TRY(expr) \
  if (auto err = (expr)) return err;
  LNX_TRY(take_named(args, "width", e.width));
  LNX_TRY(take_named(args, "height", e.height));
  LNX_TRY(take_named(args, "breakable", e.breakable));
  LNX_TRY(take_named(args, "fill", e.fill));
  LNX_TRY(take_named(args, "stroke", e.stroke));
  LNX_TRY(take_named(args, "radius", e.radius));
  LNX_TRY(take_named(args, "inset", e.inset));
  LNX_TRY(take_named(args, "outset", e.outset));
  // Not a field of the element: it lives only in this function and reaches the block through
  // `above` and `below`.
  Settable<Smart<Spacing>> spacing;
  LNX_TRY(take_named(args, "spacing", spacing));
  LNX_TRY(take_named(args, "above", e.above));
  // An explicit `above` wins. With `spacing: 10pt, above: 4pt` the block gets 4pt above and 10pt
  // below. The test has to follow the reading of `above`, since before that the field is always
  // unset.
  if (!e.above.is_set() && spacing.is_set()) e.above = spacing;
  LNX_TRY(take_named(args, "below", e.below));
  if (!e.below.is_set() && spacing.is_set()) e.below = spacing;
  LNX_TRY(take_named(args, "clip", e.clip));
  LNX_TRY(take_named(args, "sticky", e.sticky));
  auto body = args.template find<std::optional<BlockBody>>();
  if (!body) return std::move(body).error();
  // Without a body argument the field stays unset, which lets `set_block` leave the body out of
  // its styles.
  if (*body) e.body.set(std::move(**body));
#undef LNX_TRY
  return std::nullopt;
}

SourceResult<Content> construct_block(Engine&, Args& args) {
  BlockElem e;
  if (auto err = read_block(args, e)) return std::move(*err);
  return std::move(e).pack();
}

// Writes a property only if the argument was given, so a set rule that names `width` alone does
// not override any other property.
template <class T>
void set_if(Styles& s, BlockField f, const Settable<T>& v) {
  if (v.is_set()) styles::set(s, BlockElem::VTABLE, uint8_t(f), *v.local());
}

// Reads the arguments through the same function as the constructor, so `spacing` works in a set
// rule too and arrives here already split into `above` and `below`. A new field has to be added
// both to `read_block` and to this list, or set rules would accept it without effect.
SourceResult<Styles> set_block(Engine&, Args& args) {
  BlockElem e;
  if (auto err = read_block(args, e)) return std::move(*err);
  Styles s;
  set_if(s, BlockField::width, e.width);
  set_if(s, BlockField::height, e.height);
  set_if(s, BlockField::breakable, e.breakable);
  set_if(s, BlockField::fill, e.fill);
  set_if(s, BlockField::stroke, e.stroke);
  set_if(s, BlockField::radius, e.radius);
  set_if(s, BlockField::inset, e.inset);
  set_if(s, BlockField::outset, e.outset);
  set_if(s, BlockField::above, e.above);
  set_if(s, BlockField::below, e.below);
  set_if(s, BlockField::clip, e.clip);
  set_if(s, BlockField::sticky, e.sticky);
  set_if(s, BlockField::body, e.body);
  return s;
}

}  // namespace

// The table names its own construct and set functions, through which the `spacing` shorthand is
// handled.
LANYX_ELEMENT_DEFINE(BlockElem, LANYX_BLOCK_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    BlockElem, .name = "block", .title = "Block",
    .docs =
        "A block-level container.\n\n"
        "A block separates its contents from what surrounds it: the paragraph before it "
        "ends. It sizes its contents, gives them a background, a border, rounded corners "
        "and an inset, and decides how they meet region breaks and what space lies above "
        "and below.",
    .file = __FILE__, .type_name = "BlockElem", .field_id = &stored_field_id,
    .construct = &construct_block, .set = &set_block);

// Builds a block from code with just the body set. The other fields stay unset, as if a script had
// called `block` with the body alone.
Content BlockElem::packed(Content body) {
  BlockElem e;
  e.body.set(BlockBody{std::move(body)});
  return std::move(e).pack();
}

}  // namespace lanyx_library::layout
