// The decoration elements and the resolved decorations they build.
#include "lanyx_library/text/deco.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/visualize/color.hpp"

namespace lanyx_library::text {

namespace {

namespace caps = foundations::caps;
using foundations::CapabilityEntry;
using layout::Length;
using visualize::Stroke;

// Both entries carry a null operations pointer, so they state that the capability is present
// without supplying functions for it. All four decoration elements share this table.
constexpr CapabilityEntry kDecoCaps[] = {{&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}};

// Used for the three line decorations, whose strokes may still have unspecified parts. The
// sequence of feeds determines the hash, so reordering them changes the result for the same
// stroke.
void hash_stroke(lanyx_utils::hash::DynSink& h, const Stroke<Abs>& s) {
  lanyx_utils::hash::feed(h, s.paint);
  lanyx_utils::hash::feed(h, s.thickness);
  lanyx_utils::hash::feed(h, s.cap);
  lanyx_utils::hash::feed(h, s.join);
  lanyx_utils::hash::feed(h, s.dash);
  lanyx_utils::hash::feed(h, s.miter_limit);
}

std::string debug_abs(const foundations::Smart<Abs>& a) {
  return a.is_auto() ? "Auto" : "Custom(" + layout::debug(a.custom_value()) + ")";
}
std::string debug_bool(bool b) { return b ? "true" : "false"; }

// Tries the alternatives in turn and treats what remains as a highlight. An alternative added to
// the variant without a branch here would make the std::get below throw std::bad_variant_access.
std::string debug_line(const DecoLine& l) {
  using foundations::elem_impl::debug_struct;
  if (const auto* u = std::get_if<DecoUnderline>(&l.v))
    return debug_struct("Underline",
                        {{"stroke", visualize::debug(visualize::unresolve(u->stroke))},
                         {"offset", debug_abs(u->offset)},
                         {"evade", debug_bool(u->evade)},
                         {"background", debug_bool(u->background)}},
                        false);
  if (const auto* s = std::get_if<DecoStrikethrough>(&l.v))
    return debug_struct("Strikethrough",
                        {{"stroke", visualize::debug(visualize::unresolve(s->stroke))},
                         {"offset", debug_abs(s->offset)},
                         {"background", debug_bool(s->background)}},
                        false);
  if (const auto* o = std::get_if<DecoOverline>(&l.v))
    return debug_struct("Overline",
                        {{"stroke", visualize::debug(visualize::unresolve(o->stroke))},
                         {"offset", debug_abs(o->offset)},
                         {"evade", debug_bool(o->evade)},
                         {"background", debug_bool(o->background)}},
                        false);
  const auto& hl = std::get<DecoHighlight>(l.v);
  // Keeps a side without a stroke visible as None, so that it can be told apart from a side whose
  // stroke has default values.
  auto side = [](const std::optional<visualize::FixedStroke>& s) {
    return s ? "Some(" + s->debug() + ")" : std::string("None");
  };
  std::string sides = "Sides { left: " + side(hl.stroke.left) + ", top: " + side(hl.stroke.top) +
                      ", right: " + side(hl.stroke.right) + ", bottom: " + side(hl.stroke.bottom) +
                      " }";
  std::string radius = "Corners { top_left: " + layout::debug(hl.radius.top_left) +
                       ", top_right: " + layout::debug(hl.radius.top_right) +
                       ", bottom_right: " + layout::debug(hl.radius.bottom_right) +
                       ", bottom_left: " + layout::debug(hl.radius.bottom_left) + " }";
  return debug_struct("Highlight",
                      {{"fill", hl.fill ? "Some(" + visualize::debug_text(*hl.fill) + ")" : "None"},
                       {"stroke", sides},
                       {"top_edge", debug_text(hl.top_edge)},
                       {"bottom_edge", debug_text(hl.bottom_edge)},
                       {"radius", radius}},
                      false);
}

// A length's absolute part plus its em part at the current text size (an
// em product that is not finite counts as zero).
Abs resolve_length(const Length& l, Abs size) { return l.at(size); }

// Auto yields a default-constructed stroke, not a missing one. A custom stroke has its lengths
// resolved against the text size.
Stroke<Abs> resolve_auto_stroke(const AutoStroke& s, Abs size) {
  if (s.is_auto()) return Stroke<Abs>{};
  return visualize::resolve(s.custom_value(), size);
}

// Auto stays auto instead of becoming zero, so that a custom offset of zero remains
// distinguishable from no choice at all.
foundations::Smart<Abs> resolve_offset(const foundations::Smart<Length>& o, Abs size) {
  if (o.is_auto()) return {};
  return foundations::Smart<Abs>::custom(resolve_length(o.custom_value(), size));
}

// Builds the decoration for underline, overline and strike, with lengths made absolute at the text
// size of the given styles: an extent of 1pt + 0.1em at 20pt becomes 3pt. The font size is thereby
// fixed at this point, and later size changes further inside do not alter it.
template <class E>
Decoration line_decoration(const E& e, const StyleChain& styles) {
  Abs size = resolved_size(styles);
  Stroke<Abs> stroke = resolve_auto_stroke(e.get_stroke(styles), size);
  foundations::Smart<Abs> offset = resolve_offset(e.get_offset(styles), size);
  Abs extent = resolve_length(e.get_extent(styles), size);
  bool background = e.get_background(styles);
  DecoLine line;
  // The branch is chosen at compile time, so get_evade() is not instantiated for StrikeElem, whose
  // decoration has no such member. The last branch takes every remaining type as an overline, so a
  // further element type would need a branch of its own.
  if constexpr (std::is_same_v<E, StrikeElem>) {
    line.v = DecoStrikethrough{std::move(stroke), offset, background};
  } else if constexpr (std::is_same_v<E, UnderlineElem>) {
    line.v = DecoUnderline{std::move(stroke), offset, e.get_evade(styles), background};
  } else {
    line.v = DecoOverline{std::move(stroke), offset, e.get_evade(styles), background};
  }
  return Decoration{std::move(line), extent};
}

// Differs from the line decorations in that its strokes are completed here: unspecified parts are
// filled from the default FixedStroke instead of being left open.
Decoration highlight_decoration(const HighlightElem& e, const StyleChain& styles) {
  Abs size = resolved_size(styles);
  DecoHighlight hl;
  hl.fill = e.get_fill(styles);
  visualize::StrokeSides sides = e.get_stroke(styles);
  auto side = [&](const visualize::SideStroke& s) -> std::optional<visualize::FixedStroke> {
    // A side is empty at two levels, either not specified or explicitly without a stroke. Both end
    // as no stroke.
    if (!s || !*s) return std::nullopt;
    return visualize::unwrap_or(visualize::resolve(**s, size), visualize::FixedStroke{});
  };
  hl.stroke = {side(sides.left), side(sides.top), side(sides.right), side(sides.bottom)};
  hl.top_edge = e.get_top_edge(styles);
  hl.bottom_edge = e.get_bottom_edge(styles);
  // An unspecified corner gets a zero radius. For the others the em part is resolved at the text
  // size, but the result is still a Rel, so its relative part stays open.
  hl.radius = e.get_radius(styles).map([&](const std::optional<foundations::Rel>& r) {
    return r ? layout::at(*r, size) : layout::Rel<Abs>{};
  });
  Abs extent = resolve_length(e.get_extent(styles), size);
  return Decoration{DecoLine{std::move(hl)}, extent};
}

}  // namespace

// Keeps the first decoration in its own slot and uses the vector from the second one on. The slot
// has to be filled first: index order is first_ and then rest_.
void Decorations::push_back(Decoration d) {
  if (!first_)
    first_ = std::move(d);
  else
    rest_.push_back(std::move(d));
}

void Decorations::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The count goes in ahead of the items so that the end of the list is part of the hash.
  h.write_usize(size());
  for (size_t i = 0; i < size(); ++i) {
    const Decoration& d = (*this)[i];
    // The variant index separates kinds with identical fields; without it an underline and an
    // overline with equal settings would hash alike. Reordering the alternatives changes the
    // hashes.
    h.write_discriminant(d.line.v.index());
    std::visit(
        [&](const auto& l) {
          using L = std::decay_t<decltype(l)>;
          if constexpr (std::is_same_v<L, DecoHighlight>) {
            lanyx_utils::hash::feed(h, l.fill);
            auto side = [&](const std::optional<visualize::FixedStroke>& s) {
              // The flag byte marks presence. Without it, a highlight stroked on the left alone
              // would feed the same bytes as one stroked on the top alone.
              h.write_u8(s ? 1 : 0);
              if (s) s->hash_into(h);
            };
            side(l.stroke.left);
            side(l.stroke.top);
            side(l.stroke.right);
            side(l.stroke.bottom);
            lanyx_utils::hash::feed(h, l.top_edge);
            lanyx_utils::hash::feed(h, l.bottom_edge);
            lanyx_utils::hash::feed(h, l.radius);
          } else {
            hash_stroke(h, l.stroke);
            lanyx_utils::hash::feed(h, l.offset);
            // Strikethrough has no evade member, so this has to be a compile-time test to let the
            // shared branch build for all three kinds.
            if constexpr (!std::is_same_v<L, DecoStrikethrough>) h.write_u8(l.evade ? 1 : 0);
            h.write_u8(l.background ? 1 : 0);
          }
        },
        d.line.v);
    lanyx_utils::hash::feed(h, d.extent);
  }
}

