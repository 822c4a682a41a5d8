// The standards a document can be asked to conform to, the PDF versions, and
// the validation errors the writer reports when a document breaks a standard.
//
// Validation runs once, when the document is finished; every violation is
// reported with the set of requested standards that forbid it, in the order
// in which the writer met them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lanyx_pdf_writer {

enum class PdfVersion : uint8_t { Pdf14, Pdf15, Pdf16, Pdf17, Pdf20 };
enum class PdfA : uint8_t { A1a, A1b, A2a, A2b, A2u, A3a, A3b, A3u, A4, A4f, A4e };

// "PDF 1.4" ... "PDF 2.0".
const char* version_name(PdfVersion v);
// "PDF/A-1a" ... "PDF/A-4e".
const char* pdf_a_name(PdfA a);
// The header text, "1.4" ... "2.0".
const char* version_number(PdfVersion v);

struct Standards {
  bool pdf_ua = false;
  std::optional<PdfA> pdf_a;
  PdfVersion version = PdfVersion::Pdf17;
};

// The requested standards that a violation breaks.
struct StandardSet {
  std::optional<PdfA> pdf_a;
  bool pdf_ua = false;
  bool empty() const { return !pdf_a && !pdf_ua; }
};

// What one violation is about, in the writer's order of kinds.
enum class ValidationKind : uint8_t {
  TooLongString,
  TooLongName,
  TooLongArray,
  TooLargeDictionary,
  TooLargeFloat,
  TooManyIndirectObjects,
  TooHighQNestingLevel,
  ContainsPostScript,
  MissingCmykProfile,
  InconsistentSpotFallback,
  ContainsNotDefGlyph,
  NoCodepointMapping,
  InvalidCodepointMapping,
  UnicodePrivateArea,
  RestrictedLicense,
  NoDocumentLanguage,
  NoDocumentTitle,
  MissingAltText,
  MissingHeadingTitle,
  MissingDocumentOutline,
  MissingAnnotationAltText,
  NoDocumentDate,
  Transparency,
  ImageInterpolation,
  EmbeddedFile,
  MissingTagging,
  EmbeddedPdf,
  RequiresVersion,
};

enum class EmbeddedFileProblem : uint8_t {
  NotAllowed,
  MissingDate,
  MissingDescription,
  MissingMimeType
};
enum class VersionFeature : uint8_t { Annotations, HeadersFooters, TableHeaderScope };
enum class SpotName : uint8_t { None, All, Named };

struct ValidationError {
  ValidationKind kind;
  StandardSet standards;
  // The location (an opaque number the caller set while drawing) of the
  // offending content, when there is one.
  std::optional<uint64_t> location;
  // The offending text or code point (UTF-8), where the kind has one.
  std::string text;
  // The font concerned, as the writer font's identity (see `Font::id`).
  std::optional<uint64_t> font;
  SpotName spot = SpotName::None;
  std::string spot_name;
  EmbeddedFileProblem file_problem = EmbeddedFileProblem::NotAllowed;
  VersionFeature feature = VersionFeature::Annotations;
};

}  // namespace lanyx_pdf_writer
