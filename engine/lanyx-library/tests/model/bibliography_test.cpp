// Bibliography sources and citation styles through the `bibliography` and
// `cite` element functions, over a world of small files.
#include "lanyx_library/model/bibliography.hpp"

#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/quote.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_library/text/terms.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::model::bibliography {
namespace {

using namespace foundations::testing;
using foundations::Args;
using foundations::Str;
using foundations::Value;
using lanyx_syntax::FileId;
using lanyx_syntax::Span;
using lanyx_testing::TestWorld;

// The text is plain ASCII and well formed, so loading it must succeed. One test later registers it
// again with a newline added, to get different bytes with the same XML meaning.
constexpr const char* kCsl = R"(<?xml version="1.0" encoding="utf-8"?>
<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <info><title>Mini</title><id>mini</id><updated>2024-01-01T00:00:00+00:00</updated></info>
  <citation><layout><text variable="title"/></layout></citation>
</style>
)";

// Copies the characters one by one into a bytes value, so the element takes them as bibliography
// or style data and not as a path. Invalid UTF-8 goes through unchanged, which the decoding cases
// rely on.
Value raw(std::string_view s) {
  return Value::bytes(foundations::Bytes::from(std::vector<uint8_t>(s.begin(), s.end())));
}

// Each test builds its own fixture, so a file that one test replaces cannot leak into another. The
// main source is 200 blanks: its content is irrelevant, but it gives argument spans somewhere to
// point.
struct Fixture {
  TestWorld world;
  // Must stay declared after `world`, because members are initialized in declaration order and
  // this initializer already calls into it.
  FileId main = world.add_source("/main.lnx", std::string(200, ' '));

  Fixture() {
    // The keys `darwin` and `turing` come back in `dup.bib`, and `darwin` once more in
    // `dup2.yaml`. The duplicate cases depend on this overlap, so renaming a key here changes
    // their expected messages.
    world.add_file("/a.bib", "@book{darwin, title = {Origin}}\n@book{turing, title = {Machines}}\n");
    world.add_file("/b.yaml", "knuth:\n  type: book\n  title: Art\n");
    world.add_file("/upper.BIB", "@book{upper, title = {Shouting}}\n");
    world.add_file("/c.json", "{}");
    world.add_file("/noext", "@book{x,}");
    world.add_file("/empty.bib", "% nothing here\n");
    world.add_file("/dup.bib", "@book{darwin, title = {Again}}\n@book{turing,}\n");
    world.add_file("/dup2.yaml", "darwin: {title: Third}\n");
    world.add_file("/emptykey.bib", "@book{, title = {No key}}\n");
    // The first entry is complete and the second never closes its braces. The expected result is
    // an error, so one good entry must not turn a failed parse into a partial success.
    world.add_file("/broken.bib", "@book{ok, title = {Fine}}\n@book{bad, title = {Open\n");
    world.add_file("/broken.yaml", "a:\n  titel: Typo\n");
    // A lone 0xE9 byte followed by a brace is not valid UTF-8. It is the 22nd byte of the line,
    // which is where the expected `1:22` comes from.
    world.add_file("/latin1.bib", "@book{k, title = {Caf\xe9}}\n");
    world.add_file("/mini.csl", kCsl);
    world.add_file("/broken.csl", "<style>");
    world.add_file("/latin1.csl", "<style>\xff</style>");
  }

  // A one-byte span in the blank main source. Different offsets stand for different places in a
  // script; offsets up to 199 stay inside the 200-byte text.
  Span at(uint64_t start) { return Span::from_range(main, start, start + 1); }

  // Runs an element's constructor through its vtable with hand-built arguments. The engine is
  // local to the call, so a result shared by two calls cannot be held by this object. The offset
  // `where` becomes the span of the arguments and so the place errors and cached results are tied
  // to.
  diag::SourceResult<foundations::Content> call(const foundations::ContentVtable& vt, std::vector<Value> pos,
                                                std::vector<std::pair<Str, Value>> named = {}, uint64_t where = 0) {
    Engine engine = world.engine();
    Args args = make_args(std::move(pos), std::move(named), at(where));
    return vt.construct.fn(engine, args);
  }
  diag::SourceResult<foundations::Content> bib(std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {},
                                               uint64_t where = 0) {
    return call(BibliographyElem::VTABLE, std::move(pos), std::move(named), where);
  }
};

