// Runs the access checks on a path and prints what they found, one field a
// line, so that tests can run them as another (unprivileged) user.
//   probe_tool probe <path>      exists, readable and message of the probe
//   probe_tool cantopen <path>   the variant an SQLITE_CANTOPEN on <path> becomes
#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "cv_source_mac/location.hpp"
#include "cv_testkit/tool_args.hpp"

namespace {
constexpr const char* kUsage = "usage: cv_source_mac_probe_tool ready | probe PATH | cantopen PATH\n";
}  // namespace

int main(int argc, char** argv) {
  if (auto end = cv_testkit::check_tool_args(argc, argv, kUsage, 1, 2)) return *end;
  if (argc == 2 && std::strcmp(argv[1], "ready") == 0) {
    std::puts("ready");
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "probe") == 0) {
    auto p = cv_source_mac::probe(argv[2]);
    std::printf("exists=%d\nreadable=%d\nmessage=%s\n", p.exists, p.readable,
                p.message ? p.message->c_str() : "");
    return 0;
  }
  if (std::strcmp(argv[1], "cantopen") == 0) {
    cv_core::sqlite::SqlError e{SQLITE_CANTOPEN, SQLITE_CANTOPEN, "unable to open database file"};
    auto kind = cv_source_mac::classify_sqlite(argv[2], e).kind();
    std::printf("kind=%d\n", static_cast<int>(kind));
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
