/*
 * Prints the HTML element tree of a source as text by driving the evaluator and the realizer over
 * an in-memory world. Session holds that world and evaluates the source; Printer then realizes the
 * content, walks the resulting nodes depth first and, along the way, feeds an index of the located
 * elements. TreeIntrospector wraps the finished index, and html_tree_here hands it to the next
 * Printer until the recorded answers hold. The other entry points share Session: eval_value and
 * eval_repr stop after evaluation, and content_tree prints one piece of content in a single pass.
 */
#include "lanyx_html_testing/html_tree.hpp"

#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_html/elem.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/element_introspector.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_realize/realize.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/stack.hpp"

namespace lanyx_html::testing {

namespace {

namespace fnd = lanyx_library::foundations;
using fnd::Content;
using fnd::StyleChain;
using lanyx_library::realize::Arenas;
using lanyx_library::realize::Pair;
using lanyx_library::realize::RealizeKind;

namespace in = lanyx_library::introspection;
using in::HtmlPosition;

// Walks content by mutual recursion: realized turns content into pairs and calls node for each,
// and node calls back into realized for a body, one level deeper. One printer serves one tree,
// since out, path and index build up over the whole walk.
struct Printer {
  explicit Printer(lanyx_library::Engine& e) : engine(e) {}
  lanyx_library::Engine& engine;
  // One locator and one set of arenas serve every realize call of the tree, including nested calls
  // made while an outer loop is still walking its pairs.
  lanyx_library::introspection::SplitLocator locator{0, nullptr};
  Arenas arenas;
  std::string out;
  // The located elements met, by their index path in the printed tree.
  in::ElementIntrospectorBuilder<HtmlPosition> index;
  // The last number counts the nodes already met at the current level. A start tag copies the path
  // before the node after it raises that number, so tags ahead of the first top-level node record
  // {0} and those ahead of the second record {1}.
  std::vector<uint64_t> path{0};

  void line(size_t depth, const std::string& text) { out += std::string(2 * depth, ' ') + text + "\n"; }

  // A body that fails to realize prints its errors at the depth its nodes would have had, without
  // their hints. The walk then goes on with the siblings of the element that holds the body.
  void realized(const RealizeKind& kind, const Content& c, const StyleChain& styles, size_t depth) {
    auto pairs = lanyx_library::realize::realize(kind, engine, locator, arenas, c, styles);
    if (!pairs) {
      for (const auto& d : pairs.error()) line(depth, "error: " + d.message);
      return;
    }
    for (const Pair& p : *pairs) node(*p.content, p.styles, depth);
  }
  // A child one level down: its own index path, then the next sibling's.
  template <class F>
  void nested(F&& f) {
    path.push_back(0);
    f();
    path.pop_back();
  }
  void container(const Content& c, const StyleChain& styles, size_t depth) {
    uint8_t form = 1;
    realized(RealizeKind::container(form), c, styles, depth);
  }

