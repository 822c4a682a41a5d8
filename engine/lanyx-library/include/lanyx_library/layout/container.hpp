// The general containers: `box` (inline-level), `block` (block-level) and the
// internal `inline` element, with the value types they share: `Sizing`,
// `BaselinePos`, `BlockBody` and the native layout callbacks.
//
// Paragraph layout lays boxes and inline elements out, flow layout blocks;
// they read the fields through the style chain. Per-side and per-corner
// fields (stroke, radius, inset, outset) fold side by side across style
// levels; every other field takes the innermost value. A block's body is
// content, or a callback that native show rules install so that an element
// is laid out by its own layouter. Elements and callbacks are immutable once
// built and shared; any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_library/visualize/stroke_sides.hpp"

namespace lanyx_library::introspection {
class Locator;
}

namespace lanyx_library::layout {

using foundations::Content;
using foundations::Smart;
using foundations::StyleChain;

// ---- Sizes.

// Auto, a relative length or a fraction, in that order.
struct Sizing {
  std::variant<std::monostate, Rel<Length>, Fr> v;

  static Sizing auto_() { return {}; }
  static Sizing rel(Rel<Length> r) { return Sizing{r}; }
  static Sizing fr(Fr f) { return Sizing{f}; }
  bool is_auto() const { return v.index() == 0; }
  const Rel<Length>* as_rel() const { return std::get_if<1>(&v); }
  const Fr* as_fr() const { return std::get_if<2>(&v); }

  friend bool operator==(const Sizing&, const Sizing&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(v.index());
    if (const auto* r = as_rel()) r->hash_into(h);
    if (const auto* f = as_fr()) f->hash_into(h);
  }
};
foundations::Value into_value(const Sizing& s);
std::string debug_text(const Sizing& s);

// Where a box's baseline lies: `at` the baseline of the contents (auto) or an
// edge of the box, then moved up by `shift`. Either part may be absent.
struct BaselinePos {
  std::optional<Smart<VAlignment>> at = Smart<VAlignment>();
  std::optional<Rel<Length>> shift = Rel<Length>::zero();

  friend bool operator==(const BaselinePos&, const BaselinePos&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_u8(at ? 1 : 0);
    if (at) {
      h.write_u8(at->is_auto() ? 1 : 0);
      if (at->is_custom()) lanyx_utils::hash::feed(h, at->custom_value());
    }
    h.write_u8(shift ? 1 : 0);
    if (shift) shift->hash_into(h);
  }
};
// A dictionary with "at" and then "shift", each when present.
foundations::Value into_value(const BaselinePos& b);
std::string debug_text(const BaselinePos& b);

// ---- Layout callbacks.

// What an inline callback yields: spacing (with the weakness of `h`) or a
// frame placed inline.
struct InlineSpace {
  Abs width;
  bool weak = false;
};
struct InlineItem {
  std::variant<InlineSpace, Frame> v;
};

// A native layouter with the element it lays out: `f` is called with the
// captured element first, then the caller's arguments. Two callbacks are
// equal when their captured elements are; the hash covers both.
template <class R, class... A>
struct LayoutCallback {
  Content captured;
  R (*f)(const Content& elem, A... args) = nullptr;

  // The callback of a layouter that takes its element typed: the element is
  // kept as content and handed back as what it is.
  template <class E, R (*F)(const foundations::Packed<E>& elem, A... args)>
  static LayoutCallback of(foundations::Packed<E> elem) {
    return {std::move(elem).into_content(), [](const Content& c, A... args) -> R {
              return F(*foundations::Packed<E>::from_ref(c), std::forward<A>(args)...);
            }};
  }

  R operator()(A... args) const { return f(captured, std::forward<A>(args)...); }
  friend bool operator==(const LayoutCallback& a, const LayoutCallback& b) {
    return a.captured == b.captured;
  }
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, captured);
    h.write_u64(uint64_t(reinterpret_cast<uintptr_t>(f)));
  }
};

