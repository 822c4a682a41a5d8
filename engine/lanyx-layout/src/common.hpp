// Names and small helpers every layouter of this library uses: the geometry
// vocabulary, resolving lengths against the text size, the text direction,
// and the fit tolerance.
#pragma once

#include <algorithm>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/layout/regions.hpp"
#include "lanyx_library/layout/units.hpp"

namespace lanyx_layout {

using u128 = unsigned __int128;

// Feeds realized (content, styles) pairs into a memo key: their count, then
// each content's hash and its styles' hash.
template <class H, class Pairs>
void hash_pairs(H& h, const Pairs& pairs) {
  h.write_usize(pairs.size());
  for (const auto& p : pairs) {
    p.content->hash_into(h);
    h.write_u128(p.styles.hash());
  }
}

namespace diag = lanyx_library::diag;
namespace fnd = lanyx_library::foundations;
namespace lay = lanyx_library::layout;
using fnd::Content;
using fnd::StyleChain;
using lanyx_library::Engine;
using lay::Abs;
using lay::Axes;
using lay::Dir;
using lay::FixedAlignment;
using lay::Fr;
using lay::Fragment;
using lay::Frame;
using lay::Length;
using lay::Point;
using lay::Ratio;
using lay::Region;
using lay::Regions;
using lay::Rel;
using lay::Size;

// Heights fit when they exceed the free height by at most this many raw
// units; lengths that went through sums and differences are rarely exact.
inline constexpr double kEpsilon = 1e-4;
inline bool fits(Abs height, Abs free) { return height.get() <= free.get() + kEpsilon; }

// Whether a region after the first has a height for which `p` holds.
template <class P>
bool any_ahead(const Regions& regions, P p) {
  return (regions.last && p(*regions.last)) || std::any_of(regions.backlog.begin(), regions.backlog.end(), p);
}
// Whether a region after the first is taller than `than`.
inline bool taller_ahead(const Regions& regions, Abs than) {
  return any_ahead(regions, [&](Abs h) { return h.get() > than.get() + kEpsilon; });
}

// The text size of a chain: the base of every font-relative length.
Abs text_size(const StyleChain& styles);
// Absolute part plus the em part at the chain's text size.
Abs resolve(const Length& length, const StyleChain& styles);
Rel<Abs> resolve(const Rel<Length>& rel, const StyleChain& styles);
// The text direction: `dir` when set, else the direction of `lang`.
Dir text_dir(const StyleChain& styles);
// The folded alignment in force, resolved against the text direction.
Axes<FixedAlignment> resolved_align(const StyleChain& styles);

// The paragraph spacing and leading in force, resolved against the text size.
Abs par_spacing_in(const StyleChain& styles);
Abs par_leading_in(const StyleChain& styles);

// The key of sub-locators that stand for no element: the hash of no input.
u128 unit_key();

// Zero for results that are not a number.
inline Abs nan_zero(Abs a) { return std::isnan(a.get()) ? Abs() : a; }

}  // namespace lanyx_layout
