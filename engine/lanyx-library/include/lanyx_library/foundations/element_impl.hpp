// The second expansion of an element's field list: its tables and the generic
// operations behind them. Include only from an element family's .cpp file
// (see element_decl.hpp for the declaration side).
#pragma once

#include <array>
#include <string>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/last_value.hpp"
#include "lanyx_library/foundations/style_chain.hpp"

namespace lanyx_library::foundations::elem_impl {

// Turns an element's field list into a constant table of function pointers and the functions those
// pointers reach. Each kind of field has an ops struct that answers the same questions (is it set,
// what is its value alone or under styles, are two equal), and `field_vtable` packs one struct
// into a `FieldVtable`. The macros walk the field list once per product: default functions, table,
// getters, construct, set, hash and debug. `LANYX_ELEMENT_DEFINE` has to come before
// `LANYX_ELEMENT_VTABLE` for an element, since the latter names the `lnx_fields_` array that the
// former defines. `with_generics` then fills the entries the element left out with the box and
// content functions here.
template <class T>
CastInfo input_of() {
  return Cast<T>::input();
}
template <class T>
Value default_into_value_of(T (*def)()) {
  return into_value(def());
}

// Serves required and variadic fields alike. The value sits directly in the payload, with no unset
// state, so `has` is true without looking and the style chain is ignored. For a variadic field `T`
// is the whole container, so `get` converts the container and `eq` compares it as one value.
template <class E, class T, T E::*M>
struct RequiredOps {
  static bool has(const Content&) { return true; }
  static std::optional<Value> get(const Content& c) { return into_value(c.payload<E>().*M); }
  static std::optional<Value> get_with_styles(const Content& c, const StyleChain&) { return get(c); }
  static std::optional<Value> get_from_styles(const StyleChain&) { return std::nullopt; }
  static void materialize(Content&, const StyleChain&) {}
  static bool eq(const Content& a, const Content& b) { return a.payload<E>().*M == b.payload<E>().*M; }
};

// The single place where a styled field's value is worked out, shared by the ops structs and the
// generated getters so that both give the same answer. Styles are looked up by the pair of
// `E::VTABLE` and `Id`, the same pair under which the generated set function stores them.
template <class E, class T, uint8_t Id, T (*Def)(), bool Fold>
struct StyleRead {
  static T from_styles(const StyleChain& s) {
    if constexpr (Fold) {
      // `Def()` is evaluated as an argument here, so a folded read builds the default on each
      // call, even when a style names the field. The unfolded branch builds it only after the
      // lookup misses.
      return s.get_folded<T>(E::VTABLE, Id, Def());
    } else {
      if (const T* v = s.find_as<T>(E::VTABLE, Id)) return *v;
      return Def();
    }
  }
  // Unfolded, a set local value wins outright and the chain is not searched. Folded, the local
  // value is the first argument of `fold` and the chain's result the second; swapping them would
  // change which side counts as the inner one. With nothing set locally, no style found and a
  // `Def` returning 5, an unfolded field gives 5.
  static T resolve(const Settable<T>& local, const StyleChain& s) {
    if constexpr (Fold) {
      if (local.is_set()) return fold(*local.local(), from_styles(s));
      return from_styles(s);
    } else {
      if (local.is_set()) return *local.local();
      return from_styles(s);
    }
  }
};

// Ops for fields that an element may hold itself or take from styles. `get` reports only what is
// stored in the element and gives nothing when unset, while `get_with_styles` always gives a
// value, since `resolve` ends at the default.
template <class E, class T, Settable<T> E::*M, uint8_t Id, T (*Def)(), bool Fold>
struct SettableOps {
  using Read = StyleRead<E, T, Id, Def, Fold>;
  static const Settable<T>& local(const Content& c) { return c.payload<E>().*M; }
  static bool has(const Content& c) { return local(c).is_set(); }
  static std::optional<Value> get(const Content& c) {
    if (!local(c).is_set()) return std::nullopt;
    return into_value(*local(c).local());
  }
  static std::optional<Value> get_with_styles(const Content& c, const StyleChain& s) {
    return into_value(Read::resolve(local(c), s));
  }
  static std::optional<Value> get_from_styles(const StyleChain& s) { return into_value(Read::from_styles(s)); }
  // Writes the chain's value into an unset field, so that later reads find it without these styles
  // at hand. Afterwards `has` is true for the field, and `get` no longer tells a value the user
  // gave from one filled in here.
  static void materialize(Content& c, const StyleChain& s) {
    // A field already set is left as it is, folded kinds included: the chain is not folded into
    // the stored value at this point, and `resolve` does that on reading.
    if (local(c).is_set()) return;
    if constexpr (Settable<T>::kBoxed) {
      // Realization materializes every field of every element it prepares;
      // where no style names the field, all those copies share one box.
      if (!s.find(E::VTABLE, Id)) {
        // Assigned from a `Settable` that is already set, so this path too leaves the field set,
        // just as the path below does.
        c.payload_mut<E>().*M = shared_default();
        return;
      }
    }
    // Where a style does name it, the elements under that style mostly get
    // one value too (every paragraph the leading a document sets).
    thread_local LastValue<T> last;
    // `last` belongs to one field on one thread, because every field instantiates its own
    // `SettableOps`. That is why it needs no lock, and why values of different fields never meet
    // in it even when their types agree.
    last.set(c.payload_mut<E>().*M, Read::from_styles(s));
  }
  // `Def()` runs once per field here, on first use; the language guarantees that a function's
  // static is initialised once even when several threads arrive together. The result is const and
  // shared, so callers copy from it and do not change it.
  static const Settable<T>& shared_default() {
    static const Settable<T> boxed = [] {
      Settable<T> d;
      d.set(Def());
      return d;
    }();
    return boxed;
  }
  // Compares what the two elements store themselves, without a style chain. Styles that would give
  // both the same value on reading play no part.
  static bool eq(const Content& a, const Content& b) { return local(a) == local(b); }
  static Value default_value() { return into_value(Def()); }
};

// Ops for fields that live only in styles. There is no member pointer among the parameters because
// nothing is stored in the element: `has` is false, `get` is empty, and `eq` has nothing to
// compare. A value comes out only when a chain is passed in.
template <class E, class T, uint8_t Id, T (*Def)(), bool Fold>
struct PropertyOps {
  using Read = StyleRead<E, T, Id, Def, Fold>;
  static bool has(const Content&) { return false; }
  static std::optional<Value> get(const Content&) { return std::nullopt; }
  static std::optional<Value> get_with_styles(const Content&, const StyleChain& s) {
    return into_value(Read::from_styles(s));
  }
  static std::optional<Value> get_from_styles(const StyleChain& s) { return into_value(Read::from_styles(s)); }
  static void materialize(Content&, const StyleChain&) {}
  static bool eq(const Content&, const Content&) { return true; }
  static Value default_value() { return into_value(Def()); }
};

// Ops for fields that are stored but come from neither arguments nor styles: the generated
// construct and set functions skip them, and `materialize` does not fill them. Until other code
// sets one, `get` gives nothing, with or without styles. There is no `default_value`, so the table
// entry holds null there.
template <class E, class T, Settable<T> E::*M>
struct SynthesizedOps {
  static bool has(const Content& c) { return (c.payload<E>().*M).is_set(); }
  static std::optional<Value> get(const Content& c) {
    const auto& l = c.payload<E>().*M;
    if (!l.is_set()) return std::nullopt;
    return into_value(*l.local());
  }
  static std::optional<Value> get_with_styles(const Content& c, const StyleChain&) { return get(c); }
  static std::optional<Value> get_from_styles(const StyleChain&) { return std::nullopt; }
  static void materialize(Content&, const StyleChain&) {}
  static bool eq(const Content&, const Content&) { return true; }
};

// Ops for fields that exist only as a description. No value can be read by any route; the table
// entry still carries the texts, the accepted input and the default, which is all that `Def` is
// used for.
template <class T, T (*Def)()>
struct ExternalOps {
  static bool has(const Content&) { return false; }
  static std::optional<Value> get(const Content&) { return std::nullopt; }
  static std::optional<Value> get_with_styles(const Content&, const StyleChain&) { return std::nullopt; }
  static std::optional<Value> get_from_styles(const StyleChain&) { return std::nullopt; }
  static void materialize(Content&, const StyleChain&) {}
  static bool eq(const Content&, const Content&) { return true; }
  static Value default_value() { return into_value(Def()); }
};

struct FieldText {
  std::string_view name, docs, file, qualified;
};

// The five flags are plain bools passed by position, so two swapped ones would still compile;
// check the order here when adding a kind. `Ops` must offer all six functions taken by address
// below. `def` is null for kinds without a default. Being constexpr, it lets the field arrays be
// `constinit`.
template <class Ops>
constexpr FieldVtable field_vtable(FieldText t, bool positional, bool variadic, bool required, bool settable,
                                   bool synthesized, CastInfo (*input)(), Value (*def)()) {
  return FieldVtable{t.name,      t.docs,     t.file,      t.qualified,       positional,
                     variadic,    required,   settable,    synthesized,       input,
                     def,         &Ops::has,  &Ops::get,   &Ops::get_with_styles, &Ops::get_from_styles,
                     &Ops::materialize, &Ops::eq};
}

// One store per element type. As an inline variable template it has a single address across all
// translation units, and `with_generics` puts that address into the table.
template <class E>
inline ElementStore store_of{};

// Steps back from the header inside a box to the start of the larger allocation that holds the
// extras before it. With a pad of 8 and extras of 24 bytes the offset is 32, so a header at 0x1020
// belongs to a block at 0x1000. Call it only when `has_extras()` is true; for a plain box the
// result points before the allocation.
template <class E>
content_detail::WithExtras<E>* with_extras_of(content_detail::Header* h) {
  constexpr size_t offset = content_detail::kExtrasPad<E> + sizeof(content_detail::Extras);
  // The inner box lies `offset` bytes into the block, so the offset must be a multiple of its
  // alignment: 32 works for an alignment of 16, 24 would not.
  static_assert(offset % alignof(content_detail::Inner<E>) == 0);
  return reinterpret_cast<content_detail::WithExtras<E>*>(reinterpret_cast<char*>(h) - offset);
}
// The box must be deleted as the type it was created with. With extras, the header is not at the
// start of the allocation, so deleting it as an `Inner` would hand the allocator a wrong address
// and leave the extras undestroyed.
template <class E>
void drop_box(content_detail::Header* h) {
  if (h->has_extras()) {
    delete with_extras_of<E>(h);
  } else {
    delete static_cast<content_detail::Inner<E>*>(h);
  }
}
// Extras the source already has are copied whatever `extras` says; the flag only asks for room,
// filled with empty extras, when there are none. So passing false does not strip them. The caller
// owns the new box, and `drop_box` is its counterpart.
template <class E>
content_detail::Header* clone_box(const content_detail::Header* h, bool extras) {
  const auto& box = *static_cast<const content_detail::Inner<E>*>(h);
  if (const content_detail::Extras* x = h->extras()) return &(new content_detail::WithExtras<E>(*x, box))->inner;
  if (extras) return &(new content_detail::WithExtras<E>(content_detail::Extras{}, box))->inner;
  return new content_detail::Inner<E>(box);
}
// Covers the payload alone: neither the extras nor anything naming the element type is fed in. Two
// element types whose fields feed the same bytes get the same result here. The sink adapter is
// needed because `hash_fields` takes a `DynSink`.
template <class E>
u128 hash_box(const content_detail::Header* h) {
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  E::hash_fields(static_cast<const content_detail::Inner<E>*>(h)->payload, sink);
  return hasher.finish128();
}
template <class E>
std::string debug_box(const Content& c, bool pretty) {
  return E::debug_fields(c.payload<E>(), pretty);
}
template <class E>
SourceResult<Content> generated_construct(Engine&, Args& args) {
  auto r = E::construct_fields(args);
  if (!r) return std::move(r).error();
  return Content::make(std::move(*r));
}
template <class E>
SourceResult<Styles> generated_set(Engine&, Args& args) {
  return E::set_fields(args);
}

// Fills the generic entries an element did not give.
template <class E>
constexpr ContentVtable with_generics(std::span<const FieldVtable> fields, ContentVtable v) {
  if (v.fields.empty()) v.fields = fields;
  if (!v.field_id.given) v.field_id = &generic_field_id;
  // An element without the generated functions is allowed: the test turns false and the entries
  // stay as given, instead of failing to compile. `construct_fields` also vouches for
  // `set_fields`, so an element that declares the first must declare the second.
  if constexpr (requires(Args& a) { E::construct_fields(a); }) {
    if (!v.construct.given) v.construct = &generated_construct<E>;
    if (!v.set.given) v.set = &generated_set<E>;
  }
  if constexpr (requires(const E& e, DynSink& h) { E::hash_fields(e, h); }) {
    if (!v.hash.given) v.hash = &hash_box<E>;
    if (!v.debug.given) v.debug = &debug_box<E>;
  }
  if (!v.drop.given) v.drop = &drop_box<E>;
  if (!v.clone.given) v.clone = &clone_box<E>;
  if (!v.store) v.store = &store_of<E>;
  return v;
}

// A member's name in debug texts: a trailing underscore only keeps a C++
// keyword (`class_`, `inline_`) from clashing and is no part of the name.
constexpr std::string_view debug_name(std::string_view id) {
  // Removes one underscore at most: `class_` becomes `class`, `a__` becomes `a_`, and an empty
  // name is returned as it is, since `back()` on an empty view is undefined.
  if (!id.empty() && id.back() == '_') id.remove_suffix(1);
  return id;
}

// "Type { a: .., b: .. }" from the fields' debug texts.
std::string debug_struct(std::string_view type_name, const std::vector<std::pair<std::string_view, std::string>>& fields,
                         bool pretty);

}  // namespace lanyx_library::foundations::elem_impl

