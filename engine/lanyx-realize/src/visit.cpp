// Realization's walk: the entry, the recursive visit, show rules, style
// scopes and the block-level filter.
#include <fmt/format.h>

#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/panic.hpp"
#include "state.hpp"

namespace lanyx_library::realize {

using namespace foundations;
using introspection::Tag;
using introspection::TagElem;
using introspection::TagFlags;
using lanyx_syntax::Span;
using layout::VElem;
using math::EquationElem;
using model::EnumElem;
using model::EnumItem;
using model::ListElem;
using model::ListItem;
using model::ParbreakElem;
using model::ParElem;
using model::TermItem;
using model::TermsElem;

namespace {

// These lists differ where the code reads them. Without PAR among the paragraph rules,
// finish_textual and place_searched, which look for it in `s.rules`, open no paragraph inside a
// paragraph. Without TEXTUAL among the math rules, text is not gathered into runs, so visit
// searches each text or symbol by itself.
constexpr const GroupRule* kBlockRules[] = {&TEXTUAL, &PAR, &CITES, &LIST, &ENUM, &TERMS};
constexpr const GroupRule* kParRules[] = {&TEXTUAL, &CITES, &LIST, &ENUM, &TERMS};
constexpr const GroupRule* kMathRules[] = {&CITES, &LIST, &ENUM, &TERMS};

std::span<const GroupRule* const> rules_for(RealizeKind::Which w) {
  switch (w) {
    case RealizeKind::Which::Bundle:
      return {};
    case RealizeKind::Which::Document:
    case RealizeKind::Which::Container:
      return kBlockRules;
    case RealizeKind::Which::Paragraph:
      return kParRules;
    case RealizeKind::Which::Math:
      return kMathRules;
  }
  return {};
}

Done visit_styled(State& s, const Content& c, const Styles& local, const StyleChain& outer);

// ---- Show rules.

struct Step {
  const Recipe* recipe = nullptr;  // else the built-in rule
  RecipeIndex index;
  NativeShowRule native{ContextElem::VTABLE, nullptr};
};

}  // namespace

// Finds at most one recipe or built-in rule for the content, prepares the element if that has not
// happened yet, then visits the outcome, between its tags if it has any. Further rules get their
// turn when that outcome comes back through visit. False means nothing was done and the caller
// goes on with the content; true means it has been dealt with, even if it was only prepared.
SourceResult<bool> visit_show_rules(State& s, const Content& content, const StyleChain& styles) {
  Element elem = content.elem();
  // Number 0 in the lifecycle marks a prepared element. It cannot clash with a recipe's guard,
  // since recipe numbers start at 1.
  bool prepared = content.lifecycle_contains(0);
  Styles map;
  std::optional<Step> step;

  // Matching sees synthesized fields, so selectors with field conditions can
  // test them; everything after the verdict works on the given content.
  std::optional<Content> synthesized;
  // A failure to synthesize is dropped here because it is not lost: the same step runs again on
  // `output` during preparation and returns its error there.
  if (!prepared) {
    if (auto* ops = static_cast<const SynthesizeOps*>(capability(elem, caps::Synthesize))) {
      synthesized = content;
      (void)ops->synthesize(*synthesized, s.engine, styles);
    }
  }
  const Content& probe = synthesized ? *synthesized : content;

  size_t passed = 0;
  std::optional<size_t> total;
  styles.for_each_entry([&](const Style& style) {
    const Recipe* recipe = style.recipe();
    if (!recipe) return true;
    // Each recipe counts, whether it matches or not, since its number depends on its place in the
    // whole chain.
    size_t before = passed++;
    if (!recipe->selector() || !recipe->selector()->matches(probe, &styles)) return true;
    if (recipe->transform().kind() == Transformation::Kind::Style) {
      // Show-set styles are only gathered and never become the step. A prepared element went
      // through this before, so they are not added again.
      if (!prepared) styles::apply(map, recipe->transform().the_styles());
      return true;
    }
    if (step) return true;
    if (!total) total = count_recipes(styles);
    // Numbers run from the outermost recipe inwards: with 5 recipes in the chain, the innermost
    // has `before` 0 and gets 5, the outermost has `before` 4 and gets 1. A recipe thus keeps its
    // number when more styles are chained further in, which guards and revocations rely on.
    // text_rules must count in the same way.
    RecipeIndex index{*total - before};
    if (content.lifecycle_contains(index.index)) return true;
    step = Step{recipe, index, {ContextElem::VTABLE, nullptr}};
    // An unprepared element needs the rest of the walk for show-set styles further out; a prepared
    // one has nothing left to gather once its step is known.
    return !prepared;
  });

  if (!step) {
    if (const NativeRuleMap* rules = (*s.engine.library)->rules.get()) {
      if (auto rule = rules->get(target_of(styles), content)) step = Step{nullptr, {}, *rule};
    }
  }

  // This is where the recursion ends for an element that came back prepared and has no rule left.
  // An unprepared one also stops here unless preparation would do something for it, such as giving
  // it a location, tags or synthesized fields.
  if (!step && map.empty()) {
    if (prepared) return false;
    bool eventful = content.label() || content.location() || can(elem, caps::ShowSet) ||
                    can(elem, caps::Locatable) || can(elem, caps::Taggable) ||
                    can(elem, caps::Synthesize);
    if (!eventful) return false;
  }

  // Preparation, once per element.
  Content output = content;
  std::optional<Tag> start_tag, end_tag;
  if (!prepared) {
    // The key is taken from the content as given, before location, fields or marks change the
    // copy. The locator and the end tag both get this same key.
    lanyx_utils::u128 key = lanyx_utils::hash::hash128(content);
    bool locatable = can(elem, caps::Locatable) || content.label().has_value();
    if (!locatable) locatable = content.location().has_value();
    bool tagged = can(elem, caps::Taggable);
    if (!content.location() && (locatable || tagged)) {
      output.set_location(s.locator.next_location(s.engine, key, content.span()));
    }
    // The order below matters: show-set styles come first so that synthesis sees them, and fields
    // are materialized last, from the chain with all of them. The chain is built anew from `map`
    // after the map has changed.
    const StyleChain& base = s.arenas.link(styles);
    if (auto* ops = static_cast<const ShowSetOps*>(capability(elem, caps::ShowSet))) {
      styles::apply(map, ops->show_set(output, base.chain(map)));
    }
    if (auto* ops = static_cast<const SynthesizeOps*>(capability(elem, caps::Synthesize))) {
      auto done = ops->synthesize(output, s.engine, base.chain(map));
      if (!done) return diag::fail(std::move(done).error());
    }
    StyleChain materialized = base.chain(map);
    for (const FieldVtable& f : elem.vtable().fields) {
      if (f.materialize) f.materialize(output, materialized);
    }
    if (auto loc = output.location()) {
      // An attempt after the first locates the same elements as the one
      // before it, and that one's introspector holds them until this attempt
      // is done: an element the same in every part (its fields, and its span,
      // label and lifecycle, which equality leaves out and the hash does not)
      // is taken as that one, and a long document keeps one copy of each, not
      // two. The same, it answers no question differently, so the lookup is
      // not recorded.
      auto earlier = s.engine.introspector().untracked().query_first(Selector::location(*loc));
      if (earlier && lanyx_utils::hash::hash128(*earlier) == lanyx_utils::hash::hash128(output) &&
          *earlier == output) {
        output = std::move(*earlier);
      }
      TagFlags flags{locatable, tagged};
      start_tag = Tag::start(output, flags);
      end_tag = Tag::end(*loc, key, flags);
    }
    // The mark goes on only after the start tag is made and the comparison with the earlier
    // element is done. Set sooner, it would enter the hash of `output`, while elements taken from
    // earlier tags do not carry it.
    output.lifecycle_insert(0);
  }

  // Elements of one kind under the same rules get equal lists.
  styles::share(map);
  // The styles move into the arena because the chains built on them end up in the resulting pairs,
  // which outlive this call.
  const Styles& local = s.arenas.store(std::move(map));
  Content realized;
  if (step) {
    StyleChain chained = s.chain(styles, local);
    if (step->recipe) {
      Context context(output.location(), &chained);
      // The guard goes on before the recipe runs, so that an output containing this element again
      // does not meet the same recipe without end.
      output.lifecycle_insert(step->index.index);
      realized = s.engine.delay(step->recipe->apply(s.engine, TrackedContext(context), output));
    } else {
      auto timing = lanyx_timing::scope(elem.name().data(), output.span().raw());
      if (!(step->native.elem == elem))
        lanyx_utils::panic("a built-in show rule was given another element");
      auto shown = step->native.fn(output, s.engine, chained);
      if (shown) shown->set_span_if_detached(output.span());
      realized = s.engine.delay(std::move(shown));
    }
  } else {
    realized = std::move(output);
  }
  // Pairs hold the address of their content, so a new result must be stored in the arena. A result
  // that is the very same content with the same span needs no second copy.
  const Content& stored = ptr_eq(realized, content) && realized.span() == content.span()
                              ? content
                              : s.store(std::move(realized));

  // Both tags are visited under the outer styles, without the show-set styles in `local`, and
  // enclose whatever the output turns into.
  if (start_tag) {
    auto done = visit(s, s.store(TagElem::packed(std::move(*start_tag))), styles);
    if (!done) return diag::fail(std::move(done).error());
  }
  bool was_outside = s.outside;
  // What a show rule produces no longer counts as document level, except for a context element,
  // whose output stands where the element stood. The earlier value is put back afterwards.
  s.outside = s.outside && content.is<ContextElem>();
  s.engine.route.increase();
  auto depth = s.engine.route.check_show_depth();
  // Errors are held in `done` instead of being returned at once, so that `outside` and the route
  // are restored on each path. The depth check turns a show rule that keeps producing matching
  // content into an error at its span.
  Done done = std::monostate{};
  if (!depth) {
    done = diag::at(content.span(), depth.error());
  } else {
    done = visit_styled(s, stored, local, styles);
  }
  s.outside = was_outside;
  s.engine.route.decrease();
  if (!done) return diag::fail(std::move(done).error());
  if (end_tag) {
    auto ended = visit(s, s.store(TagElem::packed(std::move(*end_tag))), styles);
    if (!ended) return diag::fail(std::move(ended).error());
  }
  return true;
}

namespace {

// ---- Style scopes.

Done finish_interrupted(State& s, const Styles& local) {
  // Only neighbouring entries for the same element are skipped: entries for A, A, B, A lead to
  // calls for A, B and A.
  std::optional<Element> last;
  for (const auto& entry : styles::entries(local)) {
    auto elem = entry->element();
    if (!elem || (last && *last == *elem)) continue;
    last = elem;
    auto done = finish_grouping_while_interrupted(s, *elem);
    if (!done) return done;
  }
  return std::monostate{};
}

Span style_span(const Style& style) {
  if (const Property* p = style.property()) return p->span;
  if (const Recipe* r = style.recipe()) return r->span();
  return Span::detached();
}

// Checks the styles against the kind of realization, then visits the child under them, with
// interrupted groups finished on both sides and page breaks around it where a page set rule asks
// for them.
Done visit_styled(State& s, const Content& c, const Styles& local_in, const StyleChain& outer) {
  if (local_in.empty()) return visit(s, c, outer);

  // Page set rules configure the pages of a document: at its top level they
  // start new pages, an HTML export has no pages to configure, and inside a
  // container there is no page to change.
  bool pagebreak = false;
  bool sets_document = false, sets_text = false;
  for (const auto& entry : styles::entries(local_in)) {
    auto elem = entry->element();
    const Property* property = entry->property();
    if (property && property->elem == Element(model::DocumentElem::VTABLE)) {
      // Metadata belongs to a whole document, the format to a bundle's.
      if (!s.is(RealizeKind::Which::Document) && !s.is(RealizeKind::Which::Bundle)) {
        return diag::Diagnostics{diag::SourceDiagnostic::error(
            style_span(*entry), "document set rules are not allowed inside of containers")};
      }
      if (property->id == uint8_t(model::DocumentElem::Field::format) && !s.is(RealizeKind::Which::Bundle)) {
        return diag::Diagnostics{diag::SourceDiagnostic::error(
            style_span(*entry), "setting the document format is only supported in the bundle target")};
      }
      sets_document = true;
    }
    if (property && property->elem == Element(text::TextElem::VTABLE)) sets_text = true;
    if (!elem || !(*elem == Element(layout::PageElem::VTABLE))) continue;
    switch (s.kind.which) {
      case RealizeKind::Which::Bundle:
        break;
      case RealizeKind::Which::Document:
        switch (target_of(outer)) {
          case Target::Paged:
            pagebreak = true;
            s.outside = true;
            break;
          case Target::Html:
            s.engine.warn(diag::SourceDiagnostic::warning(
                style_span(*entry), "page set rule was ignored during HTML export"));
            break;
          case Target::Bundle:
            break;
        }
        break;
      default:
        return diag::Diagnostics{diag::SourceDiagnostic::error(
            style_span(*entry), "page configuration is not allowed inside of containers")};
    }
  }

  if (s.is(RealizeKind::Which::Document) && s.kind.info) {
    if (sets_document) s.kind.info->populate(local_in);
    if (sets_text) s.kind.info->populate_locale(local_in);
  }

  const Styles* local = &local_in;
  // Styles met at document level are marked so that later stages know they
  // apply to the whole document.
  if (s.outside) {
    // The marks go on a copy, as the given styles belong to the content and are const.
    Styles marked = local_in;
    styles::mark_at_root(marked);
    local = &s.arenas.store(std::move(marked));
  }
  // The page run of a page set rule: a weak break before it, styled with the
  // page styles up to the last of them so that the new page already has
  // them, and the boundary break after it.
  if (pagebreak) {
    auto entries = styles::entries(*local);
    // `last` is one past the last page entry. For entries text, page, text it becomes 2, so the
    // break gets the first two and the final text entry stays out.
    size_t last = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      auto elem = entries[i]->element();
      if (elem && *elem == Element(layout::PageElem::VTABLE)) last = i + 1;
    }
    Styles relevant;
    for (size_t i = 0; i < last; ++i) styles::push(relevant, *entries[i]);
    const Styles& kept = s.arenas.store(std::move(relevant));
    auto opened = visit(s, s.store(layout::PagebreakElem::shared_weak()), s.chain(outer, kept));
    if (!opened) return opened;
  }
  // The first call closes groups begun before this scope, the second those begun inside it.
  // Without them a group could hold members from both sides of a style change that its rule says
  // must split it.
  auto done = finish_interrupted(s, *local);
  if (!done) return done;
  done = visit(s, c, s.chain(outer, *local));
  if (!done) return done;
  done = finish_interrupted(s, *local);
  if (!done) return done;
  // The closing break takes `outer`, not the page styles, because the content after it is outside
  // the scope of the set rule.
  if (pagebreak) return visit(s, s.store(layout::PagebreakElem::shared_boundary()), outer);
  return done;
}

// ---- The block-level filter.

bool visit_filter_rules(State& s, const Content& c, const StyleChain& styles) {
  // Paragraphs and math keep their spaces here; realize collapses them at the end. Elsewhere, a
  // true result means the content is dropped.
  if (s.is(RealizeKind::Which::Paragraph) || s.is(RealizeKind::Which::Math)) return false;
  if (c.is<SpaceElem>()) return true;
  if (c.is<ParbreakElem>()) {
    s.may_attach = false;
    s.saw_parbreak = true;
    return true;
  }
  // Attached spacing survives only after a paragraph element. In paragraph, attached, attached,
  // the first spacing is kept and clears the flag, so the second is dropped. A space in between
  // returns before the flag is touched, while a paragraph break clears it.
  if (c.is<VElem>() && !s.may_attach && c.payload<VElem>().get_attach(styles)) return true;
  s.may_attach = c.is<ParElem>();
  return false;
}

}  // namespace