  void node(const Content& c, const StyleChain& styles, size_t depth) {
    // Introspection tags mark where elements start and end; a writer of the
    // tree passes over them.
    if (c.is<lanyx_library::introspection::TagElem>()) {
      const in::Tag& tag = c.payload<in::TagElem>().tag;
      // Tags return before the path is raised, so they take up no index among their siblings.
      // Those not flagged as indexed leave no trace at all.
      if (!tag.flags.indexed) return;
      if (tag.kind == in::Tag::Kind::Start) {
        index.start(tag.elem, HtmlPosition{path, std::nullopt});
      } else {
        index.end(tag.location(), tag.key());
      }
      return;
    }
    ++path.back();
    if (c.is<lanyx_library::text::TextElem>()) {
      line(depth, fnd::repr_str(c.payload<lanyx_library::text::TextElem>().text.view()));
    } else if (c.is<HtmlElem>()) {
      const HtmlElem& e = c.payload<HtmlElem>();
      std::string text = e.tag.resolve();
      // Held here: a loop over the entries of the returned value itself would
      // read them after it is gone.
      const auto attrs = e.get_attrs(styles);
      for (const auto& [attr, value] : attrs.entries())
        text += " " + attr.resolve() + "=" + fnd::repr_str(value.view());
      // Only a CSS list set on the element itself is printed; nothing is looked up in the styles.
      // An empty list prints no braces.
      if (e.css.is_set() && !e.css.local()->empty()) {
        text += " {";
        bool first = true;
        for (const auto& [name, value] : e.css.local()->entries()) {
          text += (first ? "" : "; ") + std::string(name) + ": " + value.to_string();
          first = false;
        }
        text += "}";
      }
      // This role comes from the style chain and prints bare, as in role=doc-biblioref. A role
      // given as a plain attribute has already been printed by the loop above with quotes, as in
      // role="doc-bibliography", so the two can be told apart in expected trees.
      if (auto role = HtmlElem::role_in(styles)) text += " role=" + role->to_string();
      line(depth, text);
      // Content made for another element (a footnote's entry) is indexed
      // right after that element.
      if (e.parent) index.open_parent();
      if (auto body = e.get_body(styles)) nested([&] { container(*body, styles, depth + 1); });
      // Has to run under the same condition as open_parent and after the body, so that what the
      // body adds to the index falls between the two calls.
      if (e.parent) index.close_parent(*e.parent);
    } else if (c.is<lanyx_library::layout::BlockElem>()) {
      line(depth, "block");
      const auto& body = c.payload<lanyx_library::layout::BlockElem>().body;
      // A block whose body is unset, none or something other than Content prints as a bare "block"
      // line with no children.
      if (body.is_set() && *body.local()) {
        if (const Content* inner = std::get_if<Content>(&(*body.local())->v))
          nested([&] { container(*inner, styles, depth + 1); });
      }
    } else if (c.is<lanyx_library::model::ParElem>()) {
      line(depth, "par");
      // Uses the paragraph kind where other bodies use the container kind, so this call cannot go
      // through container.
      nested([&] {
        realized(RealizeKind::paragraph(), c.payload<lanyx_library::model::ParElem>().body, styles, depth + 1);
      });
    } else {
      // Only the name is printed; whatever the element contains is not descended into.
      line(depth, std::string(c.elem().name()));
    }
  }
};

}  // namespace

// Gives an empty string for an empty list. Otherwise each message ends in a newline and its hints
// follow it, as in "error: m" and then "hint: h".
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
  // Must stay declared before engine: members are initialized in declaration order, and engine is
  // made from world.
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine;
  explicit Session(std::string_view source, const Files& files = {}) : world(library()), engine(world.engine()) {
    world.add_source("/main.lnx", std::string(source));
    for (const auto& [path, bytes] : files) world.add_file(path, bytes);
  }
  static lanyx_library::Library library() {
    lanyx_library::Features features;
    features.set(lanyx_library::Features::kHtml);
    return lanyx_library::LibraryBuilder(lanyx::ROUTINES()).with_features(features).build();
  }
  // A source that cannot be loaded becomes an ordinary diagnostic without a span, so callers have
  // one kind of failure to handle.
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
  // The pointer leads into the module's scope, so the binding has to be read while module is still
  // alive.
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

// The empty source is there only to get a world with an engine and a library. The content itself
// goes straight to node and is not realized, only its bodies are. There is no repeated pass, and
// errors or warnings left in the engine's sink are not printed.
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

namespace {

// The element index of one printed tree, answering what a document of the
// HTML target can: elements, labels, layout keys, positions and anchors of
// link destinations. Pages and documents of a bundle it does not know.
class TreeIntrospector final : public in::Introspector {
 public:
  // Works out up front which elements need an anchor: those that an indexed link points to, by
  // location or by label. The anchor is built from the target's place in the index, so a target at
  // index 13 gets "loc-13". Destinations of another kind, such as a URL, and labels whose lookup
  // fails add none.
  explicit TreeIntrospector(in::ElementIntrospector<HtmlPosition> elements) : elements_(std::move(elements)) {
    // Reads the member, because the parameter has been moved from by now.
    const auto& all = elements_.elements();
    for (const auto& [c, pos] : all) {
      if (!c.is<lanyx_library::model::LinkElem>()) continue;
      const auto& target = c.payload<lanyx_library::model::LinkElem>().dest;
      std::optional<in::Location> loc;
      if (const auto* dest = target.dest(); dest && dest->location()) {
        loc = *dest->location();
      } else if (const auto* label = target.label()) {
        if (auto found = elements_.query_label(*label)) loc = (*found)->location();
      }
      if (!loc) continue;
      uint64_t i = elements_.index_of(*loc);
      // Several links to one target are harmless here: emplace keeps the first entry, and a later
      // one would carry the same text.
      if (i != in::kUnknownIndex) anchors_.emplace(*loc, "loc-" + std::to_string(i));
    }
  }

