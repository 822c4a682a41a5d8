// WebAssembly plugins: loading and checking a module, its instances and their
// pool, the byte-buffer call protocol with the host module "lanyx_env", plugin
// function values, and transitions to new plugin states.
#include "lanyx_library/foundations/plugin.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/loading/loading.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo.hpp"
#include "wasm.hpp"

namespace lanyx_library::foundations {

namespace {

using diag::SourceResult;
using diag::StrResult;
using lanyx_syntax::Spanned;
using lanyx_utils::hash::StableHasher;

// ---- The loaded plugin and its states.

// What every state of one loaded plugin shares; immutable.
struct PluginBase {
  // PluginFunc compares and hashes by the content of these bytes, so equal modules loaded
  // separately count as the same plugin.
  Bytes bytes;
  std::shared_ptr<const wasm::Compiled> module;
  std::vector<wasm::Export> exports;
};

// The memory that new instances of a state are restored to.
struct MemorySnapshot {
  // A copy of the whole linear memory, taken by run_transition once the mutating call has
  // succeeded.
  std::vector<uint8_t> memory_bytes;
  uint64_t page_count = 0;
};

// A copy between host and plugin memory that fell outside the memory.
struct MemoryFault {
  // Set by the host functions below and turned into an error message by PluginInstance::call after
  // the plugin has returned.
  uint32_t offset = 0;
  uint32_t length = 0;
  bool is_write = false;
};

// The per-instance state of a call, and the two host functions acting on it.
class CallData final : public wasm::Host {
 public:
  // The buffers of the call in progress. The plugin sees just their lengths as parameters until it
  // asks for the contents.
  std::vector<Bytes> arguments;
  std::vector<uint8_t> output;
  std::optional<MemoryFault> memory_fault;

  void write_args_to_buffer(wasm::MemoryView memory, uint32_t ptr) override {
    // Taking the buffers out means that a second request within the same call copies nothing.
    std::vector<Bytes> args = std::exchange(arguments, {});
    uint64_t offset = ptr;
    for (const Bytes& arg : args) {
      const auto data = arg.view();
      const uint64_t len = data.size();
      // The sum is in 64 bits, so a pointer near 4 GiB cannot wrap round to a small offset. With
      // 65536 bytes of memory, pointer 65530 and two 4-byte arguments, the first ends at 65534 and
      // is copied; the second would end at 65538, so the fault records offset 65534 and length 4.
      // The plugin keeps running after this return.
      if (offset + len > memory.size) {
        memory_fault = MemoryFault{uint32_t(offset), uint32_t(len), true};
        return;
      }
      // An empty buffer may have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (len) std::memcpy(memory.data + offset, data.data(), len);
      offset += len;
    }
  }

  void send_result_to_host(wasm::MemoryView memory, uint32_t ptr, uint32_t len) override {
    // The old buffer is moved out first, so a result sent twice is replaced by the later one, and
    // an out-of-bounds send leaves the output empty.
    std::vector<uint8_t> out = std::exchange(output, {});
    if (uint64_t(ptr) + uint64_t(len) > memory.size) {
      memory_fault = MemoryFault{ptr, len, false};
      return;
    }
    out.assign(memory.data + ptr, memory.data + ptr + len);
    output = std::move(out);
  }
};

// One instantiation of a plugin's module, owned by a pool or by one call.
struct PluginInstance {
  // Declared before the instance: its host functions refer to the call data.
  std::unique_ptr<CallData> data = std::make_unique<CallData>();
  std::unique_ptr<wasm::Instance> instance;

  static StrResult<std::unique_ptr<PluginInstance>> make(const PluginBase& base,
                                                         const MemorySnapshot* snapshot);
  StrResult<Bytes> call(const std::string& name, std::vector<Bytes> args);
};

// Run by run_call between taking an instance and calling into it; null means that there is no
// hook. Atomic because calls may read it from several threads.
std::atomic<void (*)()> g_acquire_hook{nullptr};

// One state of a loaded plugin.
struct Plugin {
  // Empty for a plugin as loaded, whose instances start from the module's own initial memory; set
  // for a state that a transition made.
  std::optional<MemorySnapshot> snapshot;
  // Stands for the history of transitions that led here: zero as loaded, then a hash chained on in
  // run_transition. Together with the bytes it identifies the state without comparing memories.
  u128 state_hash = 0;
  std::shared_ptr<const PluginBase> base;
  // Guards the pool alone, as the other fields are set before the plugin is shared. Both are
  // mutable because functions hold the plugin as const.
  mutable std::mutex lock;
  // Idle instances only: one in use belongs to its call, so no two calls run on the same instance
  // at once. The pool grows when overlapping calls each give an instance back.
  mutable std::vector<std::unique_ptr<PluginInstance>> pool;

