// Element types: their static tables, fields, capabilities and the content
// operations that go through them.
//
// Every element type has one immutable `ContentVtable` (its names, public
// fields, construct and set operations, capabilities and the generic box
// operations) and one `FieldVtable` per public field. A field's id is its
// index in the table; ids past the end name internal fields that only styles
// hold, and 255 names the label. Tables are constant data shared by every
// thread; the element store's scope cell is built once, on first use.
//
// Element types declare themselves with the macros of element_decl.hpp (the
// payload and typed getters in a header, the tables in the element's .cpp).
//
// Failures: field access by name reports `FieldAccessError`; a style value
// read back with another type than it was written is an internal error.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_library::introspection {
class Counter;
struct CounterUpdate;
}  // namespace lanyx_library::introspection
namespace lanyx_library::model {
class Numbering;
}
namespace lanyx_library::text {
struct Lang;
struct Region;
}  // namespace lanyx_library::text

namespace lanyx_library::foundations {

using diag::SourceResult;
class StyleChain;
class Selector;
class Context;
class Recipe;

// The effect of a style read that finds a value of another type than the
// field's: an internal error naming the element, the field and the value.
[[noreturn]] void block_wrong_type(Element elem, uint8_t id, const std::string& value_debug);

struct FieldVtable {
  std::string_view name;
  std::string_view docs;
  std::string_view file;
  std::string_view qualified_name;
  bool positional = false;
  bool variadic = false;
  bool required = false;
  bool settable = false;
  bool synthesized = false;
  CastInfo (*input)() = nullptr;
  Value (*default_value)() = nullptr;  // settable, property and external fields
  bool (*has)(const Content&) = nullptr;
  std::optional<Value> (*get)(const Content&) = nullptr;
  std::optional<Value> (*get_with_styles)(const Content&, const StyleChain&) = nullptr;
  std::optional<Value> (*get_from_styles)(const StyleChain&) = nullptr;
  void (*materialize)(Content&, const StyleChain&) = nullptr;
  bool (*eq)(const Content&, const Content&) = nullptr;
};

// A capability's identity is the address of its record.
struct Capability {
  std::string_view name;
};
namespace caps {
extern const Capability Locatable, QueryExcluded, Taggable, MathMarker, LabelSkipped, FigureBodyKind, ShowSet,
    Synthesize, PlainText, Count, Refable, Outlinable;
}  // namespace caps

class Styles;
// The operation tables of the capabilities with operations.
struct ShowSetOps {
  Styles (*show_set)(const Content& elem, const StyleChain& styles);
};
struct SynthesizeOps {
  SourceResult<std::monostate> (*synthesize)(Content& elem, Engine& engine, const StyleChain& styles);
};
struct PlainTextOps {
  void (*plain_text)(const Content& elem, std::string& out);
};
struct CountOps {
  std::optional<introspection::CounterUpdate> (*update)(const Content& elem);
};
struct RefableOps {
  Content (*supplement)(const Content& elem);
  introspection::Counter (*counter)(const Content& elem);
  std::optional<model::Numbering> (*numbering)(const Content& elem);
};
struct OutlinableOps {
  RefableOps refable;
  bool (*outlined)(const Content& elem);
  uint64_t (*level)(const Content& elem);
  Content (*prefix)(const Content& elem, Content numbers);
  Content (*body)(const Content& elem);
};

struct CapabilityEntry {
  const Capability* id;
  const void* ops;  // the capability's operation table; null for a marker
};

// One-time cells of an element type.
struct ElementStore {
  std::once_flag scope_once;
  Scope* scope = nullptr;
};

// An entry of `ContentVtable` that the element tables' generic filling gives
// when the element did not: it remembers whether it was given, since the
// filling runs in a constant expression and GCC cannot decide there whether
// a function's address is null once the undefined-behaviour sanitizer lets
// addresses be null. Called and tested as the function pointer it holds.
template <class Fn>
struct GenericEntry {
  Fn fn = nullptr;
  bool given = false;
  constexpr GenericEntry() = default;
  constexpr GenericEntry(Fn f) : fn(f), given(true) {}
  constexpr operator Fn() const { return fn; }
};

struct ContentVtable {
  std::string_view name = {};
  std::string_view title = {};
  std::string_view docs = {};
  std::string_view file = {};
  std::string_view type_name = {};
  std::span<const std::string_view> keywords = {};
  std::span<const FieldVtable> fields = {};
  GenericEntry<std::optional<uint8_t> (*)(const ContentVtable& self, std::string_view name)> field_id = {};
  GenericEntry<SourceResult<Content> (*)(Engine& engine, Args& args)> construct = {};
  GenericEntry<SourceResult<Styles> (*)(Engine& engine, Args& args)> set = {};
  Str (*local_name)(const text::Lang& lang, const text::Region* region) = nullptr;
  void (*build_scope)(Scope& scope) = nullptr;
  std::span<const CapabilityEntry> capabilities = {};
  GenericEntry<void (*)(content_detail::Header* box)> drop = {};
  // A copy of the box, with the prefix if the box has one or `extras` asks.
  GenericEntry<content_detail::Header* (*)(const content_detail::Header* box, bool extras)> clone = {};
  GenericEntry<lanyx_utils::u128 (*)(const content_detail::Header* box)> hash = {};
  GenericEntry<std::string (*)(const Content& c, bool pretty)> debug = {};
  bool (*eq)(const Content& a, const Content& b) = nullptr;  // optional
  Str (*repr)(const Content& c) = nullptr;                   // optional
  ElementStore* store = nullptr;
};

// Field lookup: an exact match of the name against each public field.
std::optional<uint8_t> generic_field_id(const ContentVtable& self, std::string_view name);
// The construct operation of elements scripts may not build.
SourceResult<Content> construct_refused(Engine& engine, Args& args);
// The set operation of elements without settable fields.
SourceResult<Styles> set_nothing(Engine& engine, Args& args);

// Element operations beyond the table's data.
std::optional<uint8_t> field_id(Element e, std::string_view name);
std::string_view field_name(Element e, uint8_t id);  // "label" for 255, "internal" past the table
const void* capability(Element e, const Capability& cap);
inline bool can(Element e, const Capability& cap) { return capability(e, cap) != nullptr; }
const Scope& element_scope(Element e);
// The set operation followed by the leftover check.
SourceResult<Styles> element_set(Element e, Engine& engine, Args& args);
// An element function's element ("expected element" for other functions).
diag::HintedResult<Element> element_from_value(Value v);

enum class FieldAccessError { NoSuchField, NotYetKnown };
std::string field_access_message(FieldAccessError e, Element elem, std::string_view field);
std::string field_access_message_no_default(FieldAccessError e, Element elem, std::string_view field);

// ---- Content operations.
namespace content {

// No items: the empty content; one: that item unchanged; more: a sequence.
Content sequence(std::vector<Content> items);
// Joins two contents, flattening one level of sequence on either side;
// appends in place to a uniquely held sequence.
Content add(Content lhs, Content rhs);
void add_assign(Content& target, Content rhs);
Content repeat(const Content& c, size_t count);
Content styled(Content c, class Style style);
Content styled_with_map(Content c, Styles styles);
void style_in_place(Content& c, Styles styles);
// A recipe without selector is applied at once; one with a selector is
// attached as a style.
SourceResult<Content> styled_with_recipe(Content c, Engine& engine, lanyx_utils::memo::Tracked<Context> context,
                                         Recipe recipe);
Content located(Content c, Location loc);

// Depth-first, pre-order over the fields dictionaries; a visitor returning a
// value stops the walk.
std::optional<Content> traverse(const Content& c, const std::function<std::optional<Content>(const Content&)>& visit);
std::string plain_text(const Content& c);
std::optional<Content> query_first_naive(const Content& c, const Selector& selector);
Dict fields(const Content& c);
diag::StrResult<Value> at(const Content& c, std::string_view field, std::optional<Value> default_value);
bool has(const Content& c, std::string_view field);
// Field access with the dot: "label", else the table's field; no default.
diag::StrResult<Value> field_access(const Content& c, std::string_view field);

}  // namespace content

// ---- Field values as script values and as debug text (used by the generic
// field operations and style values).
// (The scalar `into_value` overloads are in cast.hpp.)
Value into_value(const std::vector<Content>& v);

std::string debug_text(bool v);
std::string debug_text(int64_t v);
std::string debug_text(uint64_t v);
std::string debug_text(const Str& v);
std::string debug_text(const Content& v);
std::string debug_text(const Value& v);
std::string debug_text(const std::vector<Content>& v);
template <class T>
std::string debug_text(const std::optional<T>& v) {
  return v ? "Some(" + debug_text(*v) + ")" : "None";
}
template <class T>
std::string debug_text(const Smart<T>& v) {
  return v.is_auto() ? "Auto" : "Custom(" + debug_text(v.custom_value()) + ")";
}

// A settable field's local value: unset unless the constructor received it
// (or materialize filled it in).
//
// Most settable fields of most elements stay unset, yet an inline optional
// costs its value's whole size in every payload (a block's strokes, corners
// and sides alone are some 900 bytes). A value larger than two words is
// therefore kept behind one shared pointer, null while unset: copies share the
// box (a box is never changed once made; `set` makes a new one), which also
// keeps the copy that realization makes of each element cheap. Small values
// stay inline. Either way the field reads, compares and hashes exactly as the
// optional it stands for.
template <class T>
class Settable {
 public:
  // Whether values of T are kept behind a pointer.
  static constexpr bool kBoxed = sizeof(std::optional<T>) > 2 * sizeof(void*);

