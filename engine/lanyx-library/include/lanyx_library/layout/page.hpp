// The page and its breaks: the `page` element that carries the page
// properties, the named paper sizes, the margins with their two-sided form,
// the binding side, and the `pagebreak` element.
//
// No page element is ever part of content: calling `page` with a body gives
// the body styled with the page properties between two shared page breaks,
// and page layout reads the properties (fields 1 to 17) from the style chain
// of each page run. Of the properties only `margin` folds. The two shared
// page breaks are made once per process (thread-safe) and then only cloned.
#pragma once

#include <bit>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/geom.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/visualize/paint.hpp"

namespace lanyx_library::layout {

using foundations::Content;
using foundations::Smart;

// ---- Paper sizes.

// A standard sheet, width first even where it is the longer side.
struct Paper {
  std::string_view name;
  double width_mm = 0;
  double height_mm = 0;

  // The millimetres times 360 raw units, exactly as computed.
  Abs width() const;
  Abs height() const;

  friend bool operator==(const Paper&, const Paper&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_str(name);
    h.write_u64(std::bit_cast<uint64_t>(width_mm));
    h.write_u64(std::bit_cast<uint64_t>(height_mm));
  }

  static const Paper kA4;
  // Every named paper, in the order of the accepted-input description.
  static std::span<const Paper> all();
};

// ---- Margins.

// Four sides, each unset or a T, and whether the sides were given as inside
// and outside (true: left holds inside, right outside) or as left and right
// (false); unset when none of the four names was given.
template <class T>
struct Margin {
  Sides<std::optional<T>> sides;
  std::optional<bool> two_sided;

  friend bool operator==(const Margin&, const Margin&) = default;
  template <class H>
  void hash_into(H& h) const {
    sides.hash_into(h);
    lanyx_utils::hash::feed(h, two_sided);
  }
};

using PageMargin = Smart<Margin<Smart<Rel<Length>>>>;
using Bleed = Margin<Rel<Length>>;

// Outer unset sides fill the inner ones; an inner auto margin hides every
// outer setting, an outer auto one is passed over; `two_sided` stays inner.
PageMargin fold(PageMargin inner, const PageMargin& outer);

foundations::Value into_value(const PageMargin& m);
foundations::Value into_value(const Bleed& m);
std::string debug_text(const PageMargin& m);
std::string debug_text(const Bleed& m);

// ---- Binding.

enum class Binding : uint8_t { Left, Right };
foundations::Value into_value(Binding b);
std::string debug_text(Binding b);

foundations::Value into_value(const PageNumberAlign& a);
std::string debug_text(const PageNumberAlign& a);

// ---- The page element.

#define LANYX_PAGE_ELEM_FIELDS(F, E)                                                               \
  F(E, EXTERNAL, paper, "paper", ::lanyx_library::layout::Paper,                                   \
    ::lanyx_library::layout::Paper::kA4, "A standard paper size to set width and height from.")    \
  F(E, PROPERTY, width, "width",                                                                   \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>, default_page_width(),    \
    "The width of the page; auto grows the page to fit its content.")                              \
  F(E, PROPERTY, height, "height",                                                                 \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Length>, default_page_height(),   \
    "The height of the page; with auto, pages break only where the content asks for it.")          \
  F(E, PROPERTY, flipped, "flipped", bool, false,                                                  \
    "Whether width and height are swapped (landscape).")                                           \
  F(E, PROPERTY_FOLDED, margin, "margin", ::lanyx_library::layout::PageMargin,                     \
    ::lanyx_library::layout::PageMargin(),                                                         \
    "The page's margins; auto is 2.5/21 of the smaller page dimension.")                           \
  F(E, PROPERTY, bleed, "bleed", ::lanyx_library::layout::Bleed, ::lanyx_library::layout::Bleed(), \
    "How far the page is printed beyond its trimmed edges.")                                       \
  F(E, PROPERTY, binding, "binding",                                                               \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Binding>,                         \
    ::lanyx_library::foundations::Smart<::lanyx_library::layout::Binding>(),                       \
    "The side the pages are bound on; auto follows the text direction.")                           \
  F(E, PROPERTY, columns, "columns", ::lanyx_library::foundations::NonZero<uint64_t>,              \
    default_page_columns(), "How many columns the body of each page is laid out in.")              \
  F(E, PROPERTY, fill, "fill",                                                                     \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::visualize::Paint>>,         \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::visualize::Paint>>(),       \
    "The page's background; none is transparent.")                                                 \
  F(E, PROPERTY, numbering, "numbering", std::optional<::lanyx_library::model::Numbering>,         \
    std::nullopt, "How page numbers are shown.")                                                   \
  F(E, PROPERTY, supplement, "supplement",                                                         \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::foundations::Content>>,     \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::foundations::Content>>(),   \
    "What references to the page put before its number; auto is the page's local name.")           \
  F(E, PROPERTY, number_align, "number-align", ::lanyx_library::layout::PageNumberAlign,           \
    default_page_number_align(), "Where the automatic page number goes.")                          \
  F(E, PROPERTY, header, "header",                                                                 \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::foundations::Content>>,     \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::foundations::Content>>(),   \
    "The content of the top margin; auto shows the page number when it belongs there.")            \
  F(E, PROPERTY, header_ascent, "header-ascent", ::lanyx_library::foundations::Rel,                \
    default_page_edge_shift(), "How far the header is raised into the top margin.")                \
  F(E, PROPERTY, footer, "footer",                                                                 \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::foundations::Content>>,     \
    ::lanyx_library::foundations::Smart<std::optional<::lanyx_library::foundations::Content>>(),   \
    "The content of the bottom margin; auto shows the page number when it belongs there.")         \
  F(E, PROPERTY, footer_descent, "footer-descent", ::lanyx_library::foundations::Rel,              \
    default_page_edge_shift(), "How far the footer is lowered into the bottom margin.")            \
  F(E, PROPERTY, background, "background", std::optional<::lanyx_library::foundations::Content>,   \
    std::nullopt, "Content behind the body of every page.")                                        \
  F(E, PROPERTY, foreground, "foreground", std::optional<::lanyx_library::foundations::Content>,   \
    std::nullopt, "Content over the body of every page.")                                          \
  F(E, EXTERNAL, body, "body", ::lanyx_library::foundations::Content,                              \
    ::lanyx_library::foundations::Content(), "The content of the page run.")
struct PageElem {
  LANYX_ELEMENT_PAYLOAD(PageElem, LANYX_PAGE_ELEM_FIELDS)

