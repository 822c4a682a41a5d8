// The HTML and frame elements: construction, set rules and folding, the
// builders, field access, the debug form and the hash byte order.
#include "lanyx_html/elem.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "lanyx_html_testing/html_tree.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_html {
namespace {

using namespace lanyx_library::foundations;
using lanyx_library::diag::SourceResult;
using testing::eval_repr;

// The two argument builders differ in one thing: a set name makes the argument named, and nullopt
// makes it positional. Both use detached spans, so the tests compare error messages, not
// positions.
Arg named(const char* name, Value v) { return Arg{Span::detached(), Str(name), std::move(v), Span::detached()}; }
Arg positional(Value v) { return Arg{Span::detached(), std::nullopt, std::move(v), Span::detached()}; }
// Keeps the order of the items, which decides the result when a name is repeated.
Args args_of(std::vector<Arg> items) {
  Args a;
  a.items = lanyx_utils::CowVec<Arg>(std::move(items));
  return a;
}
// Pairs go in as listed, and the tests rely on that order because they compare attribute lists as
// text.
Value attrs(std::initializer_list<std::pair<const char*, const char*>> kv) {
  Dict d;
  for (const auto& [k, v] : kv) d.insert(Str(k), Value::str(Str(v)));
  return Value::dict(std::move(d));
}

// gtest builds a new fixture for each test. The world is declared before the engine because the
// engine's initializer calls into it, and members are initialized in declaration order.
struct Fixture : ::testing::Test {
  lanyx_testing::TestWorld world;
  lanyx_library::Engine engine = world.engine();
  // Returns the result unchecked, so that a test can look at either the element or the error.
  SourceResult<Content> construct(std::vector<Arg> items) {
    Args a = args_of(std::move(items));
    return HtmlElem::VTABLE.construct(engine, a);
  }
  // A failed set is recorded without stopping the test, since the fatal ASSERT macros can't be
  // used in a function that returns a value. The caller then goes on with empty styles.
  Styles set(std::vector<Arg> items) {
    Args a = args_of(std::move(items));
    auto s = HtmlElem::VTABLE.set(engine, a);
    EXPECT_TRUE(s);
    return s ? *s : Styles();
  }
};

// Success gives "ok", so an unexpected success shows up as a plain string mismatch.
std::string first_error(const SourceResult<Content>& r) { return r ? "ok" : r.error().front().message; }

TEST_F(Fixture, ConstructTakesTagAttributesAndBody) {
  auto div = construct({positional(Value::str("div"))});
  ASSERT_TRUE(div);
  const HtmlElem& e = div->payload<HtmlElem>();
  EXPECT_EQ(e.tag, dom::HtmlTag::constant("div"));
  // An omitted argument leaves the field unset, which is not the same as setting it to an empty
  // value: an unset field can still take its value from styles.
  EXPECT_FALSE(e.attrs.is_set());
  EXPECT_FALSE(e.body.is_set());
  EXPECT_FALSE(e.css.is_set());
  EXPECT_FALSE(e.parent.has_value());
  // Read with styles, unset attributes are the empty dictionary.
  StyleChain none;
  // Index 1 is attrs, the same number field_id gives for that name.
  EXPECT_EQ(HtmlElem::VTABLE.fields[1].get_with_styles(*div, none)->repr().to_string(), "(:)");

  auto with_none = construct({positional(Value::str("div")), positional(Value())});
  ASSERT_TRUE(with_none);
  EXPECT_TRUE(with_none->payload<HtmlElem>().body.is_set());
  // An explicit none has two layers: the field is set, and the value it holds is an empty
  // optional.
  EXPECT_EQ(*with_none->payload<HtmlElem>().body.local(), std::nullopt);

  EXPECT_EQ(first_error(construct({})), "missing argument: tag");
  EXPECT_EQ(first_error(construct({positional(Value::str(""))})), "tag name must not be empty");
  EXPECT_EQ(first_error(construct({positional(Value::str("div")), named("attrs", Value::integer(1))})),
            "expected dictionary, found integer");
  // The last `attrs` wins.
  auto twice = construct(
      {positional(Value::str("p")), named("attrs", attrs({{"id", "a"}})), named("attrs", attrs({{"id", "b"}}))});
  ASSERT_TRUE(twice);
  // One entry is left: the second dictionary's id, with no trace of "a".
  EXPECT_EQ(dom::debug_text(*twice->payload<HtmlElem>().attrs.local()), "HtmlAttrs([(id, \"b\")])");
}

TEST_F(Fixture, SetRulesFoldAttributesInnerFirst) {
  Styles outer = set({named("attrs", attrs({{"id", "a"}}))});
  Styles inner = set({named("attrs", attrs({{"id", "b"}, {"class", "c"}}))});
  StyleChain o(outer);
  StyleChain chain = o.chain(inner);
  HtmlElem e = HtmlElem::make(dom::HtmlTag::constant("p"));
  // The inner rule's id "b" and class "c" come first. The outer id "a" is then dropped, because
  // that name is already taken.
  EXPECT_EQ(dom::debug_text(e.get_attrs(chain)), "HtmlAttrs([(id, \"b\"), (class, \"c\")])");
  // The element's own attributes are the innermost.
  HtmlElem own = HtmlElem(e).with_attr(dom::HtmlAttr::constant("lang"), "en");
  EXPECT_EQ(dom::debug_text(own.get_attrs(chain)), "HtmlAttrs([(lang, \"en\"), (id, \"b\"), (class, \"c\")])");
  // A set rule's positional argument sets the body.
  Styles body = set({positional(Value::str("x"))});
  // One positional argument makes one style entry, so the attrs that were not given add none.
  ASSERT_EQ(body.size(), 1u);
  EXPECT_TRUE(HtmlElem::make(dom::HtmlTag::constant("p")).get_body(StyleChain(body)).has_value());
}

TEST_F(Fixture, FrameTakesARequiredBodyAndSetsNothing) {
  Args body = args_of({positional(Value::str("x"))});
  auto frame = FrameElem::VTABLE.construct(engine, body);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->is<FrameElem>());
  Args empty = args_of({});
  auto missing = FrameElem::VTABLE.construct(engine, empty);
  // This must hold before the next line, which reads the error.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().front().message, "missing argument: body");
  Args none = args_of({});
  auto styles = FrameElem::VTABLE.set(engine, none);
  ASSERT_TRUE(styles);
  EXPECT_TRUE(styles->empty());
}

