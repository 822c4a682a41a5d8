#pragma once
// How many threads may usefully work at once in this process.

#include <cstddef>
#include <optional>
#include <string_view>

namespace lanyx_utils {

// The CPUs this process may run on: its affinity mask, lowered to the cgroup
// CPU quota where one is set (a quota of 1.5 CPUs counts as 2). At least 1.
size_t usable_cpus();

// The threads that help one render or one batch of work: the usable CPUs, at
// most 8. Past eight the work of a render stops getting faster and only
// costs CPU time.
size_t worker_count();

namespace detail {
// The CPUs a cgroup v2 "cpu.max" line allows ("<quota> <period>", quota
// "max" for none); nullopt for no limit or text that is not such a line.
std::optional<size_t> quota_cpus(std::string_view cpu_max);
}  // namespace detail

}  // namespace lanyx_utils
