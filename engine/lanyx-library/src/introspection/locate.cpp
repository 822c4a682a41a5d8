// `here`, `locate`, the location methods, metadata, position dictionaries and
// the location-based records.
#include "lanyx_library/introspection/locate.hpp"

#include <cmath>

#include <fmt/format.h>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/location_type.hpp"

namespace lanyx_library::introspection {

using namespace foundations;

// ---- Metadata.

namespace {
// Lets scripts find out where they are and what is known about a location, such as its page,
// position or page numbering. The native functions build a small record from a location and a span
// and hand it to `introspect`; the record's own `introspect` asks the matching `tracked` function
// and fills in a default or none when there is no answer. If the answers keep changing between
// rounds, `diagnose` renders the observed ones and `location_warning` turns them into a warning.
// Positions travel to scripts as dictionaries and are read back by the cast at the end.
u128 hash_metadata(const content_detail::Header* box) {
  // The cast is unchecked: it holds because this function is registered as the hash of
  // `MetadataElem` itself. The value is the one thing that enters the hash.
  return lanyx_utils::hash::hash128(static_cast<const content_detail::Inner<MetadataElem>*>(box)->payload.value);
}
constexpr CapabilityEntry kMetadataCaps[] = {{&caps::Locatable, nullptr}};
}  // namespace

LANYX_ELEMENT_DEFINE(MetadataElem, LANYX_METADATA_FIELDS)
LANYX_ELEMENT_VTABLE(MetadataElem, .name = "metadata", .title = "Metadata",
                     .docs = "Exposes a value to the query system without producing visible content.",
                     .file = __FILE__, .type_name = "MetadataElem", .set = &set_nothing,
                     .capabilities = kMetadataCaps, .hash = &hash_metadata);

// ---- Positions.

Dict position_dict(const PagedPosition& p) {
  Dict d;
  // Script integers are signed 64-bit, hence the cast. The keys written here are the ones
  // `Cast<PagedPosition>::from_value` expects.
  d.insert(Str("page"), Value::integer(int64_t(p.page)));
  // Coordinates become lengths with a zero em part, so reading back the absolute part loses
  // nothing.
  d.insert(Str("x"), Value::length(Length{p.point.x, layout::Em::zero()}));
  d.insert(Str("y"), Value::length(Length{p.point.y, layout::Em::zero()}));
  return d;
}

// ---- Records.

namespace locate_detail {
diag::SourceDiagnostic location_warning(Location loc, Span span, const Introspector& final_doc,
                                        std::string_view subject_template, std::string_view noun,
                                        const std::vector<std::string>& rendered) {
  // The element is looked up in the last document of the history, since its name and span serve to
  // describe it to the user.
  auto found = final_doc.query_first(Selector::location(loc));
  // An unstable element may be absent from that document, in which case the text speaks of an
  // "element".
  std::string name = found ? std::string(found->elem().name()) : std::string("element");
  // The template arrives as an argument, so it is parsed at run time and needs `fmt::runtime`. It
  // has one placeholder for the name: "page number of the {}" with a heading gives "page number of
  // the heading did not stabilize".
  std::string subject = fmt::format(fmt::runtime(subject_template), name);
  diag::SourceDiagnostic d = diag::SourceDiagnostic::warning(span, fmt::format("{} did not stabilize", subject));
  if (found && !found->span().is_detached()) d.spanned_hint(fmt::format("{} was created here", name), found->span());
  std::string list = fmt::format("the following {} were observed:", noun);
  // One line per observation, in history order, because the index selects the label. Values 3 and
  // 4 for the page number give two lines ending in "page 3" and "page 4".
  for (size_t i = 0; i < rendered.size(); ++i) list += "\n- " + history_label(i) + ": " + rendered[i];
  d.hint(std::move(list));
  return d;
}
}  // namespace locate_detail

namespace {
// Renders the second half of each entry, the observed output, and keeps the order that
// `location_warning` relies on for its labels.
template <class O, class F>
std::vector<std::string> rendered(const History<O>& h, F&& render) {
  std::vector<std::string> out;
  for (const auto& e : h.entries) out.push_back(render(e.second));
  return out;
}
std::string in_backticks(const Value& v) { return fmt::format("`{}`", v.repr().view()); }
}  // namespace

// A location without a known page counts as being on page 1, so the script gets a valid page
// number in any case.
uint64_t PageIntrospection::introspect(Engine&, const TrackedIntrospector& i) const {
  return tracked::page(i, location).value_or(1);
}
// Reads the last entry without a check, so the history must not be empty. This holds for the other
// `diagnose` functions here too.
diag::SourceDiagnostic PageIntrospection::diagnose(const History<uint64_t>& h) const {
  return locate_detail::location_warning(location, span, *h.entries.back().first, "page number of the {}",
                                         "page numbers",
                                         rendered(h, [](uint64_t p) { return fmt::format("page {}", p); }));
}
std::string PageIntrospection::debug() const {
  return fmt::format("PageIntrospection({}, {})", location.debug(), span.raw());
}

PagedPosition PositionIntrospection::introspect(Engine&, const TrackedIntrospector& i) const {
  auto pos = tracked::position(i, location);
  if (pos) {
    // Other kinds of position have no page or point to offer; they are treated like a missing one
    // and become page 1 at the default point.
    if (const auto* p = std::get_if<PagedPosition>(&pos->v)) return *p;
  }
  return PagedPosition{1, layout::Point{}};
}
diag::SourceDiagnostic PositionIntrospection::diagnose(const History<PagedPosition>& h) const {
  // Rounds to whole points for the message only: 72.3pt and 72.4pt both show as 72pt, so positions
  // that differ by less than a point can look equal in the list.
  auto pt = [](layout::Abs a) { return format_float(std::round(a.to_pt()), std::nullopt, false, "pt"); };
  return locate_detail::location_warning(
      location, span, *h.entries.back().first, "{} position", "positions", rendered(h, [&](const PagedPosition& p) {
        return fmt::format("page {} at ({}, {})", p.page, pt(p.point.x), pt(p.point.y));
      }));
}
std::string PositionIntrospection::debug() const {
  return fmt::format("PositionIntrospection({}, {})", location.debug(), span.raw());
}

std::optional<model::Numbering> PageNumberingIntrospection::introspect(Engine&,
                                                                       const TrackedIntrospector& i) const {
  // The pointer belongs to the introspector, so the numbering is copied out and the result does
  // not depend on that object's lifetime.
  const model::Numbering* n = tracked::page_numbering(i, location);
  if (!n) return std::nullopt;
  return *n;
}
// A page without numbering is shown as the repr of an empty `Value`, so it still gets its line in
// the list.
diag::SourceDiagnostic PageNumberingIntrospection::diagnose(const History<Output>& h) const {
  return locate_detail::location_warning(
      location, span, *h.entries.back().first, "numbering of the page on which the {} is located", "numberings",
      rendered(h, [](const Output& n) { return in_backticks(n ? n->into_value() : Value()); }));
}
std::string PageNumberingIntrospection::debug() const {
  return fmt::format("PageNumberingIntrospection({}, {})", location.debug(), span.raw());
}

Content PageSupplementIntrospection::introspect(Engine&, const TrackedIntrospector& i) const {
  const Content* c = tracked::page_supplement(i, location);
  // A missing supplement becomes empty content, so unlike with the numbering, callers cannot tell
  // "none" from "empty".
  return c ? *c : Content::empty();
}
diag::SourceDiagnostic PageSupplementIntrospection::diagnose(const History<Content>& h) const {
  return locate_detail::location_warning(location, span, *h.entries.back().first,
                                         "supplement of the page on which the {} is located", "supplements",
                                         rendered(h, [](const Content& c) { return in_backticks(Value::content(c)); }));
}
std::string PageSupplementIntrospection::debug() const {
  return fmt::format("PageSupplementIntrospection({}, {})", location.debug(), span.raw());
}

std::optional<lanyx_syntax::VirtualPath> PathIntrospection::introspect(Engine&, const TrackedIntrospector& i) const {
  const lanyx_syntax::VirtualPath* p = tracked::path(i, location);
  // As with the numbering, null means no answer and a present path is copied.
  if (!p) return std::nullopt;
  return *p;
}
diag::SourceDiagnostic PathIntrospection::diagnose(const History<Output>& h) const {
  return locate_detail::location_warning(
      location, span, *h.entries.back().first, "path of the document in which the {} is located", "path",
      rendered(h, [](const Output& p) { return in_backticks(p ? Value::str(Str(p->as_str())) : Value()); }));
}
std::string PathIntrospection::debug() const {
  return fmt::format("PathIntrospection({}, {})", location.debug(), span.raw());
}

std::optional<Location> DocumentIntrospection::introspect(Engine&, const TrackedIntrospector& i) const {
  return tracked::document(i, location);
}
// The short form prints just the low 16 bits of the hash, so two different documents can
// occasionally look the same in the list.
diag::SourceDiagnostic DocumentIntrospection::diagnose(const History<Output>& h) const {
  // A document is shown by its location's short form, or "none".
  return locate_detail::location_warning(
      location, span, *h.entries.back().first, "document in which the {} is located", "path",
      rendered(h, [](const Output& l) { return l ? l->debug() : std::string("none"); }));
}
std::string DocumentIntrospection::debug() const {
  return fmt::format("DocumentIntrospection({}, {})", location.debug(), span.raw());
}

// ---- The functions.

diag::SourceResult<Location> here(const TrackedContext& context, Span span) {
  // A context without a location is an error of the call, so it is reported at the span of the
  // call.
  auto loc = context_location(context);
  if (!loc) return diag::at(span, loc.error());
  return *loc;
}

// Leaves the work to `resolve_unique`, which returns a location selector at once and otherwise
// demands exactly one match.
diag::SourceResult<Location> locate(Engine& engine, const TrackedContext& context, Span span,
                                    const LocatableSelector& selector) {
  return selector.resolve_unique(engine, context, span);
}

namespace {
// Script-facing wrapper: runs the typed function above, passes an error on unchanged and boxes the
// location as a script value.
diag::SourceResult<Value> here_native(TrackedContext context, Span span) {
  auto loc = here(context, span);
  if (!loc) return std::move(loc).error();
  return location_value(*loc);
}
diag::SourceResult<Value> locate_native(Engine& engine, TrackedContext context, Span span,
                                        LocatableSelector selector) {
  auto loc = locate(engine, context, span, selector);
  if (!loc) return std::move(loc).error();
  return location_value(*loc);
}
int64_t page_method(Engine& engine, Span span, Location self) {
  // The inner braces fill the location and span that the records have in common. The span ends up
  // in the warning if the page number does not settle.
  return int64_t(introspect(engine, PageIntrospection{{self, span}}));
}
Dict position_method(Engine& engine, Span span, Location self) {
  return position_dict(introspect(engine, PositionIntrospection{{self, span}}));
}
Value page_numbering_method(Engine& engine, Span span, Location self) {
  // No numbering turns into an empty `Value`, which is why the declared return type includes none.
  auto n = introspect(engine, PageNumberingIntrospection{{self, span}});
  return n ? n->into_value() : Value();
}

constexpr NativeParam kLocateParams[] = {
    native::required("selector", "A selector that should match exactly one element. This element will be located."),
};
// The receiver of a method is declared as an ordinary required first parameter.
constexpr NativeParam kSelfParams[] = {native::required("self", "")};
CastInfo location_output() { return CastInfo::type(types::kLocation); }
CastInfo int_output() { return CastInfo::type(types::kInt); }
CastInfo dict_output() { return CastInfo::type(types::kDict); }
CastInfo numbering_output() {
  return CastInfo::union_of(
      {CastInfo::type(types::kStr), CastInfo::type(types::kFunc), CastInfo::type(types::kNone)});
}
}  // namespace

LANYX_NATIVE(kHereFunc, here_native, native::kNoParams, .file = "introspection/here", .name = "here",
             .title = "Here", .docs = "Provides the current location in the document.", .qualified_name = "here",
             .build_returns = location_output, .contextual = true);
// Marked contextual like `here`, as both read the context they are given.
LANYX_NATIVE(kLocateFunc, locate_native, kLocateParams, .file = "introspection/locate", .name = "locate",
             .title = "Locate", .docs = "Determines the location of an element in the document.",
             .qualified_name = "locate", .build_returns = location_output, .contextual = true);
// Not contextual, unlike `here` and `locate`: the location comes in as the receiver, so this
// method and the two below take no context.
LANYX_NATIVE(kPageMethod, page_method, kSelfParams, .file = "introspection/location", .name = "page",
             .title = "Page", .docs = "Returns the page number for this location.",
             .qualified_name = "Location::page", .build_returns = int_output);
LANYX_NATIVE(kPositionMethod, position_method, kSelfParams, .file = "introspection/location", .name = "position",
             .title = "Position", .docs = "Returns a dictionary with the page number and the x, y position.",
             .qualified_name = "Location::position", .build_returns = dict_output);
LANYX_NATIVE(kPageNumberingMethod, page_numbering_method, kSelfParams, .file = "introspection/location",
             .name = "page-numbering", .title = "Page Numbering",
             .docs = "Returns the page numbering pattern of the page at this location.",
             .qualified_name = "Location::page-numbering", .build_returns = numbering_output);

// The scope is given the addresses of the descriptors, which are namespace-level constants and so
// exist for the whole run.
void location_scope(Scope& scope) {
  scope.define(&kPageMethod);
  scope.define(&kPositionMethod);
  scope.define(&kPageNumberingMethod);
}

}  // namespace lanyx_library::introspection

