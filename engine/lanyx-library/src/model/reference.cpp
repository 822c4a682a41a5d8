// References and the supplements they share with figures and headings.
#include "lanyx_library/model/reference.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_library/model/bibliography.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::model {

using foundations::StyleChain;
using foundations::Value;
using introspection::Location;
namespace caps = foundations::caps;

// ---- Supplements.

diag::SourceResult<Content> Supplement::resolve(Engine& engine, const StyleChain& styles,
                                                const Content& target) const {
  // Fixed content is returned without touching the engine or the target; only the function form
  // needs them.
  if (const auto* c = std::get_if<Content>(&v)) return *c;
  // The context is built without its first, optional part and points to the caller's styles. It is
  // a local that the tracked context refers to, so it has to live until the call returns.
  foundations::Context here(std::nullopt, &styles);
  auto r = std::get<foundations::Func>(v).call(engine, foundations::TrackedContext(here), target);
  if (!r) return std::move(r).error();
  // The function may return any value, and display turns it into content.
  return std::move(*r).display();
}
bool operator==(const Supplement& a, const Supplement& b) {
  // Has to come first: std::get on the other operand throws if it holds a different alternative.
  if (a.v.index() != b.v.index()) return false;
  if (const auto* c = std::get_if<Content>(&a.v)) return *c == std::get<Content>(b.v);
  // Functions are wrapped in values so that they compare by the rules of Value.
  return Value::func(std::get<foundations::Func>(a.v)) ==
         Value::func(std::get<foundations::Func>(b.v));
}
void Supplement::hash_into(lanyx_utils::hash::DynSink& h) const {
  // Feeds the alternative's index before its data, in line with operator==, which treats content
  // and functions as different.
  h.write_discriminant(v.index());
  if (const auto* c = std::get_if<Content>(&v)) {
    c->hash_dyn(h);
  } else {
    foundations::hash_func(std::get<foundations::Func>(v), h);
  }
}
Value into_value(const Supplement& s) {
  if (const auto* c = std::get_if<Content>(&s.v)) return Value::content(*c);
  return Value::func(std::get<foundations::Func>(s.v));
}
std::string debug_text(const Supplement& s) {
  if (const auto* c = std::get_if<Content>(&s.v))
    return "Content(" + foundations::debug_text(*c) + ")";
  return "Func(" + std::string(Value::func(std::get<foundations::Func>(s.v)).repr().view()) + ")";
}

// Gives only a supplement that is already content. An unset field, one without a custom value and
// a function all yield empty content, since there is no engine here to call a function with.
Content stored_supplement(const std::optional<SupplementField>& field) {
  if (field && field->is_custom() && field->custom_value()) {
    if (const auto* c = std::get_if<Content>(&field->custom_value()->v)) return *c;
  }
  return Content::empty();
}

// Recognises just a bare sequence without children. Content that merely shows nothing, such as a
// sequence holding an empty text, does not count, and realize_reference then still adds the
// no-break space.
bool is_empty_sequence(const Content& c) {
  return c.is<foundations::SequenceElem>() &&
         c.payload<foundations::SequenceElem>().children.empty();
}

Value into_value(const RefTarget& t) { return Value::label(t.label); }

// ---- Forms.

Value into_value(RefForm f) {
  return Value::str(lanyx_utils::Str(f == RefForm::Normal ? "normal" : "page"));
}
std::string debug_text(RefForm f) { return f == RefForm::Normal ? "Normal" : "Page"; }

// ---- References.

