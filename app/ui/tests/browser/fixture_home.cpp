// corvane_ui_fixture_home [--more N] MESSAGES_DIR [CONTACTS_DIR]: writes the
// Messages folder the browser tests read (chat.db and its attachment files),
// with a message of every kind the preview shows: texts, a reply, a reaction,
// an edit, an unsent message, present and missing attachments, a sticker, an
// app message, an audio message and group events. With CONTACTS_DIR, also a
// Contacts database that names two of the people. With --more N, also N
// one-to-one conversations of two messages each, one every three hours back
// from now (so they fill every recency group), for the tests and the
// benchmark of a long list.
//
// corvane_ui_fixture_home --conversation N MESSAGES_DIR: writes instead a
// Messages folder of one long one-to-one conversation, the transcript
// benchmark's N messages stored as Messages stores them (tapback rows,
// replies, edit histories, attachment rows whose files are not on disk), for
// the benchmark of a real export.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <filesystem>
#include <fstream>
#include <map>

#include "cv_core/instant.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/contacts_db.hpp"
#include "cv_testkit/message_rows.hpp"
#include "cv_testkit/plist_bytes.hpp"
#include "synthetic_transcript.hpp"

namespace fs = std::filesystem;
using cv_testkit::Row;

namespace {

// Nanoseconds since 2001-01-01 UTC, as current databases store dates.
int64_t at(int year, unsigned month, unsigned day, unsigned hour, unsigned minute) {
  auto instant = cv_core::UtcInstant::from_civil(year, month, day, hour, minute, 0);
  return (instant->unix_seconds() - cv_core::kAppleEpochUnixSeconds) * 1'000'000'000LL;
}

Row message(const char* guid, const char* text, int64_t date, int64_t handle, bool from_me,
            Row extra = {}) {
  Row row{{"guid", guid},     {"text", text},          {"date", date},
          {"handle_id", from_me ? 0 : handle}, {"is_from_me", from_me ? 1 : 0},
          {"service", "iMessage"}};
  for (auto& cell : extra) row.push_back(std::move(cell));
  return row;
}

void fill(const fs::path& messages) {
  fs::create_directories(messages / "Attachments" / "ab" / "01");
  auto db = cv_testkit::ChatDb::create(messages / "chat.db");

  int64_t ada = db.add_handle("+15551230001");
  int64_t grace = db.add_handle("grace@example.com");
  int64_t linus = db.add_handle("+14155550199", "SMS");

  // A one-to-one conversation holding every kind of message.
  int64_t one = db.add_chat("+15551230001", {ada});
  db.add_message(message("M1", "Are we still on for Saturday?", at(2024, 3, 4, 15, 0), ada, false), one);
  db.add_message(message("M2", "Yes! 10 at the market.", at(2024, 3, 4, 15, 5), ada, true,
                         {{"date_delivered", at(2024, 3, 4, 15, 5)}, {"date_read", at(2024, 3, 5, 9, 0)}}),
                 one);
  db.add_message(message("M3", "Loved \xe2\x80\x9cYes! 10 at the market.\xe2\x80\x9d", at(2024, 3, 4, 15, 7), ada,
                         false, {{"associated_message_guid", "p:0/M2"}, {"associated_message_type", 2000}}),
                 one);
  db.add_message(message("M4", "See you there", at(2024, 3, 4, 15, 10), ada, false,
                         {{"thread_originator_guid", "M2"}, {"thread_originator_part", "0:0:22"}}),
                 one);
  db.add_message(message("M5", "Bring the list", at(2024, 3, 5, 10, 0), ada, true,
                         {{"date_edited", at(2024, 3, 5, 10, 2)}}),
                 one);
  db.add_message(message("M6", "", at(2024, 3, 5, 10, 4), ada, true, {{"date_retracted", at(2024, 3, 5, 10, 5)}}),
                 one);
  int64_t photo = db.add_message(message("M7", "\xef\xbf\xbc", at(2024, 3, 5, 11, 0), ada, false), one);
  std::ofstream(messages / "Attachments" / "ab" / "01" / "market.txt") << "A stand-in for a photo of the market.\n";
  db.add_attachment({{"guid", "A1"},
                     {"filename", "~/Library/Messages/Attachments/ab/01/market.txt"},
                     {"mime_type", "text/plain"},
                     {"transfer_name", "market.txt"},
                     {"total_bytes", 38},
                     {"transfer_state", 5}},
                    photo);
  int64_t gone = db.add_message(message("M8", "\xef\xbf\xbc", at(2024, 3, 5, 11, 5), ada, false), one);
  db.add_attachment({{"guid", "A2"},
                     {"filename", "~/Library/Messages/Attachments/ab/02/gone.jpg"},
                     {"mime_type", "image/jpeg"},
                     {"transfer_name", "gone.jpg"},
                     {"total_bytes", 123456},
                     {"transfer_state", 5}},
                    gone);
  db.add_message(message("M9", "", at(2024, 3, 5, 12, 0), ada, false, {{"associated_message_type", 1000}}), one);
  db.add_message(message("M10", "", at(2024, 3, 5, 12, 5), ada, false,
                         {{"balloon_bundle_id",
                           "com.apple.messages.MSMessageExtensionBalloonPlugin:0000000000:com.example.chess"}}),
                 one);
  db.add_message(message("M11", "\xef\xbf\xbc", at(2024, 3, 5, 12, 10), ada, true, {{"is_audio_message", 1}}), one);

  // A group with its events.
  int64_t group = db.add_chat("chat100200300", {ada, grace}, {{"display_name", "Book club"}});
  db.add_message(message("G1", "", at(2023, 11, 2, 18, 0), grace, false,
                         {{"item_type", 2}, {"group_title", "Book club"}}),
                 group);
  db.add_message(message("G2", "Next book: something short, please.", at(2023, 11, 2, 19, 0), grace, false), group);
  db.add_message(message("G3", "", at(2023, 11, 2, 19, 2), grace, false,
                         {{"item_type", 1}, {"group_action_type", 0}, {"other_handle", ada}}),
                 group);
  db.add_message(message("G4", "Seconded.", at(2023, 11, 2, 19, 4), ada, false), group);

  // An SMS conversation under a bare phone number.
  int64_t sms = db.add_chat("+14155550199", {linus}, {{"service_name", "SMS"}});
  db.add_message(message("S1", "Your parcel is at the front desk.", at(2022, 5, 20, 9, 30), linus, false,
                         {{"service", "SMS"}}),
                 sms);
  db.add_message(message("S2", "Thanks, on my way.", at(2022, 5, 20, 9, 41), linus, true, {{"service", "SMS"}}), sms);
  db.close();
}

void more(const fs::path& messages, long count) {
  auto db = cv_testkit::ChatDb::open(messages / "chat.db");
  db.exec("BEGIN");
  int64_t now = (cv_core::UtcInstant::now().unix_seconds() - cv_core::kAppleEpochUnixSeconds) *
                1'000'000'000LL;
  constexpr int64_t kThreeHours = 3 * 3600 * 1'000'000'000LL;
  for (long i = 0; i < count; ++i) {
    char address[32];
    std::snprintf(address, sizeof address, "+1555%07ld", i);
    int64_t handle = db.add_handle(address);
    int64_t chat = db.add_chat(address, {handle});
    std::string guid = "X" + std::to_string(i);
    int64_t last = now - i * kThreeHours;
    db.add_message(message((guid + "a").c_str(), "Hello there", last - 60'000'000'000LL, handle, false), chat);
    db.add_message(message((guid + "b").c_str(), "Talk soon", last, handle, true), chat);
  }
  db.exec("COMMIT");
  db.close();
}

// The synthetic transcript's messages as rows: each message under its own
// guid, each reaction as the tapback row that points at it, each edit
// history in message_summary_info.
void conversation(const fs::path& messages, int count) {
  namespace rows = cv_testkit::message_rows;
  namespace plist = cv_testkit::plist;
  using cv_model::MessageKind;
  using cv_model::ReactionKind;
  cv_model::Archive archive = cv_export_pdf::synthetic::transcript(count);
  fs::create_directories(messages);
  auto db = cv_testkit::ChatDb::create(messages / "chat.db");
  db.exec("BEGIN");
  int64_t ann = db.add_handle("+15550001");
  int64_t chat = db.add_chat("+15550001", {ann});
  auto seconds = [](const std::optional<cv_core::UtcInstant>& at) {
    return at ? double(at->unix_seconds() - cv_core::kAppleEpochUnixSeconds) : 0.0;
  };
  std::map<int64_t, const cv_model::Message*> by_id;
  for (const auto& m : archive.messages) by_id[m.id.value] = &m;
  for (const auto& m : archive.messages) {
    if (m.kind.tag == MessageKind::Reaction) continue;  // written beside its target
    const std::string text = m.body.text.value_or("");
    Row row = m.incoming ? rows::received(text, m.sent.raw, ann) : rows::sent(text, m.sent.raw);
    row.emplace_back("guid", m.guid);
    if (m.reply)
      row = rows::with(std::move(row), {{"thread_originator_guid", m.reply->guid},
                                        {"thread_originator_part", "0:0:" + std::to_string(text.size())}});
    if (m.edited && !m.edits.empty()) {
      std::vector<plist::Node> revisions;
      for (const auto& e : m.edits)
        revisions.push_back(
            plist::dict({{"t", plist::str(e.text.value_or(""))}, {"d", plist::real(seconds(e.date_utc))}}));
      auto info = plist::dict({{"ec", plist::dict({{"0", plist::array(std::move(revisions))}})},
                               {"ep", plist::array({plist::integer(0)})}});
      row = rows::with(std::move(row), {{"date_edited", m.edited->raw},
                                        {"message_summary_info", cv_testkit::Blob{plist::binary(info)}}});
    }
    int64_t id = db.add_message(row, chat);
    for (const auto& aid : m.attachments) {
      const auto& a = archive.attachments.at(aid);
      db.add_attachment({{"guid", a.guid},
                         {"filename", a.filename.value_or("")},
                         {"mime_type", a.mime_type.value_or("")},
                         {"transfer_name", a.transfer_name.value_or("")},
                         {"total_bytes", static_cast<int64_t>(a.total_bytes.value_or(0))},
                         {"transfer_state", a.status == cv_model::FileStatus::NotDownloaded ? 0 : 5}},
                        id);
    }
    for (const auto& r : m.reactions) {
      const bool emoji = r.kind.tag == ReactionKind::Emoji;
      Row tap = rows::tapback(emoji ? 2006 : 2000, m.guid, r.date.raw, ann, emoji ? r.kind.emoji : "");
      const cv_model::Message* own = by_id.at(r.id.value);
      tap = rows::with(std::move(tap), {{"guid", own->guid}, {"text", own->body.text.value_or("")}});
      if (m.incoming) tap = rows::with(std::move(tap), {{"is_from_me", 1}, {"handle_id", 0}});
      db.add_message(tap, chat);
    }
  }
  db.exec("COMMIT");
  db.close();
}

void contacts(const fs::path& dir) {
  cv_testkit::ContactsDb book;
  book.card({.id = 1, .first_name = "Ada", .last_name = "Lovelace", .phones = {"+1 (555) 123-0001"}});
  book.card({.id = 2, .first_name = "Grace", .last_name = "Hopper", .emails = {"grace@example.com"}});
  book.write_source(dir, "FIXTURE-SOURCE");
}

}  // namespace

constexpr const char* kUsage =
    "usage: corvane_ui_fixture_home [--more N] MESSAGES_DIR [CONTACTS_DIR]\n"
    "       corvane_ui_fixture_home --conversation N MESSAGES_DIR\n";

int main(int argc, char** argv) {
  long extra = 0, long_conversation = 0;
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--conversation" && argv[3][0] != '-') {
    long_conversation = std::strtol(argv[2], nullptr, 10);
    if (long_conversation <= 0 || long_conversation > 10'000'000) {
      std::fprintf(stderr, "corvane_ui_fixture_home: --conversation wants 1 to 10000000 messages\n");
      return 2;
    }
    try {
      conversation(argv[3], int(long_conversation));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "corvane_ui_fixture_home: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "--more") {
    extra = std::strtol(argv[2], nullptr, 10);
    argv += 2;
    argc -= 2;
  }
  // An option is never taken for a folder to fill.
  bool option = false;
  for (int i = 1; i < argc; ++i) option = option || argv[i][0] == '-';
  if ((argc != 2 && argc != 3) || extra < 0 || option) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    fill(argv[1]);
    if (extra > 0) more(argv[1], extra);
    if (argc == 3) contacts(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane_ui_fixture_home: %s\n", e.what());
    return 1;
  }
  return 0;
}
