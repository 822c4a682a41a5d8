#include "lanyx_html_testing/html_tree.hpp"

#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_html/elem.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_realize/realize.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_html::testing {

namespace {

namespace fnd = lanyx_library::foundations;
using fnd::Content;
using fnd::StyleChain;
using lanyx_library::realize::Arenas;
using lanyx_library::realize::Pair;
using lanyx_library::realize::RealizeKind;

struct Printer {
  explicit Printer(lanyx_library::Engine& e) : engine(e) {}
  lanyx_library::Engine& engine;
  lanyx_library::introspection::SplitLocator locator{0, nullptr};
  Arenas arenas;
  std::string out;

  void line(size_t depth, const std::string& text) { out += std::string(2 * depth, ' ') + text + "\n"; }

  void realized(const RealizeKind& kind, const Content& c, const StyleChain& styles, size_t depth) {
    auto pairs = lanyx_library::realize::realize(kind, engine, locator, arenas, c, styles);
    if (!pairs) {
      for (const auto& d : pairs.error()) line(depth, "error: " + d.message);
      return;
    }
    for (const Pair& p : *pairs) node(*p.content, p.styles, depth);
  }
  void container(const Content& c, const StyleChain& styles, size_t depth) {
    uint8_t form = 1;
    realized(RealizeKind::container(form), c, styles, depth);
  }

  void node(const Content& c, const StyleChain& styles, size_t depth) {
    // Introspection tags mark where elements start and end; a writer of the
    // tree passes over them.
    if (c.is<lanyx_library::introspection::TagElem>()) return;
    if (c.is<lanyx_library::text::TextElem>()) {
      line(depth, fnd::repr_str(c.payload<lanyx_library::text::TextElem>().text.view()));
    } else if (c.is<HtmlElem>()) {
      const HtmlElem& e = c.payload<HtmlElem>();
      std::string text = e.tag.resolve();
      for (const auto& [attr, value] : e.get_attrs(styles).entries())
        text += " " + attr.resolve() + "=" + fnd::repr_str(value.view());
      if (e.css.is_set() && !e.css.local()->empty()) {
        text += " {";
        bool first = true;
        for (const auto& [name, value] : e.css.local()->entries()) {
          text += (first ? "" : "; ") + std::string(name) + ": " + value.to_string();
          first = false;
        }
        text += "}";
      }
      if (auto role = HtmlElem::role_in(styles)) text += " role=" + role->to_string();
      line(depth, text);
      if (auto body = e.get_body(styles)) container(*body, styles, depth + 1);
    } else if (c.is<lanyx_library::layout::BlockElem>()) {
      line(depth, "block");
      const auto& body = c.payload<lanyx_library::layout::BlockElem>().body;
      if (body.is_set() && *body.local()) {
        if (const Content* inner = std::get_if<Content>(&(*body.local())->v)) container(*inner, styles, depth + 1);
      }
    } else if (c.is<lanyx_library::model::ParElem>()) {
      line(depth, "par");
      realized(RealizeKind::paragraph(), c.payload<lanyx_library::model::ParElem>().body, styles, depth + 1);
    } else {
      line(depth, std::string(c.elem().name()));
    }
  }
};

}  // namespace

std::string errors_text(const lanyx_library::diag::Diagnostics& errors) {
  std::string out;
  for (const auto& d : errors) {
    out += "error: " + d.message + "\n";
    for (const auto& h : d.hints) out += "hint: " + h.v + "\n";
  }
  return out;
}

namespace {

// A world over a library with the `html` feature and the engine's routines.
struct Session {
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine;
  explicit Session(std::string_view source) : world(library()), engine(world.engine()) {
    world.add_source("/main.lnx", std::string(source));
  }
  static lanyx_library::Library library() {
    lanyx_library::Features features;
    features.set(lanyx_library::Features::kHtml);
    return lanyx_library::LibraryBuilder(lanyx::ROUTINES()).with_features(features).build();
  }
  lanyx_library::diag::SourceResult<fnd::Module> eval() {
    auto src = world.source(world.main());
    if (!src)
      return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{
          lanyx_library::diag::SourceDiagnostic::error(lanyx_syntax::Span::detached(), "the source does not load")});
    return lanyx_eval::eval(engine, *world.library(), *src);
  }
};

}  // namespace

lanyx_library::diag::SourceResult<fnd::Value> eval_value(std::string_view source) {
  Session s(source);
  auto module = s.eval();
  if (!module) return lanyx_library::diag::fail(std::move(module).error());
  const fnd::Binding* x = module->scope().get("x");
  if (!x)
    return lanyx_library::diag::fail(lanyx_library::diag::Diagnostics{
        lanyx_library::diag::SourceDiagnostic::error(lanyx_syntax::Span::detached(), "no binding x")});
  return x->read();
}

std::string eval_repr(std::string_view source) {
  auto v = eval_value(source);
  if (!v) return errors_text(v.error());
  return v->repr().to_string();
}

std::string content_tree(const Content& content) {
  Session s("");
  lanyx_library::Route outer;
  s.engine.route = lanyx_library::Route::extend(lanyx_utils::memo::Tracked<lanyx_library::Route>(outer));
  fnd::Styles target = fnd::styles::single(fnd::Style(
      fnd::Property::make(fnd::TargetElem::elem(), uint8_t(fnd::TargetElem::Field::target), fnd::Target::Html)));
  StyleChain base(s.world.library()->styles);
  StyleChain styles = base.chain(target);
  Printer p(s.engine);
  p.node(content, styles, 0);
  return p.out;
}

std::string html_tree(std::string_view source) {
  Session s(source);
  lanyx_library::Engine& engine = s.engine;
  const lanyx_library::Library& library = *s.world.library();
  auto module = s.eval();
  if (!module) return errors_text(module.error());
  const Content content = std::move(*module).into_content();

  // Realization runs on a route segment of its own, as inside layout.
  lanyx_library::Route outer;
  engine.route = lanyx_library::Route::extend(lanyx_utils::memo::Tracked<lanyx_library::Route>(outer));
  fnd::Styles target = fnd::styles::single(fnd::Style(
      fnd::Property::make(fnd::TargetElem::elem(), uint8_t(fnd::TargetElem::Field::target), fnd::Target::Html)));
  StyleChain base(library.styles);
  StyleChain styles = base.chain(target);
  Printer p(engine);
  p.realized(RealizeKind::document(), content, styles, 0);
  // Rules that fail leave their errors in the sink and the document goes on.
  for (const auto& d : engine.sink.untracked().delayed()) {
    p.out += "error: " + d.message + "\n";
    for (const auto& h : d.hints) p.out += "hint: " + h.v + "\n";
  }
  for (const auto& d : engine.warnings()) {
    p.out += "warning: " + d.message + "\n";
    for (const auto& h : d.hints) p.out += "hint: " + h.v + "\n";
  }
  return p.out;
}

}  // namespace lanyx_html::testing
