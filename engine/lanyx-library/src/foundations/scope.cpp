// Scopes, bindings, deprecations and name lookup with its hints.
#include "lanyx_library/foundations/scope.hpp"

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_library::foundations {

// Holds named values with their origin and looks names up through nested blocks. A scope maps
// names to bindings, and a binding carries its value together with a deprecation, a category and
// whether it was captured. Lookup goes from the current block outwards to the library, and a miss
// becomes an error whose hints are worked out from the name. Reading can report a deprecation
// through a sink; the one made here forwards to the engine, which it holds by reference and so
// must not outlive.
WarnSink engine_warnings(Engine& engine, Span span) {
  return [&engine, span](diag::HintedString warning) {
    engine.warn(hinted_warning(span, warning));
  };
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::foundations::scope {

diag::HintedString Deprecation::warning() const {
  diag::HintedString out{std::string(message)};
  if (removed_in) out.with_hint("it will be removed in Lanyx " + std::string(*removed_in));
  return out;
}

// The value is returned whether or not a warning is sent. An empty sink is allowed and drops the
// warning.
const Value& Binding::read_with_warning(const WarnSink& sink) const {
  if (deprecation_ && sink) sink(deprecation_->warning());
  return value_;
}

// Only captured bindings refuse. The error text names what captured the variable, taken from the
// capture source.
diag::StrResult<Value*> Binding::value_mut() {
  if (!mode_.captured) return &value_;
  std::string_view what = mode_.source == CaptureSource::ByFunction ? "function" : "context expression";
  return "variables from outside the " + std::string(what) + " are read-only and cannot be modified";
}

// Works on a copy, so the original binding stays writable. Value, span, category and deprecation
// carry over; only the mode changes.
Binding Binding::capture(CaptureSource source) const {
  Binding copy = *this;
  copy.mode_ = BindingMode::captured_by(source);
  return copy;
}

// Binds a name, replacing the whole binding if the name is present, with its old mode, span and
// category. The returned reference lets the caller adjust the stored binding.
Binding& Scope::bind(Str name, Binding binding) {
  if (Binding* present = map_.get_mut(name.view())) {
    *present = std::move(binding);
    return *present;
  }
  map_.insert(std::move(name), std::move(binding));
  // Relies on insert placing a new name at the end of the map.
  return map_.value_mut_at(map_.size() - 1);
}

Binding& Scope::define(std::string_view name, Value value) {
  Binding b = Binding::detached(std::move(value));
  // The scope's current category is copied into the binding, so a later change of the scope's
  // category does not reach names already defined.
  b.set_category(category_);
  return bind(Str(name), std::move(b));
}

Binding& Scope::define(const NativeFuncData* f) { return define(f->name, Value::func(Func::native(f))); }

Binding& Scope::define(const NativeTypeRecord* t) { return define(t->name, Value::type(Type(t))); }

namespace {
void hash_opt_category(const std::optional<DefinitionCategory>& c, DynSink& h) {
  // The presence byte keeps a missing category distinct from any category value that follows.
  h.write_u8(c ? 1 : 0);
  if (c) h.write_u8(uint8_t(*c));
}
}  // namespace

// Feeds the entry count and then each binding in map order, so the order of the names is part of
// the hash. Each optional part is preceded by a flag byte, which keeps the stream unambiguous when
// parts are absent.
void Scope::hash(DynSink& h) const {
  h.write_usize(map_.size());
  for (const auto& e : map_) {
    const Binding& b = e.value;
    h.write_str(e.key.view());
    b.read().hash(h);
    h.write_u8(b.mode().captured ? 1 : 0);
    if (b.mode().captured) h.write_u8(uint8_t(b.mode().source));
    h.write_u64(b.span().raw());
    hash_opt_category(b.category(), h);
    const Deprecation* d = b.deprecation();
    h.write_u8(d ? 1 : 0);
    if (d) {
      h.write_str(d->message);
      h.write_u8(d->removed_in ? 1 : 0);
      if (d->removed_in) h.write_str(*d->removed_in);
    }
  }
  h.write_u8(native_ ? 1 : 0);
  hash_opt_category(category_, h);
}

std::string Scope::debug() const {
  std::string out = "Scope {";
  bool first = true;
  for (const auto& e : map_) {
    if (!first) out += ", ";
    out += repr_str(e.key.view()) + ": " + e.value.read().debug();
    first = false;
  }
  return out + "}";
}

// ---- Lookup.

void Scopes::enter_block() {
  // The current scope is moved out, not copied, and the next line gives top a fresh empty scope in
  // place of the moved-from one. Each call needs a matching leave_block.
  outer.push_back(std::move(top));
  top = Scope();
}

void Scopes::leave_block() {
  // Without this check, an unmatched call would read the back of an empty vector, which is
  // undefined.
  if (outer.empty()) lanyx_utils::panic("no pushed scope");
  top = std::move(outer.back());
  outer.pop_back();
}

const Binding* Scopes::find_user(std::string_view name) const {
  if (const Binding* b = top.get(name)) return b;
  // Runs from the innermost enclosing block to the outermost, so inner names shadow outer ones.
  // The decrement inside the condition lets the unsigned index reach 0 without wrapping: with two
  // outer scopes it visits 1, then 0.
  for (size_t i = outer.size(); i-- > 0;) {
    if (const Binding* b = outer[i].get(name)) return b;
  }
  return nullptr;
}

diag::HintedResult<const Binding*> Scopes::get(std::string_view name) const {
  if (const Binding* b = find_user(name)) return b;
  if (library_) {
    if (const Binding* b = library_->global.scope().get(name)) return b;
    // Checked last, so a user or global binding called std takes precedence over the library
    // module.
    if (name == "std") return &library_->std;
  }
  return unknown_variable(name);
}

diag::HintedResult<Binding*> Scopes::get_mut(std::string_view name) {
  // The cast is sound because this method is not const, so the scopes it searched are modifiable.
  // A captured binding is returned too; its value_mut is what refuses the change.
  if (const Binding* b = find_user(name)) return const_cast<Binding*>(b);
  if ((library_ && library_->global.scope().get(name)) || name == "std") return cannot_mutate_constant(name);
  return unknown_variable(name);
}

diag::HintedResult<const Binding*> Scopes::get_in_math(std::string_view name) const {
  if (const Binding* b = find_user(name)) return b;
  if (library_) {
    if (const Binding* b = library_->math.scope().get(name)) return b;
    if (name == "std") return &library_->std;
  }
  // The global scope is consulted only to choose the hints, not to resolve the name.
  return unknown_variable_math(name, library_ && library_->global.scope().get(name));
}

// True only when the name exists in the library's global scope and a user binding hides it.
bool Scopes::check_std_shadowed(std::string_view name) const {
  if (!library_ || !library_->global.scope().get(name)) return false;
  return find_user(name) != nullptr;
}

// For a-b the hint suggests a - b. The word sign becomes plural from two minus signs on, and a
// name without any gets no hint.
diag::HintedString unknown_variable(std::string_view name) {
  diag::HintedString out("unknown variable: " + std::string(name));
  size_t minus = 0;
  std::string spaced;
  for (char c : name) {
    if (c == '-') {
      ++minus;
      spaced += " - ";
    } else {
      spaced += c;
    }
  }
  if (minus > 0) {
    out.with_hint("if you meant to use subtraction, try adding spaces around the minus sign" +
                  std::string(minus > 1 ? "s" : "") + ": `" + spaced + "`");
  }
  return out;
}

namespace {
// The length of the UTF-8 sequence that starts with `lead`.
size_t utf8_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  // Continuation and invalid bytes count as one, so a caller stepping by this length still moves
  // forward.
  return 1;
}
}  // namespace

diag::HintedString unknown_variable_math(std::string_view name, bool in_global) {
  std::string n(name);
  diag::HintedString out("unknown variable: " + n);
  // Literal names are tested before in_global, so they get the literal hint in either case.
  if (name == "none" || name == "auto" || name == "true" || name == "false") {
    out.with_hint("if you meant to use a literal, try adding a hash before it: `#" + n + "`");
  } else if (in_global) {
    out.with_hint("`" + n + "` is not available directly in math, but is in the standard library");
    out.with_hint("to access `" + n + "` in code mode you can add a hash: `#" + n + "`");
    out.with_hint("or access `" + n + "` in math mode by using the `std` module: `std." + n + "`");
  } else {
    std::string letters;
    for (size_t i = 0; i < name.size();) {
      // The clamp keeps a sequence cut off at the end of the name from reaching past it. Stepping
      // by whole sequences keeps multi-byte letters intact, so abc becomes a b c.
      size_t len = std::min(utf8_len(static_cast<unsigned char>(name[i])), name.size() - i);
      if (!letters.empty()) letters += ' ';
      letters.append(name.substr(i, len));
      i += len;
    }
    out.with_hint("if you meant to display multiple letters as is, try adding spaces between each letter: `" +
                  letters + "`");
    out.with_hint("or if you meant to display this as text, try placing it in quotes: `\"" + n + "\"`");
  }
  return out;
}

diag::HintedString cannot_mutate_constant(std::string_view name) {
  return diag::HintedString("cannot mutate a constant: " + std::string(name));
}

}  // namespace lanyx_library::foundations::scope
