// Smart quotes: the `smartquote` element that straight quotes in markup
// become, the quote marks in effect at a point (`SmartQuotes`, from the quote
// table by language and region, or the document's own marks), and the
// pairing state of one paragraph (`SmartQuoter`).
//
// The paragraph collector runs one quoter per paragraph over its smart
// quotes in text order; the quote element and outline entries take their
// marks from `SmartQuotes::get_in`. `SmartQuotes` only borrows: its views
// point into static text or into the `quotes` value of the style chain it
// was read from, and live no longer than that chain. Elements and marks are
// immutable; a quoter belongs to one collection on one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/text/lang.hpp"

namespace lanyx_library::text {

using foundations::Smart;
using foundations::Str;

// One pair of marks; each may be several characters when given as an array.
struct SmartQuoteSet {
  Str open, close;
  friend bool operator==(const SmartQuoteSet&, const SmartQuoteSet&) = default;
};

// The document's own marks, kind by kind; auto leaves a kind to the table.
struct SmartQuoteDict {
  Smart<SmartQuoteSet> double_;
  Smart<SmartQuoteSet> single;
  friend bool operator==(const SmartQuoteDict&, const SmartQuoteDict&) = default;
  template <class H>
  void hash_into(H& h) const {
    hash_set(h, double_);
    hash_set(h, single);
  }

 private:
  template <class H>
  static void hash_set(H& h, const Smart<SmartQuoteSet>& s) {
    h.write_u8(s.is_custom() ? 1 : 0);
    if (s.is_custom()) {
      h.write_str(s.custom_value().open.view());
      h.write_str(s.custom_value().close.view());
    }
  }
};
std::string debug_text(const SmartQuoteDict& d);
// A dictionary of `double` and `single`, each auto or an array (open, close).
foundations::Value into_value(const SmartQuoteDict& d);

#define LANYX_SMARTQUOTE_ELEM_FIELDS(F, E)                                                      \
  F(E, SETTABLE, double_, "double", bool, true, "Whether this should be a double quote.")       \
  F(E, SETTABLE, enabled, "enabled", bool, true, "Whether smart quotes are enabled.")           \
  F(E, SETTABLE, alternative, "alternative", bool, false, "Whether to use alternative quotes.") \
  F(E, SETTABLE, quotes, "quotes",                                                              \
    ::lanyx_library::foundations::Smart<::lanyx_library::text::SmartQuoteDict>,                 \
    ::lanyx_library::foundations::Smart<::lanyx_library::text::SmartQuoteDict>(),               \
    "The quotes to use.")
struct SmartQuoteElem {
  LANYX_ELEMENT_PAYLOAD(SmartQuoteElem, LANYX_SMARTQUOTE_ELEM_FIELDS)
};

// The four marks in effect.
struct SmartQuotes {
  std::string_view single_open, single_close, double_open, double_close;

  // The table's marks for the language, region and column, then replaced
  // kind by kind by the document's own. Allocates nothing.
  static SmartQuotes get(const Smart<SmartQuoteDict>& quotes, Lang lang,
                         std::optional<Region> region, bool alternative);
  // `get` with the chain's `quotes`, `lang`, `region` and `alternative`.
  static SmartQuotes get_in(const foundations::StyleChain& styles);

  std::string_view open(bool double_) const { return double_ ? double_open : single_open; }
  std::string_view close(bool double_) const { return double_ ? double_close : single_close; }
};

// The quotes still open in one paragraph, outermost in bit 0 (1: double).
struct SmartQuoter {
  uint32_t kinds = 0;
  uint8_t depth = 0;

  // The mark for a quote after `before` (nothing at the paragraph start):
  // a prime after a digit, an apostrophe after a letter, else a closing or
  // an opening mark; opening and closing update the state.
  std::string_view quote(std::optional<char32_t> before, const SmartQuotes& quotes, bool double_);
};

}  // namespace lanyx_library::text

namespace lanyx_library::foundations {
// Realization and layout name the smart quote among the foundation elements.
using text::SmartQuoteElem;
}  // namespace lanyx_library::foundations
