// `Arenas`: where a realization run keeps what it creates.
//
// Realization hands out pairs that point into content, style lists and
// style-chain links it made on the way; the caller owns the arenas and keeps
// them alive as long as it reads the pairs. Rules that realize content of
// their own (equations) make a fresh set and drop it when they return. One
// thread uses a set at a time.
#pragma once

#include <deque>

#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/styles.hpp"

namespace lanyx_library::realize {

using foundations::Content;
using foundations::StyleChain;
using foundations::Styles;

// Where a run keeps what it creates: content, style lists and style-chain
// links, each at a fixed address for as long as the arenas live.
class Arenas {
 public:
  Arenas() = default;
  Arenas(const Arenas&) = delete;
  Arenas& operator=(const Arenas&) = delete;

  const Content& store(Content c) { return content_.emplace_back(std::move(c)); }
  const Styles& store(Styles s) { return styles_.emplace_back(std::move(s)); }
  const StyleChain& link(StyleChain c) { return links_.emplace_back(c); }

 private:
  std::deque<Content> content_;
  std::deque<Styles> styles_;
  std::deque<StyleChain> links_;
};

}  // namespace lanyx_library::realize