// ---- The .cpp expansion (entries are (E, kind, id, name, T, def, docs)).

#define LNX_NS ::lanyx_library::foundations
// Spelled from the global namespace, so the macros below resolve the same inside whatever
// namespace an element's .cpp file expands them.
#define LNX_IMPL ::lanyx_library::foundations::elem_impl

// The pattern of every `LNX_F_` macro: the field list calls it once per field, and pasting `kind`
// onto a prefix picks the variant, which is empty where a kind has nothing to do. A new kind
// therefore needs a row in each family (default, VT, GETDEF, CONSTRUCT, SET and STORED). A type
// with a comma outside parentheses needs an alias, because angle brackets do not protect it from
// the preprocessor.
#define LNX_F_DEFAULT(E, kind, id, name, T, def, docs) LNX_DEFAULT_##kind(T, id, def)
// The default becomes a named function because the ops take it as a template argument, which has
// to be a constant; the expression itself runs only when the function is called.
#define LNX_DEFAULT_WITH(T, id, def) \
  inline T def_##id() { return T(def); }
#define LNX_DEFAULT_REQUIRED(T, id, def)
#define LNX_DEFAULT_VARIADIC(T, id, def)
#define LNX_DEFAULT_SETTABLE(T, id, def) LNX_DEFAULT_WITH(T, id, def)
#define LNX_DEFAULT_POSITIONAL_SETTABLE(T, id, def) LNX_DEFAULT_WITH(T, id, def)
#define LNX_DEFAULT_SETTABLE_FOLDED(T, id, def) LNX_DEFAULT_WITH(T, id, def)
#define LNX_DEFAULT_POSITIONAL_SETTABLE_FOLDED(T, id, def) LNX_DEFAULT_WITH(T, id, def)
#define LNX_DEFAULT_PROPERTY(T, id, def) LNX_DEFAULT_WITH(T, id, def)
#define LNX_DEFAULT_PROPERTY_FOLDED(T, id, def) LNX_DEFAULT_WITH(T, id, def)
#define LNX_DEFAULT_SYNTHESIZED(T, id, def)
#define LNX_DEFAULT_EXTERNAL(T, id, def) LNX_DEFAULT_WITH(T, id, def)

