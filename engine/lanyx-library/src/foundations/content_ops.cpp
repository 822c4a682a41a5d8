// Joining, repeating, styling and inspecting content.
#include <algorithm>

#include <fmt/format.h>

#include "lanyx_library/foundations/content_deep.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"

namespace lanyx_library::foundations {

namespace {

// One level of each operation; nested content goes back through the public
// operation, which switches to the bottom-up pass when the tree is deep.
bool equal_fields(const Content& a, const Content& b) {
  const ContentVtable& v = a.elem().vtable();
  // An element's own comparison replaces the field walk altogether. Otherwise the first differing
  // field settles the answer, and an element without fields compares equal. Both sides must be the
  // same element, because only the table of `a` is used to read them; `operator==` and
  // `deep_equal` check that before calling here.
  if (v.eq) return v.eq(a, b);
  for (const FieldVtable& f : v.fields) {
    if (!f.eq(a, b)) return false;
  }
  return true;
}

Str render_repr(const Content& c) {
  const ContentVtable& v = c.elem().vtable();
  if (v.repr) return v.repr(c);
  std::vector<std::string> parts;
  for (const FieldVtable& f : v.fields) {
    // A field that yields no value is left out of the output rather than printed as a blank.
    if (auto val = f.get(c)) parts.push_back(fmt::format("{}: {}", f.name, val->repr().view()));
  }
  return Str(std::string(v.name) + pretty_array_like(parts, false));
}

}  // namespace

bool operator==(const Content& a, const Content& b) {
  if (a.elem_ != b.elem_) return false;
  if (ptr_eq(a, b)) return true;
  // During a bottom-up pass this lookup is what stops the recursion: the pairs below were answered
  // first, so comparing a parent finds its children here. The key is the ordered pair, so an
  // answer stored for (a, b) is not found for (b, a).
  if (auto known = content_detail::known_equal(a, b)) return *known;
  // The guard must live until `equal_fields` returns, since its destructor takes the level off
  // again and nested comparisons count on top of it.
  content_detail::DeepGuard guard(content_detail::DeepGuard::Op::Eq);
  if (guard.deep()) return content_detail::deep_equal(a, b, &equal_fields);
  return equal_fields(a, b);
}

Str Content::repr() const {
  // The text is returned by value because the table that holds it lasts only as long as the
  // outermost `deep_repr` call.
  if (const Str* known = content_detail::known_repr(*this)) return *known;
  content_detail::DeepGuard guard(content_detail::DeepGuard::Op::Repr);
  if (guard.deep()) return content_detail::deep_repr(*this, &render_repr);
  return render_repr(*this);
}

namespace content {

Content sequence(std::vector<Content> items) {
  if (items.empty()) return Content::empty();
  // A lone item is handed back unwrapped, so a one-child sequence is never built here.
  if (items.size() == 1) return std::move(items.front());
  return Content::make(SequenceElem{std::move(items)});
}

// Sequences are joined flat, by one level: [a, b] + c gives [a, b, c], [a] + [b, c] gives [a, b,
// c], and two plain contents give a new [a, b].
Content add(Content lhs, Content rhs) {
  bool ls = lhs.is<SequenceElem>();
  bool rs = rhs.is<SequenceElem>();
  if (ls && rs) {
    bool right_taken = rhs.is_unique();
    // A long sequence held alone on the right (`piece + c` in a loop) takes
    // the left's children in front of its own, in the left's box: the result
    // is the left one either way, and the work is the shorter side's.
    if (right_taken && rhs.payload<SequenceElem>().children.size() > lhs.payload<SequenceElem>().children.size()) {
      auto& left = lhs.payload_mut<SequenceElem>().children;
      auto& right = rhs.payload_mut<SequenceElem>().children;
      // With left [a] and right [b, c, d], the swap puts [b, c, d] in the left box and [a] in the
      // right one. Inserting at the front then gives [a, b, c, d] after moving one child in.
      swap(left, right);
      left.insert(left.begin(), std::make_move_iterator(right.begin()), std::make_move_iterator(right.end()));
      return lhs;
    }
    auto& left = lhs.payload_mut<SequenceElem>().children;
    // Children may be moved out only when nobody else holds the right box. Other holders would see
    // a shared one emptied, so its children are copied.
    if (right_taken) {
      auto& right = rhs.payload_mut<SequenceElem>().children;
      left.insert(left.end(), std::make_move_iterator(right.begin()), std::make_move_iterator(right.end()));
    } else {
      const auto& right = rhs.payload<SequenceElem>().children;
      left.insert(left.end(), right.begin(), right.end());
    }
    return lhs;
  }
  if (ls) {
    lhs.payload_mut<SequenceElem>().children.push_back(std::move(rhs));
    return lhs;
  }
  if (rs) {
    auto& right = rhs.payload_mut<SequenceElem>().children;
    // The right sequence is the one extended and returned, so the new child has to go in front to
    // keep reading order: x + [a, b] is [x, a, b].
    right.push_front(std::move(lhs));
    return rhs;
  }
  lanyx_utils::SlackVec<Content> both;
  both.reserve(2);
  both.push_back(std::move(lhs));
  both.push_back(std::move(rhs));
  return Content::make(SequenceElem{std::move(both)});
}

void add_assign(Content& target, Content rhs) {
  // Taking the content out first means `target` is not a second holder while `add` runs, which
  // lets a box held by it alone stay unique. If `add` throws, `target` is left empty.
  Content old = std::exchange(target, Content::empty());
  target = add(std::move(old), std::move(rhs));
}

Content repeat(const Content& c, size_t count) {
  if (count == 0) return Content::empty();
  if (count == 1) return c;
  // A sequence is repeated as a unit, not flattened as in `add`: [a, b] repeated twice is [[a, b],
  // [a, b]].
  lanyx_utils::SlackVec<Content> items;
  items.reserve(count);
  for (size_t i = 0; i < count; ++i) items.push_back(c);
  return Content::make(SequenceElem{std::move(items)});
}

Content styled(Content c, Style style) {
  // Content that is already styled takes the new style into its own list, so repeated styling does
  // not nest one wrapper in another.
  if (c.is<StyledElem>()) {
    styles::prepend(c.payload_mut<StyledElem>().styles, std::move(style));
    return c;
  }
  return styled_with_map(std::move(c), styles::single(std::move(style)));
}

Content styled_with_map(Content c, Styles list) {
  // An empty list adds no wrapper, so callers testing the element type still see the original
  // element.
  if (list.empty()) return c;
  if (c.is<StyledElem>()) {
    styles::apply(c.payload_mut<StyledElem>().styles, std::move(list));
    return c;
  }
  return Content::make(StyledElem{std::move(c), std::move(list)});
}

void style_in_place(Content& c, Styles list) {
  if (list.empty()) return;
  if (c.is<StyledElem>()) {
    styles::apply(c.payload_mut<StyledElem>().styles, std::move(list));
    return;
  }
  // The old content becomes the child of the new wrapper, so it is moved out before `c` is
  // assigned.
  Content child = std::exchange(c, Content::empty());
  c = Content::make(StyledElem{std::move(child), std::move(list)});
}

Content located(Content c, Location loc) {
  c.set_location(loc);
  return c;
}

namespace {
// Walks one value of a fields dictionary; true when the visitor stopped.
bool walk_value(const Value& v, const std::function<std::optional<Content>(const Content&)>& visit,
                std::optional<Content>& out) {
  // Only content and arrays are entered; a value of another kind ends the walk at that point, even
  // if it holds content itself.
  if (v.is(Kind::Content)) {
    out = traverse(v.as_content(), visit);
    return out.has_value();
  }
  if (v.is(Kind::Array)) {
    for (const Value& item : v.as_array()) {
      if (walk_value(item, visit, out)) return true;
    }
  }
  return false;
}
}  // namespace

std::optional<Content> traverse(const Content& c, const std::function<std::optional<Content>(const Content&)>& visit) {
  // The visitor sees a content before anything in its fields. The first content it returns ends
  // the whole walk and is passed up unchanged, so it need not be the one visited.
  if (auto stop = visit(c)) return stop;
  Dict d = fields(c);
  std::optional<Content> out;
  for (const auto& entry : d) {
    if (walk_value(entry.value, visit, out)) return out;
  }
  return std::nullopt;
}

std::string plain_text(const Content& c) {
  std::string out;
  traverse(c, [&](const Content& item) -> std::optional<Content> {
    // An element without this capability adds no text itself, but its fields are still walked,
    // because the visitor never asks to stop.
    if (auto* ops = static_cast<const PlainTextOps*>(capability(item.elem(), caps::PlainText))) {
      ops->plain_text(item, out);
    }
    return std::nullopt;
  });
  return out;
}

Dict fields(const Content& c) {
  Dict d;
  for (const FieldVtable& f : c.elem().vtable().fields) {
    if (auto v = f.get(c)) d.insert(Str(f.name), std::move(*v));
  }
  if (auto l = c.label()) d.insert(Str("label"), Value::label(*l));
  return d;
}

namespace {
diag::StrResult<Value> lookup(const Content& c, std::string_view field, FieldAccessError& err) {
  if (field == "label") {
    // The label is not in the field table, so it is answered before the table is searched.
    if (auto l = c.label()) return Value::label(*l);
    err = FieldAccessError::NoSuchField;
    return std::string();
  }
  auto id = field_id(c.elem(), field);
  // The id may lie beyond this element's table, so the bound is checked before indexing and such
  // an id counts as an unknown field.
  if (!id || *id >= c.elem().vtable().fields.size()) {
    err = FieldAccessError::NoSuchField;
    return std::string();
  }
  if (auto v = c.elem().vtable().fields[*id].get(c)) return std::move(*v);
  // The field exists but has no value on this content, which gives a different message from an
  // unknown name.
  err = FieldAccessError::NotYetKnown;
  return std::string();
}
}  // namespace

diag::StrResult<Value> at(const Content& c, std::string_view field, std::optional<Value> default_value) {
  FieldAccessError err{};
  auto r = lookup(c, field, err);
  if (r) return r;
  // The default covers both failures, the unknown field as well as the one without a value.
  if (default_value) return std::move(*default_value);
  return field_access_message_no_default(err, c.elem(), field);
}

diag::StrResult<Value> field_access(const Content& c, std::string_view field) {
  FieldAccessError err{};
  auto r = lookup(c, field, err);
  if (r) return r;
  return field_access_message(err, c.elem(), field);
}

bool has(const Content& c, std::string_view field) {
  // Labels are handled ahead of the table here too, matching `lookup`; the two must agree on which
  // names exist.
  if (field == "label") return c.label().has_value();
  auto id = field_id(c.elem(), field);
  if (!id || *id >= c.elem().vtable().fields.size()) return false;
  return c.elem().vtable().fields[*id].has(c);
}

}  // namespace content
}  // namespace lanyx_library::foundations
