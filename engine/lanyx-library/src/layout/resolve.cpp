// Lengths and alignments resolved against the text properties of a chain.
#include "lanyx_library/layout/resolve.hpp"

#include "lanyx_library/text/settings.hpp"

namespace lanyx_library::layout {

// Turns font-relative values into absolute ones by reading the style chain. A length adds its
// absolute part to its resolved em part, and a zero em returns before the text size is looked up.
// Alignments take the text direction from the same chain and hand it to the overloads that need
// one.
Abs resolve(Em em, const foundations::StyleChain& styles) {
  if (em.is_zero()) return Abs::zero();
  return em.at(text::resolved_size(styles));
}

Abs resolve(const Length& length, const foundations::StyleChain& styles) {
  return length.abs + resolve(length.em, styles);
}

// The ratio stays unresolved because its whole is not known here: 50% + 1em at a text size of 10pt
// becomes 50% + 10pt.
Rel<Abs> resolve(const Rel<Length>& rel, const foundations::StyleChain& styles) {
  return {rel.rel, resolve(rel.abs, styles)};
}

Dir text_dir(const foundations::StyleChain& styles) { return text::resolved_dir(styles); }

Axes<FixedAlignment> resolve(Alignment a, const foundations::StyleChain& styles) {
  return resolve(a, text_dir(styles));
}
FixedAlignment resolve(HAlignment h, const foundations::StyleChain& styles) {
  return resolve(h, text_dir(styles));
}
FixedAlignment resolve(OuterHAlignment h, const foundations::StyleChain& styles) {
  return resolve(h, text_dir(styles));
}

}  // namespace lanyx_library::layout
