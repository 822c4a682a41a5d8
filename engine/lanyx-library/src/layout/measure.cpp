// The layout element, and the `layout` and `measure` functions.
#include "lanyx_library/layout/measure.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::layout {

using namespace foundations;
using foundations::Value;
using lanyx_utils::Str;

namespace {

// Realization always gives it a location: its show rule relies on that.
constexpr CapabilityEntry kLayoutCaps[] = {{&caps::Locatable, nullptr}};

// Returns a reference into the element's payload, so it must not outlive c, and c must hold a
// LayoutElem.
const Func& func_of(const Content& c) { return c.payload<LayoutElem>().func; }

// Accessors for a field that lives in the element itself and never in styles: it is always
// present, lookups ignore the chain, a styles-only lookup finds nothing, and there is nothing to
// materialize.
struct FuncFieldOps {
  static bool has(const Content&) { return true; }
  static std::optional<Value> get(const Content& c) { return Value::func(func_of(c)); }
  static std::optional<Value> get_with_styles(const Content& c, const StyleChain&) {
    return get(c);
  }
  static std::optional<Value> get_from_styles(const StyleChain&) { return std::nullopt; }
  static void materialize(Content&, const StyleChain&) {}
  // Wraps both functions in values so that equality follows the same rule as comparing two
  // function values in general.
  static bool eq(const Content& a, const Content& b) {
    return Value::func(func_of(a)) == Value::func(func_of(b));
  }
};
CastInfo func_input() { return Cast<Func>::input(); }

constinit const std::array<FieldVtable, 1> kLayoutFields{{
    elem_impl::field_vtable<FuncFieldOps>(
        {"func", "The function to call with the outer container's (or page's) size.", __FILE__,
         "LayoutElem::func"},
        true, false, true, false, false, &func_input, nullptr),
}};

// The function is required: if it is absent or does not cast, the argument error is returned and
// no element is built.
SourceResult<Content> construct_layout(Engine&, Args& args) {
  auto func = args.template expect<Func>("func");
  if (!func) return std::move(func).error();
  return LayoutElem{std::move(*func)}.pack();
}

// Hashes only the function, the same field eq_layout compares, so a new field would have to enter
// both. The downcast is unchecked, so box must really hold a LayoutElem; reaching this through the
// element's own vtable ensures that.
u128 hash_layout(const content_detail::Header* box) {
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  hash_func(static_cast<const content_detail::Inner<LayoutElem>*>(box)->payload.func, sink);
  return h.finish128();
}
std::string debug_layout(const Content& c, bool pretty) {
  return elem_impl::debug_struct("LayoutElem", {{"func", Value::func(func_of(c)).debug()}}, pretty);
}
bool eq_layout(const Content& a, const Content& b) { return FuncFieldOps::eq(a, b); }

}  // namespace

// Uses set_nothing because the sole field is never read from styles, so a set rule has no property
// to fill.
constinit const ContentVtable LayoutElem::VTABLE = elem_impl::with_generics<LayoutElem>(
    kLayoutFields, ContentVtable{.name = "layout",
                                 .title = "Layout",
                                 .docs = "Executes a `layout` call.",
                                 .file = __FILE__,
                                 .type_name = "LayoutElem",
                                 .construct = &construct_layout,
                                 .set = &set_nothing,
                                 .capabilities = kLayoutCaps,
                                 .hash = &hash_layout,
                                 .debug = &debug_layout,
                                 .eq = &eq_layout});

namespace {

// An available extent: auto is unbounded, a length is resolved at the text
// size (a product or sum that is not a number counts as zero).
Abs available(const Smart<Length>& v, Abs font_size) {
  // Infinity passes the negative check in measure, so an auto extent needs no special case there.
  if (v.is_auto()) return Abs::inf();
  const Length& l = v.custom_value();
  Abs out = l.abs;
  // The font size matters only when there is an em part: 10pt + 2em at a 12pt text size gives
  // 34pt. The result is tested for NaN because NaN < 0 is false, and it would otherwise slip past
  // the negative check in measure.
  if (!l.em.is_zero()) out = out + l.em.at(font_size);
  return std::isnan(out.get()) ? Abs::zero() : out;
}

}  // namespace

