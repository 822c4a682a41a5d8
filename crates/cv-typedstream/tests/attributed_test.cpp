/*
 * Checks how a typedstream body becomes text with attribute runs, from ordinary bodies to
 * malformed fields and resource limits. A table case is a function that writes into a
 * `TypedstreamWriter`; helpers wrap it in an attributed string, decode the bytes and flatten the
 * outcome to one string, so runs, JSON and errors are compared alike. Tests that need their own
 * limits call `decode_graph` and then `interpret`. The writer is stateful: an entry number from
 * `begin_object` can be referred to later in the same stream, so the order of writes matters.
 */
#include "cv_typedstream/attributed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cv_testkit/typedstream_writer.hpp"

namespace {

using cv_testkit::TypedstreamWriter;
using cv_typedstream::AttributedString;
using cv_typedstream::decode_attributed_body;
using cv_typedstream::Result;
using cv_typedstream::attributed::find_root;
using cv_typedstream::attributed::interpret;
using cv_typedstream::decoder::decode_graph;
using cv_typedstream::decoder::Entry;
using cv_typedstream::decoder::Graph;
using cv_typedstream::decoder::Item;
using cv_typedstream::decoder::kBodyLimits;

using Build = std::function<void(TypedstreamWriter&)>;

Build number(std::int64_t v) { return [v](TypedstreamWriter& w) { w.group("@").ns_number(v); }; }
Build text(std::string s) { return [s](TypedstreamWriter& w) { w.group("@").ns_string(s); }; }
Build plain_int(std::int64_t v) { return [v](TypedstreamWriter& w) { w.group("i").integer(v); }; }
// `first` is the integer stored ahead of the string. With 0 the object is read as a URL; with 1 it
// is kept as a plain object showing both fields.
Build url(std::int64_t first, std::string s) {
  return [first, s](TypedstreamWriter& w) {
    w.group("@");
    w.begin_object({"NSURL", "NSObject"});
    w.group("i").integer(first);
    w.group("@").ns_string(s);
    w.end_object();
  };
}

// The dictionary object of a run, with the given keys (as NSStrings) and values.
void dictionary(TypedstreamWriter& w, const std::vector<std::pair<std::string, Build>>& pairs) {
  // The pair count comes first, then keys and values alternate. Call this right after a `run` with
  // a new ordinal, where the attributes are expected.
  w.group("@");
  w.begin_dictionary(static_cast<std::int64_t>(pairs.size()));
  for (const auto& [key, value] : pairs) {
    w.group("@").ns_string(key);
    value(w);
  }
  w.end_object();
}

// The body "hello" with one run over it holding `pairs`.
TypedstreamWriter one_run(const std::vector<std::pair<std::string, Build>>& pairs) {
  TypedstreamWriter w;
  w.begin_attributed_string("hello");
  w.run(1, 5);
  dictionary(w, pairs);
  w.end_object();
  return w;
}

Result<AttributedString> decode_body(const TypedstreamWriter& w) { return decode_attributed_body(w.bytes()); }

std::string failure(const Result<AttributedString>& r) { return r.ok() ? "decoded" : r.error().display(); }

// A run as one line: range, flags, strings, then the unrecognised attributes.
std::string describe(const cv_model::TextRun& run) {
  // The optionals are tested for presence, not for their value, so part 0 still prints as `
  // part=0`. The expected strings in the tables depend on the order of these lines.
  std::string s = std::to_string(run.start) + "+" + std::to_string(run.length);
  if (run.bold) s += " bold";
  if (run.italic) s += " italic";
  if (run.underline) s += " underline";
  if (run.strikethrough) s += " strikethrough";
  if (run.text_effect) s += " effect=" + *run.text_effect;
  if (run.link) s += " link=" + *run.link;
  if (run.mention) s += " mention=" + *run.mention;
  if (run.file_transfer_guid) s += " transfer=" + *run.file_transfer_guid;
  if (run.message_part) s += " part=" + std::to_string(*run.message_part);
  if (!run.attributes.empty()) s += " " + cv_model::Json(run.attributes).dump();
  return s;
}

std::string runs_of(const Result<AttributedString>& r) {
  if (!r.ok()) return r.error().display();
  std::string s;
  for (const auto& run : r->runs) s += (s.empty() ? "" : "; ") + describe(run);
  return s;
}

// The attributed string may be a root or be buried in another object. The class is matched along
// the superclass chain, so `MyText` counts because NSAttributedString is among its ancestors.
TEST(AttributedRoot, FoundAmongRootsOrByScanningEntries) {
  TypedstreamWriter direct;
  direct.begin_attributed_string("hi");
  direct.end_object();
  auto r = decode_body(direct);
  ASSERT_TRUE(r.ok()) << failure(r);
  EXPECT_EQ(r->text, "hi");
  EXPECT_TRUE(r->runs.empty());
  EXPECT_TRUE(r->attribute_key_counts.empty());

  // Only reachable inside another object, through a subclass.
  TypedstreamWriter nested;
  nested.group("i").integer(3);
  nested.group("@");
  nested.begin_object({"Wrapper", "NSObject"});
  nested.begin_attributed_string(
      "inner", {"MyText", "NSMutableAttributedString", "NSAttributedString", "NSObject"});
  nested.end_object();
  nested.end_object();
  auto g = decode_graph(nested.bytes(), kBodyLimits);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(find_root(*g), std::optional<std::size_t>(3));  // after Wrapper and its two classes
  EXPECT_EQ(decode_body(nested)->text, "inner");

  TypedstreamWriter none;
  none.group("@").ns_string("plain");
  EXPECT_EQ(failure(decode_body(none)), "no NSAttributedString found in stream");
  EXPECT_EQ(failure(decode_attributed_body({})), "not a typedstream: empty input");
}

// Runs carry only a length, so a start is the sum of the lengths before it. The text has 1 + 2 = 3
// units: lengths 2, 10 and 4 give 0+2, then 2+1 because one unit is left, then 3+0. The first run
// ends inside the surrogate pair and is not moved to a character boundary.
TEST(AttributedRuns, OffsetsCountUtf16UnitsAndClipToTheText) {
  // "a" and U+1F600: three UTF-16 units, five bytes.
  TypedstreamWriter w;
  w.begin_attributed_string("a\xf0\x9f\x98\x80");
  w.run(1, 2);
  dictionary(w, {{"__kIMTextBoldAttributeName", number(1)}});
  w.run(1, 10);  // the ordinal's dictionary is reused, not repeated
  w.run(1, 4);
  w.end_object();
  auto r = decode_body(w);
  EXPECT_EQ(runs_of(r), "0+2 bold; 2+1 bold; 3+0 bold");
  ASSERT_TRUE(r.ok());
  // Counted for each run that uses the dictionary, the empty last run included, not once per
  // dictionary in the stream.
  EXPECT_EQ(r->attribute_key_counts.at("__kIMTextBoldAttributeName"), 3u);
}

// A run with nothing to report is dropped, but its length still moves the next start. Lengths 2,
// 2, 1 and 1 put the runs at 0, 2, 4 and 5, and only the last one survives.
TEST(AttributedRuns, RunsWithoutAttributesAreCountedButLeftOut) {
  TypedstreamWriter w;
  w.begin_attributed_string("abcdef");
  w.run(1, 2);
  // Nil is accepted as the attributes of a new ordinal, while an integer in this place is an
  // error.
  w.group("@").nil();
  w.run(2, 2);
  dictionary(w, {});
  w.run(3, 1);
  dictionary(w, {{"__kIMTextItalicAttributeName", number(0)}});  // 0 sets nothing
  w.run(4, 1);
  dictionary(w, {{"Custom", number(9)}, {"__kIMTextItalicAttributeName", number(2)}});
  w.end_object();
  auto r = decode_body(w);
  EXPECT_EQ(runs_of(r), "5+1 italic {\"Custom\":9}");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->extra_attributes.size(), 1u);
  EXPECT_EQ(r->extra_attributes.at(0).dump(), "{\"Custom\":9}");
  // Italic is counted for both runs that name it, although the value 0 set no flag and its run was
  // left out.
  EXPECT_EQ(r->attribute_key_counts,
            (std::map<std::string, std::uint64_t, std::less<>>{{"Custom", 1}, {"__kIMTextItalicAttributeName", 2}}));
}

