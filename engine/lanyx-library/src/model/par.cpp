// Paragraph elements, their value types and casts.
#include "lanyx_library/model/par.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/counts.hpp"

namespace lanyx_library::layout {
// Alignments of line numbers as field values (found by argument lookup).
static foundations::Value into_value(HAlignment a) { return into_value(Alignment::h(a)); }
// The table is indexed by the enumerator's numeric value, so its order has to follow the
// declaration of OuterHAlignment: value 1 gives Left, value 3 gives End. A new enumerator needs an
// entry here, or the index runs past the array.
static foundations::Value into_value(OuterHAlignment a) {
  static constexpr HAlignment kAs[] = {HAlignment::Start, HAlignment::Left, HAlignment::Right,
                                       HAlignment::End};
  return into_value(Alignment::h(kAs[size_t(a)]));
}
static std::string debug_text(HAlignment a) { return debug_text(Alignment::h(a)); }
// Indexed the same way as the table in into_value, so both orders have to change together. Unlike
// the HAlignment overload, it prints a bare name and does not go through Alignment.
static std::string debug_text(OuterHAlignment a) {
  static constexpr const char* kNames[] = {"Start", "Left", "Right", "End"};
  return kNames[size_t(a)];
}
}  // namespace lanyx_library::layout

namespace lanyx_library::model {

using foundations::CastInfo;
using foundations::Dict;
using foundations::Value;
using lanyx_utils::Str;
namespace types = foundations::types;

// ---- Counts (shared by the model's elements).

Value into_value(Unsigned n) {
  // Integer values are signed 64-bit, so a larger count is clamped instead of wrapping to a
  // negative number: 2^63 becomes 9223372036854775807.
  return Value::integer(n.v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(n.v));
}
Value into_value(Positive n) {
  return Value::integer(n.v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(n.v));
}
// Prints the full unsigned count. Above INT64_MAX the text therefore differs from the clamped
// number that into_value gives.
std::string debug_text(Unsigned n) { return std::to_string(n.v); }
std::string debug_text(Positive n) { return std::to_string(n.v); }

// ---- Value types.

FirstLineIndent fold(const FirstLineIndent& inner, const FirstLineIndent& outer) {
  // Each field is chosen by whether it is set, not by its value, so an inner `all: false` still
  // beats an outer `true`. Inner {1em, unset} over outer {2em, true} gives {1em, true}.
  return {inner.amount ? inner.amount : outer.amount, inner.all ? inner.all : outer.all};
}

Limits<Rel> JustificationLimits::spacing_or_default() const {
  // value_or evaluates its argument even when spacing is set, so default_justification_limits()
  // has to fill in this field every time; tracking_or_default relies on the same for tracking.
  return spacing.value_or(*default_justification_limits().spacing);
}
Limits<Length> JustificationLimits::tracking_or_default() const {
  return tracking.value_or(*default_justification_limits().tracking);
}

JustificationLimits fold(const JustificationLimits& inner, const JustificationLimits& outer) {
  // An inner entry replaces the outer one whole: min and max are not folded separately. That works
  // because limits_from produces an entry with both bounds. Spacing and tracking remain
  // independent, so an inner spacing can join an outer tracking.
  return {inner.spacing ? inner.spacing : outer.spacing,
          inner.tracking ? inner.tracking : outer.tracking};
}

// Spacing may range from two thirds to one and a half times, with no length part. Tracking runs
// from zero to zero, which leaves it no room to vary. Both fields have to stay set because the
// _or_default methods dereference them unchecked.
JustificationLimits default_justification_limits() {
  return {Limits<Rel>{Rel{layout::Ratio::of(2.0 / 3.0), Length{}},
                      Rel{layout::Ratio::of(1.5), Length{}}},
          Limits<Length>{Length{}, Length{}}};
}

namespace {
// The absolute and em parts are tested separately, since their sum depends on a font size that is
// not known here. A mixed length such as 2pt - 1em therefore fails both this test and
// at_least_zero, while zero passes both.
bool at_most_zero(const Length& l) { return l.abs.get() <= 0 && l.em.get() <= 0; }
bool at_least_zero(const Length& l) { return l.abs.get() >= 0 && l.em.get() >= 0; }
}  // namespace

diag::StrResult<Rel> checked_min(Rel r) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative ratios.
  if (!(r.rel.get() > 0)) return diag::fail_message("ratio must be positive");
  // The length part of a minimum may only lower it: 80% - 1pt passes, 80% + 1pt is refused.
  if (!at_most_zero(r.abs)) return diag::fail_message("length must be negative or zero");
  return r;
}
// Mirror of checked_min for the upper bound: the ratio rule is the same, but the length part may
// only raise the limit. 150% + 1pt passes and 150% - 1pt is refused.
diag::StrResult<Rel> checked_max(Rel r) {
  if (!(r.rel.get() > 0)) return diag::fail_message("ratio must be positive");
  if (!at_least_zero(r.abs)) return diag::fail_message("length must be positive or zero");
  return r;
}
// A plain length has no ratio to test, so only its sign matters. Overloading on Rel and Length
// lets limits_from call the same name for spacing and tracking.
diag::StrResult<Length> checked_min(Length l) {
  if (!at_most_zero(l)) return diag::fail_message("length must be negative or zero");
  return l;
}
diag::StrResult<Length> checked_max(Length l) {
  if (!at_least_zero(l)) return diag::fail_message("length must be positive or zero");
  return l;
}