  // The most recently returned idle instance, or a new one.
  StrResult<std::unique_ptr<PluginInstance>> acquire() const {
    {
      // The inner block releases the lock before a new instance is made, so slow instantiation
      // does not hold up other threads.
      std::lock_guard guard(lock);
      if (!pool.empty()) {
        auto instance = std::move(pool.back());
        pool.pop_back();
        return instance;
      }
    }
    return PluginInstance::make(*base, snapshot ? &*snapshot : nullptr);
  }
  // For instances whose call succeeded; after a failure the caller drops the instance instead.
  void give_back(std::unique_ptr<PluginInstance> instance) const {
    std::lock_guard guard(lock);
    pool.push_back(std::move(instance));
  }
};

// Instantiates the compiled module against fresh call data and, given a snapshot, grows and
// overwrites the memory to match it. Globals keep the values that instantiation gave them.
StrResult<std::unique_ptr<PluginInstance>> PluginInstance::make(const PluginBase& base,
                                                                const MemorySnapshot* snapshot) {
  auto timing = lanyx_timing::scope("create plugin instance");
  auto out = std::make_unique<PluginInstance>();
  std::string error;
  out->instance = wasm::Instance::create(base.module, *out->data, &error);
  if (!out->instance) return diag::fail_message(std::move(error));
  if (snapshot) {
    auto restoring = lanyx_timing::scope("restore snapshot");
    const uint64_t pages = out->instance->memory_pages();
    // The comparison comes first because the page counts are unsigned and the difference would
    // wrap. A snapshot of 20 pages restored into an instance that starts with 17 grows it by 3.
    if (snapshot->page_count > pages && !out->instance->grow_memory(snapshot->page_count - pages)) {
      return diag::fail_message("the plugin's memory could not be grown to its saved size");
    }
    // The view is taken after growing, so that its size covers the added pages.
    wasm::MemoryView memory = out->instance->memory();
    const size_t n = std::min<uint64_t>(snapshot->memory_bytes.size(), memory.size);
    if (n) std::memcpy(memory.data, snapshot->memory_bytes.data(), n);
  }
  return out;
}

// Checks the signature, passes the argument lengths as parameters, runs the export, and then
// judges the result in order: how the run ended, any copy out of bounds, and last the status
// returned. The argument contents and the result travel through the call data.
StrResult<Bytes> PluginInstance::call(const std::string& name, std::vector<Bytes> args) {
  // Plugin functions are made from the module's function exports only.
  const wasm::Signature sig = instance->signature(name);
  for (wasm::ValType t : sig.params) {
    if (t != wasm::ValType::I32) {
      return diag::fail_message(
          fmt::format("plugin function `{}` has a parameter that is not a 32-bit integer", name));
    }
  }
  if (sig.results.size() != 1 || sig.results[0] != wasm::ValType::I32) {
    return diag::fail_message(
        fmt::format("plugin function `{}` does not return exactly one 32-bit integer", name));
  }
  // One parameter per buffer, each carrying that buffer's length. With one parameter and two
  // buffers the message reads "takes 1 argument, but 2 were given".
  if (sig.params.size() != args.size()) {
    const size_t p = sig.params.size(), a = args.size();
    return diag::fail_message(fmt::format("plugin function takes {} argument{}, but {} {} given", p,
                                          p == 1 ? "" : "s", a, a == 1 ? "was" : "were"));
  }
  std::vector<uint32_t> params;
  params.reserve(args.size());
  // The lengths have to be read before the buffers are moved into the call data.
  for (const Bytes& b : args) params.push_back(uint32_t(b.size()));
  // This also replaces buffers left over from an earlier call on this instance that never asked
  // for them.
  data->arguments = std::move(args);

  wasm::CallResult r = instance->call(name, params);
  if (r.outcome == wasm::CallOutcome::OutOfSteps) {
    return diag::fail_message(fmt::format("plugin function `{}` did not finish within {} steps",
                                          name, wasm::step_budget()));
  }
  if (r.outcome == wasm::CallOutcome::OutOfMemory) {
    // A page is 64 KiB, so a limit of 1024 pages would be reported as 64 MiB.
    return diag::fail_message(
        fmt::format("plugin function `{}` exceeded the memory limit of {} MiB for plugins", name,
                    wasm::kMaxPluginMemoryPages * 64 / 1024));
  }
  if (r.outcome == wasm::CallOutcome::Trapped)
    return diag::fail_message("plugin panicked: " + r.message);
  // Checked before the status, because a host function that faults returns normally and the plugin
  // may go on to report success. The exchange clears the fault for the next call.
  if (auto fault = std::exchange(data->memory_fault, std::nullopt)) {
    const char* kind = fault->is_write ? "write" : "read";
    return diag::fail_message(fmt::format(
        "plugin tried to {} out of bounds: pointer {:#x} is out of bounds for {} of length {}",
        kind, fault->offset, kind, fault->length));
  }
  // Moving the output out keeps it from showing up as the result of a later call. A plugin that
  // returns 0 without sending anything yields empty bytes.
  std::vector<uint8_t> output = std::exchange(data->output, {});
  if (r.status == 0) return Bytes::from(std::move(output));
  if (r.status == 1) {
    Bytes text = Bytes::from(std::move(output));
    // With status 1 the output is the plugin's error message, which has to be valid text to be
    // quoted.
    auto s = bytes::to_str(text);
    if (!s) return diag::fail_message("plugin errored, but did not return a valid error message");
    return diag::fail_message("plugin errored with: " + std::string(s->view()));
  }
  return diag::fail_message("plugin did not respect the protocol");
}

// ---- Plugin function values.

class PluginFunc final : public FuncObject {
 public:
  PluginFunc(std::shared_ptr<const Plugin> plugin, std::string name)
      : plugin_(std::move(plugin)), name_(std::move(name)) {}

