// The `corvane` program: the back end in its GTK window.
#include <unistd.h>

#include <cstdio>

#include "corvane_app/context.hpp"
#include "corvane_app/gtk_shell.hpp"
#include "corvane_app/main.hpp"
#include "corvane_app/message_workflows.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/ui_assets.hpp"

int main() {
  auto platform = corvane_app::linux_platform();
  corvane_app::WorkflowHooks hooks;
  // Progress events go to the page through the window.
  hooks.emit = corvane_app::shell_events();
  auto workflows = corvane_app::message_workflows(std::move(hooks));
  auto builder = corvane_app::gtk::make_gtk_shell_builder(*platform);
  int code = corvane_app::main(*builder, *platform, *workflows, [] {
    return corvane_app::context::build_context(
        std::make_unique<corvane_app::assets::AssetSet>(corvane_ui_assets()));
  });
  // Worker threads may still run: end without static destructors.
  std::fflush(nullptr);
  ::_exit(code);
}
