// Footnotes, their entries and the HTML target's footnote markers.
#include "lanyx_library/model/footnote.hpp"

#include <vector>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_library/text/terms.hpp"
#include "lanyx_library/visualize/line.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::model {

using foundations::StyleChain;
using foundations::Value;
using introspection::Location;
namespace caps = foundations::caps;

// ---- Bodies and notes.

void FootnoteBody::hash_into(lanyx_utils::hash::DynSink& h) const {
  // Marks which alternative is held, so that a content body and a label don't hash alike by
  // accident.
  h.write_discriminant(v.index());
  if (const auto* c = content()) {
    c->hash_dyn(h);
  } else {
    lanyx_utils::hash::feed(h, *reference());
  }
}
Value into_value(const FootnoteBody& b) {
  if (const auto* c = b.content()) return Value::content(*c);
  return Value::label(*b.reference());
}

Value into_value(const FootnoteNote& n) { return Value::content(n.v); }

namespace {

Numbering default_footnote_numbering() {
  // Parsed once and then shared; a fixed valid pattern makes the dereference sound.
  static const Numbering shared(*NumberingPattern::from_str("1"));
  return shared;
}

// A line of 30% of the width, stroked 0.05em thick.
Content default_footnote_separator() {
  // Built on the first call and reused afterwards, so callers get the same content instead of a
  // new line each time.
  static const Content shared = [] {
    visualize::LineElem line;
    line.length.set(visualize::RelLength{layout::Ratio::of(0.3), layout::Length()});
    visualize::Stroke<layout::Length> stroke;
    stroke.thickness = Smart<layout::Length>::custom(layout::Length::ems(0.05));
    line.stroke.set(std::move(stroke));
    return std::move(line).pack();
  }();
  return shared;
}

diag::SourceResult<Content> fail_at(lanyx_syntax::Span span, std::string message,
                                    std::optional<std::string> hint = std::nullopt) {
  auto d = diag::SourceDiagnostic::error(span, std::move(message));
  // The hint is attached before the diagnostic is moved into the list.
  if (hint) d.hint(std::move(*hint));
  return diag::fail(diag::Diagnostics{std::move(d)});
}

introspection::Counter footnote_counter() { return introspection::Counter::of(FootnoteElem::elem()); }

}  // namespace

Content superscript(Content body) {
  text::SuperElem raised;
  raised.body = std::move(body);
  return std::move(raised).pack();
}

// ---- Footnotes.

diag::StrResult<Location> FootnoteElem::declaration_location(const Content& elem, Engine& engine) {
  // The chain of repeated footnotes is followed until a footnote with a
  // content body; the locations seen so far cut a cycle of labels.
  std::vector<std::optional<Location>> seen;
  Content current = elem;
  while (true) {
    // This reference points into current, which the end of the loop replaces, so it has to be
    // fetched anew on each pass.
    const auto& note = current.payload<FootnoteElem>();
    if (note.body.content()) {
      std::optional<Location> loc = current.location();
      // A missing location is treated as a broken internal rule and not as a user error: callers
      // must pass footnotes that have been located.
      if (!loc) lanyx_utils::panic("a realized footnote has no location");
      return *loc;
    }
    // The label is looked up through the engine's introspection; a failed lookup becomes this
    // function's error message.
    auto found = introspection::introspect(
        engine, introspection::QueryLabelIntrospection{*note.body.reference(), current.span()});
    if (!found) return diag::fail_message(found.error());
    // Checked before the next pass reads the result as a FootnoteElem.
    if (!found->is<FootnoteElem>()) return diag::fail_message("referenced element should be a footnote");
    // Tested ahead of the cycle search, which would also catch this case but with a less exact
    // message.
    if (found->location() == current.location()) return diag::fail_message("footnote cannot reference itself");
    // The current location is recorded before the comparison. If A refers to B and B to A, the
    // first pass records A and moves to B; the second records B, finds A in the list and stops.
    // Each further pass needs a location not seen before, which bounds the loop.
    seen.push_back(current.location());
    for (const auto& s : seen) {
      if (s == found->location()) return diag::fail_message("footnotes reference each other in a cycle");
    }
    current = std::move(*found);
  }
}

