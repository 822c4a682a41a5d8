// Declaring an element type: one X-macro field list, expanded twice.
//
// An element lists its public fields once, in id order:
//
//   #define LANYX_HEADING_FIELDS(F, E)
//     F(E, POSITIONAL_SETTABLE, level, "level", int64_t, 1, "The level.")
//     F(E, REQUIRED, body, "body", Content, _, "The body.")
// (one entry a line, each line but the last ending in a backslash)
//
// Each entry is (element, kind, C++ name, script name, type, default, docs);
// the element is passed through so the expansions can name it. Kinds:
//   REQUIRED             positional and required; stored as T
//   VARIADIC             positional, variadic and required; T is a vector
//   SETTABLE             named, settable; stored as Settable<T>
//   POSITIONAL_SETTABLE  positional, settable; stored as Settable<T>
//   POSITIONAL_SETTABLE_FOLDED  the same, folding over nested styles
//   SETTABLE_FOLDED      named, settable, folding over nested styles
//   PROPERTY             settable, lives only in styles
//   PROPERTY_FOLDED      the same, folding
//   SYNTHESIZED          filled by realization; stored as Settable<T>
//   EXTERNAL             an argument the element does not keep
// The default is ignored (write `_`) for REQUIRED, VARIADIC and SYNTHESIZED.
// Folding fields fold with a free `fold(inner, outer)` of their type.
//
// In the header, inside the payload struct:
//   struct HeadingElem { LANYX_ELEMENT_PAYLOAD(HeadingElem, LANYX_HEADING_FIELDS) };
// which declares the `Field` ids, the stored members, the typed getters
// (`x.get_<name>(styles)`: the local value, else the styles', else the
// default, for settable fields; `E::<name>_in(styles)`: the styles' value,
// else the default, for settable fields and properties), `VTABLE` and `pack`.
// In the element's .cpp, with element_impl.hpp:
//   LANYX_ELEMENT_DEFINE(HeadingElem, LANYX_HEADING_FIELDS)
//   LANYX_ELEMENT_VTABLE(HeadingElem, .name = "heading", .title = "Heading", ...);
// which build the field table, the getters, construct, set, hash and debug.
// This header stays light: the templates behind the field operations are
// only seen by the elements' own .cpp files.
#pragma once

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/styles.hpp"

#define LNX_F_ENUM(E, kind, id, name, T, def, docs) id,
#define LNX_F_MEMBER(E, kind, id, name, T, def, docs) LNX_MEMBER_##kind(T, id)
#define LNX_MEMBER_REQUIRED(T, id) T id{};
#define LNX_MEMBER_VARIADIC(T, id) T id{};
#define LNX_MEMBER_SETTABLE(T, id) ::lanyx_library::foundations::Settable<T> id;
#define LNX_MEMBER_POSITIONAL_SETTABLE(T, id) ::lanyx_library::foundations::Settable<T> id;
#define LNX_MEMBER_SETTABLE_FOLDED(T, id) ::lanyx_library::foundations::Settable<T> id;
#define LNX_MEMBER_POSITIONAL_SETTABLE_FOLDED(T, id) ::lanyx_library::foundations::Settable<T> id;
#define LNX_MEMBER_PROPERTY(T, id)
#define LNX_MEMBER_PROPERTY_FOLDED(T, id)
#define LNX_MEMBER_SYNTHESIZED(T, id) ::lanyx_library::foundations::Settable<T> id;
#define LNX_MEMBER_EXTERNAL(T, id)

#define LNX_F_GETTER(E, kind, id, name, T, def, docs) LNX_GETTER_##kind(T, id)
#define LNX_GETTER_LOCAL(T, id)                                               \
  T get_##id(const ::lanyx_library::foundations::StyleChain& styles) const; \
  static T id##_in(const ::lanyx_library::foundations::StyleChain& styles);
#define LNX_GETTER_STATIC(T, id) static T id##_in(const ::lanyx_library::foundations::StyleChain& styles);
#define LNX_GETTER_REQUIRED(T, id)
#define LNX_GETTER_VARIADIC(T, id)
#define LNX_GETTER_SETTABLE(T, id) LNX_GETTER_LOCAL(T, id)
#define LNX_GETTER_POSITIONAL_SETTABLE(T, id) LNX_GETTER_LOCAL(T, id)
#define LNX_GETTER_SETTABLE_FOLDED(T, id) LNX_GETTER_LOCAL(T, id)
#define LNX_GETTER_POSITIONAL_SETTABLE_FOLDED(T, id) LNX_GETTER_LOCAL(T, id)
#define LNX_GETTER_PROPERTY(T, id) LNX_GETTER_STATIC(T, id)
#define LNX_GETTER_PROPERTY_FOLDED(T, id) LNX_GETTER_STATIC(T, id)
#define LNX_GETTER_SYNTHESIZED(T, id)
#define LNX_GETTER_EXTERNAL(T, id)

#define LANYX_ELEMENT_PAYLOAD(E, FIELDS) \
  FIELDS(LNX_F_MEMBER, E)                \
  LANYX_ELEMENT_PAYLOAD_MEMBERS_APART(E, FIELDS)

// The same without the stored members, for a payload that declares them
// itself in an order of its own (to close the padding the field order
// leaves): the same members, of the same types, that the list would declare.
#define LANYX_ELEMENT_PAYLOAD_MEMBERS_APART(E, FIELDS)                                              \
  enum class Field : uint8_t { FIELDS(LNX_F_ENUM, E) kCount };                                          \
  FIELDS(LNX_F_GETTER, E)                                                                               \
  static const ::lanyx_library::foundations::ContentVtable VTABLE;                                   \
  static ::lanyx_library::foundations::Element elem() { return VTABLE; }                             \
  ::lanyx_library::foundations::Content pack() && {                                                  \
    return ::lanyx_library::foundations::Content::make(std::move(*this));                            \
  }                                                                                                  \
  /* The generated readers of the public fields from call arguments. */                             \
  static ::lanyx_library::diag::SourceResult<E> construct_fields(::lanyx_library::foundations::Args& args); \
  static ::lanyx_library::diag::SourceResult<::lanyx_library::foundations::Styles> set_fields(        \
      ::lanyx_library::foundations::Args& args);                                                     \
  static void hash_fields(const E& e, ::lanyx_library::foundations::DynSink& h);                     \
  static std::string debug_fields(const E& e, bool pretty);
