// The whole output of a read, pinned: generated databases with shuffled dates
// and every kind of row are read and their full dump compared line by line
// with the dump committed beside this test. Any change in what the reader
// produces (order, links, bodies, accounting, observations) fails here.
//
// After an intended change of the output, rewrite the committed dumps with
// CV_UPDATE_DUMPS=1 and review their diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cv_messages/cv_messages.hpp"
#include "cv_schema/detect.hpp"
#include "cv_testkit/archive_dump.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/generated_chat_db.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace {

struct Case {
  const char* file;
  bool old_layout;
  int64_t messages;
  uint64_t seed;
  bool keep_raw;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(ReadOutput, GeneratedDatabasesReadExactlyAsCommitted) {
  const Case cases[] = {
      {"generated_modern.dump", false, 600, 11, false},
      {"generated_old_raw.dump", true, 250, 23, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    cv_testkit::TempDir dir;
    auto layout = c.old_layout ? cv_testkit::ChatDbLayout::old() : cv_testkit::ChatDbLayout::modern();
    auto db = cv_testkit::ChatDb::create(dir / "chat.db", layout);
    cv_testkit::fill_generated(db, c.messages, c.seed);
    auto schema = cv_schema::detect(db.connection());
    ASSERT_TRUE(schema.ok());
    cv_messages::ReadOptions options;
    options.home = "/home/nobody";
    options.check_files = false;
    options.keep_raw = c.keep_raw;
    auto archive = cv_messages::read_archive(db.connection(), *schema, {}, options);
    ASSERT_TRUE(archive.ok()) << archive.error().display();
    const std::string dump = cv_testkit::dump_archive(*archive);

    const std::string path = std::string(CV_MESSAGES_TEST_DATA) + "/" + c.file;
    if (std::getenv("CV_UPDATE_DUMPS")) {
      std::ofstream(path, std::ios::binary) << dump;
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << path;
    std::stringstream expected;
    expected << in.rdbuf();
    auto want = lines_of(expected.str());
    auto got = lines_of(dump);
    for (size_t k = 0; k < std::min(want.size(), got.size()); ++k)
      ASSERT_EQ(got[k], want[k]) << "first difference at line " << k + 1;
    ASSERT_EQ(got.size(), want.size());
  }
}
