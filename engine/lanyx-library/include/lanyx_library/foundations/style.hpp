// Style entries: properties set by set rules, show-rule recipes, and
// revocations of recipes; the type-erased style value `Block`; folding.
//
// A `Property` carries one element field's value as a `Block`: the value on
// the heap with the operation table (`Blockable`) of its type, whose identity
// is checked whenever the value is read back (a mismatch is an internal
// error, `block_wrong_type`: every field is written with its own type). Each
// entry of a `Styles` list caches its 128-bit hash; entries are equal when
// their hashes are. Everything here is immutable once shared and may be read
// from any thread; the marking operations change a list only after making it
// unique (copy on write).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/styles.hpp"
#include "lanyx_utils/cow_vec.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_library::foundations {

using lanyx_utils::hash::LazyHash;
using lanyx_utils::u128;

// ---- Storable values.

// The nesting depth of lists and quotes: folds by adding.
struct Depth {
  uint64_t n = 0;
  friend bool operator==(const Depth&, const Depth&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(n);
  }
};
inline Depth fold(const Depth& inner, const Depth& outer) { return Depth{outer.n + inner.n}; }
std::string debug_text(const Depth& d);

// The numbers of enclosing enums: folds by concatenation, outer first.
using NumberList = std::vector<uint64_t>;
NumberList fold(const NumberList& inner, const NumberList& outer);
std::string debug_text(const NumberList& v);


struct Blockable {
  std::string (*debug)(const void* v);
  const void* type_id;  // unique per type; its address is the 64-bit identity constant
  void (*dyn_hash)(const void* v, DynSink& h);
  void* (*dyn_clone)(const void* v);
  void (*drop)(void* v);
};

template <class T>
struct BlockOps {
  static constexpr char kTypeTag = 0;
  static std::string debug(const void* v) { return debug_text(*static_cast<const T*>(v)); }
  static void dyn_hash(const void* v, DynSink& h) {
    h.write_u64(uint64_t(reinterpret_cast<uintptr_t>(&kTypeTag)));
    lanyx_utils::hash::feed(h, *static_cast<const T*>(v));
  }
  static void* dyn_clone(const void* v) { return new T(*static_cast<const T*>(v)); }
  static void drop(void* v) { delete static_cast<T*>(v); }
  static constexpr Blockable kTable{&debug, &kTypeTag, &dyn_hash, &dyn_clone, &drop};
};

// One heap-held value of a storable type with its operation table.
class Block {
 public:
  template <class T>
  static Block make(T v) {
    using U = std::remove_cvref_t<T>;
    return Block(new U(std::move(v)), &BlockOps<U>::kTable);
  }
  Block(const Block& o) : v_(o.ops_->dyn_clone(o.v_)), ops_(o.ops_) {}
  Block(Block&& o) noexcept : v_(std::exchange(o.v_, nullptr)), ops_(o.ops_) {}
  Block& operator=(Block o) noexcept {
    std::swap(v_, o.v_);
    std::swap(ops_, o.ops_);
    return *this;
  }
  ~Block() {
    if (v_) ops_->drop(v_);
  }

  template <class T>
  bool holds() const {
    return ops_->type_id == &BlockOps<T>::kTypeTag;
  }
  // The value as T, or nullptr for another type.
  template <class T>
  const T* get_if() const {
    return holds<T>() ? static_cast<const T*>(v_) : nullptr;
  }
  std::string debug() const { return ops_->debug(v_); }
  void hash_into(DynSink& h) const { ops_->dyn_hash(v_, h); }

 private:
  Block(void* v, const Blockable* ops) : v_(v), ops_(ops) {}
  void* v_;
  const Blockable* ops_;
};

// ---- Style entries.

// Names a recipe of a chain by position; the outermost recipe is 1.
struct RecipeIndex {
  size_t index = 0;
  friend bool operator==(const RecipeIndex&, const RecipeIndex&) = default;
};

struct Property {
  Element elem;
  uint8_t id = 0;  // 255: the label; past the field table: an internal field
  Block value;
  Span span;
  bool from_set_rule = false;
  bool at_root = false;

  template <class T>
  static Property make(Element elem, uint8_t id, T value) {
    return Property{elem, id, Block::make(std::move(value)), Span::detached(), false, false};
  }
  bool is(Element e, uint8_t field) const { return elem == e && id == field; }
  std::string debug() const;
};

