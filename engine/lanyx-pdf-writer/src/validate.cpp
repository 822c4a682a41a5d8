// Standards checks on a finished document: every violation with the
// requested standards that forbid it.

#include <algorithm>
#include <cctype>
#include <string_view>

#include "state.hpp"
#include "writer_parts.hpp"

namespace lanyx_pdf_writer {

namespace {

// Says which PDF/A levels forbid a violation. PDF/UA is decided by a separate flag, so `None`
// means that no PDF/A level objects.
enum class Rule { A1Only, AllA, Unicode, Accessible, None };

bool is_a1(PdfA a) { return a == PdfA::A1a || a == PdfA::A1b; }
// No part 4 level counts as accessible here, so rules tied to this test skip PDF/A-4.
bool is_accessible(PdfA a) { return a == PdfA::A1a || a == PdfA::A2a || a == PdfA::A3a; }
// The final comparison relies on enum order to take in A4 and the levels declared after it.
bool is_unicode(PdfA a) {
  return is_accessible(a) || a == PdfA::A2u || a == PdfA::A3u || a >= PdfA::A4;
}

// Holds references to the standards and the error list, so both must outlive it.
struct Check {
  const Standards& s;
  std::vector<ValidationError>& out;

  // The requested standards that forbid a kind: the PDF/A part by rule,
  // the PDF/UA part when `ua` says so.
  std::optional<StandardSet> forbidden(Rule rule, bool ua) const {
    // With PDF/A-2b and PDF/UA both requested, a `Unicode` rule with `ua` set yields PDF/UA alone,
    // since 2b is not a Unicode level.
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

  // Records a violation only if a requested standard forbids it, and otherwise returns null, so
  // callers must test the result before filling in details. The pointer refers into `out` and may
  // dangle after the next add.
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

// The largest string, name and dictionary of the objects, for the limits
// of PDF/A-1. A small reader of the syntax the writer itself produced.
struct Extents {
  // Strings and names are measured in decoded bytes, dictionaries in key and value pairs. One
  // instance gathers the maxima over all objects.
  size_t string = 0, name = 0, dict = 0;
};

// Keeps a single cursor that each reader moves past what it consumed. It builds no values and only
// raises the maxima in `e_`.
class Scanner {
 public:
  Scanner(std::string_view s, Extents& e) : s_(s), e_(e) {}
  void all() {
    while (skip(), i_ < s_.size()) {
      size_t before = i_;
      value(0);
      // A stray delimiter such as ")" is consumed by no reader; stepping over it keeps the loop
      // from running forever.
      if (i_ == before) ++i_;
    }
  }

 private:
  static bool delimiter(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }
  static bool space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
  void skip() {
    while (i_ < s_.size() && space(s_[i_])) ++i_;
  }
  bool at(std::string_view t) const { return s_.substr(i_, t.size()) == t; }
  // Reads one value of any type, recursing into arrays and dictionaries. Past the depth limit it
  // returns without moving, which the callers' progress checks handle.
  void value(int depth) {
    skip();
    if (i_ >= s_.size() || depth > 64) return;
    char c = s_[i_];
    if (at("<<")) {
      i_ += 2;
      size_t entries = 0;
      // End of input also closes a dictionary, because a stream's body is stored without its final
      // ">>"; its entries are still counted.
      while (skip(), i_ < s_.size() && !at(">>")) {
        size_t before = i_;
        value(depth + 1);  // key
        value(depth + 1);  // value
        ++entries;
        if (i_ == before) ++i_;
      }
      i_ += 2;
      e_.dict = std::max(e_.dict, entries);
    } else if (c == '[') {
      ++i_;
      while (skip(), i_ < s_.size() && s_[i_] != ']') {
        size_t before = i_;
        value(depth + 1);
        if (i_ == before) ++i_;
      }
      ++i_;
    } else if (c == '(') {
      literal();
    } else if (c == '<') {
      size_t end = s_.find('>', i_);
      if (end == std::string_view::npos) end = s_.size();
      size_t digits = 0;
      for (size_t k = i_ + 1; k < end; ++k) digits += !space(s_[k]);
      // Two digits make a byte and an odd last digit counts as a whole one: <FEFF0041> has 8
      // digits, so 4 bytes.
      e_.string = std::max(e_.string, (digits + 1) / 2);
      i_ = end + 1;
    } else if (c == '/') {
      size_t n = 0;
      // An escape such as #20 is three characters but one byte of the name, so /A#20B measures 3.
      for (++i_; i_ < s_.size() && !space(s_[i_]) && !delimiter(s_[i_]); ++n) i_ += s_[i_] == '#' ? 3 : 1;
      e_.name = std::max(e_.name, n);
    } else {
      token();
      // A reference: two numbers and R.
      size_t save = i_;
      // Looks ahead so that "12 0 R" is one value; otherwise /A 12 0 R /B 5 would count as three
      // entries instead of two. When no R follows, as in [0 0 612 792], the cursor returns to just
      // after the first number.
      skip();
      if (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
        token();
        skip();
        if (at("R")) {
          ++i_;
          return;
        }
      }
      i_ = save;
    }
  }
  void token() {
    while (i_ < s_.size() && !space(s_[i_]) && !delimiter(s_[i_])) ++i_;
  }
  void literal() {
    int depth = 0;
    size_t n = 0;
    for (++i_; i_ < s_.size(); ++i_) {
      char c = s_[i_];
      if (c == '\\') {
        ++i_;
        // An octal escape takes up to three digits and counts as one byte, so \050 adds 1 to the
        // length.
        if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7') {
          for (int k = 1; k < 3 && i_ + 1 < s_.size() && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '7'; ++k) ++i_;
        }
        ++n;
        continue;
      }
      if (c == '(') ++depth;
      // Only the parenthesis matching the opening one ends the string. In (a(b)c) the inner pair
      // belongs to the content, giving a length of 5.
      if (c == ')' && depth-- == 0) {
        ++i_;
        break;
      }
      ++n;
    }
    e_.string = std::max(e_.string, n);
  }

  std::string_view s_;
  Extents& e_;
  size_t i_ = 0;
};

}  // namespace

// Appends to `out` and never clears it. The drawing records in `d` and the results in `tags` must
// be complete before this runs.
void validate(DocState& d, const TagWriteResult& tags, std::vector<ValidationError>& out) {
  const Standards& s = d.settings.standards;
  // Spot colour errors are reported even when no standard is requested, hence their place before
  // the early return.
  for (const auto& e : d.spot_errors) out.push_back(e);
  if (!s.pdf_a && !s.pdf_ua) return;
  Check c{s, out};
  // Reading every object body is costly in a long document, so it is done only for the levels that
  // have these limits. Stream data is not read, and each limit is reported at most once, without a
  // location.
  if (s.pdf_a && (*s.pdf_a == PdfA::A1a || *s.pdf_a == PdfA::A1b)) {
    Extents e;
    for (size_t i = 0; i < d.objs.size(); ++i) Scanner(d.objs[i].body, e).all();
    if (e.string > 32767) c.add(ValidationKind::TooLongString, Rule::A1Only, false);
    if (e.name > 127) c.add(ValidationKind::TooLongName, Rule::A1Only, false);
    if (e.dict > 4095) c.add(ValidationKind::TooLargeDictionary, Rule::A1Only, false);
    if (d.objs.size() > 8388607) c.add(ValidationKind::TooManyIndirectObjects, Rule::A1Only, false);
  }
  // These need no test of the level, since `add` drops them unless PDF/A-1 is requested.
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
  // One error stands for all unmapped text, placed at the first occurrence.
  if (!d.unmapped.empty()) {
    c.add(ValidationKind::NoCodepointMapping, Rule::Unicode, true, d.unmapped.front().location);
  }
  for (const auto& b : d.bad_codepoints) {
    auto kind =
        b.pua ? ValidationKind::UnicodePrivateArea : ValidationKind::InvalidCodepointMapping;
    // Private-use codepoints are forbidden only by the accessible levels, other bad ones by all
    // Unicode levels; PDF/UA forbids both.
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
  // A missing title breaks PDF/UA only, whereas a missing language also breaks the accessible
  // PDF/A levels.
  if (!d.metadata.title) c.add(ValidationKind::NoDocumentTitle, Rule::None, true);
  for (const auto& m : tags.missing) {
    // Missing alternative text concerns PDF/A as well; the other gaps found while writing tags
    // matter only to PDF/UA.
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
  // Copied pages bring whatever their files hold, which the standards'
  // checks cannot vouch for.
  for (const auto& loc : d.embedded_pdfs)
    c.add(ValidationKind::EmbeddedPdf, Rule::AllA, false, loc);
  for (const auto& f : d.files) {
    // Holds the first problem found, so a file lacking both date and MIME type reports only the
    // date. Without PDF/A it stays empty.
    std::optional<EmbeddedFileProblem> p;
    if (s.pdf_a) {
      PdfA a = *s.pdf_a;
      // Parts 1 and 2 and plain A4 reject any attachment. Part 3 needs a date and MIME type, and
      // A4f and A4e also need a description.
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
  // Each feature is reported once, at its first location, as the loops stop after the first error
  // added. Without PDF/UA `add` returns null and nothing is reported.
  if (v < PdfVersion::Pdf15) {
    for (const auto& loc : d.tagged_annots_locations) {
      if (auto* e = c.add(ValidationKind::RequiresVersion, Rule::None, true, loc)) {
        e->feature = VersionFeature::Annotations;
        break;
      }
    }
  }
  if (v < PdfVersion::Pdf15) {
    for (uint64_t loc : tags.header_scopes) {
      if (auto* e = c.add(ValidationKind::RequiresVersion, Rule::None, true, loc)) {
        e->feature = VersionFeature::TableHeaderScope;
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
