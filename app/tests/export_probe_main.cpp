// corvane_export_probe: one whole application process that imports a Messages
// folder and exports one conversation, for the tests of exports that run in
// separate processes at once, that are killed, or whose writes fail.
//
// Usage: corvane_export_probe --home DIR --state DIR --output DIR --zone ZONE
//          [--attachments] [--wait-for FILE] [--kill-at csv|pdf|attachments]
//          [--file-size-limit BYTES] [--remove-during-pdf DIR] [--import-only]
//
// The Messages folder is DIR/Library/Messages of --home; the app's data and
// log folders are inside --state. The conversation with the most messages is
// exported. After the import the probe prints "ready" and, with --wait-for,
// waits until that file exists, so that two probes can start their exports
// together. It then prints "resolved {json}" or "rejected {json}" and, for
// each line the export logged, "log {level} {message}". The transcript is a
// small stand-in made from the zone, so that tests can tell whose it is.
// With --import-only it prints "imported" and the import's log lines
// ("log {level} {message}") after the import, and exports nothing.
//
// With --late-sweep DIR it does only this: it leaves a killed export's folder
// in a folder it records, starts the clean-up of the recorded folders, which
// blocks in that folder, and ends; the clean-up is let go on only once the
// process has begun to exit (the statics destroyed), and the process waits at
// its very end, for at most ten seconds, until the clean-up has logged the
// removal to the log file in DIR's log folder.
//
// Run as root it first gives up the right to ignore permission bits, so that a
// read-only folder is read-only to it as to a user.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "corvane_app/dispatcher.hpp"
#include "corvane_app/export.hpp"
#include "corvane_app/loaded.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/message_workflows.hpp"
#include "corvane_app/state.hpp"
#include "test_app.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace corvane_app;

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: corvane_export_probe --home DIR --state DIR --output DIR --zone ZONE "
               "[--attachments] [--wait-for FILE] [--kill-at csv|pdf|attachments] "
               "[--file-size-limit BYTES] [--remove-during-pdf DIR] [--hold-in-pdf FILE] "
               "[--import-only]\n");
  std::exit(2);
}

void drop_permission_overrides() {
#ifdef __linux__
  if (::geteuid() != 0) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
  }
  ::syscall(SYS_capset, &header, data);
#endif
}

[[noreturn]] void die_here(const char* where) {
  std::printf("killed %s\n", where);
  std::fflush(stdout);
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

// Whether a folder below `root` holds a file whose name starts with
// `prefix` and that has some bytes already.
bool growing_file(const fs::path& root, const std::string& prefix) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    std::error_code size_ec;
    if (fs::file_size(it->path(), size_ec) > 0 && !size_ec) return true;
  }
  return false;
}

// The late clean-up of --late-sweep: the gate its thread waits at, and the
// log file it is to reach. Never destroyed, as the clean-up's thread may use
// them after the process began to exit.
struct LateSweep {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  fs::path log_file;
};
LateSweep* late = nullptr;

