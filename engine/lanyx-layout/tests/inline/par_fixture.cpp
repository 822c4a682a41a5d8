/*
 * Markup is evaluated, realized in paragraph mode and laid out inline, and the resulting frames
 * are then printed as text lines. The shared world built here, with its fonts and a small set of
 * routines, serves every entry point except lay_in, which works in the world its caller passes.
 * prepared() stops after collecting and preparing, so that break opportunities can be listed and
 * the same children laid out repeatedly. Layout failures reach the tests as a line of text,
 * whereas prepared() throws and relayout() returns zero.
 */
#include "par_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "lanyx_eval/eval.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/rules.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_realize/realize.hpp"

namespace lanyx_layout::inline_::testing {

namespace lx = lanyx_library;

// The closing nullptr ends the list: world() walks it until it meets a null pointer, so a new path
// goes before it.
const char* const kFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
    nullptr,
};

namespace {

// Only evaluation and realization are filled in here. full_routines() copies this set and adds the
// native rules and frame layout.
const lx::Routines& test_routines() {
  static const lx::Routines routines = [] {
    lx::Routines r;
    r.eval_string = lanyx_eval::routines().eval_string;
    r.eval_closure = lanyx_eval::routines().eval_closure;
    r.realize = lx::realize::realize;
    return r;
  }();
  return routines;
}

// Built on first use and never deleted, so engines over it stay usable until the process exits,
// whatever the order in which statics are destroyed.
lanyx_testing::TestWorld& world() {
  static lanyx_testing::TestWorld* w = [] {
    auto* world = new lanyx_testing::TestWorld(lx::LibraryBuilder(test_routines()).build());
    for (const char* const* f = kFonts; *f; ++f) world->add_font_path(*f);
    return world;
  }();
  return *w;
}

struct Run {
  double x, width;
  std::string text;
};

// Group offsets add up on the way down: text at x 3 in a group at x 10 is recorded at 13. Items
// that are neither text nor groups are skipped, so a drawing without text adds nothing to a line's
// printed width.
void gather(const Frame& frame, double dx, std::vector<Run>& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (auto* t = std::get_if<lx::text::TextItem>(&item.v)) {
      out.push_back({dx + pos.x.to_pt(), t->width().to_pt(), std::string(t->text.view())});
    } else if (auto* g = std::get_if<lx::layout::GroupItem>(&item.v)) {
      gather(g->frame, dx + pos.x.to_pt(), out);
    }
  }
}

// Trims spaces and line feeds only; other white space stays visible in the expected strings.
std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

}  // namespace

// Each frame's glyph runs in visual order, as one line of text.
void print(const Fragment& fragment, const LayOptions& options, Laid& out);

// Members are destroyed in reverse order, so prep must stay last: it goes before the config,
// pairs, arenas and content it may point into. Being on the heap, the parts keep their addresses
// when a Prepared is moved.
struct Prepared::Parts {
  Engine engine = world().engine();
  std::optional<lx::foundations::Content> content;
  lx::realize::Arenas arenas;
  std::vector<lx::realize::Pair> pairs;
  StyleChain shared;
  ParConfig config;
  std::unique_ptr<Preparation> prep;
};
// These are defined here because the header only declares Parts, and destroying a unique_ptr needs
// the complete type.
Prepared::Prepared() = default;
Prepared::Prepared(Prepared&&) noexcept = default;
Prepared::~Prepared() = default;
const Preparation& Prepared::p() const { return *parts->prep; }
// A const Prepared still hands out a mutable engine, which relayout() needs for layout.
Engine& Prepared::engine() const { return parts->engine; }

namespace {
std::string source_of(const std::string& markup) {
  return "#set text(font: \"DejaVu Sans\", size: 10pt)\n" + markup;
}
// Every call gives a new path ("/par1.lnx", "/par2.lnx"), so two sources never share an id, even
// with equal markup.
lanyx_syntax::FileId next_id() {
  static int counter = 0;
  return lanyx_testing::TestWorld::id("/par" + std::to_string(++counter) + ".lnx");
}
}  // namespace

