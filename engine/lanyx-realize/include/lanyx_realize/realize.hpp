// Realization: turns content into the flat list of (content, style chain)
// pairs that a layouter consumes.
//
// On the way it applies show rules (the user's recipes, then each element's
// built-in rule for the output target), runs every element's lifecycle the
// first time it is seen (location, show-set styles, synthesized and
// materialized fields, start and end tags), drops what does not survive at
// block level, and gathers runs of elements into paragraphs, lists,
// enumerations, term lists, citation groups and text runs, on which
// regular-expression show rules are matched.
//
// The library reaches this only through the routines table's `realize` slot.
// A run is single-threaded. Everything it creates lives in the caller's
// `Arenas`, which must outlive the returned pairs: the pairs point into them
// and into the given content.
//
// Failures: errors of a user's show rule are delayed into the engine's sink
// and the element shows as nothing; errors of synthesis, of regular-expression
// rules, of the show-rule depth limit and of style checks end the run.
#pragma once

#include <cstdint>
#include <vector>

#include "lanyx_library/arenas.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/styles.hpp"
#include "lanyx_library/realize.hpp"

namespace lanyx_library::introspection {
class SplitLocator;
}

namespace lanyx_library::realize {

using foundations::Content;
using foundations::StyleChain;
using foundations::Styles;

diag::SourceResult<std::vector<Pair>> realize(const RealizeKind& kind, Engine& engine,
                                              introspection::SplitLocator& locator, Arenas& arenas,
                                              const Content& content, const StyleChain& styles);

}  // namespace lanyx_library::realize
