// Per-side strokes: cast, fold, resolution and conversion back.
#include "lanyx_library/visualize/stroke_sides.hpp"

#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::visualize {

using foundations::Value;
using OptStroke = std::optional<Stroke<Length>>;

// The inner value is taken by value and moved on, while the outer one is only read, so a caller
// can go on using the outer sides for further folds.
StrokeSides fold(StrokeSides inner, const StrokeSides& outer) {
  return layout::fold_strokes(std::move(inner), outer);
}

ResolvedStrokeSides fold(ResolvedStrokeSides inner, const ResolvedStrokeSides& outer) {
  return layout::fold_strokes(std::move(inner), outer);
}

// With auto on either side nothing is merged and the inner value wins whole: an inner auto stays
// auto, and an inner custom value over an outer auto comes back unchanged. Only two custom values
// are folded side by side.
AutoStrokeSides fold(AutoStrokeSides inner, const AutoStrokeSides& outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  return AutoStrokeSides::custom(fold(inner.custom_value(), outer.custom_value()));
}

namespace {
// The font size comes in as a callable, asked once for each side that holds a stroke and not at
// all when no side does.
template <class Size>
ResolvedStrokeSides resolve_with(const StrokeSides& s, Size&& size) {
  auto side = [&](const SideStroke& in) -> ResolvedSideStroke {
    if (!in) return std::nullopt;
    // A side set to no stroke must stay distinct from an unset one, so this returns an engaged
    // outer optional with an empty one inside. Returning nullopt here would turn it into an unset
    // side.
    if (!*in) return std::optional<Stroke<Abs>>();
    return std::optional<Stroke<Abs>>(resolve(**in, size()));
  };
  return {side(s.left), side(s.top), side(s.right), side(s.bottom)};
}
}  // namespace

ResolvedStrokeSides resolve(const StrokeSides& s, Abs font_size) {
  return resolve_with(s, [&] { return font_size; });
}

// The text size is looked up in the styles at the first side that needs it and then reused, so
// four stroked sides cost one lookup and none cost nothing.
ResolvedStrokeSides resolve(const StrokeSides& s, const foundations::StyleChain& styles) {
  std::optional<Abs> size;
  return resolve_with(s, [&] {
    if (!size) size = text::resolved_size(styles);
    return *size;
  });
}

Value into_value(const StrokeSides& s) {
  return layout::sides_into_value(s,
                                  [](const OptStroke& o) { return o ? into_value(*o) : Value(); });
}

namespace {
// Debug text for one side, with one debug_option call for each level of optional. A Length stroke
// prints as it is; a resolved one goes through unresolve first.
template <class T>
std::string side_debug(const std::optional<std::optional<Stroke<T>>>& side) {
  return layout::debug_option(side, [](const std::optional<Stroke<T>>& o) {
    return layout::debug_option(o, [](const Stroke<T>& st) {
      if constexpr (std::is_same_v<T, Length>) {
        return debug(st);
      } else {
        return debug(unresolve(st));
      }
    });
  });
}
}  // namespace

std::string debug_text(const StrokeSides& s) { return layout::debug_sides(s, side_debug<Length>); }
std::string debug_text(const ResolvedStrokeSides& s) {
  return layout::debug_sides(s, side_debug<Abs>);
}

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

using visualize::StrokeSides;

CastInfo Cast<StrokeSides>::input() {
  return Cast<std::optional<visualize::Stroke<Length>>>::input() + CastInfo::type(types::kDict);
}
// Any dictionary passes by its kind alone, without a look at its keys or values.
bool Cast<StrokeSides>::castable(const Value& v) {
  return v.is(Kind::Dict) || Cast<std::optional<visualize::Stroke<Length>>>::castable(v);
}
HintedResult<StrokeSides> Cast<StrokeSides>::from_value(Value v) {
  return layout::sides_from_value<std::optional<visualize::Stroke<Length>>>(std::move(v), input());
}

}  // namespace lanyx_library::foundations
