#include "corvane_app/main.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <vector>

#include "corvane_app/app.hpp"
#include "corvane_app/commands.hpp"
#include "corvane_app/dispatcher.hpp"
#include "corvane_app/import.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/runtime.hpp"
#include "corvane_app/settings.hpp"
#include "corvane_app/state.hpp"
#include "fs_util.hpp"

namespace corvane_app {

namespace fs = std::filesystem;

namespace {

void print_error(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Removes the private copy that an earlier version kept under its own data
// folder, then that folder if nothing else is in it.
void clean_legacy_folder(const fs::path& data_dir) {
  fs::path parent = data_dir.parent_path();
  if (parent.empty() || parent == data_dir) return;
  fs::path legacy = parent / kFormerBundleIdentifier;
  if (detail::same_components(legacy, data_dir)) return;
  auto removed = import::remove_snapshot(legacy);
  if (!removed.ok()) {
    logging::write("ERROR", "startup", "removing the old copy: " + removed.error());
    return;
  }
  // Only empty folders go; anything else the user kept there stays.
  (void)::rmdir((legacy / import::kSnapshotFolder).c_str());
  (void)::rmdir(legacy.c_str());
  if (*removed > 0) {
    logging::write(
        "INFO", "startup",
        fmt::format("removed {} files of a copy kept under {}", *removed, kFormerBundleIdentifier));
  }
}

}  // namespace

void setup_hook(App& app) {
  logging::init(app.platform);
  logging::write("INFO", "startup", fmt::format("{} {} started", kProductName, kAppVersion));
  commands::remove_snapshot(app, "startup");
  auto dir = commands::data_dir(app);
  if (!dir.ok()) return;
  logging::write("INFO", "startup", "data folder " + detail::lossy_text(*dir));

  std::optional<fs::path> remembered;
  {
    std::lock_guard lock(app.state.settings_lock);
    remembered = settings::source_folder(*dir);
  }
  if (remembered)
    logging::write("INFO", "startup",
                   "remembered Messages folder " + detail::lossy_text(*remembered));
  {
    std::lock_guard lock(app.state.source_folder_mutex);
    app.state.source_folder = remembered;
  }
  clean_legacy_folder(*dir);
}

void run_callback(App& app, RunEvent event) {
  if (event == RunEvent::Exit) commands::remove_snapshot(app, "exit");
}

int main(ShellBuilder& builder, Platform& platform, Workflows& workflows,
         ContextFactory make_context) {
  // A file larger than the process may write fails that write, which the
  // export reports, instead of ending the whole program.
  std::signal(SIGXFSZ, SIG_IGN);
  // What commands reach lives until the process ends: worker threads may still
  // hold it while the process exits, so it is never destroyed.
  auto state = std::make_shared<AppState>();
  auto* state_ref = new std::shared_ptr<AppState>(state);
  auto* runtime = new runtime::Runtime();
  auto* app = new App{*state, platform, *runtime, workflows};
  // Held from a never-destroyed static, so that they stay reachable when main
  // is run more than once in a process (the tests do) and leak checkers see
  // them as owned.
  struct Kept {
    std::shared_ptr<AppState>* state;
    runtime::Runtime* runtime;
    App* app;
  };
  static auto* kept = new std::vector<Kept>();
  kept->push_back({state_ref, runtime, app});

  builder.add_dialog_plugin();
  builder.manage_state(state);
  builder.use_default_menu();
  builder.set_setup_hook([app] { setup_hook(*app); });
  builder.set_invoke_handler(make_dispatcher(*app));

  std::unique_ptr<ShellContext> context;
  std::optional<std::string> context_panic;
  auto made = runtime::run_on_big_stack(kContextStackBytes, [&] {
    try {
      context = make_context();
    } catch (...) {
      context_panic = logging::current_exception_payload();
    }
  });
  if (!made.ok()) {
    logging::report_panic("main", "unable to create thread with 8MiB stack: " + made.error());
    return 101;
  }
  if (context_panic) {
    print_error(
        fmt::format("corvane: the generated application context panicked during creation: {}\n",
                    *context_panic));
    return 101;
  }

  auto built = builder.build(std::move(context));
  if (!built.ok()) {
    print_error(fmt::format("Corvane could not start: {}\n", built.error()));
    return 1;
  }
  std::unique_ptr<ShellApp> shell_app = std::move(built).value();
  return shell_app->run([app](RunEvent event) { run_callback(*app, event); });
}

}  // namespace corvane_app
