/*
 * Exercises locating the Messages database, probing it, opening it read-only and handling the
 * paths and sidecar files around a copy. The tests use real files in temporary folders, since the
 * results come from the file system and SQLite together. Expected messages are spelled out in
 * full, so a change of wording shows up here. The final test needs a user whom permission bits can
 * refuse, so it runs CV_PROBE_TOOL in a child process through run_as_nobody and compares what it
 * prints.
 */
#include "cv_source_mac/location.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/mac_home.hpp"
#include "cv_testkit/temp_dir.hpp"

// POSIX leaves this declaration to the program; posix_spawnp below hands it on, so the child gets
// the same environment and finds setpriv through PATH.
extern char** environ;

using namespace cv_source_mac;
namespace fs = std::filesystem;
using cv_testkit::ChatDb;
using cv_testkit::TempDir;

namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file when
// the function returns. An existing file is overwritten.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

void make_db(const fs::path& p) {
  auto db = ChatDb::create(p, cv_testkit::ChatDbLayout::old());
  db.add_message({{"text", "hello"}});
}

}  // namespace

// An empty value counts as missing, for the environment and the user database alike. With both
// empty the home is "/", which gives "/Library/Messages/chat.db".
TEST(HomeDir, FallsBackFromEnvironmentToUserDatabaseToRoot) {
  EXPECT_EQ(home_dir_from("/Users/ann", "/home/pw"), fs::path("/Users/ann"));
  EXPECT_EQ(home_dir_from("", "/home/pw"), fs::path("/home/pw"));
  EXPECT_EQ(home_dir_from(nullptr, "/home/pw"), fs::path("/home/pw"));
  EXPECT_EQ(home_dir_from("", nullptr), fs::path("/"));
  EXPECT_EQ(default_db_path(home_dir_from("", "")), fs::path("/Library/Messages/chat.db"));
  EXPECT_EQ(default_db_path("/Users/ann"), fs::path("/Users/ann/Library/Messages/chat.db"));
}

// A "?" or "#" left as it is would end the path part of the URI, and a bare "%" would start an
// escape, so "%" itself becomes "%25". Bytes are encoded one at a time: é is C3 A9 and turns into
// "%C3%A9".
TEST(SourceUri, EncodesEveryByteOutsideTheSafeSet) {
  EXPECT_EQ(source_uri("/a b/%?#/chat.db"), "file:///a%20b/%25%3F%23/chat.db?mode=ro");
  EXPECT_EQ(source_uri("rel/ch~at_-1.db"), "file:rel/ch~at_-1.db?mode=ro");
  EXPECT_EQ(source_uri("/z\xC3\xA9;&="), "file:///z%C3%A9%3B%26%3D?mode=ro");
}

TEST(Probe, SortsEachFailureIntoItsSentence) {
  TempDir dir;
  // The folder name holds characters with a meaning in URIs, so the probe succeeds only if they
  // are encoded on the way to SQLite.
  fs::path good = dir / "odd name %?#" / "chat.db";
  fs::create_directories(good.parent_path());
  make_db(good);
  fs::path text = dir / "notes.txt";
  // Long enough to hold a database header but without one, so SQLite refuses the content, not the
  // size.
  write_file(text, std::string(4096, 'a'));
  fs::path folder = dir / "folder";
  fs::create_directory(folder);
  fs::path missing = dir / "missing.db";

  struct Case {
    fs::path path;
    bool exists, readable;
    std::string message;
  } cases[] = {
      {good, true, true, ""},
      // A relative path goes into a "file:" URI without "//".
      {fs::relative(good), true, true, ""},
      {missing, false, false,
       "No Messages database was found at " + missing.string() +
           ". Messages may not have been set up on this Mac."},
      {folder, true, false,
       "The file could not be read: " + folder.string() + " is a directory, not a database file"},
      {text, true, false,
       "The file could not be read as a Messages database: file is not a database"},
      {dir / "notes.txt" / "x", false, false,
       "The file could not be read: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    Probe p = probe(c.path);
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.exists, c.exists) << c.path;
    EXPECT_EQ(p.readable, c.readable) << c.path;
    EXPECT_EQ(p.message.value_or(""), c.message) << c.path;
    // Checked apart from the text, because value_or above makes a missing message and an empty one
    // look the same.
    EXPECT_EQ(p.message.has_value(), !c.readable);
  }
}

