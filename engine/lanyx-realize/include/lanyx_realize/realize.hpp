// Realization: turns content into the flat list of (content, style chain)
// pairs that a layouter consumes.
//
// On the way it applies show rules (the user's recipes, then each element's
// built-in rule for the output target), runs every element's lifecycle the
// first time it is seen (location, show-set styles, synthesized and
// materialized fields, start and end tags), drops what does not survive at
// block level, and gathers runs of elements into paragraphs, lists,
// enumerations, term lists, citation groups and text runs, on which
// regular-expression show rules are matched.
//
// The library reaches this only through the routines table's `realize` slot.
// A run is single-threaded. Everything it creates lives in the caller's
// `Arenas`, which must outlive the returned pairs: the pairs point into them
// and into the given content.
//
// Failures: errors of a user's show rule are delayed into the engine's sink
// and the element shows as nothing; errors of synthesis, of regular-expression
// rules, of the show-rule depth limit and of style checks end the run.
#pragma once

#include <cstdint>
#include <vector>

#include "lanyx_library/arenas.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/styles.hpp"

namespace lanyx_library::introspection {
class SplitLocator;
}

namespace lanyx_library::model {
struct DocumentInfo;
}

namespace lanyx_library::realize {

using foundations::Content;
using foundations::StyleChain;
using foundations::Styles;

// One realized element and the styles in force at it.
struct Pair {
  const Content* content;
  StyleChain styles;
};

// What is being realized, with the kind's own payload.
struct RealizeKind {
  enum class Which : uint8_t { Bundle, Document, Container, Paragraph, Math };
  Which which = Which::Document;
  // Container: set to 0 when the content turns out to be fully inline.
  uint8_t* fragment = nullptr;
  // Document: the metadata that top-level document and text set rules fill.
  model::DocumentInfo* info = nullptr;

  static RealizeKind bundle() { return {Which::Bundle, nullptr}; }
  static RealizeKind document(model::DocumentInfo* info = nullptr) { return {Which::Document, nullptr, info}; }
  static RealizeKind container(uint8_t& fragment) { return {Which::Container, &fragment}; }
  static RealizeKind paragraph() { return {Which::Paragraph, nullptr}; }
  static RealizeKind math() { return {Which::Math, nullptr}; }
};

diag::SourceResult<std::vector<Pair>> realize(const RealizeKind& kind, Engine& engine,
                                              introspection::SplitLocator& locator, Arenas& arenas,
                                              const Content& content, const StyleChain& styles);

}  // namespace lanyx_library::realize