namespace {

diag::SourceResult<Content> fail_at(lanyx_syntax::Span span, std::string message,
                                    std::optional<std::string> hint = std::nullopt) {
  // Wraps one error, with its optional hint, so that realize can return it directly.
  auto d = diag::SourceDiagnostic::error(span, std::move(message));
  if (hint) d.hint(std::move(*hint));
  return diag::fail(diag::Diagnostics{std::move(d)});
}

// The citation a reference stands for when its label is a bibliography key:
// a content supplement carries over, a function supplement does not.
Content to_citation(const RefElem& ref, const StyleChain& styles) {
  cite::CiteElem citation = cite::CiteElem::of(ref.target.label);
  SupplementField s = ref.get_supplement(styles);
  // Two checks are needed: the field may not be custom at all, or it may be custom and hold no
  // value. In both cases the citation's own supplement stays unset.
  if (s.is_custom() && s.custom_value()) {
    if (const auto* c = std::get_if<Content>(&s.custom_value()->v)) citation.supplement.set(*c);
  }
  // Comes after the supplement is set, so the citation is synthesized with it, and before pack
  // gives the element away.
  citation.synthesize(styles);
  return std::move(citation).pack();
}

diag::SourceResult<std::monostate> synthesize(Content& elem, Engine& engine,
                                              const StyleChain& styles) {
  const auto& ref = elem.payload<RefElem>();
  // Computed for each reference, even one that turns out to point at an element, because at this
  // stage the label may be either.
  Content citation = to_citation(ref, styles);
  std::optional<Content> element;
  // The document is searched only when the label is not a bibliography key. A failed lookup is
  // dropped here and leaves `element` empty; realize repeats the lookup and reports the error.
  if (!bibliography::BibliographyElem::has(engine, ref.target.label, elem.span())) {
    auto found = introspection::introspect(
        engine, introspection::QueryLabelIntrospection{ref.target.label, elem.span()});
    if (found) element = std::move(*found);
  }
  // The const reference above points into the same payload, so everything read through it is
  // gathered before the mutable one is requested.
  auto& out = elem.payload_mut<RefElem>();
  out.citation.set(std::move(citation));
  out.element.set(std::move(element));
  return std::monostate{};
}

// Supplement, no-break space and number as a link to the target.
diag::SourceResult<Content> realize_reference(const Content& elem, Engine& engine,
                                              const StyleChain& styles,
                                              const introspection::Counter& counter,
                                              const Numbering& numbering, Content supplement,
                                              const Content& target) {
  const auto& ref = elem.payload<RefElem>();
  std::optional<Location> loc = target.location();
  // The target came from a query, so a missing location is a broken invariant and not a user
  // error, hence the panic.
  if (!loc) lanyx_utils::panic("a queried element has no location");
  // The counter is read at the target's location, not at the reference, so a reference placed
  // before or after its target shows the same number. The numbering is passed in its trimmed form.
  auto number = introspection::counter_display_at(counter, engine, *loc, &styles,
                                                  numbering.trimmed(), elem.span());
  if (!number) return std::move(number).error();

  SupplementField own = ref.get_supplement(styles);
  // The reference's own supplement wins over the one passed in. Custom without a value removes it,
  // custom with a value is resolved against the target, and a field that is not custom keeps the
  // default.
  if (own.is_custom()) {
    if (!own.custom_value()) {
      supplement = Content::empty();
    } else {
      auto resolved = own.custom_value()->resolve(engine, styles, target);
      if (!resolved) return std::move(resolved).error();
      supplement = std::move(*resolved);
    }
  }

  std::string alt = foundations::content::plain_text(supplement) + " " +
                    foundations::content::plain_text(*number);
  // An empty supplement also drops the no-break space. With supplement "Figure" and number 3 the
  // link reads "Figure 3" and cannot break between the two; with the supplement removed it reads
  // just "3".
  Content shown = is_empty_sequence(supplement)
                      ? *number
                      : foundations::content::sequence(
                            {supplement, text::TextElem::packed(char32_t(0xA0)), *number});
  // Gives the reference's span only to content without one, so a supplement written elsewhere
  // keeps pointing at its source.
  shown.set_span_if_detached(elem.span());
  return Content::make(DirectLinkElem{*loc, std::move(shown), lanyx_utils::Str(alt)})
      .spanned(elem.span());
}

}  // namespace

diag::SourceResult<Content> RefElem::realize(const Content& elem, Engine& engine,
                                             const StyleChain& styles) {
  const auto& ref = elem.payload<RefElem>();
  lanyx_syntax::Span span = elem.span();
  // A failed lookup is not an error yet, since the label may still be a bibliography key. Each
  // path below tests `found` before using it.
  auto found = introspection::introspect(
      engine, introspection::QueryLabelIntrospection{ref.target.label, span});
  RefForm form = ref.get_form(styles);

  // Handled before the bibliography check, so this form needs the label to be in the document. It
  // works for an element of any kind, because the number comes from the page and not from the
  // target.
  if (form == RefForm::Page) {
    if (!found) return fail_at(span, found.error());
    std::optional<Location> loc = found->location();
    if (!loc) lanyx_utils::panic("a queried element has no location");
    const Numbering* numbering =
        introspection::tracked::page_numbering(engine.introspector(), *loc);
    // A null pointer means that the page has no numbering, so there is no number to show.
    if (!numbering) {
      return fail_at(span, "cannot reference without page numbering",
                     "you can enable page numbering with `#set page(numbering: \"1\")`");
    }
    // Copied into a local, so the calls below do not depend on the pointer returned by the
    // introspector.
    Numbering page_numbering = *numbering;
    const Content* page_supplement =
        introspection::tracked::page_supplement(engine.introspector(), *loc);
    Content supplement = page_supplement ? *page_supplement : Content::empty();
    return realize_reference(elem, engine, styles, introspection::Counter::page(), page_numbering,
                             std::move(supplement), *found);
  }

  // Checked before the lookup error is reported, because a label found only in the bibliography is
  // valid and becomes a citation.
  if (bibliography::BibliographyElem::has(engine, ref.target.label, span)) {
    // The label names both an element and a bibliography entry. Picking one would be a guess, so
    // the error asks for a rename and names the kind of element found.
    if (found) {
      return fail_at(span,
                     fmt::format("label `{}` occurs both in the document and a bibliography",
                                 Value::label(ref.target.label).repr().view()),
                     fmt::format("change either the {}'s label or the bibliography key to "
                                 "resolve the ambiguity",
                                 found->elem().name()));
    }
    // Rebuilt from the reference with the current styles instead of being read from the field that
    // synthesize stored.
    Content citation = to_citation(ref, styles);
    citation.set_span_if_detached(span);
    return citation;
  }

  // Neither a bibliography key nor a usable element, so the lookup's own message becomes the
  // error.
  if (!found) return fail_at(span, found.error());
  const Content& target = *found;
  // Handled before the Refable check. The footnote is copied and its body replaced by the label,
  // so the result points back to the existing note and does not repeat its text.
  if (target.is<FootnoteElem>()) {
    FootnoteElem repeat = target.payload<FootnoteElem>();
    repeat.body = FootnoteBody{ref.target.label};
    return std::move(repeat).pack().spanned(span);
  }
  // The capability table is untyped, so the cast relies on Refable entries holding RefableOps. A
  // null result means that the element cannot be referenced.
  const auto* refable = static_cast<const foundations::RefableOps*>(
      foundations::capability(target.elem(), caps::Refable));
  std::string name(target.elem().name());
  if (!refable) {
    // Elements that can be the body of a figure get a message with a way out. For an element named
    // "table" it reads "cannot reference table directly, try putting it into a figure".
    if (foundations::can(target.elem(), caps::FigureBodyKind))
      return fail_at(
          span, fmt::format("cannot reference {} directly, try putting it into a figure", name));
    return fail_at(span, fmt::format("cannot reference {}", name));
  }
  // Being referable is not enough: without a numbering there is no number to print, and the hint
  // shows the set rule that enables one.
  std::optional<Numbering> numbering = refable->numbering(target);
  if (!numbering) {
    // Equations live in the math module, so the rule in the hint has to say `math.equation` while
    // the message keeps the short name. Other names are used as they are: for a heading the hint
    // suggests `#set heading(numbering: "1.")`.
    std::string set_target = name == "equation" ? "math.equation" : name;
    return fail_at(span, fmt::format("cannot reference {} without numbering", name),
                   fmt::format("you can enable {} numbering with `#set {}(numbering: \"1.\")`",
                               name, set_target));
  }
  introspection::Counter counter = refable->counter(target);
  Numbering shown = *numbering;
  // This is the target's default; realize_reference replaces it if the reference has a supplement
  // of its own.
  Content supplement = refable->supplement(target);
  return realize_reference(elem, engine, styles, counter, shown, std::move(supplement), target);
}

