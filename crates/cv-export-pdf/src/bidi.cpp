/*
 * Wraps text in Unicode isolate characters, strips them again, and finds a text's direction from
 * its first strong character. The two functions that scan rely on decode to move pos past the
 * character it returns, so their for loops have no step of their own. What isolate and isolate_ltr
 * add, without_isolates removes, since both initiators and the pop lie in the range it drops.
 */
#include "bidi.hpp"

#include <unicode/uchar.h>

#include "cv_core/utf8.hpp"

namespace cv_export_pdf::bidi {

namespace {

constexpr std::string_view kLri = "\u2066";
constexpr std::string_view kFsi = "\u2068";
constexpr std::string_view kPdi = "\u2069";

}  // namespace

view::Dir first_strong(std::string_view text) {
  size_t depth = 0;  // open isolates
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = cv_core::utf8::decode(text, pos);
    switch (u_charDirection(UChar32(c))) {
      case U_FIRST_STRONG_ISOLATE:
      case U_LEFT_TO_RIGHT_ISOLATE:
      case U_RIGHT_TO_LEFT_ISOLATE:
        ++depth;
        break;
      case U_POP_DIRECTIONAL_ISOLATE:
        // A pop with no open isolate is ignored; without the test the unsigned depth would wrap
        // and hide the strong characters after it.
        if (depth > 0) --depth;
        break;
      case U_LEFT_TO_RIGHT:
        if (depth == 0) return view::Dir::Ltr;
        break;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        if (depth == 0) return view::Dir::Rtl;
        break;
      default:
        break;
    }
  }
  return view::Dir::Ltr;
}

std::string isolate(std::string_view text) {
  std::string out;
  out.reserve(text.size() + kFsi.size() + kPdi.size());
  out += kFsi;
  out += text;
  out += kPdi;
  return out;
}

std::string isolate_ltr(std::string_view text) {
  std::string out;
  out.reserve(text.size() + kLri.size() + kPdi.size());
  out += kLri;
  out += text;
  out += kPdi;
  return out;
}

std::string without_isolates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t from = pos;
    const char32_t c = cv_core::utf8::decode(text, pos);
    if (c >= 0x2066 && c <= 0x2069) continue;
    out.append(text.substr(from, pos - from));
  }
  return out;
}

}  // namespace cv_export_pdf::bidi
