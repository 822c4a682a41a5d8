// The whole read of a generated database: conversations, replies, reactions
// and attachments at a size where the one-pass design and the hash joins show.
#include <benchmark/benchmark.h>

#include "cv_messages/cv_messages.hpp"
#include "cv_schema/detect.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/message_rows.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace rows = cv_testkit::message_rows;

static void BM_ReadArchive(benchmark::State& state) {
  const int64_t n = state.range(0);
  cv_testkit::TempDir dir("cv-read-bench");
  auto db = cv_testkit::ChatDb::create(dir / "chat.db");
  // One transaction holds all the inserts; otherwise SQLite would commit each one separately and
  // slow the setup.
  db.exec("BEGIN");
  std::vector<int64_t> chats;
  for (int k = 0; k < 50; ++k) {
    int64_t h = db.add_handle("+1555000" + std::to_string(k));
    chats.push_back(db.add_chat("chat" + std::to_string(k), {h}));
  }
  for (int64_t i = 0; i < n; ++i) {
    // Deals rows out in turn, so 10'000 messages put 200 in each of the 50 chats.
    int64_t chat = chats[static_cast<size_t>(i) % chats.size()];
    int64_t date = (700'000'000 + i) * 1'000'000'000;
    std::string guid = "G" + std::to_string(i);
    cv_testkit::Row r;
    // Targets are earlier plain messages: row 19 reacts to G18, row 15 replies to G13.
    if (i % 10 == 9)
      r = rows::tapback(2000, "G" + std::to_string(i - 1), date, 1);
    else if (i % 10 == 5)
      r = rows::reply("re", date, 1, "G" + std::to_string(i - 2));
    else
      r = rows::received("message text " + std::to_string(i), date, 1);
    // The guid must stay "G" plus the row number, since reactions and replies name their targets
    // that way.
    int64_t id = db.add_message(rows::with(r, {{"guid", guid}}), chat);
    // Multiples of 20 always land on plain messages; 10'000 rows give 500 attachments.
    if (i % 20 == 0)
      db.add_attachment(
          {{"filename", "~/Library/Messages/Attachments/x.jpg"}, {"transfer_state", 5}}, id);
  }
  db.exec("COMMIT");
  // Detected once, before the timed loop, so the figures leave it out.
  auto schema = *cv_schema::detect(db.connection());
  cv_messages::ReadOptions options;
  options.home = dir.path().string();
  for (auto _ : state) {
    auto archive = cv_messages::read_archive(db.connection(), schema, {}, options);
    if (!archive.ok()) state.SkipWithError(archive.error().display().c_str());
    benchmark::DoNotOptimize(archive);
  }
  // Counts messages across iterations: if read time grows linearly, items per second stays level
  // between both sizes.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReadArchive)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
