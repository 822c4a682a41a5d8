// Observing layout from scripts: `layout` gives content whose body a script
// function produces from the size of the container it is laid out in, and
// `measure` lays content out once, off the page, and returns its size.
//
// `measure` lays out through the engine's `layout_frame` routine with the
// caller's styles (and the paged target), so it sees the fonts and styles of
// the real layout; the content's locations are measurement-mode locations
// anchored at the call, which keeps introspection inside it working without
// disturbing the document. It needs a context with styles and a location.
#pragma once

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_library::foundations {
struct NativeFuncData;
}

namespace lanyx_library::layout {

// Content whose body `func` produces from the size of the region it is laid
// out in; always located.
struct LayoutElem {
  enum class Field : uint8_t { func, kCount };
  foundations::Func func;

  static const foundations::ContentVtable VTABLE;
  static foundations::Element elem() { return VTABLE; }
  foundations::Content pack() && { return foundations::Content::make(std::move(*this)); }
};

// The `layout` and `measure` functions.
const foundations::NativeFuncData* layout_function();
const foundations::NativeFuncData* measure_function();

// Lays `content` out in a region of `width` by `height` (auto: unbounded)
// and gives its size as a dictionary with "width" and "height".
diag::SourceResult<foundations::Dict> measure(Engine& engine, foundations::TrackedContext context,
                                              lanyx_syntax::Span span,
                                              foundations::Smart<Length> width,
                                              foundations::Smart<Length> height,
                                              const foundations::Content& content);

}  // namespace lanyx_library::layout
