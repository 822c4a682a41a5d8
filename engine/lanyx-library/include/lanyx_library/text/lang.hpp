// Languages, regions and writing scripts: short fixed-width ASCII codes,
// checked by length and ASCII only (no registry of real codes), and the
// locale made of a language and an optional region. Plain copyable values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lanyx_library/layout/dir.hpp"

namespace lanyx_library::foundations {
class StyleChain;
}

namespace lanyx_library::text {

// Two or three lower-case bytes; a two-letter code is padded with a space.
struct Lang {
  std::array<uint8_t, 3> code{'e', 'n', ' '};
  uint8_t len = 2;
  static constexpr Lang english() { return {}; }
  std::string_view as_str() const { return {reinterpret_cast<const char*>(code.data()), len}; }
  // The default writing direction of the language.
  layout::Dir dir() const;
  friend constexpr bool operator==(const Lang&, const Lang&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(3);
    h.write(code.data(), 3);
    h.write_u8(len);
  }
};

// Two upper-case bytes.
struct Region {
  std::array<uint8_t, 2> code{};
  std::string_view as_str() const { return {reinterpret_cast<const char*>(code.data()), 2}; }
  friend constexpr bool operator==(const Region&, const Region&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(2);
    h.write(code.data(), 2);
  }
};

// Three or four lower-case bytes; a three-letter code is padded with a space.
struct WritingScript {
  std::array<uint8_t, 4> code{' ', ' ', ' ', ' '};
  uint8_t len = 4;
  std::string_view as_str() const { return {reinterpret_cast<const char*>(code.data()), len}; }
  friend constexpr bool operator==(const WritingScript&, const WritingScript&) = default;
};

struct Locale {
  Lang lang;
  std::optional<Region> region;
  // The text language and region in force in a chain.
  static Locale get_in(const foundations::StyleChain& styles);
  // "en", "pt-BR".
  std::string rfc_3066() const;
  friend bool operator==(const Locale&, const Locale&) = default;
};

}  // namespace lanyx_library::text

// The codes are named under `text::lang` too, where the terms live.
namespace lanyx_library::text::lang {

using text::Lang;
using text::Locale;
using text::Region;
using text::WritingScript;

// The parse rules of the script casts; the error texts live with the casts.
std::optional<Lang> parse_lang(std::string_view s);
std::optional<Region> parse_region(std::string_view s);
std::optional<WritingScript> parse_script(std::string_view s);

}  // namespace lanyx_library::text::lang
