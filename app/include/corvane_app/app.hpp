// The application handle that every command receives.
//
// It joins what a command may reach: the shared state, the platform layer,
// the runtime that runs commands, and the message workflows. The handle and
// everything it names live until the runtime has been shut down.
#pragma once

namespace corvane_app {

class AppState;
class Platform;
class Workflows;
namespace runtime {
class Runtime;
}

struct App {
  AppState& state;
  Platform& platform;
  runtime::Runtime& runtime;
  Workflows& workflows;
};

}  // namespace corvane_app
