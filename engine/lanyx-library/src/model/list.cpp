// Bullet lists, numbered lists, term lists and their items.
#include "lanyx_library/model/list.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::model {

using foundations::Args;
using foundations::CastInfo;
using foundations::Func;
using foundations::StyleChain;
using foundations::Value;
namespace caps = foundations::caps;
namespace types = foundations::types;

// ---- Markers.

diag::SourceResult<Content> ListMarker::resolve(Engine& engine, const StyleChain& styles,
                                                uint64_t depth) const {
  // Markers repeat with depth: with three markers, depth 4 uses index 1. The list must not be
  // empty, or the remainder would divide by zero; the cast from a value refuses empty arrays for
  // that reason.
  if (const auto* list = markers()) return (*list)[depth % list->size()];
  // A marker function gets the depth as its argument and a context that carries the styles but no
  // location. Its result may be any value and is displayed as content.
  foundations::Context here(std::nullopt, &styles);
  auto shown = func()->call(engine, foundations::TrackedContext(here), size_t(depth));
  if (!shown) return std::move(shown).error();
  return std::move(*shown).display();
}

bool operator==(const ListMarker& a, const ListMarker& b) {
  // Once the indices match, both sides hold the same alternative, so the dereferences of `b` below
  // are valid.
  if (a.v_.index() != b.v_.index()) return false;
  if (const auto* m = a.markers()) return *m == *b.markers();
  return Value::func(*a.func()) == Value::func(*b.func());
}

void ListMarker::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The discriminant separates functions from lists and the size is written before the items, so
  // that one list cannot run into whatever is hashed next. Both parts must stay consistent with
  // operator==.
  h.write_discriminant(v_.index());
  if (const auto* m = markers()) {
    h.write_usize(m->size());
    for (const Content& c : *m) c.hash_dyn(h);
  } else {
    foundations::hash_func(*func(), h);
  }
}

// Built once and copied into each returned marker. Depths 0, 1 and 2 give bullet, triangular
// bullet and dash, and depth 3 starts over.
ListMarker default_list_marker() {
  static const std::vector<Content> markers = {text::TextElem::packed(std::string_view("•")),
                                               text::TextElem::packed(std::string_view("‣")),
                                               text::TextElem::packed(std::string_view("–"))};
  return ListMarker(markers);
}

Value into_value(const ListMarker& m) {
  if (const auto* f = m.func()) return Value::func(*f);
  const auto& list = *m.markers();
  // Mirrors the cast, which wraps a single content in a list of one: such a marker comes back as
  // plain content, while longer lists come back as arrays.
  if (list.size() == 1) return Value::content(list.front());
  return foundations::into_value(list);
}

std::string debug_text(const ListMarker& m) {
  if (const auto* f = m.func()) return "Func(" + std::string(Value::func(*f).repr().view()) + ")";
  return "Content(" + foundations::debug_text(*m.markers()) + ")";
}

// ---- Nesting properties.

uint64_t ListElem::depth_in(const StyleChain& styles) {
  // Depth values along the chain are folded together, starting from the default, so the steps made
  // by depth_step combine instead of the innermost one hiding the rest.
  return styles.get_folded<foundations::Depth>(VTABLE, kDepth, foundations::Depth{}).n;
}
foundations::Style ListElem::depth_step() {
  return foundations::Property::make(VTABLE, kDepth, foundations::Depth{1});
}

// The numbers of the enclosing enum items, folded from the chain. numbers uses them as a prefix
// for full labels, and label uses their count as the nesting depth.
foundations::NumberList EnumElem::parents_in(const StyleChain& styles) {
  return styles.get_folded<foundations::NumberList>(VTABLE, kParents, foundations::NumberList{});
}
foundations::Style EnumElem::parent(uint64_t number) {
  return foundations::Property::make(VTABLE, kParents, foundations::NumberList{number});
}

bool TermsElem::in_term_list_in(const StyleChain& styles) {
  // The lookup gives null when the property was never set, which counts as not being in a term
  // list.
  const bool* v = styles.find_as<bool>(VTABLE, kInTermList);
  return v && *v;
}
foundations::Style TermsElem::in_term_list() {
  return foundations::Property::make(VTABLE, kInTermList, true);
}

