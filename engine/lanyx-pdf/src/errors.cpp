// Export failures in words a user can act on, with the hints that say what
// to change.

#include "errors.hpp"

#include "lanyx_library/foundations/repr.hpp"

namespace lanyx_pdf {

namespace w = lanyx_pdf_writer;
using lanyx_library::diag::DiagSpan;
using lanyx_syntax::Span;

namespace {

// Text from the document or a font goes through here before it enters a message, which puts it in
// quotes inside the backticks.
std::string str_repr(std::string_view s) { return lanyx_library::foundations::repr_str(s); }

}  // namespace

// Null is a valid argument. font_of returns null for an error without a font id or with an unknown
// one, and the sentence then still reads well with "a font".
std::string display_font(const lanyx_library::text::FontInstance* font) {
  if (!font) return "a font";
  return "font `" + str_repr(font->font().info().family) + "`";
}

// Builds the lead of the messages in convert_error. With PDF/A-2a and PDF/UA-1 both set, the lead
// becomes "PDF/A-2a, PDF/UA-1 error:".
std::string to_comma_list(const w::StandardSet& s) {
  std::string o;
  if (s.pdf_a) o += w::pdf_a_name(*s.pdf_a);
  if (s.pdf_ua) {
    // The separator is needed only if a PDF/A name was written first, so PDF/UA-1 alone gets no
    // leading comma.
    if (!o.empty()) o += ", ";
    o += "PDF/UA-1";
  }
  return o;
}

std::string to_and_list(const w::StandardSet& s) {
  // The combined case has to be tested first, as either single test below would also match and
  // drop the other name.
  if (s.pdf_a && s.pdf_ua) return std::string(w::pdf_a_name(*s.pdf_a)) + " and PDF/UA-1";
  if (s.pdf_a) return w::pdf_a_name(*s.pdf_a);
  if (s.pdf_ua) return "PDF/UA-1";
  return {};
}

namespace convert {

namespace {

// Both conditions must hold for the diagnostic to point into the source: the caller asks for it
// and a location exists. Otherwise the span is detached. Callers can therefore pass a location
// through unchecked.
SourceDiagnostic diag(std::string message, std::optional<uint64_t> location, bool located) {
  Span span = located && location ? Span::from_raw(*location) : Span::detached();
  return SourceDiagnostic::error(DiagSpan(span), std::move(message));
}

// The result points into gc.font_instances, so it is good only as long as that entry stays in
// place. A missing id and an id that was not registered both give null, which display_font
// accepts.
const text::FontInstance* font_of(const GlobalContext& gc, std::optional<uint64_t> id) {
  if (!id) return nullptr;
  auto it = gc.font_instances.find(*id);
  return it == gc.font_instances.end() ? nullptr : &it->second;
}

// Finds the highest PDF version the chosen standards allow and writes into limiting the name of
// the standard that sets it. With neither standard set, limiting is left untouched and the result
// is Pdf20, so the caller checks for that case before it uses the name.
PdfVersion max_version(const Standards& s, std::string& limiting) {
  PdfVersion v = PdfVersion::Pdf20;
  if (s.pdf_a) {
    PdfA a = *s.pdf_a;
    // The comparison with A4 relies on the order of the PdfA enumerators: those from A4 on allow
    // Pdf20, the two A1 levels stop at Pdf14, and the rest in between stop at Pdf17.
    v = (a == PdfA::A1a || a == PdfA::A1b) ? PdfVersion::Pdf14
        : a >= PdfA::A4                    ? PdfVersion::Pdf20
                                           : PdfVersion::Pdf17;
    limiting = w::pdf_a_name(a);
  }
  // PDF/UA-1 takes over as the limit only if it lowers the result. A4 with PDF/UA-1 gives Pdf17
  // limited by PDF/UA-1, while A1b with PDF/UA-1 stays at Pdf14 and keeps the PDF/A name.
  if (s.pdf_ua && v == PdfVersion::Pdf20) {
    v = PdfVersion::Pdf17;
    limiting = "PDF/UA-1";
  }
  return v;
}

}  // namespace

// Turns one violation into one diagnostic. The version is used just in the RequiresVersion case,
// to name the current target; the standards in the message come from the error itself.
SourceDiagnostic convert_error(const GlobalContext& gc, const w::ValidationError& e,
                               PdfVersion version) {
  using K = w::ValidationKind;
  std::string p = to_comma_list(e.standards) + " error:";
  // Shared form for messages made of the standards lead, a fixed text and hints. The location is
  // dropped unless located is true, so problems of the whole document stay detached even if the
  // error carries a location.
  auto plain = [&](const char* rest, std::vector<std::string> hints, bool located = false) {
    auto d = diag(p + " " + rest, e.location, located);
    d.with_hints(std::move(hints));
    return d;
  };
  // Several cases word the message by this flag: "the text" or "the image" when there is a place
  // to point at, "the PDF contains" when there is none.
  bool has_loc = e.location.has_value();
  switch (e.kind) {
    case K::TooLongString:
      return plain("a PDF string is longer than 32767 characters",
                   {"ensure title and author names are short enough"});
    case K::TooLongName:
      return plain("a PDF name is longer than 127 characters", {"perhaps a font name is too long"});
    case K::TooLongArray:
      return plain("a PDF array is longer than 8191 elements",
                   {"this can happen if you have a very long text in a single line"});
    case K::TooLargeDictionary:
      return plain("a PDF dictionary has more than 4095 entries",
                   {"try reducing the complexity of your document"});
    case K::TooLargeFloat:
      return plain("a PDF floating point number is larger than the allowed limit",
                   {"try exporting with a higher PDF version"});
    case K::TooManyIndirectObjects:
      return plain("the PDF has too many indirect objects", {"reduce the size of your document"});
    case K::TooHighQNestingLevel:
      return plain("the PDF has too high q nesting", {"reduce the number of nested containers"});
    case K::ContainsPostScript:
      return plain("the PDF contains PostScript code",
                   {"conic gradients are not supported in this PDF standard"}, true);
    case K::MissingCmykProfile:
      return plain("the PDF is missing a CMYK profile",
                   {"CMYK colors are not yet supported in this export mode"});
    case K::InconsistentSpotFallback: {
      // The reserved none is written without quotes, so it can be told apart from a colorant that
      // a user named "none", which str_repr puts in quotes.
      std::string name = e.spot == w::SpotName::None  ? "none"
                         : e.spot == w::SpotName::All ? str_repr("all")
                                                      : str_repr(e.spot_name);
      // Leaves out the standards lead and the location. The conflict lies between several uses of
      // a colorant, and no single place is reported.
      auto d = diag("spot colorant `" + name + "` appeared with multiple distinct fallback colors",
                    {}, false);
      d.with_hint(
          "define a particular spot colorant once and store it in a variable to reuse it later");
      return d;
    }
    // The text and the font are both named, since the same text may display well in another font.
    case K::ContainsNotDefGlyph: {
      auto d = diag(p + " the text `" + str_repr(e.text) + "` could not be displayed with " +
                        display_font(font_of(gc, e.font)),
                    e.location, true);
      d.with_hint("try using a different font");
      return d;
    }
    case K::NoCodepointMapping: {
      auto d = diag(p + " " +
                        (has_loc ? "the text was not mapped to a code point"
                                 : "the PDF contains text with missing codepoints"),
                    e.location, true);
      d.with_hint(
          "for complex scripts like Arabic, it might not be possible to produce a compliant "
          "document");
      return d;
    }
    case K::InvalidCodepointMapping:
      return diag(p + " " + (has_loc ? "the text contains" : "the PDF contains text with") +
                      " the disallowed codepoint `" + str_repr(e.text) + "`",
                  e.location, true);
    case K::UnicodePrivateArea: {
      auto d = diag(p + " " + (has_loc ? "the text" : "the PDF") + " contains the codepoint `" +
                        str_repr(e.text) + "`",
                    e.location, true);
      d.with_hint("codepoints from the Unicode private area are forbidden in this export mode");
      return d;
    }
    case K::RestrictedLicense: {
      // The licence belongs to the font as a whole, so the diagnostic is detached and names the
      // font family instead of a place in the text.
      auto d = diag(p + " license of " + display_font(font_of(gc, e.font)) + " is too restrictive",
                    {}, false);
      d.with_hint("the font has specified \"Restricted License embedding\" in its metadata");
      d.with_hint("restrictive font licenses are prohibited by " + to_and_list(e.standards) +
                  " because they limit the suitability for archival");
      return d;
    }
    case K::NoDocumentLanguage:
      return plain("missing document language", {"set the language of the document"});
    case K::NoDocumentTitle:
      return plain("missing document title", {"set the title with `set document(title: [...])`"});
    case K::MissingAltText:
      return plain("missing alt text", {"make sure your images and equations have alt text"}, true);
    case K::MissingHeadingTitle:
      return plain("missing heading title", {"please report this as a bug"});
    case K::MissingDocumentOutline:
      return plain("missing document outline", {"please report this as a bug"});
    case K::MissingAnnotationAltText:
      return plain("missing annotation alt text", {"please report this as a bug"}, true);
    case K::NoDocumentDate:
      return plain("missing document date", {"set the date of the document"});
    case K::Transparency: {
      // This test must come before the lookup below, which dereferences the location.
      if (!has_loc) {
        return plain("the PDF contains transparency",
                     {"try exporting with a different standard that supports transparency"});
      }
      // Tells images from painted shapes. handle_image puts the raw span of an image into this set
      // and gives the same value to the surface as its location, so a match means that an image
      // was drawn there. Any other location is reported as a fill or stroke.
      if (gc.drawn_image_spans.count(*e.location)) {
        return plain("the image contains transparency",
                     {"try exporting with a different standard that supports transparency",
                      "or convert the image to a non-transparent one",
                      "you might have to convert SVGs into non-transparent bitmap images"},
                     true);
      }
      return plain("the used fill or stroke has transparency",
                   {"try exporting with a different standard that supports transparency",
                    "or don't use colors with transparency in this export mode"},
                   true);
    }
    case K::ImageInterpolation:
      // With a location one image is named and its own attribute is the remedy; without one the
      // hint has to cover all images.
      if (has_loc) {
        return plain("the image has smooth scaling", {"set the `scaling` attribute to `pixelated`"},
                     true);
      }
      return plain("an image in the PDF has smooth scaling",
                   {"set the `scaling` attribute of all images to `pixelated`"});
    case K::EmbeddedFile:
      switch (e.file_problem) {
        case w::EmbeddedFileProblem::NotAllowed:
          return plain("document contains an attached file",
                       {"file attachments are not supported in this export mode"}, true);
        case w::EmbeddedFileProblem::MissingDate:
          return plain("document date is missing",
                       {"the document must have a date when attaching files",
                        "`set document(date: none)` must not be used in this case"},
                       true);
        case w::EmbeddedFileProblem::MissingDescription:
          return plain("the file description is missing", {}, true);
        case w::EmbeddedFileProblem::MissingMimeType:
          return plain("the file mime type is missing", {}, true);
      }
      // Reached for a file problem that matches none of the inner cases. Control then leaves the
      // outer switch as well and ends at the general return at the bottom.
      break;
    case K::MissingTagging:
      return plain("missing document tags", {"please report this as a bug"});
    case K::EmbeddedPdf: {
      auto d =
          diag("embedding PDFs is currently not supported in this export mode", e.location, true);
      d.with_hint("try converting the PDF to an SVG before embedding it");
      return d;
    }
    case K::RequiresVersion: {
      std::string vname = w::version_name(version);
      std::string msg;
      // Lowest version that has the needed feature. Pdf15 stands for annotations and table header
      // scopes; the headers and footers case raises it to Pdf17.
      PdfVersion min = PdfVersion::Pdf15;
      switch (e.feature) {
        case w::VersionFeature::Annotations:
          msg = "links and other annotations cannot be navigated accessibly in " + vname + " files";
          break;
        case w::VersionFeature::HeadersFooters:
          msg = "headers and footers cannot be made accessible in " + vname + " files";
          min = PdfVersion::Pdf17;
          break;
        case w::VersionFeature::TableHeaderScope:
          msg = "table header cell cannot be accessibly tagged in " + vname + " files";
          break;
      }
      auto d = diag(p + " " + msg, e.location, true);
      const Standards& s = gc.options.standards;
      // Without a standard in the options there is no upper limit to weigh against min, so the
      // message goes out without a hint. It also keeps limiting from being read while empty.
      if (!s.pdf_a && !s.pdf_ua) return d;
      std::string limiting;
      PdfVersion max = max_version(s, limiting);
      // Compares the version the feature needs with the highest one the standards allow. Links
      // under PDF/A-2a have min Pdf15 and max Pdf17, so a range is offered. Headers and footers
      // under PDF/A-2a have Pdf17 on both sides, so one version is named. Links under PDF/A-1b
      // need Pdf15 but may not go beyond Pdf14, so no version fits and the limiting standard has
      // to go.
      if (min < max) {
        d.with_hint(std::string("select a version between ") + w::version_name(min) + " and " +
                    w::version_name(max));
      } else if (min == max) {
        d.with_hint(std::string("set the version to ") + w::version_name(min));
      } else {
        d.with_hint(std::string("PDF version must be at least ") + w::version_name(min) +
                    " to satisfy " + to_and_list(e.standards));
        d.with_hint("remove or replace the " + limiting +
                    " standard, as it prevents PDF versions beyond " + w::version_name(max));
      }
      return d;
    }
  }
  // Fallback for a kind without a return above: the message is just the standards lead, pointed at
  // the location if there is one.
  return diag(p, e.location, true);
}

// Turns a failure of the finishing step into diagnostics. Validation yields one for each
// violation, in the writer's order; the other kinds yield exactly one.
Diags finish_errors(const GlobalContext& gc, const w::FinishError& e) {
  using K = w::FinishError::Kind;
  auto detached = [](std::string m, std::vector<std::string> hints) {
    auto d = SourceDiagnostic::error(DiagSpan(Span::detached()), std::move(m));
    d.with_hints(std::move(hints));
    return Diags{d};
  };
  // Picks the place in order of precision: the error's own location first, then the drawing of the
  // image it names, and a detached span if neither is known.
  auto located = [&](std::string m, std::vector<std::string> hints) {
    Span span = e.location ? Span::from_raw(*e.location) : Span::detached();
    // A complaint about an image points at the image's first drawing.
    if (!e.location && e.image) {
      // The key is the hash of the writer's image object, which handle_image registers after a
      // raster image was converted. An image that is not in the map leaves the span detached.
      if (auto it = gc.first_image_spans.find(*e.image); it != gc.first_image_spans.end())
        span = Span::from_raw(it->second);
    }
    auto d = SourceDiagnostic::error(DiagSpan(span), std::move(m));
    d.with_hints(std::move(hints));
    return Diags{d};
  };
  switch (e.kind) {
    case K::Font:
      return detached(
          "failed to process " + display_font(font_of(gc, e.font)) + " (" + e.message + ")",
          {"make sure the font is valid", "the used font might be unsupported by Lanyx"});
    case K::Validation: {
      Diags out;
      // The export version from the options is passed along for the messages that name the current
      // target. An empty list of violations gives an empty result.
      for (const auto& v : e.validation)
        out.push_back(convert_error(gc, v, gc.options.standards.version));
      return out;
    }
    // This limit and the next two also exist as validation kinds. There the message names the
    // standards and gives other advice; here the remedy is a higher PDF version.
    case K::TooLargeFloat:
      return detached("a PDF floating point number is larger than the allowed limit",
                      {"set the PDF version to PDF 1.5 or later"});
    case K::TooLongArray:
      return detached("a PDF array is longer than 8191 elements",
                      {"set the PDF version to PDF 1.5 or later",
                       "this can happen if you have a very long text in a single line"});
    case K::TooLargeDictionary:
      return detached("a PDF dictionary has more than 4095 entries",
                      {"set the PDF version to PDF 1.5 or later",
                       "alternatively, try reducing the complexity of your document"});
    case K::DuplicateNamedDestination:
      return detached("duplicate named destination", {"please report this as a bug"});
    case K::DuplicateTagId:
      return located("duplicate tag id", {"please report this as a bug"});
    case K::UnknownTagId:
      return located("unknown tag id", {"please report this as a bug"});
    case K::Image:
      return located("failed to process image (" + e.message + ")", {});
    case K::InvalidPdfPage:
      return located("invalid page number for PDF file", {"please report this as a bug"});
    // The message of this kind is inserted as a version name, both for the PDF's own version and
    // for the target to raise to, unlike the free text that the font and image kinds put in
    // parentheses.
    case K::PdfVersionTooHigh: {
      std::string target = w::version_name(gc.options.standards.version);
      return located("the version of the PDF is too high",
                     {"the current export target is " + target + ", while the PDF has version " +
                          e.message,
                      "raise the export target to " + e.message + " or higher",
                      "or preprocess the PDF to convert it to a lower version"});
    }
    case K::SixteenBitImage:
      return located("16 bit images are not supported in this export mode",
                     {"convert the image to 8 bit instead"});
  }
  // Fallback for a kind that matches no case above, so that a failed export still reports
  // something.
  return detached("internal error", {});
}

}  // namespace convert
}  // namespace lanyx_pdf