// Field numbers are narrowed to eight bits, so an element's fields must stay within 0 to 255;
// beyond that two fields would share a style key.
#define LNX_ID(E, id) uint8_t(E::Field::id)
// Refers to the namespace that `LANYX_ELEMENT_DEFINE` opens first, which is why the defaults are
// expanded ahead of the table and the getters.
#define LNX_DEF(E, id) &lnx_defaults_##E::def_##id
// The qualified name is joined from string literals, so the views stay valid for the whole
// program. It uses the C++ identifier: element `Foo` with field `class_` gives `Foo::class_`,
// underscore included.
#define LNX_TEXT(E, id, name, docs) \
  LNX_IMPL::FieldText { name, docs, __FILE__, #E "::" #id }
#define LNX_SETTABLE_OPS(E, T, id, fold) LNX_IMPL::SettableOps<E, T, &E::id, LNX_ID(E, id), LNX_DEF(E, id), fold>
#define LNX_PROPERTY_OPS(E, T, id, fold) LNX_IMPL::PropertyOps<E, T, LNX_ID(E, id), LNX_DEF(E, id), fold>
// The comma at the end is part of the entry: the field list places the expansions one after
// another inside the array's braces.
#define LNX_SETTABLE_VT(E, T, id, name, docs, positional, fold)                                                  \
  LNX_IMPL::field_vtable<LNX_SETTABLE_OPS(E, T, id, fold)>(LNX_TEXT(E, id, name, docs), positional, false, false, \
                                                          true, false, &LNX_IMPL::input_of<T>,                   \
                                                          &LNX_SETTABLE_OPS(E, T, id, fold)::default_value),
#define LNX_PROPERTY_VT(E, T, id, name, docs, fold)                                                               \
  LNX_IMPL::field_vtable<LNX_PROPERTY_OPS(E, T, id, fold)>(LNX_TEXT(E, id, name, docs), false, false, false, true, \
                                                          false, &LNX_IMPL::input_of<T>,                          \
                                                          &LNX_PROPERTY_OPS(E, T, id, fold)::default_value),

// All ten kinds produce an entry, even those that store nothing, so positions in the array follow
// the field list without gaps.
#define LNX_F_VT(E, kind, id, name, T, def, docs) LNX_VT_##kind(E, T, id, name, docs)
#define LNX_VT_REQUIRED(E, T, id, name, docs)                                                                    \
  LNX_IMPL::field_vtable<LNX_IMPL::RequiredOps<E, T, &E::id>>(LNX_TEXT(E, id, name, docs), true, false, true, \
                                                              false, false, &LNX_IMPL::input_of<T>, nullptr),
// The input describes one item, `T::value_type`, because each argument is cast singly; the ops
// still work on the whole container.
#define LNX_VT_VARIADIC(E, T, id, name, docs)                                                                  \
  LNX_IMPL::field_vtable<LNX_IMPL::RequiredOps<E, T, &E::id>>(LNX_TEXT(E, id, name, docs), true, true, true, \
                                                              false, false,                                  \
                                                              &LNX_IMPL::input_of<typename T::value_type>, nullptr),
#define LNX_VT_SETTABLE(E, T, id, name, docs) LNX_SETTABLE_VT(E, T, id, name, docs, false, false)
#define LNX_VT_POSITIONAL_SETTABLE(E, T, id, name, docs) LNX_SETTABLE_VT(E, T, id, name, docs, true, false)
#define LNX_VT_SETTABLE_FOLDED(E, T, id, name, docs) LNX_SETTABLE_VT(E, T, id, name, docs, false, true)
#define LNX_VT_POSITIONAL_SETTABLE_FOLDED(E, T, id, name, docs) LNX_SETTABLE_VT(E, T, id, name, docs, true, true)
#define LNX_VT_PROPERTY(E, T, id, name, docs) LNX_PROPERTY_VT(E, T, id, name, docs, false)
#define LNX_VT_PROPERTY_FOLDED(E, T, id, name, docs) LNX_PROPERTY_VT(E, T, id, name, docs, true)
#define LNX_VT_SYNTHESIZED(E, T, id, name, docs)                                                          \
  LNX_IMPL::field_vtable<LNX_IMPL::SynthesizedOps<E, T, &E::id>>(LNX_TEXT(E, id, name, docs), false, false, \
                                                                 false, false, true, &LNX_IMPL::input_of<T>, nullptr),
#define LNX_VT_EXTERNAL(E, T, id, name, docs)                                                                \
  LNX_IMPL::field_vtable<LNX_IMPL::ExternalOps<T, LNX_DEF(E, id)>>(                                           \
      LNX_TEXT(E, id, name, docs), false, false, false, false, false, &LNX_IMPL::input_of<T>,                \
      &LNX_IMPL::ExternalOps<T, LNX_DEF(E, id)>::default_value),

#define LNX_F_GETDEF(E, kind, id, name, T, def, docs) LNX_GETDEF_##kind(E, T, id)
// Defines two getters. For a field `size` these are `get_size(styles)`, which takes the element's
// own value into account, and the static `size_in(styles)`, which needs no element. Property kinds
// get only the second, having no member to read.
#define LNX_GETDEF_LOCAL(E, T, id, fold)                                                              \
  T E::get_##id(const LNX_NS::StyleChain& styles) const {                                             \
    return LNX_IMPL::StyleRead<E, T, LNX_ID(E, id), LNX_DEF(E, id), fold>::resolve(this->id, styles); \
  }                                                                                                   \
  LNX_GETDEF_STATIC(E, T, id, fold)