// Each kind of list leaves a different trace in the styles, so all three have to be checked;
// content inside any one of them counts as in a list.
bool in_list(const StyleChain& styles) {
  return ListElem::depth_in(styles) > 0 || !EnumElem::parents_in(styles).empty() ||
         TermsElem::in_term_list_in(styles);
}

// An explicit spacing wins. Otherwise tight lists take the paragraph leading, so items sit like
// lines of one paragraph, and wide lists take the paragraph spacing.
Length item_spacing(const Smart<Length>& spacing, bool tight, const StyleChain& styles) {
  if (spacing.is_custom()) return spacing.custom_value();
  return tight ? ParElem::leading_in(styles) : ParElem::spacing_in(styles);
}

// ---- Enumeration numbers.

std::vector<std::vector<uint64_t>> EnumElem::numbers(const StyleChain& styles) const {
  // Computes one label per child, in order. Each label holds the child's own number last, preceded
  // by the numbers of the enclosing items when `full` is set.
  const bool rev = get_reversed(styles);
  const bool all = get_full(styles);
  Smart<Unsigned> first = get_start(styles);
  // An explicit start wins. Otherwise a reversed list starts at its number of children, so three
  // items count 3, 2, 1, and a normal list starts at 1.
  uint64_t n = first.is_custom() ? first.custom_value().v : rev ? uint64_t(children.size()) : 1;
  foundations::NumberList parents = parents_in(styles);
  std::vector<std::vector<uint64_t>> out;
  out.reserve(children.size());
  for (const Content& child : children) {
    if (child.is<EnumItem>()) {
      // An item's own number also resets the running count: a second item numbered 5 in a plain
      // list gives 1, 5, 6.
      Smart<Unsigned> own = child.payload<EnumItem>().get_number(styles);
      if (own.is_custom()) n = own.custom_value().v;
    }
    // With parents [2] and n = 3, a full label is [2, 3]; otherwise it is just [3].
    std::vector<uint64_t> label = all ? parents : std::vector<uint64_t>{};
    label.push_back(n);
    out.push_back(std::move(label));
    // The count stops at 0 or at the largest 64-bit value instead of wrapping around, so further
    // items repeat that number.
    if (rev) {
      if (n > 0) n -= 1;
    } else if (n < UINT64_MAX) {
      n += 1;
    }
  }
  return out;
}

// Turns one entry from numbers into visible content. A numbering function receives the whole span
// and decides what to show; a pattern is applied either to all numbers or only to the last one,
// depending on `full`.
diag::SourceResult<Content> EnumElem::label(Engine& engine, const StyleChain& styles,
                                            std::span<const uint64_t> numbers, Span span) const {
  Numbering numbering = get_numbering(styles);
  if (const Func* f = numbering.func()) {
    foundations::Context here(std::nullopt, &styles);
    auto shown = f->call(engine, foundations::TrackedContext(here), numbers);
    if (!shown) return std::move(shown).error();
    return std::move(*shown).display();
  }
  const NumberingPattern& p = *numbering.pattern();
  std::string text;
  if (get_full(styles)) {
    auto r = p.apply(&engine, span, numbers);
    // The pattern reports a plain message, which is given the span of the label here.
    if (!r)
      return diag::fail(
          diag::Diagnostics{diag::SourceDiagnostic::error(span, std::move(r.error()))});
    text = std::move(*r);
  } else {
    // The number of enclosing enum items selects the part of the pattern: a top-level list passes
    // 0 and a list inside one item passes 1. `numbers` must not be empty, since its last entry is
    // read.
    text = p.apply_kth(engine, span, parents_in(styles).size(), numbers.back());
  }
  return text::TextElem::packed(lanyx_utils::Str(text)).spanned(span);
}

Content default_term_separator() {
  // Built once by the lambda and copied on return: a horizontal space of 0.6em with no relative
  // part, marked weak.
  static const Content separator = [] {
    layout::HElem h;
    h.amount = layout::Spacing::rel(foundations::Rel{layout::Ratio::zero(), Length::ems(0.6)});
    h.weak.set(true);
    return std::move(h).pack();
  }();
  return separator;
}

