/*
 * Evaluates a snippet of markup in a shared test world, walks down to the last element that is not
 * a gap, and rebuilds the style chain that applied to it, so that a test can hand element, styles
 * and engine to a layouter. The engine, the collected styles and the chains live together in one
 * private struct, because the chains refer to each other and to the styles. The rest prints frames
 * and shapes as text, with groups handled by recursion and shape geometry written out point by
 * point.
 */
#include "element_fixture.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "describe.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/rules.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/linebreak.hpp"
#include "lanyx_library/text/space.hpp"
#include "lanyx_realize/realize.hpp"
#include "par_fixture.hpp"

namespace lanyx_layout::testing {

namespace lx = lanyx_library;
namespace fd = lanyx_library::foundations;

namespace {

// Markup that ends in a newline or a blank line leaves such elements behind the one a test is
// after; the constructor steps back over them.
bool is_gap(const fd::Content& c) {
  return c.is<lx::text::space::SpaceElem>() || c.is<lx::model::ParbreakElem>() ||
         c.is<lx::text::linebreak::LinebreakElem>();
}

// The routines of a whole compile: evaluation, realization with the
// paged rules of this library, and flow layout.
lx::foundations::NativeRuleMap native_rules() {
  auto rules = lx::foundations::NativeRuleMap::make();
  rules::register_rules(rules);
  return rules;
}

lanyx_testing::TestWorld& world() {
  // Built on the first call and shared by every later one, so the library is set up and the fonts
  // are added once. The world is never deleted, so it outlives any engine taken from it.
  static lanyx_testing::TestWorld* w = [] {
    static lx::Routines routines;
    routines.native_rules = native_rules;
    routines.eval_string = lanyx_eval::routines().eval_string;
    routines.eval_closure = lanyx_eval::routines().eval_closure;
    routines.realize = lx::realize::realize;
    routines.layout_frame = &flow::layout_frame;
    auto* world = new lanyx_testing::TestWorld(lx::LibraryBuilder(routines).build());
    // The font list ends with a null pointer, not a count.
    for (const char* const* f = inline_::testing::kFonts; *f; ++f) world->add_font_path(*f);
    return world;
  }();
  return *w;
}

}  // namespace

struct Evaluated::Parts {
  lx::Engine engine = world().engine();
  fd::Content elem;
  std::vector<fd::Styles> layers;
  std::vector<fd::StyleChain> chains;
};

Evaluated::Evaluated(const std::string& markup) : parts_(std::make_unique<Parts>()) {
  // Each instance evaluates under a path of its own (/elem1.lnx, /elem2.lnx and so on), so two
  // snippets never share a file id in the one world.
  static int counter = 0;
  auto id = lanyx_testing::TestWorld::id("/elem" + std::to_string(++counter) + ".lnx");
  lanyx_syntax::Source source(id, "#set text(font: \"DejaVu Sans\", size: 10pt)\n" + markup);
  auto module = lanyx_eval::eval(parts_->engine, **parts_->engine.library, source);
  // Only the first error's message is kept in the exception. The check has to come before the
  // module is read below.
  if (!module.ok()) throw std::runtime_error("eval error: " + module.error().front().message);
  fd::Content c = module->content();
  // Each round peels one wrapper: a styled element gives up its styles and is replaced by its
  // child, a sequence by its last child that is not a gap. An element that is neither, or an empty
  // sequence, ends the walk.
  while (true) {
    if (c.is<fd::StyledElem>()) {
      // Layers are gathered from the outside in, the order in which they are chained below.
      parts_->layers.push_back(c.payload<fd::StyledElem>().styles);
      c = fd::Content(c.payload<fd::StyledElem>().child);
    } else if (c.is<fd::SequenceElem>() && !c.payload<fd::SequenceElem>().children.empty()) {
      // The last child that is not a space or a line break.
      const auto& children = c.payload<fd::SequenceElem>().children;
      // The loop stops at 1, so a sequence of nothing but gaps yields its first child instead of
      // running off the front.
      size_t i = children.size();
      while (i > 1 && is_gap(children[i - 1])) --i;
      c = children[i - 1];
    } else {
      break;
    }
  }
  parts_->elem = c;
  // Each link points at the one outside it: they need stable addresses.
  parts_->chains.reserve(parts_->layers.size() + 1);
  // An empty root link comes first, so there is a last chain to return even without any styles.
  // Two layers give three chains, the last of which holds both, the inner one nearest.
  parts_->chains.emplace_back();
  for (const fd::Styles& s : parts_->layers)
    parts_->chains.push_back(parts_->chains.back().chain(s));
}

// Defined here because the unique_ptr can only destroy the struct where its full definition is
// known.
Evaluated::~Evaluated() = default;
lx::Engine& Evaluated::engine() { return parts_->engine; }
const fd::Content& Evaluated::elem() const { return parts_->elem; }
const fd::StyleChain& Evaluated::styles() const { return parts_->chains.back(); }

namespace {
std::string pt(lx::layout::Abs a) {
  std::string s = fmt::format("{:.2f}", a.to_pt());
  if (s == "-0.00") s = "0.00";
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}
std::string point(lx::layout::Point p) { return pt(p.x) + "," + pt(p.y); }
}  // namespace

// The geometry is a point, a size or else a curve; for a line the point printed is the one stored,
// with no start point. Fill and stroke are appended only when set, so a bare shape prints its
// geometry alone.
std::string shape_text(const lx::visualize::Shape& shape) {
  namespace vis = lx::visualize;
  std::string out;
  const auto& g = shape.geometry.shape;
  if (const auto* p = std::get_if<lx::layout::Point>(&g)) {
    out = "line " + point(*p);
  } else if (const auto* s = std::get_if<lx::layout::Size>(&g)) {
    out = "rect " + size_text(*s);
  } else {
    out = "curve";
    for (const vis::CurveItem& i : std::get<vis::Curve>(g)) {
      switch (i.kind) {
        case vis::CurveItem::Kind::Move:
          out += " M " + point(i.p1);
          break;
        case vis::CurveItem::Kind::Line:
          out += " L " + point(i.p1);
          break;
        case vis::CurveItem::Kind::Cubic:
          out += " C " + point(i.p1) + " " + point(i.p2) + " " + point(i.p3);
          break;
        case vis::CurveItem::Kind::Close:
          out += " Z";
          break;
      }
    }
  }
  if (shape.fill) out += " fill";
  if (shape.stroke) out += " stroke " + pt(shape.stroke->thickness);
  return out;
}

std::string describe_shapes(const lx::layout::Frame& frame, int indent, bool tags) {
  std::string out;
  std::string pad(size_t(indent) * 2, ' ');
  for (const auto& [pos, item] : frame.items()) {
    // Skipped before the padding is written, so a left-out tag leaves no blank line. The flag is
    // passed on to nested groups as well.
    if (!tags && std::holds_alternative<lx::introspection::Tag>(item.v)) continue;
    out += pad + "(" + point(pos) + ") ";
    if (const auto* g = std::get_if<lx::layout::GroupItem>(&item.v)) {
      out += "group " + size_text(g->frame.size());
      if (g->clip()) out += " clipped";
      if (g->parent()) out += " parent";
      out += "\n" + describe_shapes(g->frame, indent + 1, tags);
      continue;
    }
    if (const auto* s = std::get_if<lx::layout::ShapeItem>(&item.v)) {
      out += shape_text(*s->shape);
    } else if (std::holds_alternative<lx::text::TextItem>(item.v)) {
      out += "text \"" + std::string(std::get<lx::text::TextItem>(item.v).text.view()) + "\"";
    } else if (const auto* tag = std::get_if<lx::introspection::Tag>(&item.v)) {
      out += tag->kind == lx::introspection::Tag::Kind::Start
                 ? "start " + std::string(tag->elem.elem().name())
                 : std::string("end");
    } else {
      // Kinds without a branch here, images and links among them, all print as this one word.
      out += "item";
    }
    out += "\n";
  }
  return out;
}

std::string first_message(const lx::diag::Diagnostics& d) {
  return d.empty() ? std::string("(none)") : d.front().message;
}

}  // namespace lanyx_layout::testing
