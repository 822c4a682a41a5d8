/*
 * Builds a chat archive from seeded arithmetic, with no clock or system randomness. The message
 * loop makes a fresh generator for each index and decides sender, reply, reaction, edits and
 * attachment from it, while every text comes from a second generator inside the sentence builder,
 * so a change to how texts are made leaves those decisions alone. Within one generator each draw
 * moves the state, so adding, removing or reordering a draw changes the choices after it. The word
 * list is split on first use and then kept between calls.
 */
#include "synthetic_transcript.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "cv_testkit/archive_builder.hpp"

namespace cv_export_pdf::synthetic {
namespace {

using cv_testkit::ArchiveBuilder;

// Split at white space, so the space that ends each literal matters: without it the last word of
// one line would join the first of the next. Words listed twice, such as "call" and "after", stay
// twice and are drawn about twice as often.
constexpr const char* kVocabulary =
    "the be to of and a in that have it for not on with he as you do at this but his by from they we say her she "
    "or an will my one all would there their what so up out if about who get which go me when make can like time "
    "no just him know take people into year your good some could them see other than then now look only come its "
    "over think also back after use two how our work first well way even new want because any these give day most "
    "us is are was were been has had did said got going really maybe sure okay yes yeah thanks thank please sorry "
    "tomorrow tonight today yesterday morning afternoon evening night weekend week month later soon early late "
    "coffee dinner lunch breakfast pizza tea wine beer cake bread groceries milk eggs market store shop restaurant "
    "train bus car taxi flight airport station bike walk drive park traffic delayed cancelled platform ticket "
    "meeting call phone message email text photo picture video link file document slides draft report budget "
    "project deadline office desk laptop screen printer password update version install download upload "
    "mom dad sister brother kids baby family friend friends cousin aunt uncle grandma grandpa neighbour dog cat "
    "home house flat kitchen garden room door window keys rent move boxes furniture sofa bed table chair lamp "
    "happy sad tired busy free sick better worse great fine awesome terrible funny weird crazy nice lovely cute "
    "birthday party wedding holiday vacation trip beach mountain hike swim run gym yoga football match game score "
    "movie film show series episode book chapter song album concert tickets band music podcast news article "
    "rain snow sun cold hot warm windy cloudy weather forecast umbrella jacket shoes shirt dress hat bag "
    "remember forget forgot bring brought send sent pick drop leave left arrive arrived wait waiting meet met "
    "call called ask asked tell told buy bought pay paid cook cooked clean cleaned fix fixed book booked "
    "start started finish finished open closed ready done almost already still again never always sometimes "
    "here where everywhere somewhere inside outside upstairs downstairs near far around between before after "
    "honestly definitely probably actually literally basically totally exactly anyway otherwise instead";

const char* kNames[] = {"Ann",  "Ben",   "Chloé", "Dmitri", "Eitan", "Fatima", "George", "Hana",   "Iris",  "Jonas",
                        "Kofi", "Layla", "Marco", "Noa",    "Oskar", "Priya",  "Quinn",  "Rafael", "Sofia", "Tomás"};
const char* kLinks[] = {"https://maps.example.com/place/harbour-cafe", "https://news.example.org/2024/03/article",
                        "www.example.net/tickets?id=4471", "https://photos.example.com/share/Xk29qLm"};
const char* kHebrew[] = {"שלום", "תודה", "מחר", "בבוקר", "אני", "בדרך", "הביתה", "נתראה"};
const char* kArabic[] = {"مرحبا", "شكرا", "غدا", "صباح", "الخير", "أنا", "في", "الطريق"};
// Several entries are more than one code point: a skin tone, a variation selector, a family held
// together by joiners.
const char* kEmoji[] = {"😀", "😂", "👍🏽", "❤️", "🎉", "🙏", "😅", "🚆", "☕", "👨‍👩‍👧"};
const char* kPunct[] = {",", ".", "!", "?", ";", ":", "…"};

// splitmix64: small, fast and the same everywhere.
struct Rng {
  uint64_t s;
  // The state moves by a fixed odd step, wrapping at 64 bits, and the shifts and multiplications
  // mix only the returned copy.
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1. n must not be 0, as the remainder would divide by zero; callers pass
  // list sizes or counts of at least 1.
  size_t below(size_t n) { return size_t(next() % n); }
};

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    std::istringstream in(kVocabulary);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  }();
  return words;
}