TEST(OpenSourceReadOnly, NeverWritesAndNeverCheckpoints) {
  cv_testkit::MacHome home;
  home.create_chat_db(cv_testkit::ChatDbLayout::modern(), cv_testkit::JournalMode::Wal).close();
  fs::path wal = home.chat_db_path().string() + "-wal";
  {
    cv_testkit::LiveWriter writer(home.chat_db_path());
    writer.write_once();
  }
  // A log with content shows that the row was not moved into the main file when the writer went
  // away; otherwise the checks below would prove nothing.
  auto wal_size = fs::file_size(wal);
  ASSERT_GT(wal_size, 0u);
  {
    // The inner scope closes the connection before the log is measured again. Closing the last
    // connection to a write-ahead-log database normally checkpoints it and deletes the log, which
    // must not happen to the source.
    auto conn = open_source_read_only(home.chat_db_path());
    ASSERT_TRUE(conn.ok()) << conn.error().display();
    auto st = conn->prepare("SELECT COUNT(*) FROM message");
    ASSERT_TRUE(st.ok());
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->column_int64(0), 1);  // the row that lives only in the log
    EXPECT_FALSE(conn->exec("DELETE FROM message").ok());
  }
  EXPECT_TRUE(fs::exists(wal));
  EXPECT_EQ(fs::file_size(wal), wal_size);
}

TEST(OpenSnapshot, ReadsThePlainFileAndRefusesAFolder) {
  TempDir dir;
  make_db(dir / "copy.db");
  auto conn = open_snapshot(dir / "copy.db");
  ASSERT_TRUE(conn.ok()) << conn.error().display();
  auto folder = open_snapshot(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind(), Error::Kind::Io);
  // A missing file has to be reported, not created as an empty database.
  auto missing = open_snapshot(dir / "none.db");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "database not found at " + (dir / "none.db").string());
}

TEST(CheckFileAccess, PathWithNulByteIsInvalidInput) {
  // The length 8 keeps the NUL and the "b" after it. Without it the string would end at "/tmp/a",
  // an ordinary path.
  auto r = check_file_access(fs::path(std::string("/tmp/a\0b", 8)));
  ASSERT_FALSE(r.ok());
  ASSERT_EQ(r.error().kind(), Error::Kind::Io);
  EXPECT_EQ(r.error().get_if<IoFailure>()->error.kind, IoKind::InvalidInput);
}

TEST(RemoveDatabaseFiles, SkipsMissingFilesAndStopsAtTheFirstFailure) {
  TempDir dir;
  fs::path db = dir / "c.db";
  // Nothing exists yet, and that counts as success.
  EXPECT_TRUE(remove_database_files(db).ok());

  for (auto s : {"", "-journal", "-wal", "-shm"}) write_file(db.string() + s, "x");
  EXPECT_TRUE(remove_database_files(db).ok());
  for (auto s : {"", "-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(db.string() + s)) << s;

  // A name that cannot be unlinked (a folder in the way) stops the removal.
  for (auto s : {"", "-wal", "-shm"}) write_file(db.string() + s, "x");
  // The inner folder keeps "-journal" from being removed even as an empty directory. The main file
  // goes before it, while "-wal" and "-shm" come after and must survive, which pins the order of
  // removal.
  fs::create_directories(db.string() + "-journal/inner");
  auto r = remove_database_files(db);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), Error::Kind::Io);
  EXPECT_FALSE(fs::exists(db));
  EXPECT_TRUE(fs::exists(db.string() + "-wal"));
  EXPECT_TRUE(fs::exists(db.string() + "-shm"));
}

TEST(SidecarExists, LooksForTheWriteAheadLog) {
  TempDir dir;
  EXPECT_FALSE(sidecar_exists(dir / "c.db"));
  // An empty log is enough: existence counts, not size.
  write_file(dir / "c.db-wal", "");
  EXPECT_TRUE(sidecar_exists(dir / "c.db"));
}