// This walks the whole chain, so callers ask for it only once a rule needs its number, and keep
// the answer for the rest of their walk.
size_t count_recipes(const StyleChain& chain) {
  size_t n = 0;
  chain.for_each_entry([&](const Style& style) {
    if (style.recipe()) ++n;
    return true;
  });
  return n;
}

// `c` must outlive the result, since a pair keeps its address; callers store new content in the
// arenas first. Tags go straight into the pairs, past show rules, grouping and the filter, and so
// leave `may_attach` alone.
Done visit(State& s, const Content& c, StyleChain styles) {
  if (is_tag(c)) {
    s.pairs.push_back({&c, styles});
    return std::monostate{};
  }
  if (s.is(RealizeKind::Which::Math)) {
    // An equation nested in math dissolves into its body before show rules are looked at.
    if (c.is<EquationElem>()) return visit(s, c.payload<EquationElem>().body, styles);
    if (c.is<TextElem>() || c.is<SymbolElem>()) {
      // When there were matches, the pieces and the shown output have already been visited one by
      // one, so the whole text must not be added as well. The pieces carry guards and are not
      // searched again by the same rules.
      auto matched = visit_text_matches(s, c, styles);
      if (!matched) return diag::fail(std::move(matched).error());
      if (*matched) return std::monostate{};
    }
  } else {
    if (!c.is<EquationElem>() && can(c.elem(), caps::MathMarker)) {
      EquationElem eq;
      eq.body = c;
      return visit(s, s.store(std::move(eq).pack().spanned(c.span())), styles);
    }
    if (c.is<SymbolElem>()) {
      // Outside math a symbol goes on as text, which text groups can hold; finish_textual panics
      // on a symbol. The text is a new element, so span and label are carried over by hand.
      Content text = leaf::text(c.payload<SymbolElem>().text).spanned(c.span());
      if (auto label = c.label()) text.set_label(*label);
      return visit(s, s.store(std::move(text)), styles);
    }
  }

  auto shown = visit_show_rules(s, c, styles);
  if (!shown) return diag::fail(std::move(shown).error());
  if (*shown) return std::monostate{};

  if (c.is<SequenceElem>()) {
    for (const Content& child : c.payload<SequenceElem>().children) {
      auto done = visit(s, child, styles);
      if (!done) return done;
    }
    return std::monostate{};
  }
  if (c.is<StyledElem>()) {
    const auto& styled = c.payload<StyledElem>();
    return visit_styled(s, styled.child, styled.styles, styles);
  }

  // Grouping comes before the filter, so a space or paragraph break that a group takes never
  // reaches it. The filter sees only what no group claimed.
  auto grouped = visit_grouping_rules(s, c, styles);
  if (!grouped) return diag::fail(std::move(grouped).error());
  if (*grouped) return std::monostate{};
  if (visit_filter_rules(s, c, styles)) return std::monostate{};
  s.pairs.push_back({&c, styles});
  return std::monostate{};
}

