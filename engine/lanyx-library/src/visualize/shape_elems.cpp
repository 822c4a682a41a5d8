// The rectangle, square, ellipse and circle elements.
#include "lanyx_library/visualize/shape_elems.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::visualize {

using diag::SourceResult;
using foundations::Args;
using foundations::Content;
using foundations::Styles;
using foundations::Value;

// Supplies four shape elements and the argument readers behind square and circle. Rect and ellipse
// register through the macros with no hooks named here, while square and circle plug in their own
// construct, set and field lookup. Both construct and set read the shorthand first, then width and
// height if it was absent, then the shared remaining fields. Construct writes into the slots of a
// new element and set writes into a style list, and the first failing argument ends either one
// with its diagnostics. The default inset is 5pt on each side with no relative part.
RelSides default_shape_inset() { return RelSides::splat(RelLength{Ratio::zero(), Length::pt(5)}); }

namespace {

// Reads one named argument into an element's slot.
template <class T>
std::optional<diag::Diagnostics> take(Args& args, std::string_view name,
                                      foundations::Settable<T>& slot) {
  // The result has three outcomes: a failed cast returns its diagnostics, an absent argument
  // leaves the slot unset, and a present one fills it. A returned nullopt therefore means success,
  // not "nothing found".
  auto r = args.template named<T>(name);
  if (!r) return std::move(r).error();
  if (*r) slot.set(std::move(**r));
  return std::nullopt;
}
// Reads one named argument into a style property.
template <class E, class T>
std::optional<diag::Diagnostics> take_style(Args& args, std::string_view name, typename E::Field f,
                                            Styles& s) {
  // T appears in no parameter, so callers must spell it out, and it decides which cast the
  // argument goes through.
  auto r = args.template named<T>(name);
  if (!r) return std::move(r).error();
  // The property is keyed by the element's vtable plus the field number narrowed to one byte, so
  // the Field values have to fit in a byte.
  if (*r) foundations::styles::set(s, E::VTABLE, uint8_t(f), std::move(**r));
  return std::nullopt;
}

// Returns the diagnostics out of the enclosing function, which works for functions returning
// optional diagnostics and for those returning a SourceResult. An argument with commas between
// template parameters needs its own parentheses, or the preprocessor splits it.
#define LNX_TRY(expr) \
  if (auto err = (expr)) return std::move(*err);

// The cast result is dereferenced without a check, so the value must be one that Sizing accepts.
// The callers here pass just auto or a relative length.
layout::Sizing sizing_of(Value v) {
  return *foundations::Cast<layout::Sizing>::from_value(std::move(v));
}

// What a square's `size` or a circle's `radius` makes of the width and the
// height: auto stays auto (set explicitly), a length becomes both.
struct Shorthand {
  ShapeWidth width;
  layout::Sizing height;
};
// An empty result means the argument was not passed, which tells the caller to read width and
// height instead. With factor 2, a given 3pt becomes a side of 0% + 6pt for both dimensions.
std::optional<Shorthand> shorthand(const std::optional<Smart<Length>>& given, double factor) {
  if (!given) return std::nullopt;
  if (given->is_auto()) return Shorthand{ShapeWidth(), sizing_of(Value::auto_())};
  RelLength side{Ratio::zero(), given->custom_value() * factor};
  return Shorthand{ShapeWidth::custom(side), sizing_of(Value::relative(side))};
}

// The fields after width and height, for the per-side and the single-stroke
// shapes.
template <class E>
std::optional<diag::Diagnostics> take_rest(Args& args, E& e) {
  LNX_TRY(take(args, "fill", e.fill));
  // Decided at compile time: an element with a radius member also reads "radius"; the others read
  // just the stroke.
  if constexpr (requires(E & x) { x.radius; }) {
    LNX_TRY(take(args, "stroke", e.stroke));
    LNX_TRY(take(args, "radius", e.radius));
  } else {
    LNX_TRY(take(args, "stroke", e.stroke));
  }
  LNX_TRY(take(args, "inset", e.inset));
  LNX_TRY(take(args, "outset", e.outset));
  // The inner optional keeps an explicit none apart from a missing body: none is stored as an
  // empty body, while a missing one leaves the field unset.
  auto body = args.template find<std::optional<Content>>();
  if (!body) return std::move(body).error();
  if (*body) e.body.set(std::move(**body));
  return std::nullopt;
}
template <class E>
std::optional<diag::Diagnostics> set_rest(Args& args, Styles& s) {
  using F = typename E::Field;
  LNX_TRY((take_style<E, std::optional<Paint>>(args, "fill", F::fill, s)));
  // Probes for the static radius accessor and picks the stroke type to match: per-side strokes
  // with corner radii, or one stroke for the whole outline.
  if constexpr (requires(const foundations::StyleChain& c) { E::radius_in(c); }) {
    LNX_TRY((take_style<E, AutoStrokeSides>(args, "stroke", F::stroke, s)));
    LNX_TRY((take_style<E, RelCorners>(args, "radius", F::radius, s)));
  } else {
    LNX_TRY((take_style<E, AutoStroke>(args, "stroke", F::stroke, s)));
  }
  LNX_TRY((take_style<E, RelSides>(args, "inset", F::inset, s)));
  LNX_TRY((take_style<E, RelSides>(args, "outset", F::outset, s)));
  auto body = args.template find<std::optional<Content>>();
  if (!body) return std::move(body).error();
  if (*body) foundations::styles::set(s, E::VTABLE, uint8_t(F::body), std::move(**body));
  return std::nullopt;
}

// Square and circle: the shorthand first; given, `width` and `height` are
// not read, so passing them too leaves them for the leftover check.
template <class E>
SourceResult<Content> construct_sized(Args& args, std::string_view shorthand_name, double factor) {
  E e;
  auto given = args.template named<Smart<Length>>(shorthand_name);
  if (!given) return std::move(given).error();
  if (auto s = shorthand(*given, factor)) {
    e.width.set(s->width);
    e.height.set(s->height);
  } else {
    LNX_TRY(take(args, "width", e.width));
    LNX_TRY(take(args, "height", e.height));
  }
  LNX_TRY(take_rest(args, e));
  return Content::make(std::move(e));
}
template <class E>
SourceResult<Styles> set_sized(Args& args, std::string_view shorthand_name, double factor) {
  using F = typename E::Field;
  Styles s;
  auto given = args.template named<Smart<Length>>(shorthand_name);
  if (!given) return std::move(given).error();
  // Both dimensions are written even for auto, so the style list carries an explicit entry for
  // each of them.
  if (auto sh = shorthand(*given, factor)) {
    foundations::styles::set(s, E::VTABLE, uint8_t(F::width), sh->width);
    foundations::styles::set(s, E::VTABLE, uint8_t(F::height), sh->height);
  } else {
    LNX_TRY((take_style<E, ShapeWidth>(args, "width", F::width, s)));
    LNX_TRY((take_style<E, layout::Sizing>(args, "height", F::height, s)));
  }
  LNX_TRY(set_rest<E>(args, s));
  return s;
}

// The size is the side itself, hence factor 1. The set function below has to use the same name and
// factor, or a set rule and a direct call would disagree.
SourceResult<Content> construct_square(Engine&, Args& args) {
  return construct_sized<SquareElem>(args, "size", 1);
}
SourceResult<Styles> set_square(Engine&, Args& args) {
  return set_sized<SquareElem>(args, "size", 1);
}
// A radius is half the side, hence factor 2: a radius of 10pt gives a width and a height of 20pt.
SourceResult<Content> construct_circle(Engine&, Args& args) {
  return construct_sized<CircleElem>(args, "radius", 2);
}
SourceResult<Styles> set_circle(Engine&, Args& args) {
  return set_sized<CircleElem>(args, "radius", 2);
}

#undef LNX_TRY

// The shorthand fields are no fields of their element when looked up by name.
std::optional<uint8_t> square_field_id(const foundations::ContentVtable& self,
                                       std::string_view name) {
  if (name == "size") return std::nullopt;
  return foundations::generic_field_id(self, name);
}
std::optional<uint8_t> circle_field_id(const foundations::ContentVtable& self,
                                       std::string_view name) {
  if (name == "radius") return std::nullopt;
  return foundations::generic_field_id(self, name);
}

}  // namespace

