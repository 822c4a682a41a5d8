// Sharing the box of a settable field's value between elements that get the
// same value one after another.
//
// Realization fills fields of thousands of elements with a handful of values
// (every paragraph the leading a document sets, every figure of one kind its
// kind and counter, the cells of a grid their stroke and inset); a boxed
// field set each time holds a box of its own for every element. A
// `LastValue` remembers the box it set last, with its value's hash, and hands
// it to the next field set to the same value: equal, and hashing alike (a
// content compares without its span but hashes with it), so that nothing
// downstream can tell a shared box from a fresh one. Its users keep one per
// field and thread.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "lanyx_library/foundations/element.hpp"

namespace lanyx_library::foundations {

// Sharing the boxes of field values that calls give over and over.
//
// A template passes most of its calls the same few literal arguments (every
// message's blocks their `above: 0pt` and `width: 100%`, its figure the same
// kind and numbering), and a box made per call keeps a copy per element for
// the document's whole life. `RecentValues` keeps the boxes it set last in a
// few slots, picked by the value's hash, and gives a field set to a value
// equal to one of them, and hashing alike, that box: as with one box,
// nothing downstream can tell. Each slot keeps at most one value alive past
// its elements.
template <class T, size_t N>
class RecentValues {
 public:
  void set(Settable<T>& field, T value) {
    if constexpr (!Settable<T>::kBoxed) {
      field.set(std::move(value));
    } else {
      lanyx_utils::u128 hash = lanyx_utils::hash::hash128(value);
      Slot& slot = slots_[size_t(lanyx_utils::low64(hash)) % N];
      if (slot.box.is_set() && slot.hash == hash && *slot.box.local() == value) {
        field = slot.box;
        return;
      }
      field.set(std::move(value));
      slot.box = field;
      slot.hash = hash;
    }
  }

 private:
  struct Slot {
    Settable<T> box;
    lanyx_utils::u128 hash = 0;
  };
  std::array<Slot, N> slots_{};
};

// Remembers only the box it set last: for fields that realization fills
// with one value after another.
template <class T>
using LastValue = RecentValues<T, 1>;

// Sets a field to a value read from a call's named arguments, sharing the
// box with an earlier call on this thread that gave an equal value.
template <class T>
void set_from_args(Settable<T>& field, T value) {
  if constexpr (!Settable<T>::kBoxed) {
    field.set(std::move(value));
  } else {
    thread_local RecentValues<T, 32> recent;
    recent.set(field, std::move(value));
  }
}

namespace last_value_detail {
template <class S>
struct ValueOf;
template <class T>
struct ValueOf<Settable<T>> {
  using type = T;
};
}  // namespace last_value_detail

// The `LastValue` for a field of type `Settable<T>`.
template <class S>
using LastValueFor = LastValue<typename last_value_detail::ValueOf<S>::type>;

}  // namespace lanyx_library::foundations
