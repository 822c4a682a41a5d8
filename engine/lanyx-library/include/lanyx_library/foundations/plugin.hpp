// WebAssembly plugins: the built-in `plugin`, which turns a module's function
// exports into script functions, and `plugin.transition`. Plugins exchange
// nothing but byte buffers with the engine; each call runs on an instance of
// its own, taken from a pool, and is memoised on the plugin's state and the
// argument bytes.
#pragma once

#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/func.hpp"

namespace lanyx_library::foundations {

// The native function `plugin`, with `transition` in its scope.
const NativeFuncData* plugin_function();

// Calls a function value of the plugin kind: the positional arguments must
// be bytes; the result is the bytes the plugin sent back.
diag::SourceResult<Value> call_plugin_func(const Func& func, Args args);

// For tests: `hook` runs on the calling thread each time a call has taken its
// instance, before the instance runs (null: none). Set while no call runs.
void set_plugin_acquire_hook_for_testing(void (*hook)());
// For tests: the idle instances pooled for the state of the plugin function.
size_t plugin_pool_size_for_testing(const Func& func);

}  // namespace lanyx_library::foundations
