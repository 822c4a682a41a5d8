// Reading and resolving the page properties of a run.
#include "settings.hpp"

#include <fmt/format.h>

#include <tuple>

#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/columns.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_layout::pages::settings {

using lay::PageElem;

namespace {

// 2.5/21 of A4's width: the margin when the page has no finite side.
constexpr double kDefaultMargin = 75600 * 2.5 / 21.0;

Content artifact(const Content& body, lanyx_library::pdf::ArtifactKind kind) {
  lanyx_library::pdf::ArtifactElem elem;
  elem.kind.set(kind);
  elem.body = body;
  return Content::make(std::move(elem)).spanned(body.span());
}

// The page number: the page counter shown with the numbering, both the
// current and the final value when the numbering has room for two.
Content page_number(const lanyx_library::model::Numbering& numbering,
                    const lay::PageNumberAlign& align) {
  namespace in = lanyx_library::introspection;
  in::CounterDisplayElem display;
  display.counter = in::Counter::page();
  display.numbering = fnd::Smart<lanyx_library::model::Numbering>::custom(numbering);
  const auto* pattern = numbering.pattern();
  display.both = !pattern || pattern->pieces.size() >= 2;
  Content c = Content::make(std::move(display));
  if (align.tag != lay::Alignment::Tag::V) c = aligned(c, lay::Alignment::h(align.h));
  return c;
}

std::optional<Content> given(const fnd::Smart<std::optional<Content>>& v,
                             std::optional<Content> fallback) {
  if (v.is_auto()) return fallback;
  return v.custom_value();
}

}  // namespace

Content aligned(const Content& content, lay::Alignment align) {
  fnd::Styles local;
  fnd::styles::set(local, lay::AlignElem::elem(), uint8_t(lay::AlignElem::Field::alignment), align);
  return fnd::content::styled_with_map(content, std::move(local));
}

