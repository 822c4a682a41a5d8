// The command dispatcher: the invoke handler of the window shell.
//
// It matches a command name exactly (case-sensitive, whole name) against the
// twenty commands and starts the match. `app_version`, `default_messages_dir`
// and `app_bundle_path` are answered at once on the calling thread; the other
// seventeen run as tasks on the app's runtime, fifteen of them doing their
// work on the blocking pool, and answer later through the response layer:
//
// - arguments are read strictly by their keys (strings as strings, integers
//   only as JSON integers that fit in 64 bits); a missing or mistyped one is
//   rejected with the shell's text, nothing logged, the body not run;
// - a value resolves the call as compact JSON (`null` for no value);
// - an `AppError` writes one "ERROR" line, the detail under the command's
//   name, and rejects the call with the message as a JSON string;
// - work that panicked (an escaped exception) or was cancelled is logged as a
//   panic and answered with the generic sentence, detail "worker stopped: {}".
//
// The dispatcher holds no state and takes no lock.
#pragma once

#include <memory>
#include <string_view>

#include "corvane_app/shell.hpp"

namespace corvane_app {

struct App;

// Handles one call; false when no command has that name (nothing is logged
// and `reply` is left to the shell).
bool dispatch(App& app, std::string_view command, std::string_view args_json,
              std::shared_ptr<Reply> reply);

InvokeHandler make_dispatcher(App& app);

}  // namespace corvane_app
