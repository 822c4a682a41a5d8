// Scopes and bindings: the engine's namespaces, and name lookup through them.
//
// A `Scope` maps names to `Binding`s in the order each name was first bound;
// binding a name again replaces its binding in place. A binding is a value
// with where it was defined, whether it may be written (a binding captured by
// a closure or a context expression may not), the library section that
// defined it and an optional deprecation, whose warning is emitted every time
// the binding is read through `read_with_warning`.
//
// `Scopes` is the stack the evaluator resolves identifiers in: the block's own
// scope, the enclosing blocks' scopes, then the standard library. Lookup
// errors are hinted messages without a span; the caller places them.
//
// Scopes are not synchronised: the library's scopes, the scopes of modules and
// the lazily built scopes of built-in types and functions are only read once
// built, and may then be shared by any number of threads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library {
class Engine;
struct Library;
}  // namespace lanyx_library

namespace lanyx_library::foundations {
// Receives deprecation warnings; the caller decides where they point.
using WarnSink = std::function<void(diag::HintedString)>;
// The sink that puts warnings into the engine's sink at `span`.
WarnSink engine_warnings(Engine& engine, Span span);
}  // namespace lanyx_library::foundations

namespace lanyx_library::foundations::scope {

// The library section of a definition, set by the library builder.
enum class DefinitionCategory : uint8_t {
  Foundations, Introspection, Layout, DataLoading, Math, Model, Symbols, Text, Visualize, Pdf, Html,
};

enum class CaptureSource : uint8_t { ByFunction, ByContext };

// `Normal` bindings can be written; captured ones cannot.
struct BindingMode {
  bool captured = false;
  CaptureSource source = CaptureSource::ByFunction;
  static BindingMode normal() { return {}; }
  static BindingMode captured_by(CaptureSource s) { return {true, s}; }
  friend bool operator==(const BindingMode&, const BindingMode&) = default;
};

struct Deprecation {
  std::string_view message;
  std::optional<std::string_view> removed_in;
  // The warning shown on use.
  diag::HintedString warning() const;
};

class Binding {
 public:
  Binding(Value value, Span span) : value_(std::move(value)), span_(span) {}
  static Binding detached(Value value) { return Binding(std::move(value), Span::detached()); }

  // Attaches a deprecation, replacing any earlier one.
  Binding& set_deprecation(Deprecation d) {
    deprecation_ = d;
    return *this;
  }
  Binding& set_category(std::optional<DefinitionCategory> c) {
    category_ = c;
    return *this;
  }

  const Value& read() const { return value_; }
  // Emits the deprecation warning, if any, then gives the value.
  const Value& read_with_warning(const WarnSink& sink) const;
  // The value for assignment; refused for a captured binding.
  diag::StrResult<Value*> value_mut();
  // A copy for a capturing closure or context expression.
  Binding capture(CaptureSource source) const;

  BindingMode mode() const { return mode_; }
  Span span() const { return span_; }
  std::optional<DefinitionCategory> category() const { return category_; }
  const Deprecation* deprecation() const { return deprecation_ ? &*deprecation_ : nullptr; }

 private:
  Value value_;
  BindingMode mode_;
  Span span_;
  std::optional<DefinitionCategory> category_;
  std::optional<Deprecation> deprecation_;
};

class Scope {
 public:
  using Entries = lanyx_utils::OrdMap<Str, Binding>;

  Scope() = default;
  // The scope of a built-in type, function or module of the library.
  static Scope new_native() {
    Scope s;
    s.native_ = true;
    return s;
  }

  // The category that `define` gives from now on.
  void set_category(DefinitionCategory c) { category_ = c; }
  void clear_category() { category_.reset(); }

  // Stores the binding under the name, in place if the name is bound.
  Binding& bind(Str name, Binding binding);
  // Binds a library definition: detached span, the current category.
  Binding& define(std::string_view name, Value value);
  // A native function under its record's name; a type under its name.
  Binding& define(const NativeFuncData* f);
  Binding& define(const NativeTypeRecord* t);

  const Binding* get(std::string_view name) const { return map_.get(name); }
  Binding* get_mut(std::string_view name) { return map_.get_mut(name); }
  size_t size() const { return map_.size(); }
  auto begin() const { return map_.begin(); }
  auto end() const { return map_.end(); }

  bool is_native() const { return native_; }
  std::optional<DefinitionCategory> category() const { return category_; }

  void hash(DynSink& h) const;
  std::string debug() const;

 private:
  Entries map_;
  bool native_ = false;
  std::optional<DefinitionCategory> category_;
};

// The scopes an evaluation resolves names in.
class Scopes {
 public:
  explicit Scopes(const Library* library) : library_(library) {}

  Scope top;
  std::vector<Scope> outer;  // outermost first

  void enter_block();
  void leave_block();

  diag::HintedResult<const Binding*> get(std::string_view name) const;
  diag::HintedResult<Binding*> get_mut(std::string_view name);
  diag::HintedResult<const Binding*> get_in_math(std::string_view name) const;
  // Whether a user binding hides a definition of the global library scope.
  bool check_std_shadowed(std::string_view name) const;

 private:
  const Binding* find_user(std::string_view name) const;
  const Library* library_;
};

diag::HintedString unknown_variable(std::string_view name);
diag::HintedString unknown_variable_math(std::string_view name, bool in_global);
diag::HintedString cannot_mutate_constant(std::string_view name);

}  // namespace lanyx_library::foundations::scope

namespace lanyx_library::foundations {
using scope::Binding;
using scope::DefinitionCategory;
using scope::Scope;
}  // namespace lanyx_library::foundations
