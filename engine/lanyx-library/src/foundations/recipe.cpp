// Recipes and transformations: casts, hashes and debug forms.
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/outline.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/introspection/locate.hpp"
#include "lanyx_library/introspection/state.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::foundations {

// Sorts values into two groups: those that can be shown as content, and those that can be called.
// Style transformations are not made from values here.
diag::HintedResult<Transformation> Transformation::from_value(Value v) {
  switch (v.kind()) {
    case foundations::Kind::None:
    case foundations::Kind::Symbol:
    case foundations::Kind::Str:
    case foundations::Kind::Content: {
      auto c = Cast<Content>::from_value(std::move(v));
      if (!c) return std::move(c).error();
      return Transformation::content(std::move(*c));
    }
    case foundations::Kind::Func:
    case foundations::Kind::Type: {
      auto f = Cast<Func>::from_value(std::move(v));
      if (!f) return std::move(f).error();
      return Transformation::func(std::move(*f));
    }
    default:
      // The value is still intact here, since it is moved from in the other branches only, so the
      // message can describe it.
      return (CastInfo::type(types::kContent) + CastInfo::type(types::kFunc)).error(v);
  }
}

std::string Transformation::debug() const {
  switch (kind()) {
    case Kind::Content: return the_content().debug();
    case Kind::Func: return Value::func(the_func()).debug();
    case Kind::Style: return styles::debug(the_styles());
  }
  return {};
}

void Transformation::hash_into(DynSink& h) const {
  // The index of the alternative goes first, so that content, functions and styles are kept apart
  // even if their own hashes were to coincide.
  h.write_usize(v_.index());
  switch (kind()) {
    case Kind::Content: the_content().hash_dyn(h); break;
    case Kind::Func: hash_func(the_func(), h); break;
    case Kind::Style: styles::hash_into(the_styles(), h); break;
  }
}

// Replaces the content with fixed content, passes it to a function, or wraps it in styles,
// depending on the transformation.
SourceResult<Content> Recipe::apply(Engine& engine, TrackedContext context, Content content) const {
  Content out;
  switch (transform_.kind()) {
    case Transformation::Kind::Content: out = transform_.the_content(); break;
    case Transformation::Kind::Func: {
      // The element and span are read before the content is moved into the call, because the error
      // trace below still needs them.
      Element elem = content.elem();
      Span shown_at = content.span();
      auto shown = transform_.the_func().call(engine, context, std::move(content));
      if (!shown) {
        diag::Diagnostics errors = std::move(shown).error();
        // Errors from the rule's own code, not from the shown content, say
        // which element was being shown.
        if (selector_) {
          trace(engine.world, errors, [&] { return diag::Tracepoint::show(std::string(elem.name())); }, shown_at);
        }
        return diag::fail(std::move(errors));
      }
      out = std::move(*shown).display();
      break;
    }
    case Transformation::Kind::Style: out = content::styled_with_map(std::move(content), transform_.the_styles()); break;
  }
  // Content that already has a source position keeps it; the rest is attributed to the rule.
  out.set_span_if_detached(span_);
  return out;
}

namespace content {
// A rule without a selector applies to all of the content, so it runs at once. One with a selector
// is attached as a style instead, leaving the content itself unshown.
SourceResult<Content> styled_with_recipe(Content c, Engine& engine, TrackedContext context, Recipe recipe) {
  if (!recipe.selector()) return recipe.apply(engine, context, std::move(c));
  return styled(std::move(c), Style(std::move(recipe)));
}
}  // namespace content

// ---- Native show rules.

SourceResult<Content> empty_rule(const Content&, Engine&, const StyleChain&) { return Content::empty(); }

SourceResult<Content> context_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto loc = elem.location();
  // Realization locates every locatable element before showing it.
  if (!loc) lanyx_utils::panic("a context element was shown without a location");
  // Gives the function the element's location and the styles in force there. It points at the
  // caller's style chain, so it must not outlive this call.
  Context context(*loc, &styles);
  const Func& func = elem.payload<ContextElem>().func;
  // The function gets no arguments; the empty list just carries its span.
  auto shown = func.call_impl(engine, TrackedContext(context), Args(func.span()));
  if (!shown) return diag::fail(std::move(shown).error());
  return std::move(*shown).display();
}

// Registers the built-in rules target by target. Updates, metadata and prefix information show as
// nothing, while still being elements in their own right.
NativeRuleMap NativeRuleMap::make() {
  NativeRuleMap map;
  for (Target t : {Target::Paged, Target::Html, Target::Bundle}) {
    map.add(t, ContextElem::VTABLE, &context_rule);
    map.add(t, introspection::CounterDisplayElem::VTABLE, &introspection::counter_display_rule);
    map.add(t, introspection::CounterUpdateElem::VTABLE, &empty_rule);
    map.add(t, introspection::StateUpdateElem::VTABLE, &empty_rule);
    map.add(t, introspection::MetadataElem::VTABLE, &empty_rule);
    map.add(t, model::PrefixInfo::VTABLE, &empty_rule);
  }
  // Constructed documents and assets exist only for the bundle target.
  for (Target t : {Target::Paged, Target::Html}) {
    map.add(t, model::AssetElem::VTABLE, &model::asset_rule);
    map.add(t, model::DocumentElem::VTABLE, &model::document_rule);
  }
  return map;
}

void NativeRuleMap::add(Target target, Element elem, NativeShowRule::Fn fn) {
  Key key{&elem.vtable(), target};
  // A second rule for the same element and target stops the program instead of quietly replacing
  // the first.
  if (index_.contains(key)) {
    lanyx_utils::panic(fmt::format("duplicate native show rule for `{}` on {} target", elem.name(),
                                   target_debug_name(target)));
  }
  // The size before the push is the position the rule is about to take: with three rules stored,
  // the fourth gets index 3. Swapping these two lines would make lookups miss by one.
  index_.emplace(key, order_.size());
  order_.push_back(NativeShowRule{elem, fn});
}

// Returns a copy of the rule, or nothing when the element has none for this target.
std::optional<NativeShowRule> NativeRuleMap::get(Target target, Element elem) const {
  auto it = index_.find(Key{&elem.vtable(), target});
  if (it == index_.end()) return std::nullopt;
  return order_[it->second];
}

std::optional<NativeShowRule> NativeRuleMap::get(Target target, const Content& content) const {
  return get(target, content.elem());
}

std::string Recipe::debug() const {
  std::string out = "Show(";
  // With a selector the form is "Show(selector, transformation)"; without one it is
  // "Show(transformation)".
  if (selector_) out += selector_->debug() + ", ";
  return out + transform_.debug() + ")";
}

void Recipe::hash_into(DynSink& h) const {
  // The leading 1 or 0 says whether a selector follows, so a rule without one cannot be mistaken
  // for a rule with one.
  h.write_usize(selector_ ? 1 : 0);
  if (selector_) selector_->hash_into(h);
  transform_.hash_into(h);
  // The span counts too, so the same rule written at two places in the source hashes differently.
  h.write_u64(span_.raw());
  h.write_u8(at_root_);
}

}  // namespace lanyx_library::foundations
