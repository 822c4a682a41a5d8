// Tags and the tag element.
#include "lanyx_library/introspection/tag.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"

namespace lanyx_library::introspection {

using namespace foundations;

// An end tag stores its location itself, while a start tag asks its element. If the element has
// none, a default Location is returned, so callers cannot tell the two cases apart by the result.
Location Tag::loc() const {
  if (kind == Kind::End) return location();
  return elem.location().value_or(Location{});
}

void Tag::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The kind goes in first because the two kinds feed different data after it: a start its
  // element, an end its location and key.
  h.write_discriminant(uint64_t(kind));
  if (kind == Kind::Start) {
    elem.hash_into(h);
  } else {
    location().hash_into(h);
    h.write_u128(key());
  }
  h.write_u8(flags.indexed ? 1 : 0);
  h.write_u8(flags.pdf_tagged ? 1 : 0);
}

std::string Tag::debug() const {
  if (kind == Kind::Start) return fmt::format("Start({}, {})", elem.elem().name(), loc().debug());
  return fmt::format("End({})", location().debug());
}
std::string debug_text(const Tag& tag) { return tag.debug(); }

bool operator==(const Tag& a, const Tag& b) {
  if (a.kind != b.kind || a.flags != b.flags) return false;
  // The location is compared in addition to the element, so the starts of two equal elements at
  // different places are different tags.
  if (a.kind == Tag::Kind::Start) return a.elem == b.elem && a.elem.location() == b.elem.location();
  return a.end_ == b.end_;
}

namespace {
u128 hash_tag(const content_detail::Header* box) {
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  // The cast relies on the box holding a TagElem, which is so when the function is reached through
  // this element's own table.
  static_cast<const content_detail::Inner<TagElem>*>(box)->payload.tag.hash_into(sink);
  return h.finish128();
}
std::string debug_tag(const Content& c, bool pretty) {
  return elem_impl::debug_struct("TagElem", {{"tag", c.payload<TagElem>().tag.debug()}}, pretty);
}
bool eq_tag(const Content& a, const Content& b) { return a.payload<TagElem>().tag == b.payload<TagElem>().tag; }
// A tag never carries a label.
constexpr CapabilityEntry kTagCaps[] = {{&caps::LabelSkipped, nullptr}};
}  // namespace

LANYX_ELEMENT_DEFINE(TagElem, LANYX_TAG_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(TagElem, .name = "tag", .title = "Tag", .docs = "An introspection tag.", .file = __FILE__,
                     .type_name = "TagElem", .construct = &construct_refused, .set = &set_nothing,
                     .capabilities = kTagCaps, .hash = &hash_tag, .debug = &debug_tag, .eq = &eq_tag);

Content TagElem::packed(Tag tag) {
  TagElem e;
  e.tag = std::move(tag);
  // Packing comes first because the lifecycle entry is set on the finished Content and not on the
  // TagElem payload.
  Content c = std::move(e).pack();
  c.lifecycle_insert(0);
  return c;
}

}  // namespace lanyx_library::introspection