// Flattens a result into one string so that a table can hold successes and failures alike. Keys
// are joined by spaces in stored order, several diagnostics by " ; ". A bibliography without
// entries gives the empty string, which stays distinct from a failure because failures start with
// "error: ".
std::string keys_or_error(const diag::SourceResult<foundations::Content>& r) {
  if (!r) {
    std::string out;
    for (const auto& d : r.error()) out += (out.empty() ? "" : " ; ") + d.message;
    return "error: " + out;
  }
  std::string out;
  // The keys are interned labels, so each one is resolved back to its text before it is compared.
  for (Label key : r->payload<BibliographyElem>().sources.derived.keys())
    out += (out.empty() ? "" : " ") + std::string(key.resolve().as_str());
  return out;
}

TEST(BibliographySources, DecodeOutcomes) {
  Fixture f;
  // Valid YAML whose title happens to contain a BibLaTeX entry. The expected key is `darwin` and
  // not `x`, so for bytes a successful YAML parse wins.
  Value yaml_and_bib = raw("darwin:\n  title: \"@book{x, title = {y}}\"\n");
  struct Case {
    const char* name;
    std::vector<Value> sources;
    const char* want;
  };
  // Bytes have no extension, so the format is found by trying. When both parsers fail, the counts
  // pick the error: `a: b: c: {` has three colons and one brace and reports YAML, while the text
  // ending in `{:` has one colon and more braces and reports BibLaTeX. `{ {` has more braces too,
  // but holds no entry and still reports YAML. A repeated key is listed once per repetition, so
  // `darwin` in three files appears twice.
  const Case cases[] = {
      {"two files in order", {Arr({S("a.bib"), S("b.yaml")})}, "darwin turing knuth"},
      {"extension in capitals", {S("upper.BIB")}, "upper"},
      {"json extension", {S("c.json")}, "error: unknown bibliography format (must be .yaml/.yml or .bib)"},
      {"no extension", {S("noext")}, "error: unknown bibliography format (must be .yaml/.yml or .bib)"},
      {"empty successful parse", {S("empty.bib")}, ""},
      {"empty array", {Arr({})}, ""},
      {"yaml bytes that look like BibLaTeX", {yaml_and_bib}, "darwin"},
      {"BibLaTeX bytes", {raw("@book{knuth, title = {Art}}")}, "knuth"},
      {"more colons than braces",
       {raw("a: b: c: {")},
       "error: failed to parse YAML (mapping values are not allowed in this context at 1:5)"},
      {"braces at least as many as colons",
       {raw("@book{k, title = {a}, x = {:")},
       "error: failed to parse BibLaTeX (unexpected end of file in value at 1:27)"},
      {"no BibLaTeX entry at all gives the YAML error",
       {raw("{ {")},
       "error: failed to parse YAML (while parsing a flow node, did not find expected node content at 2:1)"},
      {"a key twice", {Arr({S("a.bib"), S("dup2.yaml")})}, "error: duplicate bibliography keys: darwin"},
      {"a key three times",
       {Arr({S("a.bib"), S("dup.bib"), S("dup2.yaml")})},
       "error: duplicate bibliography keys: darwin, turing, darwin"},
      {"empty key", {S("emptykey.bib")}, "error: bibliography contains entry with empty key"},
      {"BibLaTeX error in a file",
       {S("broken.bib")},
       "error: failed to parse BibLaTeX (unexpected end of file in value)"},
      {"YAML error in a file", {S("broken.yaml")}, "error: failed to parse YAML (unknown field `titel`)"},
      {"invalid UTF-8 in a file",
       {S("latin1.bib")},
       "error: failed to convert to string (file is not valid UTF-8 in latin1.bib:1:22)"},
      {"invalid UTF-8 in bytes",
       {raw("@book{k, title = {\xe9}}")},
       "error: failed to convert to string (file is not valid UTF-8 at 1:19)"},
      {"missing file", {S("nope.bib")}, "error: file not found (searched at /nope.bib)"},
  };
  // Parse errors for files carry no position in the message, because their span already points
  // into the file, whereas errors for bytes spell it out. In the case at `1:27`, column 27 is the
  // opening brace of the unfinished value, not the end of the text.
  for (const auto& c : cases) EXPECT_EQ(keys_or_error(f.bib(c.sources)), c.want) << c.name;
}