#define LNX_GETDEF_STATIC(E, T, id, fold)                                                            \
  T E::id##_in(const LNX_NS::StyleChain& styles) {                                                  \
    return LNX_IMPL::StyleRead<E, T, LNX_ID(E, id), LNX_DEF(E, id), fold>::from_styles(styles); \
  }
#define LNX_GETDEF_REQUIRED(E, T, id)
#define LNX_GETDEF_VARIADIC(E, T, id)
#define LNX_GETDEF_SETTABLE(E, T, id) LNX_GETDEF_LOCAL(E, T, id, false)
#define LNX_GETDEF_POSITIONAL_SETTABLE(E, T, id) LNX_GETDEF_LOCAL(E, T, id, false)
#define LNX_GETDEF_SETTABLE_FOLDED(E, T, id) LNX_GETDEF_LOCAL(E, T, id, true)
#define LNX_GETDEF_POSITIONAL_SETTABLE_FOLDED(E, T, id) LNX_GETDEF_LOCAL(E, T, id, true)
#define LNX_GETDEF_PROPERTY(E, T, id) LNX_GETDEF_STATIC(E, T, id, false)
#define LNX_GETDEF_PROPERTY_FOLDED(E, T, id) LNX_GETDEF_STATIC(E, T, id, true)
#define LNX_GETDEF_SYNTHESIZED(E, T, id)
#define LNX_GETDEF_EXTERNAL(E, T, id)

