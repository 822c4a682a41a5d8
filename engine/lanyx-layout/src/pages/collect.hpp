// The plan of a document: its realized pairs cut at page breaks into page
// runs, tags that belong to no run, and page-parity requests.
#pragma once

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "../common.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_realize/realize.hpp"

namespace lanyx_layout::pages::collect {

using lanyx_library::introspection::Locator;
using lanyx_library::introspection::SplitLocator;
using lanyx_library::realize::Pair;

using Parity = lanyx_library::layout::Parity;

struct Run {
  // Empty for a page that a page break stages.
  std::span<const Pair> children;
  // The styles the run takes its page properties from when it is empty.
  StyleChain initial;
  Locator locator;
};
struct Tags {
  std::span<const Pair> tags;
};
struct ParityRequest {
  Parity parity;
  StyleChain styles;
  Locator locator;
};

using Item = std::variant<Run, Tags, ParityRequest>;

// What a page break says; nothing for any other pair.
struct Pagebreak {
  bool weak = false;
  std::optional<Parity> to;
  bool boundary = false;
};
std::optional<Pagebreak> as_pagebreak(const Pair& pair);

// Cuts the pairs into the plan. Reorders, in place, the tags right at a page
// break so that elements the break interrupts start on the next page.
std::vector<Item> collect(std::vector<Pair>& pairs, SplitLocator& locator,
                          const StyleChain& initial);

}  // namespace lanyx_layout::pages::collect
