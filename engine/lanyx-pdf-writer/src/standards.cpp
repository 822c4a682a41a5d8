/*
 * Supplies display text for versions, PDF/A levels and tag kinds, and builds tag attributes whose
 * values are already PDF syntax. The lookups index fixed tables by enumerator value, so each table
 * must keep its enum's order and cover all of its enumerators. The attribute builders differ only
 * in how they serialise the value: as a name, number, text string or unchanged.
 */
#include "lanyx_pdf_writer/standards.hpp"

#include "lanyx_pdf_writer/tags.hpp"
#include "syntax.hpp"

namespace lanyx_pdf_writer {

const char* version_name(PdfVersion v) {
  // Indexed without a range check; a version inserted into the enum needs an entry at the same
  // position here and in `version_number`.
  static const char* names[] = {"PDF 1.4", "PDF 1.5", "PDF 1.6", "PDF 1.7", "PDF 2.0"};
  return names[static_cast<int>(v)];
}

const char* version_number(PdfVersion v) {
  static const char* names[] = {"1.4", "1.5", "1.6", "1.7", "2.0"};
  return names[static_cast<int>(v)];
}

const char* pdf_a_name(PdfA a) {
  // The validator also compares these levels with < and >=, so their order matters beyond this
  // lookup.
  static const char* names[] = {"PDF/A-1a", "PDF/A-1b", "PDF/A-2a", "PDF/A-2b",
                                "PDF/A-2u", "PDF/A-3a", "PDF/A-3b", "PDF/A-3u",
                                "PDF/A-4",  "PDF/A-4f", "PDF/A-4e"};
  return names[static_cast<int>(a)];
}

const char* tag_kind_display(TagKind k) {
  // The tag in parentheses need not be unique: date time and span both show Span, terms and
  // paragraph both show P.
  static const char* names[] = {"part (Part)",
                                "article (Art)",
                                "section (Section)",
                                "division (Div)",
                                "block quote (BlockQuote)",
                                "caption (Caption)",
                                "outline (TOC)",
                                "outline entry (TOCI)",
                                "index (Index)",
                                "paragraph (P)",
                                "heading (Hn)",
                                "list (L)",
                                "list item (LI)",
                                "label (Lbl)",
                                "list body (LBody)",
                                "table (Table)",
                                "table row (TR)",
                                "table header cell (TH)",
                                "table data cell (TD)",
                                "table header (THead)",
                                "table body (TBody)",
                                "table footer (TFoot)",
                                "span (Span)",
                                "inline quote (Quote)",
                                "note (Note)",
                                "reference (Reference)",
                                "bibliography entry (BibEntry)",
                                "raw text (Code)",
                                "link (Link)",
                                "annotation (Annot)",
                                "figure (Figure)",
                                "equation (Formula)",
                                "form field (Form)",
                                "non structural element (NonStruct)",
                                "date time (Span)",
                                "terms (P)",
                                "title (Title)",
                                "strong (Strong/Span)",
                                "emph (Em/Span)",
                                "document (Document)"};
  return names[static_cast<int>(k)];
}

TagAttr attr_name(std::string owner, std::string key, std::string_view n) {
  std::string v;
  // Adds the slash and escapes irregular bytes, so "My Row" becomes /My#20Row.
  syn::name(v, n);
  return {std::move(owner), std::move(key), std::move(v)};
}
TagAttr attr_number(std::string owner, std::string key, double x) {
  // At most five decimals are kept: 12.0 gives 12, 2.123456 gives 2.12346.
  return {std::move(owner), std::move(key), syn::real_str(x)};
}
TagAttr attr_text(std::string owner, std::string key, std::string_view t) {
  std::string v;
  // Plain ASCII becomes a literal such as (Total); other text becomes UTF-16BE in hexadecimal.
  syn::text(v, t);
  return {std::move(owner), std::move(key), std::move(v)};
}
TagAttr attr_raw(std::string owner, std::string key, std::string s) {
  // The caller must pass finished PDF syntax, such as an array, because nothing is escaped here.
  return {std::move(owner), std::move(key), std::move(s)};
}

}  // namespace lanyx_pdf_writer
