// corvane_window_smoke OUT_DIR: starts the real window (the GTK shell, the
// back end's `main`, its dispatcher) on a test page that calls `app_version`,
// receives an event, and checks the shell's refusals and the policy; then
// saves a screenshot to OUT_DIR/window.png. HOME and the XDG folders are
// folders of OUT_DIR. Exit status 0 when every check passed.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "corvane_app/api.hpp"
#include "corvane_app/context.hpp"
#include "corvane_app/events.hpp"
#include "corvane_app/gtk_shell.hpp"
#include "corvane_app/main.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/workflows.hpp"

const corvane_app::assets::TableData& corvane_smoke_assets();

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

int check(const json& results, const fs::path& home) {
  struct Expect {
    const char* what;
    json::json_pointer where;
    json value;
  };
  const Expect expects[] = {
      {"app_version answers", json::json_pointer("/version/value"), "1.0.0"},
      {"the event arrives by name", json::json_pointer("/event/event"), "smoke-ping"},
      {"with its payload", json::json_pointer("/event/payload/phase"), "snapshot"},
      {"an unknown command is refused", json::json_pointer("/unknown/error"),
       corvane_app::unknown_command_text("app_version ")},
      {"the save dialog is not allowed", json::json_pointer("/save/error"),
       "Command plugin:dialog|save not allowed by ACL"},
      {"a listed command the shell lacks is not found", json::json_pointer("/version_plugin/error"),
       "Command plugin:app|version not found"},
      {"the home folder", json::json_pointer("/home/value"), home.string()},
      {"path joining", json::json_pointer("/join/value"), "/home/someone/Library/Messages"},
      {"an inline script does not run", json::json_pointer("/inlineRan"), false},
      {"the page has local storage", json::json_pointer("/storage"), "dark"},
  };
  int failures = 0;
  for (const auto& e : expects) {
    json got = results.contains(e.where) ? results[e.where] : json("<missing>");
    if (got != e.value) {
      std::cerr << "FAILED: " << e.what << ": expected " << e.value.dump() << ", got " << got.dump()
                << "\n";
      ++failures;
    } else {
      std::cerr << "ok: " << e.what << "\n";
    }
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: corvane_window_smoke OUT_DIR\n";
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // OUT_DIR is emptied first: an option must never be taken for it.
  if (argc != 2 || first.empty() || first.front() == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  fs::path out = argv[1];
  fs::remove_all(out);
  fs::create_directories(out / "home");
  corvane_app::LinuxPlatformOptions platform_options;
  platform_options.home = (out / "home").string();
  platform_options.xdg_data_home = (out / "data").string();
  platform_options.xdg_state_home = (out / "state").string();
  auto platform = corvane_app::linux_platform(platform_options);
  auto workflows = corvane_app::pending_workflows();

  std::shared_ptr<corvane_app::gtk::ShellControl> control;
  corvane_app::gtk::GtkShellOptions options;
  options.extra_commands = [&](std::string_view command, std::string_view args,
                               std::shared_ptr<corvane_app::Reply> reply) {
    if (command == "smoke_ping") {
      // Through the back end's own road to the page.
      corvane_app::events::emit("smoke-ping", json::parse(args)["payload"].dump());
      reply->resolve("null");
      return true;
    }
    if (command != "smoke_done") return false;
    json results = json::parse(args)["results"];
    std::cerr << "page results: " << results.dump() << "\n";
    int failures = check(results, out / "home");
    // The page's help texts say "Click Open".
    if (std::string label = corvane_app::gtk::folder_chooser_accept_label(); label != "_Open") {
      std::cerr << "FAILED: the folder picker's button reads " << label << ", not _Open\n";
      ++failures;
    }
    reply->resolve("null");
    control->save_snapshot(out / "window.png",
                           [failures, control = control, out](bool ok, std::string error) {
                             if (!ok)
                               std::cerr << "FAILED: screenshot: " << error << "\n";
                             else
                               std::cerr << "screenshot: " << (out / "window.png").string() << "\n";
                             control->quit(failures == 0 && ok ? 0 : 1);
                           });
    return true;
  };
  auto builder = corvane_app::gtk::make_gtk_shell_builder(*platform, options);
  control = builder->control();

  // A page that never reports back fails the test rather than hanging it;
  // so does a main loop that no longer runs, which the quit cannot reach.
  std::thread([control] {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::cerr << "FAILED: the page did not finish within 60 seconds\n";
    control->quit(3);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::cerr << "FAILED: the window's main loop did not stop\n";
    std::fflush(nullptr);
    ::_exit(3);
  }).detach();

  int code = corvane_app::main(*builder, *platform, *workflows, [] {
    return corvane_app::context::build_context(
        std::make_unique<corvane_app::assets::AssetSet>(corvane_smoke_assets()));
  });
  std::fflush(nullptr);
  ::_exit(code);
}