// The braces give each field its own `r`, so many expansions fit in one function. On an error it
// returns from the enclosing function, and later fields are not read. `assign` may use `r`, and
// may be an `if` statement.
#define LNX_TAKE(expr, assign)     \
  {                                \
    auto r = expr;                 \
    if (!r) return std::move(r).error(); \
    assign;                        \
  }
// Fields read the same `Args` in list order, so moving a positional field within the list can
// change which argument it receives.
#define LNX_F_CONSTRUCT(E, kind, id, name, T, def, docs) LNX_CONSTRUCT_##kind(T, id, name)
#define LNX_CONSTRUCT_REQUIRED(T, id, name) LNX_TAKE(args.template expect<T>(name), e.id = std::move(*r))
#define LNX_CONSTRUCT_VARIADIC(T, id, name) \
  LNX_TAKE(args.template all<typename T::value_type>(), e.id = std::move(*r))
// `*r` is an optional and `**r` the value in it. When the argument is absent the member is not
// touched, so the field stays unset and later reads fall through to styles and then the default.
#define LNX_CONSTRUCT_NAMED(T, id, name) \
  LNX_TAKE(args.template named<T>(name), if (*r) LNX_NS::set_from_args(e.id, std::move(**r)))
#define LNX_CONSTRUCT_SETTABLE(T, id, name) LNX_CONSTRUCT_NAMED(T, id, name)
#define LNX_CONSTRUCT_SETTABLE_FOLDED(T, id, name) LNX_CONSTRUCT_NAMED(T, id, name)
#define LNX_CONSTRUCT_POSITIONAL_SETTABLE(T, id, name) \
  LNX_TAKE(args.template find<T>(), if (*r) e.id.set(std::move(**r)))
