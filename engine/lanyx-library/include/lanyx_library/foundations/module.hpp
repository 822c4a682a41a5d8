// Modules: a namespace as a value.
//
// A module is an optional name and a counted shared part holding its scope,
// the content its source produced and the file it came from. Copies share the
// part; `set_content` and `set_file` copy it first when it is shared. Two
// modules are equal when their names are equal and they share one part: two
// evaluations of the same source give unequal modules. Built-in modules are
// built when the library is built, file modules once per evaluation; both are
// only read afterwards and may be shared between threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_syntax/file_id.hpp"

namespace lanyx_library::foundations::module {

class ModuleInner : public Shared {
 public:
  ModuleInner(Scope s, Content c, std::optional<lanyx_syntax::FileId> f)
      : scope(std::move(s)), content(std::move(c)), file(f) {}
  Scope scope;
  Content content;
  std::optional<lanyx_syntax::FileId> file;
};

class Module {
 public:
  // A module named `name` (never empty), with the empty content and no file.
  Module(Str name, Scope scope);
  static Module anonymous(Scope scope);

  std::optional<std::string_view> name() const;
  const Scope& scope() const { return inner_->scope; }
  const Content& content() const { return inner_->content; }
  std::optional<lanyx_syntax::FileId> file() const { return inner_->file; }

  // The same module (scope, content and file shared) under another name.
  Module with_name(Str name) const {
    Module out = *this;
    out.name_ = std::move(name);
    return out;
  }
  void set_content(Content content);
  void set_file(lanyx_syntax::FileId file);
  // The content, moved out when this module is the part's only owner.
  Content into_content() &&;

  // The member `name`, read with its deprecation warning, or "module `{}`
  // does not contain `{}`" ("module does not contain `{}`" without a name).
  diag::StrResult<const Value*> member(std::string_view name, const WarnSink& sink) const;

  friend bool operator==(const Module& a, const Module& b);
  void hash(DynSink& h) const;
  // "<module name>", or "<module>".
  std::string repr() const;

 private:
  Module() = default;
  ModuleInner& make_unique();

  Str name_;  // empty: no name
  Arc<ModuleInner> inner_;
};

}  // namespace lanyx_library::foundations::module

namespace lanyx_library::foundations {
using module::Module;

inline Value Value::module(Module v) { return owned(Kind::Module, std::move(v)); }
inline const Module& Value::as_module() const { return get<Module>(); }
}  // namespace lanyx_library::foundations
