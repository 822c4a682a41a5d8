/*
 * Runs corvane_app::main against a fake shell, and the startup and exit hooks against a test
 * application, all without a window. FakeBuilder notes each assembly call in steps and keeps the
 * hook, handler and state it is given; its Loop then plays the event loop, running the setup hook
 * before it sends Ready and Exit. The SetupHook tests call setup_hook and run_callback directly on
 * files they place in the data folder. They compare captured log lines mostly as whole lists, so
 * the order of the lines matters as well as their text.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "corvane_app/logging.hpp"
#include "corvane_app/main.hpp"
#include "corvane_app/settings.hpp"
#include "test_app.hpp"

namespace corvane_app {
namespace {

namespace fs = std::filesystem;
using logging::CapturedLine;
using testing::TestApp;

// A shell that records the order of assembly and runs the callbacks as the
// window shell does: setup hook, then Exit when the loop ends.
class FakeBuilder final : public ShellBuilder {
 public:
  std::vector<std::string> steps;
  // When set, build fails with this text and no Loop is made, so "run" never appears in steps.
  std::optional<std::string> build_error;
  std::function<void()> setup;
  InvokeHandler handler;
  std::shared_ptr<AppState> state;

  void add_dialog_plugin() override { steps.push_back("dialog"); }
  void manage_state(std::shared_ptr<AppState> s) override {
    steps.push_back("state");
    state = std::move(s);
  }
  void use_default_menu() override { steps.push_back("menu"); }
  void set_setup_hook(std::function<void()> hook) override {
    steps.push_back("setup");
    setup = std::move(hook);
  }
  void set_invoke_handler(InvokeHandler h) override {
    steps.push_back("invoke");
    handler = std::move(h);
  }
  cv_core::Result<std::unique_ptr<ShellApp>, std::string> build(
      std::unique_ptr<ShellContext> context) override {
    // A null context is noted under another name, so the comparison of steps fails on it.
    steps.push_back(context ? "build" : "build without context");
    if (build_error) return corvane_app::fail_text(*build_error);
    return std::unique_ptr<ShellApp>(new Loop(*this));
  }

  // Keeps only a reference to the builder, which therefore has to outlive it.
  struct Loop final : ShellApp {
    explicit Loop(FakeBuilder& b) : b(b) {}
    int run(std::function<void(RunEvent)> on_event) override {
      b.steps.push_back("run");
      // The hook must have been installed by now: calling an empty std::function throws.
      b.setup();
      on_event(RunEvent::Ready);
      on_event(RunEvent::Exit);
      // Differs from the codes for failed starts, 1 and 101, so a 7 from main can only be the
      // loop's own result passed on.
      return 7;
    }
    FakeBuilder& b;
  };
};

TEST(Main, AssemblesInOrderBuildsTheContextOnABigStackAndRuns) {
  cv_testkit::TempDir dir;
  testing::FakePlatform platform(dir.path());
  auto workflows = pending_workflows();
  FakeBuilder builder;
  size_t context_stack = 0;
  // Runs on whatever thread main picks for building the context and reads that thread's own stack
  // size. pthread_getattr_np is a GNU extension, and the attributes it fills in must be destroyed.
  int code = corvane_app::main(builder, platform, *workflows, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &context_stack);
    pthread_attr_destroy(&attr);
    return std::make_unique<ShellContext>();
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(builder.steps, (std::vector<std::string>{"dialog", "state", "menu", "setup", "invoke",
                                                     "build", "run"}));
  // A lower bound, so a thread with a larger stack passes too.
  EXPECT_GE(context_stack, kContextStackBytes);
  ASSERT_TRUE(builder.state);
  // The installed handler is the dispatcher.
  auto reply = std::make_shared<testing::RecordingReply>();
  auto answer = reply->future();
  // Called after main has returned, so whatever the handler uses must not have ended with main.
  EXPECT_TRUE(builder.handler("app_version", "{}", reply));
  EXPECT_EQ(answer.get().json, "\"1.0.0\"");
}

TEST(Main, ContextPanicAndBuildFailureEndWithTheirExitCodes) {
  cv_testkit::TempDir dir;
  testing::FakePlatform platform(dir.path());
  auto workflows = pending_workflows();
  {
    FakeBuilder builder;
    ::testing::internal::CaptureStderr();
    // The exception must be caught inside main and become exit code 101 with its text on stderr.
    // The last step is then "invoke": build is not tried without a context.
    int code = corvane_app::main(
        builder, platform, *workflows,
        []() -> std::unique_ptr<ShellContext> { throw std::runtime_error("bad assets"); });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    EXPECT_NE(err.find("the generated application context panicked during creation: bad assets"),
              std::string::npos);
    EXPECT_EQ(builder.steps.back(), "invoke");
  }
  {
    FakeBuilder builder;
    builder.build_error = "no display";
    ::testing::internal::CaptureStderr();
    int code = corvane_app::main(builder, platform, *workflows,
                                 [] { return std::make_unique<ShellContext>(); });
    // The whole of stderr is compared, so any further output on this path fails the test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Corvane could not start: no display\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(builder.steps.back(), "build");
  }
}

class SetupHook : public ::testing::Test {
 protected:
  void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  fs::path snapshots() const { return t.platform.data_dir / "snapshots"; }
  // A sibling of the data folder, worked out from data_dir on each call, so it follows a test that
  // changes data_dir.
  fs::path legacy() const { return t.platform.data_dir.parent_path() / kFormerBundleIdentifier; }
  std::string data_line() const { return "data folder " + t.platform.data_dir.string(); }

  TestApp t;
  // Declared after t and so built after it: lines logged while the application is being built are
  // not in it.
  logging::Capture log;
};

TEST_F(SetupHook, LogsStartAndDataFolderAndLoadsTheRememberedFolder) {
  // Must be written before the hook runs, since the hook reads the remembered folder from the
  // settings.
  ASSERT_TRUE(
      settings::write(t.platform.data_dir, {{"sourceFolder", "/Volumes/Backup/Messages"}}).ok());
  setup_hook(t.app);
  // The full list also shows that nothing is logged about a private copy when there is none to
  // remove.
  EXPECT_EQ(log.lines(),
            (std::vector<CapturedLine>{
                {"INFO", "startup", "Corvane 1.0.0 started"},
                {"INFO", "startup", data_line()},
                {"INFO", "startup", "remembered Messages folder /Volumes/Backup/Messages"},
            }));
  EXPECT_EQ(t.state.source_folder, fs::path("/Volumes/Backup/Messages"));
}

TEST_F(SetupHook, RemovesALeftoverPrivateCopy) {
  // The database and its side files count one by one, hence "4 files" in the log. The snapshots
  // folder itself stays, empty.
  for (const char* name : {"current.db", "current.db-wal", "current.db-shm", "current.db.partial"})
    touch(snapshots() / name);
  setup_hook(t.app);
  EXPECT_EQ(log.lines(), (std::vector<CapturedLine>{
                             {"INFO", "startup", "Corvane 1.0.0 started"},
                             {"INFO", "startup", "removed the private copy (4 files)"},
                             {"INFO", "startup", data_line()},
                         }));
  EXPECT_TRUE(fs::is_empty(snapshots()));
  EXPECT_FALSE(t.state.source_folder);
}

TEST_F(SetupHook, AnUndeletableFileStopsTheRemovalButNotTheStart) {
  touch(snapshots() / "current.db");
  // A folder where a file is expected cannot be unlinked, which gives error 21. The removal has
  // taken current.db by then and stops here, so current.db-wal stays, and the one file already
  // removed is not reported.
  fs::create_directories(snapshots() / "current.db-journal");
  touch(snapshots() / "current.db-wal");
  setup_hook(t.app);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], (CapturedLine{"ERROR", "startup",
                                    "removing the private copy: Is a directory (os error 21)"}));
  EXPECT_EQ(lines[2].message, data_line());
  EXPECT_FALSE(fs::exists(snapshots() / "current.db"));
  EXPECT_TRUE(fs::exists(snapshots() / "current.db-wal"));
}

TEST_F(SetupHook, CleansTheLegacyFolderAndKeepsWhatElseIsInIt) {
  touch(legacy() / "snapshots" / "current.db");
  touch(legacy() / "snapshots" / "current.db-wal");
  // Not part of a copy, so it must survive, and it keeps the legacy folder from being removed
  // along with its snapshots.
  touch(legacy() / "notes.txt");
  setup_hook(t.app);
  EXPECT_EQ(log.lines().back(), (CapturedLine{"INFO", "startup",
                                              "removed 2 files of a copy kept under " +
                                                  std::string(kFormerBundleIdentifier)}));
  EXPECT_TRUE(fs::exists(legacy() / "notes.txt"));
  EXPECT_FALSE(fs::exists(legacy() / "snapshots"));

  // An emptied legacy folder goes entirely; a missing one logs nothing.
  fs::remove(legacy() / "notes.txt");
  touch(legacy() / "snapshots" / "current.db");
  // A fresh capture for each further run, so that lines from earlier runs are not counted again.
  logging::Capture again;
  setup_hook(t.app);
  EXPECT_FALSE(fs::exists(legacy()));
  logging::Capture third;
  setup_hook(t.app);
  // The two lines are the start and the data folder; anything logged about the legacy folder would
  // make a third.
  EXPECT_EQ(third.lines().size(), 2u);
}

TEST_F(SetupHook, ALegacyFolderThatIsTheDataFolderIsLeftAlone) {
  // legacy() uses only the parent of data_dir, so it gives the same path after this assignment,
  // and both names now mean one folder. Cleaning it as a leftover would delete live data.
  t.platform.data_dir = legacy();
  touch(legacy() / "snapshots" / "keep-me");
  setup_hook(t.app);
  EXPECT_TRUE(fs::exists(legacy() / "snapshots" / "keep-me"));
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(SetupHook, WithoutADataFolderItLogsTheDetailAndStops) {
  // Makes the lookup of the data folder fail. The hook logs that and returns, with no line about
  // copies or settings.
  t.platform.data_error = "no home folder";
  setup_hook(t.app);
  EXPECT_EQ(log.lines(), (std::vector<CapturedLine>{
                             {"INFO", "startup", "Corvane 1.0.0 started"},
                             {"ERROR", "startup", "no app data folder: no home folder"},
                         }));
}

TEST_F(SetupHook, TheRunCallbackRemovesTheCopyOnlyAtExit) {
  touch(snapshots() / "current.db");
  // The copy is still there after Ready and ExitRequested; only Exit may remove it.
  run_callback(t.app, RunEvent::Ready);
  run_callback(t.app, RunEvent::ExitRequested);
  EXPECT_TRUE(fs::exists(snapshots() / "current.db"));
  run_callback(t.app, RunEvent::Exit);
  EXPECT_FALSE(fs::exists(snapshots() / "current.db"));
  // The same removal logs under "exit" here and under "startup" in the hook. The word "files" does
  // not change for a count of 1.
  EXPECT_EQ(log.lines(),
            (std::vector<CapturedLine>{{"INFO", "exit", "removed the private copy (1 files)"}}));
}

}  // namespace
}  // namespace corvane_app
