// The embedded fonts, their two tables and the transcript world.
#include "cv_export_pdf/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "cv_export_pdf/fonts.hpp"
#include "lanyx_syntax/package.hpp"
#include "lanyx_syntax/path.hpp"

namespace cv_export_pdf {
namespace {

using lanyx_library::diag::FileError;
using lanyx_library::diag::SourceDiagnostic;
using lanyx_library::text::FontStyle;
using lanyx_library::text::Tag;

// Fonts are matched by index, so the order of this table is part of what is tested: other code
// asks the world for a font by its number, such as 7 for the emoji font.
TEST(BundledFonts, EightFontsInBookOrderWithTheirFamiliesAndStyles) {
  const auto& fonts = fonts::LANYX_FONTS();
  ASSERT_TRUE(fonts) << "unreadable: " << fonts.error();
  struct Want {
    const char* path;
    const char* family;
    FontStyle style;
    uint16_t weight;
  } want[] = {
      {"noto-sans/NotoSans-Regular.ttf", "Noto Sans", FontStyle::Normal, 400},
      {"noto-sans/NotoSans-Bold.ttf", "Noto Sans", FontStyle::Normal, 700},
      {"noto-sans/NotoSans-Italic.ttf", "Noto Sans", FontStyle::Italic, 400},
      {"noto-sans/NotoSans-BoldItalic.ttf", "Noto Sans", FontStyle::Italic, 700},
      {"noto-sans-hebrew/NotoSansHebrew-Regular.ttf", "Noto Sans Hebrew", FontStyle::Normal, 400},
      {"amiri/Amiri-Regular.ttf", "Amiri", FontStyle::Normal, 400},
      {"amiri/Amiri-Bold.ttf", "Amiri", FontStyle::Normal, 700},
      {"noto-color-emoji/Noto-COLRv1.ttf", "Noto Color Emoji", FontStyle::Normal, 400},
  };
  // Both sizes are asserted before the loop, which indexes the two lists in step and would
  // otherwise read past the shorter one.
  auto bundled = fonts::BUNDLED();
  ASSERT_EQ(bundled.size(), 8u);
  ASSERT_EQ(fonts->size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(want[i].path);
    EXPECT_EQ(bundled[i].path, want[i].path);
    // Only the last entry carries the emoji flag.
    EXPECT_EQ(bundled[i].emoji, i == 7);
    const auto& info = (*fonts)[i].info();
    EXPECT_EQ(info.family, want[i].family);
    EXPECT_EQ(info.variant.style, want[i].style);
    EXPECT_EQ(info.variant.weight.value, want[i].weight);
    // Borrowed, not copied.
    EXPECT_EQ((*fonts)[i].data().view().data(), bundled[i].bytes.data());
  }
  // The emoji font draws from COLR version 1 layers and carries no SVG.
  const auto& emoji = (*fonts)[7].ttf();
  // A COLR table opens with its version as a 16-bit big-endian number, so the bytes 0 and 1 give
  // (0 << 8) | 1 = 1.
  auto colr = emoji.table(Tag::of("COLR"));
  ASSERT_TRUE(colr);
  EXPECT_EQ(((*colr)[0] << 8) | (*colr)[1], 1);
  EXPECT_TRUE(emoji.has_table(Tag::of("CPAL")));
  // Table tags are four bytes long, hence the trailing space.
  EXPECT_FALSE(emoji.has_table(Tag::of("SVG ")));
}

// The same list goes to two loaders that treat a bad file differently: make_lanyx_fonts fails as a
// whole and gives the path as its error, while make_coverage skips the file and keeps the rest.
TEST(BundledFonts, AnUnreadableFileNamesItsPath) {
  static const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<fonts::BundledFont> files(fonts::BUNDLED().begin(), fonts::BUNDLED().begin() + 2);
  files.push_back({"broken/Broken.ttf", junk, false});
  // A good font after the broken one shows that the coverage goes on past it: four files less one
  // leave the three text faces expected below.
  files.push_back(fonts::BUNDLED()[3]);
  auto made = fonts::make_lanyx_fonts(files);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "broken/Broken.ttf");

