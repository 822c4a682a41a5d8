/*
 * Backs the math layout tests with a single font world shared by the whole process, and with small
 * builders for style chains and glyph items. Engines come from that world, while each style chain
 * is stored here, so tests can hold the returned reference for as long as they run.
 */
#include "math_fixture.hpp"

#include <cmath>
#include <deque>
#include <mutex>

#include "lanyx_library/library.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_layout::math::testing {

namespace lx = lanyx_library;
namespace tx = lx::text;

namespace {

lanyx_testing::TestWorld& world() {
  // Built on the first call and never deleted, so no destructor runs at exit while other statics
  // may still use it.
  static lanyx_testing::TestWorld* w = [] {
    auto* world = new lanyx_testing::TestWorld();
    for (const std::string& path : {std::string(LANYX_MATH_TEST_FONT),
                                    std::string("/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf"),
                                    std::string("/usr/share/fonts/opentype/stix-word/STIXMath-Regular.otf"),
                                    std::string("/usr/share/fonts/opentype/asana-math/Asana-Math.otf"),
                                    std::string(LANYX_MATH_FONT_CACHE "/STIXTwoMath-Regular.otf"),
                                    std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                                    std::string("/usr/share/fonts/truetype/noto/NotoSansMath-Regular.ttf")})
      world->add_font_path(path);
    return world;
  }();
  return *w;
}

}  // namespace

lx::Engine engine() { return world().engine(); }

const lx::foundations::StyleChain& styles(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& families, double size_pt, bool fallback) {
  static std::mutex lock;
  // Deques, because push_back leaves references to earlier elements valid; a vector would move
  // them when it grows. Each call adds an entry, even for repeated arguments.
  static std::deque<lx::foundations::Styles> kept_styles;
  static std::deque<lx::foundations::StyleChain> kept_chains;
  tx::FontList list;
  for (const auto& [name, pattern] : families) {
    std::optional<tx::Covers> covers;
    if (pattern) {
      covers = tx::Covers{tx::Covers::Kind::Regex, lx::foundations::Regex::create(*pattern).value()};
    }
    list.families.push_back(tx::FontFamily::with_coverage(name, covers));
  }
  lx::foundations::Styles s;
  tx::TextElem::set_property(s, tx::TextElem::Field::font, list);
  tx::TextElem::set_property(s, tx::TextElem::Field::size, tx::TextSize{lx::layout::Length::pt(size_pt)});
  tx::TextElem::set_property(s, tx::TextElem::Field::fallback, fallback);
  std::lock_guard guard(lock);
  kept_styles.push_back(std::move(s));
  // Built from the stored styles, since the local ones are moved from and end with this call.
  kept_chains.emplace_back(kept_styles.back());
  return kept_chains.back();
}

// Halves round away from zero: 2.2386 becomes 223.86, then 224, then 2.24, which compares equal to
// the literal 2.24.
double pt(lanyx_library::layout::Abs a) { return std::round(a.to_pt() * 100) / 100; }

lanyx_library::math::ir::MathItem glyph_item(const lanyx_library::foundations::StyleChain& styles, std::string text,
                                             std::optional<lanyx_library::math::ir::StretchInfo> y, uint8_t cls) {
  lanyx_library::math::ir::GlyphItem g;
  g.text = lanyx_utils::Str(text);
  g.stretch_y = y;
  g.char_class = cls;
  // The class is passed here as well as set on the glyph, so both carry the same value.
  return lanyx_library::math::ir::make_boxed(std::move(g), styles, cls, lanyx_syntax::Span::detached());
}

}  // namespace lanyx_layout::math::testing
