/*
 * Checks how edit history and retracted parts are read from a message's summary property list, and
 * how the property list reader beneath it treats odd or broken input. Most summary tests build a
 * small tree of nodes and pass it through parse_both_forms, which writes it as binary and as XML
 * and demands the same result from both. The expected values then cover the order of the edits,
 * their texts and dates, and what is counted but not decoded. The last tests call the reader
 * directly, partly with bytes put together by hand, because a well-behaved writer would not
 * produce them.
 */
#include "cv_messages/summary.hpp"

#include <gtest/gtest.h>

#include "bodies.hpp"
#include "cv_testkit/plist_bytes.hpp"
#include "plist.hpp"

namespace pl = cv_testkit::plist;
using cv_messages::summary::parse_summary_info;
using cv_messages::summary::SummaryInfo;

namespace {

// One revision of a message part. The parser looks at "t" for the text and "d" for the date, and
// either may be absent.
pl::Node rev(std::vector<pl::Node::Entry> fields) { return pl::dict(std::move(fields)); }

// Compares the fields one by one, so a difference between the two forms shows which field it is
// in. If either form fails to parse, the failure is recorded and an empty result is returned, so
// the caller's checks run on a valid object.
SummaryInfo parse_both_forms(const pl::Node& root) {
  auto bin = parse_summary_info(pl::binary(root));
  EXPECT_TRUE(bin.ok()) << (bin.ok() ? "" : bin.error());
  auto xml = parse_summary_info(pl::xml_bytes(root));
  EXPECT_TRUE(xml.ok()) << (xml.ok() ? "" : xml.error());
  if (!bin.ok() || !xml.ok()) return {};
  EXPECT_EQ(bin->keys, xml->keys);
  EXPECT_EQ(bin->edits, xml->edits);
  EXPECT_EQ(bin->retracted_part_count, xml->retracted_part_count);
  EXPECT_EQ(bin->undecoded_text_count, xml->undecoded_text_count);
  return std::move(bin).value();
}

std::vector<std::string> texts(const SummaryInfo& info) {
  std::vector<std::string> out;
  for (const auto& e : info.edits) out.push_back(e.text.value_or("<none>"));
  return out;
}

}  // namespace

TEST(SummaryInfo, OrdersPartsNumericallyThenBytewiseAndKeepsStoredOrderOnTies) {
  // The text of each part repeats its key, so the order of the texts is the order of the parts.
  auto part = [](const char* text) { return pl::array({rev({{"t", pl::str(text)}})}); };
  auto root = pl::dict({
      {"ec", pl::dict({{"10", part("10")},
                       {"2", part("2")},
                       {"b", part("b")},
                       {" 3", part(" 3")},
                       {"a", part("a")},
                       {"1", part("1")},
                       {"+1", part("+1")},
                       {"-1", part("-1")}})},
      {"otr", pl::boolean(true)},
  });
  SummaryInfo info = parse_both_forms(root);
  // Keys that read as a number from zero up come first, by value: "10" follows "2", and " 3"
  // counts as 3. "1" and "+1" are both 1 and keep their stored order. "-1" is not accepted as a
  // part number, so it sorts by bytes with the letters, where "-" comes before "a".
  EXPECT_EQ(texts(info), (std::vector<std::string>{"1", "+1", "2", " 3", "10", "-1", "a", "b"}));
  EXPECT_EQ(info.keys, (std::vector<std::string>{"ec", "otr"}));
}

