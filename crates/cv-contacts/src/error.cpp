/*
 * Builds the library's errors and names their kinds: the denied and no-data factories attach the
 * header's fixed sentences, while an unreadable error carries whatever text its caller supplies.
 */
#include "cv_contacts/error.hpp"

#include <utility>

namespace cv_contacts {

const char* to_string(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Denied:
      return "Denied";
    case ErrorKind::NoData:
      return "NoData";
    case ErrorKind::Unreadable:
      return "Unreadable";
  }
  return "Unreadable";
}

Error Error::denied() { return {ErrorKind::Denied, kDeniedMessage}; }
Error Error::no_data() { return {ErrorKind::NoData, kNoDataMessage}; }
Error Error::unreadable(std::string message) { return {ErrorKind::Unreadable, std::move(message)}; }

}  // namespace cv_contacts