// Applies styles inside the item, not around it, so the result is still recognizable as a list
// item through is<>(). Content that is none of the three item types is returned as it came,
// without the styles.
Content list_item_styled(const Content& item, foundations::Styles styles) {
  using foundations::content::styled_with_map;
  Content out = item;
  if (out.is<ListItem>()) {
    auto& body = out.payload_mut<ListItem>().body;
    body = styled_with_map(std::move(body), std::move(styles));
  } else if (out.is<EnumItem>()) {
    auto& body = out.payload_mut<EnumItem>().body;
    body = styled_with_map(std::move(body), std::move(styles));
  } else if (out.is<TermItem>()) {
    auto& p = out.payload_mut<TermItem>();
    // The styles are copied here because they are needed again for the description, where they can
    // be moved.
    p.term = styled_with_map(std::move(p.term), styles);
    p.description = styled_with_map(std::move(p.description), std::move(styles));
  }
  return out;
}

}  // namespace lanyx_library::model

// ---- Casts of markers and children.

namespace lanyx_library::foundations {

namespace model_list {
// A child of `enum` or `terms`: already made into an item.
struct EnumChild {
  Content item;
};
// Holds the same as EnumChild but is a separate type, so that Cast can apply different conversion
// rules to the children of each element.
struct TermChild {
  Content item;
};
}  // namespace model_list

CastInfo Cast<model::ListMarker>::input() {
  return CastInfo::type(types::kContent) + CastInfo::type(types::kArray) +
         CastInfo::type(types::kFunc);
}
bool Cast<model::ListMarker>::castable(const Value& v) {
  return Cast<Content>::castable(v) || v.is(Kind::Array) || Cast<Func>::castable(v);
}
// Content is tried before arrays and functions, so a value that can be displayed directly becomes
// a single marker used at every depth.
HintedResult<model::ListMarker> Cast<model::ListMarker>::from_value(Value v) {
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from_value(std::move(v));
    if (!c) return std::move(c).error();
    return model::ListMarker(std::vector<Content>{std::move(*c)});
  }
  if (v.is(Kind::Array)) {
    const Array& array = v.as_array();
    // Keeps the rule that ListMarker::resolve depends on: a marker list has at least one entry.
    if (array.empty()) return HintedString("array must contain at least one marker");
    std::vector<Content> markers;
    // display consumes its value while the array is only readable here, so a copy of each entry is
    // displayed.
    for (const Value& item : array) markers.push_back(Value(item).display());
    return model::ListMarker(std::move(markers));
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return model::ListMarker(std::move(*f));
  }
  return input().error(v);
}

template <>
struct Cast<model_list::EnumChild> {
  static CastInfo input() {
    return CastInfo::type(types::kArray) + CastInfo::type(types::kContent);
  }
  static bool castable(const Value& v) { return v.is(Kind::Array) || Cast<Content>::castable(v); }
  // Accepts a pair of number and body, a finished item, or any other content, and yields an
  // EnumItem in each case. The pair [5, body] becomes an item numbered 5.
  static HintedResult<model_list::EnumChild> from_value(Value v) {
    if (v.is(Kind::Array)) {
      const Array& array = v.as_array();
      if (array.size() != 2) return HintedString("array must contain exactly two entries");
      // Casting to Smart also admits auto as the number, which leaves the item to the running
      // count.
      auto number = Cast<Smart<model::Unsigned>>::from_value(array.as_span()[0]);
      if (!number) return std::move(number).error();
      auto body = Cast<Content>::from_value(array.as_span()[1]);
      if (!body) return std::move(body).error();
      model::EnumItem item;
      item.number.set(*number);
      item.body = std::move(*body);
      return model_list::EnumChild{std::move(item).pack()};
    }
    if (Cast<Content>::castable(v)) {
      auto c = Cast<Content>::from_value(std::move(v));
      if (!c) return std::move(c).error();
      // Finished items pass through as they are, so a number set on them is kept. Other content is
      // wrapped without a number and keeps its span, which is read before the move.
      if (c->is<model::EnumItem>()) return model_list::EnumChild{std::move(*c)};
      Span span = c->span();
      return model_list::EnumChild{model::EnumItem{{}, std::move(*c)}.pack().spanned(span)};
    }
    return input().error(v);
  }
};

