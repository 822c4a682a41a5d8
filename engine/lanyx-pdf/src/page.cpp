// Page labels from page numberings, and the creation date.

#include "lanyx_pdf/page.hpp"

#include <algorithm>

#include "lanyx_pdf/metadata.hpp"

namespace lanyx_pdf::page {

namespace w = lanyx_pdf_writer;

namespace {

// The first piece and the suffix of a pattern, read from its text the way
// the pattern itself splits it: a piece is the text before a counting
// symbol and the symbol, the suffix what follows the last symbol.
struct Split {
  std::string prefix;
  char symbol = 0;
  std::string suffix;
  bool any = false;
};

// Bytes are compared one at a time, which is sound for UTF-8, as no byte of a multi-byte character
// equals an ASCII symbol. "(1)" gives prefix "(", symbol '1' and suffix ")".
Split split(std::string_view text) {
  Split s;
  std::string pending;
  for (char c : text) {
    bool counting = c == '1' || c == 'a' || c == 'A' || c == 'i' || c == 'I' || c == '*';
    if (counting) {
      if (!s.any) {
        s.prefix = pending;
        s.symbol = c;
        s.any = true;
      }
      // Cleared after later symbols too, so that only text behind the last one is left for the
      // suffix: "1.a" ends with an empty suffix.
      pending.clear();
    } else {
      pending += c;
    }
  }
  s.suffix = pending;
  return s;
}

}  // namespace

// Gives no label when the numbering is not a pattern or its pattern has no counting symbol.
// Otherwise the viewer counts through a style, or the finished text goes into the prefix.
std::optional<w::PageLabel> generate_label(const lanyx_library::model::Numbering& numbering,
                                           uint64_t number) {
  const auto* pattern = numbering.pattern();
  if (!pattern) return std::nullopt;
  Split first = split(pattern->to_string());
  if (!first.any) return std::nullopt;
  std::optional<w::NumberingStyle> style;
  // A PDF page label has a prefix and a number but nothing after them, so "(1)" cannot use a style
  // and is written out as text.
  if (first.suffix.empty()) {
    switch (first.symbol) {
      case '1':
        style = w::NumberingStyle::Arabic;
        break;
      case 'i':
        style = w::NumberingStyle::LowerRoman;
        break;
      case 'I':
        style = w::NumberingStyle::UpperRoman;
        break;
      case 'a':
        // Past 26, PDF letter labels repeat the letter (aa, bb, cc), so higher numbers are written
        // out as text.
        if (number <= 26) style = w::NumberingStyle::LowerAlpha;
        break;
      case 'A':
        if (number <= 26) style = w::NumberingStyle::UpperAlpha;
        break;
      default:
        break;
    }
  }
  w::PageLabel label;
  if (style) {
    label.style = style;
    if (!first.prefix.empty()) label.prefix = first.prefix;
    // A label's start value must be at least 1 and has to fit 32 bits; for any other number the
    // offset stays unset.
    if (number >= 1 && number <= 4294967295ull) label.offset = static_cast<uint32_t>(number);
    return label;
  }
  uint64_t n[1] = {number};
  // Without an engine a number the pattern cannot write gives its message.
  auto text = pattern->apply(nullptr, lanyx_syntax::Span::detached(), n);
  label.prefix = text ? std::move(*text) : std::move(text.error());
  return label;
}

}  // namespace lanyx_pdf::page

namespace lanyx_pdf::metadata {

std::optional<lanyx_pdf_writer::Date> creation_date(const ExportDocument& document,
                                                    const PdfOptions& options) {
  const DocumentInfo& info = document.info;
  std::optional<DocumentDate> date;
  // Stays empty for a given date and for a timestamp that is neither UTC nor at an offset; the
  // date then names no zone.
  std::optional<int8_t> off_h;
  uint8_t off_m = 0;
  switch (info.date_kind) {
    case DocumentInfo::DateKind::None:
      return std::nullopt;
    case DocumentInfo::DateKind::Auto: {
      if (!options.timestamp) return std::nullopt;
      const Timestamp& t = *options.timestamp;
      date = DocumentDate{t.year, t.month, t.day, t.hour, t.minute, t.second};
      if (t.zone == Timestamp::Zone::Utc) {
        off_h = 0;
      } else if (t.zone == Timestamp::Zone::Offset) {
        off_h = static_cast<int8_t>(std::clamp(t.offset_hours, -23, 23));
        off_m = static_cast<uint8_t>(std::min<uint32_t>(t.offset_minutes, 59));
      }
      break;
    }
    case DocumentInfo::DateKind::Given:
      date = info.date;
      break;
  }
  // A given date may hold no value, and a negative year has no form in the unsigned field.
  if (!date || date->year < 0) return std::nullopt;
  lanyx_pdf_writer::Date d;
  d.year = static_cast<uint16_t>(std::min(date->year, 9999));
  d.month = std::min<uint8_t>(date->month, 12);
  d.day = std::clamp<uint8_t>(date->day, 1, 31);
  // The zone is written only along with a time of day; a date without an hour ends at the day.
  if (date->hour) {
    d.hour = date->hour;
    d.minute = date->minute;
    d.second = date->second;
    d.utc_offset_hour = off_h;
    d.utc_offset_minute = off_m;
  }
  return d;
}

}  // namespace lanyx_pdf::metadata
