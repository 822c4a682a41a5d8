// Timing scopes.
//
// The compile pipeline, evaluation, layout, image decoding, plugins and the PDF
// export open a scope around their work ("compile", "eval", "iter (1)", ...).
// While `ENABLED` is false, which is always in this application, opening a
// scope costs one relaxed load and closing it costs nothing: call sites hold no
// handle at all. While it is true, a scope appends a start event to the
// process-wide log and its end event when the handle goes.
//
// The log is one list behind a mutex; its order is the order in which threads
// took the lock. Each thread gets a small id (1, 2, ...) on its first recorded
// event. Any thread may open and close scopes.
//
//   auto scope = lanyx_timing::scope("eval", root_span);
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace lanyx_timing {

// Process-wide switch, read at every opening. Nothing in the application sets it.
inline std::atomic<bool> ENABLED{false};

enum class EventKind : uint8_t { Start, End };

struct Event {
  int64_t seconds;  // wall-clock time since the Unix epoch
  uint32_t nanoseconds;
  const char* name;              // static text
  std::optional<uint64_t> span;  // a raw 64-bit source span, when the scope has one
  uint64_t thread_id;
  EventKind kind;
};

// The handle of an open scope; records the end event when destroyed.
class TimingScope {
 public:
  static TimingScope new_impl(const char* name, std::optional<uint64_t> span);

  TimingScope(TimingScope&& other) noexcept
      : name_(other.name_), span_(other.span_), thread_id_(other.thread_id_), live_(other.live_) {
    other.live_ = false;
  }
  TimingScope(const TimingScope&) = delete;
  TimingScope& operator=(const TimingScope&) = delete;
  TimingScope& operator=(TimingScope&&) = delete;
  ~TimingScope();

 private:
  TimingScope(const char* name, std::optional<uint64_t> span, uint64_t thread_id)
      : name_(name), span_(span), thread_id_(thread_id) {}

  const char* name_;
  std::optional<uint64_t> span_;
  uint64_t thread_id_;
  bool live_ = true;
};

// Opens a scope if timing is enabled right now.
inline std::optional<TimingScope> scope(const char* name,
                                        std::optional<uint64_t> span = std::nullopt) {
  if (!ENABLED.load(std::memory_order_relaxed)) return std::nullopt;
  return TimingScope::new_impl(name, span);
}

// Inspection for tests: a copy of the log, and this thread's id if it has one.
std::vector<Event> recorded_events();
std::optional<uint64_t> current_thread_id();

}  // namespace lanyx_timing