Prepared prepared(const std::string& markup, ParConfigBase base) {
  Prepared out;
  out.parts = std::make_unique<Prepared::Parts>();
  auto& parts = *out.parts;
  lanyx_syntax::Source source(next_id(), source_of(markup));
  auto module = lanyx_eval::eval(parts.engine, **parts.engine.library, source);
  if (!module.ok()) throw std::runtime_error("eval error: " + module.error().front().message);
  parts.content = module->content();
  lx::introspection::SplitLocator locator = lx::introspection::Locator::root().split();
  auto pairs = lx::realize::realize(lx::realize::RealizeKind::paragraph(), parts.engine, locator,
                                    parts.arenas, *parts.content, StyleChain());
  if (!pairs.ok()) throw std::runtime_error("realize error: " + pairs.error().front().message);
  parts.pairs = std::move(*pairs);
  std::vector<StyleChain> chains;
  // Tags are left out so that their styles cannot shorten the common chain. With nothing but tags,
  // the shared chain falls back to an empty one.
  for (const auto& p : parts.pairs)
    if (!p.content->is<lx::introspection::TagElem>()) chains.push_back(p.styles);
  parts.shared = lx::foundations::trunk(chains).value_or(StyleChain());
  parts.config = configuration(parts.pairs, parts.shared, ParPosition::AtStart, base);
  // The 100pt width is only what collecting sees; relayout() passes the width from its own
  // options.
  auto collected =
      collect(parts.pairs, parts.engine, locator, Size(Abs::pt(100), Abs::inf()), parts.config);
  if (!collected.ok()) throw std::runtime_error("collect error");
  parts.prep = prepare(parts.engine, parts.config, std::move(*collected));
  return out;
}

// Starts again from the stored pairs and shared styles, not from the finished preparation. The
// result is the number of lines, or 0 on failure.
size_t relayout(const Prepared& para, const LayOptions& options) {
  lx::introspection::SplitLocator split = lx::introspection::Locator::root().split();
  Size region(Abs::pt(options.width_pt), Abs::inf());
  auto fragment = layout_inline_impl(para.engine(), para.parts->pairs, split, para.parts->shared,
                                     region, options.expand, options.position, options.base);
  return fragment.ok() ? fragment->frames().size() : 0;
}

std::vector<std::string> breaks(const Prepared& para) {
  std::vector<std::string> out;
  for_each_break(para.p(), [&](size_t offset, BreakKind kind) {
    std::string s = std::to_string(offset);
    if (kind.is_mandatory()) s += "M";
    // A hyphen break at offset 6 with 2 before and 3 after gives "6H2,3"; a mandatory one at 12
    // gives "12M".
    if (kind.is_hyphen()) s += "H" + std::to_string(kind.before) + "," + std::to_string(kind.after);
    out.push_back(s);
  });
  return out;
}

Laid lay(const std::string& markup, const LayOptions& options) { return lay_in(world(), source_of(markup), options); }

// The routines of a whole compile: evaluation, realization with the paged
// rules, and flow layout (for boxes and the elements the rules lay out).
const lx::Routines& full_routines() {
  static const lx::Routines routines = [] {
    lx::Routines r = test_routines();
    r.native_rules = [] {
      auto rules = lx::foundations::NativeRuleMap::make();
      rules::register_rules(rules);
      return rules;
    };
    r.layout_frame = &flow::layout_frame;
    return r;
  }();
  return routines;
}

std::unique_ptr<lanyx_testing::TestWorld> world_of(const std::vector<std::string>& fonts) {
  auto out = std::make_unique<lanyx_testing::TestWorld>(lx::LibraryBuilder(full_routines()).build());
  for (const std::string& f : fonts) out->add_font_path(f);
  return out;
}