// Accumulates instead of replacing: outer decorations come first, then the inner ones in their
// order. Outer [a] with inner [b, c] gives [a, b, c]. With nothing outside, the inner list is
// returned without building a new one, and duplicates are kept.
Decorations fold(Decorations inner, const Decorations& outer) {
  if (outer.empty()) return inner;
  Decorations out = outer;
  for (size_t i = 0; i < inner.size(); ++i) out.push_back(inner[i]);
  return out;
}

std::string debug_text(const Decoration& d) {
  return foundations::elem_impl::debug_struct(
      "Decoration", {{"line", debug_line(d.line)}, {"extent", layout::debug(d.extent)}}, false);
}

std::string debug_text(const Decorations& d) {
  std::string out = "[";
  for (size_t i = 0; i < d.size(); ++i) {
    if (i) out += ", ";
    out += debug_text(d[i]);
  }
  return out + "]";
}

// The static is built on the first call, and each caller gets a copy. Channels are fractions of
// 255, so 161/255 is about 0.63.
visualize::Paint default_highlight_fill() {
  static const visualize::Paint fill{visualize::Color(
      visualize::ProcessColor::rgb(1.f, 253.f / 255.f, 17.f / 255.f, 161.f / 255.f))};
  return fill;
}

// The way in for resolving a decoration element. Each payload access is guarded by the matching
// is<>() test, and other elements give nullopt, so it can be called on arbitrary content. The
// styles passed in determine both the fields and the text size.
std::optional<Decoration> decoration_of(const Content& elem, const StyleChain& styles) {
  if (elem.is<UnderlineElem>()) return line_decoration(elem.payload<UnderlineElem>(), styles);
  if (elem.is<OverlineElem>()) return line_decoration(elem.payload<OverlineElem>(), styles);
  if (elem.is<StrikeElem>()) return line_decoration(elem.payload<StrikeElem>(), styles);
  if (elem.is<HighlightElem>()) return highlight_decoration(elem.payload<HighlightElem>(), styles);
  return std::nullopt;
}