// Runs after every static of the process was destroyed: it was registered
// before any of them was made.
void let_the_late_sweep_go() {
  if (!late) return;
  {
    std::lock_guard lock(late->m);
    late->open = true;
    late->cv.notify_all();
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    std::string text;
    if (FILE* f = std::fopen(late->log_file.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    if (text.find("removed the unfinished export folder") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int late_sweep(const fs::path& state) {
  late = new LateSweep;
  corvane_app::testing::FakePlatform platform(state);
  logging::init(platform);
  late->log_file = platform.log_dir / logging::kLogFileName;
  const fs::path root = state / "out" / "Corvane";
  std::optional<cv_core::Result<export_::WorkingFolder, std::string>> made;
  export_::record_pending_export(platform.data_dir, root,
                                 [&] { made.emplace(export_::make_working_folder(root, "Late")); });
  if (!made || !made->ok()) return 5;
  made.reset();  // left as a killed export leaves it
  export_::set_pending_sweep_hook([](const fs::path&) {
    std::unique_lock lock(late->m);
    late->cv.wait(lock, [] { return late->open; });
  });
  { export_::BackgroundSweep sweep(platform.data_dir, "late"); }
  std::printf("exiting\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--late-sweep") {
    std::atexit(let_the_late_sweep_go);
    return late_sweep(argv[2]);
  }
  fs::path home, state, output, wait_for, remove_during_pdf, hold_in_pdf;
  std::string zone = "UTC", kill_at;
  bool attachments = false, import_only = false;
  long long size_limit = -1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--home") {
      home = value();
    } else if (arg == "--state") {
      state = value();
    } else if (arg == "--output") {
      output = value();
    } else if (arg == "--zone") {
      zone = value();
    } else if (arg == "--attachments") {
      attachments = true;
    } else if (arg == "--wait-for") {
      wait_for = value();
    } else if (arg == "--kill-at") {
      kill_at = value();
    } else if (arg == "--file-size-limit") {
      size_limit = std::atoll(value().c_str());
    } else if (arg == "--remove-during-pdf") {
      remove_during_pdf = value();
    } else if (arg == "--import-only") {
      import_only = true;
    } else if (arg == "--hold-in-pdf") {
      hold_in_pdf = value();
    } else if (arg == "--help" || arg == "-h") {
      std::printf("usage: corvane_export_probe --home DIR --state DIR --output DIR --zone ZONE\n");
      std::exit(0);
    } else {
      usage();
    }
  }
  if (home.empty() || state.empty() || output.empty()) usage();
  if (kill_at != "" && kill_at != "csv" && kill_at != "pdf" && kill_at != "attachments") usage();
  drop_permission_overrides();
  // The application's own start does the same: a write past the size limit
  // fails instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  ::setenv("HOME", home.c_str(), 1);

  const fs::path root = output.filename() == "Corvane" ? output : output / "Corvane";
  WorkflowHooks hooks;
  hooks.emit = [&](std::string_view name,
                   const std::string& payload) -> std::optional<std::string> {
    if (name != "export-progress") return std::nullopt;
    json p = json::parse(payload);
    if (kill_at == "csv" && p["phase"] == "csv") {
      // The spreadsheet is written right after this event: stop the process
      // once its file has bytes, while it is still being written.
      std::thread([root] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until)
          if (growing_file(root, ".messages.csv.")) die_here("csv");
        std::printf("never saw the spreadsheet being written\n");
        std::fflush(stdout);
        std::_Exit(3);
      }).detach();
    }
    if (kill_at == "attachments" && p["phase"] == "attachments" && p.value("done", 0) >= 1)
      die_here("attachments");
    return std::nullopt;
  };
  hooks.renderer =
      [&](const cv_model::Archive&, const cv_export_package::ExportSelection&,
          const cv_model::ExportOptions&,
          const cv_export_pdf::PdfOptions&) -> cv_core::Result<cv_export_pdf::Rendered> {
    if (kill_at == "csv") {
      // The spreadsheet is done; the watcher kills the process or gives up.
      for (;;) ::pause();
    }
    if (kill_at == "pdf") die_here("pdf");
    if (!hold_in_pdf.empty()) {
      // A live export, its working folder in place, until the file appears.
      std::printf("holding pdf\n");
      std::fflush(stdout);
      while (!fs::exists(hold_in_pdf)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!remove_during_pdf.empty()) fs::remove_all(remove_during_pdf);
    cv_export_pdf::Rendered out;
    std::string text = "%PDF-1.7 stand-in for " + zone + "\n" + std::string(64 * 1024, 'x');
    out.pdf.assign(text.begin(), text.end());
    out.report.pages = 1;
    return out;
  };

  auto workflows = message_workflows(std::move(hooks));
  corvane_app::testing::FakePlatform platform(state);
  platform.home = home;
  platform.messages_db = home / "Library/Messages/chat.db";
  AppState app_state;
  runtime::Runtime runtime(runtime::Runtime::Options{2, 4, 1024 * 1024});
  App app{app_state, platform, runtime, *workflows};
  logging::Capture log;

  auto call = [&](const std::string& command, const std::string& args) {
    auto reply = std::make_shared<corvane_app::testing::RecordingReply>();
    auto future = reply->future();
    if (!dispatch(app, command, args, reply)) {
      std::printf("unknown command %s\n", command.c_str());
      std::_Exit(2);
    }
    return future.get();
  };

  auto imported = call("import_messages", "{}");
  if (!imported.resolved) {
    std::printf("import rejected %s\n", imported.json.c_str());
    std::fflush(stdout);
    std::_Exit(4);
  }
  if (import_only) {
    std::printf("imported\n");
    for (const auto& line : log.lines("snapshot"))
      std::printf("log %s %s\n", line.level.c_str(), line.message.c_str());
    std::fflush(stdout);
    runtime.shutdown();
    std::_Exit(0);
  }
  auto loaded = app_state.current();
  int64_t chosen = 0;
  size_t most = 0;
  for (const auto& [id, conversation] : loaded->archive.conversations) {
    size_t n = loaded->positions(id).size();
    if (n > most || chosen == 0) {
      most = n;
      chosen = id.value;
    }
  }
  loaded.reset();
  std::printf("ready\n");
  std::fflush(stdout);
  if (!wait_for.empty())
    while (!fs::exists(wait_for)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (size_limit >= 0) {
    rlimit limit{static_cast<rlim_t>(size_limit), static_cast<rlim_t>(size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }

  json request = {{"conversationIds", {chosen}},
                  {"timezone", zone},
                  {"outputDir", output.string()},
                  {"includeAttachments", attachments}};
  auto exported = call("export_messages", json{{"request", request}}.dump());
  std::printf("%s %s\n", exported.resolved ? "resolved" : "rejected", exported.json.c_str());
  for (const auto& line : log.lines("export_messages"))
    std::printf("log %s %s\n", line.level.c_str(), line.message.c_str());
  std::fflush(stdout);
  runtime.shutdown();
  std::_Exit(exported.resolved ? 0 : 1);
}