TEST(SummaryInfo, RevisionTextsAndDates) {
  // Turns a date counted from 2001 into a UTC instant by adding 978307200, the Unix time of
  // 2001-01-01. The check below ties the sum to a calendar date, so the expected values do not
  // rest on the code under test.
  auto seconds_2023 = [](double v) {
    return cv_core::UtcInstant::from_unix(978307200 + static_cast<int64_t>(v));
  };
  auto at_700m = cv_core::UtcInstant::from_civil(2023, 3, 8, 20, 26, 40);
  ASSERT_EQ(seconds_2023(7.0e8), at_700m);

  auto root = pl::dict(
      {{"ec", pl::dict({{"0", pl::array({
                                  rev({{"t", pl::str("hello")}}),
                                  rev({{"d", pl::real(7.0e8)}}),
                                  rev({{"d", pl::real(7.0e17)}}),  // nanoseconds
                                  rev({{"d", pl::date(7.0e8)}}),
                                  rev({{"d", pl::integer(700000000)}}),
                                  rev({{"d", pl::integer(-5)}}),
                                  rev({{"d", pl::real(0)}}),
                                  rev({{"d", pl::real(3124137600.0)}}),  // 2100-01-01: out of range
                                  rev({{"d", pl::real(3124137599.0)}}),
                                  rev({{"d", pl::real(3.0e18)}}),  // nanoseconds, 2096
                                  rev({{"d", pl::integer(static_cast<__int128>(UINT64_MAX))}}),
                                  rev({{"d", pl::integer(-(static_cast<__int128>(1)
                                                           << 70))}}),  // fits neither range
                                  rev({{"t", pl::str("")}, {"d", pl::str("yesterday")}}),
                                  rev({{"x", pl::integer(1)}}),  // neither: no revision
                                  pl::str("not a dictionary"),
                              })},
                        {"1", pl::str("not an array")}})}});
  SummaryInfo info = parse_both_forms(root);
  // Part "0" has fifteen entries, and three give no revision: the integer beyond 64 bits, the
  // dictionary with neither field and the plain string. Part "1" is no array and adds nothing,
  // which leaves twelve. The indexes below count the remaining revisions, so they shift past the
  // dropped integer.
  ASSERT_EQ(info.edits.size(), 12u);
  const auto& e = info.edits;
  EXPECT_EQ(e[0].text, "hello");
  EXPECT_FALSE(e[0].date_raw);
  EXPECT_FALSE(e[0].date_utc);
  // The same moment stored as a real, a date and an integer must give the same raw value and the
  // same instant.
  for (int i : {1, 3, 4}) {
    EXPECT_EQ(e[i].date_raw, 7.0e8) << i;
    EXPECT_EQ(e[i].date_utc, at_700m) << i;
    EXPECT_FALSE(e[i].text) << i;
  }
  // The raw value stays as stored, while the instant is worked out from its size: 7.0e17 is taken
  // as nanoseconds and comes to 7.0e8 seconds.
  EXPECT_EQ(e[2].date_raw, 7.0e17);
  EXPECT_EQ(e[2].date_utc, at_700m);
  // A negative date, zero and the first second of 2100 keep their raw value but give no instant.
  // The limit is exclusive: one second less, in e[8], is still accepted.
  for (int i : {5, 6, 7}) {
    EXPECT_TRUE(e[i].date_raw) << i;
    EXPECT_FALSE(e[i].date_utc) << i;
  }
  EXPECT_EQ(e[5].date_raw, -5.0);
  EXPECT_EQ(e[8].date_utc, cv_core::UtcInstant::from_civil(2099, 12, 31, 23, 59, 59));
  EXPECT_EQ(e[9].date_utc->civil().year, 2096);
  // A double cannot hold this number exactly. The literal and the converted integer round to the
  // same value, so the comparison is exact all the same.
  EXPECT_EQ(e[10].date_raw, 18446744073709551615.0);
  EXPECT_FALSE(e[10].date_utc);
  // An empty text is still a text and is enough for a revision. The string given as its date is
  // ignored.
  EXPECT_EQ(e[11].text, "");  // the integer beyond 64 bits gave no revision at all
  EXPECT_FALSE(e[11].date_raw);
}

TEST(SummaryInfo, SubsecondDatesRoundToTheNearestNanosecond) {
  auto utc = cv_messages::summary::edit_date_utc(1.5);
  ASSERT_TRUE(utc);
  EXPECT_EQ(utc->unix_seconds(), 978307201);
  EXPECT_EQ(utc->subsec_nanos(), 500000000u);
  // Doubles of this size are 128 apart, so the last digits are lost before the function sees them.
  // That is why just the whole seconds are checked.
  utc = cv_messages::summary::edit_date_utc(700000000123456789.0);  // ns, beyond double precision
  ASSERT_TRUE(utc);
  EXPECT_EQ(utc->unix_seconds(), 978307200 + 700000000);
}

TEST(SummaryInfo, CountsUndecodableRevisionTexts) {
  std::vector<uint8_t> nested{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2};
  auto root = pl::dict(
      {{"ec", pl::dict({{"0", pl::array({
                                  rev({{"t", pl::data(nested)}, {"d", pl::real(7.0e8)}}),
                                  rev({{"t", pl::data(nested)}}),  // no revision, still counted
                                  rev({{"t", pl::data({0x01, 0x02, 0x03})}}),  // not a typedstream
                                  rev({{"t", pl::data(reader_test::attributed_body("first try"))}}),
                              })}})}});
  SummaryInfo info = parse_both_forms(root);
  // The first revision survives through its date, with no text. The next two have nothing left
  // once their text fails to decode, and the last one decodes. That makes two edits, while all
  // three failed texts are counted.
  ASSERT_EQ(info.edits.size(), 2u);
  EXPECT_EQ(info.edits[1].text, "first try");
  EXPECT_FALSE(info.edits[0].text);
  EXPECT_EQ(info.edits[0].date_raw, 7.0e8);
  EXPECT_EQ(info.undecoded_text_count, 3u);
}