TEST(BibliographySources, ErrorsPointIntoTheFile) {
  Fixture f;
  auto r = f.bib({S("broken.bib")});
  ASSERT_FALSE(r);
  // A reference into the error held by `r`, so `r` has to stay alive while the span is examined.
  const auto& span = r.error()[0].span;
  EXPECT_EQ(span.span.id()->path().path.as_str(), "/broken.bib");
  // Bytes stay at the argument.
  auto b = f.bib({raw("@book{k, title = {open")}, {}, 7);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error()[0].span.span, f.at(7));
}

// The file is the same in all three calls and only the third has another span. That alone must
// change the equality and the hash of the result, because errors and later lookups depend on where
// the sources were given.
TEST(BibliographySources, DecodingTwiceSharesTheResultWhileOtherCallsDoNot) {
  Fixture f;
  auto one = f.bib({S("a.bib")}, {}, 3);
  auto again = f.bib({S("a.bib")}, {}, 3);
  auto elsewhere = f.bib({S("a.bib")}, {}, 9);
  ASSERT_TRUE(one && again && elsewhere);
  const auto& x = one->payload<BibliographyElem>().sources.derived;
  // Checks identity, not equality: decoding the file a second time into equal data would fail
  // here.
  EXPECT_TRUE(x.same_object(again->payload<BibliographyElem>().sources.derived));
  EXPECT_EQ(*one, *again);
  EXPECT_NE(*one, *elsewhere);
  EXPECT_NE(x.hash(), elsewhere->payload<BibliographyElem>().sources.derived.hash());
}

// ---- Styles.

std::string cast_text(const Value& v) {
  // The cast sees only the value and has no world to look in. A result of "path" therefore says
  // nothing about whether the file exists; that shows up when the style is loaded.
  auto r = foundations::Cast<CslSource>::from_value(v);
  if (!r) return "error: " + r.error().message();
  if (r->is_named()) {
    // The index reveals that two names mean one style: `apa` and
    // `american-psychological-association` both give 11. The suffix " warns" marks a name that
    // carries a deprecation message.
    return "style " + std::to_string(r->named().style.index()) + (r->named().deprecation ? " warns" : "");
  }
  return r->data().is_path() ? "path" : "bytes";
}