diag::SourceResult<PageSettings> read(Engine&, const StyleChain& styles, lanyx_syntax::Span span) {
  PageSettings s;
  // An error of a page property points at the rule or call that set it,
  // else at the run's first child from the source.
  auto error = [&](PageElem::Field field, std::string message) {
    lanyx_syntax::Span at = styles.span_of(PageElem::elem(), uint8_t(field));
    return diag::fail(diag::Diagnostics{diag::SourceDiagnostic::error(at.is_detached() ? span : at, std::move(message))});
  };
  auto extent = [&](const fnd::Smart<Length>& v) {
    return v.is_auto() ? Abs::inf() : resolve(v.custom_value(), styles);
  };
  // Only `auto` leaves a side unbounded; a length that resolves to no
  // finite size cannot be a page's.
  auto too_large = [&](const fnd::Smart<Length>& v, Abs resolved) { return !v.is_auto() && !resolved.is_finite(); };
  Size unflipped{extent(PageElem::width_in(styles)), extent(PageElem::height_in(styles))};
  for (auto [v, resolved, field, name] :
       {std::tuple{PageElem::width_in(styles), unflipped.x, PageElem::Field::width, "width"},
        std::tuple{PageElem::height_in(styles), unflipped.y, PageElem::Field::height, "height"}}) {
    if (too_large(v, resolved)) return error(field, fmt::format("page {} is too large to lay out", name));
  }
  s.size = PageElem::flipped_in(styles) ? Size{unflipped.y, unflipped.x} : unflipped;

  Abs smaller = lay::min(unflipped.x, unflipped.y);
  Abs fallback =
      smaller.is_finite() ? Abs::of(smaller.get() * 2.5 / 21.0) : Abs::of(kDefaultMargin);
  lay::PageMargin margin = PageElem::margin_in(styles);
  auto side = [&](const std::optional<fnd::Smart<fnd::Rel>>& v, Abs whole) {
    if (!v || v->is_auto()) return fallback;
    return lay::relative_to(resolve(v->custom_value(), styles), whole);
  };
  if (margin.is_auto()) {
    s.margin = lay::Sides<Abs>::splat(fallback);
  } else {
    const auto& m = margin.custom_value();
    s.margin = {side(m.sides.left, s.size.x), side(m.sides.top, s.size.y),
                side(m.sides.right, s.size.x), side(m.sides.bottom, s.size.y)};
    s.two_sided = m.two_sided.value_or(false);
  }
  // The body's room is the page less its margins, and an automatic page is
  // its body grown by them: margins of no finite size, or whose sum has none
  // (a negative margin widens the body), leave neither a finite size.
  auto margins_fit = [](Abs whole, Abs a, Abs b) {
    return a.is_finite() && b.is_finite() && (a + b).is_finite() && (!whole.is_finite() || (whole - a - b).is_finite());
  };
  if (!margins_fit(s.size.x, s.margin.left, s.margin.right) || !margins_fit(s.size.y, s.margin.top, s.margin.bottom))
    return error(PageElem::Field::margin, "page margin is too large to lay out");

  lay::Bleed bleed = PageElem::bleed_in(styles);
  auto bleed_side = [&](const std::optional<fnd::Rel>& v, Abs whole) {
    return v ? lay::relative_to(resolve(*v, styles), whole) : Abs();
  };
  s.bleed = {bleed_side(bleed.sides.left, s.size.x), bleed_side(bleed.sides.top, s.size.y),
             bleed_side(bleed.sides.right, s.size.x), bleed_side(bleed.sides.bottom, s.size.y)};
  s.bleed_two_sided = bleed.two_sided.value_or(false);
  // The bleed grows the page it is drawn around: of no finite size, the
  // page has none either.
  if (!margins_fit(s.size.x, s.bleed.left, s.bleed.right) || !margins_fit(s.size.y, s.bleed.top, s.bleed.bottom))
    return error(PageElem::Field::bleed, "page bleed is too large to lay out");

  s.header_ascent =
      lay::relative_to(resolve(PageElem::header_ascent_in(styles), styles), s.margin.top);
  s.footer_descent =
      lay::relative_to(resolve(PageElem::footer_descent_in(styles), styles), s.margin.bottom);
  // The marginals' regions are the margins less these: of no finite size,
  // they leave the header or footer no region at all.
  for (auto [v, field, name] : {std::tuple{s.header_ascent, PageElem::Field::header_ascent, "header ascent"},
                                std::tuple{s.footer_descent, PageElem::Field::footer_descent, "footer descent"}}) {
    if (!v.is_finite()) return error(field, fmt::format("{} is too large to lay out", name));
  }

  auto supplement = PageElem::supplement_in(styles);
  if (supplement.is_auto()) {
    s.supplement = lanyx_library::text::TextElem::packed(PageElem::local_name_in(styles));
  } else {
    s.supplement = supplement.custom_value().value_or(Content::empty());
  }

  auto binding = PageElem::binding_in(styles);
  if (binding.is_custom()) {
    s.binding = binding.custom_value();
  } else {
    s.binding = text_dir(styles) == Dir::LTR ? Binding::Left : Binding::Right;
  }
  s.columns = size_t(PageElem::columns_in(styles).v);
  s.gutter = resolve(lay::ColumnsElem::gutter_in(styles), styles);
  s.fill = PageElem::fill_in(styles);
  s.numbering = PageElem::numbering_in(styles);

  lay::PageNumberAlign number_align = PageElem::number_align_in(styles);
  bool top =
      number_align.tag != lay::Alignment::Tag::H && number_align.v == lay::OuterVAlignment::Top;
  std::optional<Content> number;
  if (s.numbering) number = page_number(*s.numbering, number_align);
  std::optional<Content> header = given(PageElem::header_in(styles), top ? number : std::nullopt);
  std::optional<Content> footer = given(PageElem::footer_in(styles), top ? std::nullopt : number);
  using lanyx_library::pdf::ArtifactKind;
  if (header) s.header = artifact(*header, ArtifactKind::Header);
  if (footer) s.footer = artifact(*footer, ArtifactKind::Footer);
  if (auto bg = PageElem::background_in(styles))
    s.background = artifact(*bg, ArtifactKind::Background);
  s.foreground = PageElem::foreground_in(styles);
  return s;
}

}  // namespace lanyx_layout::pages::settings
