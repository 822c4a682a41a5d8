// The program's entry and its last word: assembly of the shell, the setup
// hook and the run callback.
//
// `main` assembles the window-shell application in a fixed order (dialog
// plug-in, managed state, menu, setup hook, command dispatcher), builds the
// generated application context on a thread with an 8 MiB stack, builds and
// runs the application. The setup hook opens the log, deletes a private copy
// left by an earlier run, loads the remembered Messages folder and cleans the
// data folder of an earlier bundle identifier. The run callback deletes the
// private copy again when the event loop ends. All three run on the main
// thread.
#pragma once

#include <functional>
#include <memory>

#include "corvane_app/shell.hpp"

namespace corvane_app {

struct App;
class Platform;
class Workflows;

// Builds the generated application context; may throw, which ends the
// program with exit code 101.
using ContextFactory = std::function<std::unique_ptr<ShellContext>()>;

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Assembles, builds and runs the application; returns the process's exit
// code: the run's own, 1 when the build failed ("Corvane could not start: {}"
// on standard error), 101 when the context could not be made.
int main(ShellBuilder& builder, Platform& platform, Workflows& workflows,
         ContextFactory make_context);

// Called once by the shell when the event loop is ready. Never fails.
void setup_hook(App& app);

// Called by the shell for every run event; acts only on `RunEvent::Exit`.
void run_callback(App& app, RunEvent event);

}  // namespace corvane_app
