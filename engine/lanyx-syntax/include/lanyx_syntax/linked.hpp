// Linked nodes: a syntax node together with its parent, its index among the
// parent's children and its absolute byte offset, for walking a tree in every
// direction and finding nodes by span number or byte range. A linked node
// borrows its tree, which must outlive it; parents are shared by a
// single-threaded count, so a linked node stays on the thread that made it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "lanyx_syntax/node.hpp"

namespace lanyx_syntax {

class LinkedNode {
 public:
  // A root: no parent, index 0, offset 0.
  explicit LinkedNode(const SyntaxNode& root) : node_(&root) {}

  const SyntaxNode& get() const { return *node_; }
  const SyntaxNode* operator->() const { return node_; }
  size_t index() const { return index_; }
  size_t offset() const { return offset_; }
  Range range() const { return {offset_, offset_ + node_->len()}; }
  const LinkedNode* parent() const { return parent_.get(); }
  SyntaxKind kind() const { return node_->kind(); }

  // All children, in order (empty for leaves and error nodes).
  std::vector<LinkedNode> children() const;
  std::optional<LinkedNode> next_sibling() const;
  std::optional<LinkedNode> prev_sibling() const;
  std::optional<SyntaxKind> next_sibling_kind() const;
  std::optional<LinkedNode> leftmost_leaf() const;
  std::optional<LinkedNode> rightmost_leaf() const;
  std::optional<LinkedNode> next_leaf() const;
  std::optional<LinkedNode> prev_leaf() const;
  // The outermost node covering exactly [start, end).
  std::optional<LinkedNode> find_range(size_t start, size_t end) const;
  // The node whose span number is `number`, descending one path.
  std::optional<LinkedNode> find_number(uint64_t number) const;

 private:
  LinkedNode(const SyntaxNode* node, std::shared_ptr<const LinkedNode> parent, size_t index,
             size_t offset)
      : node_(node), parent_(std::move(parent)), index_(index), offset_(offset) {}

  const SyntaxNode* node_;
  std::shared_ptr<const LinkedNode> parent_;
  size_t index_ = 0;
  size_t offset_ = 0;
};

}  // namespace lanyx_syntax
