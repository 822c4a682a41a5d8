// The memoised layout of one paragraph element.
#include "lanyx_library/model/par.hpp"

#include "../cache_names.hpp"
#include "inline_impl.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::inline_ {

namespace {

using lx::TrackedIntrospector;
using lx::TrackedRoute;
using lx::TrackedSink;
using lx::TrackedTraced;
using lx::TrackedWorld;
using lx::introspection::TrackedLocator;

// The paragraph as its layout sees it: everything of the element except the
// location realization gave it. Every paragraph has a location of its own,
// yet its lines do not depend on it (the lines' own elements draw theirs from
// the tracked locator), so two paragraphs with the same body and settings
// share one entry, as the same inline text outside a paragraph element does.
template <class H>
void hash_unlocated(H& h, const Content& elem) {
  elem.elem().hash_into(h);
  h.write_u64(elem.label_word());
  h.write_u64(elem.lifecycle_word());
  auto words = elem.lifecycle_overflow();
  h.write_usize(words.size());
  for (uint64_t w : words) h.write_u64(w);
  h.write_u128(elem.payload_hash());
  h.write_u64(elem.span().raw());
}

// The plain arguments, hashed into the cache key.
struct ParCall {
  const Content* elem;
  const StyleChain* styles;
  Size region;
  bool expand;
  ParPosition position;
  template <class H>
  void hash_into(H& h) const {
    hash_unlocated(h, *elem);
    lanyx_utils::hash::DynSinkOf<H> dyn(h);
    styles->hash_into(dyn);
    region.x.hash_into(h);
    region.y.hash_into(h);
    h.write_u8(expand ? 1 : 0);
    h.write_u8(uint8_t(position));
  }
};

lx::diag::SourceResult<Fragment> layout_par_memoized(const ParCall& call,
                                                     const lx::LazyLibrary& library,
                                                     TrackedWorld world,
                                                     TrackedIntrospector introspector,
                                                     TrackedTraced traced, TrackedSink sink,
                                                     TrackedRoute route, TrackedLocator locator) {
  Engine engine(world, library, introspector, traced, sink, lx::Route::extend(route));
  lx::introspection::LocatorLink link = lx::introspection::LocatorLink::outer(locator);
  lx::introspection::SplitLocator split = lx::introspection::Locator(0, &link).split();
  const auto& routines = engine.routines();
  if (!routines.realize)
    lanyx_utils::panic("paragraph layout needs realization in the routines table");
  lx::realize::Arenas arenas;
  const Content& body = call.elem->payload<lx::model::ParElem>().body;
  auto pairs = routines.realize(lx::realize::RealizeKind::paragraph(), engine, split, arenas, body,
                                *call.styles);
  if (!pairs.ok()) return lanyx_base::fail(std::move(pairs).error());
  ParConfigBase base = base_from_par(call.elem->payload<lx::model::ParElem>(), *call.styles);
  return layout_inline_impl(engine, *pairs, split, *call.styles, call.region, call.expand,
                            call.position, base);
}

}  // namespace

lx::diag::SourceResult<Fragment> layout_par_impl(const Content& elem, Engine& engine,
                                                 const lx::introspection::Locator& locator,
                                                 const StyleChain& styles, Size region, bool expand,
                                                 ParPosition position) {
  static lanyx_utils::memo::Cache<lx::diag::SourceResult<Fragment>, const ParCall&,
                                  const lx::LazyLibrary&, TrackedWorld, TrackedIntrospector,
                                  TrackedTraced, TrackedSink, TrackedRoute, TrackedLocator>
      cache(cache_names::kParagraph);
  ParCall call{&elem, &styles, region, expand, position};
  return cache.call(&layout_par_memoized, call, *engine.library, engine.world,
                    engine.introspector(), engine.traced, engine.sink, TrackedRoute(engine.route),
                    TrackedLocator(locator));
}

}  // namespace lanyx_layout::inline_
