// corvane_demo_home HOME: fills HOME with a small made-up Messages history
// (Library/Messages/chat.db and one attachment) and a Contacts database that
// names its people, so that Corvane can be tried on a machine without a
// Mac's data (`scripts/run --demo`). HOME must be empty or missing.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "cv_core/instant.hpp"
#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/contacts_db.hpp"

namespace fs = std::filesystem;

namespace {

// Message dates are nanoseconds since 2001-01-01 in the current layout.
int64_t at(int year, unsigned month, unsigned day, unsigned hour, unsigned minute) {
  auto instant = cv_core::UtcInstant::from_civil(year, month, day, hour, minute, 0);
  return (instant->unix_seconds() - cv_core::kAppleEpochUnixSeconds) * 1'000'000'000LL;
}

cv_testkit::Row received(const char* text, int64_t date, int64_t handle) {
  return {{"text", text}, {"date", date}, {"handle_id", handle}, {"is_from_me", 0}};
}

cv_testkit::Row sent(const char* text, int64_t date) {
  return {{"text", text}, {"date", date}, {"handle_id", 0}, {"is_from_me", 1}};
}

void fill(const fs::path& home) {
  fs::path messages = home / "Library" / "Messages";
  fs::create_directories(messages / "Attachments" / "ab" / "01");
  auto db = cv_testkit::ChatDb::create(messages / "chat.db");

  int64_t ada = db.add_handle("+15551230001");
  int64_t grace = db.add_handle("grace@example.com");
  int64_t linus = db.add_handle("+15551230003", "SMS");

  int64_t one = db.add_chat("+15551230001", {ada});
  db.add_message(received("Are we still on for Saturday?", at(2025, 3, 14, 17, 2), ada), one);
  db.add_message(sent("Yes! 10 at the market.", at(2025, 3, 14, 17, 5)), one);
  int64_t photo = db.add_message(received("\xef\xbf\xbc", at(2025, 3, 15, 10, 12), ada), one);
  fs::path picture = messages / "Attachments" / "ab" / "01" / "market.txt";
  std::ofstream(picture) << "Text in place of a photo of a market.\n";
  db.add_attachment({{"filename", "~/Library/Messages/Attachments/ab/01/market.txt"},
                     {"mime_type", "text/plain"},
                     {"transfer_name", "market.txt"},
                     {"total_bytes", 38}},
                    photo);
  db.add_message(sent("Lovely, thank you for today", at(2025, 3, 15, 18, 40)), one);

  int64_t group = db.add_chat("chat100200300", {ada, grace}, {{"display_name", "Book club"}});
  db.add_message(received("Next book: something short, please.", at(2025, 4, 2, 19, 0), grace),
                 group);
  db.add_message(received("Seconded.", at(2025, 4, 2, 19, 4), ada), group);
  db.add_message(sent("I'll bring a list on Thursday.", at(2025, 4, 2, 19, 9)), group);

  int64_t sms = db.add_chat("+15551230003", {linus}, {{"service_name", "SMS"}});
  db.add_message(received("Your parcel is at the front desk.", at(2025, 5, 20, 9, 30), linus), sms);
  db.add_message(sent("Thanks, on my way.", at(2025, 5, 20, 9, 41)), sms);
  db.close();

  cv_testkit::ContactsDb contacts;
  contacts.card(
      {.id = 1, .first_name = "Ada", .last_name = "Lovelace", .phones = {"+1 (555) 123-0001"}});
  contacts.card(
      {.id = 2, .first_name = "Grace", .last_name = "Hopper", .emails = {"grace@example.com"}});
  contacts.write_source(home / "Library" / "Application Support" / "AddressBook", "DEMO-SOURCE");
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: corvane_demo_home HOME\n";
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option is never taken for the folder to fill.
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  fs::path home = argv[1];
  if (fs::exists(home) && !fs::is_empty(home)) {
    std::fprintf(stderr, "corvane_demo_home: %s is not empty\n", home.c_str());
    return 1;
  }
  try {
    fill(home);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane_demo_home: %s\n", e.what());
    return 1;
  }
  return 0;
}