#define LNX_CONSTRUCT_POSITIONAL_SETTABLE_FOLDED(T, id, name) LNX_CONSTRUCT_POSITIONAL_SETTABLE(T, id, name)
#define LNX_CONSTRUCT_PROPERTY(T, id, name)
#define LNX_CONSTRUCT_PROPERTY_FOLDED(T, id, name)
#define LNX_CONSTRUCT_SYNTHESIZED(T, id, name)
#define LNX_CONSTRUCT_EXTERNAL(T, id, name)

#define LNX_F_SET(E, kind, id, name, T, def, docs) LNX_SET_##kind(E, T, id, name)
// An absent argument adds no style at all, rather than one holding the default, so outer styles
// for the field remain visible.
#define LNX_SET_WITH(E, T, id, take) \
  LNX_TAKE(take, if (*r) LNX_NS::styles::set(s, E::VTABLE, LNX_ID(E, id), std::move(**r)))
// Required and variadic fields cannot be set by a rule, which matches `RequiredOps` giving nothing
// from styles.
#define LNX_SET_REQUIRED(E, T, id, name)
#define LNX_SET_VARIADIC(E, T, id, name)
#define LNX_SET_SETTABLE(E, T, id, name) LNX_SET_WITH(E, T, id, args.template named<T>(name))
#define LNX_SET_SETTABLE_FOLDED(E, T, id, name) LNX_SET_WITH(E, T, id, args.template named<T>(name))
#define LNX_SET_PROPERTY(E, T, id, name) LNX_SET_WITH(E, T, id, args.template named<T>(name))
#define LNX_SET_PROPERTY_FOLDED(E, T, id, name) LNX_SET_WITH(E, T, id, args.template named<T>(name))
#define LNX_SET_POSITIONAL_SETTABLE(E, T, id, name) LNX_SET_WITH(E, T, id, args.template find<T>())
#define LNX_SET_POSITIONAL_SETTABLE_FOLDED(E, T, id, name) LNX_SET_POSITIONAL_SETTABLE(E, T, id, name)
#define LNX_SET_SYNTHESIZED(E, T, id, name)
#define LNX_SET_EXTERNAL(E, T, id, name)

