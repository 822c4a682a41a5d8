// The WebAssembly interpreter as plugins use it: compiling and validating a
// module, instantiating it with the host's two protocol functions, calling an
// export under a step budget and reading and writing the exported memory.
//
// The interpreter's own headers do not compile as C++20, so this header is
// the whole interface: plain types only, and its implementation is the one
// file of the library built as C++17.
//
// A plugin is untrusted code. Every module is instrumented when it is
// compiled: each function entry and each loop iteration spends one step of a
// budget that is refilled before every call, so a plugin that never returns
// stops with `CallOutcome::OutOfSteps`; and every memory is capped at
// `kMaxPluginMemoryPages`: growing past it stops the call with
// `CallOutcome::OutOfMemory` (a module's own smaller maximum keeps the usual
// failed-grow result of -1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lanyx_library::wasm {

// Steps (function entries and loop iterations) one call may spend.
inline constexpr uint64_t kPluginStepBudget = 50'000'000;
// Pages of 64 KiB a plugin's memory may grow to: 256 MiB.
inline constexpr uint64_t kMaxPluginMemoryPages = 4096;

// Overrides the step budget for the rest of the process (0 restores the
// default); tests use it to stop endless loops quickly.
void set_step_budget_for_testing(uint64_t steps);
uint64_t step_budget();

enum class ExportKind { Func, Memory, Other };
struct Export {
  std::string name;
  ExportKind kind;
};

// A compiled and validated module. Immutable; shared by every instance.
class Compiled;

struct CompileResult {
  std::shared_ptr<const Compiled> module;  // null on failure
  std::string error;                       // the interpreter's text
};
CompileResult compile(const uint8_t* data, size_t size);

// The module's exports in the order of its export section.
std::vector<Export> exports(const Compiled& module);

// The memory a host function reads and writes: the instance's export
// "memory", or empty when it has none.
struct MemoryView {
  uint8_t* data = nullptr;
  uint64_t size = 0;
};

// What the two protocol functions of the host module "lanyx_env" do; one per
// instance, called on the thread that runs the instance.
class Host {
 public:
  virtual ~Host() = default;
  virtual void write_args_to_buffer(MemoryView memory, uint32_t ptr) = 0;
  virtual void send_result_to_host(MemoryView memory, uint32_t ptr, uint32_t len) = 0;
};

enum class ValType { I32, Other };
struct Signature {
  std::vector<ValType> params;
  std::vector<ValType> results;
};

enum class CallOutcome {
  Returned,     // `status` holds the function's one i32 result
  Trapped,      // `message` holds the interpreter's description
  OutOfSteps,   // the step budget ran out
  OutOfMemory,  // growing the memory past the plugin cap was refused
};
struct CallResult {
  CallOutcome outcome = CallOutcome::Returned;
  int32_t status = 0;
  std::string message;
};

class Instance {
 public:
  // Instantiates the module in a store of its own: imports are resolved
  // against the two host functions (any other import, or one of them with
  // another signature, fails), segments are applied and the start function
  // runs, with the step budget and the memory cap of a call. On failure
  // returns null with the interpreter's text in `error`, or a message naming
  // the start function when it ran out of steps or memory.
  static std::unique_ptr<Instance> create(std::shared_ptr<const Compiled> module, Host& host,
                                          std::string* error);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The signature of the function export `name`, which must be one of the
  // module's function exports.
  Signature signature(const std::string& name) const;
  // Calls the function export `name` (one of the module's function exports)
  // with i32 parameters and one i32 result, with the step budget refilled.
  CallResult call(const std::string& name, const std::vector<uint32_t>& params);

  MemoryView memory();
  uint64_t memory_pages() const;
  unsigned page_size_log2() const;
  // Grows the exported memory by `pages`; false when it cannot grow.
  bool grow_memory(uint64_t pages);

  struct State;

 private:
  explicit Instance(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lanyx_library::wasm
