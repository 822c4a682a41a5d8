// Operating-system error texts in the one form the product shows them:
// the system's description followed by " (os error N)".
#pragma once

#include <string>
#include <system_error>

namespace cv_core {

// "{strerror(code)} (os error {code})".
std::string os_error_text(int code);
inline std::string os_error_text(const std::error_code& ec) { return os_error_text(ec.value()); }

}  // namespace cv_core