Value into_value(Linebreaks v) {
  // The two names have to match those accepted by Cast<Linebreaks>, so that a value read from a
  // field can be cast back.
  return Value::str(Str(v == Linebreaks::Simple ? "simple" : "optimized"));
}
Value into_value(LineNumberingScope v) {
  return Value::str(Str(v == LineNumberingScope::Document ? "document" : "page"));
}
// Unset fields are left out, so the dictionary shows which fields were given. With neither set the
// result is an empty dictionary, which the cast turns back into an indent with both fields unset.
Value into_value(const FirstLineIndent& v) {
  Dict d;
  if (v.amount) d.insert(Str("amount"), Value::length(*v.amount));
  if (v.all) d.insert(Str("all"), Value::boolean(*v.all));
  return Value::dict(std::move(d));
}
// Each set entry becomes a nested dictionary holding both bounds, the shape limits_from reads
// back. Unset entries are omitted, so defaults do not appear as if they had been chosen.
Value into_value(const JustificationLimits& v) {
  Dict d;
  if (v.spacing) {
    Dict s;
    s.insert(Str("min"), Value::relative(v.spacing->min));
    s.insert(Str("max"), Value::relative(v.spacing->max));
    d.insert(Str("spacing"), Value::dict(std::move(s)));
  }
  if (v.tracking) {
    Dict t;
    t.insert(Str("min"), Value::length(v.tracking->min));
    t.insert(Str("max"), Value::length(v.tracking->max));
    d.insert(Str("tracking"), Value::dict(std::move(t)));
  }
  return Value::dict(std::move(d));
}
std::string debug_text(Linebreaks v) { return v == Linebreaks::Simple ? "Simple" : "Optimized"; }
std::string debug_text(LineNumberingScope v) {
  return v == LineNumberingScope::Document ? "Document" : "Page";
}
std::string debug_text(const FirstLineIndent& v) {
  return fmt::format("FirstLineIndent {{ amount: {}, all: {} }}", foundations::debug_text(v.amount),
                     foundations::debug_text(v.all));
}
std::string debug_text(const JustificationLimits& v) {
  // Generic so that one body serves both the Rel and the Length limits.
  auto limits = [](const auto& l) {
    // Needs an explicit std::string: the other return yields a std::string, and a lambda with a
    // deduced return type must return the same type on each path.
    if (!l) return std::string("None");
    return "Some(Limits { min: " + layout::debug(l->min) + ", max: " + layout::debug(l->max) +
           " })";
  };
  return "JustificationLimits { spacing: " + limits(v.spacing) +
         ", tracking: " + limits(v.tracking) + " }";
}

// ---- Elements.