// N comes from the array itself, so a list can grow without a change here, but a new length
// changes what the same draws pick.
template <size_t N>
const char* pick(Rng& rng, const char* (&list)[N]) {
  return list[rng.below(N)];
}

std::string sentence(uint64_t seed) {
  Rng rng{seed};
  const auto& words = vocabulary();
  size_t n = 1 + rng.below(40);
  // This and the next two draws are made even when the sentence stays in Latin script, so the
  // words that follow start from the same state either way.
  bool rtl = rng.below(12) == 0;
  bool hebrew = rng.below(2) == 0;
  size_t rtl_at = rng.below(n);
  std::string s;
  for (size_t w = 0; w < n; ++w) {
    if (w) s += ' ';
    // Out of 100: 0 to 3 give a name, 4 to 6 a number, time or price, 7 a link one time in three,
    // and the rest a vocabulary word.
    size_t kind = rng.below(100);
    if (rtl && w == rtl_at) {
      // Two to four words stand in for one, so a text planned at 40 words can reach 43.
      size_t k = 2 + rng.below(3);
      for (size_t j = 0; j < k; ++j) {
        if (j) s += ' ';
        s += hebrew ? pick(rng, kHebrew) : pick(rng, kArabic);
      }
    } else if (kind < 4) {
      s += pick(rng, kNames);
    } else if (kind < 7) {
      switch (rng.below(3)) {
        case 0:
          s += std::to_string(rng.below(1000));
          break;
        case 1:
          s += fmt::format("{}:{:02}", 1 + rng.below(12), rng.below(60));
          break;
        default:
          s += fmt::format("${}.{:02}", rng.below(200), rng.below(100));
          break;
      }
    } else if (kind == 7 && rng.below(3) == 0) {
      s += pick(rng, kLinks);
    } else {
      std::string word = words[rng.below(words.size())];
      // The cast keeps the argument in the range toupper accepts. Only a vocabulary word is
      // capitalised, in a copy, since the list is shared.
      if (w == 0) word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
      s += word;
    }
    // The last word is left out because the closing mark is added after the loop.
    if (w + 1 < n && rng.below(9) == 0) s += pick(rng, kPunct);
  }
  s += rng.below(4) ? "." : pick(rng, kPunct);
  if (rng.below(10) == 0) s += std::string(" ") + pick(rng, kEmoji);
  return s;
}

// The first twenty bytes or so of a text, cut between characters, as the
// text of a reaction row quotes its message.
std::string opening(const std::string& text) {
  // Starts at 20 bytes and moves past UTF-8 continuation bytes: if a two-byte letter fills bytes
  // 19 and 20, the cut moves to 21. Shorter texts come back whole.
  size_t n = std::min<size_t>(20, text.size());
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return text.substr(0, n);
}

}  // namespace