TEST(AttributedRuns, RecognisedKeysFillTheRun) {
  struct Case { std::string key; Build value; const char* run; };
  // NSInlinePresentationIntent is read as bits: 1 is italic, 2 bold and 32 strikethrough, so 33 =
  // 32 + 1 gives italic and strikethrough. Other bits keep the value as well: 4 sets no flag and
  // stays whole, while -1 has every bit, so it sets all three flags and is also kept.
  const Case cases[] = {
      {"__kIMTextBoldAttributeName", number(1), "0+5 bold"},
      {"__kIMTextItalicAttributeName", plain_int(-1), "0+5 italic"},
      {"NSUnderline", number(1), "0+5 underline"},
      {"NSUnderline", text("1"), "0+5 {\"NSUnderline\":\"1\"}"},
      {"NSStrikethrough", [](TypedstreamWriter& w) { w.group("d").real8(2.0); }, "0+5 strikethrough"},
      {"NSStrikethrough", [](TypedstreamWriter& w) { w.group("d").real8(0.5); }, "0+5 {\"NSStrikethrough\":0.5}"},
      {"__kIMTextEffectAttributeName", text("big"), "0+5 effect=big"},
      {"__kIMTextEffectAttributeName", number(5), "0+5 effect=5"},
      {"__kIMTextEffectAttributeName", plain_int(-3), "0+5 effect=-3"},
      {"NSLink", url(0, "https://example.com/"), "0+5 link=https://example.com/"},
      {"NSLink", url(1, "https://example.com/"),
       "0+5 {\"NSLink\":{\"$class\":\"NSURL\",\"fields\":[1,\"https://example.com/\"]}}"},
      {"__kIMLinkAttributeName", text("tel:123"), "0+5 link=tel:123"},
      {"__kIMMentionConfirmedMention", text("+15550001"), "0+5 mention=+15550001"},
      {"__kIMFileTransferGUIDAttributeName", text("at_0_ABC"), "0+5 transfer=at_0_ABC"},
      {"__kIMMessagePartAttributeName", number(0), "0+5 part=0"},
      {"__kIMMessagePartAttributeName", number(4294967295), "0+5 part=4294967295"},
      {"__kIMMessagePartAttributeName", number(-1), "0+5 {\"__kIMMessagePartAttributeName\":-1}"},
      {"__kIMMessagePartAttributeName", number(4294967296),
       "0+5 {\"__kIMMessagePartAttributeName\":4294967296}"},
      {"NSInlinePresentationIntent", number(3), "0+5 bold italic"},
      {"NSInlinePresentationIntent", number(4), "0+5 {\"NSInlinePresentationIntent\":4}"},
      {"NSInlinePresentationIntent", number(35), "0+5 bold italic strikethrough"},
      {"NSInlinePresentationIntent", number(33), "0+5 italic strikethrough"},
      {"NSInlinePresentationIntent", number(-1),
       "0+5 bold italic strikethrough {\"NSInlinePresentationIntent\":-1}"},
      {"nslink", text("x"), "0+5 {\"nslink\":\"x\"}"},  // keys match exactly
  };
  for (const auto& c : cases) EXPECT_EQ(runs_of(decode_body(one_run({{c.key, c.value}}))), c.run) << c.key;
}