  auto coverage = fonts::make_coverage(files);
  EXPECT_EQ(coverage.text.size(), 3u);  // the broken one is left out
  EXPECT_TRUE(coverage.emoji.empty());
}

// The eight bundled fonts split into seven text faces and one emoji face, and a character is
// looked up in each group separately.
TEST(TranscriptCoverage, TextAndEmojiFacesAnswerByCharacterMap) {
  const auto& c = fonts::COVERAGE();
  ASSERT_EQ(c.text.size(), 7u);
  ASSERT_EQ(c.emoji.size(), 1u);
  struct Case {
    char32_t c;
    bool text, emoji;
  } cases[] = {
      {U'A', true, false},          {U'\u05D0', true, false},  // Hebrew alef
      {U'\u0628', true, false},                                // Arabic beh
      {U'\U0001F600', false, true},                            // grinning face
      {U'\u4E00', false, false},                               // a Han ideograph: none of the eight
  };
  for (const auto& k : cases) {
    // The cast makes a failure print the code point as a decimal number, for example 1488 for
    // U+05D0.
    EXPECT_EQ(fonts::FontCoverage::covers(c.text, k.c), k.text) << uint32_t(k.c);
    EXPECT_EQ(fonts::FontCoverage::covers(c.emoji, k.c), k.emoji) << uint32_t(k.c);
  }
}

// The leading slash is optional and a "." segment is dropped, so three spellings give one id. Ids
// must compare equal for a file to be found however its path was written.
TEST(TranscriptFileId, VirtualPathsResolveOrFailWithTheRule) {
  auto a = world::file_id("/att/0.jpg"), b = world::file_id("att/0.jpg"),
       c = world::file_id("/att/./0.jpg");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, *c);
  auto backslash = world::file_id("/att\\0.jpg");
  ASSERT_FALSE(backslash);
  // The message quotes the path with its backslash escaped: one backslash in the path is two in
  // the message, and four in this literal.
  EXPECT_EQ(backslash.error(), "invalid virtual path \"/att\\\\0.jpg\": path contains backslash");
  auto escapes = world::file_id("/../secret");
  ASSERT_FALSE(escapes);
  EXPECT_EQ(escapes.error(), "invalid virtual path \"/../secret\": path escapes project root");
}

// Each test gets a fresh fixture. The template must stay declared before the world, because
// members are initialized in that order and make() reads the template.
struct TranscriptWorldTest : ::testing::Test {
  const std::string tmpl = "// line 1\n#let x = 1\n#x + y\n";
  world::TranscriptWorld w = make();

  world::TranscriptWorld make() {
    std::vector<world::DataFile> files = {{"/att/0.jpg", {1, 2, 3}},
                                          {"/data.json", {'{', '}'}},
                                          {"/att/0.jpg", {9}}};  // replaces the first
    auto made = world::TranscriptWorld::assemble(tmpl, files, *fonts::LANYX_FONTS());
    // ASSERT_TRUE cannot be used here, since it returns without a value and this function has to
    // return a world.
    EXPECT_TRUE(made);
    return std::move(*made);
  }
  lanyx_syntax::FileId id(const char* path) { return *world::file_id(path); }
};

TEST_F(TranscriptWorldTest, ServesTemplateDataFilesAndFonts) {
  EXPECT_EQ(w.main(), id("/main.lnx"));
  auto main = w.source(w.main());
  ASSERT_TRUE(main);
  EXPECT_EQ(main->text(), tmpl);
  auto main_bytes = w.file(w.main());
  ASSERT_TRUE(main_bytes);
  EXPECT_EQ(std::string(main_bytes->view().begin(), main_bytes->view().end()), tmpl);

  auto data = w.file(id("/data.json"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->view().size(), 2u);
  // Data that exists but is not source is told apart from a path that is absent: NotSource here,
  // NotFound further down.
  auto as_source = w.source(id("/data.json"));
  ASSERT_FALSE(as_source);
  EXPECT_EQ(as_source.error().kind, FileError::Kind::NotSource);

  auto preview = w.file(id("/att/0.jpg"));
  ASSERT_TRUE(preview);
  // One byte, not three: of two files with the same path, the later one is served.
  EXPECT_EQ(preview->view().size(), 1u);
  auto absent = w.file(id("/att/99.jpg"));
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind, FileError::Kind::NotFound);
  EXPECT_EQ(absent.error().path, "/att/99.jpg");
  EXPECT_EQ(w.source(id("/att/99.jpg")).error().kind, FileError::Kind::NotFound);

  ASSERT_TRUE(w.font(7));
  EXPECT_EQ(w.font(7)->info().family, "Noto Color Emoji");
  // Valid font numbers run from 0 to 7, so 8 is the first one past the end.
  EXPECT_FALSE(w.font(8));
  EXPECT_EQ(w.book().get().infos().size(), 8u);
  // The world gives no date, with or without an offset, so a template cannot obtain the current
  // day from it.
  EXPECT_FALSE(w.today(std::nullopt));
  EXPECT_FALSE(w.today(lanyx_library::foundations::Duration{3600, 0}));
}

