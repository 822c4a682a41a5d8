// The value's storage: copying, dropping (with a work list for nested
// collections), the thin payloads and the elements the value model makes.
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/scope.hpp"

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"

namespace lanyx_library::foundations {

// The payload type of each counted kind, for the storage switch.
#define LANYX_OWNED_KINDS(X)                                                                       \
  X(Color, Color) X(Gradient, Gradient) X(Tiling, Tiling) X(Symbol, Symbol) X(Version, Version)     \
  X(Str, Str) X(Bytes, Bytes) X(Content, Content) X(Styles, Styles) X(Array, Array) X(Dict, Dict)   \
  X(Func, Func) X(Args, Args) X(Module, Module) X(Dyn, Arc<Bounds>)

// Builds the payload in place without ending an earlier one, so the destination must not hold a
// counted payload when this runs. Assignment goes through a temporary instead of calling this on a
// live value.
void Value::copy_from(const Value& o) {
  kind_ = o.kind_;
  switch (o.kind_) {
#define X(K, T)                                        \
  case Kind::K:                                        \
    new (buf_) T(o.get<T>());                          \
    return;
    LANYX_OWNED_KINDS(X)
#undef X
    default:
      // Kinds outside LANYX_OWNED_KINDS are copied as raw bytes and skipped by `destroy_payload`.
      // A kind whose payload has a real copy constructor or destructor must be in that list, or
      // its references would go uncounted.
      std::memcpy(buf_, o.buf_, sizeof buf_);
  }
}

Value& Value::operator=(const Value& o) {
  if (this != &o) {
    // The copy is finished before this value is overwritten, so `o` may be an item inside the
    // collection held here.
    Value tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

void Value::destroy_payload() noexcept {
  switch (kind_) {
#define X(K, T)         \
  case Kind::K:         \
    get<T>().~T();      \
    break;
    LANYX_OWNED_KINDS(X)
#undef X
    default:
      break;
  }
  // With the kind reset to None, a second call takes the default branch and does nothing.
  kind_ = Kind::None;
}

namespace {

// Moves the values out of a collection this value holds alone, so that the
// collection itself is then dropped without recursing.
bool unpack(Value& v, std::vector<Value>& work) {
  switch (v.kind()) {
    case Kind::Array: {
      Array& a = v.as_array_mut();
      // A shared collection must keep its items, because the other holders still read them. An
      // empty one has nothing to hand over.
      if (a.empty() || !a.is_unique()) return false;
      Array tmp = std::move(a);
      for (Value& item : std::move(tmp).into_vector()) work.push_back(std::move(item));
      return true;
    }
    case Kind::Dict: {
      Dict& d = v.as_dict_mut();
      if (d.empty() || !d.is_unique()) return false;
      Dict tmp = std::move(d);
      for (auto& e : std::move(tmp).into_entries()) work.push_back(std::move(e.value));
      return true;
    }
    case Kind::Args: {
      Args& a = v.as_args_mut();
      if (a.items.empty() || !a.items.is_unique()) return false;
      auto tmp = std::move(a.items);
      // The argument's value is what can nest, so it alone goes to the work list; the rest of each
      // `Arg` ends with the temporary vector.
      for (Arg& item : std::move(tmp).into_vector()) work.push_back(std::move(item.value));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Nesting depth costs heap space in `work` instead of stack frames. For ((1,), (2, 3)) held alone,
// the two inner arrays go to `work`; (2, 3) is popped first and its items are pushed, and so on
// until the list is empty.
void Value::drop() noexcept {
  std::vector<Value> work;
  if (unpack(*this, work)) {
    while (!work.empty()) {
      // The value is moved out and popped before `unpack` runs, because `unpack` appends to `work`
      // and may reallocate it.
      Value v = std::move(work.back());
      work.pop_back();
      unpack(v, work);
    }
  }
  destroy_payload();
}

// ---- Thin payloads.

u128 Opaque::digest() const {
  // Pairs with the release store below: a thread that sees the flag also sees both halves,
  // although these are read relaxed.
  if (ready_.load(std::memory_order_acquire)) {
    return (u128(hi_.load(std::memory_order_relaxed)) << 64) | lo_.load(std::memory_order_relaxed);
  }
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  hash(sink);
  u128 d = h.finish128();
  lo_.store(uint64_t(d), std::memory_order_relaxed);
  hi_.store(uint64_t(d >> 64), std::memory_order_relaxed);
  // Zero stands for "not computed", so a digest of 0 is worked out again on each call. Threads
  // that arrive together may each compute and store the digest.
  ready_.store(d != 0, std::memory_order_release);
  return d;
}

// ---- Functions.

Func Func::native(const NativeFuncData* data, Span span) {
  Func f;
  f.kind_ = Kind::Native;
  // The pointer is stored uncounted, so the record has to outlive the function and its copies. The
  // same goes for `element`.
  f.u_.native = data;
  f.span_ = span;
  return f;
}

Func Func::element(const ContentVtable* elem, Span span) {
  Func f;
  f.kind_ = Kind::Element;
  f.u_.element = elem;
  f.span_ = span;
  return f;
}

Func Func::shared(Kind kind, Arc<Opaque> obj, Span span) {
  Func f;
  f.kind_ = kind;
  f.u_.obj = obj.get();
  // `obj` gives up its own reference on return, so the function takes one here. The destructor
  // releases it only for kinds from Closure upwards, so `kind` must be one of those.
  if (f.u_.obj) f.u_.obj->retain();
  f.span_ = span;
  return f;
}

Func::Func(const Func& o) : kind_(o.kind_), u_(o.u_), span_(o.span_) {
  if (kind_ >= Kind::Closure && u_.obj) u_.obj->retain();
}
Func::Func(Func&& o) noexcept : kind_(o.kind_), u_(o.u_), span_(o.span_) {
  // The source becomes a null native function, so its destructor releases nothing. `name()` would
  // dereference that null pointer and must not be called on it.
  o.kind_ = Kind::Native;
  o.u_.native = nullptr;
}
// Taking `o` by value serves copy and move alike; the old reference is released when `o` ends.
Func& Func::operator=(Func o) noexcept {
  std::swap(kind_, o.kind_);
  std::swap(u_, o.u_);
  std::swap(span_, o.span_);
  return *this;
}
Func::~Func() {
  if (kind_ >= Kind::Closure && u_.obj) u_.obj->release();
}

std::optional<std::string_view> Func::name() const {
  switch (kind_) {
    case Kind::Native: return u_.native->name;
    case Kind::Element: return u_.element->name;
    case Kind::With: return static_cast<const WithBound*>(u_.obj)->func.name();
    default: return static_cast<const FuncObject*>(u_.obj)->name();
  }
}

std::string_view Type::name() const { return rec_->name; }
std::string_view Type::long_name() const { return rec_->long_name; }

const Scope& NativeTypeRecord::scope() const {
  // Later callers wait here until the scope is filled. `build_scope` must not ask for the scope of
  // this same type, since that would enter `call_once` from within itself.
  std::call_once(scope_once, [this] {
    // Lives for the whole process; a type with definitions has a native scope.
    auto* s = new Scope(build_scope ? Scope::new_native() : Scope());
    if (build_scope) build_scope(*s);
    scope_cell = s;
  });
  return *scope_cell;
}

// ---- Value-level operations.

Type Value::ty() const {
  if (kind_ == Kind::Dyn) return as_dyn()->dyn_ty();
  return types::of(kind_);
}

const Scope* Value::scope() const {
  switch (kind_) {
    case Kind::Module: return &as_module().scope();
    case Kind::Type: return &as_type().record().scope();
    case Kind::Func: return as_func().scope();
    default:
      return nullptr;
  }
}

// ---- Elements.



Content Value::display() && {
  switch (kind_) {
    case Kind::None: return Content::empty();
    case Kind::Int: return leaf::text(Str(format_int_with_base(as_int(), 10)));
    case Kind::Float: return leaf::text(Str(display_float(as_float())));
    case Kind::Symbol: return leaf::symbol(as_symbol().get());
    case Kind::Version: {
      // Components 1, 2 and 0 give "1.2.0", with the dot written before all but the first; an
      // empty version gives empty text.
      std::string s;
      for (size_t i = 0; i < as_version().size(); ++i) {
        if (i) s += ".";
        s += std::to_string(as_version()[i]);
      }
      return leaf::text(Str(s));
    }
    case Kind::Str: {
      // The payload is moved out, which the `&&` qualifier allows; the value keeps a moved-from
      // string.
      Str s = std::move(get<Str>());
      return leaf::text(std::move(s));
    }
    case Kind::Decimal: return leaf::text(Str(as_decimal().display()));
    case Kind::Content: {
      Content c = std::move(get<Content>());
      return c;
    }
    case Kind::Module: {
      Module m = std::move(get<Module>());
      return std::move(m).into_content();
    }
    default:
      return leaf::raw_inline_code(repr());
  }
}

}  // namespace lanyx_library

