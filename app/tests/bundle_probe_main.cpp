// Prints the bundle that the running program belongs to, or "none". With the
// argument "relaunch" it relaunches itself from that bundle the way the
// application does: the new instance (started without arguments) prints the
// bundle, and this one ends with code 0 shortly after.
#include <cstdio>
#include <cstring>
#include <thread>

#include "corvane_app/access.hpp"
#include "corvane_app/platform.hpp"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: corvane_app_bundle_probe [relaunch]\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "relaunch") != 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto platform = corvane_app::linux_platform();
  auto bundle = corvane_app::access::running_bundle(*platform);
  if (argc > 1 && std::strcmp(argv[1], "relaunch") == 0) {
    if (!bundle) return 3;
    auto launched = platform->launch_new_instance(*bundle);
    if (!launched.ok() || !launched->success) return 4;
    platform->exit_after(std::chrono::milliseconds(50), 0);
    // Not reached: the exit thread ends the process first.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return 5;
  }
  std::printf("%s\n", bundle ? bundle->c_str() : "none");
  return 0;
}