using InlineCallback = LayoutCallback<diag::SourceResult<std::vector<InlineItem>>, Engine&,
                                      introspection::Locator&, const StyleChain&, Axes<Abs>>;
using BlockSingleCallback = LayoutCallback<diag::SourceResult<Frame>, Engine&,
                                           introspection::Locator&, const StyleChain&, Region>;
using BlockMultiCallback = LayoutCallback<diag::SourceResult<Fragment>, Engine&,
                                          introspection::Locator&, const StyleChain&, Regions>;

template <class R, class... A>
std::string debug_text(const LayoutCallback<R, A...>& c) {
  return "LayoutCallback { captured: " + c.captured.debug(false) + ", f: .. }";
}

// ---- Per-side strokes.

// Unset, explicitly none, or a stroke, per side (visualize/stroke_sides.hpp
// has the cast, fold and read-back).
using SideStrokes = visualize::StrokeSides;

// ---- Box.

#define LANYX_BOX_ELEM_FIELDS(F, E)                                                               \
  F(E, SETTABLE, width, "width", ::lanyx_library::layout::Sizing,                                 \
    ::lanyx_library::layout::Sizing(),                                                            \
    "The width of the box: auto fits the contents, a fraction shares the line's free width.")     \
  F(E, SETTABLE, height, "height",                                                                \
    ::lanyx_library::foundations::Smart<::lanyx_library::foundations::Rel>,                       \
    ::lanyx_library::foundations::Smart<::lanyx_library::foundations::Rel>(),                     \
    "The height of the box.")                                                                     \
  F(E, SETTABLE, baseline, "baseline", ::lanyx_library::layout::BaselinePos,                      \
    ::lanyx_library::layout::BaselinePos(),                                                       \
    "Where the box's baseline lies: an edge of the box or the contents' baseline, moved up by a " \
    "shift.")                                                                                     \
  F(E, SETTABLE, fill, "fill", std::optional<::lanyx_library::visualize::Paint>, std::nullopt,    \
    "The box's background.")                                                                      \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::layout::SideStrokes,                   \
    ::lanyx_library::layout::SideStrokes(), "The box's border, per side.")                        \
  F(E, SETTABLE_FOLDED, radius, "radius",                                                         \
    ::lanyx_library::layout::Corners<std::optional<::lanyx_library::foundations::Rel>>,           \
    ::lanyx_library::layout::Corners<std::optional<::lanyx_library::foundations::Rel>>(),         \
    "How much to round the box's corners.")                                                       \
  F(E, SETTABLE_FOLDED, inset, "inset",                                                           \
    ::lanyx_library::layout::Sides<std::optional<::lanyx_library::foundations::Rel>>,             \
    ::lanyx_library::layout::Sides<std::optional<::lanyx_library::foundations::Rel>>(),           \
    "How much to pad the box's contents.")                                                        \
  F(E, SETTABLE_FOLDED, outset, "outset",                                                         \
    ::lanyx_library::layout::Sides<std::optional<::lanyx_library::foundations::Rel>>,             \
    ::lanyx_library::layout::Sides<std::optional<::lanyx_library::foundations::Rel>>(),           \
    "How much to expand the box's drawn area without affecting layout.")                          \
  F(E, SETTABLE, clip, "clip", bool, false, "Whether to hide what lies beyond the box's bounds.") \
  F(E, POSITIONAL_SETTABLE, body, "body", std::optional<::lanyx_library::foundations::Content>,   \
    std::nullopt, "The contents of the box.")
struct BoxElem {
  LANYX_ELEMENT_PAYLOAD(BoxElem, LANYX_BOX_ELEM_FIELDS)
};

// ---- Inline.

// Items produced at paragraph-layout time by a native callback; built only
// by native show rules.
struct InlineElem {
  enum class Field : uint8_t { kCount };
  InlineCallback body;

  static const foundations::ContentVtable VTABLE;
  static foundations::Element elem() { return VTABLE; }
  Content pack() && { return Content::make(std::move(*this)); }
};

// ---- Block.

