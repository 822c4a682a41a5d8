// Fuzz entries for the archive reader, one per build of this file:
//
// - CV_FUZZ_ARCHIVE_ROWS: a Messages database of a layout the input picks
//   (current, old, or current with no declared types, so that any value keeps
//   the storage class it is given) filled with rows the input spells out:
//   for each row a table, then columns with values of every storage class.
// - CV_FUZZ_ARCHIVE_BODY: one received message in a chat whose
//   `attributedBody` is the input, read as a whole message (body, runs,
//   mentions, links and attachment parts).
//
// The whole database is read as an export reads it: the read must succeed or
// fail with a message, and what it reads must hold no more messages than the
// rows it was given.
//
// Built with libFuzzer when CORVANE_FUZZ is on (scripts/fuzz); in every
// build, the shared replay main (cmake/fuzz/) feeds it the committed corpus.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "cv_messages/cv_messages.hpp"
#include "cv_schema/detect.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/message_rows.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace {

using cv_testkit::ChatDb;
using cv_testkit::ChatDbLayout;

void check(bool ok) {
  if (!ok) std::abort();
}

// Reads the database as an export does, without looking at files.
void read_whole(ChatDb& db, size_t message_rows, const cv_testkit::TempDir& home) {
  auto schema = cv_schema::detect(db.connection());
  if (!schema) return;
  cv_model::SourceInfo source;
  source.snapshot_path = db.path();
  cv_messages::ReadOptions options;
  options.home = home.path().string();
  options.check_files = false;
  options.keep_raw = true;
  auto archive = cv_messages::read_archive(db.connection(), *schema, source, options);
  if (!archive) {
    check(!archive.error().message().empty());
    return;
  }
  check(archive->messages.size() <= message_rows);
}

#if defined(CV_FUZZ_ARCHIVE_ROWS)

// The input, read front to back; past its end every read gives zeros.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  std::string bytes(size_t n) {
    n = std::min(n, size - std::min(at, size));
    std::string out(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return out;
  }
  template <class T>
  T raw() {
    T v{};
    std::string b = bytes(sizeof(T));
    std::memcpy(&v, b.data(), b.size());
    return v;
  }
};

cv_testkit::Value value(Input& in) {
  switch (in.byte() % 6) {
    case 0: return nullptr;
    // Small numbers, so that ids meet: joins, handles, ROWIDs.
    case 1: return int64_t(int8_t(in.byte()));
    case 2: return in.raw<int64_t>();
    case 3: return in.raw<double>();
    case 4: return in.bytes(in.byte());
    default: {
      size_t n = in.byte();
      n = n << 8 | in.byte();
      return cv_testkit::blob(in.bytes(n));
    }
  }
}

// The tables the reader reads, picked by the row's first byte.
constexpr const char* kTables[] = {"handle",           "chat",
                                   "message",          "attachment",
                                   "chat_handle_join", "chat_message_join",
                                   "message_attachment_join", "chat_recoverable_message_join"};

ChatDbLayout layout(uint8_t choice) {
  switch (choice) {
    case 0: return ChatDbLayout::modern();
    case 1: return ChatDbLayout::old();
    default: return ChatDbLayout::modern().untyped();
  }
}

#endif

// A new database of a layout at `path`: a copy of one made once per layout,
// since making the tables is most of what one input costs. Rows go in as
// one transaction, not waiting for the disk.
ChatDb fresh(const std::filesystem::path& path, int choice, const ChatDbLayout& chosen) {
  static std::map<int, std::filesystem::path> made;
  auto it = made.find(choice);
  if (it == made.end()) {
    auto model = path.parent_path() / ("layout-" + std::to_string(choice) + ".db");
    ChatDb::create(model, chosen).close();
    it = made.emplace(choice, model).first;
  }
  std::filesystem::copy_file(it->second, path, std::filesystem::copy_options::overwrite_existing);
  ChatDb db = ChatDb::open(path);
  db.exec("PRAGMA synchronous=OFF");
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static cv_testkit::TempDir dir("cv-archive-fuzz");
  const auto path = dir.path() / "chat.db";
#if defined(CV_FUZZ_ARCHIVE_ROWS)
  Input in{data, size};
  uint8_t choice = in.byte() % 3;
  ChatDb db = fresh(path, choice, layout(choice));
  ChatDbLayout chosen = layout(choice);
  db.exec("BEGIN");
  size_t message_rows = 0;
  // A bound on rows keeps one input's read short.
  for (int rows = 0; !in.done() && rows < 256; ++rows) {
    const cv_testkit::Table* found = chosen.table(kTables[in.byte() % std::size(kTables)]);
    size_t columns = in.byte() % 8;
    if (!found) continue;
    const cv_testkit::Table& table = *found;
    cv_testkit::Row row;
    for (size_t c = 0; c < columns; ++c) {
      const std::string& name = table.columns[in.byte() % table.columns.size()].name;
      cv_testkit::Value v = value(in);
      bool repeated = false;
      for (const auto& cell : row) repeated = repeated || cell.first == name;
      if (!repeated) row.emplace_back(name, std::move(v));
    }
    try {
      db.insert(table.name, row);
      if (table.name == "message") ++message_rows;
    } catch (const std::runtime_error&) {
      // A value the column refuses (a text ROWID): the row is left out.
    }
  }
  db.exec("COMMIT");
  read_whole(db, message_rows, dir);
#elif defined(CV_FUZZ_ARCHIVE_BODY)
  ChatDb db = fresh(path, 0, ChatDbLayout::modern());
  db.exec("BEGIN");
  int64_t bob = db.add_handle("+15550001");
  int64_t chat = db.add_chat("+15550001", {bob});
  namespace rows = cv_testkit::message_rows;
  std::string body(reinterpret_cast<const char*>(data), size);
  db.add_message(rows::with(rows::received("", 700'000'000'000'000'000, bob),
                            {{"text", nullptr}, {"attributedBody", cv_testkit::blob(body)}}),
                 chat);
  db.exec("COMMIT");
  read_whole(db, 1, dir);
#endif
  return 0;
}
