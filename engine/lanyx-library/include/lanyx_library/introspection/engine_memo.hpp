// Memoising an introspection computation over the engine's tracked parts.
//
// The counter and state sequences are cached on their own plain key and the
// library (by hash), with the world, the given introspector, the traced span,
// the sink and the route as tracked inputs: a cached sequence is reused
// while every question it asked of them answers alike, and its effects on the
// sink are replayed. The computation runs on an engine rebuilt from those
// parts, whose route extends the caller's without a further nesting level.
#pragma once

#include "lanyx_library/engine.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library::introspection {

template <class R, class Key>
using EngineCache = lanyx_utils::memo::Cache<R, const Key&, const lanyx_utils::hash::LazyHash<Library>&, TrackedWorld,
                                             TrackedIntrospector, TrackedTraced, TrackedSink, TrackedRoute>;

template <class R, class Key>
R memoised(EngineCache<R, Key>& cache, R (*f)(const Key&, Engine&), const Key& key, Engine& engine,
           const TrackedIntrospector& introspector) {
  return cache.call(
      [f](const Key& k, const lanyx_utils::hash::LazyHash<Library>& library, TrackedWorld world,
          TrackedIntrospector i, TrackedTraced traced, TrackedSink sink, TrackedRoute route) {
        Engine inner(world, library, i, traced, sink, Route::extend(route));
        return f(k, inner);
      },
      key, *engine.library, engine.world, introspector, engine.traced, engine.sink, TrackedRoute(engine.route));
}

}  // namespace lanyx_library::introspection
