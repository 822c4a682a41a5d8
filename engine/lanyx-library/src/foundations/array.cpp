// Array access, editing, iteration and aggregation.
#include "lanyx_library/foundations/array.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/ops.hpp"

namespace lanyx_library::foundations {

// Runs a predicate and insists on a boolean. An error from the callback passes through unchanged,
// while a result of another type is reported at the callback's span. `search`, `filter`, `any` and
// `all` rely on it.
diag::SourceResult<bool> call_test(const Callback& f, std::vector<Value> args) {
  auto r = f(std::move(args));
  if (!r) return lanyx_base::fail(std::move(r).error());
  auto b = Cast<bool>::from_value(std::move(*r));
  if (!b) return diag::at(f.span, b.error());
  return *b;
}

namespace array {

namespace {
// The items of an array, moved out when its storage is not shared.
std::vector<Value> into_items(Array a) { return std::move(a).into_vector(); }
}  // namespace

// Reports the index as the caller gave it, so a negative one is shown negative.
std::string out_of_bounds(int64_t index, size_t len) {
  return fmt::format("array index out of bounds (index: {}, len: {})", index, len);
}
std::string out_of_bounds_no_default(int64_t index, size_t len) {
  return fmt::format("array index out of bounds (index: {}, len: {}) and no default value was specified", index, len);
}

// Turns a script index into a position, counting negative ones from the end. The position equal to
// `len` is allowed, since insertion and slicing need it; callers that want an element must exclude
// it. With length 5, 5 gives 5, 6 gives nothing, -1 gives 4, -5 gives 0 and -6 gives nothing.
std::optional<size_t> resolve(int64_t index, size_t len) {
  if (index >= 0) {
    if (uint64_t(index) > len) return std::nullopt;
    return size_t(index);
  }
  // Negating after adding 1 keeps the value in range. For -3 this is 2 + 1 = 3, and for INT64_MIN
  // it is INT64_MAX + 1, which the unsigned type can hold.
  uint64_t back = uint64_t(-(index + 1)) + 1;  // no overflow for INT64_MIN
  if (back > len) return std::nullopt;
  return len - size_t(back);
}

// The default matters only for an empty array; without one, emptiness is an error.
StrResult<Value> first(const Array& a, std::optional<Value> default_value) {
  if (!a.empty()) return a.front();
  if (default_value) return std::move(*default_value);
  return std::string("array is empty");
}

StrResult<Value> last(const Array& a, std::optional<Value> default_value) {
  if (!a.empty()) return a.back();
  if (default_value) return std::move(*default_value);
  return std::string("array is empty");
}

StrResult<Value> at(const Array& a, int64_t index, std::optional<Value> default_value) {
  auto p = resolve(index, a.size());
  // The second test rejects the end position, which `resolve` lets through but which holds no
  // item.
  if (p && *p < a.size()) return a[*p];
  if (default_value) return std::move(*default_value);
  return out_of_bounds_no_default(index, a.size());
}

// The pointer leads into the array's storage and must not be used after the array is changed
// again. There is no default here: a bad index is an error.
StrResult<Value*> at_mut(Array& a, int64_t index) {
  auto p = resolve(index, a.size());
  if (!p || *p >= a.size()) return out_of_bounds(index, a.size());
  return &a.mut_at(*p);
}

// Accepts the end position, so an index equal to the length appends. In an array of 3, index -1
// resolves to 2 and inserts before the last item.
StrResult<std::monostate> insert(Array& a, int64_t index, Value v) {
  auto p = resolve(index, a.size());
  if (!p) return out_of_bounds(index, a.size());
  a.insert(*p, std::move(v));
  return std::monostate{};
}

// When the index is out of range and a default is given, the default is returned and the array
// stays as it was.
StrResult<Value> remove(Array& a, int64_t index, std::optional<Value> default_value) {
  auto p = resolve(index, a.size());
  if (p && *p < a.size()) return a.remove(*p);
  if (default_value) return std::move(*default_value);
  return out_of_bounds_no_default(index, a.size());
}

StrResult<Value> pop(Array& a) {
  if (a.empty()) return std::string("array is empty");
  return a.pop_back();
}

// The end is exclusive and may be given directly or as a count from the start, but not both. For 5
// items, start 1 with count 3 gives an end of 4 and so items 1 to 3; start 1 with end -1 gives the
// same.
StrResult<Array> slice(const Array& a, int64_t start, std::optional<int64_t> end, std::optional<int64_t> count) {
  if (end && count) return std::string("`end` and `count` are mutually exclusive");
  size_t len = a.size();
  auto s = resolve(start, len);
  if (!s) return out_of_bounds(start, len);
  int64_t raw_end = int64_t(len);
  if (end) {
    raw_end = *end;
  } else if (count) {
    // Two's-complement wrap, as the counted end is defined.
    raw_end = int64_t(uint64_t(*s) + uint64_t(*count));
  }
  auto e = resolve(raw_end, len);
  if (!e) return out_of_bounds(raw_end, len);
  // An end at or before the start is an empty result, not an error. The check also keeps the
  // iterator range below from running backwards.
  if (*e <= *s) return Array();
  return Array(a.begin() + *s, a.begin() + *e);
}

bool contains(const Array& a, const Value& v) {
  for (const Value& item : a) {
    if (ops::equal(item, v)) return true;
  }
  return false;
}

namespace {
// The outer result carries a callback error, the inner optional tells whether an item matched. It
// stops at the first match, so later items are not tested.
SourceResult<std::optional<size_t>> search(const Array& a, const Callback& searcher) {
  for (size_t i = 0; i < a.size(); ++i) {
    auto hit = call_test(searcher, {a[i]});
    if (!hit) return lanyx_base::fail(std::move(hit).error());
    if (*hit) return std::optional<size_t>(i);
  }
  return std::optional<size_t>();
}
}  // namespace

SourceResult<Value> find(const Array& a, const Callback& searcher) {
  auto i = search(a, searcher);
  if (!i) return lanyx_base::fail(std::move(i).error());
  // The first star unwraps the result, the second the optional index. No match gives a
  // default-constructed value, as it does in `position`.
  return *i ? a[**i] : Value();
}

SourceResult<Value> position(const Array& a, const Callback& searcher) {
  auto i = search(a, searcher);
  if (!i) return lanyx_base::fail(std::move(i).error());
  return *i ? Value::integer(int64_t(**i)) : Value();
}

StrResult<Array> range(int64_t start, int64_t end, int64_t step, bool inclusive) {
  // Count first, so that a range a script could never hold is refused
  // rather than allocated.
  __int128 span = step > 0 ? __int128(end) - start : __int128(start) - end;
  __int128 mag = step > 0 ? __int128(step) : -__int128(step);
  __int128 n = 0;
  // An exclusive end takes 1 off the distance so that the end itself is not counted. From 0 to 5
  // by 2 gives (5 - 1) / 2 + 1 = 3 items: 0, 2, 4. From 0 to 4 inclusive by 2 gives 4 / 2 + 1 = 3
  // as well.
  if (span > 0 || (span == 0 && inclusive)) n = (span - (inclusive ? 0 : 1)) / mag + 1;
  if (n > __int128(ops::kMaxRepeatItems)) return fmt::format("range of {} items is too large", int64_t(n));
  Array out;
  out.reserve(size_t(n));
  int64_t x = start;
  for (__int128 i = 0; i < n; ++i) {
    out.push_back(Value::integer(x));
    // The step after the last item can leave the 64-bit range, as when the end is INT64_MAX. No
    // further item is due then, so stopping loses nothing.
    if (__builtin_add_overflow(x, step, &x)) break;
  }
  return out;
}

StrResult<Array> enumerate(Array a, int64_t start) {
  std::vector<Value> items = into_items(std::move(a));
  Array out;
  out.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    int64_t idx;
    // The size test comes first so that the cast of `i` keeps its value. With a start of INT64_MAX
    // the first item is numbered, and a second one makes the whole call fail.
    if (i > uint64_t(INT64_MAX) || __builtin_add_overflow(start, int64_t(i), &idx)) {
      return std::string("array index is too large");
    }
    out.push_back(Value::array(Array{Value::integer(idx), std::move(items[i])}));
  }
  return out;
}

// The shortest array decides the number of rows, and surplus items are dropped. With lengths 3 and
// 2 there are 2 rows of 2 items. With no other arrays, each item becomes a row of one.
Array zip(Array self, std::vector<Array> others) {
  size_t n = self.size();
  // The lengths must be read before the arrays are moved out below.
  for (const Array& o : others) n = std::min(n, o.size());
  std::vector<Value> mine = into_items(std::move(self));
  std::vector<std::vector<Value>> theirs;
  theirs.reserve(others.size());
  for (Array& o : others) theirs.push_back(into_items(std::move(o)));
  Array out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    Array row;
    row.reserve(theirs.size() + 1);
    row.push_back(std::move(mine[i]));
    for (auto& t : theirs) row.push_back(std::move(t[i]));
    out.push_back(Value::array(std::move(row)));
  }
  return out;
}