  const Plugin& plugin() const { return *plugin_; }
  const std::shared_ptr<const Plugin>& shared_plugin() const { return plugin_; }
  const std::string& export_name() const { return name_; }

  std::optional<std::string_view> name() const override { return name_; }
  std::string repr() const override { return name_; }
  // Compares content rather than addresses: same module bytes, same state, same export. The hash
  // below covers the same three things, so equal functions hash alike.
  bool equals(const Opaque& other) const override {
    const auto* o = dynamic_cast<const PluginFunc*>(&other);
    return o && bytes::equal(plugin_->base->bytes, o->plugin_->base->bytes) &&
           plugin_->state_hash == o->plugin_->state_hash && name_ == o->name_;
  }
  void hash(DynSink& h) const override {
    h.write_u128(plugin_->base->bytes.data->digest());
    h.write_u128(plugin_->state_hash);
    h.write_str(name_);
  }

 private:
  // Shared ownership keeps the state and its pool alive as long as one function of its module is
  // still held.
  std::shared_ptr<const Plugin> plugin_;
  std::string name_;
};

// The module of a plugin state: one function per function export, in
// ascending byte order of the names, bound verbatim.
Module into_module(std::shared_ptr<const Plugin> plugin) {
  std::vector<std::string> names;
  for (const auto& e : plugin->base->exports) {
    if (e.kind == wasm::ExportKind::Func) names.push_back(e.name);
  }
  // Sorting makes the scope's order independent of the order in which the module lists its
  // exports.
  std::sort(names.begin(), names.end());
  Scope scope;
  for (const std::string& name : names) {
    Arc<Opaque> f(new PluginFunc(plugin, name));
    scope.define(name,
                 Value::func(Func::shared(Func::Kind::Plugin, std::move(f), Span::detached())));
  }
  return Module::anonymous(std::move(scope));
}

// A memoised result: a module or the message it failed with.
struct ModuleOrError {
  // Set on success, with the error left empty; otherwise absent, with the error holding the
  // message. Failures are thus ordinary results that the cache can return again.
  std::optional<Module> module;
  std::string error;
};
struct BytesOrError {
  std::optional<Bytes> bytes;
  std::string error;
};

// The memoisation key of a plugin's bytes: their cached content hash.
struct SourceKey {
  Bytes bytes;
  template <class H>
  void hash_into(H& h) const {
    // Bytes without backing data have no digest to ask for, so a fixed word stands in.
    h.write_u128(bytes.data ? bytes.data->digest() : u128(0));
  }
};

// Compiles the module, insists on an exported memory, and instantiates it once before building the
// function scope. It runs behind the cache in plugin_module.
ModuleOrError load_module(SourceKey key) {
  const Bytes& bytes = key.bytes;
  const auto data = bytes.view();
  wasm::CompileResult compiled = wasm::compile(data.data(), data.size());
  if (!compiled.module)
    return {std::nullopt, "failed to load WebAssembly module (" + compiled.error + ")"};
  auto exports = wasm::exports(*compiled.module);
  // Name and kind must both match, so a function that happens to be called "memory" does not
  // count.
  const bool has_memory = std::any_of(exports.begin(), exports.end(), [](const wasm::Export& e) {
    return e.name == "memory" && e.kind == wasm::ExportKind::Memory;
  });
  if (!has_memory) return {std::nullopt, "plugin does not export its memory"};
  auto base = std::make_shared<PluginBase>(
      PluginBase{bytes, std::move(compiled.module), std::move(exports)});
  // Instantiating here reports a module that cannot be instantiated at load time rather than at
  // its first call. The instance is not wasted, as it becomes the first one in the pool.
  auto first = PluginInstance::make(*base, nullptr);
  if (!first) return {std::nullopt, std::move(first).error()};
  auto plugin = std::make_shared<Plugin>();
  plugin->base = std::move(base);
  plugin->pool.push_back(std::move(*first));
  return {into_module(std::move(plugin)), {}};
}

ModuleOrError plugin_module(const Bytes& bytes) {
  // Keyed by content, so loading equal bytes from two places can share one module along with its
  // pool of instances.
  static lanyx_utils::memo::Cache<ModuleOrError, SourceKey> cache("Plugin::module");
  return cache.call(load_module, SourceKey{bytes});
}

// The memoisation key of a call or transition: the function's identity, the
// number of arguments and each argument's content hash.
struct CallKey {
  // Not owned: the function must outlive the call that uses this key. Hashing goes through its
  // content, not this address.
  const PluginFunc* func;
  std::vector<Bytes> args;
  template <class H>
  void hash_into(H& h) const {
    // The function hashes into a DynSink while H may be another type, so it is reduced to a
    // 128-bit digest on its own and that digest is fed to H.
    StableHasher fh;
    lanyx_utils::hash::DynSinkOf<StableHasher> dyn(fh);
    func->hash(dyn);
    h.write_u128(fh.finish128());
    h.write_u64(uint64_t(args.size()));
    for (const Bytes& b : args) h.write_u128(b.data ? b.data->digest() : u128(0));
  }
};

// Does the work of a plain call: takes an instance for itself, runs the export, and returns the
// instance to the pool on success.
BytesOrError run_call(CallKey key) {
  const Plugin& plugin = key.func->plugin();
  auto instance = plugin.acquire();
  if (!instance) return {std::nullopt, std::move(instance).error()};
  if (auto hook = g_acquire_hook.load()) hook();
  auto out = (*instance)->call(key.func->export_name(), std::move(key.args));
  // After a trap or a protocol error the memory may be half changed, so such an instance must not
  // serve another call.
  if (!out) return {std::nullopt, std::move(out).error()};  // the instance is dropped
  // The instance goes back with its memory as the call left it, which is one reason plugin
  // functions must be pure.
  plugin.give_back(std::move(*instance));
  return {std::move(*out), {}};
}

BytesOrError call_memoised(const PluginFunc& f, std::vector<Bytes> args) {
  static lanyx_utils::memo::Cache<BytesOrError, CallKey> cache("PluginFunc::call");
  auto timing = lanyx_timing::scope("call plugin");
  return cache.call(run_call, CallKey{&f, std::move(args)});
}

// Runs the function on an instance of the old state and makes that instance, with a copy of its
// memory, the start of a new state. The old state is left as it was, apart from having one idle
// instance fewer if its pool supplied it.
ModuleOrError run_transition(CallKey key) {
  const PluginFunc& f = *key.func;
  const Plugin& plugin = f.plugin();
  StableHasher sh;
  // Chains on the old state's hash, so order matters: adding "a" and then "b" ends in a different
  // state hash than "b" and then "a". This has to happen before the arguments are moved into the
  // call.
  sh.write_u128(plugin.state_hash);
  sh.write_str(f.export_name());
  sh.write_u64(uint64_t(key.args.size()));
  for (const Bytes& b : key.args) sh.write_u128(b.data ? b.data->digest() : u128(0));
  const u128 new_state = sh.finish128();

  auto instance = plugin.acquire();
  if (!instance) return {std::nullopt, std::move(instance).error()};
  auto out = (*instance)->call(f.export_name(), std::move(key.args));
  if (!out) return {std::nullopt, std::move(out).error()};

  MemorySnapshot snapshot;
  {
    auto saving = lanyx_timing::scope("save snapshot");
    // Fetched after the call, which may itself have grown the memory.
    wasm::MemoryView memory = (*instance)->instance->memory();
    snapshot.memory_bytes.assign(memory.data, memory.data + memory.size);
    // Bytes to pages: with 64 KiB pages the shift is 16, and 131072 bytes give 2 pages.
    snapshot.page_count = memory.size >> (*instance)->instance->page_size_log2();
  }
  auto next = std::make_shared<Plugin>();
  next->snapshot = std::move(snapshot);
  next->state_hash = new_state;
  next->base = plugin.base;
  // The changed instance moves to the new state and is not given back, or calls on the old state
  // would see the change. Further instances of the new state are rebuilt from the snapshot.
  next->pool.push_back(std::move(*instance));
  return {into_module(std::move(next)), {}};
}

ModuleOrError transition_memoised(const PluginFunc& f, std::vector<Bytes> args) {
  // Separate from the cache for calls, since the same function and arguments lead to a module here
  // and to bytes there.
  static lanyx_utils::memo::Cache<ModuleOrError, CallKey> cache("PluginFunc::transition");
  auto timing = lanyx_timing::scope("transition plugin");
  return cache.call(run_transition, CallKey{&f, std::move(args)});
}

// ---- The script functions.

// A plugin function taken from a value, as `plugin.transition` expects it.
struct PluginFuncRef {
  Func func;
  // The unchecked cast relies on Cast<PluginFuncRef>::from_value having let through functions of
  // kind Plugin alone.
  const PluginFunc& get() const { return *static_cast<const PluginFunc*>(func.object()); }
};

}  // namespace

template <>
struct Cast<PluginFuncRef> {
  static CastInfo input() { return CastInfo::type(types::kFunc); }
  static CastInfo output() { return input(); }
  // Accepts whatever casts to a function; the narrower test for a plugin function is made in
  // from_value, which has its own message for it.
  static bool castable(const Value& v) { return Cast<Func>::castable(v); }
  static HintedResult<PluginFuncRef> from_value(Value v) {
    // Types and symbols are let through because they may cast to functions. Other values get an
    // error naming the expected type.
    if (!v.is(Kind::Func) && !v.is(Kind::Type) && !v.is(Kind::Symbol)) return input().error(v);
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return diag::fail(std::move(f).error());
    if (f->kind() != Func::Kind::Plugin)
      return diag::fail(HintedString("expected plugin function"));
    return PluginFuncRef{std::move(*f)};
  }
  static HintedString error(const Value& found) { return input().error(found); }
};

namespace {

SourceResult<Value> plugin(Engine& engine, Spanned<loading::DataSource> source) {
  auto loaded = loading::load(source, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  // Timing starts once the data has been read, so it covers compiling and instantiating but not
  // file access.
  auto timing = lanyx_timing::scope("load plugin");
  ModuleOrError m = plugin_module(loaded->data);
  if (!m.module)
    return diag::Diagnostics{diag::SourceDiagnostic::error(source.span, std::move(m.error))};
  return Value::module(std::move(*m.module));
}

SourceResult<Value> transition(Span call, Spanned<PluginFuncRef> func,
                               std::vector<Bytes> arguments) {
  ModuleOrError m = transition_memoised(func.v.get(), std::move(arguments));
  // A failed transition is reported at the whole call, unlike a failed load, which points at the
  // source argument.
  if (!m.module) return diag::Diagnostics{diag::SourceDiagnostic::error(call, std::move(m.error))};
  return Value::module(std::move(*m.module));
}

constexpr NativeParam kPluginParams[] = {
    native::required("source", "A path to a WebAssembly file or raw WebAssembly bytes."),
};
constexpr NativeParam kTransitionParams[] = {
    native::required("func", "The plugin function to call."),
    native::variadic("arguments", "The byte buffers to call the function with."),
};

CastInfo module_type() { return CastInfo::type(types::kModule); }

constexpr const char* kFile = "foundations/plugin";

}  // namespace

LANYX_NATIVE(
    kTransition, transition, kTransitionParams, .file = kFile, .name = "transition",
    .title = "Transition",
    .docs =
        "Calls a plugin function that has side effects and returns a new module of plugin "
        "functions "
        "that is guaranteed to have observed the results of the mutable call.\n\nCalling an impure "
        "function through a normal call is forbidden: which instance of the plugin a call runs on, "
        "and "
        "whether it runs at all or is answered from earlier results, is not defined, so such a "
        "call "
        "behaves unpredictably. Only changes to the plugin's memory are guaranteed to carry over "
        "into "
        "the new module, not changes to WebAssembly globals.\n\n```example\n#let base = "
        "plugin(\"hello.wasm\")\n"
        "#let mutated = plugin.transition(base.add, bytes(\"hello\"))\n"
        "#str(base.get()) // the old state\n#str(mutated.get()) // sees the addition\n```",
    .qualified_name = "plugin::transition", .build_returns = module_type);

namespace {
// Places the function under `plugin`, so that scripts reach it as `plugin.transition`.
void plugin_scope(Scope& s) { s.define(&kTransition); }
}  // namespace

LANYX_NATIVE(
    kPlugin, plugin, kPluginParams, .file = kFile, .name = "plugin", .title = "Plugin",
    .docs =
        "Loads a WebAssembly module as a module of functions.\n\nEvery function the module exports "
        "becomes a function of the returned module. Plugin functions take and return bytes: the "
        "engine "
        "passes the arguments' lengths as 32-bit integers, the plugin asks for the bytes through "
        "the host "
        "function `wasm_minimal_protocol_write_args_to_buffer` of the module `lanyx_env`, hands "
        "its "
        "result (or, with the status 1, an error message) back through "
        "`wasm_minimal_protocol_send_result_to_host` and returns 0 on success.\n\nPlugin functions "
        "must "
        "be pure: a call with the same arguments may be answered from an earlier result, and calls "
        "may "
        "run on different instances of the module at once. Use `plugin.transition` for functions "
        "with "
        "lasting effects.",
    .qualified_name = "plugin", .build_scope = plugin_scope, .build_returns = module_type);

const NativeFuncData* plugin_function() { return &kPlugin; }

void set_plugin_acquire_hook_for_testing(void (*hook)()) { g_acquire_hook.store(hook); }

// The function must be a plugin function, as the cast is unchecked. Instances in use by a running
// call are not counted.
size_t plugin_pool_size_for_testing(const Func& func) {
  const Plugin& plugin = static_cast<const PluginFunc*>(func.object())->plugin();
  std::lock_guard guard(plugin.lock);
  return plugin.pool.size();
}

SourceResult<Value> call_plugin_func(const Func& func, Args args) {
  auto bytes = args.all<Bytes>();
  if (!bytes) return diag::fail(std::move(bytes).error());
  // The caller must already know that this function is of kind Plugin.
  const auto& f = *static_cast<const PluginFunc*>(func.object());
  BytesOrError out = call_memoised(f, std::move(*bytes));
  if (!out.bytes)
    return diag::Diagnostics{diag::SourceDiagnostic::error(args.span, std::move(out.error))};
  // Arguments left over, such as named ones, are rejected after the call, so an error from the
  // plugin itself is reported first.
  auto done = std::move(args).finish();
  if (!done) return diag::fail(std::move(done).error());
  return Value::bytes(std::move(*out.bytes));
}

}  // namespace lanyx_library::foundations