// Keys need not be strings or unique. The integer key 7 turns into the name `7`; for the repeated
// `Custom` the later value 2 wins, though both occurrences are counted.
TEST(AttributedRuns, KeysThatAreNotStringsAndRepeatedKeys) {
  TypedstreamWriter w;
  w.begin_attributed_string("hello");
  w.run(1, 5);
  w.group("@");
  w.begin_dictionary(3);
  w.group("i").integer(7);
  w.group("@").ns_string("seven");
  w.group("@").ns_string("Custom");
  w.group("i").integer(1);
  w.group("@").ns_string("Custom");
  w.group("i").integer(2);
  w.end_object();
  w.end_object();
  auto r = decode_body(w);
  EXPECT_EQ(runs_of(r), "0+5 {\"7\":\"seven\",\"Custom\":2}");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->attribute_key_counts.at("Custom"), 2u);
}

// The key `X` is not recognised, so the value lands in `attributes` and can be read back as JSON.
// Errors and dropped values come back as text, so a bad case fails its comparison without indexing
// a missing run.
std::string rendered(Build value) {
  auto r = decode_body(one_run({{"X", std::move(value)}}));
  if (!r.ok()) return r.error().display();
  if (r->runs.size() != 1 || !r->runs[0].attributes.count("X")) return "not kept";
  return r->runs[0].attributes.at("X").dump();
}

