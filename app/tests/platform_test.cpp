/*
 * Tests the Linux platform layer: its folders, the program that opens files, the time zone name,
 * its own executable and the path text helpers. Settings reach linux_platform through an options
 * struct, so the tests can replace the environment, the opener and the system's time zone files
 * with values and temporary files of their own.
 */
#include "corvane_app/platform.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "cv_testkit/temp_dir.hpp"
#include "fs_util.hpp"

namespace corvane_app {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of its statement. That matters, because Linux
// refuses to execute a file that is still open for writing.
fs::path script(const cv_testkit::TempDir& dir, const std::string& name, const std::string& body) {
  fs::path p = dir / name;
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

TEST(LinuxPlatform, FoldersFollowTheXdgRulesAndTheBundleIdentifier) {
  LinuxPlatformOptions options;
  options.home = "/home/ana";
  options.xdg_data_home = "/data";
  options.xdg_state_home = "relative/state";  // ignored, as the XDG rules say
  auto p = linux_platform(options);
  EXPECT_EQ(*p->app_data_dir(), fs::path("/data") / kBundleIdentifier);
  EXPECT_EQ(*p->app_log_dir(), fs::path("/home/ana/.local/state") / kBundleIdentifier);
  EXPECT_EQ(*p->desktop_dir(), fs::path("/home/ana/Desktop"));
  EXPECT_EQ(p->default_messages_db(), fs::path("/home/ana/Library/Messages/chat.db"));

  // An empty HOME falls back to the account's home folder.
  options.home = "";
  // An empty XDG variable counts as unset, so the data folder falls back to .local/share under the
  // home folder. That home depends on the account running the test, hence the comparison with
  // home_dir rather than a fixed path.
  options.xdg_data_home = "";
  auto q = linux_platform(options);
  auto home = q->home_dir();
  ASSERT_TRUE(home.ok());
  EXPECT_FALSE(home->empty());
  EXPECT_EQ(*q->app_data_dir(), *home / ".local/share" / kBundleIdentifier);
}

TEST(LinuxPlatform, TheOpenerGetsTheTargetAsOneArgumentWithoutAShell) {
  cv_testkit::TempDir dir;
  fs::path out = dir / "argv";
  LinuxPlatformOptions options;
  // The script writes its argument count and first argument, separated by a bar, so a target split
  // at its spaces would show as a count above 1.
  options.opener =
      script(dir, "opener", "printf '%s|%s' \"$#\" \"$1\" > '" + out.string() + "'").string();
  auto p = linux_platform(options);
  // A shell would split this at the space and the semicolon and expand $HOME, the backquotes and
  // $(id); the opener has to receive it byte for byte.
  std::string target = "/tmp/a b; touch \"$HOME/owned\" `id` $(id)";
  auto status = p->open(target);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_TRUE(status->success);
  std::string argv;
  detail::read_file(out, argv);
  EXPECT_EQ(argv, "1|" + target);
}

TEST(LinuxPlatform, ReportsHowTheOpenerEnded) {
  cv_testkit::TempDir dir;
  struct Case {
    std::string body;
    bool success;
    std::string text;
  } cases[] = {
      {"exit 0", true, "exit status: 0"},
      {"exit 1", false, "exit status: 1"},
      {"kill -9 $$", false, "signal: 9 (SIGKILL)"},
  };
  // Numbers the scripts, so each case runs a file of its own.
  int n = 0;
  for (const auto& c : cases) {
    LinuxPlatformOptions options;
    options.opener = script(dir, "opener" + std::to_string(n++), c.body).string();
    auto status = linux_platform(options)->open("x");
    ASSERT_TRUE(status.ok()) << c.body;
    EXPECT_EQ(status->success, c.success) << c.body;
    EXPECT_EQ(status->text, c.text) << c.body;
  }
  // An opener that cannot be started is an error of the call itself, whereas one that ran and
  // failed gives an ok result with success false.
  LinuxPlatformOptions missing;
  missing.opener = (dir / "no-such-opener").string();
  auto status = linux_platform(missing)->open("x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "No such file or directory (os error 2)");
}

TEST(LinuxPlatform, FindsTheSystemTimeZoneName) {
  cv_testkit::TempDir dir;
  std::ofstream(dir / "timezone") << "Europe/Zurich\n";
  // The expected name is the part of the link's target after zoneinfo/.
  fs::create_symlink("/usr/share/zoneinfo/America/Sao_Paulo", dir / "localtime");
  struct Case {
    std::optional<std::string> tz;
    bool file, link;
    std::optional<std::string> name;
  } cases[] = {
      {":Asia/Tokyo", true, true, "Asia/Tokyo"},        {"UTC", true, true, "UTC"},
      {"/etc/zoneinfo/x", true, true, "Europe/Zurich"}, {"", true, true, "Europe/Zurich"},
      {std::nullopt, false, true, "America/Sao_Paulo"}, {std::nullopt, false, false, std::nullopt},
  };
  // TZ comes first, without its leading colon, then the timezone file, then the link. An absolute
  // path in TZ is no zone name, so "/etc/zoneinfo/x" falls through to Europe/Zurich, as an empty
  // TZ does.
  for (const auto& c : cases) {
    LinuxPlatformOptions options;
    options.tz = c.tz.value_or("");
    options.timezone_file = c.file ? dir / "timezone" : dir / "missing";
    options.localtime_link = c.link ? dir / "localtime" : dir / "missing";
    EXPECT_EQ(linux_platform(options)->time_zone_name(), c.name) << c.tz.value_or("(none)");
  }
}

TEST(LinuxPlatform, KnowsItsExecutable) {
  auto exe = linux_platform()->current_exe();
  ASSERT_TRUE(exe);
  // This is the name of the test binary, so renaming the build target means changing it here.
  EXPECT_EQ(exe->filename(), "corvane_app_tests");
}

TEST(PathText, ComponentsAndQuoting) {
  struct Same {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"/a/b", "/a//b/", true}, {"/a/./b", "/a/b", true}, {"/a/b", "/a/B", false},
      {"/a/../b", "/b", false}, {"./a", "a", false},      {"a/.", "a", true},
      {"/", "//", true},        {"", "", true},           {"/a", "a", false},
  };
  // Doubled and trailing slashes and a "." after the first component make no difference, but a
  // leading "./" does, ".." is not resolved and case counts.
  for (const auto& c : cases)
    EXPECT_EQ(detail::same_components(c.a, c.b), c.same) << c.a << " vs " << c.b;
  EXPECT_EQ(detail::quoted("a\"b\\c\n\x1b"), "\"a\\\"b\\\\c\\n\\u{1b}\"");
  // Each invalid byte becomes its own replacement character, EF BF BD in UTF-8, so two bad bytes
  // give two, and the valid é after them is kept.
  EXPECT_EQ(detail::lossy_utf8("ok \xff\xfe é"), "ok \xEF\xBF\xBD\xEF\xBF\xBD é");
}

}  // namespace
}  // namespace corvane_app
