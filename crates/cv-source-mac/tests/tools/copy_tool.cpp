// One import's copy of the Messages database as a whole process, for the
// tests of imports killed during it.
//   cv_source_mac_copy_tool SOURCE DESTINATION HOME [HOLD]
// It first removes what killed imports left in the temporary folder, printing
// "removed {folder}" for each, then makes the snapshot of SOURCE at
// DESTINATION (HOME's Messages folder refused as usual). With HOLD, once the
// first part of the source has been read it prints "copying" and waits until
// the file HOLD exists. It ends with "done" or "failed {error}".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cv_source_mac/location.hpp"
#include "cv_source_mac/snapshot.hpp"
#include "cv_testkit/tool_args.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: cv_source_mac_copy_tool SOURCE DESTINATION HOME [HOLD]\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto end = cv_testkit::check_tool_args(argc, argv, kUsage, 3, 4)) return *end;
  for (const auto& folder : cv_source_mac::remove_abandoned_private_copies().removed)
    std::printf("removed %s\n", folder.c_str());
  std::fflush(stdout);

  cv_source_mac::SnapshotOptions options;
  options.home = fs::path(argv[3]);
  bool held = false;
  const fs::path hold = argc == 5 ? fs::path(argv[4]) : fs::path();
  options.on_source_read = [&] {
    if (hold.empty() || held) return;
    held = true;
    std::puts("copying");
    std::fflush(stdout);
    while (!fs::exists(hold)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  auto info = cv_source_mac::snapshot(argv[1], argv[2], options);
  if (!info.ok()) {
    std::printf("failed %s\n", info.error().display().c_str());
    return 1;
  }
  std::puts("done");
  return 0;
}
