// The window shell on Linux: one GTK 3 window holding a WebKitGTK view.
//
// The page comes from the embedded assets through our own URI scheme
// "corvane", registered as secure and CORS-enabled, every HTML page with the
// content-security policy header. The page calls commands through a script
// message handler with reply (see page_calls.hpp: only our own page in the
// window `main` may call, each call is answered exactly once), receives
// events by script evaluated in the page, opens the folder picker through
// GtkFileChooserNative, and moves or maximises the window through the
// drag-region attribute `data-corvane-drag-region`. Navigation away from our
// scheme is refused, and no second window is ever opened.
//
// GTK and WebKit are called on the main thread only (the one that calls
// `run`); answers and events from other threads are handed to it through the
// main loop. This header stays free of GTK's own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "corvane_app/shell.hpp"

namespace corvane_app {
class Platform;
}

namespace corvane_app::gtk {

// What the rest of the program (and the smoke test) may ask of a running
// window, from any thread. Before the window exists, events are dropped.
class ShellControl {
 public:
  virtual ~ShellControl() = default;
  // Sends an event to the page's listeners of `event`.
  virtual void emit(std::string event, std::string payload_json) = 0;
  // Writes the window's page as a PNG file.
  virtual void save_snapshot(std::filesystem::path png,
                             std::function<void(bool ok, std::string error)> done) = 0;
  // Ends the event loop; `run` then returns `code`.
  virtual void quit(int code) = 0;
};

struct GtkShellOptions {
  // Commands answered before the application's dispatcher (the smoke test's).
  InvokeHandler extra_commands;
};

class GtkShellBuilder : public ShellBuilder {
 public:
  // The control of the window this builder makes; valid from the start.
  virtual std::shared_ptr<ShellControl> control() = 0;
};

// The accept button's label (with its mnemonic) of the folder picker the
// window opens, read from a picker made as the window makes it. GTK must be
// initialised and the call made on its thread (the smoke test checks it).
std::string folder_chooser_accept_label();

std::unique_ptr<GtkShellBuilder> make_gtk_shell_builder(Platform& platform,
                                                        GtkShellOptions options = {});

}  // namespace corvane_app::gtk
