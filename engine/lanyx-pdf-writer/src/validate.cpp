// Standards checks on a finished document: every violation with the
// requested standards that forbid it.

#include "state.hpp"
#include "writer_parts.hpp"

namespace lanyx_pdf_writer {

namespace {

enum class Rule { A1Only, AllA, Unicode, Accessible, None };

bool is_a1(PdfA a) { return a == PdfA::A1a || a == PdfA::A1b; }
bool is_accessible(PdfA a) { return a == PdfA::A1a || a == PdfA::A2a || a == PdfA::A3a; }
bool is_unicode(PdfA a) {
  return is_accessible(a) || a == PdfA::A2u || a == PdfA::A3u || a >= PdfA::A4;
}

struct Check {
  const Standards& s;
  std::vector<ValidationError>& out;

  // The requested standards that forbid a kind: the PDF/A part by rule,
  // the PDF/UA part when `ua` says so.
  std::optional<StandardSet> forbidden(Rule rule, bool ua) const {
    StandardSet set;
    if (s.pdf_a) {
      PdfA a = *s.pdf_a;
      bool hit = rule == Rule::AllA || (rule == Rule::A1Only && is_a1(a)) ||
                 (rule == Rule::Unicode && is_unicode(a)) ||
                 (rule == Rule::Accessible && is_accessible(a));
      if (hit) set.pdf_a = a;
    }
    set.pdf_ua = ua && s.pdf_ua;
    if (set.empty()) return std::nullopt;
    return set;
  }

  ValidationError* add(ValidationKind kind, Rule rule, bool ua,
                       std::optional<uint64_t> location = std::nullopt) {
    auto set = forbidden(rule, ua);
    if (!set) return nullptr;
    ValidationError e{};
    e.kind = kind;
    e.standards = *set;
    e.location = location;
    out.push_back(std::move(e));
    return &out.back();
  }
};

}  // namespace

void validate(DocState& d, const TagWriteResult& tags, std::vector<ValidationError>& out) {
  const Standards& s = d.settings.standards;
  for (const auto& e : d.spot_errors) out.push_back(e);
  if (!s.pdf_a && !s.pdf_ua) return;
  Check c{s, out};
  if (d.max_q_depth > 28) c.add(ValidationKind::TooHighQNestingLevel, Rule::A1Only, false);
  if (d.max_real > 32767) c.add(ValidationKind::TooLargeFloat, Rule::A1Only, false);
  if (d.max_array > 8191) c.add(ValidationKind::TooLongArray, Rule::A1Only, false);
  if (d.postscript_used)
    c.add(ValidationKind::ContainsPostScript, Rule::AllA, false, d.postscript_location);
  if (d.cmyk_used) c.add(ValidationKind::MissingCmykProfile, Rule::AllA, false);
  for (const auto& n : d.notdef) {
    if (auto* e = c.add(ValidationKind::ContainsNotDefGlyph, Rule::AllA, true, n.location)) {
      e->text = n.text;
      e->font = n.font;
    }
  }
  if (!d.unmapped.empty()) {
    c.add(ValidationKind::NoCodepointMapping, Rule::Unicode, true, d.unmapped.front().location);
  }
  for (const auto& b : d.bad_codepoints) {
    auto kind =
        b.pua ? ValidationKind::UnicodePrivateArea : ValidationKind::InvalidCodepointMapping;
    if (auto* e = c.add(kind, b.pua ? Rule::Accessible : Rule::Unicode, true, b.location))
      e->text = b.cp;
  }
  for (const auto& f : d.fonts) {
    if (f.font->restricted_license()) {
      if (auto* e = c.add(ValidationKind::RestrictedLicense, Rule::AllA, false))
        e->font = f.font->id();
    }
  }
  if (!d.metadata.language) c.add(ValidationKind::NoDocumentLanguage, Rule::Accessible, true);
  if (!d.metadata.title) c.add(ValidationKind::NoDocumentTitle, Rule::None, true);
  for (const auto& m : tags.missing) {
    if (m.kind == ValidationKind::MissingAltText)
      c.add(m.kind, Rule::Accessible, true, m.location);
    else
      c.add(m.kind, Rule::None, true, m.location);
  }
  for (uint64_t loc : d.annots_without_alt)
    c.add(ValidationKind::MissingAnnotationAltText, Rule::None, true, loc);
  for (const auto& t : d.transparency)
    c.add(ValidationKind::Transparency, Rule::A1Only, false, t.location);
  for (const auto& loc : d.interpolated_images)
    c.add(ValidationKind::ImageInterpolation, Rule::AllA, false, loc);
  for (const auto& f : d.files) {
    std::optional<EmbeddedFileProblem> p;
    if (s.pdf_a) {
      PdfA a = *s.pdf_a;
      if (a < PdfA::A3a)
        p = EmbeddedFileProblem::NotAllowed;
      else if (a == PdfA::A4)
        p = EmbeddedFileProblem::NotAllowed;
      else if (!f.modification_date)
        p = EmbeddedFileProblem::MissingDate;
      else if (!f.mime_type)
        p = EmbeddedFileProblem::MissingMimeType;
      else if (a >= PdfA::A4 && !f.description)
        p = EmbeddedFileProblem::MissingDescription;
    }
    if (p) {
      if (auto* e = c.add(ValidationKind::EmbeddedFile, Rule::AllA, false, f.location))
        e->file_problem = *p;
    }
  }
  if (!d.settings.tagged || !d.tags) c.add(ValidationKind::MissingTagging, Rule::Accessible, true);

  // Accessibility features the chosen version cannot express.
  PdfVersion v = s.version;
  if (v < PdfVersion::Pdf15) {
    for (const auto& loc : d.tagged_annots_locations) {
      if (auto* e = c.add(ValidationKind::RequiresVersion, Rule::None, true, loc)) {
        e->feature = VersionFeature::Annotations;
        break;
      }
    }
  }
  if (v < PdfVersion::Pdf17) {
    for (uint64_t loc : d.header_footer_locations) {
      if (auto* e = c.add(ValidationKind::RequiresVersion, Rule::None, true, loc)) {
        e->feature = VersionFeature::HeadersFooters;
        break;
      }
    }
  }
}

}  // namespace lanyx_pdf_writer
