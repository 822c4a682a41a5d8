// The messages of standards violations and writer failures.

#include "errors.hpp"

#include <gtest/gtest.h>

#include "convert.hpp"
#include "fake_layout.hpp"

namespace lanyx_pdf {
namespace {

namespace w = lanyx_pdf_writer;
using convert::GlobalContext;

struct Fixture {
  ExportDocument doc;
  PdfOptions options;
  w::Document writer{w::Settings{}};
  GlobalContext gc{doc, options, writer, {}, {}, {}, {}, {}, {}, {}};
};

w::ValidationError violation(w::ValidationKind kind, w::StandardSet set,
                             std::optional<uint64_t> loc = std::nullopt) {
  w::ValidationError e{};
  e.kind = kind;
  e.standards = set;
  e.location = loc;
  return e;
}

std::vector<std::string> hints(const SourceDiagnostic& d) {
  std::vector<std::string> out;
  for (const auto& h : d.hints) out.push_back(h.v);
  return out;
}

TEST(ExportErrors, StandardsListsAndPrefixes) {
  EXPECT_EQ(to_comma_list({PdfA::A2a, true}), "PDF/A-2a, PDF/UA-1");
  EXPECT_EQ(to_comma_list({std::nullopt, true}), "PDF/UA-1");
  EXPECT_EQ(to_comma_list({}), "");
  EXPECT_EQ(to_and_list({PdfA::A2a, true}), "PDF/A-2a and PDF/UA-1");
  EXPECT_EQ(to_and_list({PdfA::A1b, false}), "PDF/A-1b");
  Fixture f;
  auto d = convert::convert_error(
      f.gc, violation(w::ValidationKind::MissingAltText, {PdfA::A2a, true}, 5), PdfVersion::Pdf17);
  EXPECT_EQ(d.message, "PDF/A-2a, PDF/UA-1 error: missing alt text");
  EXPECT_EQ(d.span.span.raw(), 5u);
  EXPECT_EQ(hints(d),
            (std::vector<std::string>{"make sure your images and equations have alt text"}));
}

TEST(ExportErrors, TextFontsAndSpotColorants) {
  Fixture f;
  auto font = testing::instance(testing::kSans);
  f.gc.font_instances.emplace(7, font);
  auto e = violation(w::ValidationKind::ContainsNotDefGlyph, {PdfA::A2b, false}, 42);
  e.text = "ab";
  e.font = 7;
  auto d = convert::convert_error(f.gc, e, PdfVersion::Pdf17);
  EXPECT_EQ(d.message,
            "PDF/A-2b error: the text `\"ab\"` could not be displayed with font `\"DejaVu Sans\"`");
  EXPECT_EQ(hints(d), (std::vector<std::string>{"try using a different font"}));
  e.font = 8;
  EXPECT_EQ(convert::convert_error(f.gc, e, PdfVersion::Pdf17).message,
            "PDF/A-2b error: the text `\"ab\"` could not be displayed with a font");

  auto spot = violation(w::ValidationKind::InconsistentSpotFallback, {});
  spot.spot = w::SpotName::All;
  auto s = convert::convert_error(f.gc, spot, PdfVersion::Pdf17);
  EXPECT_EQ(s.message, "spot colorant `\"all\"` appeared with multiple distinct fallback colors");
  EXPECT_TRUE(s.span.span.is_detached());
  spot.spot = w::SpotName::None;
  EXPECT_EQ(convert::convert_error(f.gc, spot, PdfVersion::Pdf17).message,
            "spot colorant `none` appeared with multiple distinct fallback colors");

  auto cp = violation(w::ValidationKind::InvalidCodepointMapping, {PdfA::A2u, false}, 3);
  cp.text = std::string("\0", 1);
  auto c = convert::convert_error(f.gc, cp, PdfVersion::Pdf17);
  EXPECT_EQ(c.message.rfind("PDF/A-2u error: the text contains the disallowed codepoint `", 0), 0u);
  EXPECT_TRUE(c.hints.empty());
}

TEST(ExportErrors, TransparencyHintsDependOnWhatWasDrawn) {
  Fixture f;
  f.gc.drawn_image_spans.insert(10);
  struct Case {
    std::optional<uint64_t> loc;
    const char* message;
    size_t hints;
  } cases[] = {{std::nullopt, "PDF/A-1b error: the PDF contains transparency", 1},
               {10, "PDF/A-1b error: the image contains transparency", 3},
               {11, "PDF/A-1b error: the used fill or stroke has transparency", 2}};
  for (const auto& c : cases) {
    auto d = convert::convert_error(
        f.gc, violation(w::ValidationKind::Transparency, {PdfA::A1b, false}, c.loc),
        PdfVersion::Pdf14);
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.hints.size(), c.hints);
  }
}

TEST(ExportErrors, VersionHintsFollowTheConfiguredStandards) {
  struct Case {
    std::optional<PdfA> pdf_a;
    PdfVersion version;
    w::VersionFeature feature;
    std::vector<std::string> hints;
  } cases[] = {
      {std::nullopt,
       PdfVersion::Pdf15,
       w::VersionFeature::HeadersFooters,
       {"set the version to PDF 1.7"}},
      {PdfA::A1b,
       PdfVersion::Pdf14,
       w::VersionFeature::HeadersFooters,
       {"PDF version must be at least PDF 1.7 to satisfy PDF/UA-1",
        "remove or replace the PDF/A-1b standard, as it prevents PDF versions beyond PDF 1.4"}},
      {std::nullopt,
       PdfVersion::Pdf14,
       w::VersionFeature::Annotations,
       {"select a version between PDF 1.5 and PDF 1.7"}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.options.standards.pdf_ua = true;
    f.options.standards.pdf_a = c.pdf_a;
    auto e = violation(w::ValidationKind::RequiresVersion, {std::nullopt, true}, 1);
    e.feature = c.feature;
    auto d = convert::convert_error(f.gc, e, c.version);
    EXPECT_EQ(hints(d), c.hints);
  }
  Fixture f;
  auto e = violation(w::ValidationKind::RequiresVersion, {std::nullopt, true}, 1);
  e.feature = w::VersionFeature::Annotations;
  EXPECT_EQ(convert::convert_error(f.gc, e, PdfVersion::Pdf14).message,
            "PDF/UA-1 error: links and other annotations cannot be navigated accessibly in PDF 1.4 "
            "files");
}

TEST(ExportErrors, WriterFailures) {
  Fixture f;
  w::FinishError font{w::FinishError::Kind::Font, 99, "bad table", std::nullopt, {}, std::nullopt};
  auto d = convert::finish_errors(f.gc, font);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].message, "failed to process a font (bad table)");
  EXPECT_EQ(hints(d[0]), (std::vector<std::string>{"make sure the font is valid",
                                                   "the used font might be unsupported by Lanyx"}));
  w::FinishError arr{w::FinishError::Kind::TooLongArray, {}, {}, {}, {}, {}};
  auto a = convert::finish_errors(f.gc, arr);
  EXPECT_EQ(a[0].message, "a PDF array is longer than 8191 elements");
  EXPECT_EQ(a[0].hints.size(), 2u);
  w::FinishError img{
      w::FinishError::Kind::Image, {}, "image has an unknown color space", 77, {}, {}};
  auto i = convert::finish_errors(f.gc, img);
  EXPECT_EQ(i[0].message, "failed to process image (image has an unknown color space)");
  EXPECT_EQ(i[0].span.span.raw(), 77u);
}

}  // namespace
}  // namespace lanyx_pdf
