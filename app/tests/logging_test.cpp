/*
 * Tests the log from the formatting of a single line up to a process that logs while it exits. The
 * lower-level tests hand append_line a file of their own and then look at the bytes, sizes and
 * modes on disk. The tests that call init share a log path that is set once per process, so they
 * skip themselves if another test has already set it. The late-thread test runs a child process
 * instead and reads the log the child left behind.
 */
#include "corvane_app/logging.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "cv_core/instant.hpp"
#include "cv_testkit/child_process.hpp"
#include "fs_util.hpp"
#include "test_app.hpp"

namespace corvane_app {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::string out;
  detail::read_file(p, out);
  return out;
}

TEST(LogLine, FormatsTimeLevelAreaAndCleanedMessage) {
  // The 678 milliseconds are there to be dropped: the expected stamp ends in 05Z, cut to whole
  // seconds.
  auto t = *cv_core::UtcInstant::from_civil(2026, 1, 2, 3, 4, 5, 678'000'000);
  struct Case {
    std::string message, written;
  } cases[] = {
      {"a\nb", "a b"},
      {"a\r\nb", "a  b"},
      {"Zoë — 日本\ttab", "Zoë — 日本\ttab"},
      {"", ""},
  };
  // Each line break character turns into one space, so "\r\n" gives two, while tabs and non-ASCII
  // text pass unchanged. An empty message still yields a complete line.
  for (const auto& c : cases) {
    EXPECT_EQ(logging::format_line(t, "INFO", "startup", c.message),
              "2026-01-02T03:04:05Z INFO startup: " + c.written + "\n")
        << c.message;
  }
}

// The parameter is the size in bytes of the log before the append.
class LogRotation : public ::testing::TestWithParam<std::uintmax_t> {};

TEST_P(LogRotation, RotatesOnlyAboveFiveMebibytes) {
  cv_testkit::TempDir dir;
  fs::path log = dir / "corvane.log";
  fs::path backup = dir / "corvane.log.1";
  {
    // An older backup is in place beforehand, so a rotation has to replace it and an append
    // without one has to leave it alone. The inner block closes the streams, which puts all bytes
    // on disk before append_line looks at the size.
    std::ofstream(backup) << "older backup";
    std::ofstream out(log, std::ios::binary);
    out << std::string(GetParam(), 'x');
  }
  logging::append_line(log, "next line\n");
  // The size before the append decides, and the limit itself does not rotate: a log of exactly
  // kRotateAboveBytes grows by the 10 bytes of "next line\n", one byte more moves it aside.
  bool rotate = GetParam() > logging::kRotateAboveBytes;
  if (rotate) {
    EXPECT_EQ(slurp(log), "next line\n");
    EXPECT_EQ(fs::file_size(backup), GetParam());
  } else {
    EXPECT_EQ(fs::file_size(log), GetParam() + 10);
    EXPECT_EQ(slurp(backup), "older backup");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LogRotation,
                         ::testing::Values(logging::kRotateAboveBytes,
                                           logging::kRotateAboveBytes + 1));

TEST(LogFile, IsCreatedPrivateAndAppendedLineByLine) {
  cv_testkit::TempDir dir;
  fs::path log = dir / "corvane.log";
  logging::append_line(log, "one\n");
  logging::append_line(log, "two\n");
  EXPECT_EQ(slurp(log), "one\ntwo\n");
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  // The mask strips the file type bits, leaving only the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LogFile, ConcurrentWritersAroundTheLimitKeepEveryLine) {
  cv_testkit::TempDir dir;
  fs::path log = dir / "corvane.log";
  {
    std::ofstream out(log, std::ios::binary);
    // There is room for 100 bytes: five lines of 21 make 105, so the sixth append finds the file
    // over the limit and rotates. The other 395 lines, 8295 bytes, stay far below the limit in the
    // fresh file.
    out << std::string(logging::kRotateAboveBytes - 100, 'x');
  }
  // One rotation at most: with the size test and the rename under one lock,
  // no thread can move the fresh file aside a second time and lose the backup.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) logging::append_line(log, "line of twenty bytes\n");
    });
  for (auto& th : threads) th.join();
  fs::path backup = dir / "corvane.log.1";
  ASSERT_TRUE(fs::exists(backup));
  std::uintmax_t lines_bytes = 8 * 50 * 21;
  // The two sizes add up to the filler plus 8400 bytes only if no line was lost; a second rotation
  // would have replaced the backup that holds the filler.
  EXPECT_EQ(fs::file_size(log) + fs::file_size(backup),
            logging::kRotateAboveBytes - 100 + lines_bytes);
}