  bool is_set() const {
    if constexpr (kBoxed) {
      return bool(v_);
    } else {
      return v_.has_value();
    }
  }
  const std::optional<T>& local() const {
    if constexpr (kBoxed) {
      return v_ ? *v_ : unset_value();
    } else {
      return v_;
    }
  }
  void set(T v) {
    if constexpr (kBoxed) {
      v_ = lanyx_utils::Rc<std::optional<T>>::make(std::in_place, std::move(v));
    } else {
      v_ = std::move(v);
    }
  }
  void unset() {
    if constexpr (kBoxed) {
      v_ = lanyx_utils::Rc<std::optional<T>>();
    } else {
      v_.reset();
    }
  }
  friend bool operator==(const Settable& a, const Settable& b) {
    if constexpr (kBoxed) {
      if (ptr_eq(a.v_, b.v_)) return true;
    }
    return a.local() == b.local();
  }
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, local());
  }

 private:
  static const std::optional<T>& unset_value() {
    static const std::optional<T> none;
    return none;
  }
  // Boxed: a box always holds a value; null is unset.
  std::conditional_t<kBoxed, lanyx_utils::Rc<std::optional<T>>, std::optional<T>> v_;
};
template <class T>
std::string debug_text(const Settable<T>& v) {
  return debug_text(v.local());
}

}  // namespace lanyx_library::foundations