// Appending does not look for an existing name, unlike folding through styles, which keeps one
// entry per name.
TEST_F(Fixture, WithAttrKeepsDuplicatesInOrder) {
  HtmlElem e = HtmlElem::make(dom::HtmlTag::constant("a"))
                   .with_attr(dom::HtmlAttr::constant("rel"), "x")
                   .with_attr(dom::HtmlAttr::constant("rel"), "y");
  EXPECT_EQ(dom::debug_text(*e.attrs.local()), "HtmlAttrs([(rel, \"x\"), (rel, \"y\")])");
}

TEST_F(Fixture, OnlyTagAttrsAndBodyAreReachableByName) {
  // The css field is given a value here, so its missing id below can't be put down to an unset
  // field.
  Content c = HtmlElem::make(dom::HtmlTag::constant("div")).with_css(css::Properties()).pack();
  EXPECT_EQ(field_id(c.elem(), "tag"), 0);
  EXPECT_EQ(field_id(c.elem(), "attrs"), 1);
  EXPECT_EQ(field_id(c.elem(), "body"), 2);
  EXPECT_EQ(field_id(c.elem(), "css"), std::nullopt);
  EXPECT_EQ(field_id(c.elem(), "parent"), std::nullopt);
  // A name that is no field at all gives the same nullopt as the stored css and parent.
  EXPECT_EQ(field_id(c.elem(), "role"), std::nullopt);
  EXPECT_EQ(content::field_access(c, "tag")->repr().to_string(), "\"div\"");
}

