// The messages of standards violations and writer failures.

#include "errors.hpp"

#include <gtest/gtest.h>

#include "convert.hpp"
#include "fake_layout.hpp"

namespace lanyx_pdf {
namespace {

namespace w = lanyx_pdf_writer;
using convert::GlobalContext;

// Every test builds its context here. `gc` is built from `doc`, `options` and `writer`, and
// members are initialised in declaration order, so it must stay below them. The version test
// changes `options` after construction and expects the hints to follow, so `gc` has to see the
// fixture's own object.
struct Fixture {
  ExportDocument doc;
  PdfOptions options;
  w::Document writer{w::Settings{}};
  GlobalContext gc{doc, options, writer, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
};

// Value-initialises the error, so whatever is not passed here (text, font, spot, feature, file
// problem) keeps its default until a test sets it. Leaving `loc` out makes a violation that
// concerns the whole document.
w::ValidationError violation(w::ValidationKind kind, w::StandardSet set,
                             std::optional<uint64_t> loc = std::nullopt) {
  w::ValidationError e{};
  e.kind = kind;
  e.standards = set;
  e.location = loc;
  return e;
}

// Strips the hints to plain strings so that one comparison covers count, wording and order.
std::vector<std::string> hints(const SourceDiagnostic& d) {
  std::vector<std::string> out;
  for (const auto& h : d.hints) out.push_back(h.v);
  return out;
}

TEST(ExportErrors, StandardsListsAndPrefixes) {
  // PDF/A comes before PDF/UA, and a standard that is not set leaves no stray separator. An empty
  // set gives an empty string.
  EXPECT_EQ(to_comma_list({PdfA::A2a, true}), "PDF/A-2a, PDF/UA-1");
  EXPECT_EQ(to_comma_list({std::nullopt, true}), "PDF/UA-1");
  EXPECT_EQ(to_comma_list({}), "");
  // The same sets joined for running text: two names get "and", a single name stands alone.
  EXPECT_EQ(to_and_list({PdfA::A2a, true}), "PDF/A-2a and PDF/UA-1");
  EXPECT_EQ(to_and_list({PdfA::A1b, false}), "PDF/A-1b");
  Fixture f;
  // Nothing is set in `options` here, so both names in the prefix come from the violation's own
  // set. Location 5 must come back unchanged as the raw span.
  auto d = convert::convert_error(
      f.gc, violation(w::ValidationKind::MissingAltText, {PdfA::A2a, true}, 5), PdfVersion::Pdf17);
  EXPECT_EQ(d.message, "PDF/A-2a, PDF/UA-1 error: missing alt text");
  EXPECT_EQ(d.span.span.raw(), 5u);
  EXPECT_EQ(hints(d),
            (std::vector<std::string>{"make sure your images and equations have alt text"}));
}

// Each reported condition with its message, hints and where it points: a
// location given with the error is kept only by the conditions that name
// content.
TEST(ExportErrors, EveryConditionHasItsMessageHintsAndSpan) {
  using K = w::ValidationKind;
  // `location` is what goes in, `located` is whether the resulting span may still point at it. The
  // two differ on purpose in rows such as `TooLongString`, which is given 4 but must end up
  // detached.
  struct Case {
    K kind;
    std::optional<uint64_t> location;
    std::string message;
    std::vector<std::string> hints;
    bool located;
  };
  // Shared by all rows but `EmbeddedPdf`, whose message has no standards prefix although its
  // violation carries PDF/A-1b as well.
  const std::string p = "PDF/A-1b error: ";
  // `NoCodepointMapping` and `ImageInterpolation` appear twice, because a location changes their
  // message: with 4 the text speaks of "the image", without one of "an image in the PDF". A new
  // kind whose wording depends on the location needs both rows too.
  const std::vector<Case> cases = {
      {K::TooLongString,
       4,
       p + "a PDF string is longer than 32767 characters",
       {"ensure title and author names are short enough"},
       false},
      {K::TooLongName, 4, p + "a PDF name is longer than 127 characters", {"perhaps a font name is too long"}, false},
      {K::TooLongArray,
       {},
       p + "a PDF array is longer than 8191 elements",
       {"this can happen if you have a very long text in a single line"},
       false},
      {K::TooLargeDictionary,
       {},
       p + "a PDF dictionary has more than 4095 entries",
       {"try reducing the complexity of your document"},
       false},
      {K::TooLargeFloat,
       {},
       p + "a PDF floating point number is larger than the allowed limit",
       {"try exporting with a higher PDF version"},
       false},
      {K::TooManyIndirectObjects,
       {},
       p + "the PDF has too many indirect objects",
       {"reduce the size of your document"},
       false},
      {K::TooHighQNestingLevel,
       {},
       p + "the PDF has too high q nesting",
       {"reduce the number of nested containers"},
       false},
      {K::ContainsPostScript,
       4,
       p + "the PDF contains PostScript code",
       {"conic gradients are not supported in this PDF standard"},
       true},
      {K::MissingCmykProfile,
       4,
       p + "the PDF is missing a CMYK profile",
       {"CMYK colors are not yet supported in this export mode"},
       false},
      {K::NoCodepointMapping,
       4,
       p + "the text was not mapped to a code point",
       {"for complex scripts like Arabic, it might not be possible to produce a compliant document"},
       true},
      {K::NoCodepointMapping,
       {},
       p + "the PDF contains text with missing codepoints",
       {"for complex scripts like Arabic, it might not be possible to produce a compliant document"},
       false},
      {K::NoDocumentLanguage, {}, p + "missing document language", {"set the language of the document"}, false},
      {K::NoDocumentTitle,
       {},
       p + "missing document title",
       {"set the title with `set document(title: [...])`"},
       false},
      {K::MissingHeadingTitle, 4, p + "missing heading title", {"please report this as a bug"}, false},
      {K::MissingDocumentOutline, {}, p + "missing document outline", {"please report this as a bug"}, false},
      {K::MissingAnnotationAltText, 4, p + "missing annotation alt text", {"please report this as a bug"}, true},
      {K::NoDocumentDate, {}, p + "missing document date", {"set the date of the document"}, false},
      {K::ImageInterpolation,
       4,
       p + "the image has smooth scaling",
       {"set the `scaling` attribute to `pixelated`"},
       true},
      {K::ImageInterpolation,
       {},
       p + "an image in the PDF has smooth scaling",
       {"set the `scaling` attribute of all images to `pixelated`"},
       false},
      {K::MissingTagging, {}, p + "missing document tags", {"please report this as a bug"}, false},
      {K::EmbeddedPdf,
       4,
       "embedding PDFs is currently not supported in this export mode",
       {"try converting the PDF to an SVG before embedding it"},
       true},
  };
  Fixture f;
  for (const auto& c : cases) {
    auto d = convert::convert_error(f.gc, violation(c.kind, {PdfA::A1b, false}, c.location), PdfVersion::Pdf14);
    // The rows share one loop body, so the checks below print the message to tell which row
    // failed.
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(hints(d), c.hints) << c.message;
    // Detached must be the exact opposite of `located`. This catches both a lost location and one
    // kept by a condition that names no content, for example 4 surviving on `MissingCmykProfile`.
    EXPECT_EQ(d.span.span.is_detached(), !c.located) << c.message;
  }
}

TEST(ExportErrors, AttachedFileProblemsByKind) {
  using P = w::EmbeddedFileProblem;
  // Needs no `located` field: all these problems keep the location they are given.
  struct Case {
    P problem;
    std::string message;
    std::vector<std::string> hints;
  };
  // An empty hint list is an expectation too: a missing description or mime type must be reported
  // without a hint.
  const std::vector<Case> cases = {
      {P::NotAllowed,
       "PDF/A-2b error: document contains an attached file",
       {"file attachments are not supported in this export mode"}},
      {P::MissingDate,
       "PDF/A-2b error: document date is missing",
       {"the document must have a date when attaching files",
        "`set document(date: none)` must not be used in this case"}},
      {P::MissingDescription, "PDF/A-2b error: the file description is missing", {}},
      {P::MissingMimeType, "PDF/A-2b error: the file mime type is missing", {}},
  };
  Fixture f;
  for (const auto& c : cases) {
    auto e = violation(w::ValidationKind::EmbeddedFile, {PdfA::A2b, false}, 8);
    // The violation kind is the same in each row; this field alone picks the message and hints.
    e.file_problem = c.problem;
    auto d = convert::convert_error(f.gc, e, PdfVersion::Pdf17);
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(hints(d), c.hints) << c.message;
    EXPECT_EQ(d.span.span.raw(), 8u);
  }
}

TEST(ExportErrors, TextFontsAndSpotColorants) {
  Fixture f;
  auto font = testing::instance(testing::kSans);
  // The message needs a readable font name, but the error only carries a number. Registering the
  // instance under 7 lets the lookup turn that number into "DejaVu Sans".
  f.gc.font_instances.emplace(7, font);
  auto e = violation(w::ValidationKind::ContainsNotDefGlyph, {PdfA::A2b, false}, 42);
  e.text = "ab";
  e.font = 7;
  auto d = convert::convert_error(f.gc, e, PdfVersion::Pdf17);
  EXPECT_EQ(d.message,
            "PDF/A-2b error: the text `\"ab\"` could not be displayed with font `\"DejaVu Sans\"`");
  EXPECT_EQ(hints(d), (std::vector<std::string>{"try using a different font"}));
  // No font is registered under 8. The message must then fall back to "a font" and not fail on the
  // missing entry.
  e.font = 8;
  EXPECT_EQ(convert::convert_error(f.gc, e, PdfVersion::Pdf17).message,
            "PDF/A-2b error: the text `\"ab\"` could not be displayed with a font");

  // With an empty standard set the message starts directly, without an "error:" prefix. No
  // location is given either, so the span has to be detached.
  auto spot = violation(w::ValidationKind::InconsistentSpotFallback, {});
  spot.spot = w::SpotName::All;
  auto s = convert::convert_error(f.gc, spot, PdfVersion::Pdf17);
  EXPECT_EQ(s.message, "spot colorant `\"all\"` appeared with multiple distinct fallback colors");
  EXPECT_TRUE(s.span.span.is_detached());
  // `None` is printed as a bare word, while `All` above is printed as a quoted string.
  spot.spot = w::SpotName::None;
  EXPECT_EQ(convert::convert_error(f.gc, spot, PdfVersion::Pdf17).message,
            "spot colorant `none` appeared with multiple distinct fallback colors");

  auto cp = violation(w::ValidationKind::InvalidCodepointMapping, {PdfA::A2u, false}, 3);
  // The explicit length is needed: built from the literal alone, the string would end at the NUL
  // and be empty.
  cp.text = std::string("\0", 1);
  auto c = convert::convert_error(f.gc, cp, PdfVersion::Pdf17);
  // `rfind` with position 0 can only match at the start, so this is a prefix test. How the
  // codepoint itself is printed after the backtick is left open.
  EXPECT_EQ(c.message.rfind("PDF/A-2u error: the text contains the disallowed codepoint `", 0), 0u);
  EXPECT_TRUE(c.hints.empty());
}

TEST(ExportErrors, TransparencyHintsDependOnWhatWasDrawn) {
  Fixture f;
  // Membership in this set is what tells an image from other content: 10 is in it, 11 is not.
  f.gc.drawn_image_spans.insert(10);
  // No location gives the document-wide wording, 10 is reported as an image, and 11 falls through
  // to fill or stroke. Only the number of hints is compared, not their text.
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
  // `HeadersFooters` under PDF/UA-1 needs PDF 1.7. In the first row nothing stands in the way, so
  // the hint simply names that version. In the second, PDF/A-1b stops at 1.4, so no version fits
  // and the hints explain the conflict. `Annotations` accepts a range, 1.5 to 1.7.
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
    // The hints depend on these configured standards, not just on the violation: its set below
    // holds PDF/UA-1 alone, yet the second row's hint has to name PDF/A-1b.
    f.options.standards.pdf_ua = true;
    f.options.standards.pdf_a = c.pdf_a;
    auto e = violation(w::ValidationKind::RequiresVersion, {std::nullopt, true}, 1);
    e.feature = c.feature;
    auto d = convert::convert_error(f.gc, e, c.version);
    EXPECT_EQ(hints(d), c.hints);
  }
  // A fresh fixture with untouched options: the prefix comes from the violation and the "PDF 1.4"
  // in the text from the version argument.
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
  // Must stop the test on failure, since `d[0]` is read next and an empty list has no first
  // element.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].message, "failed to process a font (bad table)");
  EXPECT_EQ(hints(d[0]), (std::vector<std::string>{"make sure the font is valid",
                                                   "the used font might be unsupported by Lanyx"}));
  // Same wording as the `TooLongArray` violation but without a standards prefix, and with two
  // hints where the violation has one.
  w::FinishError arr{w::FinishError::Kind::TooLongArray, {}, {}, {}, {}, {}};
  auto a = convert::finish_errors(f.gc, arr);
  EXPECT_EQ(a[0].message, "a PDF array is longer than 8191 elements");
  EXPECT_EQ(a[0].hints.size(), 2u);
  // The detail text ends up in parentheses after the general message, and 77 becomes the span.
  w::FinishError img{
      w::FinishError::Kind::Image, {}, "image has an unknown color space", 77, {}, {}};
  auto i = convert::finish_errors(f.gc, img);
  EXPECT_EQ(i[0].message, "failed to process image (image has an unknown color space)");
  EXPECT_EQ(i[0].span.span.raw(), 77u);
}

}  // namespace
}  // namespace lanyx_pdf
