// Prints the bundle that the running program belongs to, or "none".
#include <cstdio>

#include "corvane_app/access.hpp"
#include "corvane_app/platform.hpp"

int main() {
  auto platform = corvane_app::linux_platform();
  auto bundle = corvane_app::access::running_bundle(*platform);
  std::printf("%s\n", bundle ? bundle->c_str() : "none");
  return 0;
}