namespace {
// Connects the synthesize function above to the element. It fills in `citation` and `element`,
// while RefElem::realize does its own lookup and does not read them.
constexpr foundations::SynthesizeOps kSynthesize{&synthesize};
constexpr foundations::CapabilityEntry kRefCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}, {&caps::Synthesize, &kSynthesize}};
}  // namespace

LANYX_ELEMENT_DEFINE(RefElem, LANYX_REF_FIELDS)
LANYX_ELEMENT_VTABLE(RefElem, .name = "ref", .title = "Reference",
                     .docs = "A reference to a label or bibliography.", .file = __FILE__,
                     .type_name = "RefElem", .capabilities = kRefCaps);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {

CastInfo Cast<model::Supplement>::input() {
  return CastInfo::type(types::kContent) + CastInfo::type(types::kFunc);
}
bool Cast<model::Supplement>::castable(const Value& v) {
  return Cast<Content>::castable(v) || Cast<Func>::castable(v);
}
HintedResult<model::Supplement> Cast<model::Supplement>::from_value(Value v) {
  // Content is tried before functions, so a value that both casts accept becomes content. Each
  // branch that moves the value also returns, which leaves it intact for the error at the end.
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from_value(std::move(v));
    if (!c) return std::move(c).error();
    return model::Supplement{std::move(*c)};
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return model::Supplement{std::move(*f)};
  }
  return input().error(v);
}

std::string debug_text(const model::RefTarget& t) {
  return std::string(Value::label(t.label).repr().view());
}
CastInfo Cast<model::RefTarget>::input() { return CastInfo::type(types::kLabel); }
bool Cast<model::RefTarget>::castable(const Value& v) { return v.is(Kind::Label); }
HintedResult<model::RefTarget> Cast<model::RefTarget>::from_value(Value v) {
  // Only a label passes; a string with the same name is refused and not converted.
  if (!castable(v)) return error(v);
  return model::RefTarget{v.as_label()};
}

CastInfo Cast<model::RefForm>::input() {
  return CastInfo::value(Value::str(Str("normal")), "Produces a textual reference to a label.") +
         CastInfo::value(Value::str(Str("page")), "Produces a page reference to a label.");
}
bool Cast<model::RefForm>::castable(const Value& v) {
  // The two names have to agree with input(), from_value() and into_value().
  return v.is(Kind::Str) && (v.as_str().view() == "normal" || v.as_str().view() == "page");
}
HintedResult<model::RefForm> Cast<model::RefForm>::from_value(Value v) {
  // After this check the string is one of the two known names, so anything but "normal" can be
  // taken as Page.
  if (!castable(v)) return error(v);
  return v.as_str().view() == "normal" ? model::RefForm::Normal : model::RefForm::Page;
}

}  // namespace lanyx_library::foundations