TEST(CanonicalLocation, ResolvesThroughLinksAndNamesTheBadFolder) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // The temporary folder may itself lie behind a link, so the expected path is resolved too.
  fs::path real = fs::canonical(dir / "real");

  // "new.db" does not exist yet, so its folder is resolved and the name appended. An existing
  // file, as below, is followed through its own link to the target.
  auto fresh = canonical_location(dir / "link" / "new.db");
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(*fresh, real / "new.db");
  write_file(real / "old.db", "x");
  fs::create_symlink(real / "old.db", dir / "old-link.db");
  EXPECT_EQ(canonical_location(dir / "old-link.db").value(), real / "old.db");

  auto missing = canonical_location(dir / "nope" / "new.db");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, IoKind::NotFound);
  EXPECT_EQ(missing.error().text, "snapshot folder " + (dir / "nope").string() +
                                      " is not usable: No such file or directory (os error 2)");

  // The name is judged before the folder is looked up: "nope" is missing, yet the answer is
  // InvalidInput and not NotFound.
  for (fs::path bad : {fs::path(""), dir / "nope" / "..", dir / "nope" / "."}) {
    auto r = canonical_location(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().kind, IoKind::InvalidInput);
    EXPECT_EQ(r.error().text, bad.string() + " has no file name");
  }
}

// ---- Refusals by the system, seen by an unprivileged user.
//
// Root is not refused by permission bits, so these run the checks in a child
// under setpriv as "nobody".

namespace {

// `ran` is true only for a normal exit with status 0; `out` holds whatever the child wrote to
// standard output, even if it then failed.
struct Child {
  bool ran = false;
  std::string out;
};

// Runs the probe tool as user and group 65534 with no extra groups and collects its output through
// a pipe. A failed pipe or spawn gives a Child with `ran` false.
Child run_as_nobody(const std::vector<std::string>& args) {
  std::vector<std::string> full = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   CV_PROBE_TOOL};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `full`, which must stay unchanged until the spawn is
  // done.
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid;
  int rc = posix_spawnp(&pid, "setpriv", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end must be closed before the loop below, or read would never report the
  // end of the output.
  close(fds[1]);
  Child c;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) c.out.append(buf, static_cast<size_t>(n));
    // Waiting comes after the output is drained: a child blocked on a full pipe would never exit.
    int status = 0;
    waitpid(pid, &status, 0);
    c.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  close(fds[0]);
  return c;
}

// Being root is not enough, since setpriv may be absent or the tool out of reach for nobody. A
// trial run with "ready" settles both.
bool can_drop_privileges() {
  if (geteuid() != 0) return false;
  Child c = run_as_nobody({"ready"});
  return c.ran && c.out == "ready\n";
}

}  // namespace

TEST(RefusedAccess, ProbeAsAnUnprivilegedUser) {
  if (!can_drop_privileges())
    GTEST_SKIP() << "needs root, setpriv and a build folder that the user nobody can read";
  TempDir dir;
  // The temporary folder is 0700 and root's: its contents cannot even be
  // looked up by nobody, as with a Messages folder without Full Disk Access.
  fs::path hidden = dir / "chat.db";
  make_db(hidden);
  Child c = run_as_nobody({"probe", hidden.string()});
  ASSERT_TRUE(c.ran);
  // The refused lookup is reported as exists=1: being denied is no proof that the file is absent.
  EXPECT_EQ(c.out, "exists=1\nreadable=0\nmessage=access denied reading " + hidden.string() +
                       ": Permission denied (os error 13). Full Disk Access is probably not "
                       "granted to this app. " +
                       std::string(FULL_DISK_ACCESS_HINT) + "\n");

  // Visible but unreadable: the metadata is there, the open is refused, and
  // an SQLITE_CANTOPEN on it counts as refused access.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec |
                                  fs::perms::others_read | fs::perms::group_exec);
  fs::permissions(hidden, fs::perms::none);
  c = run_as_nobody({"probe", hidden.string()});
  ASSERT_TRUE(c.ran);
  // The first 46 characters end within "access denied reading", so this compares the verdict and
  // leaves out the path and the rest.
  EXPECT_EQ(c.out.substr(0, 46), "exists=1\nreadable=0\nmessage=access denied read");
  c = run_as_nobody({"cantopen", hidden.string()});
  EXPECT_EQ(c.out, "kind=1\n");
  // Now nobody can open the file, so the same SQLite code no longer counts as refused access and
  // the kind changes.
  fs::permissions(hidden, fs::perms::owner_read | fs::perms::others_read);
  c = run_as_nobody({"cantopen", hidden.string()});
  EXPECT_EQ(c.out, "kind=2\n");
}
