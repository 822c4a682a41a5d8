// corvane_test_bridge: the real back end behind the loopback HTTP bridge, for
// browser tests. Usage: corvane_test_bridge [--port N] [--pick-folder PATH]
//
// Prints "CORVANE_BRIDGE <origin> <token>" on standard output once it listens,
// and serves until its standard input is closed. The back end reads HOME and
// the XDG folders of its environment, so a test starts it with a temporary
// HOME.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corvane_app/context.hpp"
#include "corvane_app/http_bridge.hpp"
#include "corvane_app/main.hpp"
#include "corvane_app/message_workflows.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/ui_assets.hpp"

int main(int argc, char** argv) {
  corvane_app::bridge::BridgeOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
    } else if (arg == "--pick-folder" && i + 1 < argc) {
      options.picked_folder = argv[++i];
    } else {
      bool help = arg == "--help" || arg == "-h";
      std::fprintf(help ? stdout : stderr,
                   "usage: corvane_test_bridge [--port N] [--pick-folder PATH]\n");
      return help ? 0 : 2;
    }
  }
  options.on_listening = [](const std::string& origin, const std::string& token) {
    std::printf("CORVANE_BRIDGE %s %s\n", origin.c_str(), token.c_str());
    std::fflush(stdout);
  };
  auto platform = corvane_app::linux_platform();
  corvane_app::WorkflowHooks hooks;
  // Progress events go to the page's event stream.
  hooks.emit = corvane_app::shell_events();
  auto workflows = corvane_app::message_workflows(std::move(hooks));
  auto builder = corvane_app::bridge::make_bridge_builder(*platform, options);
  int code = corvane_app::main(*builder, *platform, *workflows, [] {
    return corvane_app::context::build_context(
        std::make_unique<corvane_app::assets::AssetSet>(corvane_ui_assets()));
  });
  std::fflush(nullptr);
  ::_exit(code);
}