// Lays the content out once, in a region built from width and height, and reports the size of the
// resulting frame. Styles come first because em lengths need the text size; every failure before
// layout is reported at span, while layout errors pass through unchanged.
SourceResult<Dict> measure(Engine& engine, TrackedContext context, Span span, Smart<Length> width,
                           Smart<Length> height, const Content& content) {
  auto styles = context_styles(context);
  if (!styles) return diag::at(span, std::move(styles).error());
  Abs font_size = text::resolved_size(**styles);
  Size size{available(width, font_size), available(height, font_size)};
  // A negative region has no layout; say so here rather than hand the
  // layouter a size it cannot fill.
  for (auto [extent, axis] : {std::pair{size.x, "width"}, std::pair{size.y, "height"}}) {
    // Zero is accepted. Relative lengths can end up here too: 1em - 20pt at a 12pt text size is
    // -8pt. Width is tested first, so it is the one reported when both are negative.
    if (extent.get() < 0)
      return diag::at(span,
                      diag::HintedString(fmt::format("cannot measure in a negative {}", axis)));
  }
  // Fails when the context has no location, even if its styles were available.
  auto location = context_location(context);
  if (!location) return diag::at(span, std::move(location).error());

  // Ties the locator to the place measure was called from. The locator is given the address of
  // link, a local, so link has to stay alive until layout is done.
  introspection::LocatorLink link = introspection::LocatorLink::measuring(*location, span);
  introspection::Locator locator(0, &link);
  // Measured content is always laid out for pages, whatever the export.
  Styles paged;
  // Set on top of the context's styles, so this target takes precedence over one already in the
  // chain. The style set is declared before the chain and so outlives it.
  styles::set(paged, TargetElem::VTABLE, uint8_t(TargetElem::Field::target), Target::Paged);
  StyleChain chain = (*styles)->chain(paged);

  // Uses the extended chain, not the context's own styles; passing the latter would lose the paged
  // target.
  auto frame = engine.routines().layout_frame(engine, content, locator, chain,
                                              Region{size, Axes<bool>{false, false}});
  if (!frame) return std::move(frame).error();
  Dict d;
  // Both lengths come from the frame rather than from the requested size, so an auto axis does not
  // simply report infinity. Their em part is zero, which keeps the result independent of the text
  // size where it is later used.
  d.insert(Str("width"), Value::length(Length{frame->width(), Em::zero()}));
  d.insert(Str("height"), Value::length(Length{frame->height(), Em::zero()}));
  return d;
}

namespace {

// Does not call func; it only stores it in a layout element carrying the call's span, so this step
// needs neither engine nor context and cannot fail.
Value layout_call(Span call, Func func) {
  return Value::content(LayoutElem{std::move(func)}.pack().spanned(call));
}

// Adapts measure to the native calling form; the call's span becomes the place where its errors
// are reported.
SourceResult<Dict> measure_call(Engine& engine, TrackedContext context, Span call,
                                Smart<Length> width, Smart<Length> height, Content content) {
  return measure(engine, context, call, width, height, content);
}

// Describes the one argument that follows the span in layout_call.
constexpr NativeParam kLayoutParams[] = {
    native::required(
        "func",
        "The function to call with the size of the outer container (or page), a dictionary "
        "with `width` and `height`, once for each place the content is laid out in; what it "
        "returns is displayed."),
};
// An omitted width or height becomes auto, which available turns into an infinite extent.
Value auto_default() { return Value::auto_(); }
// Listed in the order measure_call takes them after engine, context and span; keep the two in step
// when adding a parameter.
constexpr NativeParam kMeasureParams[] = {
    native::named("width", "The width available to the content; auto is unbounded.", &auto_default),
    native::named("height", "The height available to the content; auto is unbounded.",
                  &auto_default),
    native::required("content", "The content whose size to measure."),
};
// These are functions rather than constants because build_returns takes something to call for the
// return type.
CastInfo content_type() { return CastInfo::type(types::kContent); }
CastInfo dict_type() { return CastInfo::type(types::kDict); }

}  // namespace

// Not marked contextual, unlike measure, since creating the element reads nothing from the
// context.
LANYX_NATIVE(
    kLayoutFn, layout_call, kLayoutParams, .file = "layout/layout", .name = "layout",
    .title = "Layout",
    .docs = "Provides access to the current outer container's (or page's, if none) dimensions.",
    .qualified_name = "layout", .build_returns = content_type);
// Marked contextual because measure needs both the styles and the location of the place it is
// called from.
LANYX_NATIVE(
    kMeasureFn, measure_call, kMeasureParams, .file = "layout/measure", .name = "measure",
    .title = "Measure",
    .docs =
        "Measures the layouted size of content.\n\n"
        "Passing `width` or `height` gives the space to lay the content out in; measuring a block "
        "of some width gives that width, while measuring its body with `width` gives the width of "
        "the content itself.",
    .qualified_name = "measure", .build_returns = dict_type, .contextual = true);

// Both accessors hand out pointers to data with static storage, so callers may keep them but must
// not free them.
const NativeFuncData* layout_function() { return &kLayoutFn; }
const NativeFuncData* measure_function() { return &kMeasureFn; }

}  // namespace lanyx_library::layout