// Values with a natural JSON form take it; others become an object whose `$` key says what they
// were. NaN and the infinities turn into strings because JSON numbers cannot hold them, and text
// that is not UTF-8 appears as hex.
TEST(AttributedJson, UnrecognisedValuesKeepTheirShape) {
  struct Case { const char* name; Build value; const char* json; };
  const Case cases[] = {
      {"number", number(7), "7"},
      {"string", text("v"), "\"v\""},
      {"bytes", [](TypedstreamWriter& w) { w.group("+").string("\xff\x01"); }, "{\"$bytes_hex\":\"ff01\"}"},
      {"C string", [](TypedstreamWriter& w) { w.group("*").cstring("cs"); }, "\"cs\""},
      {"C string bytes", [](TypedstreamWriter& w) { w.group("*").cstring("\xc3"); }, "{\"$bytes_hex\":\"c3\"}"},
      {"nil", [](TypedstreamWriter& w) { w.group("@").nil(); }, "null"},
      {"class", [](TypedstreamWriter& w) { w.group("#").klass({"NSColor", "NSObject"}); }, "{\"$class\":\"NSColor\"}"},
      {"list", [](TypedstreamWriter& w) { w.group("{r=[2i]f}").integer(1).integer(2).real4(0.5f); }, "[[1,2],0.5]"},
      {"nan", [](TypedstreamWriter& w) { w.group("d").real8(std::nan("")); }, "\"NaN\""},
      {"inf", [](TypedstreamWriter& w) { w.group("d").real8(INFINITY); }, "\"inf\""},
      {"-inf", [](TypedstreamWriter& w) { w.group("f").real4(-INFINITY); }, "\"-inf\""},
      {"url", url(0, "https://a.example/"), "{\"$url\":\"https://a.example/\"}"},
      {"data", [](TypedstreamWriter& w) {
         w.group("@");
         w.begin_object({"NSMutableData", "NSData", "NSObject"});
         w.group("i").integer(3);
         // The explicit length is needed because the data starts with a zero byte, where a plain
         // literal would end.
         w.group("[3c]").raw(std::string_view("\x00\x01\xff", 3));
         w.end_object();
       }, "{\"$data_hex\":\"0001ff\"}"},
      {"null", [](TypedstreamWriter& w) {
         w.group("@");
         w.begin_object({"NSNull", "NSObject"});
         w.end_object();
       }, "null"},
      {"array", [](TypedstreamWriter& w) {
         w.group("@");
         w.begin_object({"NSMutableArray", "NSArray", "NSObject"});
         w.group("i").integer(2);
         w.group("@").ns_number(1);
         w.group("@").ns_string("b");
         w.end_object();
       }, "[1,\"b\"]"},
      {"dictionary", [](TypedstreamWriter& w) {
         w.group("@");
         w.begin_object({"NSMutableDictionary", "NSDictionary", "NSObject"});
         w.group("i").integer(1);
         w.group("@").ns_string("k");
         w.group("i").integer(2);
         w.end_object();
       }, "{\"k\":2}"},
      {"odd dictionary", [](TypedstreamWriter& w) {
         // One key without a value: nested like this, the dictionary falls back to the generic
         // form with its count as a field. A run's own dictionary of that shape is an error.
         w.group("@");
         w.begin_object({"NSDictionary", "NSObject"});
         w.group("i").integer(1);
         w.group("@").ns_string("k");
         w.end_object();
       }, "{\"$class\":\"NSDictionary\",\"fields\":[1,\"k\"]}"},
      {"unknown class", [](TypedstreamWriter& w) {
         w.group("@");
         w.begin_object({"DDScannerResult", "NSObject"});
         w.group("i@").integer(4).ns_string("s");
         w.end_object();
       }, "{\"$class\":\"DDScannerResult\",\"fields\":[4,\"s\"]}"},
      // The run's dictionary and its key come first: the value's object is entry 8.
      {"self reference", [](TypedstreamWriter& w) {
         w.group("@");
         // The number is fixed when the object begins, so it can be referred to before
         // `end_object`. An object met again while it is still being rendered gives `$ref` instead
         // of being expanded once more.
         std::size_t self = w.begin_object({"Node", "NSObject"});
         w.group("@").ref(self);
         w.end_object();
       }, "{\"$class\":\"Node\",\"fields\":[{\"$ref\":8}]}"},
      {"cycle of two", [](TypedstreamWriter& w) {
         w.group("@");
         std::size_t a = w.begin_object({"A", "NSObject"});
         w.group("@");
         w.begin_object({"B", "NSObject"});
         w.group("@").ref(a);
         w.end_object();
         w.end_object();
       }, "{\"$class\":\"A\",\"fields\":[{\"$class\":\"B\",\"fields\":[{\"$ref\":8}]}]}"},
      {"same object twice", [](TypedstreamWriter& w) {
         w.group("@");
         w.begin_object({"NSArray", "NSObject"});
         w.group("i").integer(2);
         w.group("@");
         // A repeat is not a cycle: the first rendering of Leaf is finished when the reference is
         // met, so both copies are written out.
         std::size_t leaf = w.begin_object({"Leaf", "NSObject"});
         w.end_object();
         w.group("@").ref(leaf);
         w.end_object();
       }, "[{\"$class\":\"Leaf\",\"fields\":[]},{\"$class\":\"Leaf\",\"fields\":[]}]"},
  };
  for (const auto& c : cases) EXPECT_EQ(rendered(c.value), c.json) << c.name;
}

