// The math item tree: what an equation's content becomes once its math
// meaning is settled, and what every output of math reads.
//
// The resolver builds one tree per equation; the class and spacing pass and
// the alignment split refine it while it is built; the layouters and the
// MathML converter only read it. Every item carries what depends on styles
// or neighbours (math size, class, automatic spacing, limits placement,
// stretch requests), so the outputs never consult styles for those again.
//
// Ownership: an item owns its children exclusively and is move-only; large
// payloads are boxed so that vectors of items stay compact. Content pointers
// (boxes, external content, MathML elements) and the style chains of
// components point into the equation's content and into the resolver's
// arenas: a tree must not outlive them. A tree belongs to one thread; the
// only mutable state the layouters touch is the extent cache of a shared
// fence sizing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/math/cancel.hpp"
#include "lanyx_library/math/ir/multiline.hpp"
#include "lanyx_library/math/matrix.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_syntax/span.hpp"
#include "lanyx_utils/math_class.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library::math::ir {

using foundations::Content;
using foundations::StyleChain;
using lanyx_syntax::Span;
using lanyx_utils::Str;
using lanyx_utils::math_class::MathClass;
using layout::Abs;
using layout::Em;
using layout::Length;
using layout::Ratio;
using layout::Rel;

// A math class as items store it: the class's number, or `kUnsetClass`.
inline constexpr uint8_t kUnsetClass = 255;
inline constexpr uint8_t class_id(MathClass c) { return uint8_t(c); }
inline constexpr bool is_class(uint8_t stored, MathClass c) { return stored == uint8_t(c); }

// Where attachments go: never as limits, as limits in display size only, or
// always as limits.
enum class Limits : uint8_t { Never, Display, Always };

// The automatic spacing amounts, in em of the carrying item's text size.
inline constexpr double kThinSpace = 1.0 / 6.0;
inline constexpr double kMediumSpace = 2.0 / 9.0;
inline constexpr double kThickSpace = 5.0 / 18.0;

struct MathProperties {
  std::optional<Em> lspace;
  std::optional<Em> rspace;
  Span span = Span::detached();
  bool cramped = false;
  // Takes no part in neighbour searches (placed content).
  bool transparent = false;
  // An explicit space next to this item survives the spacing pass.
  bool spaced = false;
  // The paged layouter leaves `lspace` out (the item opens an alignment
  // segment whose operator sits against the alignment point).
  bool lspace_suppressed = false;
  Limits limits = Limits::Never;
  MathSize size = MathSize::Text;
  uint8_t class_ = kUnsetClass;

  // Size and crampedness from the equation's internal properties in
  // `styles`; everything else at rest.
  static MathProperties make(const StyleChain& styles, uint8_t class_, Span span);
};

// How far a glyph is asked to grow along one axis.
struct StretchInfo {
  // Measured, or the size of the last `stretch` applied, not yet folded
  // into `target`.
  struct Origin {
    bool is_explicit = false;
    Ratio ratio = Ratio::one();
    Abs abs;
    friend bool operator==(const Origin&, const Origin&) = default;
  };
  Origin origin;
  // The size as written, composed over nested `stretch` elements.
  std::optional<Rel<Length>> requested;
  // What the relative size is taken of in place of the glyph's own extent;
  // filled by the layouters of the constructs that know it.
  std::optional<Abs> reference_length;
  // The text size `short_fall` is resolved at in place of the glyph's.
  std::optional<Abs> short_fall_size;
  Rel<Abs> target{Ratio::one(), Abs::zero()};
  Em short_fall;
  // A construct asked for this (as opposed to the automatic request of a
  // large operator in display size).
  bool is_explicit = false;

  // A request measured against the glyph: target (ratio, abs).
  static StretchInfo make(Ratio ratio, Abs abs, Em short_fall, bool is_explicit);
  // Folds an explicit origin into the target and makes the origin measured.
  void fold_origin();
  friend bool operator==(const StretchInfo&, const StretchInfo&) = default;
};

// Whether a glyph is a `mid` delimiter, and whether an `lr` stretched it.
enum class MidState : uint8_t { None, ToStretch, Stretched };

struct MathItem;
struct RadicalItem;
struct FencedItem;
struct FractionItem;
struct SkewedFractionItem;
struct TableItem;
struct ScriptsItem;
struct AccentItem;
struct CancelItem;
struct LineItem;
struct PrimesItem;
struct GlyphItem;
struct MathmlItem;

