// Imports and includes: loading files and packages through the world,
// refusing cyclic imports, and binding what a module, function or type
// holds.
#include <fmt/format.h>

#include "lanyx_eval/eval.hpp"
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/path.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_syntax/manifest.hpp"
#include "lanyx_syntax/package.hpp"
#include "rules.hpp"

namespace lanyx_eval {

namespace {

using lanyx_library::diag::fail;
using lanyx_library::diag::Tracepoint;
using lanyx_syntax::FileId;
using lanyx_syntax::RootedPath;

// Turns a failure to make an id into a diagnostic at the importing expression.
SourceResult<FileId> file_id(const RootedPath& path, Span span) {
  auto id = FileId::make(path);
  if (!id) return error(span, id.error().display());
  return *id;
}

// Loads and evaluates one file, unless it is already being evaluated further
// out on the route.
SourceResult<fd::Module> import_file(Vm& vm, FileId id, Span span) {
  Engine& engine = vm.engine;
  auto source = lanyx_library::world_source(engine.world, id);
  if (!source) return error(span, source.error().display());
  // If a.typ imports b.typ and b.typ imports a.typ, the second request finds its id on the route
  // and stops here instead of recursing without end. The file is loaded first, so a load failure
  // is reported ahead of a cycle.
  if (engine.route.contains(id)) return error(span, "cyclic import");
  return eval(engine.world, *engine.library, engine.traced, engine.sink, lanyx_library::TrackedRoute(engine.route),
              *source);
}

// A package: its manifest `lanyx.toml` names the entry file, which is
// evaluated into a module named after the package.
SourceResult<fd::Module> import_package(Vm& vm, std::string_view text, Span span) {
  auto spec = lanyx_syntax::PackageSpec::from_str(text);
  if (!spec) return error(span, spec.error());
  auto manifest_id = file_id(RootedPath(*spec, *lanyx_syntax::VirtualPath::from_str("lanyx.toml")), span);
  if (!manifest_id) return fail(std::move(manifest_id).error());
  auto bytes = lanyx_library::world_file(vm.engine.world, *manifest_id);
  if (!bytes) return error(span, bytes.error().display());
  auto toml = fd::bytes::to_str(*bytes);
  if (!toml) return error(span, "file is not valid UTF-8");
  auto manifest = lanyx_syntax::PackageManifest::parse(toml->view());
  if (!manifest) return error(span, fmt::format("package manifest is malformed ({})", manifest.error()));
  // Checks the manifest against the requested spec before anything it names is loaded.
  auto valid = manifest->validate(*spec);
  if (!valid) return error(span, valid.error());
  // The entry path is resolved against the manifest's own id, so it is looked up within the
  // package and not beside the importing file.
  auto entry = fd::PathOrStr{fd::Str(manifest->package.entrypoint)}.resolve(*manifest_id);
  if (!entry) return error_at(span, entry.error());
  auto entry_id = file_id(*entry, span);
  if (!entry_id) return fail(std::move(entry_id).error());
  auto module = import_file(vm, *entry_id, span);
  if (!module) return module;
  // Replaces the name the module got from its entry file.
  return module->with_name(fd::Str(manifest->package.name));
}

// A string is a package spec (starting with `@`) or a path relative to the
// file that holds the import.
SourceResult<fd::Module> import_text(Vm& vm, std::string_view text, Span span) {
  if (!text.empty() && text[0] == '@') return import_package(vm, text, span);
  // The file comes from the span of the import, so the same relative text can name different files
  // in different places.
  auto path = fd::PathOrStr{fd::Str(text)}.resolve_if_some(span.id());
  if (!path) return error_at(span, path.error());
  auto id = file_id(*path, span);
  if (!id) return fail(std::move(id).error());
  return import_file(vm, *id, span);
}

// Loads what a string or path value names; errors from inside the loaded
// file are marked with a trace point at the source expression.
std::optional<SourceResult<fd::Module>> load(Vm& vm, const Value& value, Span span, bool include) {
  std::string named;
  // A placeholder: both loading branches assign over it, and the remaining one returns.
  SourceResult<fd::Module> module = fd::Module::anonymous(fd::Scope());
  if (value.is(fd::Kind::Str)) {
    named = value.as_str().to_string();
    module = import_text(vm, named, span);
  } else if (const RootedPath* path = fd::as_path(value)) {
    named = path->path.as_str();
    auto id = file_id(*path, span);
    module = id ? import_file(vm, *id, span) : SourceResult<fd::Module>(fail(std::move(id).error()));
  } else {
    return std::nullopt;
  }
  // Adds the import or include to the error's trail, so a failure deep in a chain of files shows
  // how it was reached.
  if (!module) {
    lanyx_library::trace(
        vm.engine.world, module.error(),
        [&] { return include ? Tracepoint::include(named) : Tracepoint::import(named); }, span);
  }
  return module;
}

// The function under any `with` layers.
const fd::Func& innermost(const fd::Func& func) {
  const fd::Func* f = &func;
  while (f->kind() == fd::Func::Kind::With) f = &static_cast<const fd::WithBound*>(f->object())->func;
  return *f;
}

// A native or element function's scope; none for closures and plugins.
const fd::Scope* func_scope(const fd::Func& func) { return innermost(func).scope(); }

// Looks below `with` layers, so a closure with bound arguments still counts. Plugin functions are
// treated as closures are.
bool is_user_defined(const fd::Func& func) {
  fd::Func::Kind k = innermost(func).kind();
  return k == fd::Func::Kind::Closure || k == fd::Func::Kind::Plugin;
}

// The scope an import takes its definitions from.
SourceResult<const fd::Scope*> scope_of(const Value& source, Span span) {
  if (source.is(fd::Kind::Module)) return &source.as_module().scope();
  if (source.is(fd::Kind::Type)) return &source.as_type().record().scope();
  if (source.is(fd::Kind::Func)) {
    if (is_user_defined(source.as_func())) return error(span, "cannot import from user-defined functions");
    if (const fd::Scope* s = func_scope(source.as_func())) return s;
  }
  return error(span, fmt::format("expected path, module, function, or type, found {}", source.ty().long_name()));
}

// Walks an item's path from `scope`; errors go to `errors`.
const fd::Binding* resolve_item(const fd::Scope* scope, const std::vector<ast::Ident>& path, Diagnostics& errors) {
  for (size_t i = 0; i < path.size(); ++i) {
    const fd::Binding* found = scope->get(path[i].as_str());
    if (!found) {
      errors.push_back(SourceDiagnostic::error(path[i].span(), "unresolved import"));
      return nullptr;
    }
    // The last segment is returned before its value is looked at, so it may be of any type; only
    // the segments before it need a scope.
    if (i + 1 == path.size()) return found;
    const Value& v = found->read();
    const fd::Scope* inner = nullptr;
    if (v.is(fd::Kind::Module)) inner = &v.as_module().scope();
    if (v.is(fd::Kind::Type)) inner = &v.as_type().record().scope();
    if (v.is(fd::Kind::Func) && !is_user_defined(v.as_func())) inner = func_scope(v.as_func());
    if (!inner) {
      std::string message = v.is(fd::Kind::Func) ? "cannot import from user-defined functions"
                                                 : fmt::format("expected module, function, or type, found {}",
                                                               v.ty().long_name());
      errors.push_back(SourceDiagnostic::error(path[i].span(), std::move(message)));
      return nullptr;
    }
    scope = inner;
  }
  return nullptr;
}

}  // namespace

// Handles three forms: a whole module under one name, a wildcard, and a list of items. The source
// is first reduced to a value with a scope, whether it was loaded from a file or was already a
// module, function or type. The import itself evaluates to none.
SourceResult<Value> eval_import(Vm& vm, const ast::ModuleImport& import) {
  ast::Expr source_expr = import.source();
  Span span = source_expr.span();
  auto evaluated = eval_expr(vm, source_expr);
  if (!evaluated) return evaluated;
  Value source = std::move(*evaluated);
  bool dynamic = false;
  if (auto loaded = load(vm, source, span, false)) {
    if (!*loaded) return fail(std::move(*loaded).error());
    source = Value::module(std::move(**loaded));
    // Records that the value came from a loaded file, which tightens the naming rule for bare
    // imports below.
    dynamic = true;
  }

  auto source_ident = source_expr.to<ast::Ident>();
  if (auto name = import.new_name()) {
    if (source_ident && source_ident->as_str() == name->as_str()) {
      vm.warn(name->span(), "unnecessary import rename to same name");
    }
    // Done whatever follows, so `import "m.typ" as m: x` binds both m and x. The source is not
    // moved, because scope_of still has to read it.
    vm.bind(*name, fd::Binding(source, name->span()));
  }

  auto scope = scope_of(source, span);
  if (!scope) return fail(std::move(scope).error());

  auto imports = import.imports();
  if (!imports) {
    // The new name is bound already, so there is nothing left to do.
    if (import.new_name()) return Value();
    auto bare = import.bare_name();
    auto dynamic_error = [&] {
      return error(span, "dynamic import requires an explicit name", {"you can name the import with `as`"});
    };
    if (!bare) {
      if (bare.error() == ast::BareNameError::NotStatic) return dynamic_error();
      return error(span, "module name would not be a valid identifier", {"you can rename the import with `as`"});
    }
    // With `let p = "m.typ"`, a bare `import p` does load a file, but p names the string and not
    // the module. A literal string may go without an explicit name; other loaded sources may not.
    if (dynamic && !source_expr.to<ast::Str>()) return dynamic_error();
    // An identifier that holds a module or the like already has that name, so importing it bare
    // adds nothing.
    if (source_ident) vm.warn(span, "this import has no effect");
    vm.scopes.top.bind(fd::Str(*bare), fd::Binding(source, span));
    return Value();
  }

  if (imports->kind == ast::ImportList::Wildcard) {
    // Copies the bindings into the current scope as they stand, under their own keys.
    for (const auto& entry : **scope) vm.scopes.top.bind(entry.key, entry.value);
    return Value();
  }

  // Errors are collected rather than returned at once, so one run reports all the unresolved items
  // of the list.
  Diagnostics errors;
  for (const ast::ImportEntry& entry : ast::ImportItems(imports->node).iter()) {
    std::vector<ast::Ident> path;
    std::optional<ast::Ident> new_name;
    if (entry.kind == ast::ImportEntry::Aliased) {
      ast::RenamedImportItem renamed(entry.node);
      path = renamed.path().iter();
      new_name = renamed.new_name();
    } else {
      path = ast::ImportItemPath(entry.node).iter();
    }
    const fd::Binding* found = resolve_item(*scope, path, errors);
    // The diagnostic is already stored. A binding that was found also means the path is not empty,
    // which path.back() below relies on.
    if (!found) continue;
    if (new_name && new_name->as_str() == path.back().as_str()) {
      vm.warn(new_name->span(), "unnecessary import rename to same name");
    }
    // Without a rename the last segment gives the name: `a.b` binds b, and `a.b as c` binds c.
    vm.bind(new_name ? *new_name : path.back(), *found);
  }
  if (!errors.empty()) return errors;
  return Value();
}

// Yields the content of a module, loaded from a string or path or given directly as a value.
// Unlike an import it binds no names, and functions and types are refused.
SourceResult<fd::Content> eval_include(Vm& vm, const ast::ModuleInclude& include) {
  ast::Expr source_expr = include.source();
  Span span = source_expr.span();
  auto evaluated = eval_expr(vm, source_expr);
  if (!evaluated) return fail(std::move(evaluated).error());
  // The flag makes a failure inside the file show up as an include in the trace.
  if (auto loaded = load(vm, *evaluated, span, true)) {
    if (!*loaded) return fail(std::move(*loaded).error());
    return (*loaded)->content();
  }
  if (evaluated->is(fd::Kind::Module)) return evaluated->as_module().content();
  return error(span, fmt::format("expected path or module, found {}", evaluated->ty().long_name()));
}

}  // namespace lanyx_eval
