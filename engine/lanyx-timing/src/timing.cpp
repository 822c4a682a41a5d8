#include "lanyx_timing/timing.hpp"

#include <chrono>
#include <mutex>

namespace lanyx_timing {
namespace {

struct Log {
  std::mutex lock;
  std::vector<Event> events;
};

Log& log() {
  // Never destroyed: scopes may close during static destruction.
  static Log* instance = new Log;
  return *instance;
}

std::atomic<uint64_t> g_next_thread_id{1};
thread_local uint64_t t_thread_id = 0;

uint64_t thread_id() {
  if (t_thread_id == 0) t_thread_id = g_next_thread_id.fetch_add(1, std::memory_order_relaxed);
  return t_thread_id;
}

void record(const char* name, std::optional<uint64_t> span, uint64_t tid, EventKind kind) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(now);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - secs);
  Event e{int64_t(secs.count()), uint32_t(nanos.count()), name, span, tid, kind};
  Log& l = log();
  std::lock_guard guard(l.lock);
  l.events.push_back(e);
}

}  // namespace

TimingScope TimingScope::new_impl(const char* name, std::optional<uint64_t> span) {
  uint64_t tid = thread_id();
  record(name, span, tid, EventKind::Start);
  return TimingScope(name, span, tid);
}

TimingScope::~TimingScope() {
  if (live_) record(name_, span_, thread_id_, EventKind::End);
}

std::vector<Event> recorded_events() {
  Log& l = log();
  std::lock_guard guard(l.lock);
  return l.events;
}

std::optional<uint64_t> current_thread_id() {
  if (t_thread_id == 0) return std::nullopt;
  return t_thread_id;
}

}  // namespace lanyx_timing
