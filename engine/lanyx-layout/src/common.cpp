#include "common.hpp"

#include "lanyx_library/layout/align_elem.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/settings.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_layout {

u128 unit_key() {
  // Asked for by every flow and paragraph several times over: the hash of
  // no input is the same each time, so it is taken once.
  static const u128 key = lanyx_utils::hash::StableHasher().finish128();
  return key;
}

Abs par_spacing_in(const StyleChain& styles) {
  return resolve(lanyx_library::model::ParElem::spacing_in(styles), styles);
}
Abs par_leading_in(const StyleChain& styles) {
  return resolve(lanyx_library::model::ParElem::leading_in(styles), styles);
}

Abs text_size(const StyleChain& styles) {
  return lanyx_library::text::resolved_size(styles);
}

Abs resolve(const Length& length, const StyleChain& styles) {
  if (length.em.is_zero()) return length.abs;
  return nan_zero(length.abs + length.em.at(text_size(styles)));
}

Rel<Abs> resolve(const Rel<Length>& rel, const StyleChain& styles) {
  return {rel.rel, resolve(rel.abs, styles)};
}

Dir text_dir(const StyleChain& styles) {
  using lanyx_library::text::TextElem;
  if (auto d = TextElem::dir_in(styles).v) return *d;
  return TextElem::lang_in(styles).dir();
}

Axes<FixedAlignment> resolved_align(const StyleChain& styles) {
  return lay::resolve(lay::AlignElem::alignment_in(styles), text_dir(styles));
}

}  // namespace lanyx_layout