// The position reported is the start of the root object, whichever field is at fault. A root needs
// an NSString first, then an ordinal and a length for each run, and a dictionary or nil when the
// ordinal is new.
TEST(AttributedErrors, MalformedBodiesNameTheRootsPosition) {
  struct Case { const char* message; Build fields; };
  const Case cases[] = {
      {"no string field", [](TypedstreamWriter&) {}},
      {"string field is not an object", [](TypedstreamWriter& w) { w.group("i").integer(1); }},
      {"string field is not an object", [](TypedstreamWriter& w) { w.group("#").klass({"NSString"}); }},
      {"first field is not an NSString", [](TypedstreamWriter& w) {
         w.group("@");
         w.begin_object({"NSColor", "NSObject"});
         w.end_object();
       }},
      {"text is not valid UTF-8", [](TypedstreamWriter& w) {
         // The decoder itself accepts this string as raw bytes; the error arises only when the
         // NSString is read as the body's text.
         w.group("@");
         w.begin_object({"NSString", "NSObject"});
         w.group("+").string("\xed\xa0\x80");  // a lone surrogate
         w.end_object();
       }},
      {"NSString has no text", [](TypedstreamWriter& w) {
         w.group("@");
         w.begin_object({"NSString", "NSObject"});
         w.group("i").integer(1);
         w.end_object();
       }},
      {"run ordinal is not an integer", [](TypedstreamWriter& w) {
         w.group("@").ns_string("hi");
         w.group("d").real8(1.0);
       }},
      {"run length missing", [](TypedstreamWriter& w) { w.group("@").ns_string("hi").group("i").integer(1); }},
      {"run length is not an integer", [](TypedstreamWriter& w) {
         w.group("@").ns_string("hi");
         w.group("i+").integer(1).string("2");
       }},
      {"new run ordinal without a dictionary", [](TypedstreamWriter& w) { w.group("@").ns_string("hi").run(1, 2); }},
      {"negative run length", [](TypedstreamWriter& w) {
         w.group("@").ns_string("hi").run(1, -1);
         w.group("@").nil();
       }},
      {"run attributes are not an object", [](TypedstreamWriter& w) {
         w.group("@").ns_string("hi").run(1, 2).group("i").integer(0);
       }},
      {"run attributes are not a dictionary", [](TypedstreamWriter& w) {
         w.group("@").ns_string("hi").run(1, 2).group("@").ns_string("not a dictionary");
       }},
      {"dictionary has a key without a value", [](TypedstreamWriter& w) {
         w.group("@").ns_string("hi").run(1, 2);
         w.group("@");
         w.begin_dictionary(1);
         w.group("@").ns_string("lonely");
         w.end_object();
       }},
  };
  for (const auto& c : cases) {
    TypedstreamWriter w;
    w.group("@");
    // Taken after the group's type string, so it is the offset of the object's own first byte.
    std::size_t at = w.size();
    // `begin_attributed_string` would write the text field that some cases leave out or replace.
    w.begin_object({"NSAttributedString", "NSObject"});
    c.fields(w);
    w.end_object();
    EXPECT_EQ(failure(decode_body(w)), "malformed at byte " + std::to_string(at) + ": attributed string: " + c.message);
  }
}

// Objects o0..o(n-1) at the top level, each holding references to the one
// before: `fan` of them. The last one is returned.
std::size_t chain_of_objects(TypedstreamWriter& w, int n, int fan) {
  // Each object is closed before the next begins, so the stream stays flat and only the references
  // nest. The initial 0 is never written as a reference, because the first object holds none.
  std::size_t previous = 0;
  for (int i = 0; i < n; ++i) {
    w.group("@");
    std::size_t e = w.begin_object({"Link", "NSObject"});
    for (int k = 0; k < fan && i > 0; ++k) w.group("@").ref(previous);
    w.end_object();
    previous = e;
  }
  return previous;
}