SourceResult<std::vector<Pair>> realize(const RealizeKind& kind, Engine& engine,
                                        introspection::SplitLocator& locator, Arenas& arenas,
                                        const Content& content, const StyleChain& styles) {
  auto timing = lanyx_timing::scope("realize", 0);
  // The values follow the order of State's fields, ending with `outside`, which starts out true
  // for a document alone. Reordering the fields means changing this list too.
  State s{kind,   {},
          engine, locator,
          arenas, rules_for(kind.which),
          {},     kind.which == RealizeKind::Which::Document};
  auto done = visit(s, content, styles);
  if (!done) return diag::fail(std::move(done).error());

  // Finishing one group may open another, hence the limit on rounds. The inline test must come
  // before each finish: in a container holding only text, the first round finishes the text group,
  // which opens a paragraph, and the second finds that paragraph pending and drops the group,
  // leaving its members as loose inline content.
  for (size_t round = 0;; ++round) {
    if (round == kMaxGroupings) return grouping_depth_exceeded(lanyx_syntax::Span::detached());
    if (s.is(RealizeKind::Which::Container) && inline_paragraph_pending(s)) {
      *kind.fragment = 0;
      s.groupings.clear();
      collapse_spaces(s.pairs, 0);
      break;
    }
    if (s.groupings.empty()) break;
    auto finished = finish_innermost_grouping(s);
    if (!finished) return diag::fail(std::move(finished).error());
  }
  if (s.is(RealizeKind::Which::Paragraph) || s.is(RealizeKind::Which::Math))
    collapse_spaces(s.pairs, 0);
  return std::move(s.pairs);
}

}  // namespace lanyx_library::realize
