// Equations as MathML: the conversion of a math item tree into MathML
// elements, and the `mo` elements of its operators.
//
// The item tree has already settled sizes, spacing, limits and stretching
// for the paged layout. The converter writes that decision down so that a
// MathML renderer reaches the same result: an attribute ("scriptlevel",
// "displaystyle", the CSS "math-shift", or an `mo`'s "form", "lspace" and
// the like) appears only where the item differs from what the enclosing
// output or the operator dictionary already implies. Constructs MathML
// cannot express (skewed fractions, cancel lines, under- and overlines) are
// given as their first part with a warning.
//
// One `MathContext` serves one equation on one thread; every conversion
// step restores the context fields it changed, also on error. The walk
// recurses once per level of the tree and goes on in a fresh stack segment
// when the thread's stack runs short.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lanyx_assets/mathml.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/math/ir/item.hpp"

namespace lanyx_html::mathml {

namespace ir = lanyx_library::math::ir;
using lanyx_assets::mathml::Form;
using lanyx_library::Engine;
using lanyx_library::diag::SourceResult;
using lanyx_library::foundations::Content;
using lanyx_library::foundations::StyleChain;
using lanyx_library::layout::Em;
using lanyx_syntax::Span;

// Where an item stands, passed into its conversion: an explicit form, or
// its place in a row of two or more items. A lone item has no hint.
enum class FormHint : uint8_t { Infix, Prefix, Postfix, First, Middle, Last };
using OptHint = std::optional<FormHint>;

// What an embellished operator hands to its core `mo`.
struct PendingOperator {
  std::optional<Em> lspace;
  std::optional<Em> rspace;
  bool has_limits = false;
  OptHint form;
};

class MathContext {
 public:
  // A context at the start of an equation: `not_display` for an inline
  // one, `style_depth` the links of the rule's style chain. Warnings go to
  // the engine; `span` is the equation's, for what has no span of its own.
  MathContext(Engine& engine, bool not_display, size_t style_depth, Span span)
      : not_display(not_display), engine(engine), style_depth(style_depth), span(span) {}
  MathContext(const MathContext&) = delete;
  MathContext& operator=(const MathContext&) = delete;

  std::optional<PendingOperator> pending_operator;
  std::vector<Content> nodes;
  uint32_t script_level = 0;
  bool not_display = false;
  bool cramped = false;
  Engine& engine;
  size_t style_depth = 0;
  Span span;

  // The children of a group (or the item alone), each converted with its
  // place in the row as its form hint.
  SourceResult<std::vector<Content>> handle_into_nodes(const ir::MathItem& item);
  // The same, but a single child gets `hint` (delimiters, lone operators).
  SourceResult<std::vector<Content>> handle_into_nodes_with_only_form(const ir::MathItem& item, OptHint hint);
  // `handle_into_nodes`, joined into one content.
  SourceResult<Content> handle_into_node(const ir::MathItem& item);
  // A script, limit or accent mark: postfix, and an `mo` at its core keeps
  // none of the form and spacing that only make sense inside a row.
  SourceResult<Content> handle_into_node_lone(const ir::MathItem& item);
  void push(Content content) { nodes.push_back(std::move(content)); }

  // The text of a token element with the styles of `styles` beyond the
  // first `depth` links.
  static Content body_text(size_t depth, std::string_view text, Span span, const StyleChain& styles);
};

// Converts one item and pushes its nodes onto the context.
SourceResult<void> handle_realized(const ir::MathItem& item, MathContext& ctx, OptHint hint);

// One content as itself; none or several as an `mrow` around them.
Content into_content(std::vector<Content> nodes);

// The warning for a construct MathML cannot express, then its first part.
SourceResult<Content> ignored_math_item(MathContext& ctx, const ir::MathItem& part, Span span, std::string_view name);

// ---- Operators.

bool is_space_like(const ir::MathItem& item);
bool is_embellished_operator(const ir::MathItem& item);
bool has_limits(const ir::MathItem& item);

// What an item asks of its `mo`, past its text and properties.
struct MoRequest {
  OptHint hint;
  std::optional<Form> form;
  bool fence = false;
  bool separator = false;
  bool largeop = false;
  // The glyph's stretch requests; null for `mo`s that are not glyphs.
  const ir::GlyphItem* glyph = nullptr;
};

Content make_mo(std::string_view text, Span span, MathContext& ctx, const ir::MathProperties& props,
                const MoRequest& request, const StyleChain& styles);

// Whether a glyph item becomes an `mo`, and with which requests; none when
// it becomes an `mi`.
std::optional<MoRequest> glyph_mo_request(const ir::GlyphItem& glyph, uint8_t class_);

// An amount in em as MathML writes it: the shortest decimal that reads back
// to the same double, then "em".
std::string em_text(double value);

}  // namespace lanyx_html::mathml
