#include "lanyx_utils/panic.hpp"

#include <exception>
#include <new>

namespace lanyx_utils {

void panic(const std::string& message) { throw InternalError(message); }

EngineFault current_engine_fault() noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      // Not a fault of the engine's: the document asks for more than the
      // machine gives.
      return {"out of memory", "the document needs more memory than is available"};
    } catch (const std::exception& e) {
      return {std::string("internal error: ") + e.what(), "please report this as a bug"};
    } catch (...) {
      return {"internal error: unknown exception", "please report this as a bug"};
    }
  } catch (...) {
    // Building the texts failed (no memory left): a text that needs none.
    return {"internal error", {}};
  }
}

}  // namespace lanyx_utils
