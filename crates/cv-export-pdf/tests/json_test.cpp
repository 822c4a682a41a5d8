/*
 * Compares the JSON that `to_json` writes for hand-made documents with the exact text, down to key
 * order and the lack of spaces. No archive or builder is involved, so a failure here points at the
 * writer itself. Small documents cover the full set of keys, a long one covers the joining of
 * pieces, and two tables cover string escapes and number formatting. Some results are also read by
 * a second JSON library, which guards against expected texts that are themselves malformed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "cv_export_pdf/view.hpp"

namespace {

using namespace cv_export_pdf::view;

// Makes a list of one text segment without a language. Such a segment is written as `["t","..."]`;
// the third element appears when a language is set, as for the Hebrew quote below.
Segs t(std::string s) { return {Seg{Seg::kText, std::move(s)}}; }

// Absent values are still written: an unset optional becomes `null` and an empty list `[]`, so a
// reader finds the same keys in every document.
TEST(TranscriptJson, EmptyDocWritesEveryKeyCompactly) {
  Doc doc;
  doc.meta.title = "Messages";
  EXPECT_EQ(to_json(doc), R"({"meta":{"title":"Messages","footer_left":[],"footer_right":[]},)"
                          R"("cover":{"title":[],"subtitle":[],"note":null,"sections":[]},"groups":[]})");
}

// A document that touches every record once, written out key by key.
TEST(TranscriptJson, EveryRecordInKeyOrder) {
  Doc doc;
  doc.meta = {"T", t("L"), t("R")};
  doc.cover.title = t("T");
  doc.cover.subtitle = t("S");
  doc.cover.note = Row{t("Note"), t("n")};
  doc.cover.sections.push_back(Section{t("H"), {Row{t("a"), t("b")}}});

  Group g;
  g.heading = GroupHeading{t("Ann"), t("line")};
  g.footer_left = t("F");
  g.items.push_back(DayItem{t("Monday")});

  // Fills every optional part of a message, while `bare` below leaves them out; together they show
  // both forms of each key.
  MessageView full;
  full.header = {Span{"m", t("12:00 ")}, Span{"b", t("Me")}, Span{"", t(" via SMS")}};
  full.meta = t("Sent");
  full.reply = ReplyView{t("Reply"), Segs{Seg{Seg::kText, "ש", "he"}}, Dir::Rtl};
  full.labels = {t("[sticker]")};
  full.body = {Span{"bi", t("x")}};
  // Just the body direction is changed. `unsent_dir` keeps its default, so the expected text has
  // "rtl" for one and "ltr" for the other.
  full.dir = Dir::Rtl;
  full.effects = t("[text effect: loud]");
  full.attachments = {ImageAttachment{"/att/0.jpg", 144.0f, 108.0f, t("c"), "Photo c.jpg"}, LineAttachment{t("gone")}};
  full.edits = EditsView{t("Edited"), {t("v1"), t("v2")}, {Dir::Ltr, Dir::Rtl}};
  full.unsent = t("[message unsent]");
  full.reactions = {ReactionView{t("Loved"), {LineAttachment{t("s")}}}};
  g.items.push_back(full);

  MessageView bare;
  bare.header = {Span{"m", {}}, Span{"b", {}}, Span{"", {}}};
  // A reply may have a head but no quote, which gives `"quote":null` and not an empty list.
  bare.reply = ReplyView{t("gone"), std::nullopt};
  g.items.push_back(bare);

  g.items.push_back(EventItem{t("09:00"), t("Ann joined"), {}});
  doc.groups.push_back(g);
  // An empty second group shows the comma between groups and a `null` heading.
  doc.groups.push_back(Group{});

  const std::string expected =
      R"({"meta":{"title":"T","footer_left":[["t","L"]],"footer_right":[["t","R"]]},)"
      R"("cover":{"title":[["t","T"]],"subtitle":[["t","S"]],)"
      R"("note":{"label":[["t","Note"]],"value":[["t","n"]]},)"
      R"("sections":[{"heading":[["t","H"]],"rows":[{"label":[["t","a"]],"value":[["t","b"]]}]}]},)"
      R"("groups":[{"heading":{"name":[["t","Ann"]],"line":[["t","line"]]},)"
      R"("footer_left":[["t","F"]],"items":[)"
      R"({"k":"day","label":[["t","Monday"]]},)"
      R"({"k":"msg","header":[{"st":"m","g":[["t","12:00 "]]},{"st":"b","g":[["t","Me"]]},)"
      R"({"st":"","g":[["t"," via SMS"]]}],"meta":[["t","Sent"]],)"
      R"("reply":{"head":[["t","Reply"]],"quote":[["t","ש","he"]],"dir":"rtl"},"labels":[[["t","[sticker]"]]],)"
      R"("body":[{"st":"bi","g":[["t","x"]]}],"effects":[["t","[text effect: loud]"]],)"
      R"("attachments":[{"k":"img","path":"/att/0.jpg","w":144,"h":108,"caption":[["t","c"]],"alt":"Photo c.jpg"},)"
      R"({"k":"line","text":[["t","gone"]]}],)"
      R"("edits":{"head":[["t","Edited"]],"revisions":[[["t","v1"]],[["t","v2"]]],"dirs":["ltr","rtl"]},)"
      R"("unsent":[["t","[message unsent]"]],)"
      R"("reactions":[{"line":[["t","Loved"]],"attachments":[{"k":"line","text":[["t","s"]]}]}],)"
      R"("dir":"rtl","unsent_dir":"ltr"},)"
      R"({"k":"msg","header":[{"st":"m","g":[]},{"st":"b","g":[]},{"st":"","g":[]}],"meta":[],)"
      R"("reply":{"head":[["t","gone"]],"quote":null,"dir":"ltr"},"labels":[],"body":[],"effects":null,)"
      R"("attachments":[],"edits":null,"unsent":null,"reactions":[],"dir":"ltr","unsent_dir":"ltr"},)"
      R"({"k":"event","time":[["t","09:00"]],"text":[["t","Ann joined"]],"attachments":[]}]},)"
      R"({"heading":null,"footer_left":[],"items":[]}]})";
  EXPECT_EQ(to_json(doc), expected);
  // Checks the literal itself, since a bracket missing from both sides would pass the comparison
  // above.
  EXPECT_TRUE(nlohmann::json::accept(expected));
}

// Long groups are written in pieces on several threads: each item must land
// in its place, with nothing left over between them.
TEST(TranscriptJson, LongGroupsKeepTheirItemsInOrder) {
  Doc doc;
  std::string expected = R"({"meta":{"title":"","footer_left":[],"footer_right":[]},)"
                         R"("cover":{"title":[],"subtitle":[],"note":null,"sections":[]},"groups":[)";
  // Lengths are mixed on purpose: an empty group between long ones and a group of one item must
  // not gain or lose a comma.
  for (size_t n : {600u, 0u, 257u, 1u}) {
    Group g;
    g.footer_left = t(std::to_string(n));
    // Reads `doc.groups` to decide on the comma, so it must run before the group is added at the
    // end of the loop.
    expected += std::string(doc.groups.empty() ? "" : ",") + R"({"heading":null,"footer_left":[["t",")" +
                std::to_string(n) + R"("]],"items":[)";
    for (size_t i = 0; i < n; ++i) {
      // Escapes change the length of some items.
      std::string label = i % 7 == 0 ? "\"" + std::to_string(i) + "\"\n" : std::to_string(i);
      std::string escaped = i % 7 == 0 ? "\\\"" + std::to_string(i) + "\\\"\\n" : label;
      g.items.push_back(DayItem{t(label)});
      // The comma goes before each item except the first. Item 7 has a four-character label that
      // takes seven characters once escaped, so pieces cannot be placed by assuming equal lengths.
      expected += std::string(i ? "," : "") + R"({"k":"day","label":[["t",")" + escaped + R"("]]})";
    }
    expected += "]}";
    doc.groups.push_back(std::move(g));
  }
  expected += "]}";
  EXPECT_EQ(to_json(doc), expected);
}

// Quotes, backslashes and control characters are escaped, with the short forms where JSON has
// them. The slash, 0x7F and bytes of UTF-8 sequences pass through unchanged.
TEST(TranscriptJson, StringEscapes) {
  struct Case {
    // `in` must be a string with a length: the case with the NUL is built from four explicit
    // bytes, as a plain literal would end before it.
    std::string in, out;
  } cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"l1\nl2\tx\r\b\f", R"("l1\nl2\tx\r\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("nul\0", 4), R"("nul\u0000")"},
      {"/\x7f", "\"/\x7f\""},
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x98\x80", "\"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    Doc doc;
    doc.meta.title = c.in;
    std::string json = to_json(doc);
    std::string prefix = R"({"meta":{"title":)";
    ASSERT_EQ(json.rfind(prefix, 0), 0u);
    // Cuts out as many characters as expected right after the key. The expected text includes both
    // quotes, so a value that runs on is caught too.
    EXPECT_EQ(json.substr(prefix.size(), c.out.size()), c.out) << c.out;
    EXPECT_EQ(nlohmann::json::parse(json)["meta"]["title"].get<std::string>(), c.in);
  }
}

// A float is written with the fewest digits that still give the same float: 0.1f is "0.1", not the
// longer expansion it has as a double. Infinity and NaN have no JSON form and become `null`.
TEST(TranscriptJson, SizesAreShortestNumbersOrNull) {
  struct Case {
    float v;
    const char* out;
  } cases[] = {
      {144.0f, "144"},           {0.1f, "0.1"},
      {33.333332f, "33.333332"}, {std::numeric_limits<float>::infinity(), "null"},
      {std::nanf(""), "null"},
  };
  for (const auto& c : cases) {
    Group g;
    MessageView m;
    m.attachments = {ImageAttachment{"/att/1.png", c.v, 1.0f, {}, {}}};
    g.items.push_back(m);
    Doc doc;
    doc.groups.push_back(g);
    std::string json = to_json(doc);
    // The height that follows is part of the search, so the number has to end where expected:
    // "144" would not match "144.0".
    std::string want = std::string(R"("w":)") + c.out + R"(,"h":1,)";
    EXPECT_NE(json.find(want), std::string::npos) << json;
  }
}

}  // namespace
