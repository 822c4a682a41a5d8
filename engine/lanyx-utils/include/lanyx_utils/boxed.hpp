// Boxed optionals: an optional value kept behind one shared pointer, so a
// field that is usually absent costs a pointer instead of the value's whole
// size in every record that has room for it. Frames hold millions of items;
// the rare parts of an item (a text stroke, a group's clip) live here.
//
// A `Boxed<T>` reads like `std::optional<T>`: test it, dereference it, assign
// a value, an optional or `std::nullopt`. Copies share the box; the value is
// immutable once boxed, and `make_mut()` gives a private copy to change
// (copy on write). Equal when both are empty or the values are equal; hashes
// exactly as the optional would.
#pragma once

#include <optional>
#include <utility>

#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/rc.hpp"

namespace lanyx_utils {

template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(std::nullopt_t) {}                          // NOLINT: reads as an optional
  Boxed(const T& v) : rc_(Rc<T>::make(v)) {}        // NOLINT
  Boxed(T&& v) : rc_(Rc<T>::make(std::move(v))) {}  // NOLINT
  Boxed(const std::optional<T>& v) {                // NOLINT
    if (v) rc_ = Rc<T>::make(*v);
  }
  Boxed(std::optional<T>&& v) {  // NOLINT
    if (v) rc_ = Rc<T>::make(std::move(*v));
  }

  Boxed& operator=(std::nullopt_t) {
    rc_ = Rc<T>();
    return *this;
  }
  Boxed& operator=(const T& v) { return *this = Boxed(v); }
  Boxed& operator=(T&& v) { return *this = Boxed(std::move(v)); }
  Boxed& operator=(const std::optional<T>& v) { return *this = Boxed(v); }
  Boxed& operator=(std::optional<T>&& v) { return *this = Boxed(std::move(v)); }

  bool has_value() const noexcept { return bool(rc_); }
  explicit operator bool() const noexcept { return bool(rc_); }
  const T& operator*() const noexcept { return *rc_; }
  const T* operator->() const noexcept { return rc_.get(); }
  // The value or null.
  const T* get() const noexcept { return rc_.get(); }
  const T& value() const {
    if (!rc_) throw std::bad_optional_access();
    return *rc_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return rc_ ? *rc_ : T(std::forward<U>(fallback));
  }
  void reset() noexcept { rc_ = Rc<T>(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    rc_ = Rc<T>::make(std::forward<Args>(args)...);
    return rc_.make_mut();
  }
  // The value to change, copied first if another holder shares it; the box
  // must hold a value.
  T& make_mut() { return rc_.make_mut(); }

  std::optional<T> to_optional() const { return rc_ ? std::optional<T>(*rc_) : std::nullopt; }
  operator std::optional<T>() const { return to_optional(); }  // NOLINT: reads as an optional

  friend bool operator==(const Boxed& a, const Boxed& b) requires std::equality_comparable<T> { return a.rc_ == b.rc_; }
  friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a.rc_; }
  friend bool operator==(const Boxed& a, const T& b) requires std::equality_comparable<T> {
    return a.rc_ && *a.rc_ == b;
  }

  template <class H>
  void hash_into(H& h) const {
    if (rc_) {
      h.write_discriminant(1);
      hash::feed(h, *rc_);
    } else {
      h.write_discriminant(0);
    }
  }

 private:
  Rc<T> rc_;
};

}  // namespace lanyx_utils
