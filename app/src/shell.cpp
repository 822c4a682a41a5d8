/*
 * Builds the error texts for failed commands and sends a command to its handler, rejecting the
 * reply when the handler does not know it.
 */
#include "corvane_app/shell.hpp"

#include <fmt/format.h>

#include "corvane_app/api.hpp"

namespace corvane_app {

std::string unknown_command_text(std::string_view command) {
  return fmt::format("command {} not found", command);
}

std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view problem) {
  return fmt::format("invalid argument \"{}\" for command {}: {}", key, command, problem);
}

void invoke_command(const InvokeHandler& handler, std::string_view command,
                    std::string_view args_json, std::shared_ptr<Reply> reply) {
  // False means the handler did not take the command, so the reply is answered here; after true,
  // answering is the handler's task.
  if (!handler(command, args_json, reply))
    reply->reject(api::json_string(unknown_command_text(command)));
}

}  // namespace corvane_app