template <>
struct Cast<model_list::TermChild> {
  static CastInfo input() {
    return CastInfo::type(types::kArray) + CastInfo::type(types::kContent);
  }
  static bool castable(const Value& v) { return v.is(Kind::Array) || Cast<Content>::castable(v); }
  // Stricter than the enum case: plain content is refused, because nothing tells where the term
  // ends and the description begins. Only a pair or a finished TermItem is accepted.
  static HintedResult<model_list::TermChild> from_value(Value v) {
    if (v.is(Kind::Array)) {
      const Array& array = v.as_array();
      if (array.size() != 2) return HintedString("array must contain exactly two entries");
      auto term = Cast<Content>::from_value(array.as_span()[0]);
      if (!term) return std::move(term).error();
      auto description = Cast<Content>::from_value(array.as_span()[1]);
      if (!description) return std::move(description).error();
      return model_list::TermChild{
          model::TermItem{std::move(*term), std::move(*description)}.pack()};
    }
    if (Cast<Content>::castable(v)) {
      auto c = Cast<Content>::from_value(std::move(v));
      if (!c) return std::move(c).error();
      if (c->is<model::TermItem>()) return model_list::TermChild{std::move(*c)};
      return HintedString("expected term item or array");
    }
    return input().error(v);
  }
};

}  // namespace lanyx_library::foundations

