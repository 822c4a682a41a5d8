// Events from the back end to the page ("import-progress" with its payload).
//
// The shell that runs installs its sink when it is built; until then, and in
// programs without a page, events go nowhere. `emit` may be called from any
// thread and never blocks on the page: the sink hands the event to the
// page's thread and returns.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace corvane_app::events {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // `payload_json` is the event's payload as JSON text.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

// Replaces the sink; nullptr drops events again.
void set_sink(std::shared_ptr<EventSink> sink);

// Sends one event through the current sink.
void emit(std::string_view event, std::string payload_json);

}  // namespace corvane_app::events
