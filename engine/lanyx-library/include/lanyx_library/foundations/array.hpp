// The methods of arrays and dictionaries.
//
// `Array` is a copy-on-write vector of values and `Dict` an insertion-ordered
// map from strings to values (value.hpp). The functions here take their
// receiver by value: when its storage is not shared the items are moved out,
// otherwise copied. Callbacks are called one at a time, in item order, on the
// calling thread; the first failure of a callback ends the method with that
// failure, except in `sorted`, which finishes the sort and then returns the
// first error met. Every size a script chooses (ranges, windows) is checked
// before anything is allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/callback.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

using diag::HintedResult;
using diag::SourceResult;
using diag::StrResult;

namespace array {

std::string out_of_bounds(int64_t index, size_t len);
std::string out_of_bounds_no_default(int64_t index, size_t len);

// The position an index names (negative from the end) if it lies in 0..=len.
std::optional<size_t> resolve(int64_t index, size_t len);

StrResult<Value> first(const Array& a, std::optional<Value> default_value);
StrResult<Value> last(const Array& a, std::optional<Value> default_value);
StrResult<Value> at(const Array& a, int64_t index, std::optional<Value> default_value);
StrResult<Value*> at_mut(Array& a, int64_t index);
StrResult<std::monostate> insert(Array& a, int64_t index, Value v);
StrResult<Value> remove(Array& a, int64_t index, std::optional<Value> default_value);
StrResult<Value> pop(Array& a);
// `end` of none counts as not given.
StrResult<Array> slice(const Array& a, int64_t start, std::optional<int64_t> end, std::optional<int64_t> count);
bool contains(const Array& a, const Value& v);
SourceResult<Value> find(const Array& a, const Callback& searcher);
SourceResult<Value> position(const Array& a, const Callback& searcher);
StrResult<Array> range(int64_t start, int64_t end, int64_t step, bool inclusive);
StrResult<Array> enumerate(Array a, int64_t start);
// Rows of the receiver's items and the items of every further array, as
// long as all of them have one.
Array zip(Array self, std::vector<Array> others);
Array flatten(Array a);
Array rev(Array a);
Array split(const Array& a, const Value& at);
Array chunks(const Array& a, uint64_t size, bool exact);
StrResult<Array> windows(const Array& a, uint64_t size);

SourceResult<Array> filter(Array a, const Callback& test);
SourceResult<Array> map(Array a, const Callback& mapper);
SourceResult<Value> fold(Array a, Value init, const Callback& folder);
SourceResult<Value> reduce(Array a, const Callback& reducer);
HintedResult<Value> sum(Array a, std::optional<Value> default_value);
HintedResult<Value> product(Array a, std::optional<Value> default_value);
SourceResult<bool> any(const Array& a, const Callback& test);
SourceResult<bool> all(const Array& a, const Callback& test);
// `separator` and `default_value` take none as not given; a `last` of none
// is a value.
HintedResult<Value> join(Array a, std::optional<Value> separator, std::optional<Value> last,
                         std::optional<Value> default_value);
Array intersperse(Array a, const Value& separator);

// A stable sort by the values' order, a key or a comparison; errors met
// during the sort are placed at `call` when they are the method's own.
SourceResult<Array> sorted(Array a, const std::optional<Callback>& key, const std::optional<Callback>& by, Span call);
SourceResult<Array> dedup(Array a, const std::optional<Callback>& key);
StrResult<Dict> to_dict(Array a);

}  // namespace array

namespace dict {

std::string missing_key(std::string_view key);
std::string missing_key_no_default(std::string_view key);
// "unexpected key(s) ..." with the valid keys as an optional hint list.
std::string unexpected_keys(const std::vector<std::string_view>& keys,
                            const std::optional<std::vector<std::string_view>>& hint);

StrResult<Value> at(const Dict& d, std::string_view key, std::optional<Value> default_value);
HintedResult<Value*> at_mut(Dict& d, std::string_view key);
void insert(Dict& d, Str key, Value v);
StrResult<Value> remove(Dict& d, std::string_view key, std::optional<Value> default_value);
// Removes a key a cast knows; the missing-key message when absent.
StrResult<Value> take(Dict& d, std::string_view key);
// After the takes: an error naming every key left, with the valid ones.
StrResult<std::monostate> finish(const Dict& d, const std::vector<std::string_view>& expected);
Array keys(const Dict& d);
Array values(const Dict& d);
Array pairs(const Dict& d);
SourceResult<Dict> filter(Dict d, const Callback& test);
SourceResult<Dict> map(Dict d, const Callback& mapper);

}  // namespace dict
}  // namespace lanyx_library::foundations
