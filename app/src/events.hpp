// Progress events of the workflows, sent through the hooks' emitter.
#pragma once

#include <string>
#include <string_view>

#include "corvane_app/message_workflows.hpp"

namespace corvane_app::commands {

// Sends `payload` as `event`; a failure is logged under `area` as
// "progress event: {}" and otherwise ignored.
void emit_event(const WorkflowHooks& hooks, std::string_view event, const std::string& payload,
                std::string_view area);

}  // namespace corvane_app::commands
