// The spacing amount and the `h` and `v` elements.
#include "lanyx_library/layout/spacing.hpp"

#include <mutex>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/layout/values.hpp"

namespace lanyx_library::foundations {

// Converts spacing amounts between script values and a type that holds either a relative length or
// a fraction, and defines the two spacing elements. The casts read script input into that type,
// and into_value turns it back for scripts. The vertical element also carries an `attach` flag,
// which its constructor and set rule force to false, so that only native code can turn it on. Its
// own hash and debug functions take that flag into account.
CastInfo Cast<layout::Spacing>::input() {
  return CastInfo::type(types::kRelative) + CastInfo::type(types::kFraction);
}
bool Cast<layout::Spacing>::castable(const Value& v) {
  return Cast<Rel>::castable(v) || v.is(Kind::Fraction);
}
HintedResult<layout::Spacing> Cast<layout::Spacing>::from_value(Value v) {
  // Fractions are taken out first, since Cast<Rel> accepts only lengths, ratios and relative
  // lengths.
  if (v.is(Kind::Fraction)) return layout::Spacing::fr(v.as_fraction());
  if (!Cast<Rel>::castable(v)) return error(v);
  // The cast widens its input, so 2pt arrives as 0% + 2pt and 50% as 50% + 0pt.
  auto r = Cast<Rel>::from_value(std::move(v));
  if (!r) return std::move(r).error();
  return layout::Spacing::rel(*r);
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::layout {

using foundations::Content;
using foundations::StyleChain;
using foundations::Value;

// Returns the narrowest kind that holds the amount: 0% + 2pt becomes a length, 50% + 0pt a ratio,
// and only a real mix stays relative. The ratio is tested first, so an amount that is zero in both
// parts becomes the length 0pt.
Value into_value(const Spacing& s) {
  if (const Fr* f = s.as_fr()) return Value::fraction(*f);
  const Rel<Length>& r = *s.as_rel();
  if (r.rel.is_zero()) return Value::length(r.abs);
  if (r.abs.is_zero()) return Value::ratio(r.rel);
  return Value::relative(r);
}

std::string debug_text(const Spacing& s) {
  if (const Fr* f = s.as_fr()) return "Fr(" + debug(*f) + ")";
  return "Rel(" + debug(*s.as_rel()) + ")";
}

LANYX_ELEMENT_DEFINE(HElem, LANYX_H_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    HElem, .name = "h", .title = "Spacing (H)",
    .docs =
        "Inserts horizontal spacing into a paragraph.\n\n"
        "The amount is a relative length, or a fraction of the space left on the line "
        "shared with the other fractional spacing of that line.",
    .file = __FILE__, .type_name = "HElem");

Content HElem::hole() {
  // Built on the first call and shared afterwards; the language guarantees that concurrent first
  // calls run the initialiser only once.
  static const Content shared = [] {
    HElem h;
    h.amount = Spacing::rel(Rel<Length>::zero());
    h.weak.set(true);
    return std::move(h).pack();
  }();
  return shared;
}

namespace {

using namespace foundations;

// The generated readers, with `attach` stored false: no enclosing style can
// make script spacing attached.
SourceResult<Content> construct_v(Engine&, Args& args) {
  auto e = VElem::construct_fields(args);
  if (!e) return std::move(e).error();
  e->attach.set(false);
  return std::move(*e).pack();
}

SourceResult<Styles> set_v(Engine&, Args& args) {
  auto s = VElem::set_fields(args);
  if (!s) return std::move(s).error();
  styles::set(*s, VElem::VTABLE, VElem::kAttach, false);
  return s;
}

// The header must belong to a VElem, since the cast is unchecked. The flag is fed after the
// fields, so two elements that differ only in `attach` hash differently.
u128 hash_v(const content_detail::Header* h) {
  const VElem& e = static_cast<const content_detail::Inner<VElem>*>(h)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  VElem::hash_fields(e, sink);
  lanyx_utils::hash::feed(sink, e.attach);
  return hasher.finish128();
}

std::string debug_v(const Content& c, bool pretty) {
  const VElem& e = c.payload<VElem>();
  return elem_impl::debug_struct("VElem",
                                 {{"amount", debug_text(e.amount)},
                                  {"weak", debug_text(e.weak)},
                                  {"attach", debug_text(e.attach)}},
                                 pretty);
}

}  // namespace

LANYX_ELEMENT_DEFINE(VElem, LANYX_V_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(
    VElem, .name = "v", .title = "Spacing (V)",
    .docs =
        "Inserts vertical spacing into a flow of blocks.\n\n"
        "The amount is a relative length, or a fraction of the space left in the region "
        "shared with the other fractional spacing of that region.",
    .file = __FILE__, .type_name = "VElem", .construct = &construct_v, .set = &set_v,
    .hash = &hash_v, .debug = &debug_v);

// A value stored on the element wins over the style chain, and false is the answer when neither
// has one.
bool VElem::get_attach(const StyleChain& styles) const {
  if (attach.is_set()) return *attach.local();
  if (const bool* v = styles.find_as<bool>(VTABLE, kAttach)) return *v;
  return false;
}

}  // namespace lanyx_library::layout
