// The pad element: its sides and shorthands.
#include "lanyx_library/layout/pad.hpp"

#include "field_lookup.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::layout {

using namespace foundations;

namespace {

// The sides from the arguments; each side takes its own name, else its
// axis, else `rest`, else the positional amount.
SourceResult<Sides<std::optional<Rel<Length>>>> read_sides(Args& args) {
  // Each lookup has two layers: a failed result is a bad value and ends the call, while a good
  // result holding an empty optional means the argument was not given.
  auto rest = args.template named<Rel<Length>>("rest");
  if (!rest) return std::move(rest).error();
  auto all = args.template find<Rel<Length>>();
  if (!all) return std::move(all).error();
  // With `rest: 10pt` and a positional 5pt, `every` is 10pt. With neither, it stays empty and so
  // may the sides.
  std::optional<Rel<Length>> every = *rest ? *rest : *all;
  auto x = args.template named<Rel<Length>>("x");
  if (!x) return std::move(x).error();
  auto y = args.template named<Rel<Length>>("y");
  if (!y) return std::move(y).error();
  // With `x: 4pt, rest: 10pt`, `horizontal` is 4pt and `vertical` falls back to 10pt.
  std::optional<Rel<Length>> horizontal = *x ? *x : every;
  std::optional<Rel<Length>> vertical = *y ? *y : every;
  Sides<std::optional<Rel<Length>>> out;
  // The table points into `out`, so `out` must stay in place until the loop ends. Its order is
  // also the order in which the sides are read, which decides which bad side is reported first.
  const std::pair<const char*, std::optional<Rel<Length>>*> sides[] = {
      {"left", &out.left}, {"top", &out.top}, {"right", &out.right}, {"bottom", &out.bottom}};
  for (const auto& [name, side] : sides) {
    auto r = args.template named<Rel<Length>>(name);
    if (!r) return std::move(r).error();
    // The axis is told from the address of the side, not from its name.
    bool along_x = side == &out.left || side == &out.right;
    *side = *r ? *r : (along_x ? horizontal : vertical);
  }
  return out;
}

// The sides are read before the body, so a bad amount is reported ahead of a missing body.
SourceResult<Content> construct_pad(Engine&, Args& args) {
  auto sides = read_sides(args);
  if (!sides) return std::move(sides).error();
  auto body = args.template expect<Content>("body");
  if (!body) return std::move(body).error();
  PadElem e;
  // A side nobody gave is left unset rather than written as zero.
  if (sides->left) e.left.set(*sides->left);
  if (sides->top) e.top.set(*sides->top);
  if (sides->right) e.right.set(*sides->right);
  if (sides->bottom) e.bottom.set(*sides->bottom);
  e.body = std::move(*body);
  return std::move(e).pack();
}

// Shares `read_sides` with the constructor, so the shorthands mean the same in a set rule. Only
// sides that resolved are written: `x: 5pt` alone sets left and right and leaves top and bottom
// untouched.
SourceResult<Styles> set_pad(Engine&, Args& args) {
  auto sides = read_sides(args);
  if (!sides) return std::move(sides).error();
  Styles s;
  using F = PadElem::Field;
  if (sides->left) styles::set(s, PadElem::VTABLE, uint8_t(F::left), *sides->left);
  if (sides->top) styles::set(s, PadElem::VTABLE, uint8_t(F::top), *sides->top);
  if (sides->right) styles::set(s, PadElem::VTABLE, uint8_t(F::right), *sides->right);
  if (sides->bottom) styles::set(s, PadElem::VTABLE, uint8_t(F::bottom), *sides->bottom);
  return s;
}

}  // namespace

// `x`, `y` and `rest` exist only as arguments that `read_sides` expands into the four sides, which
// is why both hooks are written by hand.
LANYX_ELEMENT_DEFINE(PadElem, LANYX_PAD_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    PadElem, .name = "pad", .title = "Padding",
    .docs =
        "Adds spacing around content.\n\n"
        "The spacing is given per side, or for several sides at once with `x`, `y`, "
        "`rest` or a positional amount.",
    .file = __FILE__, .type_name = "PadElem", .field_id = &stored_field_id,
    .construct = &construct_pad, .set = &set_pad);

}  // namespace lanyx_library::layout