Array flatten(Array a) {
  // An explicit stack of item lists, so nesting of any depth is safe.
  Array out;
  out.reserve(a.size());
  std::vector<std::pair<std::vector<Value>, size_t>> stack;
  stack.emplace_back(into_items(std::move(a)), 0);
  while (!stack.empty()) {
    // These references point into `stack`, and `emplace_back` below may move its storage. The item
    // is therefore taken out and `i` advanced first, and neither name is used after the push.
    auto& [items, i] = stack.back();
    if (i == items.size()) {
      stack.pop_back();
      continue;
    }
    Value v = std::move(items[i++]);
    if (v.is(Kind::Array)) {
      Array inner = std::move(v.as_array_mut());
      // The nested items are handled before the rest of the outer list, which keeps the order:
      // `(1, (2, (3,)), 4)` becomes `(1, 2, 3, 4)`. An empty nested array adds nothing.
      stack.emplace_back(into_items(std::move(inner)), 0);
    } else {
      out.push_back(std::move(v));
    }
  }
  return out;
}

Array rev(Array a) {
  std::vector<Value> items = into_items(std::move(a));
  std::reverse(items.begin(), items.end());
  return Array(std::move(items));
}

// Gives one piece more than there are separators, so pieces can be empty. Splitting `(0, 1, 0)` at
// 0 gives `()`, `(1,)`, `()`, and an empty array gives a single empty piece.
Array split(const Array& a, const Value& at) {
  Array out;
  Array piece;
  for (const Value& v : a) {
    if (ops::equal(v, at)) {
      out.push_back(Value::array(std::move(piece)));
      piece = Array();
    } else {
      piece.push_back(v);
    }
  }
  out.push_back(Value::array(std::move(piece)));
  return out;
}

