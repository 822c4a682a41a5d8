/*
 * Builds an error's texts from its contexts, which are stored innermost first and therefore walked
 * backwards, with the message last.
 */
#include "lanyx_base/result.hpp"

namespace lanyx_base {

std::vector<std::string> Error::chain() const {
  std::vector<std::string> out(contexts_.rbegin(), contexts_.rend());
  out.push_back(message_);
  return out;
}

std::string Error::display() const {
  std::string out;
  for (auto it = contexts_.rbegin(); it != contexts_.rend(); ++it) {
    out += *it;
    out += ": ";
  }
  out += message_;
  return out;
}

}  // namespace lanyx_base