TEST_F(Fixture, DebugFormShowsTheFiveStoredFields) {
  css::Properties p;
  p.push("color", "red");
  Content c = HtmlElem::make(dom::HtmlTag::constant("span")).with_css(p).pack();
  // Unset fields print as None and a set one as Some, including css and parent, which have no
  // field id.
  EXPECT_EQ(c.elem().vtable().debug(c, false),
            "HtmlElem { tag: <span>, attrs: None, body: None, css: Some(Properties([(\"color\", \"red\")])), "
            "parent: None }");
}

// Collects the bytes a hash is fed.
struct Recorder : lanyx_utils::hash::HashSink<Recorder> {
  // Keeping the raw bytes instead of a digest lets a mismatch show where the order differs.
  std::vector<uint8_t> bytes;
  void write_bytes(const uint8_t* data, size_t n) { bytes.insert(bytes.end(), data, data + n); }
};
// Spells out the expected stream by hand. The calls return the object itself, so a line can chain
// them in stream order.
struct Expected {
  std::vector<uint8_t> b;
  // Copies the eight bytes as they lie in memory, so the order is the machine's own.
  Expected& word(uint64_t v) { return raw(&v, 8); }
  Expected& byte(uint8_t v) { return raw(&v, 1); }
  // The 0xFF end mark can't occur in UTF-8, so "ab" then "c" differs from "a" then "bc". The text
  // "a" becomes 61 FF.
  Expected& text(std::string_view s) { return raw(s.data(), s.size()).byte(0xFF); }
  Expected& raw(const void* p, size_t n) {
    auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
    return *this;
  }
};

TEST_F(Fixture, HashFeedsTheStoredFieldsInOrder) {
  Content body = lanyx_library::text::TextElem::packed(Str("x"));
  dom::HtmlTag tag = dom::HtmlTag::constant("p");
  dom::HtmlAttr id = dom::HtmlAttr::constant("id");
  css::Properties props;
  props.push("width", "1pt");
  HtmlElem e = HtmlElem::make(tag).with_attr(id, "a").with_body(body).with_css(props);
  Recorder r;
  e.hash_into(r);
  // The body is hashed alone first, so its bytes can be spliced into the expected stream without
  // repeating its layout here.
  Recorder content_bytes;
  body.hash_into(content_bytes);
  Expected want;
  // The tag's raw number comes first, then attrs: a 1 for set, a 1 for the count, the name's raw
  // number and the value's text.
  want.word(tag.pico().into_raw()).word(1).word(1).word(id.pico().into_raw()).text("a");
  // One word says the body is set, the next that it holds content rather than none.
  want.word(1).word(1).raw(content_bytes.bytes.data(), content_bytes.bytes.size());
  // CSS names are fed as text, where attribute names are fed as numbers.
  want.word(1).word(1).text("width").text("1pt");
  // The absent parent still feeds a zero.
  want.word(0);
  EXPECT_EQ(r.bytes, want.b);
}

TEST(HtmlScript, ElemAndFrameFromScripts) {
  // The trailing block is passed as the positional body after the tag.
  EXPECT_EQ(eval_repr("#let x = html.elem(\"div\", attrs: (id: \"a\"))[b].tag"), "\"div\"");
  EXPECT_EQ(eval_repr("#let x = html.elem(\"div\", attrs: (id: \"a\", class: \"b\")).attrs"),
            "(id: \"a\", class: \"b\")");
  EXPECT_EQ(eval_repr("#let x = html.elem(\"p\", none).body"), "none");
  // The space is the first character refused, so the error names it and the rest of the string is
  // never reached.
  EXPECT_EQ(eval_repr("#let x = html.elem(\"div onclick=x\")"),
            "error: the character \" \" is not valid in a tag name\n");
  EXPECT_EQ(eval_repr("#let x = html.frame()"), "error: missing argument: body\n");
  EXPECT_EQ(eval_repr("#let x = html.frame[a].body"), "[a]");
}

}  // namespace
}  // namespace lanyx_html