Array chunks(const Array& a, uint64_t size, bool exact) {
  size_t len = a.size();
  size_t full = size_t(len / size);
  // A shorter last chunk is added only when items remain and `exact` is off. Seven items in chunks
  // of 3 make 2 full ones, plus a third with 1 item, or just the 2 when `exact` is set.
  size_t n = full + (!exact && len % size ? 1 : 0);
  Array out;
  out.reserve(n);
  for (size_t c = 0; c < n; ++c) {
    size_t from = size_t(c * size);
    size_t to = std::min(len, size_t(from + size));
    out.push_back(Value::array(Array(a.begin() + from, a.begin() + to)));
  }
  return out;
}

StrResult<Array> windows(const Array& a, uint64_t size) {
  size_t len = a.size();
  // Besides giving the natural result, this keeps the unsigned subtraction below from wrapping.
  if (len < size) return Array();
  size_t n = len - size_t(size) + 1;
  // Windows copy their items: refuse totals no script could hold.
  unsigned __int128 total = (unsigned __int128)n * size;
  if (total > ops::kMaxRepeatItems) return fmt::format("cannot make {} windows of {} items", n, size);
  Array out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(Value::array(Array(a.begin() + i, a.begin() + i + size_t(size))));
  return out;
}

SourceResult<Array> filter(Array a, const Callback& test) {
  Array out;
  for (const Value& v : a) {
    auto keep = call_test(test, {v});
    if (!keep) return lanyx_base::fail(std::move(keep).error());
    if (*keep) out.push_back(v);
  }
  return out;
}

// Results keep the order of the items, and the first failing call discards those already
// collected.
SourceResult<Array> map(Array a, const Callback& mapper) {
  std::vector<Value> items = into_items(std::move(a));
  Array out;
  out.reserve(items.size());
  for (Value& v : items) {
    auto r = mapper({std::move(v)});
    if (!r) return lanyx_base::fail(std::move(r).error());
    out.push_back(std::move(*r));
  }
  return out;
}

namespace {
// The accumulator and an item as a callback's arguments, moved in: a braced
// list would copy them, and the accumulator would reach the callback shared
// with the list, never alone, so that growing it copied it every time.
std::vector<Value> pair_of(Value acc, Value item) {
  std::vector<Value> args;
  args.reserve(2);
  args.push_back(std::move(acc));
  args.push_back(std::move(item));
  return args;
}
}  // namespace