// The transcript holds no packages: an import of one names the package,
// not the manifest path inside it.
TEST_F(TranscriptWorldTest, APackageIsMissingAsAPackage) {
  auto spec = lanyx_syntax::PackageSpec::from_str("@preview/foo:1.0.0");
  ASSERT_TRUE(spec);
  auto manifest =
      lanyx_syntax::FileId::make(lanyx_syntax::RootedPath(*spec, *lanyx_syntax::VirtualPath::from_str("lanyx.toml")));
  ASSERT_TRUE(manifest);
  // The braced list holds its own error objects for the whole loop, after the temporary results
  // they came from are gone.
  for (const FileError& e : {w.file(*manifest).error(), w.source(*manifest).error()}) {
    EXPECT_EQ(e.kind, FileError::Kind::Package);
    EXPECT_EQ(e.display(), "package not found (searched for @preview/foo:1.0.0)");
  }
}

// Large files are kept compressed where that pays: each read gives the bytes
// back whole, the compressible and the incompressible alike.
TEST_F(TranscriptWorldTest, ServesLargeDataFilesWhole) {
  std::vector<uint8_t> json;
  // Rows are added until the data reaches 1 MiB, so it may run over by part of a row. Only the
  // bytes matter here, not whether they parse.
  for (int i = 0; json.size() < (size_t(1) << 20); ++i) {
    std::string row = "{\"id\":" + std::to_string(i) + ",\"text\":\"message number " + std::to_string(i * 7) + "\"},";
    json.insert(json.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> noise(size_t(300) << 10);
  uint32_t x = 12345;
  // The unsigned product wraps modulo 2^32 and the top byte is kept: 12345 leads to 3554416254,
  // whose top byte is 211. The fixed seed gives the same noise on every run.
  for (auto& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  auto made = world::TranscriptWorld::assemble(tmpl, {{"/data.json", json}, {"/att/0.jpg", noise}},
                                               *fonts::LANYX_FONTS());
  ASSERT_TRUE(made);
  // The second pass shows that a read leaves the stored file intact.
  for (int read = 0; read < 2; ++read) {
    auto data = made->file(id("/data.json"));
    ASSERT_TRUE(data);
    // Passing both ends of both ranges makes a difference in length fail too.
    EXPECT_TRUE(std::equal(json.begin(), json.end(), data->view().begin(), data->view().end()));
    auto picture = made->file(id("/att/0.jpg"));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(std::equal(noise.begin(), noise.end(), picture->view().begin(), picture->view().end()));
  }
}

// One bad path fails the whole assembly, with the same message that file_id gives.
TEST_F(TranscriptWorldTest, AssemblingFailsOnABadPath) {
  auto made = world::TranscriptWorld::assemble(tmpl, {{"/att\\1.png", {}}}, *fonts::LANYX_FONTS());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "invalid virtual path \"/att\\\\1.png\": path contains backslash");
}

TEST_F(TranscriptWorldTest, DescribeNamesTemplateLinesAndHints) {
  using lanyx_syntax::DiagSpan;
  using lanyx_syntax::Span;
  size_t third = tmpl.find("#x");
  auto on_third = SourceDiagnostic::error(DiagSpan(Span::from_range(w.main(), third, third + 2)),
                                          "unknown variable: y");
  on_third.hint("define it first");
  on_third.hint("or check the spelling");
  auto in_data =
      SourceDiagnostic::error(DiagSpan(Span::from_range(id("/data.json"), 0, 1)), "bad data");
  auto detached = SourceDiagnostic::warning(DiagSpan(), "somewhere");
  detached.hint("a hint");
  EXPECT_EQ(w.describe({on_third}),
            "unknown variable: y (template line 3) [hint: define it first] [hint: or check the "
            "spelling]");
  // A line is named only for spans in the template; a span in a data file and a detached one add
  // none. Diagnostics are joined with "; ", each followed by its own hints.
  EXPECT_EQ(w.describe({in_data, detached}), "bad data; somewhere [hint: a hint]");
  EXPECT_EQ(w.describe({}), "");

  // A span numbering a node of the parsed template.
  auto main = w.source(w.main());
  const auto& root = main->root();
  auto node = SourceDiagnostic::error(DiagSpan(root.span()), "at the root");
  EXPECT_EQ(w.describe({node}), "at the root (template line 1)");
}

}  // namespace
}  // namespace cv_export_pdf
