// The `array` and `dictionary` types: constructors and methods.
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "script_casts.hpp"

namespace lanyx_library::foundations {

namespace {
// What `array` converts: an array, bytes or a version.
struct ToArray {
  // A separate wrapper type gives the constructor parameter its own conversion rule, since the
  // Cast specialization below is chosen by this type and not by Array.
  Array items;
};
}  // namespace

template <>
struct Cast<ToArray> {
  // The accepted types are listed three times: here for descriptions and error text, in
  // `castable`, and in the switch of `from_value`. A new source type has to be added to all three,
  // or the check, the conversion and the message will disagree.
  static CastInfo input() {
    return CastInfo::type(types::kArray) + CastInfo::type(types::kBytes) + CastInfo::type(types::kVersion);
  }
  static bool castable(const Value& v) { return v.is(Kind::Array) || v.is(Kind::Bytes) || v.is(Kind::Version); }
  static HintedResult<ToArray> from_value(Value v) {
    Array out;
    switch (v.kind()) {
      // `v` is a by-value parameter, so its array can be moved out without copying the items.
      case Kind::Array: return ToArray{std::move(v.as_array_mut())};
      // Each byte becomes one integer from 0 to 255, so the bytes 0x01 0xff convert to (1, 255).
      // Empty bytes give an empty array.
      case Kind::Bytes:
        out.reserve(v.as_bytes().size());
        for (uint8_t b : v.as_bytes().view()) out.push_back(Value::integer(b));
        return ToArray{std::move(out)};
      // A version is taken apart into its components in order, so 1.2.3 becomes the three integers
      // (1, 2, 3).
      case Kind::Version:
        out.reserve(v.as_version().size());
        for (uint32_t c : v.as_version()) out.push_back(Value::integer(c));
        return ToArray{std::move(out)};
      default: return lanyx_base::fail(input().error(v));
    }
  }
};

template <>
struct Cast<Module> {
  static CastInfo input() { return CastInfo::type(types::kModule); }
  static bool castable(const Value& v) { return v.is(Kind::Module); }
  // The kind is tested before `as_module` is called, so a value of another kind comes back as a
  // cast error that names the module type as the expected input.
  static HintedResult<Module> from_value(Value v) {
    if (!v.is(Kind::Module)) return lanyx_base::fail(input().error(v));
    return v.as_module();
  }
};

namespace {

// The parameter and function tables below take these helpers by name, without calling them. That
// keeps the tables constexpr while the CastInfo and Value objects are built later, when the
// pointer is called.
CastInfo any_type() { return CastInfo::any(); }
CastInfo int_type() { return CastInfo::type(types::kInt); }
CastInfo bool_type() { return CastInfo::type(types::kBool); }
CastInfo int_out() { return CastInfo::type(types::kInt); }
CastInfo bool_out() { return CastInfo::type(types::kBool); }
CastInfo array_out() { return CastInfo::type(types::kArray); }
CastInfo dict_out() { return CastInfo::type(types::kDict); }
CastInfo none_out() { return CastInfo::type(types::kNone); }
CastInfo int_or_none() { return CastInfo::type(types::kInt) + CastInfo::type(types::kNone); }
// Default values for optional parameters: `zero` for the start of `enumerate` and `range`, `one`
// for the step of `range`, and `no` for the `exact` and `inclusive` flags.
Value zero() { return Value::integer(0); }
Value one() { return Value::integer(1); }
Value no() { return Value::boolean(false); }

// ---- Access and editing.

Array construct(ToArray value) { return std::move(value.items); }
// Script integers are signed 64-bit, so the unsigned size is converted explicitly.
int64_t len(Array self) { return int64_t(self.size()); }
// This wrapper and the ones after it share their names with the functions in the `array` namespace
// that do the work. The `array::` qualifier is needed in each body: an unqualified call would find
// the wrapper itself.
diag::StrResult<Value> first(Array self, std::optional<Value> default_value) { return array::first(self, std::move(default_value)); }
diag::StrResult<Value> last(Array self, std::optional<Value> default_value) { return array::last(self, std::move(default_value)); }
diag::StrResult<Value> at(Array self, int64_t index, std::optional<Value> default_value) {
  return array::at(self, index, std::move(default_value));
}
// Called as functions, the editing methods work on their own copy; the
// evaluator performs them in place on a variable.
void push(Array self, Value value) { self.push_back(std::move(value)); }
diag::StrResult<Value> pop(Array self) { return array::pop(self); }
// On success the result is a default-constructed Value, matching the `none_out` return type in the
// function table. A failure keeps its message and is only rewrapped for the Value-returning result
// type.
diag::StrResult<Value> insert(Array self, int64_t index, Value value) {
  auto r = array::insert(self, index, std::move(value));
  if (!r) return diag::fail_message(std::move(r).error());
  return Value();
}
diag::StrResult<Value> remove(Array self, int64_t index, std::optional<Value> default_value) {
  return array::remove(self, index, std::move(default_value));
}
// `end` is a nested optional. An empty outer optional and an outer one that holds an empty inner
// one both reach `array::slice` as nullopt, so the two cases are treated alike.
diag::StrResult<Array> slice(Array self, int64_t start, std::optional<std::optional<int64_t>> end,
                             std::optional<int64_t> count) {
  return array::slice(self, start, end ? *end : std::nullopt, count);
}
bool contains(Array self, Value value) { return array::contains(self, value); }
// The script function needs the engine and context to run, so it is bound to both before being
// handed on. `array::find` then only deals with a Callback and knows nothing of how scripts are
// called.
diag::SourceResult<Value> find(Engine& e, TrackedContext c, Array self, Func searcher) {
  return array::find(self, callback(e, c, searcher));
}
diag::SourceResult<Value> position(Engine& e, TrackedContext c, Array self, Func searcher) {
  return array::position(self, callback(e, c, searcher));
}

// Arguments are read by hand because the meaning of the first positional one depends on whether a
// second follows, which cannot be known from its position alone. Each read can fail by itself, so
// each result is checked before the next read.
diag::SourceResult<Array> range(Args& args) {
  auto inclusive = args.named<bool>("inclusive");
  if (!inclusive) return lanyx_base::fail(std::move(inclusive).error());
  auto step = args.named<Spanned<NonZero<int64_t>>>("step");
  if (!step) return lanyx_base::fail(std::move(step).error());
  auto first = args.eat<int64_t>();
  if (!first) return lanyx_base::fail(std::move(first).error());
  // With no positional argument at all the error names `end`, because a single argument is taken
  // as the end and not as the start.
  if (!*first) return diag::Diagnostics{args.missing_argument("end")};
  auto second = args.eat<int64_t>();
  if (!second) return lanyx_base::fail(std::move(second).error());
  // A lone argument is the end: range(5) gives first = 5 and no second, so start = 0 and end = 5.
  // With range(2, 5) both are present and give start = 2 and end = 5.
  int64_t start = *second ? **first : 0;
  int64_t end = *second ? **second : **first;
  // Two wrappers are peeled off the step, the span and then NonZero. An absent step counts as 1
  // and an absent `inclusive` as false, the same defaults the kRange table shows.
  auto r = array::range(start, end, *step ? (*step)->v.v : 1, inclusive->value_or(false));
  // `array::range` reports only a message, so the span of the whole argument list is attached here
  // to give the error a place in the source.
  if (!r) return diag::Diagnostics{diag::SourceDiagnostic::error(args.span, r.error())};
  return std::move(*r);
}

diag::StrResult<Array> enumerate(Array self, int64_t start) { return array::enumerate(std::move(self), start); }

diag::SourceResult<Array> zip(Array self, bool exact, Args& rest) {
  // Positional arguments only; named ones stay for the caller to refuse.
  // All are taken in one pass: a zip may have very many arrays.
  std::vector<Span> spans;
  // The spans are copied before `rest.all` takes the arguments out of the list. Both go through
  // the positional arguments in order, so spans[k] belongs to others[k]; the length errors below
  // depend on that pairing.
  for (const Arg& a : rest.items)
    if (a.is_positional()) spans.push_back(a.value_span);
  auto taken = rest.all<Array>();
  if (!taken) return std::move(taken).error();
  std::vector<Array> others = std::move(*taken);
  diag::Diagnostics errors;
  // Lengths are compared only on request, and each mismatch is collected before returning, so one
  // call can report several arrays. For (1, 2).zip((1, 2, 3), exact: true) the sizes are 3 and 2,
  // and the message reads "second array has different length (3) from first array (2)".
  if (exact) {
    for (size_t k = 0; k < others.size(); ++k) {
      if (others[k].size() == self.size()) continue;
      std::string msg = others.size() == 1
                            ? fmt::format("second array has different length ({}) from first array ({})",
                                          others[k].size(), self.size())
                            : fmt::format("array has different length ({}) from first array ({})", others[k].size(),
                                          self.size());
      // The error points at the offending argument and not at the whole call, which is why the
      // spans were gathered earlier.
      errors.push_back(diag::SourceDiagnostic::error(spans[k], msg));
    }
    if (!errors.empty()) return errors;
  }
  return array::zip(std::move(self), std::move(others));
}

// `self` is already this call's own object, so it is moved into the helper to spare a second copy.
// Wrappers that pass it without a move have helpers that take it as is.
Array flatten(Array self) { return array::flatten(std::move(self)); }
Array rev(Array self) { return array::rev(std::move(self)); }
Array split(Array self, Value at) { return array::split(self, at); }
// The size arrives wrapped in NonZero and is unwrapped here, so `array::chunks` receives a plain
// number. `windows` does the same, but its result type also allows for an error message.
Array chunks(Array self, NonZero<uint64_t> chunk_size, bool exact) { return array::chunks(self, chunk_size.v, exact); }
diag::StrResult<Array> windows(Array self, NonZero<uint64_t> window_size) { return array::windows(self, window_size.v); }

// ---- Iteration and aggregation.

diag::SourceResult<Array> filter(Engine& e, TrackedContext c, Array self, Func test) {
  return array::filter(std::move(self), callback(e, c, test));
}
diag::SourceResult<Array> map(Engine& e, TrackedContext c, Array self, Func mapper) {
  return array::map(std::move(self), callback(e, c, mapper));
}
// The folder is bound with `accumulating_callback`, unlike the per-item functions of `filter` and
// `map`, because its first argument is the value built up so far. `reduce` does the same but has
// no `init`.
diag::SourceResult<Value> fold(Engine& e, TrackedContext c, Array self, Value init, Func folder) {
  return array::fold(std::move(self), std::move(init), accumulating_callback(e, c, folder));
}
diag::SourceResult<Value> reduce(Engine& e, TrackedContext c, Array self, Func reducer) {
  return array::reduce(std::move(self), accumulating_callback(e, c, reducer));
}
HintedResult<Value> sum(Array self, std::optional<Value> default_value) { return array::sum(std::move(self), std::move(default_value)); }
HintedResult<Value> product(Array self, std::optional<Value> default_value) {
  return array::product(std::move(self), std::move(default_value));
}
diag::SourceResult<bool> any(Engine& e, TrackedContext c, Array self, Func test) { return array::any(self, callback(e, c, test)); }
diag::SourceResult<bool> all(Engine& e, TrackedContext c, Array self, Func test) { return array::all(self, callback(e, c, test)); }
HintedResult<Value> join(Array self, std::optional<Value> separator, std::optional<Value> last,
                         std::optional<Value> default_value) {
  // `separator` and `default` take none as not given; `last` of none is a value.
  if (separator && separator->is_none()) separator.reset();
  // `last` is passed on even when it holds none, while a none separator has been reset to empty by
  // now. The reset must come before this call, or the helper would see none as a real separator.
  return array::join(std::move(self), std::move(separator), std::move(last), std::move(default_value));
}
Array intersperse(Array self, Value separator) { return array::intersperse(std::move(self), separator); }

// `key` and `by` go through the optional overload of `callback`, so one that was not given stays
// empty and `array::sorted` can pick its path by testing it. `call` is the place blamed when two
// values cannot be compared or `by` returns something other than a boolean.
diag::SourceResult<Array> sorted(Engine& e, TrackedContext c, Span call, Array self, std::optional<Func> key,
                                 std::optional<Func> by) {
  return array::sorted(std::move(self), callback(e, c, key), callback(e, c, by), call);
}
diag::SourceResult<Array> dedup(Engine& e, TrackedContext c, Array self, std::optional<Func> key) {
  return array::dedup(std::move(self), callback(e, c, key));
}
diag::StrResult<Dict> to_dict(Array self) { return array::to_dict(std::move(self)); }

// The tables name and describe what a script passes. Apart from kRange, entries follow the order
// of the C++ function's parameters, and Engine, TrackedContext, Span and Args parameters have no
// entry. When a signature changes, its table has to change with it.
constexpr NativeParam kCtor[] = {native::required("value", "The value that should be converted to an array.")};
// Shared by the methods that take nothing but the receiver, including `len`, `keys`, `values` and
// `pairs` of dictionaries, so an extra entry here would affect both types.
constexpr NativeParam kSelf[] = {native::required("self", "")};
// Shared by `first` and `last`, whose signatures are the same.
constexpr NativeParam kDefault[] = {
    native::required("self", ""),
    native::named("default", "A default value to return if the array is empty.").with_input(any_type)};
constexpr NativeParam kAt[] = {
    native::required("self", ""), native::required("index", "The index at which to retrieve the item. If negative, indexes from the back."),
    native::named("default", "A default value to return if the index is out of bounds.").with_input(any_type)};
constexpr NativeParam kPush[] = {native::required("self", ""),
                                 native::required("value", "The value to insert at the end of the array.")};
constexpr NativeParam kInsert[] = {
    native::required("self", ""), native::required("index", "The index at which to insert the item. If negative, indexes from the back."),
    native::required("value", "The value to insert into the array.")};
constexpr NativeParam kRemove[] = {
    native::required("self", ""), native::required("index", "The index at which to remove the item. If negative, indexes from the back."),
    native::named("default", "A default value to return if the index is out of bounds.").with_input(any_type)};
// `end` is positional and may be left out, while `count` can only be given by name. That lets
// slice(1, 3) and slice(1, count: 2) be told apart; both describe the items at indexes 1 and 2.
constexpr NativeParam kSlice[] = {
    native::required("self", ""),
    native::required("start", "The start index (inclusive). If negative, indexes from the back."),
    native::optional("end",
                     "The end index (exclusive). If omitted, the whole slice until the end of the array is extracted. "
                     "If negative, indexes from the back."),
    native::named("count",
                  "The number of items to extract. This is equivalent to passing `start + count` as the `end` "
                  "position. Mutually exclusive with `end`.")};
constexpr NativeParam kContains[] = {native::required("self", ""), native::required("value", "The value to search for.")};
// Shared by `find` and `position`, which differ in what they return for the match and not in what
// they take.
constexpr NativeParam kSearcher[] = {
    native::required("self", ""),
    native::required("searcher", "The function to apply to each item. Must return a boolean.")};
constexpr NativeParam kEnumerate[] = {
    native::required("self", ""),
    native::named("start", "The index returned for the first pair of the returned list.", zero).with_input(int_type)};
// The arrays to zip with have no entry: `zip` collects them from its Args parameter, so their
// number is open.
constexpr NativeParam kZip[] = {
    native::required("self", ""),
    native::named("exact", "Whether all arrays have to have the same length. For example, `{(1, 2).zip((1, 2, 3), exact: true)}` produces an error.", no)
        .with_input(bool_type)};
constexpr NativeParam kSplit[] = {native::required("self", ""), native::required("at", "The value to split at.")};
constexpr NativeParam kChunks[] = {
    native::required("self", ""), native::required("chunk-size", "How many elements each chunk may at most contain."),
    native::named("exact", "Whether to keep the remainder if its size is less than `chunk-size`.", no).with_input(bool_type)};
constexpr NativeParam kWindows[] = {native::required("self", ""),
                                    native::required("window-size", "How many elements each window will contain.")};
// Shared by `filter`, `any` and `all`, so the description has to fit all three.
constexpr NativeParam kTest[] = {native::required("self", ""),
                                 native::required("test", "The function to apply to each item. Must return a boolean.")};
constexpr NativeParam kMapper[] = {native::required("self", ""),
                                   native::required("mapper", "The function to apply to each item.")};
constexpr NativeParam kFold[] = {
    native::required("self", ""), native::required("init", "The initial value to start with."),
    native::required("folder",
                     "The folding function. Must have two parameters: One for the\naccumulated value and one for an item.")};
constexpr NativeParam kReduce[] = {
    native::required("self", ""),
    native::required("reducer",
                     "The reducing function. Must have two parameters: One for the\naccumulated value and one for an item.")};
// Shared by `sum` and `product`, so the text for `default` must not mention adding or multiplying.
constexpr NativeParam kSum[] = {
    native::required("self", ""),
    native::named("default", "What to return if the array is empty. Must be set if the array can\nbe empty.").with_input(any_type)};
constexpr NativeParam kJoin[] = {
    native::required("self", ""),
    native::optional("separator", "A value to insert between each item of the array.").with_input(any_type),
    native::named("last", "An alternative separator between the last two items.").with_input(any_type),
    native::named("default", "What to return if the array is empty.").with_input(any_type)};
constexpr NativeParam kIntersperse[] = {
    native::required("self", ""),
    native::required("separator", "The value that will be placed between each adjacent element.")};
// Both parameters are optional and can be combined, in which case `by` gets the results of `key`.
// With neither, the items themselves are compared.
constexpr NativeParam kSorted[] = {
    native::required("self", ""),
    native::named("key", "If given, applies this function to each element in the array to\ndetermine the keys to sort by."),
    native::named("by",
                  "If given, uses this function to compare every two elements in the array.\n\nThe function will "
                  "receive two elements in the array for comparison, and should return a boolean indicating their "
                  "order: `{true}` indicates that the elements are in order, while `{false}` indicates that they "
                  "should be swapped. To keep the sort stable, if the two elements are equal, the function should "
                  "return `{true}`.\n\nIf this function does not order the elements properly (e.g., by returning "
                  "`{false}` for both `{(x, y)}` and `{(y, x)}`, or for `{(x, x)}`), the resulting array will be in "
                  "unspecified order.\n\nWhen used together with `key`, `by` will be passed the keys instead of the "
                  "elements.\n\nFor example, `{(3, 1, 2).sorted(by: (a, b) => a >= b)}` sorts descending.")};
// Of several items with equal keys the first one is kept, so the example in the text gives ("a",).
constexpr NativeParam kDedup[] = {
    native::required("self", ""),
    native::named("key",
                  "If given, applies this function to each element in the array to\ndetermine the keys to "
                  "deduplicate by. For example, `{(\"a\", \"A\").dedup(key: lower)}` keeps one of them.")};

// `range` reads its arguments itself; the table is what documentation and
// parameter information show.
constexpr NativeParam kRange[] = {
    NativeParam{"start", "The start of the range (inclusive).", ParamRead::Eat, int_type, zero, true, false, false,
                false, false},
    native::required("end", "The end of the range (exclusive).").with_input(int_type),
    native::named("inclusive", "Whether to include the end value in the range.", no).with_input(bool_type),
    native::named("step", "The distance between the generated numbers.", one).with_input(int_type)};

// Fills in what the array methods have in common. `"array::" script` joins two string literals at
// compile time, so `script` must be a literal and not a variable. `ret` is one of the type helpers
// above, or nullptr for methods such as `first` or `fold` whose result type depends on the items
// or on the script function.
#define ARRAY_FN(id, fn, table, script, title_, docs_, ret)                                                    \
  LANYX_NATIVE(id, fn, table, .file = "foundations/array", .name = script, .title = title_, .docs = docs_,  \
               .qualified_name = "array::" script, .build_returns = ret);

// Written without ARRAY_FN because the constructor's qualified name is plain "array", and the
// macro would put "array::" in front of it.
LANYX_NATIVE(kConstruct, construct, kCtor, .file = "foundations/array", .name = "array", .title = "Construct",
             .docs = "Converts a value to an array.", .qualified_name = "array", .build_returns = array_out);
ARRAY_FN(kLenFn, len, kSelf, "len", "Length", "The number of values in the array.", int_out)
ARRAY_FN(kFirstFn, first, kDefault, "first", "First", "Returns the first item in the array.", nullptr)
ARRAY_FN(kLastFn, last, kDefault, "last", "Last", "Returns the last item in the array.", nullptr)
ARRAY_FN(kAtFn, at, kAt, "at", "At", "Returns the item at the specified index in the array.", nullptr)
ARRAY_FN(kPushFn, push, kPush, "push", "Push", "Adds a value to the end of the array.", none_out)
ARRAY_FN(kPopFn, pop, kSelf, "pop", "Pop", "Removes the last item from the array and returns it.", nullptr)
ARRAY_FN(kInsertFn, insert, kInsert, "insert", "Insert", "Inserts a value into the array at the specified index.", none_out)
ARRAY_FN(kRemoveFn, remove, kRemove, "remove", "Remove", "Removes the value at the specified index from the array and return it.", nullptr)
ARRAY_FN(kSliceFn, slice, kSlice, "slice", "Slice", "Extracts a subslice of the array.", array_out)
ARRAY_FN(kContainsFn, contains, kContains, "contains", "Contains", "Whether the array contains the specified value.", bool_out)
ARRAY_FN(kFindFn, find, kSearcher, "find", "Find", "Searches for an item for which the given function returns `{true}` and returns the first match or `{none}` if there is no match.", nullptr)
ARRAY_FN(kPositionFn, position, kSearcher, "position", "Position", "Searches for an item for which the given function returns `{true}` and returns the index of the first match or `{none}` if there is no match.", int_or_none)
ARRAY_FN(kRangeFn, range, kRange, "range", "Range", "Create an array consisting of a sequence of numbers.", array_out)
ARRAY_FN(kFilterFn, filter, kTest, "filter", "Filter", "Produces a new array with only the items from the original one for which the given function returns true.", array_out)
ARRAY_FN(kMapFn, map, kMapper, "map", "Map", "Produces a new array in which all items from the original one were transformed with the given function.", array_out)
ARRAY_FN(kEnumerateFn, enumerate, kEnumerate, "enumerate", "Enumerate", "Returns a new array with the values alongside their indices.", array_out)
ARRAY_FN(kZipFn, zip, kZip, "zip", "Zip", "Zips the array with other arrays.", array_out)
ARRAY_FN(kFoldFn, fold, kFold, "fold", "Fold", "Folds all items into a single value using an accumulator function.", nullptr)
ARRAY_FN(kSumFn, sum, kSum, "sum", "Sum", "Sums all items (works for all types that can be added).", nullptr)
ARRAY_FN(kProductFn, product, kSum, "product", "Product", "Calculates the product all items (works for all types that can be multiplied).", nullptr)
ARRAY_FN(kAnyFn, any, kTest, "any", "Any", "Whether the given function returns `{true}` for any item in the array.", bool_out)
ARRAY_FN(kAllFn, all, kTest, "all", "All", "Whether the given function returns `{true}` for all items in the array.", bool_out)
ARRAY_FN(kFlattenFn, flatten, kSelf, "flatten", "Flatten", "Combine all nested arrays into a single flat one.", array_out)
ARRAY_FN(kRevFn, rev, kSelf, "rev", "Reverse", "Return a new array with the same items, but in reverse order.", array_out)
ARRAY_FN(kSplitFn, split, kSplit, "split", "Split", "Split the array at occurrences of the specified value.", array_out)
ARRAY_FN(kJoinFn, join, kJoin, "join", "Join", "Combine all items in the array into one.", nullptr)
ARRAY_FN(kIntersperseFn, intersperse, kIntersperse, "intersperse", "Intersperse", "Returns an array with a copy of the separator value placed between adjacent elements.", array_out)
ARRAY_FN(kChunksFn, chunks, kChunks, "chunks", "Chunks", "Splits an array into non-overlapping chunks, starting at the beginning, ending with a single remainder chunk.", array_out)
ARRAY_FN(kWindowsFn, windows, kWindows, "windows", "Windows", "Returns sliding windows of `window-size` elements over an array.", array_out)
ARRAY_FN(kSortedFn, sorted, kSorted, "sorted", "Sorted", "Return a sorted version of this array, optionally by a given key function. The sorting algorithm used is stable.", array_out)
ARRAY_FN(kDedupFn, dedup, kDedup, "dedup", "Deduplicate", "Deduplicates all items in the array.", array_out)
ARRAY_FN(kToDictFn, to_dict, kSelf, "to-dict", "To Dict", "Converts an array of pairs into a dictionary.", dict_out)
ARRAY_FN(kReduceFn, reduce, kReduce, "reduce", "Reduce", "Reduces the elements to a single one, by repeatedly applying a reducing operation.", nullptr)
#undef ARRAY_FN

// ---- Dictionaries.

Dict dict_construct(Module value) {
  // Each binding in the module's scope becomes one entry, with the name as key and the value read
  // at this moment. A module with an empty scope gives an empty dictionary.
  Dict out;
  for (const auto& e : value.scope()) out.insert(e.key, e.value.read());
  return out;
}
int64_t dict_len(Dict self) { return int64_t(self.size()); }
diag::StrResult<Value> dict_at(Dict self, Str key, std::optional<Value> default_value) {
  return dict::at(self, key, std::move(default_value));
}
// The insertion changes only this call's own `self`, which is gone on return, as with the array
// editing methods. Nothing is returned because, unlike an array insert with its index, this one
// has no error to report.
void dict_insert(Dict self, Str key, Value value) { dict::insert(self, std::move(key), std::move(value)); }
// With no default, the outcome for an absent key is left to `dict::remove`, which can answer with
// an error message. The default is moved on, so it must not be used here afterwards.
diag::StrResult<Value> dict_remove(Dict self, Str key, std::optional<Value> default_value) {
  return dict::remove(self, key, std::move(default_value));
}
Array dict_keys(Dict self) { return dict::keys(self); }
Array dict_values(Dict self) { return dict::values(self); }
Array dict_pairs(Dict self) { return dict::pairs(self); }
// As with arrays, the script function is bound to the engine and context first. A failure inside
// it comes back as source diagnostics, which is why this returns a SourceResult and not a message.
diag::SourceResult<Dict> dict_filter(Engine& e, TrackedContext c, Dict self, Func test) {
  return dict::filter(std::move(self), callback(e, c, test));
}
diag::SourceResult<Dict> dict_map(Engine& e, TrackedContext c, Dict self, Func mapper) {
  return dict::map(std::move(self), callback(e, c, mapper));
}

// The value is read through Cast<Module> above, so a module is the one kind of value this
// constructor converts.
constexpr NativeParam kDictCtor[] = {native::required("value", "The value that should be converted to a dictionary.")};
constexpr NativeParam kDictAt[] = {
    native::required("self", ""), native::required("key", "The key at which to retrieve the item."),
    native::named("default", "A default value to return if the key is not part of the dictionary.").with_input(any_type)};
constexpr NativeParam kDictInsert[] = {native::required("self", ""),
                                       native::required("key", "The key of the pair that should be inserted."),
                                       native::required("value", "The value of the pair that should be inserted.")};
constexpr NativeParam kDictRemove[] = {
    native::required("self", ""), native::required("key", "The key of the pair to remove."),
    native::named("default", "A default value to return if the key does not exist.").with_input(any_type)};
constexpr NativeParam kDictTest[] = {
    native::required("self", ""), native::required("test", "The function to apply to each value. Must return a boolean.")};
constexpr NativeParam kDictMapper[] = {native::required("self", ""),
                                       native::required("mapper", "The function to apply to each value.")};

// The dictionary counterpart of ARRAY_FN. It differs in the file name and in the "dictionary::"
// prefix, which again needs `script` to be a string literal.
#define DICT_FN(id, fn, table, script, title_, docs_, ret)                                                          \
  LANYX_NATIVE(id, fn, table, .file = "foundations/dict", .name = script, .title = title_, .docs = docs_,         \
               .qualified_name = "dictionary::" script, .build_returns = ret);

// Defined outside DICT_FN for the same reason as the array constructor: its qualified name has no
// prefix.
LANYX_NATIVE(kDictConstruct, dict_construct, kDictCtor, .file = "foundations/dict", .name = "dictionary",
             .title = "Construct", .docs = "Converts a value into a dictionary.", .qualified_name = "dictionary",
             .build_returns = dict_out);
// The ids ending in F, such as kDictAtF, are functions; the same names without it, such as
// kDictAt, are their parameter tables. Mixing them up in `dict_scope` would put a parameter table
// where a function is expected.
DICT_FN(kDictLen, dict_len, kSelf, "len", "Length", "The number of pairs in the dictionary.", int_out)
DICT_FN(kDictAtF, dict_at, kDictAt, "at", "At", "Returns the value associated with the specified key in the dictionary.", nullptr)
DICT_FN(kDictInsertF, dict_insert, kDictInsert, "insert", "Insert", "Inserts a new pair into the dictionary. If the dictionary already contains this key, the value is updated.", none_out)
DICT_FN(kDictRemoveF, dict_remove, kDictRemove, "remove", "Remove", "Removes a pair from the dictionary by key and return the value.", nullptr)
DICT_FN(kDictKeys, dict_keys, kSelf, "keys", "Keys", "Returns the keys of the dictionary as an array in insertion order.", array_out)
DICT_FN(kDictValues, dict_values, kSelf, "values", "Values", "Returns the values of the dictionary as an array in insertion order.", array_out)
DICT_FN(kDictPairs, dict_pairs, kSelf, "pairs", "Pairs", "Returns the keys and values of the dictionary as an array of pairs. Each pair is represented as an array of length two.", array_out)
DICT_FN(kDictFilter, dict_filter, kDictTest, "filter", "Filter", "Produces a new dictionary or with only the pairs from the original one for which the given function returns `{true}`.", dict_out)
DICT_FN(kDictMap, dict_map, kDictMapper, "map", "Map", "Produces a new dictionary in which all pairs from the original one were transformed with the given function.", dict_out)
#undef DICT_FN

}  // namespace

// The engine is captured by reference, so the returned Callback must not outlive it. The context
// and the function are captured by copy and stay valid after this returns. The function's own span
// is given to the arguments and to the Callback, so both refer to the place of the function.
Callback callback(Engine& engine, TrackedContext context, const Func& f) {
  return Callback{[&engine, context, f](std::vector<Value> args) {
                    return f.call_impl(engine, context, Args::from_values(f.span(), std::move(args)));
                  },
                  f.span()};
}
// Same captures and lifetime rule as `callback`, but the call goes through `call_uncached` where
// the other uses `call_impl`. `fold` and `reduce` use this one, as each of their calls receives
// the result of the one before.
Callback accumulating_callback(Engine& engine, TrackedContext context, const Func& f) {
  return Callback{[&engine, context, f](std::vector<Value> args) {
                    return f.call_uncached(engine, context, Args::from_values(f.span(), std::move(args)));
                  },
                  f.span()};
}
// Keeps "not given" distinct from a function that was given, which `array::sorted` and
// `array::dedup` rely on when they test `key` and `by`. The inner call passes a Func, an exact
// match for the first overload, so it does not call itself again.
std::optional<Callback> callback(Engine& engine, TrackedContext context, const std::optional<Func>& f) {
  if (!f) return std::nullopt;
  return callback(engine, context, *f);
}

// The function tables live in an unnamed namespace, so other source files reach them through these
// accessors. They return pointers to objects with static lifetime, which the caller must not free.
const NativeFuncData* array_constructor() { return &kConstruct; }
// `range` can be reached in two ways: through this accessor and as an entry in the array scope.
const NativeFuncData* array_range() { return &kRangeFn; }
const NativeFuncData* dict_constructor() { return &kDictConstruct; }

// A method becomes visible to scripts through this list, so defining it with ARRAY_FN is not
// enough. The constructor is left out because it is handed over by `array_constructor`.
void array_scope(Scope& s) {
  for (const NativeFuncData* f :
       {&kLenFn, &kFirstFn, &kLastFn, &kAtFn, &kPushFn, &kPopFn, &kInsertFn, &kRemoveFn, &kSliceFn, &kContainsFn, &kFindFn, &kPositionFn,
        &kRangeFn, &kFilterFn, &kMapFn, &kEnumerateFn, &kZipFn, &kFoldFn, &kSumFn, &kProductFn, &kAnyFn, &kAllFn, &kFlattenFn, &kRevFn,
        &kSplitFn, &kJoinFn, &kIntersperseFn, &kChunksFn, &kWindowsFn, &kSortedFn, &kDedupFn, &kToDictFn, &kReduceFn}) {
    s.define(f);
  }
}

// The same rule holds here: a new DICT_FN entry must also be added to this list. The scope
// receives pointers to the static tables, so nothing is copied or owned in this loop.
void dict_scope(Scope& s) {
  for (const NativeFuncData* f : {&kDictLen, &kDictAtF, &kDictInsertF, &kDictRemoveF, &kDictKeys, &kDictValues,
                                  &kDictPairs, &kDictFilter, &kDictMap}) {
    s.define(f);
  }
}

}  // namespace lanyx_library::foundations