// An error at any stage becomes the only line and ends the work, leaving frames and warnings
// empty, so a failed comparison shows the message.
Laid lay_in(lanyx_testing::TestWorld& world, const std::string& text, const LayOptions& options) {
  lanyx_syntax::Source source(next_id(), text);
  Engine engine = world.engine();
  Laid out;
  auto module = lanyx_eval::eval(engine, **engine.library, source);
  if (!module.ok()) {
    out.lines.push_back("eval error: " + module.error().front().message);
    return out;
  }
  lx::introspection::SplitLocator locator = lx::introspection::Locator::root().split();
  // The arenas must outlive the pairs' last use, as the pairs hold plain pointers to content.
  lx::realize::Arenas arenas;
  auto pairs = lx::realize::realize(lx::realize::RealizeKind::paragraph(), engine, locator, arenas,
                                    module->content(), StyleChain());
  if (!pairs.ok()) {
    out.lines.push_back("realize error: " + pairs.error().front().message);
    return out;
  }
  std::vector<StyleChain> chains;
  for (const auto& p : *pairs)
    if (!p.content->is<lx::introspection::TagElem>()) chains.push_back(p.styles);
  StyleChain shared = lx::foundations::trunk(chains).value_or(StyleChain());
  Size region(Abs::pt(options.width_pt), Abs::inf());
  lx::introspection::SplitLocator split = lx::introspection::Locator::root().split();
  auto fragment = layout_inline_impl(engine, *pairs, split, shared, region, options.expand,
                                     options.position, options.base);
  if (!fragment.ok()) {
    out.lines.push_back("layout error: " + fragment.error().front().message);
    return out;
  }
  print(*fragment, options, out);
  // Read last, so that warnings from evaluation, realization and layout are all included.
  out.warnings = engine.warnings();
  return out;
}

void print(const Fragment& fragment, const LayOptions& options, Laid& out) {
  for (const Frame& frame : fragment.frames()) {
    std::vector<Run> runs;
    gather(frame, 0, runs);
    // Stable, so runs starting at the same x keep their order in the frame.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& a, const Run& b) { return a.x < b.x; });
    std::string line;
    double right = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      if (options.runs && i > 0) line += "|";
      // With separators each run is trimmed by itself, so a run of only spaces shows as nothing
      // between two bars, as in "abc||123". Otherwise inner spaces are kept and only the end of
      // the line is trimmed.
      line += options.runs ? rstrip(runs[i].text) : runs[i].text;
      // The printed width is the right edge of the farthest run, measured from the frame's left,
      // so it includes any indent. A line without text prints 0.00.
      right = std::max(right, runs[i].x + runs[i].width);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, " @ %.2f", std::round(right * 100) / 100);
    out.lines.push_back(rstrip(line) + buf);
    out.frames.push_back(frame);
  }
}

Engine engine() { return world().engine(); }

Laid lay_children(const std::vector<Content>& children, double width_pt, ParConfigBase base) {
  namespace tx = lx::text;
  lx::foundations::Styles styles;
  tx::TextElem::set_property(
      styles, tx::TextElem::Field::font,
      tx::FontList{{tx::FontFamily::with_coverage("DejaVu Sans", std::nullopt)}});
  tx::TextElem::set_property(styles, tx::TextElem::Field::size, tx::TextSize{Length::pt(10)});
  StyleChain chain(styles);
  std::vector<lx::realize::Pair> pairs;
  // Each pair points into the caller's vector. Since all children have the same chain, it also
  // serves as the shared one, with no common part to compute.
  for (const Content& c : children) pairs.push_back({&c, chain});
  Engine engine = world().engine();
  lx::introspection::SplitLocator split = lx::introspection::Locator::root().split();
  // Used only for printing, where the default leaves runs unseparated.
  LayOptions options;
  options.width_pt = width_pt;
  Laid out;
  auto fragment =
      layout_inline_impl(engine, pairs, split, chain, Size(Abs::pt(width_pt), Abs::inf()), false,
                         ParPosition::AtStart, base);
  if (!fragment.ok()) {
    out.lines.push_back("layout error: " + fragment.error().front().message);
    return out;
  }
  print(*fragment, options, out);
  out.warnings = engine.warnings();
  return out;
}

// No position is set, so the paragraph indents in base have no effect here.
std::vector<std::string> lines(const std::string& markup, double width_pt, ParConfigBase base) {
  LayOptions o;
  o.width_pt = width_pt;
  o.base = base;
  return lay(markup, o).lines;
}

}  // namespace lanyx_layout::inline_::testing
