// The counter as scripts use it: reading, displaying, stepping and updating,
// and `display_at`, through which elements print their numbers. Every value
// read here goes through a counter record, so each reading is remembered and
// checked for convergence.
#pragma once

#include "lanyx_library/introspection/counter_sequence.hpp"

namespace lanyx_library::introspection {

diag::SourceResult<CounterState> counter_get(const Counter& c, Engine& engine,
                                             const foundations::TrackedContext& context, Span span);
diag::SourceResult<CounterState> counter_at(const Counter& c, Engine& engine,
                                            const foundations::TrackedContext& context, Span span,
                                            const foundations::LocatableSelector& selector);
diag::SourceResult<CounterState> counter_final(const Counter& c, Engine& engine,
                                               const foundations::TrackedContext& context, Span span);
// With numbering auto: the page's numbering for the page counter; for the
// counter of headings, figures, equations or footnotes the numbering of the
// element at the location, else the kind's numbering in the styles; "1.1"
// otherwise, and wherever the context has no styles.
diag::SourceResult<foundations::Value> counter_display(const Counter& c, Engine& engine,
                                                       const foundations::TrackedContext& context, Span span,
                                                       foundations::Smart<model::Numbering> numbering,
                                                       std::optional<foundations::LocatableSelector> at, bool both);
// The value at a known location, shown with a given numbering.
diag::SourceResult<foundations::Content> counter_display_at(const Counter& c, Engine& engine, Location loc,
                                                            const foundations::StyleChain* styles,
                                                            const model::Numbering& numbering, Span span);

// The show rule of the counter display element.
diag::SourceResult<foundations::Content> counter_display_rule(const foundations::Content& elem, Engine& engine,
                                                              const foundations::StyleChain& styles);

const foundations::NativeFuncData* counter_constructor();
void counter_scope(foundations::Scope& scope);

}  // namespace lanyx_library::introspection