SourceResult<Value> fold(Array a, Value init, const Callback& folder) {
  Value acc = std::move(init);
  for (Value& v : into_items(std::move(a))) {
    // The accumulator is given away here and refilled from the result. On failure the function
    // returns, so its moved-from state is never read.
    auto r = folder(pair_of(std::move(acc), std::move(v)));
    if (!r) return lanyx_base::fail(std::move(r).error());
    acc = std::move(*r);
  }
  return acc;
}

// The first item is the starting accumulator, so the reducer runs one time fewer than there are
// items. A single item is returned without any call, and an empty array gives a
// default-constructed value.
SourceResult<Value> reduce(Array a, const Callback& reducer) {
  std::vector<Value> items = into_items(std::move(a));
  if (items.empty()) return Value();
  Value acc = std::move(items[0]);
  for (size_t i = 1; i < items.size(); ++i) {
    auto r = reducer(pair_of(std::move(acc), std::move(items[i])));
    if (!r) return lanyx_base::fail(std::move(r).error());
    acc = std::move(*r);
  }
  return acc;
}

namespace {
// Shared by `sum` and `product`. It combines from left to right, starting with the first item. The
// default stands in for an empty array only and is not added to or multiplied with the items.
HintedResult<Value> accumulate(Array a, std::optional<Value> default_value, const char* what,
                               HintedResult<Value> (*op)(Value, Value)) {
  std::vector<Value> items = into_items(std::move(a));
  if (items.empty()) {
    if (default_value) return std::move(*default_value);
    return HintedString(fmt::format("cannot calculate {} of empty array with no default", what));
  }
  Value acc = std::move(items[0]);
  for (size_t i = 1; i < items.size(); ++i) {
    auto r = op(std::move(acc), std::move(items[i]));
    if (!r) return lanyx_base::fail(std::move(r).error());
    acc = std::move(*r);
  }
  return acc;
}
}  // namespace

HintedResult<Value> sum(Array a, std::optional<Value> default_value) {
  return accumulate(std::move(a), std::move(default_value), "sum", ops::add);
}
HintedResult<Value> product(Array a, std::optional<Value> default_value) {
  return accumulate(std::move(a), std::move(default_value), "product", ops::mul);
}

// Stops at the first true result, so the callback may not see every item. An empty array gives
// false.
SourceResult<bool> any(const Array& a, const Callback& test) {
  for (const Value& v : a) {
    auto r = call_test(test, {v});
    if (!r) return lanyx_base::fail(std::move(r).error());
    if (*r) return true;
  }
  return false;
}

// Stops at the first false result; an empty array gives true.
SourceResult<bool> all(const Array& a, const Callback& test) {
  for (const Value& v : a) {
    auto r = call_test(test, {v});
    if (!r) return lanyx_base::fail(std::move(r).error());
    if (!*r) return false;
  }
  return true;
}

HintedResult<Value> join(Array a, std::optional<Value> separator, std::optional<Value> last,
                         std::optional<Value> default_value) {
  // A default that is none is ignored here, and the empty loop below then returns the initial
  // value.
  if (a.empty() && default_value && !default_value->is_none()) return std::move(*default_value);
  Value sep = separator ? std::move(*separator) : Value();
  std::vector<Value> items = into_items(std::move(a));
  Value result;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      // `last` replaces the separator before the final item, so three items are joined as first,
      // `sep`, second, `last`, third. With two items only `last` is used, and with one item
      // neither. It can be moved because this happens once, while `sep` is needed again.
      auto r = (i + 1 == items.size() && last) ? ops::join(std::move(result), std::move(*last))
                                               : ops::join(std::move(result), sep);
      if (!r) return HintedString(r.error());
      result = std::move(*r);
    }
    auto r = ops::join(std::move(result), std::move(items[i]));
    if (!r) return HintedString(r.error());
    result = std::move(*r);
  }
  return result;
}

Array intersperse(Array a, const Value& separator) {
  std::vector<Value> items = into_items(std::move(a));
  Array out;
  // Needed before the reservation below: with no items, 2 * 0 - 1 would wrap to a huge size.
  if (items.empty()) return out;
  out.reserve(2 * items.size() - 1);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.push_back(std::move(items[i]));
  }
  return out;
}

}  // namespace array
}  // namespace lanyx_library::foundations