// The kinds of component, in their fixed order.
struct GroupKind {
  std::vector<MathItem> items;
};
struct MultilineItem {
  std::vector<multiline::AlignedRow> rows;
  // The block is centred on the math axis (text with line breaks, a
  // multiline radicand); rows of line-break elements are not.
  bool axis_centred = false;
};
struct TextKind {
  introspection::Locator locator;
  Str text;
};
struct NumberKind {
  Str text;
};
struct BoxItem {
  introspection::Locator locator;
  const Content* content = nullptr;
  static MathItem create(const Content& box, const StyleChain& styles, introspection::Locator locator);
};
struct ExternalItem {
  introspection::Locator locator;
  const Content* content = nullptr;
  static MathItem create(const Content& content, const StyleChain& styles, introspection::Locator locator);
};

enum class MathKindTag : uint8_t {
  Group,
  Multiline,
  Radical,
  Fenced,
  Fraction,
  SkewedFraction,
  Table,
  Scripts,
  Accent,
  Cancel,
  Line,
  Primes,
  Text,
  Number,
  Glyph,
  Box,
  Mathml,
  External,
};
std::string_view kind_name(MathKindTag t);

// The alternatives are in `MathKindTag` order.
using MathKind =
    std::variant<GroupKind, MultilineItem, std::unique_ptr<RadicalItem>, std::unique_ptr<FencedItem>,
                 std::unique_ptr<FractionItem>, std::unique_ptr<SkewedFractionItem>, std::unique_ptr<TableItem>,
                 std::unique_ptr<ScriptsItem>, std::unique_ptr<AccentItem>, std::unique_ptr<CancelItem>,
                 std::unique_ptr<LineItem>, std::unique_ptr<PrimesItem>, TextKind, NumberKind,
                 std::unique_ptr<GlyphItem>, BoxItem, std::unique_ptr<MathmlItem>, ExternalItem>;

struct Component {
  MathProperties props;
  MathKind kind;
  StyleChain styles;

  MathKindTag tag() const { return MathKindTag(kind.index()); }
  // The payload of a boxed kind, or null when the kind is another.
  template <class T>
  T* get() {
    auto* p = std::get_if<std::unique_ptr<T>>(&kind);
    return p ? p->get() : nullptr;
  }
  template <class T>
  const T* get() const {
    auto* p = std::get_if<std::unique_ptr<T>>(&kind);
    return p ? p->get() : nullptr;
  }
};

// Explicit spacing of an `h` element: abs + em × font_size wide.
struct SpacingItem {
  Length amount;
  Abs font_size;
  bool weak = false;
  // The resolved width; a non-finite em product counts as zero.
  Abs resolved() const { return amount.abs + amount.em.at(font_size); }
};
// A space between items, as wide as the math font's space.
struct SpaceItem {};
// An introspection marker that must reach the frames at its place.
struct TagItem {
  introspection::Tag tag;
};

struct MathItem {
  std::variant<Component, SpacingItem, SpaceItem, TagItem> v;

  MathItem(Component c) : v(std::move(c)) {}    // NOLINT: implicit by design
  MathItem(SpacingItem s) : v(std::move(s)) {}  // NOLINT
  MathItem(SpaceItem s) : v(s) {}               // NOLINT
  MathItem(TagItem t) : v(std::move(t)) {}      // NOLINT
  MathItem(MathItem&&) noexcept = default;
  MathItem& operator=(MathItem&&) noexcept = default;

  Component* component() { return std::get_if<Component>(&v); }
  const Component* component() const { return std::get_if<Component>(&v); }
  const SpacingItem* spacing() const { return std::get_if<SpacingItem>(&v); }
  bool is_space() const { return v.index() == 2; }
  bool is_tag() const { return v.index() == 3; }
  // A component of this kind.
  bool is(MathKindTag t) const {
    const Component* c = component();
    return c && c->tag() == t;
  }
  // The boxed payload of a component of that kind, else null.
  template <class T>
  T* get() {
    Component* c = component();
    return c ? c->template get<T>() : nullptr;
  }
  template <class T>
  const T* get() const {
    const Component* c = component();
    return c ? c->template get<T>() : nullptr;
  }
  // Takes part in neighbour searches: not a tag, not a transparent
  // component.
  bool significant() const;
  // The class a wrapping item takes over: space for spacing and spaces,
  // special for tags, else the stored class (unset stays unset).
  uint8_t inherited_class() const;
};

// A group of items laid out as one run: unset class, a detached span.
MathItem make_group(std::vector<MathItem> items, const StyleChain& styles);

// Before rows are split: an item, a line break or an alignment point.
struct LinebreakMark {};
struct AlignPointMark {};
struct RawMathItem {
  std::variant<MathItem, LinebreakMark, AlignPointMark> v;

  RawMathItem(MathItem item) : v(std::move(item)) {}  // NOLINT: implicit by design
  RawMathItem(LinebreakMark m) : v(m) {}              // NOLINT
  RawMathItem(AlignPointMark m) : v(m) {}             // NOLINT

