// PDF syntax: numbers, names, strings and dates appended to a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lanyx_pdf_writer/document.hpp"

namespace lanyx_pdf_writer::syn {

// Shortest decimal form with up to five fractional digits; not-a-number
// and infinities are written as 0.
void real(std::string& o, double v);
void integer(std::string& o, int64_t v);
void name(std::string& o, std::string_view n);
// A literal string of raw bytes, escaped.
void literal(std::string& o, std::string_view bytes);
// A text string: PDFDocEncoding-compatible ASCII as a literal, anything else
// as UTF-16BE with a byte-order mark, in hexadecimal.
void text(std::string& o, std::string_view utf8);
void hex(std::string& o, std::string_view bytes);
void ref(std::string& o, int id);
// D:YYYYMMDDHHmmSS+HH'mm'
void date(std::string& o, const Date& d);
// ISO 8601 form for XMP.
std::string iso_date(const Date& d);
// UTF-8 to UTF-16 code units.
std::u16string utf16(std::string_view utf8);

inline std::string real_str(double v) {
  std::string s;
  real(s, v);
  return s;
}

}  // namespace lanyx_pdf_writer::syn
