// Tilings: the constructor with its checks, the record's text forms,
// equality and hash.
#include "lanyx_library/visualize/tiling.hpp"

#include <cmath>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::visualize {

using foundations::Value;
using lanyx_syntax::Span;
using lanyx_syntax::Spanned;
using lanyx_utils::hash::DynSink;
using layout::Abs;
using layout::Size;

namespace {
std::string pt(Abs a) { return foundations::format_float(a.to_pt(), 2, false, "pt"); }
std::string pair(Abs x, Abs y) { return "(" + pt(x) + ", " + pt(y) + ")"; }
// True as soon as one axis differs from zero, so an offset of (0pt, 5pt) is still printed by repr.
bool nonzero(Abs x, Abs y) { return !x.is_zero() || !y.is_zero(); }
}  // namespace

// Zero spacing and zero offset are left out, and the closing ".." stands for what is not shown. A
// 20pt by 10pt cell with an offset of 5pt on x gives "tiling((20pt, 10pt), offset: (5pt, 0pt),
// ..)". The placement is not printed either, so two unequal tilings can have the same repr.
std::string TilingRecord::repr() const {
  const TilingFields& f = fields;
  std::string out = "tiling(" + pair(f.size.x, f.size.y);
  if (nonzero(f.spacing.x, f.spacing.y)) out += ", spacing: " + pair(f.spacing.x, f.spacing.y);
  if (nonzero(f.offset.x, f.offset.y)) out += ", offset: " + pair(f.offset.x, f.offset.y);
  return out + ", ..)";
}

std::string TilingRecord::debug_form(bool pretty) const {
  const TilingFields& f = fields;
  auto abs_debug = [](Abs a) { return layout::debug(a); };
  // Both layouts below are built from this one list, so a field added here shows up in each, in
  // the same order.
  std::vector<std::pair<std::string_view, std::string>> parts = {
      {"frame", f.frame.debug()},
      {"size", layout::debug(f.size)},
      {"spacing", layout::debug(f.spacing)},
      {"offset", layout::debug_axes(f.offset, abs_debug)},
      {"relative", placement_debug(f.relative, pretty)},
  };
  std::string out = "TilingInner { ";
  if (pretty) {
    out = "TilingInner {\n";
    for (const auto& [k, v] : parts) out += "    " + std::string(k) + ": " + v + ",\n";
    return out + "}";
  }
  // The compact form puts a comma between fields only, while the pretty form above ends each
  // field's line with one.
  for (size_t i = 0; i < parts.size(); ++i)
    out += (i ? ", " : "") + std::string(parts[i].first) + ": " + parts[i].second;
  return out + " }";
}

// A record of another opaque type fails the cast and counts as unequal. Frames are compared
// through their 128-bit hashes instead of item by item; the other fields are compared directly.
bool TilingRecord::equals(const Opaque& other) const {
  const auto* o = dynamic_cast<const TilingRecord*>(&other);
  if (!o) return false;
  const TilingFields &a = fields, &b = o->fields;
  if (layout::hash128(a.frame) != layout::hash128(b.frame)) return false;
  return a.size.x == b.size.x && a.size.y == b.size.y && a.spacing.x == b.spacing.x &&
         a.spacing.y == b.spacing.y && a.offset.x == b.offset.x && a.offset.y == b.offset.y &&
         a.relative == b.relative;
}

// Feeds in the same fields that equals compares. A field added to one must be added to the other,
// or equal records could hash differently.
void TilingRecord::hash(DynSink& h) const {
  const TilingFields& f = fields;
  h.write_u128(layout::hash128(f.frame));
  for (Abs a : {f.size.x, f.size.y, f.spacing.x, f.spacing.y, f.offset.x, f.offset.y})
    a.hash_into(h);
  // Auto writes 0 alone; a custom placement writes 1 and then 0 for Self_ or 1 otherwise. The
  // three cases therefore give different sequences.
  h.write_discriminant(f.relative.is_auto() ? 0 : 1);
  if (f.relative.is_custom())
    h.write_discriminant(f.relative.custom_value() == RelativeTo::Self_ ? 0 : 1);
}