  MathItem* item() { return std::get_if<MathItem>(&v); }
  const MathItem* item() const { return std::get_if<MathItem>(&v); }
  bool is_linebreak() const { return v.index() == 1; }
  bool is_align_point() const { return v.index() == 2; }
};

// ---- The boxed payloads.

// Shared by every fenced segment of one multiline `lr`: all segment bodies,
// so that the delimiters of every segment stretch to the same extent. The
// first segment laid out measures them and stores the extent.
struct SharedFenceSizing {
  std::vector<MathItem> items;
  StyleChain styles;
  mutable std::optional<Abs> extent;
};

struct FencedBody {
  struct Shared {
    std::shared_ptr<SharedFenceSizing> sizing;
    size_t index = 0;
  };
  std::variant<MathItem, Shared> v;
  // This segment's body: the item, or its entry in the shared sizing.
  MathItem& item();
  const MathItem& item() const;
  const Shared* shared() const { return std::get_if<Shared>(&v); }
};

struct FencedItem {
  std::optional<MathItem> open;
  std::optional<MathItem> close;
  FencedBody body;
  // Made by `lr`: the body is measured about the math axis.
  bool balanced = false;
  static MathItem create(std::optional<MathItem> open, std::optional<MathItem> close, FencedBody body, bool balanced,
                         const StyleChain& styles, Span span);
};

struct RadicalItem {
  MathItem radicand;
  MathItem sign;
  std::optional<MathItem> index;
};

struct FractionItem {
  MathItem numerator;
  MathItem denominator;
  // Added on each side, at the item's text size.
  Em side_space;
  // Whether a fraction bar is drawn (not for binomials).
  bool line = true;
};

struct SkewedFractionItem {
  MathItem numerator;
  MathItem denominator;
  MathItem slash;
};

// How the segments of a row sit against their alignment points.
enum class Alternation : uint8_t { None, Left, Right };

struct TableItem {
  std::optional<Augment<Abs>> augment;
  // Rows of cells; each cell one row of alignment segments.
  std::vector<std::vector<multiline::AlignedRow>> cells;
  // x between columns, y between rows.
  layout::Axes<Rel<Abs>> gap;
  layout::FixedAlignment align = layout::FixedAlignment::Center;
  Alternation alternation = Alternation::None;
};

struct ScriptsItem {
  MathItem base;
  std::optional<MathItem> t, b, tl, bl, tr, br;
  static MathItem create(MathItem base, std::optional<MathItem> t, std::optional<MathItem> b,
                         std::optional<MathItem> tl, std::optional<MathItem> bl, std::optional<MathItem> tr,
                         std::optional<MathItem> br, const StyleChain& styles);
};

struct AccentItem {
  MathItem base;
  MathItem accent;
  bool is_bottom = false;
  // Dotless forms of i and j in the base.
  bool dotless = false;
  // The frame holds both the accent and the base (under/over braces).
  bool exact_frame_width = false;
  static MathItem create(MathItem base, MathItem accent, bool is_bottom, bool dotless, bool exact_frame_width,
                         const StyleChain& styles);
};

struct CancelItem {
  MathItem body;
  visualize::FixedStroke stroke;
  Rel<Abs> length;
  foundations::Smart<CancelAngle> angle;
  bool cross = false;
  bool inverted = false;
};

enum class LinePosition : uint8_t { Over, Under };

struct LineItem {
  MathItem body;
  LinePosition position = LinePosition::Over;
  static MathItem create(MathItem body, LinePosition position, const StyleChain& styles, Span span);
};

// Primes repeated by the layout where no single prime character exists.
struct PrimesItem {
  uint64_t count = 0;
};

struct GlyphItem {
  // One grapheme cluster, after math-alphabet styling.
  Str text;
  std::optional<StretchInfo> stretch_x;
  std::optional<StretchInfo> stretch_y;
  MidState mid = MidState::None;
  // Shape with the flattened accent form; set by the accent layouter.
  bool flattened_accent = false;
  // The character's class (normal when it has none) or the forced one.
  uint8_t char_class = class_id(MathClass::Normal);
};

// An HTML element with a MathML tag: its resolved body when the export
// target is HTML.
struct MathmlItem {
  std::optional<MathItem> body;
  const Content* content = nullptr;
};

// A component of a kind, with properties from `styles`.
template <class K>
MathItem make_component(K kind, const StyleChain& styles, uint8_t class_, Span span) {
  return Component{MathProperties::make(styles, class_, span), MathKind(std::move(kind)), styles};
}
// The same for a boxed payload.
template <class T>
MathItem make_boxed(T payload, const StyleChain& styles, uint8_t class_, Span span) {
  return make_component(std::make_unique<T>(std::move(payload)), styles, class_, span);
}

}  // namespace lanyx_library::math::ir