// Content, or a single-region or multi-region callback, in that order.
struct BlockBody {
  std::variant<Content, BlockSingleCallback, BlockMultiCallback> v;

  friend bool operator==(const BlockBody&, const BlockBody&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(v.index());
    std::visit([&](const auto& x) { lanyx_utils::hash::feed(h, x); }, v);
  }
};
// The content, or auto for a callback.
foundations::Value into_value(const BlockBody& b);
std::string debug_text(const BlockBody& b);

#define LANYX_BLOCK_ELEM_FIELDS(F, E)                                                          \
  F(E, SETTABLE, width, "width",                                                               \
    ::lanyx_library::foundations::Smart<::lanyx_library::foundations::Rel>,                    \
    ::lanyx_library::foundations::Smart<::lanyx_library::foundations::Rel>(),                  \
    "The block's width.")                                                                      \
  F(E, SETTABLE, height, "height", ::lanyx_library::layout::Sizing,                            \
    ::lanyx_library::layout::Sizing(),                                                         \
    "The block's height; a breakable block taller than the space left continues in the next "  \
    "region.")                                                                                 \
  F(E, SETTABLE, breakable, "breakable", bool, true,                                           \
    "Whether the block may break across regions.")                                             \
  F(E, SETTABLE, fill, "fill", std::optional<::lanyx_library::visualize::Paint>, std::nullopt, \
    "The block's background.")                                                                 \
  F(E, SETTABLE_FOLDED, stroke, "stroke", ::lanyx_library::layout::SideStrokes,                \
    ::lanyx_library::layout::SideStrokes(), "The block's border, per side.")                   \
  F(E, SETTABLE_FOLDED, radius, "radius",                                                      \
    ::lanyx_library::layout::Corners<std::optional<::lanyx_library::foundations::Rel>>,        \
    ::lanyx_library::layout::Corners<std::optional<::lanyx_library::foundations::Rel>>(),      \
    "How much to round the block's corners.")                                                  \
  F(E, SETTABLE_FOLDED, inset, "inset",                                                        \
    ::lanyx_library::layout::Sides<std::optional<::lanyx_library::foundations::Rel>>,          \
    ::lanyx_library::layout::Sides<std::optional<::lanyx_library::foundations::Rel>>(),        \
    "How much to pad the block's contents.")                                                   \
  F(E, SETTABLE_FOLDED, outset, "outset",                                                      \
    ::lanyx_library::layout::Sides<std::optional<::lanyx_library::foundations::Rel>>,          \
    ::lanyx_library::layout::Sides<std::optional<::lanyx_library::foundations::Rel>>(),        \
    "How much to expand the block's drawn area without affecting layout.")                     \
  F(E, EXTERNAL, spacing, "spacing",                                                           \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Spacing>,                     \
    block_default_spacing(), "Sets `above` and `below` to the same value.")                    \
  F(E, SETTABLE, above, "above",                                                               \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Spacing>,                     \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Spacing>(),                   \
    "The space between this block and the one before it; auto takes the paragraph spacing.")   \
  F(E, SETTABLE, below, "below",                                                               \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Spacing>,                     \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Spacing>(),                   \
    "The space between this block and the one after it; auto takes the paragraph spacing.")    \
  F(E, SETTABLE, clip, "clip", bool, false,                                                    \
    "Whether to hide what lies beyond the block's bounds.")                                    \
  F(E, SETTABLE, sticky, "sticky", bool, false,                                                \
    "Whether the block must stay in the same region as the block after it.")                   \
  F(E, POSITIONAL_SETTABLE, body, "body", std::optional<::lanyx_library::layout::BlockBody>,   \
    std::nullopt, "The contents of the block.")
struct BlockElem {
  LANYX_ELEMENT_PAYLOAD(BlockElem, LANYX_BLOCK_ELEM_FIELDS)

  // A block around content, every other field unset.
  static Content packed(Content body);
};

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(layout::Sizing);
LANYX_DECLARE_CAST(layout::BaselinePos);
LANYX_DECLARE_CAST(layout::BlockBody);
}  // namespace lanyx_library::foundations