namespace {
namespace caps = foundations::caps;
using foundations::CapabilityEntry;
constexpr CapabilityEntry kParCaps[] = {{&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}};
constexpr CapabilityEntry kLineCaps[] = {{&caps::Locatable, nullptr}};
// Answers nullopt whatever the content, so the marker carries the Count capability without
// supplying a counter update of its own.
foundations::CountOps kNoCount{
    [](const Content&) -> std::optional<introspection::CounterUpdate> { return std::nullopt; }};
constexpr CapabilityEntry kMarkerCaps[] = {
    {&caps::Locatable, nullptr}, {&caps::QueryExcluded, nullptr}, {&caps::Count, &kNoCount}};
constexpr CapabilityEntry kParbreakCaps[] = {{&caps::LabelSkipped, nullptr}};

void par_scope(foundations::Scope& s) {
  // Puts the line element into the paragraph's scope, where it is reached as `par.line`. Only the
  // address of its vtable is needed, so the definition can follow further down.
  s.define("line", Value::func(foundations::Func::element(&ParLine::VTABLE)));
}

lanyx_utils::u128 hash_marker(const foundations::content_detail::Header* box) {
  // The cast from the type-erased header is valid only for a ParLineMarker box. This holds because
  // the function is installed in that element's vtable alone.
  const auto& m =
      static_cast<const foundations::content_detail::Inner<ParLineMarker>*>(box)->payload;
  // Each field is fed in a fixed order through a sink that writes into h. A field added to the
  // marker has to be fed here too, or markers that differ only in that field get equal hashes.
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  m.numbering.hash_into(sink);
  lanyx_utils::hash::feed(sink, m.number_align);
  lanyx_utils::hash::feed(sink, m.number_margin);
  lanyx_utils::hash::feed(sink, m.number_clearance);
  return h.finish128();
}
std::string debug_marker(const Content& c, bool pretty) {
  // The field list is kept by hand, like the one in hash_marker, and has to grow along with the
  // payload.
  const auto& m = c.payload<ParLineMarker>();
  return foundations::elem_impl::debug_struct(
      "ParLineMarker",
      {{"numbering", m.numbering.debug()},
       {"number_align", foundations::debug_text(m.number_align)},
       {"number_margin", layout::debug_text(m.number_margin)},
       {"number_clearance", foundations::debug_text(m.number_clearance)}},
      pretty);
}

diag::SourceResult<Content> construct_par_line(Engine&, foundations::Args& args) {
  // Shared by ParLine and ParLineMarker as their construct hook. It fails whatever the arguments
  // are, and the error points at the span of the argument list.
  return diag::fail(diag::Diagnostics{
      diag::SourceDiagnostic::error(args.span, "cannot be constructed manually")});
}
}  // namespace

LANYX_ELEMENT_DEFINE(ParElem, LANYX_PAR_FIELDS)
LANYX_ELEMENT_VTABLE(ParElem, .name = "par", .title = "Paragraph",
                     .docs = "A logical subdivision of textual content.", .file = __FILE__,
                     .type_name = "ParElem", .build_scope = &par_scope, .capabilities = kParCaps);

namespace {
constexpr std::string_view kLineKeywords[] = {"line numbering"};
}
// Construction is replaced by the failing hook but `set` is not overridden, so the element serves
// to carry settings for line numbers and cannot be created by a call.
LANYX_ELEMENT_DEFINE(ParLine, LANYX_PAR_LINE_FIELDS)
LANYX_ELEMENT_VTABLE(ParLine, .name = "line", .title = "Paragraph Line",
                     .docs = "Customises the numbering of paragraph lines.", .file = __FILE__,
                     .type_name = "ParLine", .keywords = kLineKeywords,
                     .construct = &construct_par_line, .capabilities = kLineCaps);

// constinit forces initialisation at compile time, so the table is ready before dynamic
// initialisers run in any translation unit. The marker does not use the element macros, which is
// why its hash and debug hooks are written out above. Its `set` hook is set_nothing, so it takes
// no set rules of its own.
constinit const foundations::ContentVtable ParLineMarker::VTABLE =
    foundations::elem_impl::with_generics<ParLineMarker>(
        {}, foundations::ContentVtable{.name = "par-line-marker",
                                       .title = "Par Line Marker",
                                       .docs = "A marker for the numbering of a paragraph line.",
                                       .file = __FILE__,
                                       .type_name = "ParLineMarker",
                                       .construct = &construct_par_line,
                                       .set = &foundations::set_nothing,
                                       .capabilities = kMarkerCaps,
                                       .hash = &hash_marker,
                                       .debug = &debug_marker});

