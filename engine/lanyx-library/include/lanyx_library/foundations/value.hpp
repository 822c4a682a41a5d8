// `Value`: the one dynamic value of the Lanyx scripting language.
//
// A 32-byte tagged union over thirty kinds in their fixed order (the order is
// the hash discriminant and must never change). Inline payloads (numbers,
// units, colours, dates, decimals, labels, types) are copied as bytes; shared
// payloads (strings longer than 15 bytes, vectors, maps, boxed objects) hold
// one atomic count each, so copying a value never copies a payload and never
// allocates. Changing a shared payload goes through copy on write: in place
// when this value holds the only count, on a private copy otherwise.
//
// A moved-from value is `none`. Dropping a deeply nested array or dictionary
// unpacks it into a work list instead of recursing, so run-time nesting of any
// depth cannot overflow the stack; hashing, equality and `repr` walk nested
// collections the same way.
//
// Content and style lists are the real types (content.hpp, styles.hpp). The
// payload types of kinds that other parts of the library own (gradients,
// tilings, functions, modules, boxed objects) enter here as
// thin seams: a handle and the few operations the value model needs (text,
// equality, hash). Their behaviour grows with their owners.
//
// Threads: values may be copied, read and dropped on any thread; a single
// value is mutated by one thread at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/datetime.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/decimal.hpp"
#include "lanyx_library/foundations/shared.hpp"
#include "lanyx_library/foundations/symbol.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/foundations/styles.hpp"
#include "lanyx_library/visualize/color.hpp"
#include "lanyx_syntax/span.hpp"
#include "lanyx_utils/cow_vec.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/numeric.hpp"
#include "lanyx_utils/ord_map.hpp"
#include "lanyx_utils/pico.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library {
class Engine;
}
namespace lanyx_utils::memo {
template <class T>
class Tracked;
}

namespace lanyx_library::foundations {

using lanyx_syntax::Span;
using lanyx_utils::Str;
using lanyx_utils::hash::DynSink;
using Scalar = lanyx_utils::numeric::Scalar;
using u128 = unsigned __int128;

class Value;
class Bounds;
class Args;
class Context;
namespace scope {
class Scope;
}
using scope::Scope;
namespace module {
class Module;
}
using module::Module;
struct NativeTypeRecord;
struct NativeFuncData;
struct ContentVtable;

// The kinds, in their declared (and hashed) order.
enum class Kind : uint8_t {
  None, Auto, Bool, Int, Float, Length, Angle, Ratio, Relative, Fraction,
  Color, Gradient, Tiling, Symbol, Version, Str, Bytes, Label, Datetime, Decimal,
  Duration, Content, Styles, Array, Dict, Func, Args, Type, Module, Dyn,
};

// ---- Units (layout/units.hpp): the value kinds length, angle, ratio,
// relative and fraction hold these inline.
using layout::Abs;
using layout::Angle;
using layout::Fr;
using layout::Length;
using layout::Ratio;
using Rel = layout::Rel<layout::Length>;

// ---- Thin payloads of kinds owned elsewhere.

// A shared object of another part of the library seen only through the
// operations the value model needs. The 128-bit digest is cached in the object.
class Opaque : public Shared {
 public:
  virtual std::string repr() const = 0;
  virtual std::string debug() const { return repr(); }
  virtual bool equals(const Opaque& other) const { return this == &other; }
  virtual void hash(DynSink& h) const = 0;
  // The stable 128-bit hash of `hash`, computed once.
  u128 digest() const;

