// The one error type of the Contacts library.
//
// Every failure to find or read the Contacts data ends as one of three kinds,
// each with the sentence the user is shown. The contact-names workflow answers
// "denied" for `Denied` and "unavailable" for the other two; the message
// travels with the error so the window can show it as it is.
#pragma once

#include <string>

#include "cv_core/result.hpp"

namespace cv_contacts {

enum class ErrorKind {
  Denied,      // macOS refused access to the Contacts data
  NoData,      // there is no Contacts data to read
  Unreadable,  // the data exists but a database failed to read
};

// "Denied", "NoData" or "Unreadable".
const char* to_string(ErrorKind kind);

struct Error {
  ErrorKind kind = ErrorKind::Unreadable;
  std::string message;

  static Error denied();
  static Error no_data();
  static Error unreadable(std::string message);

  friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = cv_core::Result<T, Error>;

inline constexpr const char* kDeniedMessage =
    "macOS did not allow this app to read your contacts. Contacts access can be turned on in "
    "System Settings, under Privacy & Security.";
inline constexpr const char* kNoDataMessage = "No Contacts data was found on this Mac.";

}  // namespace cv_contacts