cv_model::Archive transcript(int messages) {
  using cv_model::Sender;
  ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  auto& c = b.conversation(10, {}, {1});
  c.service_name = "iMessage";
  // Counts the chat messages alone, not the reaction rows added below.
  c.message_count = uint64_t(messages);
  auto start = cv_testkit::utc(2024, 1, 1, 8);
  // In nanoseconds. Message 41 falls on day 1, slot 1: 2 January at 08:18. The last slot of a day,
  // 39, is at 19:42.
  const int64_t kMinute = 60'000'000'000;
  // With 100 messages the ids 1000 to 1099 are taken and this starts at 1100. Reactions and
  // attachments draw from the same counter, so their ids never meet.
  int64_t row = 1000 + int64_t(messages);  // reaction rows and attachments after the messages
  for (int i = 0; i < messages; ++i) {
    Rng rng{uint64_t(i) * 7919 + 17};
    // Forty messages a day, eighteen minutes apart.
    auto at = cv_core::UtcInstant::from_unix_nanos(*start.unix_nanos() + int64_t(i / 40) * 1440 * kMinute +
                                                   int64_t(i % 40) * 18 * kMinute);
    // Bodies use odd seeds and earlier wordings even ones (7 and 8 for message 3), so no two texts
    // share a seed.
    auto& m = b.message(1000 + i, 10, at, sentence(uint64_t(i) * 2 + 1));
    bool from_ann = rng.below(2) == 0;
    if (from_ann) {
      m.sender = Sender::of_handle(cv_model::HandleId(1));
      m.incoming = true;
    } else {
      m.incoming = false;
    }
    if (i > 0 && rng.below(10) == 0) {
      // Reaches back at most 20 messages and never before the first: for message 5 the draw is 0
      // to 4 and the target 4 down to 0.
      int target = i - 1 - int(rng.below(size_t(std::min(i, 20))));
      m.reply = cv_model::ReplyLink{"m" + std::to_string(1000 + target), 0, cv_model::MessageId(1000 + target)};
    }
    if (rng.below(8) == 0) {
      // The reaction's own row, a minute later, from the other person, as
      // the reader keeps it beside the message it points at.
      auto when = cv_core::UtcInstant::from_unix_nanos(*at.unix_nanos() + kMinute);
      int64_t id = row++;
      auto& r_row = b.message(id, 10, when, "Loved “" + opening(m.body.text.value_or("")) + "”");
      r_row.kind = cv_model::MessageKind::of(cv_model::MessageKind::Reaction);
      if (!from_ann) {
        r_row.sender = Sender::of_handle(cv_model::HandleId(1));
        r_row.incoming = true;
      } else {
        r_row.incoming = false;
      }
      cv_model::Reaction r;
      // The same id as the row above, which ties the two records of one reaction together.
      r.id = cv_model::MessageId(id);
      r.sender = r_row.sender;
      r.kind = rng.below(3) ? cv_model::ReactionKind::of(cv_model::ReactionKind::Love)
                            : cv_model::ReactionKind::of_emoji(pick(rng, kEmoji));
      r.date = cv_testkit::stamp(when);
      m.reactions.push_back(r);
    }
    if (rng.below(25) == 0) {
      m.edited = cv_testkit::stamp(at);
      m.edits.push_back(cv_model::EditRevision{std::nullopt, at, sentence(uint64_t(i) * 2 + 2)});
      // The last revision repeats the current body; the older wording comes before it.
      m.edits.push_back(cv_model::EditRevision{std::nullopt, at, m.body.text});
    }
    if (rng.below(20) == 0) {
      int64_t id = row++;
      bool picture = rng.below(2) == 0;
      auto status = rng.below(3) ? cv_model::FileStatus::Missing : cv_model::FileStatus::NotDownloaded;
      // Picture numbers wrap at 10,000, so message 12345 gets IMG_2345.HEIC.
      auto& a =
          b.attachment(id, status, picture ? fmt::format("IMG_{:04}.HEIC", i % 10000) : fmt::format("notes-{}.pdf", i));
      // The folder is the index modulo 256 in hex: message 300 goes under 2c/300.
      a.filename = fmt::format("~/Library/Messages/Attachments/{:02x}/{}/file", i % 256, i);
      a.mime_type = picture ? "image/heic" : "application/pdf";
      a.total_bytes = 20'000 + rng.below(3'000'000);
      m.attachments.push_back(a.id);
    }
  }
  // A fixed instant instead of the current time, so that it does not differ between runs.
  b.base().source.snapshot_taken_at = start;
  return b.build();
}

}  // namespace cv_export_pdf::synthetic
