// Dictionary methods, the shared missing- and unexpected-key messages, and
// the take-and-finish protocol of dictionary-shaped casts.
#include <fmt/format.h>

#include "lanyx_library/foundations/array.hpp"
#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_library::foundations::dict {

using diag::HintedString;

std::string missing_key(std::string_view key) { return "dictionary does not contain key " + repr_str(key); }

std::string missing_key_no_default(std::string_view key) {
  return "dictionary does not contain key " + repr_str(key) + " and no default value was specified";
}

// Picks singular or plural by the number of keys and adds the valid keys only when a hint is
// given. Keys are put between plain quotes without escaping, unlike in the missing-key messages,
// which go through `repr_str`.
std::string unexpected_keys(const std::vector<std::string_view>& keys,
                            const std::optional<std::vector<std::string_view>>& hint) {
  auto quoted = [](const std::vector<std::string_view>& ks) {
    std::vector<std::string> out;
    for (auto k : ks) out.push_back("\"" + std::string(k) + "\"");
    return separated_list(out, "and");
  };
  std::string msg = (keys.size() == 1 ? "unexpected key " : "unexpected keys ") + quoted(keys);
  if (hint) msg += ", valid keys are " + quoted(*hint);
  return msg;
}

// Returns a copy of the entry, so the dictionary is left as it was. A default is used only when
// the key is absent, even if the stored value is none.
StrResult<Value> at(const Dict& d, std::string_view key, std::optional<Value> default_value) {
  if (const Value* v = d.get(key)) return *v;
  if (default_value) return std::move(*default_value);
  return missing_key_no_default(key);
}

// Never creates an entry: assigning through a missing key fails with a hint. The returned pointer
// refers into `d`, so it must not be used after the entry is removed.
HintedResult<Value*> at_mut(Dict& d, std::string_view key) {
  if (Value* v = d.get_mut(key)) return v;
  return HintedString(missing_key(key)).with_hint("use `insert` to add or update values");
}

void insert(Dict& d, Str key, Value v) { d.insert(std::move(key), std::move(v)); }

StrResult<Value> remove(Dict& d, std::string_view key, std::optional<Value> default_value) {
  if (auto v = d.remove(key)) return std::move(*v);
  if (default_value) return std::move(*default_value);
  return missing_key(key);
}

// First half of the cast protocol: each known key is removed as it is read, so what remains when
// `finish` runs is what nobody asked for.
StrResult<Value> take(Dict& d, std::string_view key) {
  if (auto v = d.remove(key)) return std::move(*v);
  return missing_key(key);
}

// Call after every expected key has been taken, because a key still present is reported as
// unexpected. `left` holds views into the keys of `d`, which stays unchanged while the message is
// built.
StrResult<std::monostate> finish(const Dict& d, const std::vector<std::string_view>& expected) {
  if (d.empty()) return std::monostate{};
  std::vector<std::string_view> left;
  for (const auto& e : d) left.push_back(e.key.view());
  return unexpected_keys(left, expected);
}

Array keys(const Dict& d) {
  Array out;
  out.reserve(d.size());
  for (const auto& e : d) out.push_back(Value::str(e.key));
  return out;
}

Array values(const Dict& d) {
  Array out;
  out.reserve(d.size());
  for (const auto& e : d) out.push_back(e.value);
  return out;
}

Array pairs(const Dict& d) {
  Array out;
  out.reserve(d.size());
  for (const auto& e : d) out.push_back(Value::array(Array{Value::str(e.key), e.value}));
  return out;
}

SourceResult<Dict> filter(Dict d, const Callback& test) {
  Dict out;
  for (auto& e : std::move(d).into_entries()) {
    // The test gets a copy of the value, because the original is still needed for the output if it
    // is kept. The first failing call ends the filter, and the partial result is discarded.
    auto keep = call_test(test, {e.value});
    if (!keep) return lanyx_base::fail(std::move(keep).error());
    if (*keep) out.insert(std::move(e.key), std::move(e.value));
  }
  return out;
}

SourceResult<Dict> map(Dict d, const Callback& mapper) {
  Dict out;
  for (auto& e : std::move(d).into_entries()) {
    // The old value can be moved into the mapper since only its key is used afterwards.
    auto r = mapper({std::move(e.value)});
    if (!r) return lanyx_base::fail(std::move(r).error());
    out.insert(std::move(e.key), std::move(*r));
  }
  return out;
}

}  // namespace lanyx_library::foundations::dict