// Keeps the statement `x` for kinds with a member in the element and drops it whole, semicolon
// included, for property and external kinds, where `e.id` would name nothing stored.
#define LNX_STORED(kind, x) LNX_STORED_##kind(x)
#define LNX_STORED_REQUIRED(x) x
#define LNX_STORED_VARIADIC(x) x
#define LNX_STORED_SETTABLE(x) x
#define LNX_STORED_POSITIONAL_SETTABLE(x) x
#define LNX_STORED_SETTABLE_FOLDED(x) x
#define LNX_STORED_POSITIONAL_SETTABLE_FOLDED(x) x
#define LNX_STORED_PROPERTY(x)
#define LNX_STORED_PROPERTY_FOLDED(x)
#define LNX_STORED_SYNTHESIZED(x) x
#define LNX_STORED_EXTERNAL(x)
// Fields are fed in list order, so reordering the list changes an element's hash even when its
// values stay the same.
#define LNX_F_HASH(E, kind, id, name, T, def, docs) LNX_STORED(kind, ::lanyx_utils::hash::feed(h, e.id);)
// Unset fields are listed too, since nothing here asks `is_set`. The name is a view into the
// literal `#id`, so it can be kept in `parts` without a copy.
#define LNX_F_DEBUG(E, kind, id, name, T, def, docs) \
  LNX_STORED(kind, parts.emplace_back(LNX_IMPL::debug_name(#id), LNX_NS::debug_text(e.id));)

// The field table, the typed getters, and the generated construct, set, hash
// and debug of an element.
#define LANYX_ELEMENT_DEFINE(E, FIELDS)                                                                   \
  namespace lnx_defaults_##E {                                                                            \
  using namespace ::lanyx_library::foundations;                                                           \
  FIELDS(LNX_F_DEFAULT, E)                                                                                \
  }                                                                                                       \
  constinit const std::array<LNX_NS::FieldVtable, size_t(E::Field::kCount)> lnx_fields_##E = {            \
      {FIELDS(LNX_F_VT, E)}};                                                                             \
  FIELDS(LNX_F_GETDEF, E)                                                                                 \
  ::lanyx_library::diag::SourceResult<E> E::construct_fields([[maybe_unused]] LNX_NS::Args& args) {      \
    E e;                                                                                                  \
    FIELDS(LNX_F_CONSTRUCT, E)                                                                            \
    return e;                                                                                             \
  }                                                                                                       \
  ::lanyx_library::diag::SourceResult<LNX_NS::Styles> E::set_fields([[maybe_unused]] LNX_NS::Args& args) { \
    LNX_NS::Styles s;                                                                                     \
    FIELDS(LNX_F_SET, E)                                                                                  \
    return s;                                                                                             \
  }                                                                                                       \
  void E::hash_fields([[maybe_unused]] const E& e, [[maybe_unused]] LNX_NS::DynSink& h) {                 \
    FIELDS(LNX_F_HASH, E)                                                                                 \
  }                                                                                                       \
  std::string E::debug_fields([[maybe_unused]] const E& e, bool pretty) {                                 \
    std::vector<std::pair<std::string_view, std::string>> parts;                                          \
    FIELDS(LNX_F_DEBUG, E)                                                                                \
    return LNX_IMPL::debug_struct(#E, parts, pretty);                                                     \
  }

// The element's table: the given entries (designated initializers of
// `ContentVtable`), the generic ones filled in.
#define LANYX_ELEMENT_VTABLE(E, ...) \
  constinit const LNX_NS::ContentVtable E::VTABLE = LNX_IMPL::with_generics<E>(lnx_fields_##E, LNX_NS::ContentVtable{__VA_ARGS__})