class Style {
 public:
  enum class Kind : uint8_t { Property, Recipe, Revocation };
  // Out of line: a recipe is only known in recipe.hpp.
  Style(Property p);     // NOLINT: implicit by design
  Style(Recipe r);       // NOLINT
  Style(RecipeIndex r);  // NOLINT
  Style(const Style& o);
  Style(Style&& o) noexcept;
  Style& operator=(const Style& o);
  Style& operator=(Style&& o) noexcept;
  ~Style();

  Kind kind() const { return Kind(v_.index()); }
  const Property* property() const {
    auto* p = std::get_if<lanyx_utils::Rc<Property>>(&v_);
    return p ? p->get() : nullptr;
  }
  // Copies a property shared with other entries first.
  Property* property_mut() {
    auto* p = std::get_if<lanyx_utils::Rc<Property>>(&v_);
    return p ? &p->make_mut() : nullptr;
  }
  const Recipe* recipe() const;
  Recipe* recipe_mut();
  const RecipeIndex* revocation() const { return std::get_if<RecipeIndex>(&v_); }
  // The property's element, or the element of a recipe's element selector.
  std::optional<Element> element() const;

  void hash_into(DynSink& h) const;
  std::string debug() const;
  friend bool operator==(const Style& a, const Style& b);

 private:
  // A property is boxed as a recipe is: an entry of a list is two words (40
  // bytes with its cached hash), and equal properties of many lists can
  // share one box (`styles::share_properties`).
  std::variant<lanyx_utils::Rc<Property>, lanyx_utils::Rc<Recipe>, RecipeIndex> v_;
};

using StyleList = lanyx_utils::CowVec<LazyHash<Style>>;

// ---- Style list operations (the list type is in styles.hpp).
namespace styles {
inline const StyleList& list(const Styles& s) { return s.storage<StyleList>(); }
inline StyleList& list_mut(Styles& s) { return s.storage<StyleList>(); }
inline std::span<const LazyHash<Style>> entries(const Styles& s) { return list(s).as_span(); }

Styles single(Style style);
// Appends a library-made property (detached span, both flags false).
template <class T>
void set(Styles& s, Element elem, uint8_t id, T value) {
  list_mut(s).push_back(LazyHash<Style>(Style(Property::make(elem, id, std::move(value)))));
}
void push(Styles& s, Style style);
void prepend(Styles& s, Style style);
// The list becomes the outer entries followed by its own.
void apply(Styles& s, Styles outer);
// Gives a list held alone exactly the storage its entries need. A list grows
// four entries at a time, yet a function call's styles (`text(size: 8pt)[..]`)
// usually hold one or two and are kept in the content for its whole life.
// Only for a list that no chain refers to yet: the entries move.
void shrink_to_fit(Styles& s);
// Gives the properties of a list held alone the boxes of equal entries
// (equal hashes) this thread passed here recently. A template makes the same
// properties over and over (every message's `text(size: 8pt)`, its set rules,
// the show-set styles of its figure), and each would keep a box of its own
// for the content's life. The list keeps its own storage, so that chains
// over it stay told apart; a shared box is copied before it changes.
void share_properties(Styles& s);
// Makes a list held alone share the storage of an equal list (equal entry
// hashes, in order) this thread passed here recently; else shrinks it, shares
// its properties and remembers it. Two chains over one storage compare equal
// only when their tails are one link as well, and realization gives every
// chain it makes a tail of its own (`State::chain`), so trunks are found as
// before. Same condition as `shrink_to_fit`.
void share(Styles& s);
void set_span(Styles& s, Span span);
void mark_from_set_rule(Styles& s);
void mark_at_root(Styles& s);
u128 hash(const Styles& s);
void hash_into(const Styles& s, DynSink& h);
std::string debug(const Styles& s, bool pretty = false);
// Equal when the entries' hashes are equal, in order.
bool equal(const Styles& a, const Styles& b);

}  // namespace styles

inline std::string debug_text(const Styles& v) { return styles::debug(v); }
inline Value into_value(const Styles& s) { return Value::styles(s); }
inline bool operator==(const Styles& a, const Styles& b) { return styles::equal(a, b); }
template <class H>
void hash_into(H& h, const Styles& s) {
  if constexpr (std::is_base_of_v<DynSink, H>) {
    styles::hash_into(s, h);
  } else {
    lanyx_utils::hash::DynSinkOf<H> dyn(h);
    styles::hash_into(s, dyn);
  }
}

}  // namespace lanyx_library::foundations
