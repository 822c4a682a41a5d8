/*
 * Builds the decoder's errors and turns them into text. Factories fix the kind and pass 0 as
 * position where no byte offset applies; display() prints the offset just for truncated and
 * malformed input.
 */
#include "cv_typedstream/error.hpp"

#include <fmt/format.h>

namespace cv_typedstream {

Error Error::not_typedstream(std::string message) {
  return Error(Kind::NotTypedstream, 0, std::move(message));
}
Error Error::truncated(std::size_t position) { return Error(Kind::Truncated, position, {}); }
// Leave the offset out of `message`, since display() puts it in front: at = 20 with "nil class"
// gives "malformed at byte 20: nil class".
Error Error::malformed(std::size_t at, std::string message) {
  return Error(Kind::Malformed, at, std::move(message));
}
Error Error::too_deep() { return Error(Kind::TooDeep, 0, {}); }
Error Error::too_large(std::string message) { return Error(Kind::TooLarge, 0, std::move(message)); }
Error Error::no_attributed_string() { return Error(Kind::NoAttributedString, 0, {}); }

std::string Error::display() const {
  switch (kind_) {
    case Kind::NotTypedstream: return fmt::format("not a typedstream: {}", message_);
    case Kind::Truncated: return fmt::format("truncated at byte {}", position_);
    case Kind::Malformed: return fmt::format("malformed at byte {}: {}", position_, message_);
    case Kind::TooDeep: return "recursion depth exceeded";
    case Kind::TooLarge: return fmt::format("size limit exceeded: {}", message_);
    case Kind::NoAttributedString: return "no NSAttributedString found in stream";
  }
  // Reached only if the kind holds a value outside the cases above; a new kind needs a case here
  // and in kind_name().
  return {};
}

std::string_view kind_name(Error::Kind kind) {
  switch (kind) {
    case Error::Kind::NotTypedstream: return "NotTypedstream";
    case Error::Kind::Truncated: return "Truncated";
    case Error::Kind::Malformed: return "Malformed";
    case Error::Kind::TooDeep: return "TooDeep";
    case Error::Kind::TooLarge: return "TooLarge";
    case Error::Kind::NoAttributedString: return "NoAttributedString";
  }
  return {};
}

}  // namespace cv_typedstream
