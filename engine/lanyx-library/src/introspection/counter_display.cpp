// The counter type's functions, display and the counter display rule.
#include "lanyx_library/introspection/counter_display.hpp"

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/locate.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/model/figure.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/heading.hpp"

namespace lanyx_library::introspection {

using namespace foundations;
using math::EquationElem;

namespace {
// The parse result is dereferenced without a check, so the literal has to remain a valid numbering
// pattern.
model::Numbering fallback() { return model::Numbering(*model::NumberingPattern::from_str("1.1")); }

// An explicit `at` wins and must resolve to a location by itself; only without it is the location
// taken from the context. A context that has none gives an error at `span`.
diag::SourceResult<Location> location_for(Engine& engine, const TrackedContext& context, Span span,
                                          const std::optional<LocatableSelector>& at) {
  if (at) return at->resolve_unique(engine, context, span);
  auto loc = context_location(context);
  if (!loc) return diag::at(span, loc.error());
  return *loc;
}

// The element kinds that number themselves: the numbering an element of the
// kind holds (none when unset or none), and the one its styles give.
struct NumberedKind {
  // The address of the vtable identifies the kind; `numbered_kind` compares pointers and not
  // names.
  const ContentVtable* vtable;
  std::optional<model::Numbering> (*own)(const Content&);
  std::optional<model::Numbering> (*styled)(const StyleChain&);
};
// For the first three kinds an element's numbering can be unset or set to none, and
// `value_or(std::nullopt)` folds both into an empty optional, so `auto_numbering` goes on to the
// styles in either case. The footnote entry has no such inner layer to fold, and its style lookup
// is wrapped in an optional to fit the common signature.
constexpr NumberedKind kNumberedKinds[] = {
    {&model::HeadingElem::VTABLE,
     [](const Content& c) { return c.payload<model::HeadingElem>().numbering.local().value_or(std::nullopt); },
     &model::HeadingElem::numbering_in},
    {&model::FigureElem::VTABLE,
     [](const Content& c) { return c.payload<model::FigureElem>().numbering.local().value_or(std::nullopt); },
     &model::FigureElem::numbering_in},
    {&EquationElem::VTABLE,
     [](const Content& c) { return c.payload<EquationElem>().numbering.local().value_or(std::nullopt); },
     &EquationElem::numbering_in},
    {&model::FootnoteElem::VTABLE,
     [](const Content& c) { return c.payload<model::FootnoteElem>().numbering.local(); },
     [](const StyleChain& styles) { return std::optional(model::FootnoteElem::numbering_in(styles)); }},
};
// Returns null for a kind outside the table; the caller then uses the fallback pattern.
const NumberedKind* numbered_kind(Element e) {
  for (const NumberedKind& k : kNumberedKinds) {
    if (&e.vtable() == k.vtable) return &k;
  }
  return nullptr;
}

// Auto numbering: the page's for the page counter; for a counter of a kind
// that numbers itself, the numbering of the element at the location, else
// the kind's numbering in the styles; the fallback otherwise.
model::Numbering auto_numbering(const Counter& c, Engine& engine, const TrackedContext& context, Span span,
                                Location loc) {
  // Without styles in the context the fallback is used straight away, even for the page counter.
  auto styles = context_styles(context);
  if (!styles) return fallback();
  if (c.key().is_page()) {
    auto n = introspect(engine, PageNumberingIntrospection{{loc, span}});
    return n ? std::move(*n) : fallback();
  }
  const Selector* s = c.key().the_selector();
  // String keys and selectors of other kinds, a label for instance, name no single element kind
  // whose numbering could be borrowed, so they get the fallback.
  if (!s || s->kind() != Selector::Kind::Elem) return fallback();
  auto found = introspect(engine, QueryFirstIntrospection{{Selector::location(loc), span}});
  const NumberedKind* kind = numbered_kind(s->element());
  if (!kind) return fallback();
  // The element at the location counts only if it is of the counter's own kind. A heading counter
  // displayed at a figure therefore ignores the figure's numbering and reads the heading numbering
  // from the styles.
  if (found && found->elem() == s->element()) {
    if (auto own = kind->own(*found)) return std::move(*own);
  }
  auto styled = kind->styled(**styles);
  return styled ? std::move(*styled) : fallback();
}
}  // namespace

// Reads the counter at the context's own location, and fails with an error at `span` when the
// context has no location.
diag::SourceResult<CounterState> counter_get(const Counter& c, Engine& engine, const TrackedContext& context,
                                             Span span) {
  auto loc = context_location(context);
  if (!loc) return diag::at(span, loc.error());
  return introspect(engine, CounterAtIntrospection{{c.key(), *loc, span}});
}

// Differs from `counter_get` only in where the location comes from: the selector has to resolve to
// one place, and its error is passed on unchanged because `resolve_unique` was already given the
// span.
diag::SourceResult<CounterState> counter_at(const Counter& c, Engine& engine, const TrackedContext& context,
                                            Span span, const LocatableSelector& selector) {
  auto loc = selector.resolve_unique(engine, context, span);
  if (!loc) return std::move(loc).error();
  return introspect(engine, CounterAtIntrospection{{c.key(), *loc, span}});
}

// The final value is asked for without choosing a place, yet a location is still required: it
// travels with the introspection, and a context without one is an error here too.
diag::SourceResult<CounterState> counter_final(const Counter& c, Engine& engine, const TrackedContext& context,
                                               Span span) {
  auto loc = context_location(context);
  if (!loc) return diag::at(span, loc.error());
  return introspect(engine, CounterFinalIntrospection{{c.key(), *loc, span}});
}

// Works in three steps: find the location, read the numbers there, then choose a numbering and
// apply it. An error in finding the location or reading the numbers ends the call before a
// numbering is chosen.
diag::SourceResult<Value> counter_display(const Counter& c, Engine& engine, const TrackedContext& context, Span span,
                                          Smart<model::Numbering> numbering, std::optional<LocatableSelector> at,
                                          bool both) {
  auto loc = location_for(engine, context, span, at);
  if (!loc) return std::move(loc).error();
  diag::SourceResult<CounterState> numbers =
      both ? introspect(engine, CounterBothIntrospection{{c.key(), *loc, span}})
           : introspect(engine, CounterAtIntrospection{{c.key(), *loc, span}});
  if (!numbers) return std::move(numbers).error();
  // A custom numbering skips the lookups of `auto_numbering`. An automatic one is chosen for the
  // resolved location, so with `at` it follows the element over there and not the place of the
  // call.
  model::Numbering chosen =
      numbering.is_auto() ? auto_numbering(c, engine, context, span, *loc) : numbering.custom_value();
  // Without `at` the caller's context already stands at the right place and is used as it is.
  if (!at) return chosen.apply(engine, context, span, numbers->numbers());
  auto styles = context.untracked().styles();
  // With `at`, a numbering function that asks for its location must see the place the numbers came
  // from. The new context therefore pairs that location with the caller's styles, or with null
  // when the caller has none.
  Context there(*loc, styles ? *styles : nullptr);
  return chosen.apply(engine, TrackedContext(there), span, numbers->numbers());
}

// For callers that already know the location and the numbering, so there is no context to consult
// and no automatic choice. The numbering runs in a context built from `loc` and `styles`, and its
// result is turned into content.
diag::SourceResult<Content> counter_display_at(const Counter& c, Engine& engine, Location loc,
                                               const StyleChain* styles, const model::Numbering& numbering,
                                               Span span) {
  auto numbers = introspect(engine, CounterAtIntrospection{{c.key(), loc, span}});
  if (!numbers) return std::move(numbers).error();
  Context there(loc, styles);
  auto shown = numbering.apply(engine, TrackedContext(there), span, numbers->numbers());
  if (!shown) return std::move(shown).error();
  return std::move(*shown).display();
}

// Shows a `CounterDisplayElem` by building a context from the element's location and the styles in
// force, then going through `counter_display`. No `at` is passed, so the value is the one at the
// element itself.
diag::SourceResult<Content> counter_display_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  const auto& e = elem.payload<CounterDisplayElem>();
  Context here(elem.location(), &styles);
  auto shown = counter_display(e.counter, engine, TrackedContext(here), elem.span(), e.numbering, std::nullopt, e.both);
  if (!shown) return std::move(shown).error();
  return std::move(*shown).display();
}

