// The WebAssembly interpreter layer over wabt's interpreter (built as C++17:
// wabt's headers are not valid C++20).
#include "wasm.hpp"

#include <wabt/binary-reader-ir.h>
#include <wabt/binary-reader.h>
#include <wabt/binary-writer.h>
#include <wabt/error-formatter.h>
#include <wabt/interp/binary-reader-interp.h>
#include <wabt/interp/interp.h>
#include <wabt/ir.h>
#include <wabt/stream.h>

#include <atomic>
#include <unordered_map>

namespace lanyx_library::wasm {

namespace {

namespace wi = wabt::interp;

// Zero means that no budget was set, and `step_budget` then uses `kPluginStepBudget`. It is atomic
// because it is shared by the whole process.
std::atomic<uint64_t> g_step_budget{0};

// `create` compares these names exactly with a plugin's imports, so changing one makes the plugins
// that import it fail to load.
constexpr const char* kHostModule = "lanyx_env";
constexpr const char* kWriteArgs = "wasm_minimal_protocol_write_args_to_buffer";
constexpr const char* kSendResult = "wasm_minimal_protocol_send_result_to_host";

// The result is never empty: trailing line ends and spaces are cut, and if nothing is left the
// fallback text is used.
std::string errors_text(const wabt::Errors& errors) {
  std::string text = wabt::FormatErrorsToString(errors, wabt::Location::Type::Binary);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "invalid module" : text;
}

// The same options serve the first check, the rewriting and the final read, so the three agree on
// what they accept. A broken custom section does not reject a module.
wabt::ReadBinaryOptions read_options() {
  wabt::ReadBinaryOptions o;
  o.read_debug_names = false;
  o.stop_on_first_error = true;
  o.fail_on_custom_section_error = false;
  return o;
}

// ---- Step metering: one step at each function entry and loop iteration.

// global.get g; i64.eqz; if unreachable end; global.get g; i64.const 1;
// i64.sub; global.set g. Self-contained, so branch depths around it keep
// their meaning.
wabt::ExprList step_check(wabt::Index global) {
  // The counter is tested before it is lowered. With a budget of 3, three checks pass and leave 0,
  // and the fourth traps with the counter still at 0. The host recognises an exhausted budget by
  // that zero.
  wabt::ExprList list;
  list.push_back(std::make_unique<wabt::GlobalGetExpr>(wabt::Var(global, wabt::Location())));
  list.push_back(std::make_unique<wabt::UnaryExpr>(wabt::Opcode::I64Eqz));
  auto stop = std::make_unique<wabt::IfExpr>();
  stop->true_.exprs.push_back(std::make_unique<wabt::UnreachableExpr>());
  list.push_back(std::move(stop));
  list.push_back(std::make_unique<wabt::GlobalGetExpr>(wabt::Var(global, wabt::Location())));
  list.push_back(std::make_unique<wabt::ConstExpr>(wabt::Const::I64(1)));
  list.push_back(std::make_unique<wabt::BinaryExpr>(wabt::Opcode::I64Sub));
  list.push_back(std::make_unique<wabt::GlobalSetExpr>(wabt::Var(global, wabt::Location())));
  return list;
}

// Descends into nested bodies and adds checks at loops only; straight code costs no steps of its
// own. Recursion is bounded by the check that `instrument` puts at each function entry.
void meter(wabt::ExprList& exprs, wabt::Index global) {
  for (wabt::Expr& e : exprs) {
    switch (e.type()) {
      case wabt::ExprType::Block:
        meter(wabt::cast<wabt::BlockExpr>(&e)->block.exprs, global);
        break;
      case wabt::ExprType::Loop: {
        auto& body = wabt::cast<wabt::LoopExpr>(&e)->block.exprs;
        // The body is walked before the check is added, so the walk does not visit the inserted
        // instructions.
        meter(body, global);
        // A branch to a loop lands at the start of its body, so a check placed there is passed on
        // each iteration.
        body.splice(body.begin(), step_check(global));
        break;
      }
      case wabt::ExprType::If: {
        auto* x = wabt::cast<wabt::IfExpr>(&e);
        meter(x->true_.exprs, global);
        meter(x->false_, global);
        break;
      }
      case wabt::ExprType::Try: {
        auto* x = wabt::cast<wabt::TryExpr>(&e);
        meter(x->block.exprs, global);
        for (auto& c : x->catches) meter(c.exprs, global);
        break;
      }
      default:
        break;
    }
  }
}

// Replaces every `memory.grow` of memory 0 with a call of `grow`.
void redirect_grow(wabt::ExprList& exprs, wabt::Index grow) {
  for (auto it = exprs.begin(); it != exprs.end();) {
    wabt::Expr& e = *it;
    switch (e.type()) {
      case wabt::ExprType::MemoryGrow: {
        auto* g = wabt::cast<wabt::MemoryGrowExpr>(&e);
        // Growing another memory is left as it is, because the added function works on memory 0.
        if (g->memidx.is_index() && g->memidx.index() == 0) {
          // Both instructions take one i32 and leave one i32, so the swap keeps the operand stack
          // valid and the code around it unchanged.
          exprs.insert(it, std::make_unique<wabt::CallExpr>(wabt::Var(grow, wabt::Location())));
          // `erase` already returns the following instruction; going on to `++it` would skip it,
          // or step past the end.
          it = exprs.erase(it);
          continue;
        }
        break;
      }
      case wabt::ExprType::Block:
        redirect_grow(wabt::cast<wabt::BlockExpr>(&e)->block.exprs, grow);
        break;
      case wabt::ExprType::Loop:
        redirect_grow(wabt::cast<wabt::LoopExpr>(&e)->block.exprs, grow);
        break;
      case wabt::ExprType::If: {
        auto* x = wabt::cast<wabt::IfExpr>(&e);
        redirect_grow(x->true_.exprs, grow);
        redirect_grow(x->false_, grow);
        break;
      }
      case wabt::ExprType::Try: {
        auto* x = wabt::cast<wabt::TryExpr>(&e);
        redirect_grow(x->block.exprs, grow);
        for (auto& c : x->catches) redirect_grow(c.exprs, grow);
        break;
      }
      default:
        break;
    }
    ++it;
  }
}

template <class T, class... A>
void emit(wabt::ExprList& list, A&&... args) {
  list.push_back(std::make_unique<T>(std::forward<A>(args)...));
}
wabt::Var var(wabt::Index i) { return wabt::Var(i, wabt::Location()); }

// (func (param $delta i32) (result i32) (local $old i32)): memory.grow, and
// when it fails because the plugin cap (not the module's own maximum) is in
// the way, raise the refusal flag and trap, so that the call fails naming the
// limit instead of running on with -1.
void add_grow_function(wabt::Module& module, wabt::Index refused, wabt::Index* index) {
  wabt::FuncSignature sig;
  sig.param_types = {wabt::Type::I32};
  sig.result_types = {wabt::Type::I32};
  // An existing type of this shape is reused. Otherwise one is appended at the end, where it moves
  // no existing type index, and the second lookup finds it.
  wabt::Index type = module.GetFuncTypeIndex(sig);
  if (type == wabt::kInvalidIndex) {
    auto field = std::make_unique<wabt::TypeModuleField>();
    auto ft = std::make_unique<wabt::FuncType>();
    ft->sig = sig;
    field->type = std::move(ft);
    module.AppendField(std::move(field));
    type = module.GetFuncTypeIndex(sig);
  }
  auto field = std::make_unique<wabt::FuncModuleField>();
  wabt::Func& f = field->func;
  f.decl.has_func_type = true;
  f.decl.type_var = var(type);
  f.decl.sig = sig;
  // Parameters and locals share one numbering: 0 is the requested delta, 1 the result of the
  // growth.
  f.local_types.AppendDecl(wabt::Type::I32, 1);
  wabt::ExprList& body = f.exprs;
  emit<wabt::LocalGetExpr>(body, var(0));
  emit<wabt::MemoryGrowExpr>(body, var(0));
  // Tee keeps the result in local 1 and leaves it on the stack for the comparison with -1.
  emit<wabt::LocalTeeExpr>(body, var(1));
  emit<wabt::ConstExpr>(body, wabt::Const::I32(uint32_t(-1)));
  emit<wabt::BinaryExpr>(body, wabt::Opcode::I32Eq);
  auto failed = std::make_unique<wabt::IfExpr>();
  wabt::ExprList& check = failed->true_.exprs;
  // Size and delta are widened to 64 bits before adding. With 2 pages and a delta of 4294967295
  // the sum is 4294967297 and over the limit; in 32 bits it would wrap to 1 and pass.
  emit<wabt::MemorySizeExpr>(check, var(0));
  emit<wabt::ConvertExpr>(check, wabt::Opcode::I64ExtendI32U);
  emit<wabt::LocalGetExpr>(check, var(0));
  emit<wabt::ConvertExpr>(check, wabt::Opcode::I64ExtendI32U);
  emit<wabt::BinaryExpr>(check, wabt::Opcode::I64Add);
  emit<wabt::ConstExpr>(check, wabt::Const::I64(kMaxPluginMemoryPages));
  emit<wabt::BinaryExpr>(check, wabt::Opcode::I64GtU);
  auto over = std::make_unique<wabt::IfExpr>();
  emit<wabt::ConstExpr>(over->true_.exprs, wabt::Const::I32(1));
  // The flag is set before the trap. Globals keep their value after a trap, so the host can still
  // read it and tell this failure from others.
  emit<wabt::GlobalSetExpr>(over->true_.exprs, var(refused));
  emit<wabt::UnreachableExpr>(over->true_.exprs);
  check.push_back(std::move(over));
  body.push_back(std::move(failed));
  // Reached after a successful growth, or when the request was within the cap but failed anyway,
  // for instance at the module's own maximum. The plugin then sees the usual -1.
  emit<wabt::LocalGetExpr>(body, var(1));
  *index = wabt::Index(module.funcs.size());
  // `index` was taken from the size of the list just before, which is the position the appended
  // function gets.
  module.AppendField(std::move(field));
}

// The module rewritten for running untrusted: a mutable i64 step counter and
// an i32 memory-refusal flag appended after every other global (so no
// existing index moves), step checks at every function entry and loop head,
// and `memory.grow` routed through a checking function appended after every
// other function.
bool instrument(const uint8_t* data, size_t size, std::vector<uint8_t>* out, wabt::Index* counter,
                wabt::Index* refused, std::string* error) {
  wabt::Errors errors;
  wabt::Module module;
  if (wabt::Failed(wabt::ReadBinaryIr("plugin", data, size, read_options(), &errors, &module))) {
    *error = errors_text(errors);
    return false;
  }
  // Read before appending, so it is the index the new global will have; the flag's index below is
  // taken the same way.
  const wabt::Index steps = wabt::Index(module.globals.size());
  {
    auto field = std::make_unique<wabt::GlobalModuleField>();
    field->global.type = wabt::Type::I64;
    field->global.mutable_ = true;
    // This starting value is the budget at compile time. `create` and `call` set the counter again
    // before running plugin code, so a budget changed later still applies.
    field->global.init_expr.push_back(
        std::make_unique<wabt::ConstExpr>(wabt::Const::I64(step_budget())));
    module.AppendField(std::move(field));
  }
  const wabt::Index flag = wabt::Index(module.globals.size());
  {
    auto field = std::make_unique<wabt::GlobalModuleField>();
    field->global.type = wabt::Type::I32;
    field->global.mutable_ = true;
    field->global.init_expr.push_back(std::make_unique<wabt::ConstExpr>(wabt::Const::I32(0)));
    module.AppendField(std::move(field));
  }
  // Taken before the growing function is added, so the loop below leaves that function alone. Were
  // it redirected too, its own `memory.grow` would become a call to itself.
  const wabt::Index defined_end = wabt::Index(module.funcs.size());
  // A module without memory has no `memory.grow` to route.
  const bool has_memory = !module.memories.empty();
  wabt::Index grow = 0;
  if (has_memory) add_grow_function(module, flag, &grow);
  // Imported functions come first in the index space and have no body to rewrite.
  for (wabt::Index i = module.num_func_imports; i < defined_end; ++i) {
    wabt::Func* f = module.funcs[i];
    meter(f->exprs, steps);
    if (has_memory) redirect_grow(f->exprs, grow);
    // Added last, so neither walk visits the entry check.
    f->exprs.splice(f->exprs.begin(), step_check(steps));
  }
  // The rewritten module is encoded again because the interpreter loads it from bytes.
  wabt::MemoryStream stream;
  if (wabt::Failed(wabt::WriteBinaryModule(&stream, &module, wabt::WriteBinaryOptions()))) {
    *error = "the module could not be prepared for running";
    return false;
  }
  *out = std::move(stream.output_buffer().data);
  *counter = steps;
  *refused = flag;
  return true;
}

wi::FuncType write_args_type() { return wi::FuncType({wabt::Type::I32}, {}); }
wi::FuncType send_result_type() { return wi::FuncType({wabt::Type::I32, wabt::Type::I32}, {}); }

}  // namespace

// Passing 0 brings back the standard budget. Modules already compiled follow the change at their
// next call.
void set_step_budget_for_testing(uint64_t steps) { g_step_budget.store(steps); }
uint64_t step_budget() {
  uint64_t b = g_step_budget.load();
  return b ? b : kPluginStepBudget;
}

// Shared between instances as const; `create` copies `desc` before changing it. The two indices
// refer to globals of the rewritten module and would mean nothing in the plugin's own bytes.
class Compiled {
 public:
  wi::ModuleDesc desc;
  std::vector<Export> exports;
  wabt::Index step_counter = 0;
  wabt::Index memory_refused = 0;
};

CompileResult compile(const uint8_t* data, size_t size) {
  CompileResult result;
  // Validate the module as given, so that errors speak of the plugin's own bytes.
  auto compiled = std::make_shared<Compiled>();
  {
    wabt::Errors errors;
    wi::ModuleDesc original;
    if (wabt::Failed(
            wi::ReadBinaryInterp("plugin", data, size, read_options(), &errors, &original))) {
      result.error = errors_text(errors);
      return result;
    }
    // The exports are recorded from this first read, and `original` is then discarded.
    for (const auto& e : original.exports) {
      ExportKind kind = e.type.type->kind == wi::ExternKind::Func     ? ExportKind::Func
                        : e.type.type->kind == wi::ExternKind::Memory ? ExportKind::Memory
                                                                      : ExportKind::Other;
      compiled->exports.push_back({e.type.name, kind});
    }
  }
  std::vector<uint8_t> metered;
  if (!instrument(data, size, &metered, &compiled->step_counter, &compiled->memory_refused,
                  &result.error)) {
    return result;
  }
  wabt::Errors errors;
  // This also validates the rewritten module, so a mistake in the added instructions shows up here
  // as a compile error.
  if (wabt::Failed(wi::ReadBinaryInterp("plugin", metered.data(), metered.size(), read_options(),
                                        &errors, &compiled->desc))) {
    result.error = errors_text(errors);
    return result;
  }
  for (auto& m : compiled->desc.memories) {
    wabt::Limits& limits = m.type.limits;
    // A memory that starts above the cap is refused outright, since lowering only its maximum
    // would leave it too large from the outset.
    if (limits.initial > kMaxPluginMemoryPages) {
      result.error = "its memory of " + std::to_string(limits.initial) +
                     " pages exceeds the limit of " + std::to_string(kMaxPluginMemoryPages) +
                     " pages for plugins";
      return result;
    }
    // A missing or larger maximum becomes the cap, while a smaller one of the module's own stays.
    // Growth past the cap therefore fails inside the interpreter, which is what the added growing
    // function reacts to.
    if (!limits.has_max || limits.max > kMaxPluginMemoryPages) {
      limits.has_max = true;
      limits.max = kMaxPluginMemoryPages;
    }
  }
  result.module = std::move(compiled);
  return result;
}

std::vector<Export> exports(const Compiled& module) { return module.exports; }

struct Instance::State {
  std::shared_ptr<const Compiled> compiled;
  // Must stay above the pointers below. Members are destroyed in reverse order, and those pointers
  // unregister themselves from the store when they go.
  wi::Store store;
  wi::Instance::Ptr instance;
  wi::Memory::Ptr memory;
  wi::Global::Ptr steps;
  wi::Global::Ptr refused;
  std::unordered_map<std::string, wi::Func::Ptr> funcs;
};

namespace {

// The calling instance's export "memory", found through its module's exports
// (also while the start function runs, before `create` has returned).
MemoryView caller_memory(wi::Thread& thread) {
  wi::Store& store = thread.store();
  wi::Instance* inst = thread.GetCallerInstance();
  if (!inst) return {};
  auto module = store.UnsafeGet<wi::Module>(inst->module());
  const auto& exports = module->desc().exports;
  // The module's export descriptions and the instance's export references run in parallel, so one
  // index serves both.
  for (size_t i = 0; i < exports.size() && i < inst->exports().size(); ++i) {
    if (exports[i].type.name == "memory" && exports[i].type.type->kind == wi::ExternKind::Memory) {
      auto memory = store.UnsafeGet<wi::Memory>(inst->exports()[i]);
      // The data pointer may become stale when the memory grows, so a new view is made for each
      // host call instead of being kept.
      return {memory->UnsafeData(), memory->ByteSize()};
    }
  }
  // Without a calling instance or an exported memory the host receives an empty view and has to
  // cope with it.
  return {};
}

}  // namespace

std::unique_ptr<Instance> Instance::create(std::shared_ptr<const Compiled> module, Host& host,
                                           std::string* error) {
  auto state = std::make_unique<State>();
  state->compiled = module;
  wi::Store& store = state->store;
  // The start function is run here rather than inside instantiation, so
  // that the step counter and the memory flag can be read when it stops:
  // instantiation keeps no instance to read them from.
  wi::ModuleDesc desc = module->desc;
  // `desc` is a copy, so the shared module keeps its start functions. They are cleared in the copy
  // after the move, so that instantiation finds none to run.
  const std::vector<wi::StartDesc> starts = std::move(desc.starts);
  desc.starts.clear();
  wi::Module::Ptr mod = wi::Module::New(store, std::move(desc));

  // Instantiation matches these by position, so each import must add exactly one reference, in the
  // module's order, or end the creation.
  wi::RefVec imports;
  for (const auto& import : mod->desc().imports) {
    const wi::ImportType& t = import.type;
    const bool host_func = t.module == kHostModule && t.type->kind == wi::ExternKind::Func;
    if (host_func && t.name == kWriteArgs) {
      auto f = wi::HostFunc::New(
          store, write_args_type(),
          [&host](wi::Thread& thread, const wi::Values& params, wi::Values&, wi::Trap::Ptr*) {
            host.write_args_to_buffer(caller_memory(thread), params[0].Get<uint32_t>());
            return wabt::Result::Ok;
          });
      imports.push_back(f.ref());
    } else if (host_func && t.name == kSendResult) {
      auto f = wi::HostFunc::New(
          store, send_result_type(),
          [&host](wi::Thread& thread, const wi::Values& params, wi::Values&, wi::Trap::Ptr*) {
            host.send_result_to_host(caller_memory(thread), params[0].Get<uint32_t>(),
                                     params[1].Get<uint32_t>());
            return wabt::Result::Ok;
          });
      imports.push_back(f.ref());
    } else {
      *error = "unknown import: `" + t.module + "::" + t.name + "` has not been defined";
      return nullptr;
    }
  }

  wi::Trap::Ptr trap;
  state->instance = wi::Instance::Instantiate(store, mod.ref(), imports, &trap);
  if (!state->instance) {
    *error = trap ? trap->message() : "instantiation failed";
    return nullptr;
  }
  const auto& descs = mod->desc().exports;
  const auto& refs = state->instance->exports();
  for (size_t i = 0; i < descs.size() && i < refs.size(); ++i) {
    const auto kind = descs[i].type.type->kind;
    if (kind == wi::ExternKind::Func) {
      state->funcs.emplace(descs[i].type.name, store.UnsafeGet<wi::Func>(refs[i]));
    } else if (kind == wi::ExternKind::Memory && descs[i].type.name == "memory") {
      state->memory = store.UnsafeGet<wi::Memory>(refs[i]);
    }
  }
  const auto& globals = state->instance->globals();
  // If the index is out of range the pointer stays null, and the code that uses it tests for that.
  if (module->step_counter < globals.size())
    state->steps = store.UnsafeGet<wi::Global>(globals[module->step_counter]);
  if (module->memory_refused < globals.size()) {
    state->refused = store.UnsafeGet<wi::Global>(globals[module->memory_refused]);
  }
  const auto& funcs = state->instance->funcs();
  // One refill covers all start functions together.
  if (state->steps && !starts.empty()) state->steps->UnsafeSet(wi::Value::Make(uint64_t(step_budget())));
  for (const wi::StartDesc& start : starts) {
    if (start.func_index >= funcs.size()) {
      *error = "instantiation failed";
      return nullptr;
    }
    wi::Func::Ptr f = store.UnsafeGet<wi::Func>(funcs[start.func_index]);
    wi::Values none, results;
    if (wabt::Succeeded(f->Call(store, none, results, &trap))) continue;
    // The flag is tested before the counter, because a refused growth may come after the last step
    // was used and would then look like an exhausted budget. The message converts pages of 64 KiB:
    // 1024 pages would read as 64 MiB.
    if (state->refused && state->refused->UnsafeGet<uint32_t>() != 0) {
      *error = "the plugin's start function exceeded the memory limit of " +
               std::to_string(kMaxPluginMemoryPages * 64 / 1024) + " MiB for plugins";
    } else if (state->steps && state->steps->UnsafeGet<uint64_t>() == 0) {
      *error = "the plugin's start function did not finish within " + std::to_string(step_budget()) + " steps";
    } else {
      *error = trap ? trap->message() : "instantiation failed";
    }
    return nullptr;
  }
  return std::unique_ptr<Instance>(new Instance(std::move(state)));
}

Instance::Instance(std::unique_ptr<State> state) : state_(std::move(state)) {}
Instance::~Instance() = default;

Signature Instance::signature(const std::string& name) const {
  // `at` throws for an unknown name, so `name` must be an exported function. `call` has the same
  // condition.
  const wi::FuncType& type = state_->funcs.at(name)->type();
  auto convert = [](const wi::ValueTypes& types) {
    std::vector<ValType> v;
    for (const auto& t : types) v.push_back(t == wabt::Type::I32 ? ValType::I32 : ValType::Other);
    return v;
  };
  return Signature{convert(type.params), convert(type.results)};
}

CallResult Instance::call(const std::string& name, const std::vector<uint32_t>& params) {
  CallResult result;
  const wi::Func::Ptr& func = state_->funcs.at(name);
  // Each call starts with the full budget; steps used by earlier calls or by the start function do
  // not count against it.
  if (state_->steps) state_->steps->UnsafeSet(wi::Value::Make(uint64_t(step_budget())));
  wi::Values args;
  args.reserve(params.size());
  // The parameters go in as i32 without a check of their number or type here, so the caller should
  // compare them with `signature` first.
  for (uint32_t p : params) args.push_back(wi::Value::Make(p));
  wi::Values results;
  wi::Trap::Ptr trap;
  if (wabt::Failed(func->Call(state_->store, args, results, &trap))) {
    if (state_->refused && state_->refused->UnsafeGet<uint32_t>() != 0) {
      result.outcome = CallOutcome::OutOfMemory;
    } else if (state_->steps && state_->steps->UnsafeGet<uint64_t>() == 0) {
      result.outcome = CallOutcome::OutOfSteps;
    } else {
      result.outcome = CallOutcome::Trapped;
      result.message = trap ? trap->message() : "unknown failure";
    }
    return result;
  }
  // Only the first result is read, as a signed 32-bit number; a function without results counts as
  // status 0.
  result.status = results.empty() ? 0 : results[0].Get<int32_t>();
  return result;
}

MemoryView Instance::memory() {
  if (!state_->memory) return {};
  // The view is a snapshot: take it again after a call or `grow_memory`, as both can move or
  // enlarge the memory.
  return {state_->memory->UnsafeData(), state_->memory->ByteSize()};
}

uint64_t Instance::memory_pages() const {
  if (!state_->memory) return 0;
  // With pages of 65536 bytes, 131072 bytes give 2.
  return state_->memory->ByteSize() / state_->memory->PageSize();
}

unsigned Instance::page_size_log2() const {
  // Without a memory the usual 64 KiB page is assumed, which gives 16 because 2^16 is 65536. A
  // page size of 1 gives 0.
  uint64_t page = state_->memory ? state_->memory->PageSize() : 65536;
  unsigned log2 = 0;
  while ((uint64_t(1) << log2) < page) ++log2;
  return log2;
}

// `pages` is the number to add, not the new total. This bypasses the added growing function, so
// going over the maximum returns false and neither raises the refusal flag nor traps.
bool Instance::grow_memory(uint64_t pages) {
  if (!state_->memory) return false;
  return wabt::Succeeded(state_->memory->Grow(pages));
}

}  // namespace lanyx_library::wasm