TEST(SummaryInfo, RetractedPartsCountTheRpArray) {
  // Just the length of an array counts. The integer 3 is not taken as a count of three, and a
  // missing "rp" gives zero as well.
  struct Case {
    pl::Node rp;
    uint64_t want;
  } cases[] = {
      {pl::array({}), 0}, {pl::array({pl::integer(0), pl::integer(1)}), 2}, {pl::integer(3), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(parse_both_forms(pl::dict({{"rp", c.rp}})).retracted_part_count, c.want);
  EXPECT_EQ(parse_both_forms(pl::dict({})).retracted_part_count, 0u);
}

TEST(SummaryInfo, RefusesUnreadableBytesAndANonDictionaryRoot) {
  auto arr = pl::array({pl::integer(1)});
  EXPECT_EQ(parse_summary_info(pl::binary(arr)).error(), "root is not a dictionary");
  EXPECT_EQ(parse_summary_info(pl::xml_bytes(arr)).error(), "root is not a dictionary");
  std::vector<uint8_t> junk{'n', 'o', 'p', 'e'};
  EXPECT_FALSE(parse_summary_info(junk).ok());
  auto bin = pl::binary(pl::dict({{"rp", arr}}));
  // A binary property list is read from the fixed-size block at its end, so losing one byte shifts
  // each field in it.
  bin.resize(bin.size() - 1);
  EXPECT_FALSE(parse_summary_info(bin).ok());
}

// The reader below the summary: hostile binary lists must fail cleanly.
TEST(PlistReader, RefusesCyclesBadOffsetsAndExternalEntities) {
  namespace plist = cv_messages::plist;
  // An array (object 0) whose only element is itself.
  std::vector<uint8_t> cyc{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xA1, 0x00, 8};
  // The table at byte 10 holds 8, so object 0 starts at byte 8. There 0xA1 means an array with one
  // element, and the 0x00 after it is a reference to object 0, which is the array itself.
  cyc.insert(cyc.end(), {0, 0, 0, 0, 0, 0, 1, 1});   // offset and reference sizes
  cyc.insert(cyc.end(), {0, 0, 0, 0, 0, 0, 0, 1});   // one object
  cyc.insert(cyc.end(), {0, 0, 0, 0, 0, 0, 0, 0});   // the top is object 0
  cyc.insert(cyc.end(), {0, 0, 0, 0, 0, 0, 0, 10});  // offset table at byte 10
  auto r = plist::parse(cyc);
  ASSERT_FALSE(r.ok());
  // The text is checked too, so that the list is refused for its cycle and not for some slip in
  // the bytes above.
  EXPECT_NE(r.error().find("refers to itself"), std::string::npos);

  auto good = pl::binary(pl::dict({{"k", pl::str("v")}}));
  auto bad_table = good;
  // The last byte is the lowest one of the table's position. 0xFF puts the table at byte 255 or
  // later, far past the end of a list this small.
  bad_table[bad_table.size() - 1] = 0xFF;  // offset table beyond the data
  EXPECT_FALSE(plist::parse(bad_table).ok());

  // The entity names a local file. The parse as a whole must fail, not succeed with an empty or
  // filled-in value for k.
  std::string xxe =
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
      "<plist><dict><key>k</key><string>&e;</string></dict></plist>";
  EXPECT_FALSE(plist::parse(std::vector<uint8_t>(xxe.begin(), xxe.end())).ok());
}

TEST(PlistReader, ReadsWideIntegersAndNonAsciiStrings) {
  namespace plist = cv_messages::plist;
  // The numbers need different widths: 255 must not come back as -1, 70000 needs more than two
  // bytes, and the largest unsigned 64-bit value does not fit a signed one. The string mixes a
  // two-byte and a four-byte UTF-8 character, and the latter takes two units in the UTF-16 that
  // binary lists use.
  auto root =
      pl::array({pl::integer(-1), pl::integer(static_cast<__int128>(UINT64_MAX)), pl::integer(255),
                 pl::integer(70000), pl::str("h\xC3\xA9 \xF0\x9F\x91\x8D"), pl::uid(3)});
  auto v = plist::parse(pl::binary(root));
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_TRUE(v->array[0].integer == -1);
  EXPECT_TRUE(v->array[1].integer == static_cast<__int128>(UINT64_MAX));
  EXPECT_TRUE(v->array[2].integer == 255);
  EXPECT_TRUE(v->array[3].integer == 70000);
  EXPECT_EQ(v->array[4].string, "h\xC3\xA9 \xF0\x9F\x91\x8D");
  // A UID has a kind of its own and must not be read as the integer 3.
  EXPECT_EQ(v->array[5].kind, plist::Value::Kind::Uid);
}