// Wraps the fields in a TilingRecord behind the opaque pointer. fields_of relies on the data being
// of exactly this type.
foundations::Tiling make_tiling(TilingFields f) {
  return foundations::Tiling{foundations::Arc<foundations::Opaque>(new TilingRecord(std::move(f)))};
}

// The cast is unchecked, so the tiling must hold a TilingRecord, as one from make_tiling does. The
// reference points into that record and is valid only while the record is alive.
const TilingFields& fields_of(const foundations::Tiling& t) {
  return static_cast<const TilingRecord*>(t.data.get())->fields;
}

foundations::Tiling with_relative(const foundations::Tiling& t, RelativeTo relative) {
  // A record caches its hash, so a changed placement always gets a new one
  // (the frame's items stay shared).
  TilingFields f = fields_of(t);
  // Only the placement changes. The offset was already resolved to absolute lengths at
  // construction, so it carries over without being worked out again.
  f.relative = Placement::custom(relative);
  return make_tiling(std::move(f));
}

namespace {
diag::Diagnostics fail_at(Span span, std::string message) {
  return diag::Diagnostics{diag::SourceDiagnostic::error(span, std::move(message))};
}
bool finite(double v) { return std::isfinite(v); }
}  // namespace

// Arguments are checked first, then the body is laid out, and the offset is resolved last because
// it needs the final cell size. The first failed check ends the call, with an error at the span of
// the argument concerned.
diag::SourceResult<foundations::Tiling> construct_tiling(Engine& engine, Span span,
                                                         Spanned<Smart<Axes<layout::Length>>> size,
                                                         Spanned<Axes<layout::Length>> spacing,
                                                         Spanned<Axes<foundations::Rel>> offset,
                                                         Placement relative,
                                                         foundations::Content body) {
  if (size.v.is_custom()) {
    const auto& s = size.v.custom_value();
    // No font size is resolved in this function, so a length with an em part, such as 10pt + 1em,
    // is refused instead of converted.
    if (!s.x.em.is_zero() || !s.y.em.is_zero())
      return fail_at(size.span, "tile size must be absolute");
    // One bad axis is enough: (10pt, 0pt) fails. NaN is caught here too, since isfinite is false
    // for it. An auto size skips these checks and is tested after layout.
    if (s.x.abs.is_zero() || s.y.abs.is_zero() || !finite(s.x.abs.get()) ||
        !finite(s.y.abs.get())) {
      return fail_at(size.span, "tile size must be non-zero and non-infinite");
    }
  }
  const auto& sp = spacing.v;
  if (!sp.x.em.is_zero() || !sp.y.em.is_zero())
    return fail_at(spacing.span, "tile spacing must be absolute");
  // Unlike the size, spacing may be zero, which puts the cells edge to edge.
  if (!finite(sp.x.abs.get()) || !finite(sp.y.abs.get()))
    return fail_at(spacing.span, "tile spacing must be finite");
  const auto& off = offset.v;
  if (!off.x.abs.em.is_zero() || !off.y.abs.em.is_zero()) {
    return fail_at(offset.span, "tile offset must not be font-relative");
  }
  // The ratio and the absolute part are tested separately, since both enter the sum that resolves
  // the offset.
  for (const auto* r : {&off.x, &off.y}) {
    if (!finite(r->abs.abs.get()) || !finite(r->rel.get()))
      return fail_at(offset.span, "tile offset must be finite");
  }

  // An auto size lays the body out in an unbounded region, and the size of the resulting frame
  // becomes the cell size.
  Size region_size = size.v.is_custom()
                         ? Size{{size.v.custom_value().x.abs, size.v.custom_value().y.abs}}
                         : Size{{Abs::inf(), Abs::inf()}};
  layout::Region region{region_size, Axes<bool>{false, false}};
  auto layout_frame = engine.routines().layout_frame;
  // An empty slot is a setup error, not a user's mistake, so it panics instead of returning a
  // diagnostic. Argument errors are still reported without the routine, because the checks come
  // before it.
  if (!layout_frame) lanyx_utils::panic("tilings need the frame layout routine");
  // The body sees the library's default styles only: set rules where
  // `tiling` is called do not reach it.
  foundations::StyleChain styles(engine.library->get().styles);
  introspection::Locator locator = introspection::Locator::root();
  auto laid_out = layout_frame(engine, body, locator, styles, region);
  if (!laid_out) return std::move(laid_out).error();
  layout::Frame frame = std::move(*laid_out);
  // A given size replaces whatever size the layout produced, so the cell is as large as asked for
  // even when the body is smaller or larger.
  if (size.v.is_custom()) frame.set_size(region_size);
  // A custom size with a zero axis was refused above, so a zero here comes from an auto size, for
  // instance with a body that takes up no room. That is why the hint suggests giving a size.
  if (frame.size().x.is_zero() || frame.size().y.is_zero()) {
    diag::SourceDiagnostic e = diag::SourceDiagnostic::error(span, "tile size must be non-zero");
    e.hints.push_back("try setting the size manually");
    return diag::Diagnostics{std::move(e)};
  }
  // Copied out before the frame is moved into the fields below.
  Size cell = frame.size();
  // Ratios count against one full step of the grid, cell plus gap. With a 20pt wide cell, 5pt
  // spacing and an x offset of 50% + 1pt, the result is 0.5 * 25pt + 1pt = 13.5pt.
  Axes<Abs> resolved{layout::relative_to({off.x.rel, off.x.abs.abs}, cell.x + sp.x.abs),
                     layout::relative_to({off.y.rel, off.y.abs.abs}, cell.y + sp.y.abs)};
  return make_tiling(
      TilingFields{std::move(frame), cell, Size{{sp.x.abs, sp.y.abs}}, resolved, relative});
}

