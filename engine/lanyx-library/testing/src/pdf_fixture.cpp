/*
 * Builds a small PDF in memory from a page specification and returns it as a byte string. Object
 * bodies are first collected in an order that fixes their numbers, then written one after another
 * while the offset of each is recorded for the cross-reference table. References are written
 * before their targets exist, so the push order and the number formulas have to change together.
 */
#include "lanyx_testing/pdf_fixture.hpp"

#include <fmt/format.h>

namespace lanyx_testing {

namespace {

std::string rect(const std::array<double, 4>& r) { return fmt::format("[{} {} {} {}]", r[0], r[1], r[2], r[3]); }

}  // namespace

std::string make_pdf(const PdfSpec& spec) {
  // 1 catalog, 2 page tree, 3 font, 4 optional content group, then a page
  // and its content stream for each page.
  std::vector<std::string> objs;
  std::string kids;
  // Page i becomes object 5 + 2i and its content 6 + 2i, so two pages give the kids 5 and 7 with
  // contents 6 and 8.
  for (size_t i = 0; i < spec.pages.size(); ++i) kids += fmt::format("{} 0 R ", 5 + 2 * i);
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (spec.optional_content) catalog += " /OCProperties << /OCGs [4 0 R] /D << /ON [4 0 R] >> >>";
  objs.push_back(catalog + " >>");
  objs.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, spec.pages.size()));
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Pushed even when the catalog does not mention it, because pages start at number 5 only if slot
  // 4 is filled.
  objs.push_back("<< /Type /OCG /Name (Layer) >>");
  for (size_t i = 0; i < spec.pages.size(); ++i) {
    const PdfPageSpec& p = spec.pages[i];
    std::string page = fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox {} /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents {} 0 R",
        rect(p.media), 6 + 2 * i);
    if (p.crop) page += " /CropBox " + rect(*p.crop);
    if (p.rotate) page += fmt::format(" /Rotate {}", p.rotate);
    objs.push_back(page + " >>");
    std::string content;
    for (const auto& f : p.fills) {
      // The re operator takes a corner, a width and a height, so a rect of 10 20 110 70 is written
      // as 10 20 100 50.
      content += fmt::format("{} {} {} rg {} {} {} {} re f\n", f.rgb[0], f.rgb[1], f.rgb[2], f.rect[0], f.rect[1],
                             f.rect[2] - f.rect[0], f.rect[3] - f.rect[1]);
    }
    if (!p.text.empty()) {
      content += fmt::format("BT /F1 12 Tf {} {} Td ({}) Tj ET\n", p.media[0] + 10, p.media[1] + 10, p.text);
    }
    objs.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  }
  std::string out = "%PDF-" + spec.version + "\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    // Read before the object is appended, so that it is the offset of the object's first byte.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objs[i]);
  }
  size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objs.size() + 1);
  // A cross-reference entry must be exactly 20 bytes long, hence the zero padding and the space
  // before the line feed.
  for (size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objs.size() + 1, xref);
  return out;
}

}  // namespace lanyx_testing
