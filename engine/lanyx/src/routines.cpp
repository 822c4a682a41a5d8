// The routines table: how the library reaches evaluation, realization,
// layout and the HTML target. Each slot is filled here by the library that
// provides it; a slot whose provider is not built yet stays empty, and its
// place is marked "SLOT:".
#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_html/html.hpp"
#include "lanyx_html/rules.hpp"
#include "lanyx_layout/flow.hpp"
#include "lanyx_layout/rules.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_realize/realize.hpp"

namespace lanyx {

namespace {

// Slot 0: the built-in show rules of the foundations and introspection
// elements, then the paged layout rules, then the HTML rules.
lanyx_library::foundations::NativeRuleMap native_rules() {
  auto rules = lanyx_library::foundations::NativeRuleMap::make();
  lanyx_layout::rules::register_rules(rules);
  lanyx_html::rules::register_rules(rules);
  return rules;
}

}  // namespace

const lanyx_library::Routines& ROUTINES() {
  static const lanyx_library::Routines routines = [] {
    lanyx_library::Routines r;
    r.native_rules = native_rules;
    r.eval_string = lanyx_eval::routines().eval_string;
    r.eval_closure = lanyx_eval::routines().eval_closure;
    r.realize = lanyx_library::realize::realize;
    r.layout_frame = &lanyx_layout::flow::layout_frame;
    r.html_module = &lanyx_html::module;
    r.html_mathml_body = &lanyx_html::html_mathml_body;
    r.html_span_filled = &lanyx_html::html_span_filled;
    return r;
  }();
  return routines;
}

}  // namespace lanyx
