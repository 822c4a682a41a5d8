// Native function records: what a built-in function is.
//
// Every built-in function is one `NativeFuncData` in constant data
// (`constinit`, so it is whole before any code runs, static initialisers
// included); its address is the function's identity. It holds the body (the
// thunk that `native.hpp` generates from a plain C++ function and its
// parameter table), the names and documentation scripts see, and three parts
// built on first request, once, from any thread: the scope of members, the
// parameter descriptions and the result description. Declaring one is
// `LANYX_NATIVE` in `native.hpp`.
#pragma once

#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_syntax/node.hpp"

namespace lanyx_utils::memo {
template <class T>
class Tracked;
}

namespace lanyx_library::foundations {

class Context;
using TrackedContext = lanyx_utils::memo::Tracked<Context>;

// How the body takes a parameter out of the argument list.
enum class ParamRead : uint8_t { Expect, Eat, Find, All, Named };

// One entry of a constant parameter table, in declaration order. `input` may
// be left out: the described inputs then follow from the C++ parameter type.
// `has_input` and `has_default` say whether `input` and `default_value` were
// given (`with_input`, `native::named`): the thunks decide on them in constant
// expressions, where GCC cannot tell whether a function's address is null once
// the undefined-behaviour sanitizer checks for null.
struct NativeParam {
  std::string_view name;
  std::string_view docs;
  ParamRead read = ParamRead::Expect;
  CastInfo (*input)() = nullptr;
  Value (*default_value)() = nullptr;
  bool positional = true;
  bool named = false;
  bool variadic = false;
  bool required = true;
  bool settable = false;
  bool has_input = false;
  bool has_default = false;

  constexpr NativeParam with_input(CastInfo (*in)()) const {
    NativeParam p = *this;
    p.input = in;
    p.has_input = true;
    return p;
  }
  constexpr NativeParam with_settable() const {
    NativeParam p = *this;
    p.settable = true;
    return p;
  }
  constexpr NativeParam with_required(bool on) const {
    NativeParam p = *this;
    p.required = on;
    return p;
  }
};

// The description of one parameter as documentation and tools read it.
struct NativeParamInfo {
  std::string_view name;
  std::string_view docs;
  std::string_view file;
  std::string qualified_name;  // "Func::with::arguments"
  CastInfo input;
  Value (*default_value)() = nullptr;
  bool positional = true;
  bool named = false;
  bool variadic = false;
  bool required = true;
  bool settable = false;
};

namespace native_detail {
// The once-built parts of a record.
struct Cells {
  std::once_flag scope_once{};
  std::once_flag params_once{};
  std::once_flag returns_once{};
  const Scope* scope = nullptr;
  const std::vector<NativeParamInfo>* params = nullptr;
  const CastInfo* returns = nullptr;
};
}  // namespace native_detail

struct NativeFuncData {
  // Takes the engine, the context and the argument list; consumes the
  // arguments it declares and, unless it takes the raw list, refuses leftovers.
  using Body = SourceResult<Value> (*)(Engine& engine, TrackedContext context, Args& args);

  // Filled by `LANYX_NATIVE`.
  Body function = nullptr;
  std::span<const NativeParam> param_table{};
  CastInfo (*param_input)(size_t index) = nullptr;
  // Filled by the declaration, in this order (all but `name` may be left out).
  std::string_view file{};
  std::string_view name{};
  std::string_view title{};
  std::string_view docs{};
  std::span<const std::string_view> keywords{};
  std::string_view qualified_name{};  // "here", "Func::with", "plugin::transition"
  // Fills the scope of members (made native); none: an empty, non-native scope.
  void (*build_scope)(Scope& scope) = nullptr;
  // What the function returns; none: any value.
  CastInfo (*build_returns)() = nullptr;
  bool contextual = false;

  mutable native_detail::Cells cells{};

  const Scope& scope() const;
  const std::vector<NativeParamInfo>& params() const;
  const CastInfo& returns() const;
};

// A user-defined function, as the evaluator builds it: the syntax it
// evaluates (a closure expression, or the body of a context expression), the
// default values of its named parameters, the values it captured and the
// number of its positional parameters. Immutable; hashed once, and two
// closures are equal when their hashes are.
class Closure : public FuncObject {
 public:
  enum class NodeTag : uint8_t { ClosureExpr = 0, ContextExpr = 1 };

  Closure(NodeTag tag, lanyx_syntax::SyntaxNode node, std::vector<Value> defaults, Scope captured,
          size_t num_pos_params);
  ~Closure() override;

  NodeTag tag;
  lanyx_syntax::SyntaxNode node;
  std::vector<Value> defaults;
  Scope captured;
  size_t num_pos_params;
  // Bit i: the i-th parameter (of the first 64, in declaration order) is
  // named once in the body and outside every loop, so a call may hand that
  // one read the value itself rather than a copy. Worked out by the evaluator
  // from the syntax, so it adds nothing to the hash or to equality.
  uint64_t read_once = 0;

  // The identifier a closure expression is named by; none otherwise.
  std::optional<std::string_view> name() const override;
  std::string repr() const override;
  std::string debug() const override;
  bool equals(const Opaque& other) const override;
  void hash(DynSink& h) const override;
};

// A function with pre-applied arguments; layers of them may nest.
class WithBound : public Opaque {
 public:
  WithBound(Func f, Args a) : func(std::move(f)), args(std::move(a)) {}
  Func func;
  Args args;
  std::string repr() const override { return "(..) => .."; }
  bool equals(const Opaque& other) const override;
  void hash(DynSink& h) const override;
};

// `func` with `args` applied first; its span is the receiver's.
Func with_args(Func func, Args args);

// The hashes of a function and of arguments, as fed inside a value's hash.
void hash_func(const Func& f, DynSink& h);
void hash_args(const Args& a, DynSink& h);
// The same bytes straight into the stable hasher, without virtual calls.
void hash_args(const Args& a, lanyx_utils::hash::StableHasher& h);


// Runs a native function's body, then refuses what it left over.
SourceResult<Value> call_native(Engine& engine, const NativeFuncData& f, TrackedContext context, Args args);

// The function type's methods `with` and `where`, for its scope.
void func_scope(Scope& scope);

class Selector;
// The selector of `where`: the receiver's elements whose fields have the
// named arguments' values. Removes the named arguments, keeps the others.
diag::StrResult<Selector> where_selector(Func self, Args& args);

// The script functions `repr` and `type`.
const NativeFuncData* repr_function();
const NativeFuncData* type_function();

}  // namespace lanyx_library::foundations
