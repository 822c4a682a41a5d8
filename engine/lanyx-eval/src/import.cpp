// Imports and includes.
#include "rules.hpp"

namespace lanyx_eval {

// Files and packages are reached through the world, which the engine does
// not have yet: until it does, only values that are already modules,
// functions or types can be imported.
SourceResult<Value> eval_import(Vm& vm, const ast::ModuleImport& import) {
  (void)vm;
  return error(import.source().span(), "imports are not supported yet");
}

SourceResult<fd::Content> eval_include(Vm& vm, const ast::ModuleInclude& include) {
  (void)vm;
  return error(include.source().span(), "includes are not supported yet");
}

}  // namespace lanyx_eval
