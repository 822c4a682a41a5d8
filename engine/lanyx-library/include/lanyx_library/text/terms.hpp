// Translated terms: the words elements print of their own ("Figure",
// "Contents", "page", ...) in the language and region of the text around
// them.
//
// The terms ship as one small bundle per language or regional variant, built
// into the binary. A lookup tries the bundle of the language with its
// region, then the language's own bundle, then English, which defines every
// key. Terms are views into the static bundle texts. Both functions are
// memoised and may be called from any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::foundations {
class StyleChain;
}

namespace lanyx_library::text::lang {

// One built-in bundle: its name ("de", "pt-PT") and its text.
struct LanguageBundle {
  std::string_view name;
  std::string_view text;
};
// Every built-in bundle, in table order.
std::span<const LanguageBundle> language_bundles();

using TermMap = std::unordered_map<std::string_view, std::string_view>;

// The lines of one bundle text: "key = term", with comment lines ("# ...")
// skipped. The error is one of the parser's three messages.
diag::StrResult<TermMap> parse_bundle_text(std::string_view text);
// The terms of the bundle named by the language and region; an empty map
// when no such bundle exists.
diag::StrResult<TermMap> parse_language_bundle(Lang lang, std::optional<Region> region);

// The term for a key: the regional bundle's, else the language's, else
// English. The keys are the eleven every element asks for; a key English
// lacks is an internal error.
std::string_view localized_str(Lang lang, std::optional<Region> region, std::string_view key);

// The name an element kind gives itself: its term key, looked up in a
// language (elements keep one as a constant).
struct LocalName {
  std::string_view key;
  std::string_view local_name(Lang lang, std::optional<Region> region) const {
    return localized_str(lang, region, key);
  }
  // In the language and region in force in the chain.
  std::string_view local_name_in(const foundations::StyleChain& styles) const;
};

}  // namespace lanyx_library::text::lang
