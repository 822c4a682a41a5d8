/*
 * Fills a chat database with pseudo-random messages and attachments, ordinary ones mixed with odd
 * ones such as duplicate GUIDs, missing reply targets and undecodable bodies. run opens a
 * transaction, setup creates the handles and chats, and add then builds one row per index, drops
 * the cells the database has no column for, inserts the row and joins it to chats and attachments.
 * The random choices come from one seeded engine, so an added, removed or moved draw changes the
 * rows after it.
 */
#include "cv_testkit/generated_chat_db.hpp"

#include <algorithm>
#include <random>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cv_core/ascii.hpp"
#include "cv_testkit/message_rows.hpp"
#include "cv_testkit/plist_bytes.hpp"
#include "cv_testkit/typedstream_writer.hpp"

namespace cv_testkit {

namespace {

namespace rows = message_rows;

constexpr int64_t kBaseDate = 600'000'000LL * 1'000'000'000LL;  // 2020, in nanoseconds

struct Run {
  int64_t length;  // UTF-16 units
  std::vector<std::pair<std::string, std::string>> strings;
  int64_t part = -1;  // __kIMMessagePartAttributeName when not negative
};

// Encodes the text once, then each run as its length and a dictionary of attributes. The run
// lengths are expected to add up to the UTF-16 length of the text; with_body keeps this by
// appending to both together.
std::vector<uint8_t> attributed(const std::string& text, const std::vector<Run>& runs) {
  TypedstreamWriter w;
  w.begin_attributed_string(text);
  int64_t ordinal = 0;
  for (const auto& run : runs) {
    w.run(++ordinal, run.length);
    w.group("@");
    // The count goes out before the pairs, so it has to include the part entry when there is one.
    size_t n = run.strings.size() + (run.part >= 0 ? 1 : 0);
    w.begin_dictionary(static_cast<int64_t>(n));
    if (run.part >= 0) {
      w.group("@").ns_string("__kIMMessagePartAttributeName");
      w.group("@").ns_number(run.part);
    }
    for (const auto& [key, value] : run.strings) {
      w.group("@").ns_string(key);
      w.group("@").ns_string(value);
    }
    w.end_object();
  }
  w.end_object();
  return w.bytes();
}

// Counts UTF-16 units from UTF-8 lead bytes: continuation bytes add nothing, and a lead byte of
// 0xF0 or above adds two for the surrogate pair. "café" is five bytes but four units.
int64_t utf16_length(const std::string& s) {
  int64_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

class Generator {
 public:
  Generator(ChatDb& db, uint64_t seed) : db_(db), rng_(seed) {
    for (const char* table : {"message", "attachment", "chat_recoverable_message_join"})
      for (const auto& c : db.columns(table)) columns_[table].insert(cv_core::ascii::lowered(c));
  }

  GeneratedCounts run(int64_t n) {
    db_.exec("BEGIN");
    setup();
    dates_.resize(static_cast<size_t>(n));
    // Dates lie 37 seconds apart and are then shuffled, so insertion order does not follow time.
    for (int64_t i = 0; i < n; ++i) dates_[static_cast<size_t>(i)] = kBaseDate + i * 37'000'000'000LL;
    std::shuffle(dates_.begin(), dates_.end(), rng_);
    for (int64_t i = 0; i < n; ++i) add(i);
    db_.exec("COMMIT");
    return counts_;
  }

 private:
  // n must not be zero, because of the modulo; callers that pass a row index rule out 0 first.
  uint64_t pick(uint64_t n) { return rng_() % n; }
  bool chance(uint64_t percent) { return pick(100) < percent; }

  // The cells of `r` whose columns `table` has.
  Row present(const std::string& table, Row r) {
    Row kept;
    const auto& names = columns_[table];
    for (auto& cell : r)
      if (names.count(cv_core::ascii::lowered(cell.first))) kept.push_back(std::move(cell));
    return kept;
  }

  void setup() {
    const char* addresses[] = {"+15551230001", "+15551230002", "Anna.Berg@Example.com",
                               "+447700900123", "bob@example.org", "+15551230006",
                               "carol@example.net", "+15551230008", "+15551230009",
                               "dave@example.com", "+15551230011", "+15551230012"};
    for (const char* a : addresses)
      handles_.push_back(db_.add_handle(a, chance(70) ? "iMessage" : "SMS"));
    for (int k = 0; k < 8; ++k) {
      std::vector<int64_t> members;
      // Chat 0 gets no members, chats 3 and 6 get four, and the others one. Steps of 5 through 12
      // handles do not repeat within a chat: chat 3 takes indexes 3, 8, 1 and 6.
      size_t count = k == 0 ? 0 : (k % 3 == 0 ? 4 : 1);
      for (size_t m = 0; m < count; ++m) members.push_back(handles_[(k + m * 5) % handles_.size()]);
      Row extra;
      if (k == 0) extra.emplace_back("style", 43);
      if (k == 3) extra.emplace_back("display_name", "Family");
      chats_.push_back(db_.add_chat("chat" + std::to_string(k), members, extra));
    }
  }

  int64_t date_of(int64_t i) {
    // A few rows share their date exactly with another row.
    if (i > 0 && chance(3)) return dates_[pick(static_cast<size_t>(i))];
    return dates_[static_cast<size_t>(i)];
  }

  std::string some_guid(int64_t i) {
    if (i == 0 || chance(10)) return "G-missing-" + std::to_string(pick(1000));
    return "G" + std::to_string(pick(static_cast<uint64_t>(i)));
  }

  std::string some_text(int64_t i) {
    static const char* const kWords[] = {"lunch", "tomorrow", "okay", "see", "you", "at",
                                         "the",   "station", "caf\xC3\xA9", "\xF0\x9F\x98\x80",
                                         "great", "thanks"};
    std::string t;
    size_t words = 2 + pick(9);
    for (size_t w = 0; w < words; ++w) {
      if (w) t += ' ';
      t += kWords[pick(std::size(kWords))];
    }
    if (chance(5)) t += " #" + std::to_string(i);
    return t;
  }

  // A text with its attributed body: one plain run, sometimes a link, a
  // mention or a file-transfer run after it.
  void with_body(Row& r, const std::string& text, const std::vector<std::string>& attachment_guids) {
    std::vector<Run> runs;
    std::string full = text;
    runs.push_back({utf16_length(text), {}, 0});
    if (chance(8)) {
      // The leading space belongs to the visible run, and substr(1) keeps it out of the attribute
      // value.
      std::string link = " https://example.com/" + std::to_string(pick(100));
      full += link;
      runs.push_back({utf16_length(link), {{"__kIMLinkAttributeName", link.substr(1)}}, 0});
    }
    if (chance(6)) {
      std::string mention = chance(50) ? " anna.berg@example.com" : " +15551230002";
      full += mention;
      runs.push_back({utf16_length(mention), {{"__kIMMentionConfirmedMention", mention.substr(1)}}, 1});
    }
    for (const auto& g : attachment_guids) {
      // U+FFFC stands in the text for each attachment and is one UTF-16 unit. The part is the
      // number of runs so far: 1 after plain text alone, 2 when a link came before.
      full += "\xEF\xBF\xBC";
      runs.push_back({1, {{"__kIMFileTransferGUIDAttributeName", g}}, static_cast<int64_t>(runs.size())});
    }
    if (chance(4)) runs.back().strings.push_back({"__kIMTextBoldAttributeName", "1"});
    r.emplace_back("attributedBody", Blob{attributed(full, runs)});
    // In about three rows of a hundred the text column keeps the text without the additions, so it
    // can differ from the body.
    if (chance(97)) {
      for (auto& [name, value] : r)
        if (name == "text") value = full;
    }
  }

  void add(int64_t i) {
    const int64_t date = date_of(i);
    const int64_t handle = handles_[pick(handles_.size())];
    const uint64_t roll = pick(100);
    std::vector<std::string> attachment_guids;
    Row r;
    // The roll is compared with rising limits, so a branch's share is the gap to the limit before
    // it: 45 in 100 here, 8 for the next. Changing one limit also shifts the share of the branch
    // after it.
    if (roll < 45) {
      std::string text = some_text(i);
      r = chance(40) ? rows::sent(text, date, chance(50) ? " me@example.com" : "+15550000000")
                     : rows::received(text, date, handle);
      if (chance(6)) {
        size_t n = 1 + pick(3);
        for (size_t k = 0; k < n; ++k)
          attachment_guids.push_back("ATT-G" + std::to_string(i) + "-" + std::to_string(k));
      }
      with_body(r, text, attachment_guids);
    } else if (roll < 53) {
      r = rows::received(chance(10) ? "   " : some_text(i), date, chance(5) ? 999 : handle);
    } else if (roll < 63) {
      static const int64_t kTypes[] = {2000, 2001, 2002, 2003, 2004, 2005, 2006,
                                       2007, 2008, 3000, 3001, 3006, 3999};
      int64_t type = kTypes[pick(std::size(kTypes))];
      // Only types that leave 6 modulo 1000, here 2006 and 3006, can carry an emoji.
      r = rows::tapback(type, some_guid(i), date, handle,
                        (type % 1000 == 6 && chance(70)) ? "\xF0\x9F\x91\x8D" : "");
      if (chance(10)) r = rows::with(r, {{"associated_message_guid", "bp:" + some_guid(i)}});
    } else if (roll < 70) {
      std::string text = some_text(i);
      r = rows::reply(text, date, handle, some_guid(i), chance(80) ? "0:0:5" : "x:1");
      with_body(r, text, {});
    } else if (roll < 73) {
      r = rows::group_event(1 + static_cast<int64_t>(pick(3)), static_cast<int64_t>(pick(3)),
                            date, chance(50) ? handle : 0, chance(40) ? "New name" : "");
    } else if (roll < 76) {
      r = rows::app_message(chance(50) ? "com.apple.messages.URLBalloonProvider"
                                       : "com.example.game",
                            date, handle);
    } else if (roll < 78) {
      r = rows::audio(date, handle);
    } else if (roll < 81) {
      using namespace plist;
      std::string old_text = some_text(i);
      // The history holds the old text as an encoded body with a time, followed by an entry with a
      // bare string and no time.
      Node rev = dict({{"t", data(attributed(old_text, {{utf16_length(old_text), {}, 0}}))},
                       {"d", real(7.0e8 + static_cast<double>(pick(1000)))}});
      Node info = dict({{"ec", dict({{"0", array({rev, dict({{"t", str("plain")}})})}})},
                        {"ep", array({integer(0)})}});
      r = rows::edited(some_text(i), date, date + 60'000'000'000LL, Blob{binary(info)});
    } else if (roll < 83) {
      r = rows::unsent(date, date + 1'000'000'000LL);
    } else if (roll < 85) {
      r = rows::received(some_text(i), date, handle);
      r.emplace_back("attributedBody", blob(chance(50) ? "not a typedstream" : "\x04\x0bstreamtyped"));
    } else if (roll < 87) {
      std::string text = some_text(i);
      r = rows::received(text, date, handle);
      // with_body usually copies the longer text into the text column, so the loop below puts the
      // shorter one back and the two disagree.
      with_body(r, text + " (edited)", {});
      for (auto& [name, value] : r)
        if (name == "text") value = text;
    } else {
      r = rows::sent(some_text(i), date);
      r.emplace_back("date_delivered", chance(50) ? date + 2'000'000'000LL : 0);
      r.emplace_back("date_read", chance(30) ? -5 : date + 9'000'000'000LL);
    }

    // After the first eleven rows, about 2 in 100 take the GUID of a lower index: row 50 may
    // become "G7".
    std::string guid = (i > 10 && chance(2)) ? "G" + std::to_string(pick(static_cast<uint64_t>(i)))
                                             : "G" + std::to_string(i);
    r = rows::with(r, {{"guid", guid}});
    Row kept = present("message", std::move(r));

    // One roll picks the join case. 0, 1 and 2 leave the message without a chat at insertion; 0
    // then links it to chat 99999, and 1 marks it recently deleted if that table exists. 5 adds a
    // second link, and 6 marks a message that still has its chat.
    const uint64_t join = pick(100);
    std::optional<int64_t> chat;
    if (join >= 3) chat = chats_[pick(chats_.size())];
    int64_t id = db_.add_message(kept, chat);
    ++counts_.messages;
    if (join == 0) db_.join_chat_message(99'999, id);  // a chat that does not exist
    const bool deleted_table = !columns_["chat_recoverable_message_join"].empty();
    if (join == 1 && deleted_table) db_.mark_recently_deleted(chats_[1], id);
    if (join == 5) db_.join_chat_message(chats_[2], id);  // a second chat
    if (join == 6 && deleted_table) db_.mark_recently_deleted(chats_[0], id);

    for (const auto& g : attachment_guids) {
      bool sticker = chance(5);
      Row a = {{"guid", g},
               {"filename", "~/Library/Messages/Attachments/" + g + ".jpg"},
               {"transfer_name", g + ".jpg"},
               {"mime_type", "image/jpeg"},
               {"uti", "public.jpeg"},
               {"total_bytes", static_cast<int64_t>(1000 + pick(100000))},
               {"transfer_state", 5}};
      if (sticker) a.emplace_back("is_sticker", 1);
      db_.add_attachment(present("attachment", std::move(a)), id);
      ++counts_.attachments;
    }
  }

  ChatDb& db_;
  std::mt19937_64 rng_;
  std::map<std::string, std::set<std::string>> columns_;
  std::vector<int64_t> handles_;
  std::vector<int64_t> chats_;
  std::vector<int64_t> dates_;
  GeneratedCounts counts_;
};

}  // namespace

// messages must not be negative, as it becomes a vector size; with 0 the handles and chats are
// still written.
GeneratedCounts fill_generated(ChatDb& db, int64_t messages, uint64_t seed) {
  return Generator(db, seed).run(messages);
}

}  // namespace cv_testkit