LANYX_ELEMENT_DEFINE(ParbreakElem, LANYX_PARBREAK_FIELDS)
LANYX_ELEMENT_VTABLE(ParbreakElem, .name = "parbreak", .title = "Paragraph Break",
                     .docs = "A paragraph break.", .file = __FILE__, .type_name = "ParbreakElem",
                     .capabilities = kParbreakCaps);

const Content& ParbreakElem::shared() {
  // Built on the first call and kept for the rest of the program, so callers get a reference to
  // one instance and no new break is packed each time. C++ makes this initialisation happen once
  // even when several threads arrive together.
  static const Content shared = ParbreakElem{}.pack();
  return shared;
}

}  // namespace lanyx_library::model

// ---- Casts.

namespace lanyx_library::foundations {

namespace {
CastInfo str_value(const char* s, std::string_view docs) {
  return CastInfo::value(Value::str(Str(s)), docs);
}

// "`min` value of `spacing` is invalid (ratio must be positive)".
HintedString invalid_bound(std::string_view key, std::string_view entry,
                           const std::string& message) {
  return HintedString(fmt::format("`{}` value of `{}` is invalid ({})", key, entry, message));
}

// Reads a dictionary with both bounds. There is no contains check before take, unlike in the casts
// below, so a failing take ends the cast: a present `spacing` or `tracking` has to be complete.
template <class T>
HintedResult<model::Limits<T>> limits_from(Value v, std::string_view entry) {
  if (!v.is(Kind::Dict)) return CastInfo::type(types::kDict).error(v);
  Dict d = v.as_dict();
  model::Limits<T> out{};
  // The minimum is handled first, so when both bounds are bad the error names `min`.
  for (std::string_view key : {"min", "max"}) {
    auto taken = dict::take(d, key);
    if (!taken) return HintedString(std::move(taken).error());
    auto cast = Cast<T>::from_value(std::move(*taken));
    if (!cast) return invalid_bound(key, entry, cast.error().message());
    // The type T picks the overload: Rel checks ratio and length part, Length only the sign. A
    // tracking minimum of 1pt ends as "`min` value of `tracking` is invalid (length must be
    // negative or zero)".
    auto checked = key == "min" ? model::checked_min(*cast) : model::checked_max(*cast);
    if (!checked) return invalid_bound(key, entry, checked.error());
    (key == "min" ? out.min : out.max) = *checked;
  }
  // Runs after both bounds have been taken, so what is left in the dictionary is unexpected. The
  // names passed in are the keys this reader accepts.
  auto done = dict::finish(d, {"min", "max"});
  if (!done) return HintedString(std::move(done).error());
  return out;
}
}  // namespace

CastInfo Cast<model::Linebreaks>::input() {
  return str_value("simple", "Determine the line breaks in a simple first-fit style.") +
         str_value("optimized",
                   "Optimize the line breaks for the whole paragraph.\n\nThe lines of text are "
                   "filled more evenly by "
                   "considering the whole paragraph when calculating line breaks.");
}
bool Cast<model::Linebreaks>::castable(const Value& v) {
  // The same two names appear in input(), from_value() and into_value(); a new mode has to be
  // added to all of them.
  return v.is(Kind::Str) && (v.as_str().view() == "simple" || v.as_str().view() == "optimized");
}
HintedResult<model::Linebreaks> Cast<model::Linebreaks>::from_value(Value v) {
  // This check comes first because the line below treats any string other than "simple" as
  // Optimized.
  if (!castable(v)) return error(v);
  return v.as_str().view() == "simple" ? model::Linebreaks::Simple : model::Linebreaks::Optimized;
}

CastInfo Cast<model::LineNumberingScope>::input() {
  return str_value(
             "document",
             "Indicates that the line number counter spans the whole document, i.e., it's never "
             "automatically reset.") +
         str_value("page",
                   "Indicates that the line number counter should be reset at the start of every "
                   "new page.");
}
bool Cast<model::LineNumberingScope>::castable(const Value& v) {
  return v.is(Kind::Str) && (v.as_str().view() == "document" || v.as_str().view() == "page");
}
HintedResult<model::LineNumberingScope> Cast<model::LineNumberingScope>::from_value(Value v) {
  // Rejecting other values first leaves just "document" and "page", which the two-way choice below
  // relies on.
  if (!castable(v)) return error(v);
  return v.as_str().view() == "document" ? model::LineNumberingScope::Document
                                         : model::LineNumberingScope::Page;
}

CastInfo Cast<model::FirstLineIndent>::input() {
  return CastInfo::type(types::kLength) + CastInfo::type(types::kDict);
}
bool Cast<model::FirstLineIndent>::castable(const Value& v) {
  return v.is(Kind::Length) || v.is(Kind::Dict);
}
HintedResult<model::FirstLineIndent> Cast<model::FirstLineIndent>::from_value(Value v) {
  // A bare length sets the amount and leaves `all` unset, not false, so that fold can still take
  // it from an outer style.
  if (v.is(Kind::Length)) return model::FirstLineIndent{v.as_length(), std::nullopt};
  if (!v.is(Kind::Dict)) return error(v);
  Dict d = v.as_dict();
  model::FirstLineIndent out;
  // Both keys are optional, and the contains check is what allows the result of take to be
  // dereferenced without a test. An empty dictionary is accepted and leaves both fields unset.
  if (d.contains(std::string_view("amount"))) {
    auto amount = dict::take(d, "amount");
    auto cast = Cast<Length>::from_value(std::move(*amount));
    if (!cast) return std::move(cast).error();
    out.amount = *cast;
  }
  if (d.contains(std::string_view("all"))) {
    auto all = dict::take(d, "all");
    auto cast = Cast<bool>::from_value(std::move(*all));
    if (!cast) return std::move(cast).error();
    out.all = *cast;
  }
  // Known keys have been taken by now, so a misspelt key such as `amout` is still in the
  // dictionary and is reported instead of being ignored.
  auto done = dict::finish(d, {"amount", "all"});
  if (!done) return HintedString(std::move(done).error());
  return out;
}

CastInfo Cast<model::JustificationLimits>::input() { return CastInfo::type(types::kDict); }
bool Cast<model::JustificationLimits>::castable(const Value& v) { return v.is(Kind::Dict); }
HintedResult<model::JustificationLimits> Cast<model::JustificationLimits>::from_value(Value v) {
  if (!v.is(Kind::Dict)) return error(v);
  Dict d = v.as_dict();
  model::JustificationLimits out;
  // A missing entry stays unset, so it can be filled by fold or by the _or_default methods. A
  // present one goes through limits_from, which adds the entry's name to its messages about bad
  // bounds.
  if (d.contains(std::string_view("spacing"))) {
    auto spacing = dict::take(d, "spacing");
    auto limits = limits_from<Rel>(std::move(*spacing), "spacing");
    if (!limits) return std::move(limits).error();
    out.spacing = *limits;
  }
  if (d.contains(std::string_view("tracking"))) {
    auto tracking = dict::take(d, "tracking");
    auto limits = limits_from<Length>(std::move(*tracking), "tracking");
    if (!limits) return std::move(limits).error();
    out.tracking = *limits;
  }
  auto done = dict::finish(d, {"spacing", "tracking"});
  if (!done) return HintedString(std::move(done).error());
  return out;
}

CastInfo Cast<model::Unsigned>::input() { return Cast<uint64_t>::input(); }
bool Cast<model::Unsigned>::castable(const Value& v) { return Cast<uint64_t>::castable(v); }
HintedResult<model::Unsigned> Cast<model::Unsigned>::from_value(Value v) {
  // Range and type rules come from the uint64_t cast, and its error is passed on unchanged. The
  // wrapper only gives the number a type of its own.
  auto r = Cast<uint64_t>::from_value(std::move(v));
  if (!r) return std::move(r).error();
  return model::Unsigned{*r};
}
CastInfo Cast<model::Positive>::input() { return Cast<NonZero<uint64_t>>::input(); }
bool Cast<model::Positive>::castable(const Value& v) {
  return Cast<NonZero<uint64_t>>::castable(v);
}
HintedResult<model::Positive> Cast<model::Positive>::from_value(Value v) {
  auto r = Cast<NonZero<uint64_t>>::from_value(std::move(v));
  if (!r) return std::move(r).error();
  // Unwraps the NonZero result. That Positive is never zero rests on the cast above, as nothing is
  // checked again here.
  return model::Positive{r->v};
}

}  // namespace lanyx_library::foundations