  // The word for "page" in the text language and region of `styles`.
  static foundations::Str local_name_in(const foundations::StyleChain& styles);
};

// ---- Page breaks.

enum class Parity : uint8_t { Even, Odd };
foundations::Value into_value(Parity p);
std::string debug_text(Parity p);

#define LANYX_PAGEBREAK_ELEM_FIELDS(F, E)                                                \
  F(E, SETTABLE, weak, "weak", bool, false,                                              \
    "Whether the break is skipped when the page is still empty.")                        \
  F(E, SETTABLE, to, "to", std::optional<::lanyx_library::layout::Parity>, std::nullopt, \
    "Whether the next page is made even or odd, with an empty page between if needed.")
struct PagebreakElem {
  LANYX_ELEMENT_PAYLOAD(PagebreakElem, LANYX_PAGEBREAK_ELEM_FIELDS)

  // Internal: marks the break that ends a page run; no script sets it.
  foundations::Settable<bool> boundary;

  // The weak break put before a page run, and the weak boundary break put
  // after it; each made once, then shared.
  static Content shared_weak();
  static Content shared_boundary();
};

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {
// A positive count as a style value (page and column counts).
template <class H>
void hash_into(H& h, NonZero<uint64_t> n) {
  h.write_u64(n.v);
}
inline Value into_value(NonZero<uint64_t> n) { return Value::integer(int64_t(n.v)); }
std::string debug_text(NonZero<uint64_t> n);

LANYX_DECLARE_CAST(layout::Paper);
LANYX_DECLARE_CAST(layout::PageMargin);
LANYX_DECLARE_CAST(layout::Bleed);
LANYX_DECLARE_CAST(layout::Binding);
LANYX_DECLARE_CAST(layout::Parity);
}  // namespace lanyx_library::foundations
