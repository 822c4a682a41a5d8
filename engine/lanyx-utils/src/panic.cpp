#include "lanyx_utils/panic.hpp"

namespace lanyx_utils {

void panic(const std::string& message) { throw InternalError(message); }

}  // namespace lanyx_utils