LANYX_ELEMENT_DEFINE(RectElem, LANYX_RECT_FIELDS)
LANYX_ELEMENT_VTABLE(RectElem, .name = "rect", .title = "Rectangle",
                     .docs = "A rectangle with optional content.", .file = __FILE__,
                     .type_name = "RectElem");

// The three hooks route square through the shorthand code above; without them "size" would not be
// turned into a width and a height.
LANYX_ELEMENT_DEFINE(SquareElem, LANYX_SQUARE_FIELDS)
LANYX_ELEMENT_VTABLE(SquareElem, .name = "square", .title = "Square",
                     .docs = "A square with optional content.", .file = __FILE__,
                     .type_name = "SquareElem", .field_id = square_field_id,
                     .construct = construct_square, .set = set_square);

LANYX_ELEMENT_DEFINE(EllipseElem, LANYX_ELLIPSE_FIELDS)
LANYX_ELEMENT_VTABLE(EllipseElem, .name = "ellipse", .title = "Ellipse",
                     .docs = "An ellipse with optional content.", .file = __FILE__,
                     .type_name = "EllipseElem");

LANYX_ELEMENT_DEFINE(CircleElem, LANYX_CIRCLE_FIELDS)
LANYX_ELEMENT_VTABLE(CircleElem, .name = "circle", .title = "Circle",
                     .docs = "A circle with optional content.", .file = __FILE__,
                     .type_name = "CircleElem", .field_id = circle_field_id,
                     .construct = construct_circle, .set = set_circle);

}  // namespace lanyx_library::visualize