 private:
  mutable std::atomic<uint64_t> lo_{0}, hi_{0};
  mutable std::atomic<bool> ready_{false};
};

// Colours are owned by the colour model (visualize/color.hpp).
using visualize::Color;

struct Gradient {
  uint8_t kind = 0;  // 0 linear, 1 radial, 2 conic
  Arc<Opaque> data;
};
struct Tiling {
  Arc<Opaque> data;
};

using Version = lanyx_utils::CowVec<uint32_t>;

using Array = lanyx_utils::CowVec<Value>;
using Dict = lanyx_utils::OrdMap<Str, Value>;

class Args;

// A function value: a kind, one pointer and the span it came from. Native
// and element functions point to static records (compared by address);
// closures, plugin functions and with-bound functions point to counted shared
// objects. Calling and the other operations are in func.hpp.
class Func {
 public:
  enum class Kind : uint8_t { Native, Element, Closure, Plugin, With };
  static Func native(const NativeFuncData* data, Span span = Span::detached());
  static Func element(const ContentVtable* elem, Span span = Span::detached());
  static Func shared(Kind kind, Arc<Opaque> obj, Span span = Span::detached());
  Func(const Func& o);
  Func(Func&& o) noexcept;
  Func& operator=(Func o) noexcept;
  ~Func();
  Kind kind() const { return kind_; }
  Span span() const { return span_; }
  Func spanned(Span span) const {
    Func f = *this;
    f.span_ = span;
    return f;
  }
  const NativeFuncData* native_data() const { return u_.native; }
  const ContentVtable* element_info() const { return u_.element; }
  Opaque* object() const { return u_.obj; }
  // The name of the innermost function (through with-bound layers).
  std::optional<std::string_view> name() const;
  // The associated scope: a native or element function's, none otherwise.
  const Scope* scope() const;

  diag::SourceResult<Value> call_impl(Engine& engine, lanyx_utils::memo::Tracked<Context> context, Args args) const;
  // The same for a call whose result feeds the next one (an accumulator): a
  // closure runs past the closure call cache, which would find no two such
  // calls alike and would keep every intermediate result alive.
  diag::SourceResult<Value> call_uncached(Engine& engine, lanyx_utils::memo::Tracked<Context> context,
                                          Args args) const;
  // Calls with values the library made itself, at the function's own span.
  diag::SourceResult<Value> call(Engine& engine, lanyx_utils::memo::Tracked<Context> context, Value arg) const;
  diag::SourceResult<Value> call(Engine& engine, lanyx_utils::memo::Tracked<Context> context, Value a,
                                 Value b) const;
  diag::SourceResult<Value> call(Engine& engine, lanyx_utils::memo::Tracked<Context> context,
                                 Content arg) const;
  diag::SourceResult<Value> call(Engine& engine, lanyx_utils::memo::Tracked<Context> context, size_t arg) const;
  diag::SourceResult<Value> call(Engine& engine, lanyx_utils::memo::Tracked<Context> context, size_t a,
                                 size_t b) const;
  diag::SourceResult<Value> call(Engine& engine, lanyx_utils::memo::Tracked<Context> context,
                                 std::span<const uint64_t> args) const;

 private:
  Func() = default;
  diag::SourceResult<Value> call_with(Engine& engine, lanyx_utils::memo::Tracked<Context> context, Args args,
                                      bool cached) const;
  Kind kind_ = Kind::Native;
  union {
    const NativeFuncData* native;
    const ContentVtable* element;
    Opaque* obj;
  } u_{nullptr};
  Span span_;
};

// A closure or plugin function seen through its name (if any) and digest.
class FuncObject : public Opaque {
 public:
  virtual std::optional<std::string_view> name() const = 0;
};

// The handle of a static type record; equal by identity.
class Type {
 public:
  constexpr explicit Type(const NativeTypeRecord* rec) : rec_(rec) {}
  const NativeTypeRecord& record() const { return *rec_; }
  std::string_view name() const;
  std::string_view long_name() const;
  friend bool operator==(Type a, Type b) { return a.rec_ == b.rec_; }

