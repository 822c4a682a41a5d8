// The failure value of every command.
//
// An `AppError` carries two texts: `message`, the sentence the user sees (it
// names the product where useful and says what to do next), and `detail`, the
// technical text that only the log receives. The response layer writes the
// detail to the log under the command's name and rejects the call with the
// message; the front end never sees the detail.
#pragma once

#include <string>
#include <string_view>

#include "cv_core/result.hpp"

namespace corvane_app {

// The product name and version, as the start-up line and `app_version` give them.
inline constexpr std::string_view kProductName = "Corvane";
inline constexpr std::string_view kAppVersion = "1.0.0";

// The sentence of every unexpected failure.
inline constexpr std::string_view kGenericSentence =
    "Something went wrong inside Corvane. Quit and reopen it, then try again.";

struct AppError {
  std::string message;
  std::string detail;
  // The detail is already in the log (the operation that failed wrote its own
  // line), so the response layer only rejects with the message.
  bool logged = false;

  AppError() = default;
  AppError(std::string_view message, std::string detail)
      : message(message), detail(std::move(detail)) {}

  // An unexpected failure: the generic sentence with the given detail.
  static AppError generic(std::string detail) {
    return AppError(kGenericSentence, std::move(detail));
  }
  // A failure whose "ERROR" line has been written already.
  static AppError already_logged(std::string_view message) {
    AppError e(message, {});
    e.logged = true;
    return e;
  }

  friend bool operator==(const AppError&, const AppError&) = default;
};

template <typename T>
using AppResult = cv_core::Result<T, AppError>;

// The error side of a result whose error is a plain text (`cv_core::fail`
// would make a `cv_core::Error` of a string).
inline cv_core::Unexpected<std::string> fail_text(std::string text) { return {std::move(text)}; }

}  // namespace corvane_app