TEST(CitationStyles, CastingNamesAndPaths) {
  struct Case {
    Value value;
    const char* want;
  };
  // Names match exactly, so `APA` is unknown. A string that is no style name counts as a path if
  // its last component has an extension: `styles/apa.csl/` passes despite the trailing slash,
  // while `.csl`, `..` and `/` have none and are reported as unknown styles. `mla` and `mla-8`
  // share index 53, yet only the second warns, so deprecation belongs to the name and not to the
  // style. Bytes spelling `apa` stay data.
  const Case cases[] = {
      {S("apa"), "style 11"},
      {S("american-psychological-association"), "style 11"},
      {S("mla-8"), "style 53 warns"},
      {S("modern-language-association-8"), "style 53 warns"},
      {S("mla"), "style 53"},
      {S("ieee"), "style 46"},
      {S("vancouver"), "style 56 warns"},
      {S("APA"), "error: unknown style: APA"},
      {S(""), "error: unknown style: "},
      {S("styles/apa"), "error: unknown style: styles/apa"},
      {S(".csl"), "error: unknown style: .csl"},
      {S(".."), "error: unknown style: .."},
      {S("/"), "error: unknown style: /"},
      {S("apa.csl"), "path"},
      {S("styles/apa.csl/"), "path"},
      {S("dir/./x.y"), "path"},
      {Value::symbol(foundations::Symbol::single("a")), "error: unknown style: a"},
      {raw("apa"), "bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(cast_text(c.value), c.want) << c.value.repr().view();
  // Anything else fails over every accepted input: the three types, then
  // each name of each style in archive order.
  std::string wrong = cast_text(I(1));
  EXPECT_TRUE(wrong.starts_with("error: expected path, string, bytes, \"alphanumeric\", ")) << wrong;
  // Searching for four adjacent names pins their order as well as their presence: for each style
  // the long name comes before the short one, and the deprecated pair follows the current pair.
  EXPECT_NE(wrong.find("\"modern-language-association\", \"mla\", \"modern-language-association-8\", \"mla-8\""),
            std::string::npos);
  EXPECT_TRUE(wrong.ends_with(", or \"turabian-fullnote-8\", found integer")) << wrong;
}

TEST(CitationStyles, ReadBackAndDeprecationMessage) {
  auto mla = foundations::Cast<CslSource>::from_value(S("modern-language-association-8"));
  ASSERT_TRUE(mla);
  EXPECT_EQ(*mla->named().deprecation,
            "style `\"modern-language-association-8\"` has been deprecated in favor of "
            "`\"modern-language-association\"`");
  // Reading back gives the short name even though the long one was written, but it keeps the
  // deprecated variant. Casting `mla-8` again yields the same style and the same warning.
  EXPECT_EQ(into_value(*mla), S("mla-8"));
  EXPECT_EQ(
      into_value(*foundations::Cast<CslSource>::from_value(S("institute-of-electrical-and-electronics-engineers"))),
      S("ieee"));
  EXPECT_EQ(into_value(*foundations::Cast<CslSource>::from_value(S("chicago-notes"))), S("chicago-fullnotes"));
  EXPECT_EQ(into_value(default_style()), S("ieee"));
  // For a built-in style the message contains its title, so index 23 must remain the one that
  // `bmj` casts to. A path has no title to show before loading, hence the shorter message below.
  EXPECT_EQ(style_unsuitable(*foundations::Cast<CslSource>::from_value(S("bmj"))),
            "CSL style \"" + BuiltinStyle(23).title() + "\" is not suitable for bibliographies");
  EXPECT_EQ(style_unsuitable(*foundations::Cast<CslSource>::from_value(S("x.csl"))),
            "CSL style is not suitable for bibliographies");
  const auto& names = archived_style_names();
  // The count and the position are fixed numbers. Adding a name to the archive changes the count,
  // and one placed before `apa` also shifts position 12.
  ASSERT_EQ(names.size(), 93u);
  EXPECT_EQ(names[12].first, "apa");
  EXPECT_EQ(names[12].second, "A short alias of `american-psychological-association`");
}

TEST(CitationStyles, LoadingWarnsEachTimeAndParsesAFileOnce) {
  Fixture f;
  // One engine serves the whole test, because the warnings of separate loads have to collect in
  // the same sink to be counted.
  Engine engine = f.world.engine();
  // Casts and then loads at the given offset. The cast result is dereferenced unchecked, so pass
  // only values that cast, such as known names and paths with an extension; the failures tested
  // here come from the load.
  auto load = [&](Value v, uint64_t where) {
    auto source = foundations::Cast<CslSource>::from_value(std::move(v));
    return CslStyle::load(engine, lanyx_syntax::Spanned<CslSource>{*source, f.at(where)});
  };
  ASSERT_TRUE(load(S("mla-8"), 1));
  ASSERT_TRUE(load(S("mla-8"), 2));
  ASSERT_TRUE(load(S("mla-8"), 2));
  ASSERT_TRUE(load(S("apa"), 3));
  // One warning per place: the sink drops the repeat at the same span.
  EXPECT_EQ(engine.warnings().size(), 2u);

  auto one = load(S("mini.csl"), 4);
  auto two = load(S("mini.csl"), 5);
  ASSERT_TRUE(one && two);
  // Both loads hand out the same style object although their spans differ, unlike bibliography
  // sources, where the span is part of the result.
  EXPECT_EQ(&one->derived.style(), &two->derived.style());
  EXPECT_NE(one->derived, load(S("apa"), 6)->derived);
  // Replaces the file under the same path. The extra newline leaves the XML's meaning alone, but
  // the hash must still change, or a cache keyed on it would keep serving results for the old
  // text. The reload uses offset 4 again so that only the text differs.
  f.world.add_file("/mini.csl", std::string(kCsl) + "\n");
  auto changed = load(S("mini.csl"), 4);
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->derived.hash(), one->derived.hash());

  auto broken = load(S("broken.csl"), 7);
  ASSERT_FALSE(broken);
  // The error points into the style file, not at offset 7 where the style was requested.
  EXPECT_EQ(broken.error()[0].span.span.id()->path().path.as_str(), "/broken.csl");
  EXPECT_TRUE(broken.error()[0].message.starts_with("failed to load CSL style (")) << broken.error()[0].message;
  auto latin = load(S("latin1.csl"), 8);
  ASSERT_FALSE(latin);
  // The seven bytes of `<style>` come first, so the invalid byte is at column 8.
  EXPECT_EQ(latin.error()[0].message, "failed to convert to string (file is not valid UTF-8 in latin1.csl:1:8)");
}

TEST(CitationStyles, ABadStyleFailsTheCallAndTheSetRule) {
  Fixture f;
  // The source file is fine, so the failure comes from the style alone and no partially built
  // element is returned.
  auto r = f.bib({S("a.bib")}, {{Str("style"), S("nope")}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message, "unknown style: nope");
  Engine engine = f.world.engine();
  // `missing.csl` passes the cast because it looks like a path. The error therefore shows that a
  // set rule loads its style when the rule is made, not when a citation later uses it.
  Args args = make_args({}, {{Str("style"), S("missing.csl")}}, f.at(0));
  auto set = cite::CiteElem::VTABLE.set.fn(engine, args);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error()[0].message, "file not found (searched at /missing.csl)");
}

}  // namespace
}  // namespace lanyx_library::model::bibliography

