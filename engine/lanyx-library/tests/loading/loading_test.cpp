/*
 * Calls the native loading functions (read, json, csv, cbor) and some of their encoders with
 * hand-built arguments, and compares the outcome as text. A fixture owns a test world with two
 * source files, and each test adds its data files there before calling. The span placed on the
 * arguments names one of the sources, which decides where relative paths start. Values and errors
 * are turned into the same kind of string, so one comparison covers either outcome.
 */
#include "lanyx_library/loading/loading.hpp"

#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::loading {
namespace {

using namespace foundations::testing;
using foundations::NativeFuncData;
using foundations::Scope;
using foundations::Str;
using foundations::testing::text;
using lanyx_syntax::FileId;
using lanyx_testing::TestWorld;

// The scope is built on the first call and then kept, so the returned reference does not depend on
// a temporary. A member is looked up in the function's own scope, so "json" with "encode" gives
// the encoder. Both names must exist, because the lookups are dereferenced directly.
const NativeFuncData& function(std::string_view name, std::string_view member = "") {
  static const Scope scope = [] {
    Scope s;
    define(s);
    return s;
  }();
  const foundations::Func& f = scope.get(name)->read().as_func();
  if (member.empty()) return *f.native_data();
  return *f.scope()->get(member)->read().as_func().native_data();
}

// The sources are empty because only their ids and paths matter. They sit in different
// directories, so the same relative path means different files.
struct Fixture {
  TestWorld world;
  FileId main = world.add_source("/main.lnx", "");
  FileId one = world.add_source("/chapters/one.lnx", "");

  // Calls with arguments written in `in` (their spans carry its id).
  diag::SourceResult<Value> call(std::string_view name, std::vector<Value> pos,
                                 std::vector<std::pair<Str, Value>> named = {}, std::optional<FileId> in = {},
                                 std::string_view member = "") {
    Engine engine = world.engine();
    Span span = Span::from_range(in.value_or(main), 0, 1);
    return call_native(engine, function(name, member), make_args(std::move(pos), std::move(named), span));
  }
  // Errors come out as the message followed by its hints, joined with " | ".
  std::string shown(std::string_view name, std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {},
                    std::optional<FileId> in = {}) {
    return text(call(name, std::move(pos), std::move(named), in));
  }
};

// Takes the bytes as they are, so invalid UTF-8 or a byte order mark can be passed.
Value raw(std::string_view s) { return Value::bytes(foundations::Bytes::from(std::vector<uint8_t>(s.begin(), s.end()))); }

TEST(Loading, PathsResolveAgainstTheFileTheyAreWrittenIn) {
  Fixture f;
  f.world.add_file("/data.json", R"({"b": [1, null], "a": "x"})");
  f.world.add_file("/img/a.txt", "text");
  EXPECT_EQ(f.shown("json", {S("/data.json")}), R"((b: (1, none), a: "x"))");
  EXPECT_EQ(f.shown("json", {S("data.json")}), R"((b: (1, none), a: "x"))");
  // From /chapters/one.lnx, "../img/a.txt" becomes /img/a.txt; a second ".." would climb above the
  // root, as the next check shows.
  EXPECT_EQ(f.shown("read", {S("../img/a.txt")}, {}, f.one), R"("text")");
  EXPECT_EQ(f.shown("read", {S("../../secret.txt")}, {}, f.one),
            "path `\"../../secret.txt\"` would escape the project root | cannot access files outside of the project "
            "sandbox | you can adjust the project root with the `--root` argument");
  // No span is given here, so there is no file to resolve the path against.
  auto detached = [&] {
    Engine engine = f.world.engine();
    return text(call_native(engine, function("read"), make_args({S("x")})));
  };
  EXPECT_EQ(detached(), "cannot access file system from here");
  std::string missing = f.shown("read", {S("nope.txt")});
  // No separator means that a plain missing file carries no hint.
  EXPECT_EQ(missing.find(" | "), std::string::npos) << missing;
  EXPECT_NE(f.shown("read", {S("https://example.com/x")}).find(" | network access is not supported"), std::string::npos);
  // With a single slash this is an ordinary path, so the network hint must not appear.
  EXPECT_EQ(f.shown("read", {S("https:/")}).find("network access"), std::string::npos);
  EXPECT_EQ(f.shown("json", {I(1)}), "expected path, string, or bytes, found integer");
}

TEST(Loading, ReadEncodings) {
  Fixture f;
  // The first byte announces a two-byte sequence, but the second is not a continuation byte, so
  // the text is not valid UTF-8.
  f.world.add_file("/bad.txt", "\xC3\x28");
  f.world.add_file("/bom.txt", "\xEF\xBB\xBFx");
  EXPECT_EQ(f.shown("read", {S("bad.txt")}, {{"encoding", Value()}}), "bytes(2)");
  auto bad = f.call("read", {S("bad.txt")});
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error()[0].message.starts_with("failed to convert to string (file is not valid UTF-8 in bad.txt"))
      << bad.error()[0].message;
  // The byte order mark survives as a character; read does not strip it.
  EXPECT_EQ(f.shown("read", {S("bom.txt")}), "\"\\u{feff}x\"");
  EXPECT_EQ(f.shown("read", {S("bom.txt")}, {{"encoding", S("latin1")}}), "expected \"utf8\"");
  EXPECT_EQ(f.shown("read", {S("bom.txt")}, {{"encoding", I(1)}}), "expected \"utf8\" or none, found integer");
  EXPECT_EQ(f.shown("read", {raw("x")}), "expected path or string, found bytes");
}