 private:
  const NativeTypeRecord* rec_;
};


// ---- The value itself.

class Value {
 public:
  Value() noexcept : kind_(Kind::None) {}
  // Copies and moves of values that own no count are a `memcpy`, inline:
  // the evaluator makes and moves values at every expression.
  Value(const Value& o) {
    if (owns_count(o.kind_)) {
      copy_from(o);
    } else {
      kind_ = o.kind_;
      std::memcpy(buf_, o.buf_, sizeof buf_);
    }
  }
  Value(Value&& o) noexcept : kind_(o.kind_) {
    std::memcpy(buf_, o.buf_, sizeof buf_);
    o.kind_ = Kind::None;
  }
  Value& operator=(const Value& o);
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      if (owns_count(kind_)) drop();
      kind_ = o.kind_;
      std::memcpy(buf_, o.buf_, sizeof buf_);
      o.kind_ = Kind::None;
    }
    return *this;
  }
  ~Value() {
    if (owns_count(kind_)) drop();
  }

  static Value auto_() { return Value(Kind::Auto); }
  static Value boolean(bool b) { return inline_value(Kind::Bool, b); }
  static Value integer(int64_t v) { return inline_value(Kind::Int, v); }
  static Value float_(double v) { return inline_value(Kind::Float, v); }
  static Value length(Length v) { return inline_value(Kind::Length, v); }
  static Value angle(Angle v) { return inline_value(Kind::Angle, v); }
  static Value ratio(Ratio v) { return inline_value(Kind::Ratio, v); }
  static Value relative(Rel v) { return inline_value(Kind::Relative, v); }
  static Value fraction(Fr v) { return inline_value(Kind::Fraction, v); }
  static Value label(Label v) { return inline_value(Kind::Label, v); }
  static Value datetime(Datetime v) { return inline_value(Kind::Datetime, v); }
  static Value decimal(Decimal v) { return inline_value(Kind::Decimal, v); }
  static Value duration(Duration v) { return inline_value(Kind::Duration, v); }
  static Value type(Type v) { return inline_value(Kind::Type, v); }
  static Value color(Color v) { return owned(Kind::Color, std::move(v)); }
  static Value gradient(Gradient v) { return owned(Kind::Gradient, std::move(v)); }
  static Value tiling(Tiling v) { return owned(Kind::Tiling, std::move(v)); }
  static Value symbol(Symbol v) { return owned(Kind::Symbol, std::move(v)); }
  static Value version(Version v) { return owned(Kind::Version, std::move(v)); }
  static Value str(Str v) { return owned(Kind::Str, std::move(v)); }
  static Value bytes(Bytes v) { return owned(Kind::Bytes, std::move(v)); }
  static Value content(Content v);
  static Value styles(Styles v) { return owned(Kind::Styles, std::move(v)); }
  static Value array(Array v) { return owned(Kind::Array, std::move(v)); }
  static Value dict(Dict v) { return owned(Kind::Dict, std::move(v)); }
  static Value func(Func v) { return owned(Kind::Func, std::move(v)); }
  static Value args(Args v);  // args.hpp
  static Value module(Module v);  // module.hpp
  static Value dyn(Arc<Bounds> v);

  Kind kind() const { return kind_; }
  bool is(Kind k) const { return kind_ == k; }
  bool is_none() const { return kind_ == Kind::None; }
  bool is_auto() const { return kind_ == Kind::Auto; }

  // Typed access; the kind must match (checked by the caller).
  bool as_bool() const { return get<bool>(); }
  int64_t as_int() const { return get<int64_t>(); }
  double as_float() const { return get<double>(); }
  const Length& as_length() const { return get<Length>(); }
  const Angle& as_angle() const { return get<Angle>(); }
  const Ratio& as_ratio() const { return get<Ratio>(); }
  const Rel& as_relative() const { return get<Rel>(); }
  const Fr& as_fraction() const { return get<Fr>(); }
  const Color& as_color() const { return get<Color>(); }
  const Gradient& as_gradient() const { return get<Gradient>(); }
  const Tiling& as_tiling() const { return get<Tiling>(); }
  const Symbol& as_symbol() const { return get<Symbol>(); }
  const Version& as_version() const { return get<Version>(); }
  const Str& as_str() const { return get<Str>(); }
  Str& as_str_mut() { return get<Str>(); }
  const Bytes& as_bytes() const { return get<Bytes>(); }
  Bytes& as_bytes_mut() { return get<Bytes>(); }
  Label as_label() const { return get<Label>(); }
  const Datetime& as_datetime() const { return get<Datetime>(); }
  const Decimal& as_decimal() const { return get<Decimal>(); }
  const Duration& as_duration() const { return get<Duration>(); }
  const Content& as_content() const { return get<Content>(); }
  Content& as_content_mut() { return get<Content>(); }
  const Styles& as_styles() const { return get<Styles>(); }
  const Array& as_array() const { return get<Array>(); }
  Array& as_array_mut() { return get<Array>(); }
  const Dict& as_dict() const { return get<Dict>(); }
  Dict& as_dict_mut() { return get<Dict>(); }
  const Func& as_func() const { return get<Func>(); }
  const Args& as_args() const;
  Args& as_args_mut();
  Type as_type() const { return get<Type>(); }
  const Module& as_module() const;
  const Arc<Bounds>& as_dyn() const { return get<Arc<Bounds>>(); }

  // The type of the value (a boxed object's own type for `Dyn`).
  Type ty() const;
  // The scope of definitions the value carries: a module's, a type's, a
  // native or element function's (through with-bound wrappers).
  const Scope* scope() const;
  // The value as content placed into a document.
  Content display() &&;
  // The source-like text and the developer-facing debug text.
  Str repr() const;
  std::string debug(bool pretty = false) const;

  // Feeds the value's typed writes; the same bytes through every sink.
  void hash(DynSink& h) const;
  // The same bytes straight into the stable hasher, without virtual calls.
  void hash_stable(lanyx_utils::hash::StableHasher& h) const;
  template <class H>
  void hash_into(H& h) const {
    if constexpr (std::is_base_of_v<DynSink, H>) {
      hash(static_cast<DynSink&>(h));
    } else if constexpr (std::is_same_v<H, lanyx_utils::hash::StableHasher>) {
      hash_stable(h);
    } else {
      lanyx_utils::hash::DynSinkOf<H> dyn(h);
      hash(dyn);
    }
  }

  // Structural equality (the language's `==`); never fails.
  friend bool operator==(const Value& a, const Value& b);

  static constexpr bool owns_count(Kind k) {
    switch (k) {
      case Kind::Color: case Kind::Gradient: case Kind::Tiling: case Kind::Symbol: case Kind::Version:
      case Kind::Str: case Kind::Bytes: case Kind::Content: case Kind::Styles: case Kind::Array:
      case Kind::Dict: case Kind::Func: case Kind::Args: case Kind::Module: case Kind::Dyn:
        return true;
      default:
        return false;
    }
  }

 private:
  explicit Value(Kind k) noexcept : kind_(k) {}
  template <class T>
  static Value inline_value(Kind k, T v) {
    static_assert(sizeof(T) <= 24 && std::is_trivially_copyable_v<T>);
    Value out(k);
    std::memcpy(out.buf_, &v, sizeof v);
    return out;
  }
  template <class T>
  static Value owned(Kind k, T v) {
    static_assert(sizeof(T) <= 24 && alignof(T) <= 8);
    Value out(k);
    new (out.buf_) T(std::move(v));
    return out;
  }
  template <class T>
  T& get() {
    return *std::launder(reinterpret_cast<T*>(buf_));
  }
  template <class T>
  const T& get() const {
    return *std::launder(reinterpret_cast<const T*>(buf_));
  }
  void copy_from(const Value& o);
  void drop() noexcept;
  void destroy_payload() noexcept;

  Kind kind_;
  alignas(8) unsigned char buf_[24] = {};
};

static_assert(sizeof(Value) == 32);

// ---- Payloads that hold values.


// The object behind `Value::Dyn`: debug text, source-like text, concrete-type
// identity, equality with another boxed object, type record, and hash (first
// a per-type word, then its own fields).
class Bounds : public Shared {
 public:
  virtual std::string debug() const = 0;
  virtual Str repr() const = 0;
  virtual const void* type_identity() const = 0;
  virtual bool dyn_eq(const Bounds& other) const = 0;
  virtual Type dyn_ty() const = 0;
  virtual void dyn_hash(DynSink& h) const = 0;
};

inline Value Value::dyn(Arc<Bounds> v) { return owned(Kind::Dyn, std::move(v)); }
inline Value Value::content(Content v) { return owned(Kind::Content, std::move(v)); }

}  // namespace lanyx_library::foundations