namespace lanyx_library::model::bibliography {
namespace {

// Styles for German as used in Austria. A language together with a region lets the tests tell
// whether both are recorded and how a translation is chosen when a region is present.
struct Austria {
  foundations::Styles styles;
  Austria() {
    auto lang = foundations::Cast<text::Lang>::from_value(S("de"));
    auto region = foundations::Cast<text::Region>::from_value(S("AT"));
    // The language is stored bare, while the region below is wrapped in an optional, because a
    // text may have a language without any region.
    foundations::styles::set(styles, text::TextElem::VTABLE, uint8_t(text::TextElem::Field::lang), *lang);
    foundations::styles::set(styles, text::TextElem::VTABLE, uint8_t(text::TextElem::Field::region),
                             std::optional<text::Region>(*region));
  }
};

TEST(BibliographyElement, TitleHeading) {
  Fixture f;
  auto plain = f.bib({S("a.bib")});
  // A default-constructed value is none. That differs from leaving the title out: none suppresses
  // the heading, an absent title gives the translated default.
  auto none = f.bib({S("a.bib")}, {{Str("title"), Value()}});
  auto custom = f.bib({S("a.bib")}, {{Str("title"), S("Works")}});
  ASSERT_TRUE(plain && none && custom);
  foundations::StyleChain root;
  auto heading = BibliographyElem::realize_title(*plain, root);
  ASSERT_TRUE(heading);
  ASSERT_TRUE(heading->is<HeadingElem>());
  EXPECT_EQ(foundations::content::plain_text(heading->payload<HeadingElem>().body), "Bibliography");
  EXPECT_EQ(heading->payload<HeadingElem>().depth.local()->v, 1u);
  EXPECT_FALSE(BibliographyElem::realize_title(*none, root));
  EXPECT_EQ(
      foundations::content::plain_text(BibliographyElem::realize_title(*custom, root)->payload<HeadingElem>().body),
      "Works");
  Austria at;
  foundations::StyleChain german(at.styles);
  auto translated = BibliographyElem::realize_title(*plain, german);
  // The expected text is looked up without a region while the chain has `AT`, so this demands that
  // the region falls back to the general German wording. The check after it rules out that both
  // sides merely fell back to English.
  EXPECT_EQ(
      foundations::content::plain_text(translated->payload<HeadingElem>().body),
      text::lang::localized_str(*foundations::Cast<text::Lang>::from_value(S("de")), std::nullopt, "bibliography"));
  EXPECT_NE(foundations::content::plain_text(translated->payload<HeadingElem>().body), "Bibliography");

  // Inside the bibliography headings are unnumbered and indents are 1em.
  const auto* show_set = static_cast<const foundations::ShowSetOps*>(
      foundations::capability(BibliographyElem::elem(), foundations::caps::ShowSet));
  ASSERT_TRUE(show_set);
  foundations::Styles inside = show_set->show_set(*plain, root);
  foundations::StyleChain chain(inside);
  EXPECT_EQ(HeadingElem::numbering_in(chain), std::nullopt);
}

TEST(BibliographyElement, SynthesisRecordsLanguageAndRegion) {
  Fixture f;
  Austria at;
  foundations::StyleChain german(at.styles);
  foundations::StyleChain root;
  Engine engine = f.world.engine();
  // Takes the content by value because synthesis writes into it, and returns the changed copy. The
  // lambda uses EXPECT and not ASSERT because a fatal assertion returns without a value, which
  // does not compile in a function that returns content.
  auto synth = [&](foundations::Content c, const foundations::StyleChain& styles) {
    const auto* ops = static_cast<const foundations::SynthesizeOps*>(
        foundations::capability(c.elem(), foundations::caps::Synthesize));
    EXPECT_TRUE(ops->synthesize(c, engine, styles));
    return c;
  };
  auto b = synth(*f.bib({S("a.bib")}), german);
  EXPECT_EQ(b.payload<BibliographyElem>().lang.local()->as_str(), "de");
  EXPECT_EQ(b.payload<BibliographyElem>().region.local()->value().as_str(), "AT");
  auto c = synth(*f.call(cite::CiteElem::VTABLE, {Value::label(Label::intern("darwin"))}), german);
  EXPECT_EQ(c.payload<cite::CiteElem>().lang.local()->as_str(), "de");
  EXPECT_EQ(c.payload<cite::CiteElem>().region.local()->value().as_str(), "AT");
  // With no rules the language is recorded as the default `en`. The region is recorded too, but as
  // an empty optional, so a recorded absence stays distinguishable from a field that was never
  // synthesized.
  auto plain = synth(*f.call(cite::CiteElem::VTABLE, {Value::label(Label::intern("darwin"))}), root);
  EXPECT_EQ(plain.payload<cite::CiteElem>().lang.local()->as_str(), "en");
  EXPECT_FALSE(plain.payload<cite::CiteElem>().region.local()->has_value());
  // Neither field is one scripts can name.
  EXPECT_FALSE(foundations::field_id(BibliographyElem::elem(), "lang"));
  EXPECT_FALSE(foundations::field_id(cite::CiteElem::elem(), "region"));
  // Checks that lookup by name does work for a field scripts may use, so the two failed lookups
  // above are not just the result of a lookup that finds nothing.
  EXPECT_EQ(foundations::field_id(cite::CiteElem::elem(), "style"), std::optional<uint8_t>(3));
}

TEST(Citations, UnsetFieldsReadTheirDefaultsThroughStyles) {
  Fixture f;
  auto c = f.call(cite::CiteElem::VTABLE, {Value::label(Label::intern("darwin"))});
  ASSERT_TRUE(c);
  const auto& e = c->payload<cite::CiteElem>();
  // Construction leaves omitted arguments unset instead of filling in defaults. That is what lets
  // a set rule supply them later, as the `prose` rule does below.
  EXPECT_FALSE(e.supplement.is_set());
  EXPECT_FALSE(e.form.is_set());
  EXPECT_FALSE(e.style.is_set());
  foundations::StyleChain root;
  EXPECT_EQ(e.get_form(root), std::optional<cite::CitationForm>(cite::CitationForm::Normal));
  EXPECT_TRUE(e.get_style(root).is_auto());
  EXPECT_EQ(e.get_supplement(root), std::nullopt);

  // A form of none on the element stands against a set rule.
  auto none = f.call(cite::CiteElem::VTABLE, {Value::label(Label::intern("darwin"))}, {{Str("form"), Value()}});
  Engine engine = f.world.engine();
  Args args = make_args({}, {{Str("form"), S("prose")}}, f.at(0));
  auto rule = cite::CiteElem::VTABLE.set.fn(engine, args);
  ASSERT_TRUE(none && rule);
  foundations::StyleChain prose(*rule);
  EXPECT_EQ(none->payload<cite::CiteElem>().get_form(prose), std::nullopt);
  EXPECT_EQ(e.get_form(prose), std::optional<cite::CitationForm>(cite::CitationForm::Prose));
}

}  // namespace
}  // namespace lanyx_library::model::bibliography

namespace lanyx_library::model {
namespace {

// Under a block quote a bibliography key is cited in a sentence.
TEST(Citations, ABlockQuoteAttributionCitesInProse) {
  // The attribution holds a label instead of content, which is what makes it turn into a citation
  // when realized.
  Attribution by{foundations::Label::intern("darwin")};
  foundations::Content shown = by.realize(lanyx_syntax::Span::detached());
  ASSERT_TRUE(shown.is<foundations::SequenceElem>());
  const auto& parts = shown.payload<foundations::SequenceElem>().children;
  // The citation is the last of three children; the index 2 used below relies on this count.
  ASSERT_EQ(parts.size(), 3u);
  ASSERT_TRUE(parts[2].is<cite::CiteElem>());
  const auto& c = parts[2].payload<cite::CiteElem>();
  EXPECT_EQ(c.key.label, foundations::Label::intern("darwin"));
  // The outer optional tells whether the form is set on the element, the inner one is the form
  // itself. Prose is thus fixed on the citation and does not depend on a style rule.
  EXPECT_EQ(c.form.local(), std::optional<std::optional<cite::CitationForm>>(cite::CitationForm::Prose));
}

}  // namespace
}  // namespace lanyx_library::model
