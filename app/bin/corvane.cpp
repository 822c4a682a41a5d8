// The `corvane` program: the back end in its GTK window.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "corvane_app/context.hpp"
#include "corvane_app/gtk_shell.hpp"
#include "corvane_app/main.hpp"
#include "corvane_app/message_workflows.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/ui_assets.hpp"

namespace {

constexpr const char* kUsage =
    "usage: corvane [--help]\n"
    "Opens the Corvane window, which reads a copy of your Messages history and\n"
    "exports the conversations you choose. It takes no arguments.\n"
    "  --help, -h  print this and exit\n"
    "From a checkout, scripts/run --demo opens it on a made-up Messages folder.\n";

}  // namespace

int main(int argc, char** argv) {
  // Arguments are answered before GTK looks for a display, so that --help
  // works without one.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc > 1) {
    std::fprintf(stderr, "corvane: unexpected argument %s\n%s", argv[1], kUsage);
    return 2;
  }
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
