// The state of one driver run, shared by the driver, disambiguation and
// collapsing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "render.hpp"

namespace lanyx_csl::detail {

// Passes of name and given-name expansion per ambiguous set: each pass adds
// at most one name or one level, so the bound keeps hostile data (hundreds
// of shared authors) from multiplying the work.
inline constexpr int kMaxDisambiguationPasses = 12;

struct Item {
  const Entry* entry = nullptr;
  size_t number = 0;  // citation number
  Disamb dis;
  size_t first_note = 0;
  // Whether the item's first cite, and its bibliography entry, render the
  // year-suffix variable themselves.
  bool cite_explicit = false, bib_explicit = false;
};

struct CiteRef {
  size_t request = 0;
  size_t index = 0;  // in the request
  size_t item = 0;   // in Run::items
  uint8_t position = kFirst;
};

struct Run {
  const StyleData* style = nullptr;
  LocaleChain locale;  // of the bibliography request
  std::vector<Item> items;
  std::map<const Entry*, size_t> by_entry;
  std::vector<size_t> bib_order;  // indices into items

  // Renders item `i` in the citation layout as plain text, for comparing.
  std::string cite_text(size_t i, const Locator* locator, uint8_t position);
  Cite make_cite(size_t i, bool bibliography, const LocaleChain& loc);
};

void disambiguate(Run& run);

// Rendered cites of one citation with what collapsing needs to know.
struct CiteOut {
  Node node;
  size_t index = 0;  // in the request
  std::string number;
  std::string names;   // the first names output, flattened
  std::string year;    // the cite with its names suppressed, flattened
  std::string suffix;  // the year suffix
  bool plain = true;   // no locator, prefix or suffix: a number that may be ranged
  bool locator = false;
  Node without_names;  // the cite with its names suppressed
};

// Joins the cites with the layout's delimiter, grouping and collapsing as
// the citation element asks.
Node join_cites(const Context& ctx, std::vector<CiteOut>& cites);

}  // namespace lanyx_csl::detail
