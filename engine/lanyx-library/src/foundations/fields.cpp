// Field access: what `value.name` reads, by kind.
#include "lanyx_library/foundations/fields.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/module.hpp"

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/stroke.hpp"

namespace lanyx_library::foundations {


namespace fields {

// For types that do have fields but not this one; `no_fields` is for types without any, so the
// user can tell a misspelt name from a wrong type.
std::string missing_field(Type ty, std::string_view name) {
  return std::string(ty.long_name()) + " does not contain field \"" + std::string(name) + "\"";
}

std::string no_fields(Type ty) { return "cannot access fields on type " + std::string(ty.long_name()); }

diag::StrResult<Value> field(const Value& v, std::string_view name, const WarnSink&) {
  switch (v.kind()) {
    case Kind::Length:
      if (name == "em") return Value::float_(v.as_length().em.get());
      // Keeps only the absolute part by setting the em part to zero: for 2pt + 1em, `abs` gives
      // 2pt and `em` gives 1.
      if (name == "abs") return Value::length({v.as_length().abs, Scalar(0.0)});
      return missing_field(v.ty(), name);
    case Kind::Relative:
      if (name == "ratio") return Value::ratio(v.as_relative().rel);
      if (name == "length") return Value::length(v.as_relative().abs);
      return missing_field(v.ty(), name);
    case Kind::Version: {
      size_t i = name == "major" ? 0 : name == "minor" ? 1 : name == "patch" ? 2 : 99;
      // The size check also covers versions with fewer components: asking 1.2 for `patch` gives
      // index 2 with size 2 and falls through to the error.
      if (i < v.as_version().size()) return Value::integer(int64_t(v.as_version()[i]));
      return missing_field(v.ty(), name);
    }
    case Kind::Dyn: {
      // Dynamic values have no kind of their own, so each known type is probed in turn. Once one
      // matches, an unknown name is an error for that type and no other is tried.
      if (const auto* s = visualize::stroke_of(v)) {
        if (auto f = visualize::stroke_field(*s, name)) return *f;
        return missing_field(v.ty(), name);
      }
      if (auto a = layout::alignment_of(v)) {
        if (auto f = layout::alignment_field(*a, name)) return *f;
        return missing_field(v.ty(), name);
      }
      return no_fields(v.ty());
    }
    default:
      return no_fields(v.ty());
  }
}

}  // namespace fields

namespace {

diag::StrResult<Value> symbol_modifier(const Symbol& s, std::string_view name, const WarnSink& warn) {
  // Wraps each message from the symbol lookup as a hinted string, the form the warning sink takes.
  auto r = s.add_modifier(name, [&](std::string message) { warn(diag::HintedString(std::move(message))); });
  if (!r) return diag::fail_message(std::move(r).error());
  return Value::symbol(std::move(*r));
}

// `b` must not be null; both callers test the lookup result first. Reading through the binding
// lets it send its own warning to the sink.
diag::StrResult<Value> scoped(const Binding* b, const WarnSink& warn) { return b->read_with_warning(warn); }

}  // namespace

// Entry point for field access. Kinds that look names up in their own contents or scope are
// answered here, and the remaining ones go to `fields::field`. Versions are handled here too, with
// a different error text from the one there.
diag::StrResult<Value> value_field(const Value& v, std::string_view name, const WarnSink& warn) {
  switch (v.kind()) {
    case Kind::Symbol: return symbol_modifier(v.as_symbol(), name, warn);
    case Kind::Version: {
      size_t i = name == "major" ? 0 : name == "minor" ? 1 : name == "patch" ? 2 : 99;
      if (i < v.as_version().size()) return Value::integer(int64_t(v.as_version()[i]));
      return std::string("unknown version component");
    }
    case Kind::Content: return content::field_access(v.as_content(), name);
    case Kind::Dict: {
      if (const Value* e = v.as_dict().get(name)) return *e;
      return "dictionary does not contain key " + repr_str(name);
    }
    case Kind::Func: {
      // Functions with pre-applied arguments are unwrapped until the underlying one is reached,
      // however deeply nested, so binding arguments does not hide a function's fields.
      const Func* f = &v.as_func();
      while (f->kind() == Func::Kind::With) f = &static_cast<const WithBound*>(f->object())->func;
      if (f->kind() == Func::Kind::Closure || f->kind() == Func::Kind::Plugin) {
        return std::string("cannot access fields on user-defined functions");
      }
      const Scope* scope = Value::func(*f).scope();
      // A function may have no scope at all; that case is treated like a missing name and ends in
      // the same errors.
      if (const Binding* b = scope ? scope->get(name) : nullptr) return scoped(b, warn);
      if (auto n = f->name()) return "function `" + std::string(*n) + "` does not contain field `" + std::string(name) + "`";
      return "function does not contain field `" + std::string(name) + "`";
    }
    case Kind::Args: {
      // The lookup yields a reference-like result, so one dereference opens the result and the
      // second copies the value out.
      auto found = v.as_args().field(name);
      if (!found) return std::move(found).error();
      return **found;
    }
    case Kind::Type: {
      // Looks in the scope of the type held by the value, so the names found belong to that type
      // and not to the type of types.
      if (const Binding* b = v.as_type().record().scope().get(name)) return scoped(b, warn);
      return "type " + std::string(v.as_type().long_name()) + " does not contain field `" + std::string(name) + "`";
    }
    case Kind::Module: {
      auto member = v.as_module().member(name, warn);
      if (!member) return member.error();
      return **member;
    }
    default:
      return fields::field(v, name, warn);
  }
}

}  // namespace lanyx_library::foundations
