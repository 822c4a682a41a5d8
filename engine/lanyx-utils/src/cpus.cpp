/*
 * Works out how many CPUs this process may really use, and from that how many workers to run. The
 * scheduler's affinity mask gives the first figure, and the cgroup CPU quotas can only lower it.
 * Quotas that are missing or cannot be read set no limit.
 */
#include "lanyx_utils/cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace lanyx_utils {

namespace detail {

// Takes "quota period" and rounds the ratio up, so a part of a CPU counts as one: "150000 100000"
// gives 2. A quota of "max", a zero or malformed text gives none.
std::optional<size_t> quota_cpus(std::string_view cpu_max) {
  while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) cpu_max.remove_suffix(1);
  size_t space = cpu_max.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view quota = cpu_max.substr(0, space);
  std::string_view period = cpu_max.substr(space + 1);
  if (quota == "max") return std::nullopt;
  auto number = [](std::string_view s) -> std::optional<unsigned long long> {
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v == 0) return std::nullopt;
    return v;
  };
  auto q = number(quota);
  auto p = number(period);
  if (!q || !p) return std::nullopt;
  return std::max<size_t>(1, size_t((*q + *p - 1) / *p));
}

}  // namespace detail

namespace {

size_t affinity_cpus() {
  // Masks for machines of more CPUs than cpu_set_t holds are grown until the
  // kernel's fits.
  for (int n = CPU_SETSIZE; n <= (1 << 16); n *= 2) {
    cpu_set_t* set = CPU_ALLOC(n);
    if (!set) break;
    size_t bytes = CPU_ALLOC_SIZE(n);
    CPU_ZERO_S(bytes, set);
    if (sched_getaffinity(0, bytes, set) == 0) {
      size_t count = size_t(CPU_COUNT_S(bytes, set));
      CPU_FREE(set);
      return count;
    }
    CPU_FREE(set);
    // EINVAL means the mask was too small for the kernel, so only that error is worth a larger
    // try.
    if (errno != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// The lowest quota on the way from this process's cgroup to the root: a
// parent's limit holds for its children.
std::optional<size_t> cgroup_cpus() {
  std::ifstream self("/proc/self/cgroup");
  std::string line, path;
  while (std::getline(self, line))
    if (line.rfind("0::", 0) == 0) path = line.substr(3);
  std::optional<size_t> lowest;
  for (;;) {
    std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
    if (max) {
      std::stringstream text;
      text << max.rdbuf();
      if (auto cpus = detail::quota_cpus(text.str())) lowest = lowest ? std::min(*lowest, *cpus) : *cpus;
    }
    if (path.empty() || path == "/") break;
    size_t slash = path.rfind('/');
    // Steps to the parent: "/a/b", then "/a", then the empty path, which reads the root's own file
    // and ends the loop.
    path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  }
  return lowest;
}

}  // namespace

size_t usable_cpus() {
  size_t cpus = std::max<size_t>(1, affinity_cpus());
  if (auto quota = cgroup_cpus()) cpus = std::min(cpus, *quota);
  return cpus;
}

// At most 8 however large the machine: 16 CPUs under a quota of 2.5 give 3 workers, without the
// quota 8.
size_t worker_count() { return std::min<size_t>(8, usable_cpus()); }

}  // namespace lanyx_utils