TEST(Loading, DecodingErrorsPointIntoTheFileOrAtTheArgument) {
  Fixture f;
  FileId data = f.world.add_file("/data.json", "[1,\n x]");
  auto in_file = f.call("json", {S("data.json")});
  ASSERT_FALSE(in_file.ok());
  EXPECT_EQ(in_file.error()[0].message, "failed to parse JSON (expected value at line 2 column 2)");
  EXPECT_EQ(in_file.error()[0].span.span.id(), data);
  auto in_bytes = f.call("json", {raw("[1,\n x]")});
  ASSERT_FALSE(in_bytes.ok());
  // Bytes have no file for the span to point into, so the position is appended to the message.
  EXPECT_EQ(in_bytes.error()[0].message, "failed to parse JSON (expected value at line 2 column 2 at 2:2)");
  EXPECT_EQ(f.shown("json", {raw("\xEF\xBB\xBF{}")}),
            "failed to parse JSON (unexpected Byte Order Mark at 1:1) | JSON requires UTF-8 without a BOM");
  f.world.add_file("/x.cbor", "\xA1\x61\x61");
  EXPECT_EQ(f.shown("cbor", {S("x.cbor")}), "failed to parse CBOR (IO error: unexpected end of data in x.cbor)");
  EXPECT_EQ(f.shown("cbor", {raw("\xA1\x61\x61")}), "failed to parse CBOR (IO error: unexpected end of data)");
}

TEST(Loading, CsvArguments) {
  Fixture f;
  f.world.add_file("/r.csv", "a;b\n1;2\n");
  Value dict_type = Value::type(foundations::Type(&foundations::types::kDict));
  // The header row supplies the keys and is not returned as a row; cells stay strings.
  EXPECT_EQ(f.shown("csv", {S("r.csv")}, {{"delimiter", S(";")}, {"row-type", dict_type}}), R"(((a: "1", b: "2"),))");
  EXPECT_EQ(f.shown("csv", {S("r.csv")}, {{"delimiter", S("ab")}}), "expected exactly one character");
  // One character, but two bytes in UTF-8: it passes the length check and fails the ASCII one.
  EXPECT_EQ(f.shown("csv", {S("r.csv")}, {{"delimiter", S("é")}}), "delimiter must be an ASCII character");
  EXPECT_EQ(f.shown("csv", {S("r.csv")}, {{"delimiter", I(1)}}), "expected string, found integer");
  EXPECT_EQ(f.shown("csv", {S("r.csv")}, {{"row-type", Value::type(foundations::Type(&foundations::types::kStr))}}),
            "expected `array` or `dictionary`");
  EXPECT_EQ(f.shown("csv", {S("r.csv")}, {{"row-type", S("array")}}), "expected type, found string");
}

TEST(Loading, EncodersLiveInTheirDecodersScopes) {
  Fixture f;
  Value v = Dct({{"a", I(1)}, {"b", Arr({I(1), I(2)})}});
  EXPECT_EQ(text(f.call("json", {v}, {{"pretty", B(false)}}, {}, "encode")), R"("{\"a\":1,\"b\":[1,2]}")");
  // Without the argument, pretty defaults to true.
  EXPECT_EQ(text(f.call("json", {v}, {}, {}, "encode")), "\"{\\n  \\\"a\\\": 1,\\n  \\\"b\\\": [\\n    1,\\n    2\\n  ]\\n}\"");
  EXPECT_EQ(text(f.call("toml", {Arr({I(1)})}, {}, {}, "encode")), "expected dictionary, found array");
  EXPECT_EQ(text(f.call("toml", {Dct({{"a", Arr({Value()})}})}, {}, {}, "encode")),
            "failed to encode value as TOML (unsupported None value)");
  auto bytes = f.call("cbor", {v}, {}, {}, "encode");
  ASSERT_TRUE(bytes.ok());
  // Decoding the encoded bytes must give back an equal value, so the exact bytes need not be
  // spelled out.
  EXPECT_TRUE(*f.call("cbor", {*bytes}) == v);
  EXPECT_EQ(text(f.call("yaml", {v}, {}, {}, "encode")), "\"a: 1\\nb:\\n- 1\\n- 2\\n\"");
}

}  // namespace
}  // namespace lanyx_library::loading
