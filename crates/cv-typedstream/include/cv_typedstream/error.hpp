// Why a typedstream body could not be decoded.
//
// Every failure of the decoder and of the attributed-string interpretation is
// one `Error`: a kind, and where it applies the byte position at which the
// input went wrong and a message. The kinds' names ("Malformed", ...) are what
// the message reader counts failed bodies under; `display()` is the text shown
// to the user.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cv_core/result.hpp"

namespace cv_typedstream {

class Error {
 public:
  enum class Kind { NotTypedstream, Truncated, Malformed, TooDeep, TooLarge, NoAttributedString };

  Error() = default;

  static Error not_typedstream(std::string message);
  // `position` is the length of the input: more bytes were needed.
  static Error truncated(std::size_t position);
  static Error malformed(std::size_t at, std::string message);
  static Error too_deep();
  static Error too_large(std::string message);
  static Error no_attributed_string();

  Kind kind() const { return kind_; }
  // The byte position of Truncated and Malformed errors, 0 for the others.
  std::size_t position() const { return position_; }
  // The message of NotTypedstream, Malformed and TooLarge, empty for the others.
  const std::string& message() const { return message_; }

  // "malformed at byte 57: attributed string: negative run length" and so on.
  std::string display() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error(Kind kind, std::size_t position, std::string message)
      : kind_(kind), position_(position), message_(std::move(message)) {}

  Kind kind_ = Kind::Malformed;
  std::size_t position_ = 0;
  std::string message_;
};

// The kind's name as spelled in counters: "NotTypedstream", "Truncated", ...
std::string_view kind_name(Error::Kind kind);

template <typename T>
using Result = cv_core::Result<T, Error>;
using Status = cv_core::Result<void, Error>;

}  // namespace cv_typedstream
