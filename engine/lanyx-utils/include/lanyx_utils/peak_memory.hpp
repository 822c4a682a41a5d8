// The most memory the process has held at once, for benchmarks to print.
#pragma once

#include <sys/resource.h>

namespace lanyx_utils {

// Peak resident set size in MiB (Linux reports kibibytes).
inline double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace lanyx_utils
