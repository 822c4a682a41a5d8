// `Selector`: which elements a show rule, a query or a field names.
//
// Ten immutable variants: an element type with optional field filters, a
// location, a label, a regular expression (acts only in show rules, on
// merged text), a capability, `or` and `and` of lists, and `before`, `after`
// and `within`, which only introspection resolves. Lists and operands are
// shared, so copying a selector costs reference-count bumps and the filter
// values' copies. Matching, equality, hashing and repr never fail.
//
// The casts from script values are here too: the plain one, and the two
// validated forms `LocatableSelector` (what introspection can find) and
// `ShowableSelector` (what a show rule can use).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_library::foundations {

class StyleChain;
class Context;
class Regex;

class Selector {
 public:
  enum class Kind : uint8_t { Elem, Location, Label, Regex, Can, Or, And, Before, After, Within };
  struct Filter {
    uint8_t id;  // 255: the label
    Value value;
  };
  using Filters = std::vector<Filter>;

  static Selector elem(Element e, std::optional<Filters> filters = std::nullopt);
  static Selector location(Location loc);
  static Selector label(Label l);
  static Selector can(const Capability& cap);
  static Selector or_(std::vector<Selector> list);
  static Selector and_(std::vector<Selector> list);
  static Selector before(Selector selector, Selector end, bool inclusive);
  static Selector after(Selector selector, Selector start, bool inclusive);
  static Selector within(Selector selector, Selector ancestor);
  // An escaped literal text, or "text selector is empty".
  static diag::StrResult<Selector> text(std::string_view text);
  // "regex selector is empty", "regex matches empty text".
  static diag::StrResult<Selector> regex(const Regex& re);
  // A regex selector from an already checked regex value and its pattern.
  static Selector regex_unchecked(Value regex_value, Str pattern);

  Kind kind() const { return kind_; }
  Element element() const { return Element(*elem_); }
  const std::optional<Filters>& filters() const { return filters_; }
  Location the_location() const { return loc_; }
  Label the_label() const { return label_; }
  // A regex selector keeps the regex as its script value (realization
  // compiles nothing again) and its pattern text (equality, hashing).
  const Value& regex_value() const { return regex_value_; }
  const Str& regex_pattern() const { return regex_pattern_; }
  const Capability& capability() const { return *cap_; }
  const std::vector<Selector>& list() const { return *list_; }
  const Selector& operand() const { return *a_; }  // `selector` of before/after/within
  const Selector& other() const { return *b_; }    // `end`, `start` or `ancestor`
  bool inclusive() const { return inclusive_; }

  // Whether one content element matches; fields are read through `styles`
  // when given, else only from the content.
  bool matches(const Content& c, const StyleChain* styles) const;

  std::string repr() const;
  std::string debug(bool pretty = false) const;
  friend bool operator==(const Selector& a, const Selector& b);
  friend struct SelectorAccess;
  void hash_into(DynSink& h) const;

  // As a script value (a boxed object of type `selector`), and back.
  Value into_value() const;
  static const Selector* of_value(const Value& v);

 private:
  Selector() = default;
  Kind kind_ = Kind::Elem;
  const ContentVtable* elem_ = nullptr;
  std::optional<Filters> filters_;
  Location loc_;
  Label label_;
  Value regex_value_;
  Str regex_pattern_;
  const Capability* cap_ = nullptr;
  lanyx_utils::Rc<std::vector<Selector>> list_;
  lanyx_utils::Rc<Selector> a_;
  lanyx_utils::Rc<Selector> b_;
  bool inclusive_ = true;
};

// The casts: descriptions of accepted inputs, the castable tests, the casts.
CastInfo selector_input();
diag::HintedResult<Selector> selector_from_value(Value v);

struct LocatableSelector {
  Selector selector;
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<LocatableSelector> from_value(Value v);
  // The one location the selector names: a location as is, else the one
  // element a recorded unique query finds (defined with the queries). The
  // context's answer is recorded, so memoised callers see what they used.
  SourceResult<Location> resolve_unique(Engine& engine, const lanyx_utils::memo::Tracked<Context>& context,
                                        Span span) const;
  friend bool operator==(const LocatableSelector&, const LocatableSelector&) = default;
  void hash_into(DynSink& h) const { selector.hash_into(h); }
};

struct ShowableSelector {
  Selector selector;
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<ShowableSelector> from_value(Value v);
};

std::string debug_text(const LocatableSelector& s);

template <>
struct Cast<Selector> {
  static CastInfo input() { return selector_input(); }
  static bool castable(const Value& v);
  static diag::HintedResult<Selector> from_value(Value v) { return selector_from_value(std::move(v)); }
};
template <>
struct Cast<LocatableSelector> {
  static CastInfo input() { return LocatableSelector::input(); }
  static bool castable(const Value& v) { return LocatableSelector::castable(v); }
  static diag::HintedResult<LocatableSelector> from_value(Value v) {
    return LocatableSelector::from_value(std::move(v));
  }
};
inline Value into_value(const LocatableSelector& s) { return s.selector.into_value(); }
inline Value into_value(const Selector& s) { return s.into_value(); }

}  // namespace lanyx_library::foundations
