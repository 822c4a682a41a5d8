/*
 * Holds one process-wide event sink behind a mutex and passes events to it; with no sink set, an
 * event is dropped.
 */
#include "corvane_app/events.hpp"

#include <mutex>

namespace corvane_app::events {

namespace {

std::mutex& sink_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<EventSink>& current() {
  static std::shared_ptr<EventSink> sink;
  return sink;
}

}  // namespace

void set_sink(std::shared_ptr<EventSink> sink) {
  std::lock_guard lock(sink_mutex());
  current() = std::move(sink);
}

void emit(std::string_view event, std::string payload_json) {
  // The copy keeps the sink alive and lets it run unlocked, so it may call set_sink without
  // deadlock.
  std::shared_ptr<EventSink> sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = current();
  }
  if (sink) sink->emit(event, std::move(payload_json));
}

}  // namespace corvane_app::events
