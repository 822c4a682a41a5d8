#include "lanyx_timing/timing.hpp"

#include <chrono>
#include <mutex>

namespace lanyx_timing {
namespace {

// Events in chunks of a fixed capacity: a timed render records millions
// (the export opens a scope for every text run), and one growing list
// copied them all at each doubling, under the lock every thread waits for.
struct Log {
  static constexpr size_t kChunk = size_t(1) << 14;
  std::mutex lock;
  std::vector<std::vector<Event>> chunks;

  void push(const Event& e) {
    if (chunks.empty() || chunks.back().size() == kChunk) {
      chunks.emplace_back();
      chunks.back().reserve(kChunk);
    }
    chunks.back().push_back(e);
  }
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
  l.push(e);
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
  std::vector<Event> all;
  size_t n = 0;
  for (const auto& c : l.chunks) n += c.size();
  all.reserve(n);
  for (const auto& c : l.chunks) all.insert(all.end(), c.begin(), c.end());
  return all;
}

std::optional<uint64_t> current_thread_id() {
  if (t_thread_id == 0) return std::nullopt;
  return t_thread_id;
}

}  // namespace lanyx_timing
