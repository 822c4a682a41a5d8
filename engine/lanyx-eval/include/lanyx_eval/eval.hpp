// The evaluator: turns parsed markup, math and code into values and content.
//
// `eval` evaluates a source file into a module; `eval_string` evaluates a
// text in one syntax mode with extra bindings; `routines` gives the table
// through which the library reaches evaluation (closure calls and strings).
// Evaluation runs on the calling thread; deeply nested calls continue on
// fresh stack segments, so the documented depth limits, not the thread's
// stack, bound recursion.
#pragma once

#include <string_view>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_syntax/kind.hpp"
#include "lanyx_syntax/source.hpp"

namespace lanyx_eval {

// Evaluates a whole file into a module named after its file stem, one route
// level deeper than `route` and marked as evaluating that file. Syntax
// warnings go to the sink; syntax errors (unless a span of the file is
// traced), evaluation errors and flow events left pending fail it.
// Memoised on the library and the source; the world, traced span and route
// are tracked, and the sink's changes are replayed on a cached result. The
// file must not be on the route already (imports check that first).
lanyx_library::diag::SourceResult<lanyx_library::foundations::Module> eval(
    lanyx_library::TrackedWorld world, const lanyx_library::LazyLibrary& library, lanyx_library::TrackedTraced traced,
    lanyx_library::TrackedSink sink, lanyx_library::TrackedRoute route, const lanyx_syntax::Source& source);
// The same over the parts of `engine` (whose library it is).
lanyx_library::diag::SourceResult<lanyx_library::foundations::Module> eval(lanyx_library::Engine& engine,
                                                                           const lanyx_library::Library& library,
                                                                           const lanyx_syntax::Source& source);

// Evaluates `text` in `mode`, with `scope` between its own bindings and the
// library. `spans` gives the parsed tree its spans: a uniform detached span
// keeps them as parsed, any other uniform span is given to every node, and a
// mapped mode points every node at the bytes its text came from in a file
// (failing at the mode's span when the mapper covers less than the text).
// The text starts its own count of call depth. Memoised like `eval`, on the
// library, text, span mode, syntax mode and scope.
lanyx_library::diag::SourceResult<lanyx_library::foundations::Value> eval_string(
    lanyx_library::Engine& engine, std::string_view text, const lanyx_library::routines::SpanMode& spans,
    lanyx_syntax::SyntaxMode mode, lanyx_library::foundations::Scope scope);

// Drops every memoised evaluation: files, strings and closure calls. For a
// compile that no later compile follows, once its content is made: a
// closure called again while laying it out is evaluated again.
void drop_evaluation_caches();

// Whether closure calls are memoised (on by default). A compile that no later
// compile follows turns it off once its content is made: the closures its
// layout calls (show rules, context blocks: one call for every message of a
// transcript) mostly run once in each attempt, whose introspector they ask,
// and their entries were dropped with the attempt after holding a fortieth of
// a long transcript's peak memory. A closure called again in the same attempt
// (its block laid out anew as its page breaks) runs again. For every compile
// in the process until turned on again.
void memoise_closure_calls(bool on);
// How many closure calls ran without their memo cache since the process
// started; tests of the setting read it.
size_t closure_calls_made_directly();

// The evaluator's slots of the routines table.
const lanyx_library::Routines& routines();

}  // namespace lanyx_eval