namespace lanyx_library::foundations {

CastInfo Cast<introspection::PagedPosition>::input() { return CastInfo::type(types::kDict); }

diag::HintedResult<introspection::PagedPosition> Cast<introspection::PagedPosition>::from_value(Value v) {
  // Rejects other kinds before `as_dict`, with an error built from the expected type.
  if (!v.is(Kind::Dict)) return input().error(v);
  // Keys are taken out of a local dictionary, so what remains at the end can be checked.
  Dict d = v.as_dict();
  introspection::PagedPosition out;
  auto page = dict::take(d, "page");
  if (!page) return diag::HintedString(std::move(page).error());
  // Pages count from 1, so 0 is refused here along with values that are not whole numbers.
  auto n = Cast<NonZero<uint64_t>>::from_value(std::move(*page));
  if (!n) return std::move(n).error();
  out.page = n->v;
  // Pairs each key with the coordinate it fills, so both go through the same steps. `x` comes
  // first, so its error is the one reported if both are wrong.
  for (auto [key, slot] : {std::pair<std::string_view, layout::Abs*>{"x", &out.point.x}, {"y", &out.point.y}}) {
    auto raw = dict::take(d, key);
    if (!raw) return diag::HintedString(std::move(raw).error());
    // Just the absolute part is stored below: a length of 10pt + 2em is read as 10pt.
    auto len = Cast<Length>::from_value(std::move(*raw));
    if (!len) return std::move(len).error();
    *slot = len->abs;
  }
  // Must come after the three keys have been taken; whatever is still in the dictionary now was
  // not expected.
  if (auto done = dict::finish(d, {"page", "x", "y"}); !done) return diag::HintedString(std::move(done).error());
  return out;
}

}  // namespace lanyx_library::foundations
