// What realization is asked for and what it hands out: the kind of run and
// the pairs. They live in the library (realization itself does not) so that
// the library's own users of realization, the math resolver among them, can
// call it through the routines table; the arenas are in arenas.hpp.
#pragma once

#include <cstdint>

#include "lanyx_library/arenas.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/styles.hpp"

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

}  // namespace lanyx_library::realize
