// The equation resolver: from an equation's body to its math item tree.
//
// `resolve_equation` realizes the body in math mode, resolves the simple
// elements (symbols, text, spaces, spacing, operators, overlines, tags,
// boxes, alignment points, line breaks, external content) itself and hands
// the structured ones (attachments, delimiters, fractions, tables, roots,
// accents, ...) to their construct resolvers, which call back in for their
// parts. All of them append to one buffer of raw items; `resolve_into_item`
// takes back exactly what one resolution appended and turns it, through the
// class and spacing pass and the row split, into one item.
//
// One resolver serves one equation on one thread, with the engine borrowed
// exclusively. Content it builds and style lists it adds live in the given
// arenas, which must outlive the tree. Errors of realization, show rules and
// the constructs are returned unchanged; nesting deeper than
// `kMaxEquationDepth` levels is an error, so no script can exhaust the
// stack.
#pragma once

#include <cstddef>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/introspection/locator.hpp"
#include "lanyx_library/math/ir/item.hpp"
#include "lanyx_library/realize.hpp"

namespace lanyx_library::math::ir {

// How deeply math content may nest (an attachment wrapped in attachments, a
// fraction in fractions, ...).
inline constexpr size_t kMaxEquationDepth = 256;

class MathResolver {
 public:
  MathResolver(Engine& engine, const introspection::Locator& locator, realize::Arenas& arenas);
  MathResolver(const MathResolver&) = delete;
  MathResolver& operator=(const MathResolver&) = delete;

  // Exactly one item for the content.
  diag::SourceResult<MathItem> resolve_into_item(const Content& content, const StyleChain& styles);
  // Appends the raw items of the content to the buffer.
  diag::SourceResult<void> resolve_into_self(const Content& content, const StyleChain& styles);

  void push(RawMathItem item) { items_.push_back(std::move(item)); }
  std::vector<RawMathItem>& items() { return items_; }
  // Takes the items after `mark` out of the buffer.
  std::vector<RawMathItem> drain_from(size_t mark);

  // Keeps a content alive as long as the tree.
  const Content& store(Content content) { return arenas_.store(std::move(content)); }
  // Keeps a style list alive and links it in front of `outer`; the chain
  // returned lives as long as the arenas.
  const StyleChain& store_styles(foundations::Styles styles, const StyleChain& outer);
  // A stable copy of a chain, for links made in front of it.
  const StyleChain& link(const StyleChain& chain) { return arenas_.link(chain); }

  Engine& engine() { return engine_; }
  introspection::SplitLocator& locator() { return locator_; }

  // Counts one more level of nesting; an error past the limit. `leave`
  // undoes `enter`.
  diag::SourceResult<void> enter(Span span);
  void leave() { --depth_; }

 private:
  diag::SourceResult<void> dispatch(const realize::Pair& pair);

  Engine& engine_;
  introspection::SplitLocator locator_;
  realize::Arenas& arenas_;
  std::vector<RawMathItem> items_;
  size_t depth_ = 0;
  // The stable copy of the chain of the last element dispatched.
  const StyleChain* last_link_ = nullptr;
};

// The item of the equation's body.
diag::SourceResult<MathItem> resolve_equation(const Content& equation, Engine& engine,
                                              const introspection::Locator& locator, realize::Arenas& arenas,
                                              const StyleChain& styles);

}  // namespace lanyx_library::math::ir