namespace {

// Adapts the call from the language to construct_tiling. An argument left out becomes a
// default-constructed value with a detached span, as there is no source text to point at.
diag::SourceResult<Value> tiling(Engine& engine, Span span,
                                 std::optional<Spanned<Smart<Axes<layout::Length>>>> size,
                                 std::optional<Spanned<Axes<layout::Length>>> spacing,
                                 std::optional<Spanned<Axes<foundations::Rel>>> offset,
                                 std::optional<Placement> relative, foundations::Content body) {
  auto made = construct_tiling(
      engine, span, size ? *size : Spanned<Smart<Axes<layout::Length>>>{{}, Span::detached()},
      spacing ? *spacing : Spanned<Axes<layout::Length>>{{}, Span::detached()},
      offset ? *offset : Spanned<Axes<foundations::Rel>>{{}, Span::detached()},
      relative ? *relative : Placement(), std::move(body));
  if (!made) return std::move(made).error();
  return Value::tiling(std::move(*made));
}

foundations::CastInfo size_in() { return foundations::Cast<Smart<Axes<layout::Length>>>::input(); }
// The native function returns a general Value, which does not tell its type, so the result type is
// stated here and passed as build_returns.
foundations::CastInfo tiling_out() {
  return foundations::CastInfo::type(foundations::types::kTiling);
}

// The entries follow the order of the parameters of the function above, after the engine and the
// span; keep the two in step.
constexpr foundations::NativeParam kTilingParams[] = {
    foundations::native::named(
        "size",
        "The bounding box of each cell as an (x, y) pair; with `auto`, the size of the "
        "laid-out body.")
        .with_input(size_in),
    foundations::native::named("spacing", "The gap between cells as an (x, y) pair."),
    foundations::native::named(
        "offset",
        "Shifts the whole grid of cells; relative values resolve against the cell size plus "
        "the spacing."),
    foundations::native::named(
        "relative",
        "The bounding box the tiling is drawn relative to: its own by default, the parent's "
        "on text."),
    foundations::native::required("body", "The content of each cell."),
};

}  // namespace

LANYX_NATIVE(kTilingConstruct, tiling, kTilingParams, .file = "visualize/tiling", .name = "tiling",
             .title = "Construct", .docs = "A repeating fill whose cells hold laid-out content.",
             .qualified_name = "Tiling::construct", .build_returns = tiling_out);

const foundations::NativeFuncData* tiling_constructor() { return &kTilingConstruct; }

}  // namespace lanyx_library::visualize