// Joins the localized word for a footnote and the number with a space, as the text alternative of
// the marker's link.
std::string FootnoteElem::alt_text(const StyleChain& styles, std::string_view number) {
  text::Locale locale = text::Locale::get_in(styles);
  return std::string(text::lang::localized_str(locale.lang, locale.region, "footnote")) + " " + std::string(number);
}

// Turns a footnote into its linked marker. The number is taken at the declaring footnote's
// location, so a repeated footnote shows the number of the one it refers to.
diag::SourceResult<Content> FootnoteElem::realize(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto decl = declaration_location(elem, engine);
  if (!decl) return fail_at(elem.span(), decl.error());
  Numbering numbering = elem.payload<FootnoteElem>().get_numbering(styles);
  auto number = introspection::counter_display_at(footnote_counter(), engine, *decl, &styles, numbering, elem.span());
  if (!number) return std::move(number).error();
  // The plain text must be read before the number is moved into the link below.
  std::string alt = alt_text(styles, foundations::content::plain_text(*number));
  // The marker links to variant 1 of the declaration's location, while the link built in
  // FootnoteEntry::realize goes to the plain location. The two targets have to stay distinct, or
  // the links would no longer lead to different places.
  return Content::make(DirectLinkElem{decl->variant(1), std::move(*number), lanyx_utils::Str(alt)})
      .spanned(elem.span());
}

// ---- Entries.

diag::SourceResult<FootnoteEntry::Parts> FootnoteEntry::realize(const Content& elem, Engine& engine,
                                                                const StyleChain& styles) {
  const Content& note = elem.payload<FootnoteEntry>().note.v;
  const auto& footnote = note.payload<FootnoteElem>();
  // Only the note's own numbering is read here, not the style chain. A note without a stored
  // numbering falls back to "1".
  Numbering numbering = footnote.numbering.local().value_or(default_footnote_numbering());
  std::optional<Location> loc = note.location();
  // A note wrapped from plain content has no place in the document, so there is nothing to count
  // up to. This is reported as an error with a hint, since a script can cause it.
  if (!loc) {
    auto d = diag::SourceDiagnostic::error(elem.span(), "footnote entry must have a location");
    d.hint("try using a query or a show rule to customize the footnote instead");
    return diag::fail(diag::Diagnostics{std::move(d)});
  }
  auto number = introspection::counter_display_at(footnote_counter(), engine, *loc, &styles, numbering, elem.span());
  if (!number) return std::move(number).error();
  // Read first, because the next line moves the number away. The entry's alternative text is the
  // bare number, without the localized word that the marker has.
  std::string alt = foundations::content::plain_text(*number);
  Content link = Content::make(DirectLinkElem{*loc, std::move(*number), lanyx_utils::Str(alt)});
  Content num = superscript(std::move(link)).spanned(elem.span());
  // A hand-made entry of a repeating footnote has no body of its own.
  const Content* body = footnote.body.content();
  return Parts{std::move(num), body ? *body : Content::empty()};
}

namespace {

std::optional<introspection::CounterUpdate> count(const Content& elem) {
  // Only footnotes with a content body advance the counter. A note, a repeat of it by label and a
  // second note get 1, 1 and 2.
  if (!elem.payload<FootnoteElem>().body.content()) return std::nullopt;
  return introspection::CounterUpdate::step(1);
}

// Entries are set smaller, with tighter leading.
foundations::Styles entry_show_set(const Content&, const StyleChain&) {
  foundations::Styles out;
  text::TextElem::set_property(out, text::TextElem::Field::size, text::TextSize{layout::Length::ems(0.85)});
  foundations::styles::set(out, ParElem::VTABLE, uint8_t(ParElem::Field::leading), layout::Length::ems(0.5));
  return out;
}

void footnote_scope(foundations::Scope& s) {
  // Makes the entry element reachable as `footnote.entry`.
  s.define("entry", Value::func(foundations::Func::element(&FootnoteEntry::VTABLE)));
}

constexpr foundations::CountOps kCount{&count};
constexpr foundations::ShowSetOps kEntryShowSet{&entry_show_set};
constexpr foundations::CapabilityEntry kFootnoteCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}, {&caps::Count, &kCount}};
constexpr foundations::CapabilityEntry kEntryCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}, {&caps::ShowSet, &kEntryShowSet}};
// The marker and container elements have no fields of their own and share this list; being
// locatable is their only capability.
constexpr foundations::CapabilityEntry kLocatable[] = {{&caps::Locatable, nullptr}};

}  // namespace