LANYX_ELEMENT_DEFINE(UnderlineElem, LANYX_UNDERLINE_FIELDS)
LANYX_ELEMENT_VTABLE(UnderlineElem, .name = "underline", .title = "Underline",
                     .docs = "Underlines text.", .file = __FILE__, .type_name = "UnderlineElem",
                     .capabilities = kDecoCaps);

// Reuses the field list of underline, which is what lets line_decoration() read both elements with
// the same getters.
LANYX_ELEMENT_DEFINE(OverlineElem, LANYX_UNDERLINE_FIELDS)
LANYX_ELEMENT_VTABLE(OverlineElem, .name = "overline", .title = "Overline",
                     .docs = "Adds a line over text.", .file = __FILE__,
                     .type_name = "OverlineElem", .capabilities = kDecoCaps);

// Has its own field list; line_decoration() asks it for stroke, offset, extent and background, but
// not for evade.
LANYX_ELEMENT_DEFINE(StrikeElem, LANYX_STRIKE_FIELDS)
LANYX_ELEMENT_VTABLE(StrikeElem, .name = "strike", .title = "Strikethrough",
                     .docs = "Strikes through text.", .file = __FILE__, .type_name = "StrikeElem",
                     .capabilities = kDecoCaps);

LANYX_ELEMENT_DEFINE(HighlightElem, LANYX_HIGHLIGHT_FIELDS)
LANYX_ELEMENT_VTABLE(HighlightElem, .name = "highlight", .title = "Highlight",
                     .docs = "Highlights text with a background color.", .file = __FILE__,
                     .type_name = "HighlightElem", .capabilities = kDecoCaps);

}  // namespace lanyx_library::text
