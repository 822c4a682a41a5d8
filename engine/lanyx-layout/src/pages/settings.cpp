// Reading and resolving the page properties of a run.
#include "settings.hpp"

#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_layout::pages::settings {

namespace {

constexpr double kA4Width = 75600;    // 210 mm
constexpr double kA4Height = 106920;  // 297 mm

Content supplement_for(const StyleChain& styles) {
  const auto& vt = lay::PageElem::VTABLE;
  auto lang = lanyx_library::text::TextElem::lang_in(styles);
  auto region = lanyx_library::text::TextElem::region_in(styles);
  fnd::Str word =
      vt.local_name ? vt.local_name(lang, region ? &*region : nullptr) : fnd::Str("Page");
  return lanyx_library::text::TextElem::packed(word);
}

}  // namespace

Content aligned(const Content& content, lay::Alignment align) {
  fnd::Styles local;
  fnd::styles::set(local, lay::AlignElem::elem(), uint8_t(lay::AlignElem::Field::alignment), align);
  return fnd::content::styled_with_map(content, std::move(local));
}

diag::SourceResult<PageSettings> read(Engine&, const StyleChain& styles) {
  PageSettings s;
  s.size = Size{Abs::of(kA4Width), Abs::of(kA4Height)};
  Abs smaller = lay::min(s.size.x, s.size.y);
  Abs margin =
      smaller.is_finite() ? Abs::of(smaller.get() * 2.5 / 21.0) : Abs::of(kA4Width * 2.5 / 21.0);
  s.margin = lay::Sides<Abs>::splat(margin);
  s.binding = text_dir(styles) == Dir::RTL ? Binding::Right : Binding::Left;
  s.gutter = Rel<Abs>{Ratio::of(0.04), Abs()};
  s.supplement = supplement_for(styles);
  s.header_ascent = Abs::of(0.3 * s.margin.top.get());
  s.footer_descent = Abs::of(0.3 * s.margin.bottom.get());
  return s;
}

}  // namespace lanyx_layout::pages::settings
