// The window shell, as the back end sees it.
//
// The window, its web view and the event loop come from the shell; the back
// end only assembles it (`ShellBuilder`), hands it the command dispatcher and
// the callbacks, and runs it. Everything behind these interfaces is tested
// with a fake shell.
//
// A call from the front end is a command name, a JSON object of arguments and
// a `Reply`, which is answered exactly once: `resolve` with the result as JSON
// text, or `reject` with a JSON string. The shell's own rejection texts (for a
// name that matches no command and for missing or mistyped arguments) are the
// functions below.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cv_core/result.hpp"

namespace corvane_app {

class AppState;

class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string json) = 0;
};

// The invoke handler: true when it handled the name (and will answer `reply`).
using InvokeHandler = std::function<bool(std::string_view command, std::string_view args_json,
                                         std::shared_ptr<Reply> reply)>;

// Calls `handler` and rejects the call with the shell's text when the name was
// not handled.
void invoke_command(const InvokeHandler& handler, std::string_view command,
                    std::string_view args_json, std::shared_ptr<Reply> reply);

// The shell's rejection texts, as plain text (the rejection is that text as a
// JSON string).
std::string unknown_command_text(std::string_view command);
std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view problem);

// What the shell tells the run callback.
enum class RunEvent {
  Ready,          // the event loop is running
  ExitRequested,  // the user asked to quit; the loop may still go on
  Exit,           // the loop has ended and the process is about to end
};

// The generated application context (window, bundle and security settings,
// assets). Its contents are the window's business.
class ShellContext {
 public:
  virtual ~ShellContext() = default;
};

// A built application, ready to run.
class ShellApp {
 public:
  virtual ~ShellApp() = default;
  // Runs the event loop on the calling thread until the user quits, calling
  // the setup hook once when the loop is ready and `on_event` for each run
  // event; returns the process's exit code.
  virtual int run(std::function<void(RunEvent)> on_event) = 0;
};

// The steps of assembling the application, called by `corvane_app::main` in
// the order of the declarations.
class ShellBuilder {
 public:
  virtual ~ShellBuilder() = default;
  // Native dialogs for the front end: the folder picker, alert and confirm.
  virtual void add_dialog_plugin() = 0;
  virtual void manage_state(std::shared_ptr<AppState> state) = 0;
  virtual void use_default_menu() = 0;
  virtual void set_setup_hook(std::function<void()> hook) = 0;
  virtual void set_invoke_handler(InvokeHandler handler) = 0;
  // Builds the application; fails with the text of the reason.
  virtual cv_core::Result<std::unique_ptr<ShellApp>, std::string> build(
      std::unique_ptr<ShellContext> context) = 0;
};

}  // namespace corvane_app
