// One run of the processor: citation requests in order, then a bibliography
// request, giving the rendered citations and bibliography.
//
// A driver is used by one thread; it shares nothing mutable with other runs,
// so the same requests give the same output on any thread in any order of
// runs. Entries, styles and locales are borrowed: they must outlive `finish`.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lanyx_csl/entry.hpp"
#include "lanyx_csl/locale.hpp"
#include "lanyx_csl/output.hpp"
#include "lanyx_csl/style.hpp"

namespace lanyx_csl {

using u128 = unsigned __int128;

struct Locator {
  // A CSL locator type ("page", "chapter", ...), or "custom": a payload the
  // processor never looks into. It renders as a placeholder, prints no label
  // and compares by `identity`.
  std::string type = "page";
  std::string value;
  u128 identity = 0;
  bool is_custom() const { return type == "custom"; }
};

enum class Purpose { Author, Year, Prose, Full };

struct CitationItem {
  const Entry* entry = nullptr;
  std::optional<Locator> locator;
  std::optional<std::string> locale;
  bool hidden = false;  // listed and numbered, not shown
  std::optional<Purpose> purpose;
  std::string prefix;
  std::string suffix;
  // A normal cite without its names, all else kept: "(2000, 5)" where the
  // text around it names the author already.
  bool suppress_names = false;
};

struct CitationRequest {
  std::vector<CitationItem> items;
  const Style* style = nullptr;
  std::optional<std::string> locale;
  std::span<const Locale> locales;
  // The note the citation sits in; none for in-text citations.
  std::optional<size_t> note_number;
};

struct BibliographyRequest {
  const Style* style = nullptr;
  std::optional<std::string> locale;
  std::span<const Locale> locales;
};

struct BibliographyItem {
  std::string key;
  std::optional<ElemChild> first_field;
  std::vector<ElemChild> content;
};

struct RenderedBibliography {
  bool hanging_indent = false;
  double line_spacing = 1;
  double entry_spacing = 1;
  std::vector<BibliographyItem> items;
  std::string html;  // the nested form, when the driver keeps it
};

struct RenderedCitation {
  std::vector<ElemChild> children;
  // The items (by index in the request) that the style renders as nothing
  // for their entries, or as their custom locators alone: each shows its
  // entry's title in its place, and the caller should say so.
  std::vector<size_t> fallbacks;
  std::string html;  // the nested form, when the driver keeps it
};

struct RunOutput {
  std::optional<RenderedBibliography> bibliography;  // none when the style has no bibliography
  std::vector<RenderedCitation> citations;           // one per request, in request order
};

class Driver {
 public:
  // Citation numbers continue after `offset`. With `keep_html`, the output
  // also holds the nested form serialised as HTML.
  explicit Driver(size_t offset = 0, bool keep_html = false) : offset_(offset), keep_html_(keep_html) {}
  void citation(CitationRequest request);
  // Whether the run has citations to render and entries to list: without,
  // `finish` gives an empty listing at no cost.
  bool has_requests() const { return !requests_.empty(); }
  RunOutput finish(const BibliographyRequest& request);

 private:
  size_t offset_;
  bool keep_html_;
  std::vector<CitationRequest> requests_;
};

}  // namespace lanyx_csl