// ---- The script functions.

namespace {
Counter construct(CounterKey key) { return Counter(std::move(key)); }
diag::SourceResult<CounterState> get(Engine& engine, TrackedContext context, Span span, Counter self) {
  return counter_get(self, engine, context, span);
}
diag::SourceResult<Value> display(Engine& engine, TrackedContext context, Span span, Counter self,
                                  std::optional<Smart<model::Numbering>> numbering, Smart<LocatableSelector> at,
                                  bool both) {
  std::optional<LocatableSelector> where;
  // An automatic `at`, which is also the parameter's default, leaves `where` empty, and
  // `counter_display` then uses the context's location.
  if (!at.is_auto()) where = at.custom_value();
  return counter_display(self, engine, context, span, numbering.value_or(Smart<model::Numbering>()), std::move(where),
                         both);
}
diag::SourceResult<CounterState> at(Engine& engine, TrackedContext context, Span span, Counter self,
                                    LocatableSelector selector) {
  return counter_at(self, engine, context, span, selector);
}
diag::SourceResult<CounterState> final_(Engine& engine, TrackedContext context, Span span, Counter self) {
  return counter_final(self, engine, context, span);
}
// Changes no counter by itself: it returns an element that carries the key and the update, and the
// step is read from that element through `own_update`. `NonZero` keeps out level 0, for which
// `CounterState::step` has no slot.
Content step(Span span, Counter self, NonZero<uint64_t> level) {
  CounterUpdateElem e;
  e.key = self.key();
  e.update = CounterUpdate::step(level.v);
  return std::move(e).pack().spanned(span);
}
// Like `step`, returns an element that records the change and does not apply it. `u` has already
// been through `Cast<CounterUpdate>`, so it is a set or a function here.
Content update(Span span, Counter self, CounterUpdate u) {
  CounterUpdateElem e;
  e.key = self.key();
  e.update = std::move(u);
  return std::move(e).pack().spanned(span);
}

constexpr NativeParam kConstructParams[] = {native::required(
    "key", "The key that identifies this counter: a string, a label, an element function, a location or a selector.")};
constexpr NativeParam kSelfParams[] = {native::required("self", "")};
// The entries stand in the order of the parameters of `display` that follow the engine, context
// and span. A parameter added there needs its entry at the same position here.
constexpr NativeParam kDisplayParams[] = {
    native::required("self", ""),
    native::optional("numbering", "How to display the counter."),
    native::named("at", "Where to retrieve the counter.", [] { return Value::auto_(); }),
    native::named("both", "Whether to display the current and final value together.",
                  [] { return Value::boolean(false); }),
};
constexpr NativeParam kAtParams[] = {
    native::required("self", ""),
    native::required("selector", "The place at which the counter's value should be retrieved."),
};
constexpr NativeParam kStepParams[] = {
    native::required("self", ""),
    native::named("level", "The depth at which to step the counter. Defaults to `{1}`.",
                  [] { return Value::integer(1); }),
};
constexpr NativeParam kUpdateParams[] = {
    native::required("self", ""),
    native::required("update", "If given an integer or array of integers, sets the counter to that value. If given "
                               "a function, that function receives the previous counter value and returns the new "
                               "one."),
};
CastInfo counter_output() { return CastInfo::type(types::kCounter); }
// Declared for the functions that return a `CounterState`, since `CounterState::into_value` gives
// an array even for one number.
CastInfo array_output() { return CastInfo::type(types::kArray); }
CastInfo content_output() { return CastInfo::type(types::kContent); }
}  // namespace

