// The whole output of a read, pinned: generated databases with shuffled dates
// and every kind of row are read and their full dump compared line by line
// with the dump committed beside this test. Any change in what the reader
// produces (order, links, bodies, accounting, observations) fails here.
// A larger database, read in many batches, is compared with the plain
// reference read: the whole table held as rows, each built in turn, and a
// stable sort of the messages.
//
// After an intended change of the output, rewrite the committed dumps with
// CV_UPDATE_DUMPS=1 and review their diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cv_messages/accounting.hpp"
#include "cv_messages/attachments.hpp"
#include "cv_messages/cells.hpp"
#include "cv_messages/chats.hpp"
#include "cv_messages/columns.hpp"
#include "cv_messages/cv_messages.hpp"
#include "cv_messages/handles.hpp"
#include "cv_messages/messages.hpp"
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

// Line by line, so a failure shows the first record that differs.
void expect_same_dump(const std::string& got_text, const std::string& want_text) {
  auto got = lines_of(got_text);
  auto want = lines_of(want_text);
  for (size_t k = 0; k < std::min(want.size(), got.size()); ++k)
    ASSERT_EQ(got[k], want[k]) << "first difference at line " << k + 1;
  ASSERT_EQ(got.size(), want.size());
}

// The read driver's steps done the straightforward way, from the parts.
cv_model::Archive reference_read(cv_core::sqlite::Connection& db, const cv_model::SchemaInfo& schema,
                                 const cv_messages::ReadOptions& options) {
  namespace cm = cv_messages;
  auto cols = *cm::columns::Columns::load(db, schema);
  auto handles = *cm::handles::load_handles(db, cols);
  auto conversations = *cm::chats::load_chats(db, cols);
  auto joins = *cm::chats::load_joins(db, cols, conversations);
  auto deleted = *cm::chats::load_recently_deleted(db, cols, schema);
  cv_model::Observations observations;
  auto load = *cm::attachments::load_attachments(db, cols, schema, options, observations);
  uint64_t count = *cm::cells::count_rows(db, "message");
  auto rows = *cm::messages::load_message_rows(db, cols, schema);
  cm::messages::Notes notes;
  cm::messages::ReadContext ctx{handles, conversations, joins, deleted,
                                load,    schema.date_unit, options.keep_raw};
  auto built = cm::messages::build_messages(rows, ctx, notes, observations);
  auto me = cm::messages::me_addresses(rows);
  std::stable_sort(built.messages.begin(), built.messages.end(), [](const auto& a, const auto& b) {
    return std::pair(a.sent.raw, a.id) < std::pair(b.sent.raw, b.id);
  });
  cm::messages::order_and_link(built.messages, std::move(built.reactions), notes);
  cm::messages::fill_conversation_stats(conversations, built.messages);
  auto lines = cm::accounting::warnings(notes, joins, load, built.messages);
  cv_model::Archive a;
  a.schema = schema;
  a.me_addresses = std::move(me);
  a.handles = std::move(handles);
  a.conversations = std::move(conversations);
  a.accounting = cm::accounting::build(count, built.messages, load, std::move(lines));
  a.attachments = std::move(load.attachments);
  a.messages = std::move(built.messages);
  a.observations = std::move(observations);
  return a;
}

}  // namespace

TEST(ReadOutput, ManyBatchesReadAsThePlainReferenceRead) {
  cv_testkit::TempDir dir;
  auto db = cv_testkit::ChatDb::create(dir / "chat.db");
  cv_testkit::fill_generated(db, 5000, 7);
  auto schema = cv_schema::detect(db.connection());
  ASSERT_TRUE(schema.ok());
  cv_messages::ReadOptions options;
  options.home = dir.path().string();
  options.keep_raw = true;
  auto archive = cv_messages::read_archive(db.connection(), *schema, {}, options);
  ASSERT_TRUE(archive.ok()) << archive.error().display();
  expect_same_dump(cv_testkit::dump_archive(*archive),
                   cv_testkit::dump_archive(reference_read(db.connection(), *schema, options)));
}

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
    expect_same_dump(dump, expected.str());
  }
}
