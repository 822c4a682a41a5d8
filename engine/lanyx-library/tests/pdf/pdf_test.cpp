/*
 * Builds PDF attachments, artifacts and marker tags and checks their fields, their argument errors
 * and the content their show rules yield. Most tests go through a fixture that owns a test world
 * with one empty main source, packs values into arguments located in that source and runs the
 * element's constructor on them. Successful results are inspected through their payload, while
 * failures are turned into text and compared with the expected message. Marker tags are made
 * directly, since construction from arguments is refused for them.
 */
#include "lanyx_library/pdf/pdf.hpp"

#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::pdf {
namespace {

using namespace foundations::testing;
using foundations::testing::text;
using lanyx_syntax::Span;
using lanyx_testing::TestWorld;

// The world must be declared before `main`, whose initialiser adds a source to it.
struct Fixture {
  TestWorld world;
  lanyx_syntax::FileId main = world.add_source("/main.lnx", "");

  diag::SourceResult<Content> construct(const foundations::ContentVtable& elem,
                                        std::vector<Value> pos,
                                        std::vector<std::pair<Str, Value>> named = {}) {
    Engine engine = world.engine();
    // The span ties the arguments to /main.lnx, and relative paths resolve from there:
    // "data/readings.csv" finds /data/readings.csv, while "../x" would leave the root.
    foundations::Args args =
        make_args(std::move(pos), std::move(named), Span::from_range(main, 0, 1));
    auto c = elem.construct(engine, args);
    if (!c) return c;
    // The constructor takes the arguments it knows, and finish() then turns any left over into an
    // error. Without this step a misspelt named argument would pass unnoticed.
    auto done = args.take().finish();
    if (!done) return diag::fail(std::move(done).error());
    return c;
  }
  // Gives the debug form on success and the error text on failure, so one string comparison covers
  // both outcomes.
  std::string shown(const foundations::ContentVtable& elem, std::vector<Value> pos,
                    std::vector<std::pair<Str, Value>> named = {}) {
    auto c = construct(elem, std::move(pos), std::move(named));
    if (c) return c->elem().vtable().debug(*c, false);
    return text(diag::SourceResult<Value>(diag::fail(std::move(c).error())));
  }
};

TEST(PdfModule, BindsAttachAndArtifact) {
  foundations::Module m = module(Features());
  std::vector<std::string> names;
  for (const auto& e : m.scope()) names.emplace_back(e.key.view());
  EXPECT_EQ(names, (std::vector<std::string>{"attach", "artifact"}));
  EXPECT_EQ(m.name(), "pdf");
}

TEST(PdfAttach, ReadsTheFileOnceAtConstruction) {
  Fixture f;
  f.world.add_file("/data/readings.csv", "a,b\n");
  auto c = f.construct(AttachElem::VTABLE, {S("data/readings.csv")},
                       {{"relationship", S("supplement")}});
  ASSERT_TRUE(c.ok());
  const auto& a = c->payload<AttachElem>();
  // The derived path is the resolved one, without a leading slash, whereas converting the field
  // back to a value gives the string as it was written.
  EXPECT_EQ(a.path.derived.view(), "data/readings.csv");
  // The content "a,b\n" is four bytes long, which shows that the data is already held by the
  // element after construction.
  EXPECT_EQ(a.data.bytes.size(), 4u);
  EXPECT_EQ(into_value(a.path).repr().view(), "\"data/readings.csv\"");
  EXPECT_EQ(a.get_relationship(foundations::StyleChain()), Relationship::Supplement);
  EXPECT_EQ(a.get_mime_type(foundations::StyleChain()), std::nullopt);
  // Given bytes, the file is not read, but the path still is resolved.
  EXPECT_TRUE(f.construct(AttachElem::VTABLE,
                          {S("missing.bin"), Value::bytes(foundations::Bytes::from({1}))})
                  .ok());
  // Only the first 43 characters, the length of the expected text, are compared, so whatever
  // follows in the message is left open.
  EXPECT_EQ(f.shown(AttachElem::VTABLE, {S("../x"), Value::bytes(foundations::Bytes::from({1}))})
                .substr(0, 43),
            "path `\"../x\"` would escape the project root");
  EXPECT_EQ(f.shown(AttachElem::VTABLE, {}), "missing argument: path");
  EXPECT_EQ(f.shown(AttachElem::VTABLE, {S("data/readings.csv")}, {{"relationship", S("bogus")}}),
            "expected \"source\", \"data\", \"alternative\", \"supplement\", or none");
  EXPECT_EQ(f.shown(AttachElem::VTABLE, {S("data/readings.csv")}, {{"mime-type", I(1)}}),
            "expected string or none, found integer");
}

TEST(PdfArtifact, KindDefaultsToOther) {
  Fixture f;
  auto plain = f.construct(ArtifactElem::VTABLE, {S("x")});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->payload<ArtifactElem>().get_kind(foundations::StyleChain()),
            ArtifactKind::Other);
  auto header = f.construct(ArtifactElem::VTABLE, {S("x")}, {{"kind", S("header")}});
  EXPECT_EQ(header->payload<ArtifactElem>().get_kind(foundations::StyleChain()),
            ArtifactKind::Header);
  EXPECT_EQ(f.shown(ArtifactElem::VTABLE, {S("x")}, {{"kind", S("nope")}}).substr(0, 40),
            "expected \"header\", \"footer\", \"watermark\"");
  // The named argument is valid here, so the error can only come from the absent positional body.
  EXPECT_EQ(f.shown(ArtifactElem::VTABLE, {}, {{"kind", S("page")}}), "missing argument: body");
  EXPECT_EQ(f.shown(PdfMarkerTag::VTABLE, {S("x")}), "cannot be constructed manually");
  Content m = PdfMarkerTag::make(Content(), MarkerKind{MarkerKind::Tag::Bibliography, true});
  EXPECT_EQ(m.elem().vtable().debug(m, false).find("Bibliography(true)") != std::string::npos,
            true);
}

TEST(PdfShowRules, AttachShowsNothingAndWrappersTheirBody) {
  Fixture f;
  Engine engine = f.world.engine();
  foundations::StyleChain styles;
  // The bytes are passed along because this fixture never adds the file to its world.
  auto attach = f.construct(AttachElem::VTABLE,
                            {S("data/readings.csv"), Value::bytes(foundations::Bytes::from({1}))});
  ASSERT_TRUE(attach.ok());
  EXPECT_TRUE(*attach_rule(*attach, engine, styles) == Content::empty());
  // The string is cast to content up front so that the rules' results can be compared with the
  // very body that went in.
  Content body = *foundations::Cast<Content>::from_value(S("x"));
  auto artifact = f.construct(ArtifactElem::VTABLE, {Value::content(body)});
  ASSERT_TRUE(artifact.ok());
  EXPECT_TRUE(*artifact_rule(*artifact, engine, styles) == body);
  EXPECT_TRUE(*marker_rule(PdfMarkerTag::make(body, MarkerKind{}), engine, styles) == body);
}

}  // namespace
}  // namespace lanyx_library::pdf