TEST(Logging, InitOpensPrivateFolderAndLogsPanicsBeforeTheOldHook) {
  cv_testkit::TempDir dir;
  testing::FakePlatform platform(dir.path());
  if (logging::log_path()) GTEST_SKIP() << "the log path of this process is already set";
  std::vector<std::string> old_hook_saw;
  // Set before init, so that this is the hook init finds in place; it must still receive the bare
  // payload after init has added the logging of panics.
  logging::set_panic_hook(
      [&](const logging::PanicInfo& info) { old_hook_saw.push_back(info.payload); });

  logging::init(platform);
  ASSERT_EQ(logging::log_path(), platform.log_dir / "corvane.log");
  struct stat st {};
  ASSERT_EQ(::stat(platform.log_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  logging::write("INFO", "startup", "hello\nworld");
  logging::report_panic("command open_folder", "boom");
  std::string text = slurp(platform.log_dir / "corvane.log");
  // Two line ends for two entries: the line break inside "hello\nworld" would make a third if it
  // were written as it is.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_NE(text.find(" INFO startup: hello world\n"), std::string::npos);
  EXPECT_NE(text.find(" PANIC panic: panicked at command open_folder: boom\n"), std::string::npos);
  EXPECT_EQ(old_hook_saw, std::vector<std::string>{"boom"});

  // The path is set once: a second init keeps the first file.
  testing::FakePlatform other(dir / "other");
  logging::init(other);
  EXPECT_EQ(logging::log_path(), platform.log_dir / "corvane.log");
}

TEST(Logging, AFolderThatCannotBeMadeLeavesLoggingOff) {
  cv_testkit::TempDir dir;
  if (logging::log_path()) GTEST_SKIP() << "the log path of this process is already set";
  std::ofstream(dir / "file") << "x";
  testing::FakePlatform platform(dir.path());
  // A regular file stands where a parent folder is needed, so making the folder fails whatever
  // permissions the test runs with.
  platform.log_dir = dir / "file" / "logs";
  logging::init(platform);
  EXPECT_FALSE(logging::log_path());
  // With no path set, a write must neither fail nor create anything.
  logging::write("INFO", "startup", "dropped");
  EXPECT_FALSE(fs::exists(platform.log_dir));
}

// A helper that captures inside a test's own capture: each sees the lines
// written while it lives, and the outer one keeps its earlier lines.
TEST(LogCapture, CapturesNest) {
  logging::Capture outer;
  logging::write("INFO", "outer", "before");
  {
    logging::Capture inner;
    logging::write("INFO", "inner", "during");
    ASSERT_EQ(inner.lines().size(), 1u);
    EXPECT_EQ(inner.lines()[0].message, "during");
  }
  logging::write("INFO", "outer", "after");
  auto lines = outer.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].message, "before");
  EXPECT_EQ(lines[1].message, "during");
  EXPECT_EQ(lines[2].message, "after");
}

// A clean-up left blocked in a folder that does not answer logs what it
// removed once the folder answers, even when that is after the process began
// to exit and its statics are gone; the process does not wait for it.
TEST(Logging, AThreadThatOutlivesTheProcessStillLogs) {
  cv_testkit::TempDir dir;
  cv_testkit::ChildProcess probe({CORVANE_EXPORT_PROBE, "--late-sweep", dir.path().string()});
  EXPECT_EQ(probe.line(), "exiting");
  auto ended = probe.finish();
  // WIFEXITED comes first because the exit status means something only for a normal exit; a crash
  // during shutdown would end the child by a signal.
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
  // Built on the folder the child was given, only to learn where its log lies; finish has returned
  // by now, so the late line must already be there.
  testing::FakePlatform platform(dir.path());
  std::string text = slurp(platform.log_dir / "corvane.log");
  EXPECT_NE(text.find(" INFO late: removed the unfinished export folder"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace corvane_app
