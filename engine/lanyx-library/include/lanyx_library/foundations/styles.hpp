// `Styles`: an ordered, shared, copy-on-write list of style entries.
//
// Only the handle lives here, so that the value model can hold a style list
// without seeing what a style is; the entries, their kinds and every
// operation on them are in style.hpp. The handle is one pointer (the list's
// storage); the empty list allocates nothing. Later entries are more inner
// and win when a style chain is read.
#pragma once

#include <cstddef>
#include <new>

namespace lanyx_library::foundations {

class Style;

class Styles {
 public:
  Styles() noexcept;
  Styles(const Styles& o) noexcept;
  Styles(Styles&& o) noexcept;
  Styles& operator=(Styles o) noexcept;
  ~Styles();

  size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }

  // The storage: a `CowVec<LazyHash<Style>>` (see style.hpp).
  template <class List>
  List& storage() noexcept {
    return *std::launder(reinterpret_cast<List*>(buf_));
  }
  template <class List>
  const List& storage() const noexcept {
    return *std::launder(reinterpret_cast<const List*>(buf_));
  }

 private:
  alignas(void*) unsigned char buf_[sizeof(void*)];
};

}  // namespace lanyx_library::foundations
