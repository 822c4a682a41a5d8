// `OneOrMultiple<T>`: an argument that takes one T or an array of T and
// keeps them as a list (a document's authors, the sources of a loader).
// Read back by scripts it is always an array, also with one item; as a
// style property value it hashes as its type, its length and each item.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

template <class T>
struct OneOrMultiple {
  std::vector<T> items;  // the default is the empty list

  friend bool operator==(const OneOrMultiple&, const OneOrMultiple&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(items.size());
    for (const T& item : items) lanyx_utils::hash::feed(h, item);
  }
};

template <class T>
struct Cast<OneOrMultiple<T>> {
  static CastInfo input() { return Cast<T>::input() + CastInfo::type(types::kArray); }
  static CastInfo output() { return input(); }
  static bool castable(const Value& v) { return Cast<T>::castable(v) || v.is(Kind::Array); }
  static HintedResult<OneOrMultiple<T>> from_value(Value v) {
    OneOrMultiple<T> out;
    if (Cast<T>::castable(v)) {
      auto one = Cast<T>::from_value(std::move(v));
      if (!one) return diag::fail(std::move(one).error());
      out.items.push_back(std::move(*one));
      return out;
    }
    if (!v.is(Kind::Array)) return input().error(v);
    // The first item that does not cast ends the cast with its own error.
    const Array& array = v.as_array();
    out.items.reserve(array.size());
    for (const Value& item : array) {
      auto r = Cast<T>::from_value(item);
      if (!r) return diag::fail(std::move(r).error());
      out.items.push_back(std::move(*r));
    }
    return out;
  }
};

template <class T>
Value into_value(OneOrMultiple<T> list) {
  std::vector<Value> values;
  values.reserve(list.items.size());
  for (T& item : list.items) values.push_back(into_value(std::move(item)));
  return Value::array(Array(std::move(values)));
}

template <class T>
std::string debug_text(const OneOrMultiple<T>& list) {
  std::string out = "OneOrMultiple([";
  for (size_t i = 0; i < list.items.size(); i++) {
    if (i) out += ", ";
    out += debug_text(list.items[i]);
  }
  return out + "])";
}

}  // namespace lanyx_library::foundations
