// Project-wide error values.
//
// Every operation that can fail returns `Result<T, E>`: either the value or an
// error. No exception crosses a library boundary. The default error type,
// `Error`, carries a message and a chain of context strings added while it
// propagates ("reading handles", "opening the copy"); callers show it as the
// context texts, outermost first, and then the message, joined with ": ".
//
// This is the one result type of the whole tree: the archive libraries reach it
// through `cv_core` (which re-exports these names), the engine uses it directly.
// It depends on nothing but the standard library, so linking it pulls in no
// third-party code.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace lanyx_base {

// An error message with the context texts added on its way up.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The innermost text: what went wrong where it went wrong.
  const std::string& message() const { return message_; }
  // Context texts, innermost first (the order in which they were added).
  const std::vector<std::string>& contexts() const { return contexts_; }

  // Adds an outer context text and returns the error for chaining.
  Error& context(std::string text) & {
    contexts_.push_back(std::move(text));
    return *this;
  }
  Error&& context(std::string text) && {
    contexts_.push_back(std::move(text));
    return std::move(*this);
  }

  // Outermost context first, then inner ones, then the message, joined by ": ".
  std::string display() const;

  // The chain as a list, outermost first, ending with the message.
  std::vector<std::string> chain() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::vector<std::string> contexts_;
};

// Marks a value as an error when constructing a Result.
template <typename E>
struct Unexpected {
  E error;
};
template <typename E>
Unexpected<std::decay_t<E>> fail(E&& error) {
  return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}
inline Unexpected<Error> fail(const char* message) { return {Error(message)}; }
inline Unexpected<Error> fail(std::string message) { return {Error(std::move(message))}; }

// A value of type T or an error of type E.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <typename U = T,
            typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                        !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : data_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <typename G>
  Result(Unexpected<G> error) : data_(std::in_place_index<1>, std::move(error.error)) {}
  // Where neither type can be built from the other, an error converts on its
  // own (`return HintedString("...")`); where they could be mistaken for each
  // other (say both are strings), only `fail` makes an error.
  Result(E error) requires(!std::is_convertible_v<const E&, T> &&
                           !std::is_convertible_v<const T&, E>)
      : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(data_); }
  const T& value() const& { assert(ok()); return std::get<0>(data_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { assert(!ok()); return std::get<1>(data_); }
  const E& error() const& { assert(!ok()); return std::get<1>(data_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(data_)); }

  template <typename U>
  T value_or(U&& other) const& { return ok() ? value() : static_cast<T>(std::forward<U>(other)); }

 private:
  std::variant<T, E> data_;
};

// The form for operations that return nothing on success.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <typename G>
  Result(Unexpected<G> error) : error_(std::move(error.error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }

  E& error() & { assert(!ok()); return error_; }
  const E& error() const& { assert(!ok()); return error_; }
  E&& error() && { assert(!ok()); return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void, Error>;

}  // namespace lanyx_base

// Propagates the error of `expr` (a Result) out of the enclosing function, which
// must return a Result with the same error type.
#define CV_TRY_VOID(expr)                                  \
  do {                                                     \
    auto cv_try_result_ = (expr);                          \
    if (!cv_try_result_.ok())                              \
      return ::lanyx_base::fail(std::move(cv_try_result_).error()); \
  } while (0)

#define CV_CONCAT_INNER_(a, b) a##b
#define CV_CONCAT_(a, b) CV_CONCAT_INNER_(a, b)
// `CV_TRY(auto x, expr);` binds the value of `expr` or propagates its error.
#define CV_TRY(decl, expr) CV_TRY_IMPL_(decl, expr, CV_CONCAT_(cv_try_tmp_, __LINE__))
#define CV_TRY_IMPL_(decl, expr, tmp)                    \
  auto tmp = (expr);                                     \
  if (!tmp.ok()) return ::lanyx_base::fail(std::move(tmp).error()); \
  decl = std::move(tmp).value()