  in::ContentList query(const fnd::Selector& selector) const override { return elements_.query(selector); }
  std::optional<Content> query_first(const fnd::Selector& selector) const override {
    return elements_.query_first(selector);
  }
  in::ContentOrError query_unique(const fnd::Selector& selector) const override {
    // Labels take their own path so that a failure carries the message of the label lookup instead
    // of the general ones below.
    if (selector.kind() == fnd::Selector::Kind::Label) return query_label(selector.the_label());
    in::ContentList list = elements_.query(selector);
    if (list.empty()) return lanyx_library::diag::fail_message(in::kNoMatchMessage);
    if (list.size() > 1) return lanyx_library::diag::fail_message(in::kManyMatchesMessage);
    return list[0];
  }
  in::ContentOrError query_label(fnd::Label label) const override {
    auto found = elements_.query_label(label);
    if (!found) return lanyx_library::diag::fail_message(std::move(found).error());
    return **found;
  }
  in::ContentList query_labelled() const override {
    in::ContentList out;
    for (const auto& [c, pos] : elements_.elements())
      if (c.label()) out.push_back(c);
    return out;
  }
  // The element at end counts too when it matches. With matches at indices 2, 5 and 9, an end at 5
  // is found at position 1 and gives 2; an end at 6 is not found, would go in at position 2 and
  // also gives 2. An end the index does not know counts every match.
  uint64_t query_count_before(const fnd::Selector& selector, in::Location end) const override {
    in::ContentList list = elements_.query(selector);
    uint64_t i = elements_.index_of(end);
    if (i == in::kUnknownIndex) return list.size();
    auto r = elements_.binary_search(list, i);
    return r.found ? r.pos + 1 : r.pos;
  }
  uint64_t label_count(fnd::Label label) const override {
    const auto* indices = elements_.labels().get(label.into_raw());
    return indices ? indices->size() : 0;
  }
  std::optional<in::Location> locator(lanyx_utils::u128 key, in::Location anchor) const override {
    return elements_.closest_under_key(key, anchor);
  }
  std::optional<uint64_t> pages(in::Location) const override { return std::nullopt; }
  std::optional<uint64_t> page(in::Location) const override { return std::nullopt; }
  std::optional<in::DocumentPosition> position(in::Location loc) const override {
    uint64_t i = elements_.index_of(loc);
    if (i == in::kUnknownIndex) return std::nullopt;
    return in::DocumentPosition{elements_.elements()[i].second};
  }
  const lanyx_library::model::Numbering* page_numbering(in::Location) const override { return nullptr; }
  const Content* page_supplement(in::Location) const override { return nullptr; }
  // The pointer leads into anchors_, so it holds only as long as this introspector lives. Null
  // means that no indexed link points at loc.
  const std::string* link_anchor(in::Location loc) const override {
    auto it = anchors_.find(loc);
    return it == anchors_.end() ? nullptr : &it->second;
  }
  std::optional<in::Location> document(in::Location) const override { return std::nullopt; }
  const lanyx_syntax::VirtualPath* path(in::Location) const override { return nullptr; }

