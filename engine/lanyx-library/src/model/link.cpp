// Links, their targets, linked content and cross-document resolution.
#include "lanyx_library/model/link.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/introspection/counter.hpp"
#include "lanyx_library/introspection/counter_display.hpp"
#include "lanyx_library/introspection/locate.hpp"
#include "lanyx_library/introspection/location_type.hpp"
#include "lanyx_library/introspection/query.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/text/terms.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::foundations {
// A target is either a destination or a label, so the label is dereferenced only once the
// destination pointer is null.
std::string debug_text(const model::LinkTarget& t) {
  if (const auto* d = t.dest()) return "Dest(" + model::debug_text(*d) + ")";
  return "Label(" + std::string(Value::label(*t.label()).repr().view()) + ")";
}
}  // namespace lanyx_library::foundations

namespace lanyx_library::model {

using foundations::Value;
using introspection::Location;
namespace caps = foundations::caps;

// ---- Values.

Value into_value(const Destination& d) {
  // Url and position are tested first; what remains must be a location, hence the unchecked
  // dereference. debug_text and alt_text rely on the same three-way split.
  if (const auto* u = d.url()) return Value::str(*u);
  if (const auto* p = d.position()) return Value::dict(introspection::position_dict(*p));
  return introspection::location_value(*d.location());
}
Value into_value(const LinkTarget& t) {
  // A destination unwraps to its own value, so a target made from a URL turns back into a plain
  // string, not a wrapper.
  if (const auto* d = t.dest()) return into_value(*d);
  return Value::label(*t.label());
}
std::string debug_text(const Destination& d) {
  if (const auto* u = d.url()) return "Url(" + foundations::repr_str(u->view()) + ")";
  // Only the page of a position is printed, so two positions on the same page look alike in debug
  // output.
  if (const auto* p = d.position()) return fmt::format("Position(page: {})", p->page);
  return "Location(" + d.location()->debug() + ")";
}

// Turns a target into a concrete destination. Destinations pass through without touching the
// engine; a label is looked up in the document and replaced by the location of the element it
// names.
diag::SourceResult<Destination> LinkTarget::resolve_early(Engine& engine, Span span) const {
  if (const auto* d = dest()) return *d;
  auto found =
      introspection::introspect(engine, introspection::QueryLabelIntrospection{*label(), span});
  // The lookup reports a bare message, which is attached to `span` here so that the error points
  // at the link.
  if (!found)
    return diag::fail(
        diag::Diagnostics{diag::SourceDiagnostic::error(span, std::move(found.error()))});
  // A found element can still lack a location, and without one there is nothing for a Destination
  // to hold.
  auto loc = found->location();
  if (!loc)
    return diag::fail(diag::Diagnostics{
        diag::SourceDiagnostic::error(span, "cannot link to an element without location")});
  return Destination{*loc};
}

// Reads the property that content::linked sets. A missing property and one stored as an empty
// optional both mean that no link is in force.
std::optional<Destination> LinkElem::current_in(const foundations::StyleChain& styles) {
  const auto* d = styles.find_as<std::optional<Destination>>(VTABLE, kCurrent);
  return d ? *d : std::nullopt;
}

// Derives visible text from a URL by dropping a contact scheme: "mailto:a@b" shows as "a@b" and
// "tel:123" as "123". Other URLs are shown whole. The match is case-sensitive, and a bare
// "mailto:" gives empty text.
Content body_from_url(std::string_view url) {
  if (url.size() > 6 && url.starts_with("mailto:")) {
    url.remove_prefix(7);
  } else if (url.size() >= 4 && url.starts_with("tel:")) {
    url.remove_prefix(4);
  }
  return text::TextElem::packed(url);
}

// Applies the same prefix tests as body_from_url. alt_text relies on a match here to cut off 7 or
// 4 bytes, so a new scheme has to be added in all three places.
std::optional<UrlContactScheme> contact_scheme(std::string_view url) {
  if (url.size() > 6 && url.starts_with("mailto:")) return UrlContactScheme::Mailto;
  if (url.size() >= 4 && url.starts_with("tel:")) return UrlContactScheme::Tel;
  return std::nullopt;
}

// The two strings are translation keys, looked up in the language of `styles`, not text to be
// shown directly.
std::string_view local_name_in(UrlContactScheme scheme, const foundations::StyleChain& styles) {
  return text::lang::LocalName{scheme == UrlContactScheme::Mailto ? "email" : "telephone"}.local_name_in(styles);
}

namespace {
// "Page 3": the page term and the page counter shown at the location.
diag::SourceResult<std::string> page_text(Location loc, Engine& engine,
                                          const foundations::StyleChain& styles, Span span) {
  // Where the page has no numbering the plain pattern "1" is used, so the text still contains a
  // number.
  auto numbering =
      introspection::introspect(engine, introspection::PageNumberingIntrospection{{loc, span}});
  Numbering n = numbering ? *numbering : Numbering(*NumberingPattern::from_str("1"));
  // Shows the page counter as it stands at `loc`, which may differ from the position of the page
  // in the document when the counter has been changed.
  auto shown = introspection::counter_display_at(introspection::Counter::page(), engine, loc,
                                                 &styles, n, span);
  if (!shown) return std::move(shown).error();
  return std::string(layout::PageElem::local_name_in(styles).view()) + " " +
         foundations::content::plain_text(*shown);
}
}  // namespace

// Builds a textual description of a destination. URLs and positions are described from their own
// data; a location needs the element found there, and falls back to its page when that element
// cannot be referenced.
diag::SourceResult<std::string> alt_text(const Destination& d, Engine& engine,
                                         const foundations::StyleChain& styles, Span span) {
  if (const auto* u = d.url()) {
    std::string_view url = u->view();
    if (auto scheme = contact_scheme(url)) {
      // The lengths of "mailto:" and "tel:". For "tel:123" the result is the localized word for
      // telephone, a space and "123".
      size_t skip = *scheme == UrlContactScheme::Mailto ? 7 : 4;
      return std::string(local_name_in(*scheme, styles)) + " " + std::string(url.substr(skip));
    }
    return std::string(url);
  }
  // Prints the page number stored in the position itself; the page counter and the page numbering
  // play no part, unlike in page_text.
  if (const auto* p = d.position())
    return std::string(layout::PageElem::local_name_in(styles).view()) + " " + std::to_string(p->page);
  Location loc = *d.location();
  auto found = introspection::introspect(
      engine, introspection::QueryFirstIntrospection{{foundations::Selector::location(loc), span}});
  if (found) {
    // The capability lookup gives a null table for elements that are not referenceable; those take
    // the page fallback at the end.
    const auto* ops = static_cast<const foundations::RefableOps*>(
        foundations::capability(found->elem(), caps::Refable));
    if (ops) {
      std::string supplement = foundations::content::plain_text(ops->supplement(*found));
      // With a numbering the text is supplement and number, such as "Section 1.2". Without one the
      // number is replaced by the page, such as "Section, page 3", so that the reader can still
      // find the target.
      if (auto numbering = ops->numbering(*found)) {
        auto shown = introspection::counter_display_at(ops->counter(*found), engine, loc, &styles,
                                                       numbering->trimmed(), span);
        if (!shown) return std::move(shown).error();
        return supplement + " " + foundations::content::plain_text(*shown);
      }
      auto page = page_text(loc, engine, styles, span);
      if (!page) return page;
      return supplement + ", " + *page;
    }
  }
  return page_text(loc, engine, styles, span);
}

// ---- Cross-document resolution.

namespace {
// Keeps ASCII letters, digits and - . _ ~ /, and writes every other byte as % with two uppercase
// hex digits. A space becomes %20. The slash is kept because the input is a whole path whose
// separators must survive.
std::string percent_encode(std::string_view path) {
  std::string out;
  // Iterating as unsigned char matters: bytes of 0x80 and above would be negative where char is
  // signed and would not format as two digits. The two UTF-8 bytes of "é" give %C3%A9.
  for (unsigned char c : path) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += char(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}
}  // namespace

// A link within one document is just a fragment. Between documents the path is taken relative to
// the directory of the source, not to the source file itself, since that is how relative URIs are
// resolved.
diag::StrResult<std::string> ResolvedLink::into_relative_uri() const {
  if (const auto* same = std::get_if<SameDocument>(&v)) return "#" + same->anchor;
  const auto& other = std::get<OtherDocument>(v);
  auto dir = other.from.parent();
  if (!dir) return diag::fail_message("containing document has invalid path");
  // The path is encoded before the fragment is added, so a # in a file name becomes %23 while the
  // # that separates the anchor stays literal.
  std::string uri = percent_encode(other.to.relative_from(*dir));
  // An empty anchor leaves out the # and links to the document as a whole.
  if (!other.anchor.empty()) uri += "#" + other.anchor;
  return uri;
}

LinkAnchorIntrospection::Output LinkAnchorIntrospection::introspect(
    Engine&, const introspection::TrackedIntrospector& i) const {
  // Copies the anchor out of the introspector, so the output does not depend on its storage. An
  // empty result means that no anchor is assigned to the location, which decide treats as a
  // failure.
  const std::string* a = introspection::tracked::link_anchor(i, location);
  if (!a) return std::nullopt;
  return *a;
}

diag::SourceDiagnostic LinkAnchorIntrospection::diagnose(
    const introspection::History<Output>& h) const {
  // Names the element as the latest recorded introspector sees it, with "element" as the fallback.
  // The history must have at least one entry, because back() is called on it.
  auto found = h.entries.back().first->query_first(foundations::Selector::location(location));
  std::string name = found ? std::string(found->elem().name()) : std::string("element");
  diag::SourceDiagnostic d = diag::SourceDiagnostic::warning(
      span, fmt::format("link anchor assigned to the destination {} did not stabilize", name));
  // Lists the anchor seen in each recorded step, with a placeholder where there was none, so the
  // user can see how it changed.
  d.hint(
      h.observed("anchors", [](const Output& a) { return a ? *a : std::string("(no anchor)"); }));
  return d;
}

// The span is part of the key, so the same location asked about from two places in the source
// counts as two introspections.
void LinkAnchorIntrospection::hash_fields(lanyx_utils::hash::DynSink& h) const {
  location.hash_into(h);
  h.write_u64(span.raw());
}

std::string LinkAnchorIntrospection::debug() const {
  return fmt::format("LinkAnchorIntrospection({}, {})", location.debug(), span.raw());
}

namespace {
// The decision shared by the early and the late resolver. A null path means that the place lies in
// no document of its own. `fail` receives the message and supplies the return value, so each
// caller chooses whether to keep the reason.
template <class F>
std::optional<ResolvedLink> decide(const lanyx_syntax::VirtualPath* from,
                                   const lanyx_syntax::VirtualPath* to,
                                   std::optional<std::string> anchor, F&& fail) {
  if (!anchor) return fail("failed to determine link anchor");
  // These two checks leave only both paths set or both null, which is why `*to` can be read below
  // once `from` is known to be set.
  if (from && !to) return fail("link destination is not within a document");
  if (!from && to) return fail("failed to resolve cross-link");
  // Both paths null means that neither end has a path of its own, so the link counts as internal,
  // just as it does when the two paths are equal.
  if (!from || *from == *to) return ResolvedLink{ResolvedLink::SameDocument{std::move(*anchor)}};
  return ResolvedLink{ResolvedLink::OtherDocument{*from, *to, std::move(*anchor)}};
}
}  // namespace

// Resolves while introspection is still running: the two paths and the anchor are all asked for
// through the engine, using the location of the link itself for the source side.
diag::StrResult<ResolvedLink> EarlyLinkResolver::resolve(Engine& engine, Location dest) const {
  auto from = introspection::introspect(engine, introspection::PathIntrospection{{link, span}});
  auto to = introspection::introspect(engine, introspection::PathIntrospection{{dest, span}});
  auto anchor = introspection::introspect(engine, LinkAnchorIntrospection{dest, span});
  // The callback stores the reason here. decide comes back empty only after calling it, so the
  // message is set whenever it is used.
  std::string error;
  auto r =
      decide(from ? &*from : nullptr, to ? &*to : nullptr, std::move(anchor), [&](const char* m) {
        error = m;
        return std::optional<ResolvedLink>();
      });
  if (!r) return diag::fail_message(std::move(error));
  return std::move(*r);
}

// Reads the introspector directly and needs no engine. The source path is already stored in the
// resolver, and the reason for a failure is dropped: the caller only sees an empty result.
std::optional<ResolvedLink> LateLinkResolver::resolve(Location dest) const {
  const lanyx_syntax::VirtualPath* to = introspector->path(dest);
  const std::string* anchor = introspector->link_anchor(dest);
  return decide(path ? &*path : nullptr, to,
                anchor ? std::optional<std::string>(*anchor) : std::nullopt,
                [](const char*) { return std::optional<ResolvedLink>(); });
}

// ---- Elements.

namespace {
using foundations::Args;
using foundations::CapabilityEntry;

// No function table is attached; the entry itself is what marks the element as having the
// capability.
constexpr CapabilityEntry kLinkCaps[] = {{&caps::Locatable, nullptr}};
constexpr CapabilityEntry kMarkerCaps[] = {{&caps::Taggable, nullptr}};

// The destination must be parsed first, because it decides whether a body is required. Only a URL
// can supply its own text; labels, positions and locations have to come with a body.
diag::SourceResult<Content> construct_link(Engine&, Args& args) {
  auto dest = args.expect<LinkTarget>("destination");
  if (!dest) return std::move(dest).error();
  LinkElem e;
  if (const Destination* d = dest->dest(); d && d->url()) {
    auto body = args.eat<Content>();
    if (!body) return std::move(body).error();
    // An explicit body wins; without one the text is derived from the URL.
    e.body = *body ? std::move(**body) : body_from_url(d->url()->view());
  } else {
    auto body = args.expect<Content>("body");
    if (!body) return std::move(body).error();
    e.body = std::move(*body);
  }
  // Moved only now because `d` points into `dest` and its URL is still read above.
  e.dest = std::move(*dest);
  return std::move(e).pack();
}

// The cast is unchecked, so T must be the type actually stored in the box. The vtables below
// ensure this by pairing each hash function with its own element.
template <class T>
const T& payload_of(const foundations::content_detail::Header* box) {
  return static_cast<const foundations::content_detail::Inner<T>*>(box)->payload;
}

// Hashes by hand because LinkMarker declares no fields in its vtable. A member added to the struct
// has to be added here and in debug_marker.
lanyx_utils::u128 hash_marker(const foundations::content_detail::Header* box) {
  const auto& m = payload_of<LinkMarker>(box);
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  m.body.hash_dyn(sink);
  lanyx_utils::hash::feed(sink, m.alt);
  return h.finish128();
}
std::string debug_marker(const Content& c, bool pretty) {
  const auto& m = c.payload<LinkMarker>();
  return foundations::elem_impl::debug_struct(
      "LinkMarker", {{"body", m.body.debug(pretty)}, {"alt", foundations::debug_text(m.alt)}},
      pretty);
}
// As for the marker, but with the location fed first, so equal bodies that link to different
// places hash different data.
lanyx_utils::u128 hash_direct(const foundations::content_detail::Header* box) {
  const auto& m = payload_of<DirectLinkElem>(box);
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  m.loc.hash_into(sink);
  m.body.hash_dyn(sink);
  lanyx_utils::hash::feed(sink, m.alt);
  return h.finish128();
}
std::string debug_direct(const Content& c, bool pretty) {
  const auto& m = c.payload<DirectLinkElem>();
  return foundations::elem_impl::debug_struct("DirectLinkElem",
                                              {{"loc", m.loc.debug()},
                                               {"body", m.body.debug(pretty)},
                                               {"alt", foundations::debug_text(m.alt)}},
                                              pretty);
}
}  // namespace

// Construction is custom because the generic field parsing cannot make the body optional depending
// on the kind of destination.
LANYX_ELEMENT_DEFINE(LinkElem, LANYX_LINK_FIELDS)
LANYX_ELEMENT_VTABLE(LinkElem, .name = "link", .title = "Link",
                     .docs = "Links to a URL or a location in the document.", .file = __FILE__,
                     .type_name = "LinkElem", .construct = &construct_link,
                     .set = &foundations::set_nothing, .capabilities = kLinkCaps);

// constinit forces initialization at compile time, so the table is usable from other static
// initializers. The field list is empty, hence the separate hash and debug functions, and the
// Taggable capability is the only one declared.
constinit const foundations::ContentVtable LinkMarker::VTABLE =
    foundations::elem_impl::with_generics<LinkMarker>(
        {}, foundations::ContentVtable{.name = "link-marker",
                                       .title = "Link Marker",
                                       .docs = "Marks content as a link.",
                                       .file = __FILE__,
                                       .type_name = "LinkMarker",
                                       .construct = &foundations::construct_refused,
                                       .set = &foundations::set_nothing,
                                       .capabilities = kMarkerCaps,
                                       .hash = &hash_marker,
                                       .debug = &debug_marker});

// Built like the marker's table but without any declared capabilities.
constinit const foundations::ContentVtable DirectLinkElem::VTABLE =
    foundations::elem_impl::with_generics<DirectLinkElem>(
        {}, foundations::ContentVtable{
                .name = "direct-link",
                .title = "Direct Link",
                .docs = "A link to a location that show rules on links do not restyle.",
                .file = __FILE__,
                .type_name = "DirectLinkElem",
                .construct = &foundations::construct_refused,
                .set = &foundations::set_nothing,
                .hash = &hash_direct,
                .debug = &debug_direct});

}  // namespace lanyx_library::model

// ---- Casts and linked content.

namespace lanyx_library::foundations {

// Describes the accepted types for error messages and documentation; it has to list the same kinds
// that castable and from_value handle.
CastInfo Cast<model::Destination>::input() {
  return CastInfo::type(types::kStr) + CastInfo::type(types::kDict) +
         Cast<introspection::Location>::input();
}
bool Cast<model::Destination>::castable(const Value& v) {
  return Cast<Str>::castable(v) || v.is(Kind::Dict) || Cast<introspection::Location>::castable(v);
}
// Tries string, dictionary and location in turn. Each branch that moves `v` also returns, so the
// final error still sees the original value.
HintedResult<model::Destination> Cast<model::Destination>::from_value(Value v) {
  if (Cast<Str>::castable(v)) {
    Str url = *Cast<Str>::from_value(std::move(v));
    // The limit is in bytes, not characters, and a URL of exactly kMaxUrlBytes is accepted. An
    // empty string is refused as well.
    if (url.view().size() > model::kMaxUrlBytes) return HintedString("URL is too long");
    if (url.view().empty()) return HintedString("URL must not be empty");
    return model::Destination{std::move(url)};
  }
  if (v.is(Kind::Dict)) {
    auto p = Cast<introspection::PagedPosition>::from_value(std::move(v));
    if (!p) return std::move(p).error();
    return model::Destination{*p};
  }
  if (Cast<introspection::Location>::castable(v)) {
    auto loc = Cast<introspection::Location>::from_value(std::move(v));
    if (!loc) return std::move(loc).error();
    return model::Destination{*loc};
  }
  return error(v);
}

CastInfo Cast<model::LinkTarget>::input() {
  return Cast<model::Destination>::input() + CastInfo::type(types::kLabel);
}
bool Cast<model::LinkTarget>::castable(const Value& v) {
  return Cast<model::Destination>::castable(v) || v.is(Kind::Label);
}
// Labels are taken directly; everything else goes through the Destination cast, so its own errors,
// such as the one for an empty URL, reach the user unchanged.
HintedResult<model::LinkTarget> Cast<model::LinkTarget>::from_value(Value v) {
  if (v.is(Kind::Label)) return model::LinkTarget{v.as_label()};
  if (Cast<model::Destination>::castable(v)) {
    auto d = Cast<model::Destination>::from_value(std::move(v));
    if (!d) return std::move(d).error();
    return model::LinkTarget{std::move(*d)};
  }
  return error(v);
}

Content content::linked(Content c, model::Destination dest, std::optional<Str> alt) {
  // The span has to be read before `c` is moved into the marker.
  Span span = c.span();
  Content marker = Content::make(model::LinkMarker{std::move(c), std::move(alt)}).spanned(span);
  // The destination travels as a style around the marker, not inside it, so any content below can
  // find it through LinkElem::current_in. The value is wrapped in an optional because that lookup
  // asks for exactly this type.
  return content::styled(std::move(marker),
                         Style(Property::make(model::LinkElem::VTABLE, model::LinkElem::kCurrent,
                                              std::optional<model::Destination>(std::move(dest)))));
}

}  // namespace lanyx_library::foundations
