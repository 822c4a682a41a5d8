/*
 * Checks the readers and writers for JSON, YAML, TOML, CBOR, CSV and XML, mostly by running tables
 * of input against expected text. Input goes through bytes_of or hex into a decoder, and shown
 * turns the result into a one-line repr or the error message, so values and failures share one
 * table. Encoders are checked against exact output and by decoding what they wrote. Further cases
 * pin down error positions, nesting limits and the bounds on documents that grow when aliases or
 * entities are expanded.
 */
#include "lanyx_library/loading/codecs.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/datetime.hpp"

namespace lanyx_library::loading {
namespace {

using namespace foundations::testing;
using foundations::Kind;

// The span points into the given text without copying. A temporary string is fine as an argument
// of the decoding call, but the span must not be kept beyond that statement.
std::span<const uint8_t> bytes_of(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
// Takes digit pairs with or without spaces between them. A single digit left at the end is
// ignored.
std::vector<uint8_t> hex(std::string_view h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    if (h[i] == ' ') {
      // Together with the step of two this moves on by one character. For "a1 61" the index goes
      // 0, 2 (the space), 3.
      --i;
      continue;
    }
    out.push_back(uint8_t(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  }
  return out;
}
// Writes two lower-case digits per byte with single spaces between, the form used in the CBOR
// tables: 0xf5 gives "f5".
std::string hex_of(const std::vector<uint8_t>& b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    if (!s.empty()) s += ' ';
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s;
}

// A repr on one line: the multi-line form with its breaks folded (a folded
// one-item array loses its trailing comma).
std::string flat(const Value& v) {
  std::string s = v.repr().to_string(), out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n') {
      out += s[i];
      continue;
    }
    while (i + 1 < s.size() && s[i + 1] == ' ') ++i;
    // The last item's comma goes when the closing parenthesis follows, and a comma between items
    // gets a space back. "(\n  1,\n  2,\n)" becomes "(1, 2)". A break right after the opening
    // parenthesis adds nothing.
    if (i + 1 < s.size() && s[i + 1] == ')') {
      if (!out.empty() && out.back() == ',') out.pop_back();
    } else if (!out.empty() && out.back() == ',') {
      out += ' ';
    }
  }
  return out;
}

// The value's repr on one line, or the error message.
template <class R>
std::string shown(const R& r) {
  if (!r) return r.error().message;
  using T = std::decay_t<decltype(*r)>;
  // Decoders differ in what they return, TOML a dictionary for instance, so a bare dictionary or
  // array is wrapped into a value first. The branch is chosen at compile time because flat accepts
  // values alone.
  if constexpr (std::is_same_v<T, Dict>) return flat(Value::dict(*r));
  else if constexpr (std::is_same_v<T, foundations::Array>) return flat(Value::array(*r));
  else return flat(*r);
}
std::string json(std::string_view s) { return shown(json_decode(bytes_of(s))); }
std::string yaml(std::string_view s) { return shown(yaml_decode(bytes_of(s))); }
std::string toml(std::string_view s) { return shown(toml_decode(bytes_of(s))); }
// The input is written as hex digits here, unlike the text formats above.
std::string cbor(std::string_view h) { return shown(cbor_decode(hex(h))); }
std::string xml(std::string_view s) { return shown(xml_decode(bytes_of(s))); }

TEST(JsonDecode, ValuesAndNumberRules) {
  // A repeated key keeps its first place and its last value, so a: 3 still comes before b.
  // Integers beyond the signed 64-bit range turn into floats: 9223372036854775807 stays exact and
  // one more does not. -0 is a float because an integer would lose the sign. The private datetime
  // key converts when it is the sole key and holds a date string; a second key or a number leaves
  // an ordinary dictionary.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"a": 1, "b": 2, "a": 3})", "(a: 3, b: 2)"},
      {"[null, true, false]", "(none, true, false)"},
      {R"({"x": null})", "(x: none)"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9.223372036854776e18"},
      {"18446744073709551615", "1.8446744073709552e19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"-0", "-0.0"},
      {"-0.0", "-0.0"},
      {"[-0, 0]", "(-0.0, 0)"},
      {"2.0", "2.0"},
      {"1e3", "1000.0"},
      {"1e-400", "0.0"},
      {R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")", R"("a\"\\/\u{8}\u{c}\n\r\té😀")"},
      {R"({"$__toml_private_datetime": "2024-01-02"})", "datetime(year: 2024, month: 1, day: 2)"},
      {R"({"$__toml_private_datetime": "2024-01-02", "b": 1})", R"(("$__toml_private_datetime": "2024-01-02", b: 1))"},
      {R"({"$__toml_private_datetime": 5})", R"(("$__toml_private_datetime": 5))"},
      {"{} \t\r\n", "(:)"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(json(in), out) << in;
}

TEST(JsonDecode, ErrorTextsWithLineAndColumn) {
  // Lines start at 1. Empty input reports column 0 since nothing was read, and "[x]" reports 2 for
  // the x. Underflow such as 1e-400 reads as zero, but 1e400 is an error.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"ab", "EOF while parsing a string at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"nul!", "expected ident at line 1 column 4"},
      {"[x]", "expected value at line 1 column 2"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"[01]", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 1"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
  };
  for (auto [in, detail] : cases) {
    EXPECT_EQ(json(in), "failed to parse JSON (" + std::string(detail) + ")") << in;
  }
  auto r = json_decode(bytes_of("[\n  1,\n  x]"));
  EXPECT_EQ(r.error().pos, TextPos::line_col(2, 2));
}

// A long array is read on the pool, item by item: the value must be the one
// reading in order gives (strings with brackets, commas and escapes, nested
// arrays), and an error anywhere in it is reported where reading in order
// finds it.
TEST(JsonDecode, LongArraysReadAsInOrder) {
  // The string contains commas, brackets, an escaped quote and an escaped backslash. Finding item
  // boundaries by counting brackets would go wrong unless strings and their escapes are followed.
  auto item = [](int i) {
    return "{\"n\": " + std::to_string(i) + ", \"s\": \"a,]}[{\\\"\\\\" + std::to_string(i) +
           "\", \"l\": [" + std::to_string(i) + ", [\"x\"]]}";
  };
  // Puts one item on a line after the opening bracket, so item i is on line i + 2. The item
  // numbered 'broken' is replaced by 'bad'; -1 replaces none.
  auto document = [&](int n, int broken, std::string_view bad) {
    std::string d = "[\n";
    for (int i = 0; i < n; ++i) {
      if (i) d += ",\n";
      d += i == broken ? std::string(bad) : item(i);
    }
    return d + "\n]";
  };
  constexpr int kItems = 6000;
  std::string whole = document(kItems, -1, "");
  // Keeps the input above 262144 bytes. With shorter or fewer items the checks below could pass
  // without exercising a long array.
  ASSERT_GT(whole.size(), size_t(1) << 18);
  auto r = json_decode(bytes_of(whole));
  ASSERT_TRUE(r.ok()) << r.error().message;
  const auto& items = r->as_array();
  ASSERT_EQ(items.size(), size_t(kItems));
  // Samples both ends and the middle, where a wrongly joined piece would show as a shifted number.
  for (int i : {0, 1, kItems / 2, kItems - 1}) {
    EXPECT_EQ(items[size_t(i)].repr().to_string(),
              "(n: " + std::to_string(i) + ", s: \"a,]}[{\\\"\\\\" + std::to_string(i) + "\", l: (" +
                  std::to_string(i) + ", (\"x\",)))")
        << i;
  }
  // Item 4000 is on line 4002 of the document.
  const std::pair<std::string_view, std::string_view> broken[] = {
      {"[1 2]", "expected `,` or `]` at line 4002 column 4"},
      {"\"\\q\"", "invalid escape at line 4002 column 3"},
      {"", "expected value at line 4002 column 1"},
  };
  for (auto [bad, detail] : broken) {
    EXPECT_EQ(json(document(kItems, 4000, bad)), "failed to parse JSON (" + std::string(detail) + ")") << bad;
  }
  // The bracket, 6000 items and the closing bracket make 6002 lines, and the added bracket is the
  // second character on the last one.
  EXPECT_EQ(json(document(kItems, -1, "") + "]"), "failed to parse JSON (trailing characters at line 6002 column 2)");
  std::string trailing = whole;
  // Two from the end is the line break before the closing bracket, so the comma lands after the
  // last item. The error is placed at the bracket that follows it.
  trailing.insert(trailing.size() - 2, ",");
  EXPECT_EQ(json(trailing), "failed to parse JSON (trailing comma at line 6002 column 1)");
  // Long arrays nested in one another, each too short to split.
  std::string nested = std::string(100, '[') + "\"" + std::string(300'000, 'x') + "\"" + std::string(100, ']');
  // The 300000-character string makes all hundred arrays long in bytes, though they hold one item
  // apiece. A hundred levels stay below the nesting limit.
  auto deep = json_decode(bytes_of(nested));
  ASSERT_TRUE(deep.ok());
  const foundations::Value* v = &*deep;
  // Steps inward through pointers into the decoded value, which therefore has to stay alive until
  // the last check.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(v->as_array().size(), 1u);
    v = &v->as_array()[0];
  }
  EXPECT_EQ(v->as_str().view().size(), 300'000u);
}

TEST(JsonDecode, ByteOrderMarkAndNestingLimit) {
  // The mark is refused with a hint and a position at the very start, not skipped.
  auto bom = json_decode(bytes_of("\xEF\xBB\xBF{}"));
  EXPECT_EQ(bom.error().message, "failed to parse JSON (unexpected Byte Order Mark)");
  EXPECT_EQ(bom.error().hints, std::vector<std::string>{"JSON requires UTF-8 without a BOM"});
  EXPECT_EQ(bom.error().pos, TextPos::line_col(0, 0));
  // Two bytes of the mark alone reach the reader.
  EXPECT_EQ(json("\xEF\xBB"), "failed to parse JSON (expected value at line 1 column 1)");
  // 127 levels pass. The 128th opening bracket fails, which is why the message gives column 128.
  EXPECT_TRUE(json_decode(bytes_of(std::string(127, '[') + std::string(127, ']'))).ok());
  EXPECT_EQ(json(std::string(128, '[') + std::string(128, ']')),
            "failed to parse JSON (recursion limit exceeded at line 1 column 128)");
  // Hostile depth is an error, never a stack overflow.
  EXPECT_FALSE(json_decode(bytes_of(std::string(1'000'000, '['))).ok());
}

TEST(JsonEncode, CompactPrettyAndFloats) {
  EXPECT_EQ(*json_encode(Arr({I(1), F(2.5), Value(), B(true)}), false), "[1,2.5,null,true]");
  EXPECT_EQ(*json_encode(Dct({{"b", I(1)}, {"a", S("x")}}), false), R"({"b":1,"a":"x"})");
  // Pretty output indents by two spaces, and an empty dictionary stays on one line as {}.
  EXPECT_EQ(*json_encode(Dct({{"a", Arr({I(1)})}, {"b", Dct({})}}), true),
            "{\n  \"a\": [\n    1\n  ],\n  \"b\": {}\n}");
  // Plain notation holds up to 1e15 and down to 0.00001; beyond that an exponent is used, with a
  // plus sign when positive. JSON has no NaN or infinity, so both become null.
  const std::pair<double, std::string_view> floats[] = {
      {1e16, "1e+16"}, {1e15, "1000000000000000.0"}, {0.00001, "0.00001"}, {0.000001, "1e-6"},
      {100.0, "100.0"}, {NAN, "null"}, {INFINITY, "null"}, {-0.0, "-0.0"}, {1.5e-7, "1.5e-7"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (auto [f, text] : floats) EXPECT_EQ(*json_encode(F(f), false), text) << f;
  EXPECT_EQ(*json_encode(S("q\"\\/\x1f\n\u00e9"), false), R"("q\"\\/\u001f\né")");
  // Bytes, auto and lengths have no JSON counterpart and are written as strings holding their
  // repr, so they do not come back as the same type.
  EXPECT_EQ(*json_encode(Value::bytes(foundations::Bytes::from({1, 2, 3})), false), "\"bytes(3)\"");
  EXPECT_EQ(*json_encode(Value::auto_(), false), R"("auto")");
  EXPECT_EQ(*json_encode(Pt(1), false), "\"" + Pt(1).repr().to_string() + "\"");
}

TEST(JsonEncode, RoundTripKeepsOrderAndStopsAtDepth) {
  Value v = Dct({{"z", Arr({I(-3), F(0.1), S("é")})}, {"a", Dct({{"n", Value()}})}, {"m", B(false)}});
  for (bool pretty : {false, true}) {
    // The encoded text is a temporary that ends with this statement, so the decoded value must not
    // refer to it.
    auto back = json_decode(bytes_of(*json_encode(v, pretty)));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->repr().view(), v.repr().view());
  }
  Value deep = I(1);
  // Two thousand levels must end in an error from the encoder. That error compares directly with a
  // string, unlike a decoding error, which carries a message and a position.
  for (int i = 0; i < 2000; ++i) deep = Arr({deep});
  EXPECT_EQ(json_encode(deep, false).error(), "recursion limit exceeded");
}

TEST(YamlDecode, ScalarResolution) {
  // A plain scalar turns into a number, boolean or null just for the accepted spellings; "yes",
  // "inf" and "nUll" stay strings. So do a leading zero, as in 0123, and a float that overflows,
  // as in 1e999. -0 is the integer 0, unlike in JSON. Integers too large for 64 signed bits become
  // floats. Keys end up as strings, "1" and "true" included, and "<<" is an ordinary key with no
  // merging.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0x1F", "31"}, {"+12", "12"}, {"-0", "0"}, {"0123", "\"0123\""}, {"-012", "\"-012\""},
      {"0o17", "15"}, {"0b101", "5"}, {"-0x10", "-16"}, {"1e999", "\"1e999\""}, {".inf", "float.inf"},
      {"-.Inf", "-float.inf"}, {".NaN", "float.nan"}, {"inf", "\"inf\""}, {"1.", "1.0"}, {".5", "0.5"},
      {"yes", "\"yes\""}, {"Null", "none"}, {"nUll", "\"nUll\""}, {"~", "none"}, {"TRUE", "true"},
      {"'true'", "\"true\""}, {"!!str 12", "\"12\""}, {"!!float 1", "1.0"}, {"!!null ~", "none"},
      {"18446744073709551616", "1.8446744073709552e19"}, {"170141183460469231731687303715884105728", "1.7014118346046923e38"},
      {"a: 1\nb:\nc: null\n", "(a: 1, b: none, c: none)"},
      {"1: a\ntrue: b\n~: c\n", R"(("1": "a", true: "b", "~": "c"))"},
      {"<<: 1\n", R"(("<<": 1))"},
      {"x: 1\nx: 2\ny: 3\n", "(x: 2, y: 3)"},
      {"s: |\n  a\n  b\n", "(s: \"a\\nb\\n\")"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(yaml(in), out) << in;
}

TEST(YamlDecode, AnchorsTagsAndErrors) {
  // An alias works as a value and as a key: *k stands for "key", which becomes the last entry's
  // name. The space before the colon keeps the colon out of the alias name.
  EXPECT_EQ(yaml("base: &b {x: 1}\nuse: *b\nname: &k key\n*k : 2\n"), "(base: (x: 1), use: (x: 1), name: \"key\", key: 2)");
  // A tag of the file's own is ignored: the node reads as if untagged.
  EXPECT_EQ(yaml("w: !custom 5\np: !point {x: 1}\nl: !<tag:example.org,2024:list> [a, 2.5]\ns: ! 5\n"),
            "(w: 5, p: (x: 1), l: (\"a\", 2.5), s: \"5\")");
  // The message holds the reader's text alone; the position travels apart,
  // zero-based, so the load-error builder places it once.
  const std::pair<std::string, std::string_view> errors[] = {
      {"!!int abc", "invalid value: string \"abc\", expected an integer @0:0"},
      {"!!bool yes", "invalid value: string \"yes\", expected a boolean @0:0"},
      {"? [a]\n: 1\n", "invalid type: sequence, expected a string @0:2"},
      {"# only a comment\n", "EOF while parsing a value @1:0"},
      {"a: 1\n---\nb: 2\n", "deserializing from YAML containing more than one document is not supported @1:0"},
      {std::string(129, '[') + std::string(129, ']'), "recursion limit exceeded @0:128"},
  };
  // The " @line:col" ending of the expected text is this table's own notation. It is cut off for
  // the message check and compared with the stored position separately.
  for (const auto& [in, out] : errors) {
    auto r = yaml_decode(bytes_of(in));
    ASSERT_FALSE(r.ok()) << in;
    const auto& pos = r.error().pos;
    ASSERT_TRUE(pos.has_range() && pos.has_line_col()) << in;
    // Searching from the right finds the position mark even if the message itself held an @.
    EXPECT_EQ(r.error().message, "failed to parse YAML (" + std::string(out.substr(0, out.rfind(" @"))) + ")") << in;
    EXPECT_EQ("@" + std::to_string(pos.line) + ":" + std::to_string(pos.col), out.substr(out.rfind(" @") + 1)) << in;
  }
  // YAML accepts 128 levels, one more than JSON; the table above has the 129th failing.
  EXPECT_TRUE(yaml_decode(bytes_of(std::string(128, '[') + std::string(128, ']'))).ok());
  // The sequence is not closed before the next key. Just the message's opening and the presence of
  // a position are checked, not the exact wording.
  auto bad = yaml_decode(bytes_of("a: [1, 2\nb: 3\n"));
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().message.starts_with("failed to parse YAML (")) << bad.error().message;
  EXPECT_TRUE(bad.error().pos.has_range() && bad.error().pos.has_line_col());
  // Aliases that multiply a document past the limit are refused.
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Line a holds ten items and the next ones ten aliases to the line before. Fully expanded, b has
  // 100 items and h has 100 million, from a text of a few hundred bytes.
  for (char c = 'b'; c <= 'h'; ++c) {
    std::string prev(1, char(c - 1));
    laughs += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) laughs += (i ? ", *" : "*") + prev;
    laughs += "]\n";
  }
  // The first 47 characters end right after "exceeded", so whatever follows in the message is left
  // open.
  EXPECT_EQ(yaml(laughs).substr(0, 47), "failed to parse YAML (repetition limit exceeded");
  // Deep nesting alone counts each node once.
  std::string big = std::string(100, '[');
  // A hundred sequences and 50000 numbers make 50100 nodes. Counting the numbers again at each
  // enclosing level would give millions and refuse a harmless document. The comma left before the
  // closing bracket is allowed in YAML.
  for (int i = 0; i < 50'000; ++i) big += "1, ";
  big += std::string(100, ']');
  EXPECT_TRUE(yaml_decode(bytes_of(big)).ok());
}

TEST(YamlEncode, ScalarsQuotingAndRoundTrip) {
  // Differs from the JSON writer: the exponent has no plus sign, and NaN and the infinities have
  // their own spellings instead of null.
  const std::pair<double, std::string_view> floats[] = {
      {1e16, "1e16"}, {1e15, "1000000000000000.0"}, {0.00001, "0.00001"}, {0.000001, "1e-6"},
      {100.0, "100.0"}, {NAN, ".nan"}, {INFINITY, ".inf"}, {-INFINITY, "-.inf"},
  };
  // The float is wrapped in an array, so the expected line starts with a dash.
  for (auto [f, text] : floats) EXPECT_EQ(*yaml_encode(Arr({F(f)})), "- " + std::string(text) + "\n") << f;
  // Strings that would read back as a boolean, a number or null need quotes to stay strings.
  // "0123" is quoted too, though the reader here takes it as a string anyway.
  EXPECT_EQ(*yaml_encode(Arr({S("true"), S("12"), S(""), S("0123"), S("a b")})), "- 'true'\n- '12'\n- ''\n- '0123'\n- a b\n");
  // The minus after the bar records that the text has no final line break; a bare bar would add
  // one on reading.
  EXPECT_EQ(*yaml_encode(Dct({{"s", S("a\nb")}})), "s: |-\n  a\n  b\n");
  // Contains the awkward strings: "null", "~", one with a colon and a space, and a key that looks
  // like a number. A lost quote would change a type and show in the repr.
  Value v = Dct({{"z", Arr({I(-3), F(0.1), S("null"), Value(), B(true), S("é: x")})}, {"a", Dct({})}, {"1", S("~")}});
  auto back = yaml_decode(bytes_of(*yaml_encode(v)));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->repr().view(), v.repr().view());
}

TEST(TomlDecode, OrderDatesAndErrors) {
  // Keys keep document order, z before a, and the two [[t]] headers collect into one array of two
  // dictionaries.
  EXPECT_EQ(toml("z = 1\na = \"x\"\n[m]\nq = [1, 2.5]\nb = true\n[[t]]\nv = 1\n[[t]]\nv = 2\n"),
            "(z: 1, a: \"x\", m: (q: (1, 2.5), b: true), t: ((v: 1), (v: 2)))");
  EXPECT_EQ(toml(""), "(:)");
  // Covers a UTC date-time, a local date-time, a date and a time; all four become datetimes.
  Dict d = *toml_decode(bytes_of("d = 1979-05-27T07:32:00Z\nl = 1979-05-27T07:32:00\nday = 1979-05-27\nt = 07:32:00\n"));
  EXPECT_EQ(d.size(), 4u);
  for (const auto& e : d) EXPECT_TRUE(e.value.is(Kind::Datetime)) << e.key.view();
  auto dt = toml_decode(bytes_of("d = 1979-05-27T07:32:00Z\n"));
  EXPECT_EQ(foundations::datetime::repr(dt->get("d")->as_datetime()),
            "datetime(\n  year: 1979,\n  month: 5,\n  day: 27,\n  hour: 7,\n  minute: 32,\n  second: 0,\n)");
  // A numeric offset or a fraction of a second does not become a datetime. The original text is
  // kept under the private key instead, so nothing is cut off silently.
  EXPECT_EQ(toml("o = 1979-05-27T00:32:00-07:00\nf = 07:32:00.5\n"),
            R"((o: ("$__toml_private_datetime": "1979-05-27T00:32:00-07:00"), f: ("$__toml_private_datetime": "07:32:00.5")))");
  auto bad = toml_decode(bytes_of("a = 1\nb = \n"));
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().message.starts_with("failed to parse TOML (")) << bad.error().message;
  EXPECT_EQ(bad.error().pos.kind, TextPos::Kind::Range);
  // The first line takes up bytes 0 to 5, so a start of 6 or more places the error on the second
  // line.
  EXPECT_GE(bad.error().pos.start, 6u);
  auto utf8 = toml_decode(bytes_of("a = \"\xC3\x28\"\n"));
  EXPECT_EQ(utf8.error().message, "failed to convert to string (file is not valid UTF-8)");
  // Five bytes come before the broken sequence, whose first byte is the one reported.
  EXPECT_EQ(utf8.error().pos, TextPos::range(5, 6));
}

TEST(TomlEncode, NoneRulesAndRoundTrip) {
  // Returns the dictionary by value, because the parameter v ends with the call.
  auto d = [](Value v) { return v.as_dict(); };
  // TOML has no null. A dictionary entry holding none is left out, but in an array that would
  // shift the later items, so there it is an error.
  EXPECT_EQ(*toml_encode(d(Dct({{"a", Value()}, {"b", I(1)}})), false), "b = 1\n");
  EXPECT_EQ(toml_encode(d(Dct({{"a", Arr({I(1), Value()})}})), false).error(), "unsupported None value");
  // Tables follow the plain keys in TOML, so the order is kept when the
  // dictionary has them in that order too.
  Value v = Dct({{"z", I(1)},
                 {"s", S("a \"q\"\n")},
                 {"f", Arr({F(1.5), F(INFINITY), F(1e16)})},
                 {"mixed", Arr({I(1), Dct({{"a", B(true)}, {"n", Value()}})})},
                 {"odd key", I(3)},
                 {"t", Dct({{"k", S("v")}, {"in", Dct({{"x", I(2)}})}})},
                 {"arr", Arr({Dct({{"v", I(1)}}), Dct({{"v", I(2)}})})}});
  for (bool pretty : {false, true}) {
    auto text = toml_encode(d(v), pretty);
    ASSERT_TRUE(text.ok());
    auto back = toml_decode(bytes_of(*text));
    ASSERT_TRUE(back.ok()) << *text << back.error().message;
    Dict want = d(v);
    // The entry n held none and was not written, so it has to go from the expected value before
    // the comparison. This one sits inside an array item, which shows that the rule applies at
    // depth too.
    want.get_mut("mixed")->as_array_mut().mut_at(1).as_dict_mut().remove("n");
    EXPECT_EQ(Value::dict(*back).repr().view(), Value::dict(want).repr().view()) << *text;
  }
}

TEST(CborDecode, ItemsAndRefusals) {
  // Integers outside the signed 64-bit range become floats, also when they arrive as tagged big
  // numbers. Small tagged ones become integers again: a negative one stores n for -1 - n, so 5
  // reads as -6. Strings, bytes and maps in pieces are joined. A tag before a text key is skipped,
  // but the same tag on a value is refused. Keys must be text, and the message names the type
  // found instead.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a1 61 61 01", "(a: 1)"},
      {"3b ff ff ff ff ff ff ff ff", "-1.8446744073709552e19"},
      {"1b ff ff ff ff ff ff ff ff", "1.8446744073709552e19"},
      {"c2 49 01 00 00 00 00 00 00 00 00", "1.8446744073709552e19"},
      {"c2 41 05", "5"},
      {"c3 41 05", "-6"},
      {"f7", "none"},
      {"f6", "none"},
      {"43 01 02 03", "bytes(3)"},
      {"f9 3e 00", "1.5"},
      {"fa 47 c3 50 00", "100000.0"},
      {"f9 80 00", "-0.0"},
      {"5f 41 01 42 02 03 ff", "bytes(3)"},
      {"7f 61 61 61 62 ff", "\"ab\""},
      {"bf 61 61 01 ff", "(a: 1)"},
      {"a1 c0 61 61 01", "(a: 1)"},
      {"82 01 02 ff", "(1, 2)"},  // bytes after the item are not read
      {"c0 61 61", "failed to parse CBOR (invalid type: enum, expected a Lanyx value)"},
      {"c2 5f ff", "failed to parse CBOR (invalid type: enum, expected a Lanyx value)"},
      {"c3 50 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "failed to parse CBOR (integer too large)"},
      {"a1 01 01", "failed to parse CBOR (invalid type: integer `1`, expected str)"},
      {"a1 f9 3e 00 01", "failed to parse CBOR (invalid type: floating point `1.5`, expected str)"},
      {"a1 f5 01", "failed to parse CBOR (invalid type: boolean `true`, expected str)"},
      {"a1 80 01", "failed to parse CBOR (invalid type: sequence, expected str)"},
      {"a1 41 00 01", "failed to parse CBOR (invalid type: bytes, expected str)"},
      {"a1 7f ff 01", "failed to parse CBOR (invalid type: string, expected str)"},
      {"a1 61 ff 01", "failed to parse CBOR (syntax error)"},
      {"f0", "failed to parse CBOR (invalid type: simple, expected known simple value)"},
      {"ff", "failed to parse CBOR (invalid type: break, expected non-break)"},
      {"a1 61 61", "failed to parse CBOR (IO error: unexpected end of data)"},
      {"", "failed to parse CBOR (IO error: unexpected end of data)"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(cbor(in), out) << in;
  // The repr gives the number of bytes and not their content, so the content is compared here
  // through hex_of.
  auto b = cbor_decode(hex("43 01 02 03"));
  EXPECT_EQ(hex_of(std::vector<uint8_t>(b->as_bytes().view().begin(), b->as_bytes().view().end())), "01 02 03");
  std::string deep;
  // 256 one-item arrays around a zero are accepted; the extra "81" in front makes 257 and fails.
  for (int i = 0; i < 256; ++i) deep += "81";
  EXPECT_TRUE(cbor_decode(hex(deep + "00")).ok());
  EXPECT_EQ(cbor("81" + deep + "00"), "failed to parse CBOR (recursion limit exceeded)");
  // The 257th level fails whatever it holds, an empty collection included.
  std::string shallower = deep.substr(2);
  for (std::string_view empty : {"80", "a0"}) {
    EXPECT_TRUE(cbor_decode(hex(shallower + std::string(empty))).ok()) << empty;
    EXPECT_EQ(cbor(deep + std::string(empty)), "failed to parse CBOR (recursion limit exceeded)") << empty;
  }
  // An announced count is never trusted for allocation.
  EXPECT_EQ(cbor("9b 7f ff ff ff ff ff ff ff 01"), "failed to parse CBOR (IO error: unexpected end of data)");
}

TEST(CborEncode, HeadsFloatsAndRoundTrip) {
  // Integers and floats take the shortest form that keeps the value. 500 is 0x01f4 and needs two
  // bytes. 1.5 fits a half float, 100000.0 needs a single, and 0.1 needs a double as it would be
  // rounded in the others. The smallest 64-bit integer is stored as -1 - n, with n being the
  // largest one.
  const std::pair<Value, std::string_view> cases[] = {
      {I(-1), "20"}, {I(500), "19 01 f4"}, {F(1.0), "f9 3c 00"}, {Value(), "f6"}, {F(1.5), "f9 3e 00"},
      {F(100000.0), "fa 47 c3 50 00"}, {F(0.1), "fb 3f b9 99 99 99 99 99 9a"}, {F(5.960464477539063e-8), "f9 00 01"},
      {F(NAN), "f9 7e 00"}, {B(true), "f5"}, {Value::bytes(foundations::Bytes::from({1, 2, 3})), "43 01 02 03"},
      {S("a"), "61 61"}, {Dct({{"a", I(1)}}), "a1 61 61 01"},
      {I(std::numeric_limits<int64_t>::min()), "3b 7f ff ff ff ff ff ff ff"},
  };
  for (const auto& [v, out] : cases) EXPECT_EQ(hex_of(*cbor_encode(v)), out) << v.repr().view();
  Value v = Dct({{"z", Arr({I(-3), F(0.1), F(-0.0), S("é"), Value::bytes(foundations::Bytes::from({9}))})},
                 {"a", Dct({{"n", Value()}})}});
  auto back = cbor_decode(*cbor_encode(v));
  ASSERT_TRUE(back.ok());
  // Both checks are needed: the repr shows just a count for the bytes, while it is the repr that
  // tells -0.0 from 0.0.
  EXPECT_TRUE(*back == v);
  EXPECT_EQ(back->repr().view(), v.repr().view());
}

TEST(CsvDecode, RowsHeadersAndErrors) {
  auto rows = [](std::string_view s, CsvOptions o = {}) { return shown(csv_decode(bytes_of(s), o)); };
  // Delimiter first, then whether the first row supplies the keys of a dictionary per row.
  CsvOptions dict{',', true};
  EXPECT_EQ(rows("a,b\n1,2\n"), R"((("a", "b"), ("1", "2")))");
  // Windows line endings and an absent final line break give the same rows as above.
  EXPECT_EQ(rows("a,b\r\n1,2"), R"((("a", "b"), ("1", "2")))");
  EXPECT_EQ(rows("a,b\n1,2\n", dict), R"(((a: "1", b: "2"),))");
  EXPECT_EQ(rows("a,b\n1,2\n3\n"), "failed to parse CSV (found 1 instead of 2 fields in line 3)");
  EXPECT_EQ(rows("a,b\n1,2\n3\n", dict), "failed to parse CSV (found 1 instead of 2 fields in line 3)");
  EXPECT_EQ(rows("a;b\n", {';', false}), R"((("a", "b"),))");
  // Inside quotes the comma and the line break belong to the field, and a doubled quote stands for
  // one.
  EXPECT_EQ(rows("\"x,\n\"\"y\"\"\",z\nq,r\n"), R"((("x,\n\"y\"", "z"), ("q", "r")))");
  EXPECT_EQ(rows("\"x\n\",z\nq\n"), "failed to parse CSV (found 1 instead of 2 fields in line 2)");
  // With a repeated header the later column wins, as for a repeated key in the other formats.
  EXPECT_EQ(rows("x,x\n1,2\n", dict), R"(((x: "2"),))");
  EXPECT_EQ(rows(""), "()");
  EXPECT_EQ(rows("", dict), "()");
  // Spaces around a field are data and are not trimmed.
  EXPECT_EQ(rows(" a , b \n"), R"(((" a ", " b "),))");
  auto bad = csv_decode(bytes_of("a,b\n1,\xff\n"), {});
  EXPECT_EQ(bad.error().message, "failed to parse CSV (file is not valid UTF-8)");
  // The bad byte is at offset 6, but the empty range marks offset 4, where its row begins. The
  // ragged row below is marked the same way: two rows of four bytes put it at 8.
  EXPECT_EQ(bad.error().pos, TextPos::range(4, 4));
  auto ragged = csv_decode(bytes_of("a,b\nc,d\ne\n"), {});
  EXPECT_EQ(ragged.error().pos, TextPos::range(8, 8));
}

TEST(XmlDecode, TreeNamespacesAndErrors) {
  EXPECT_EQ(xml("<a>x</a>"), R"(((namespace: none, tag: "a", attrs: (:), children: ("x",))))");
  Value v = *xml_decode(bytes_of("<!-- c --><r xmlns=\"urn:a\" xmlns:p=\"urn:p\" p:k=\"1\" j=\"2\"><p:c/>t&amp;<![CDATA[d]]></r>"));
  const auto& top = v.as_array();
  // A comment beside the root becomes a node of its own with an empty tag, so the root element is
  // at index 1.
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(flat(top[0]), R"((namespace: none, tag: "", attrs: (:), children: ()))");
  // Prefixes are resolved and dropped: the child gets its namespace, and the attribute p:k is
  // stored as k without one. Plain text, the escaped ampersand and the CDATA section join into a
  // single string child.
  EXPECT_EQ(flat(top[1]),
            R"((namespace: "urn:a", tag: "r", attrs: (k: "1", j: "2"), children: ((namespace: "urn:p", tag: "c", attrs: (:), children: ()), "t&d")))");
  // Entity text is put in place in attributes and in content, where it merges with the
  // neighbouring text into one child.
  EXPECT_EQ(xml("<!DOCTYPE r [<!ENTITY e \"v\">]><r a=\"&e;\">&e;-&e;</r>"),
            R"(((namespace: none, tag: "r", attrs: (a: "v"), children: ("v-v",))))");
  EXPECT_EQ(xml("<a>\n<b></c></a>"), "failed to parse XML (found closing tag 'c' instead of 'b')");
  auto mismatch = xml_decode(bytes_of("<a>\n<b></c></a>"));
  EXPECT_EQ(mismatch.error().pos.kind, TextPos::Kind::LineCol);
  // Positions count lines from zero, so 1 is the second line, where the wrong closing tag stands.
  EXPECT_EQ(mismatch.error().pos.line, 1u);
  EXPECT_EQ(xml("<a>&nope;</a>"), "failed to parse XML (unknown entity 'nope')");
  EXPECT_EQ(xml("<a x=\"1\" x=\"2\"/>"), "failed to parse XML (duplicate attribute 'x')");
  EXPECT_EQ(xml(""), "failed to parse XML (missing root node)");
  EXPECT_EQ(xml("<a>\xC3\x28</a>"), "failed to convert to string (file is not valid UTF-8)");
}

TEST(XmlDecode, NeverReachesOutside) {
  // The reference must fail and not read the named file; an external document type below is
  // refused outright, even with no entity in use.
  EXPECT_EQ(xml("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>"),
            "failed to parse XML (external entities are not supported)");
  EXPECT_EQ(xml("<!DOCTYPE r SYSTEM \"http://example.com/r.dtd\"><r/>"),
            "failed to parse XML (external DTDs are not supported)");
  std::string laughs = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
  // Entity a has ten characters and each later one repeats the one before ten times, so j would
  // expand to ten billion characters.
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) laughs += std::string("&") + char(c - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><r>&j;</r>";
  EXPECT_EQ(xml(laughs), "failed to parse XML (entity expansion limit exceeded)");
}

// Nested entities: the expansion budget decides, whether the replacement is
// text, markup or an attribute value; a real loop is refused.
TEST(XmlDecode, NestedEntitiesWithinTheBudget) {
  // `levels` levels of ten references each, over an innermost `leaf`.
  auto nested = [](int levels, std::string leaf, std::string use) {
    // Entity e0 is the leaf and every level multiplies it by ten. Three levels over "abc" give
    // 1000 copies, or 3000 characters.
    std::string doc = "<!DOCTYPE r [<!ENTITY e0 \"" + leaf + "\">";
    for (int l = 1; l <= levels; ++l) {
      doc += "<!ENTITY e" + std::to_string(l) + " \"";
      for (int i = 0; i < 10; ++i) doc += "&e" + std::to_string(l - 1) + ";";
      doc += "\">";
    }
    std::string ref = "&e" + std::to_string(levels) + ";";
    // Places the outermost reference in an attribute for "attr", otherwise in the element's
    // content.
    return doc + "]>" + (use == "attr" ? "<r a=\"" + ref + "\"/>" : "<r>" + ref + "</r>");
  };
  auto loaded = xml_decode(bytes_of(nested(3, "abc", "text")));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  // The repr puts a quote at either end, which accounts for the extra 2. The attribute below is
  // measured as a string and has exactly 3000.
  EXPECT_EQ(flat(loaded->as_array()[0].as_dict().get(foundations::Str("children"))->as_array()[0]).size(), 3000u + 2);
  auto attr = xml_decode(bytes_of(nested(3, "abc", "attr")));
  ASSERT_TRUE(attr.ok()) << attr.error().message;
  EXPECT_EQ(attr->as_array()[0]
                .as_dict()
                .get(foundations::Str("attrs"))
                ->as_dict()
                .get(foundations::Str("a"))
                ->as_str()
                .size(),
            3000u);
  auto marked = xml_decode(bytes_of(nested(3, "<x/>", "text")));
  ASSERT_TRUE(marked.ok()) << marked.error().message;
  // Markup in an entity is parsed after replacement, so the thousand copies become a thousand
  // child elements, not text.
  EXPECT_EQ(marked->as_array()[0].as_dict().get(foundations::Str("children"))->as_array().size(), 1000u);
  // Eight levels would give 300 million characters. Both places have to count against the budget,
  // or one of them would leave expansion unbounded.
  for (const char* use : {"text", "attr"}) {
    EXPECT_EQ(xml(nested(8, "abc", use)), "failed to parse XML (entity expansion limit exceeded)") << use;
  }
  // The leaf is an element here, so expansion that yields nodes instead of text must hit the same
  // limit.
  EXPECT_EQ(xml(nested(8, "<x/>", "text")), "failed to parse XML (entity expansion limit exceeded)");
  // The document's own text is no expansion, however long.
  std::string text(kXmlExpansionLimit + 10, 'x');
  // Ten characters more than the budget, all written out in the document, so the length alone must
  // not trigger the limit.
  auto big = xml_decode(bytes_of("<r>" + text + "</r>"));
  ASSERT_TRUE(big.ok()) << big.error().message;
  EXPECT_EQ(big->as_array()[0].as_dict().get(foundations::Str("children"))->as_array()[0].as_str().size(), text.size());

  // The first loop runs through two entities and is used in content; the second refers to itself
  // and is used in an attribute.
  for (std::string loop : {"<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>",
                           "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r a=\"&a;\"/>"}) {
    auto r = xml_decode(bytes_of(loop));
    ASSERT_FALSE(r.ok()) << loop;
    // Just the common opening of the message is checked, which leaves the wording for loops free
    // to change.
    EXPECT_TRUE(r.error().message.starts_with("failed to parse XML (")) << r.error().message;
  }
}

TEST(Utf8Error, RangeOfFirstBadSequence) {
  EXPECT_FALSE(utf8_error(bytes_of("ok é")).has_value());
  // The first byte announces a two-byte character but a parenthesis follows, so one byte is
  // reported and the parenthesis is not part of it.
  EXPECT_EQ(utf8_error(bytes_of("\xC3\x28"))->pos, TextPos::range(0, 1));
  // The text ends in the middle of a character, and the range is empty at the place where that
  // character starts.
  EXPECT_EQ(utf8_error(bytes_of("ab\xE2\x82"))->pos, TextPos::range(2, 2));
  // An encoded surrogate is not valid UTF-8 although its bytes have the right shape; the range
  // covers the first of the three.
  EXPECT_EQ(utf8_error(bytes_of("a\xED\xA0\x80"))->pos, TextPos::range(1, 2));
}

}  // namespace
}  // namespace lanyx_library::loading