 private:
  in::ElementIntrospector<HtmlPosition> elements_;
  // Keyed by the location of the link's target, not of the link.
  std::unordered_map<in::Location, std::string, in::LocationHash> anchors_;
};

// When the answers still change after the last attempt, the tree of that attempt is printed all
// the same.
constexpr size_t kMaxAttempts = 5;

}  // namespace

namespace {
std::string html_tree_here(std::string_view source, const Files& files) {
  Session s(source, files);
  const auto& library = s.world.library();
  auto module = s.eval();
  // Evaluation errors are the whole output; no tree is printed beside them.
  if (!module) return errors_text(module.error());
  // The notes are listed at the end of the document, as a page made from
  // the tree would list them.
  const Content content =
      fnd::content::sequence({std::move(*module).into_content(), lanyx_library::model::FootnoteContainer{}.pack()});

  fnd::Styles target = fnd::styles::single(fnd::Style(
      fnd::Property::make(fnd::TargetElem::elem(), uint8_t(fnd::TargetElem::Field::target), fnd::Target::Html)));
  StyleChain base(library->styles);
  StyleChain styles = base.chain(target);

  // Realized again against the index of the previous tree until the answers
  // it gave hold, at most five times, as paged layout does.
  std::vector<std::unique_ptr<TreeIntrospector>> history;
  std::string out;
  // Lives outside the loop so that the last attempt's messages can be printed after it. Each
  // attempt gets a fresh sink, which drops complaints that came only from an incomplete index.
  std::unique_ptr<lanyx_library::Sink> sink;
  for (size_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const in::Introspector& against =
        history.empty() ? static_cast<const in::Introspector&>(in::EmptyIntrospector::instance()) : *history.back();
    // Records what this attempt asked and was told. If an anchor lookup got null and the new index
    // answers "loc-7", validation fails and another attempt runs.
    lanyx_utils::memo::ImmutableConstraint<in::IntrospectorCall> recording;
    sink = std::make_unique<lanyx_library::Sink>();
    lanyx_library::Traced traced;
    lanyx_library::Route outer;
    lanyx_library::Engine engine(s.world, library, lanyx_library::TrackedIntrospector(against, &recording),
                                 lanyx_library::TrackedTraced(traced), lanyx_library::TrackedSink(*sink),
                                 lanyx_library::Route());
    // Realization runs on a route segment of its own, as inside layout.
    engine.route = lanyx_library::Route::extend(lanyx_utils::memo::Tracked<lanyx_library::Route>(outer));
    Printer p(engine);
    p.realized(RealizeKind::document(), content, styles, 0);
    out = std::move(p.out);
    auto next = std::make_unique<TreeIntrospector>(std::move(p.index).finish());
    bool stable = recording.validate(*next);
    // The reference in against outlives this push: growing the vector moves the unique_ptrs, not
    // the introspectors they own.
    history.push_back(std::move(next));
    if (stable) break;
  }
  // Rules that fail leave their errors in the sink and the document goes on.
  for (const auto& d : sink->delayed()) {
    out += "error: " + d.message + "\n";
    for (const auto& h : d.hints) out += "hint: " + h.v + "\n";
  }
  for (const auto& d : sink->warnings_list()) {
    out += "warning: " + d.message + "\n";
    for (const auto& h : d.hints) out += "hint: " + h.v + "\n";
  }
  return out;
}
}  // namespace

// On a compile's large stack, as a real compile runs: the main thread's is
// too small for the deepest nesting the engine's limits allow, at least
// under the sanitizers.
std::string html_tree(std::string_view source, const Files& files) {
  std::string out;
  lanyx_utils::stack::run_on_large_stack([&] { out = html_tree_here(source, files); });
  return out;
}

}  // namespace lanyx_html::testing