LANYX_NATIVE(kCounterConstruct, construct, kConstructParams, .file = "introspection/counter", .name = "counter",
             .title = "Construct", .docs = "Create a new counter identified by a key.",
             .qualified_name = "Counter::construct", .build_returns = counter_output);
LANYX_NATIVE(kCounterGet, get, kSelfParams, .file = "introspection/counter", .name = "get", .title = "Get",
             .docs = "Retrieves the value of the counter at the current location.",
             .qualified_name = "Counter::get", .build_returns = array_output, .contextual = true);
// No return type is declared: the result is whatever value the numbering produces, and a numbering
// function decides that itself.
LANYX_NATIVE(kCounterDisplay, display, kDisplayParams, .file = "introspection/counter", .name = "display",
             .title = "Display", .docs = "Displays the current value of the counter with a numbering.",
             .qualified_name = "Counter::display", .contextual = true);
LANYX_NATIVE(kCounterAt, at, kAtParams, .file = "introspection/counter", .name = "at", .title = "At",
             .docs = "Retrieves the value of the counter at the given location.", .qualified_name = "Counter::at",
             .build_returns = array_output, .contextual = true);
LANYX_NATIVE(kCounterFinal, final_, kSelfParams, .file = "introspection/counter", .name = "final", .title = "Final",
             .docs = "Retrieves the value of the counter at the end of the document.",
             .qualified_name = "Counter::final", .build_returns = array_output, .contextual = true);
// Step and update take no `TrackedContext` and only build an element, so unlike the four reading
// functions they are not marked contextual.
LANYX_NATIVE(kCounterStep, step, kStepParams, .file = "introspection/counter", .name = "step", .title = "Step",
             .docs = "Increases the value of the counter by one.", .qualified_name = "Counter::step",
             .build_returns = content_output);
LANYX_NATIVE(kCounterUpdate, update, kUpdateParams, .file = "introspection/counter", .name = "update",
             .title = "Update", .docs = "Updates the value of the counter.", .qualified_name = "Counter::update",
             .build_returns = content_output);

const NativeFuncData* counter_constructor() { return &kCounterConstruct; }
// Registers the functions that take the counter as `self`. The constructor is not among them and
// is handed out by `counter_constructor`; a new method needs a line here to be reachable through
// this scope.
void counter_scope(Scope& scope) {
  scope.define(&kCounterGet);
  scope.define(&kCounterDisplay);
  scope.define(&kCounterAt);
  scope.define(&kCounterFinal);
  scope.define(&kCounterStep);
  scope.define(&kCounterUpdate);
}

}  // namespace lanyx_library::introspection
