// The link element and link marker (stand-ins, see the header).
#include "lanyx_library/foundations/link_elems.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/style.hpp"

namespace lanyx_library::foundations {

namespace {
// Makes content into a link by wrapping it in a LinkMarker and styling that marker with the
// destination. The marker itself holds only the alternative text and the body, so the target has
// to be read from the style property of LinkElem. LinkMarker has a vtable written by hand, with
// its own hash and debug functions.
constexpr CapabilityEntry kLinkCaps[] = {{&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}};

// The cast is valid only for a box whose payload is a LinkMarker, which holds when it is reached
// through that type's vtable. The alternative text is fed before the body, and changing that order
// changes the hashes.
lanyx_utils::u128 hash_marker(const content_detail::Header* box) {
  const auto& m = static_cast<const content_detail::Inner<LinkMarker>*>(box)->payload;
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  lanyx_utils::hash::feed(sink, m.alt);
  m.body.hash_dyn(sink);
  return h.finish128();
}
std::string debug_marker(const Content& c, bool pretty) {
  const auto& m = c.payload<LinkMarker>();
  return elem_impl::debug_struct("LinkMarker", {{"alt", debug_text(m.alt)}, {"body", m.body.debug(pretty)}}, pretty);
}
}  // namespace

LANYX_ELEMENT_DEFINE(LinkElem, LANYX_LINK_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(LinkElem, .name = "link", .title = "Link", .docs = "Links to a URL or a location in the document.",
                     .file = __FILE__, .type_name = "LinkElem", .capabilities = kLinkCaps);

constinit const ContentVtable LinkMarker::VTABLE = elem_impl::with_generics<LinkMarker>(
    {}, ContentVtable{.name = "link-marker",
                      .title = "Link Marker",
                      .docs = "Marks content as a link.",
                      .file = __FILE__,
                      .type_name = "LinkMarker",
                      .construct = &construct_refused,
                      .set = &set_nothing,
                      .hash = &hash_marker,
                      .debug = &debug_marker});

Content content::linked(Content c, model::Destination dest, std::optional<Str> alt) {
  // The span must be read before c is moved into the marker; the marker then carries the same
  // source position as the content it wraps.
  Span span = c.span();
  Content marker = Content::make(LinkMarker{std::move(alt), std::move(c)}).spanned(span);
  return content::styled(std::move(marker),
                         Style(Property::make(LinkElem::VTABLE, LinkElem::kCurrent,
                                              std::optional<model::Destination>(std::move(dest)))));
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::model {
// A position shows just its page number, and the remaining kind of target shows no detail.
std::string debug_text(const Destination& d) {
  if (auto* url = std::get_if<0>(&d.target)) return "Url(" + foundations::repr_str(url->view()) + ")";
  if (auto* pos = std::get_if<1>(&d.target)) return fmt::format("Position(page: {})", pos->page);
  return "Location(..)";
}
}  // namespace lanyx_library::model