// `entry` must already be in `w`: callers build the chain on the same writer as an argument, so it
// is complete before the body is written. Decoding uses the ordinary limits, while the depth of 64
// and the two budgets go to `interpret`.
Result<AttributedString> body_naming(TypedstreamWriter& w, std::size_t entry,
                                     std::uint64_t values = 1'000'000, std::uint64_t bytes = 64u << 20) {
  w.begin_attributed_string("x");
  w.run(1, 1);
  dictionary(w, {{"X", [entry](TypedstreamWriter& v) { v.group("@").ref(entry); }}});
  w.end_object();
  auto g = decode_graph(w.bytes(), kBodyLimits);
  if (!g.ok()) return cv_core::fail(g.error());
  return interpret(*g, 64, values, bytes);
}

TEST(AttributedLimits, DepthAndExpansionOfReferencedValuesAreBounded) {
  // References nest values without nesting the stream: the value is at depth
  // 0, so 65 objects reach depth 64 and 66 pass it.
  TypedstreamWriter deep;
  EXPECT_EQ(failure(body_naming(deep, chain_of_objects(deep, 65, 1))), "decoded");
  TypedstreamWriter deeper;
  EXPECT_EQ(failure(body_naming(deeper, chain_of_objects(deeper, 66, 1))), "recursion depth exceeded");

  // Two references to the level below at every level: 2^40 values if expanded.
  TypedstreamWriter wide;
  // The stream holds only 39 * 2 = 78 references between the objects, so the decoder accepts it;
  // the growth appears only when they are expanded.
  EXPECT_EQ(failure(body_naming(wide, chain_of_objects(wide, 40, 2), 10'000)),
            "size limit exceeded: attribute values expand beyond the value limit");
}

TEST(AttributedLimits, ByteBudgetBoundsRepeatedCopies) {
  // One dictionary with a long value, shared by many runs: each run copies it.
  auto shared_dictionary = [](int runs) {
    TypedstreamWriter w;
    w.begin_attributed_string("x");
    w.run(1, 1);
    // A run copies 2,000 bytes of values, half into `attributes` and half into `link`. 40 runs
    // need 80,000 and fit the budget of 100,000; 60 need 120,000. Were only one of the two
    // counted, 60 runs would take about 60,000 and pass.
    dictionary(w, {{"Custom", text(std::string(1000, 'v'))}, {"NSLink", text(std::string(1000, 'l'))}});
    // Starts at 1 because the first run is already written. These runs lie past the one-unit text
    // and are clipped to length 0, yet they still copy their attributes.
    for (int i = 1; i < runs; ++i) w.run(1, 1);
    w.end_object();
    auto g = decode_graph(w.bytes(), kBodyLimits);
    EXPECT_TRUE(g.ok());
    return interpret(*g, 64, 1'000'000, 100'000);
  };
  EXPECT_EQ(failure(shared_dictionary(40)), "decoded");
  EXPECT_EQ(failure(shared_dictionary(60)), "size limit exceeded: attribute values expand beyond the byte limit");
}

TEST(AttributedGraph, ClassCyclesEndTheChain) {
  // Only a graph made by hand can hold a class cycle; the decoder refuses one.
  Graph g;
  auto name = [](const char* s) { return std::make_shared<const std::string>(s); };
  // Entries 0 and 1 are classes that name each other as superclass; entry 2 is an object of class
  // 0 without fields. `roots` stays empty, so `find_root` has to scan the entries.
  g.entries.push_back(Entry{Entry::Class{name("Loop"), 1}});
  g.entries.push_back(Entry{Entry::Class{name("NSAttributedString"), 0}});
  g.entries.push_back(Entry{Entry::Object{0, {}}});
  g.offsets = {0, 0, 7};
  // Only two classes exist, so four names mean the walk went round twice before it was cut off.
  // Both names are in the chain, which is what lets `find_root` match.
  EXPECT_EQ(g.class_chain(0).size(), 4u);
  EXPECT_EQ(find_root(g), std::optional<std::size_t>(2));
  auto r = interpret(g, 64, 1000);
  EXPECT_EQ(failure(r), "malformed at byte 7: attributed string: no string field");
}

}  // namespace
