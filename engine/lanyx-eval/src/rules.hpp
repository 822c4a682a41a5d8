// Set, show and context rules, imports and includes.
#pragma once

#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/styles.hpp"
#include "vm.hpp"

namespace lanyx_eval {

SourceResult<fd::Styles> eval_set_rule(Vm& vm, const ast::SetRule& rule);
SourceResult<fd::Recipe> eval_show_rule(Vm& vm, const ast::ShowRule& rule);
// Styles the rest of a sequence with a show rule's recipe.
SourceResult<fd::Content> apply_recipe(Vm& vm, fd::Content content, fd::Recipe recipe);
fd::Content eval_contextual(Vm& vm, const ast::Contextual& ctx);

SourceResult<Value> eval_import(Vm& vm, const ast::ModuleImport& import);
SourceResult<fd::Content> eval_include(Vm& vm, const ast::ModuleInclude& include);

}  // namespace lanyx_eval
