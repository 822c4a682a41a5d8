// Two holders that keep the archive's records small and cheap to share.
//
// `Boxed<T>` is an optional value kept out of line: a message pays one
// pointer for a part that most messages lack (a group change, a reply, an
// edit or retraction date, raw cells) instead of its full size. It reads like
// `std::optional<T>`, and copies are deep.
//
// `SharedList<T>` is a list whose elements are shared by copies of the
// record that holds it, so copying an archive (to put Contacts names on its
// handles) does not copy its million messages. Reading is through the const
// accessors; `edit()` hands out the list for changing, after making it this
// holder's own when it is shared, so a change never shows through another
// copy. A list is shared only between finished, unchanging archives, which
// any number of threads may read at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cv_model {

template <typename T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(std::nullopt_t) {}
  Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Boxed(const std::optional<T>& value) {
    if (value) p_ = std::make_unique<T>(*value);
  }
  Boxed(const Boxed& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  Boxed& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }
  Boxed& operator=(T value) {
    p_ = std::make_unique<T>(std::move(value));
    return *this;
  }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *p_; }
  T& operator*() { return *p_; }
  const T* operator->() const { return p_.get(); }
  T* operator->() { return p_.get(); }
  void reset() { p_.reset(); }
  T& emplace() {
    p_ = std::make_unique<T>();
    return *p_;
  }
  // A copy as a plain optional.
  operator std::optional<T>() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

  friend bool operator==(const Boxed& a, const Boxed& b) {
    if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
    return *a.p_ == *b.p_;
  }
  friend bool operator==(const Boxed& a, std::nullopt_t) { return !a.p_; }

 private:
  std::unique_ptr<T> p_;
};

template <typename T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  SharedList() = default;
  SharedList(std::vector<T> items) : p_(std::make_shared<std::vector<T>>(std::move(items))) {}
  SharedList& operator=(std::vector<T> items) {
    p_ = std::make_shared<std::vector<T>>(std::move(items));
    return *this;
  }

  size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  const T& operator[](size_t i) const { return (*p_)[i]; }
  const T& front() const { return p_->front(); }
  const T& back() const { return p_->back(); }
  const std::vector<T>& list() const {
    static const std::vector<T> kEmpty;
    return p_ ? *p_ : kEmpty;
  }

  // The list to change: this holder's own (copied first when shared).
  std::vector<T>& edit() {
    if (!p_)
      p_ = std::make_shared<std::vector<T>>();
    else if (p_.use_count() > 1)
      p_ = std::make_shared<std::vector<T>>(*p_);
    return *p_;
  }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.p_ == b.p_ || a.list() == b.list();
  }

 private:
  std::shared_ptr<std::vector<T>> p_;
};

}  // namespace cv_model