namespace lanyx_library::model {

namespace {
using foundations::CapabilityEntry;
// Lists can be located and tagged, whereas their items are only taggable.
constexpr CapabilityEntry kListCaps[] = {{&caps::Locatable, nullptr}, {&caps::Taggable, nullptr}};
constexpr CapabilityEntry kItemCaps[] = {{&caps::Taggable, nullptr}};

template <class Item>
void item_scope(foundations::Scope& s) {
  // Makes the item reachable through its parent, as in `enum.item`. All three item elements are
  // named "item", and this scope is what tells them apart.
  s.define("item", Value::func(Func::element(&Item::VTABLE)));
}

// Recovers T from Settable<T> so that TAKE_NAMED need not repeat field types. The primary template
// stays undefined, so using it on another kind of field fails to compile.
template <class S>
struct SettableOf;
template <class T>
struct SettableOf<foundations::Settable<T>> {
  using type = T;
};

// Named arguments in field order, each optional; the first failure ends the
// construction.
#define TAKE_NAMED(elem, field, name)                                           \
  {                                                                             \
    auto r = args.named<typename SettableOf<decltype(elem.field)>::type>(name); \
    if (!r) return std::move(r).error();                                        \
    if (*r) elem.field.set(std::move(**r));                                     \
  }

// Array children are converted for compatibility, with a warning each.
void warn_arrays(Engine& engine, const Args& args, std::string_view item, std::string_view hint) {
  for (const auto& arg : args.items) {
    // Only positional arrays are children in pair form; an array passed as a named argument is
    // left alone.
    if (!arg.is_positional() || !arg.value.is(foundations::Kind::Array)) continue;
    engine.warn(diag::SourceDiagnostic::warning(
                    arg.value_span, fmt::format("implicit conversion from array to `{}` is "
                                                "deprecated",
                                                item))
                    .with_hint(std::string(hint))
                    .with_hint("this conversion was never documented and is being phased out"));
  }
}

// Lets the generic parser fill all fields, then wraps in place each child that is not yet a
// ListItem. The span is saved first, because wrapping moves the child.
diag::SourceResult<Content> construct_list(Engine&, Args& args) {
  auto r = ListElem::construct_fields(args);
  if (!r) return std::move(r).error();
  for (Content& child : r->children) {
    if (child.is<ListItem>()) continue;
    Span span = child.span();
    child = ListItem{std::move(child)}.pack().spanned(span);
  }
  return std::move(*r).pack();
}

diag::SourceResult<Content> construct_enum(Engine& engine, Args& args) {
  EnumElem e;
  // An absent argument leaves its field unset. The named arguments are taken before the positional
  // children are collected.
  TAKE_NAMED(e, tight, "tight")
  TAKE_NAMED(e, numbering, "numbering")
  TAKE_NAMED(e, start, "start")
  TAKE_NAMED(e, full, "full")
  TAKE_NAMED(e, reversed, "reversed")
  TAKE_NAMED(e, indent, "indent")
  TAKE_NAMED(e, body_indent, "body-indent")
  TAKE_NAMED(e, spacing, "spacing")
  TAKE_NAMED(e, number_align, "number-align")
  warn_arrays(engine, args, "enum.item", "use `enum.item(number)[body]` instead");
  // Must come after warn_arrays, which looks for array arguments still in the list. The cast has
  // already made each child an EnumItem, so the children are stored without another check.
  auto children = args.all<foundations::model_list::EnumChild>();
  if (!children) return std::move(children).error();
  for (auto& c : *children) e.children.push_back(std::move(c.item));
  return std::move(e).pack();
}

diag::SourceResult<Content> construct_terms(Engine& engine, Args& args) {
  TermsElem e;
  TAKE_NAMED(e, tight, "tight")
  TAKE_NAMED(e, separator, "separator")
  TAKE_NAMED(e, indent, "indent")
  TAKE_NAMED(e, hanging_indent, "hanging-indent")
  TAKE_NAMED(e, spacing, "spacing")
  warn_arrays(engine, args, "terms.item", "use `terms.item(term, description)` instead");
  // Each converted child is a TermItem; content that is not one has already ended the construction
  // with an error.
  auto children = args.all<foundations::model_list::TermChild>();
  if (!children) return std::move(children).error();
  for (auto& c : *children) e.children.push_back(std::move(c.item));
  return std::move(e).pack();
}
#undef TAKE_NAMED
}  // namespace

// The custom constructor is what guarantees that parsed children are list items, and build_scope
// adds the item element to the list's own scope.
LANYX_ELEMENT_DEFINE(ListElem, LANYX_LIST_FIELDS)
LANYX_ELEMENT_VTABLE(ListElem, .name = "list", .title = "Bullet List",
                     .docs = "A bullet list: a list of items introduced by a marker.",
                     .file = __FILE__, .type_name = "ListElem", .construct = &construct_list,
                     .build_scope = &item_scope<ListItem>, .capabilities = kListCaps);
LANYX_ELEMENT_DEFINE(ListItem, LANYX_LIST_ITEM_FIELDS)
LANYX_ELEMENT_VTABLE(ListItem, .name = "item", .title = "Bullet List Item",
                     .docs = "A bullet list item.", .file = __FILE__, .type_name = "ListItem",
                     .capabilities = kItemCaps);

LANYX_ELEMENT_DEFINE(EnumElem, LANYX_ENUM_FIELDS)
LANYX_ELEMENT_VTABLE(EnumElem, .name = "enum", .title = "Numbered List",
                     .docs = "A numbered list: a list of items introduced by their numbers.",
                     .file = __FILE__, .type_name = "EnumElem", .construct = &construct_enum,
                     .build_scope = &item_scope<EnumItem>, .capabilities = kListCaps);
LANYX_ELEMENT_DEFINE(EnumItem, LANYX_ENUM_ITEM_FIELDS)
LANYX_ELEMENT_VTABLE(EnumItem, .name = "item", .title = "Numbered List Item",
                     .docs = "A numbered list item.", .file = __FILE__, .type_name = "EnumItem",
                     .capabilities = kItemCaps);

LANYX_ELEMENT_DEFINE(TermsElem, LANYX_TERMS_FIELDS)
LANYX_ELEMENT_VTABLE(TermsElem, .name = "terms", .title = "Term List",
                     .docs = "A list of terms and their descriptions.", .file = __FILE__,
                     .type_name = "TermsElem", .construct = &construct_terms,
                     .build_scope = &item_scope<TermItem>, .capabilities = kListCaps);
LANYX_ELEMENT_DEFINE(TermItem, LANYX_TERM_ITEM_FIELDS)
LANYX_ELEMENT_VTABLE(TermItem, .name = "item", .title = "Term List Item",
                     .docs = "A term list item.", .file = __FILE__, .type_name = "TermItem",
                     .capabilities = kItemCaps);

}  // namespace lanyx_library::model