LANYX_ELEMENT_DEFINE(FootnoteElem, LANYX_FOOTNOTE_FIELDS)
LANYX_ELEMENT_VTABLE(FootnoteElem, .name = "footnote", .title = "Footnote", .docs = "A footnote.", .file = __FILE__,
                     .type_name = "FootnoteElem", .build_scope = &footnote_scope, .capabilities = kFootnoteCaps);

LANYX_ELEMENT_DEFINE(FootnoteEntry, LANYX_FOOTNOTE_ENTRY_FIELDS)
LANYX_ELEMENT_VTABLE(FootnoteEntry, .name = "entry", .title = "Footnote Entry", .docs = "An entry in a footnote list.",
                     .file = __FILE__, .type_name = "FootnoteEntry", .capabilities = kEntryCaps);

LANYX_ELEMENT_DEFINE(FootnoteMarker, LANYX_FOOTNOTE_NO_FIELDS)
LANYX_ELEMENT_VTABLE(FootnoteMarker, .name = "footnote-marker", .title = "Footnote Marker",
                     .docs = "Where a footnote marker stands.", .file = __FILE__, .type_name = "FootnoteMarker",
                     .capabilities = kLocatable);

LANYX_ELEMENT_DEFINE(FootnoteContainer, LANYX_FOOTNOTE_NO_FIELDS)
LANYX_ELEMENT_VTABLE(FootnoteContainer, .name = "footnote-container", .title = "Footnote Container",
                     .docs = "Where the footnote listing goes.", .file = __FILE__, .type_name = "FootnoteContainer",
                     .capabilities = kLocatable);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {

std::string debug_text(const model::FootnoteBody& b) {
  // The wrapper name shows which alternative is held, which the inner text alone might not reveal.
  if (const auto* c = b.content()) return "Content(" + debug_text(*c) + ")";
  return "Reference(" + std::string(Value::label(*b.reference()).repr().view()) + ")";
}
std::string debug_text(const model::FootnoteNote& n) { return debug_text(n.v); }

CastInfo Cast<model::FootnoteBody>::input() { return CastInfo::type(types::kContent) + CastInfo::type(types::kLabel); }
bool Cast<model::FootnoteBody>::castable(const Value& v) { return Cast<Content>::castable(v) || v.is(Kind::Label); }
HintedResult<model::FootnoteBody> Cast<model::FootnoteBody>::from_value(Value v) {
  // A label turns the footnote into a repeat of another one, and declaration_location follows it
  // later. Whether the label exists and names a footnote isn't checked at this point.
  if (v.is(Kind::Label)) return model::FootnoteBody{v.as_label()};
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from_value(std::move(v));
    if (!c) return std::move(c).error();
    return model::FootnoteBody{std::move(*c)};
  }
  return input().error(v);
}

CastInfo Cast<model::FootnoteNote>::input() { return CastInfo::type(types::kContent); }
bool Cast<model::FootnoteNote>::castable(const Value& v) { return Cast<Content>::castable(v); }
// An existing footnote is kept whole, along with its location and numbering. Other content becomes
// the body of a new footnote that is given no location here, so realizing an entry from it ends in
// the missing-location error.
HintedResult<model::FootnoteNote> Cast<model::FootnoteNote>::from_value(Value v) {
  auto c = Cast<Content>::from_value(std::move(v));
  if (!c) return std::move(c).error();
  if (c->is<model::FootnoteElem>()) return model::FootnoteNote{std::move(*c)};
  model::FootnoteElem note;
  note.body = model::FootnoteBody{std::move(*c)};
  return model::FootnoteNote{std::move(note).pack()};
}

}  // namespace lanyx_library::foundations
