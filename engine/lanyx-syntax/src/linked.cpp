/*
 * Walks a syntax tree with parent links and absolute offsets, neither of which the bare nodes
 * store. A linked node pairs a pointer to a bare node with its index, its offset and a shared link
 * to its parent, and is built on demand as navigation moves. The shared links keep the chain of
 * linked ancestors alive, but the bare tree must outlive them and stay unmodified. Sibling and
 * leaf steps skip trivia, while lookups by range or number consider all nodes.
 */
#include "lanyx_syntax/linked.hpp"

#include <utility>

namespace lanyx_syntax {

std::vector<LinkedNode> LinkedNode::children() const {
  std::vector<LinkedNode> out;
  const auto& kids = node_->children();
  if (kids.empty()) return out;
  // The children share one copy of this node as their parent, so they stay usable after the
  // original is gone. Childless nodes return before paying for that allocation.
  auto self = std::make_shared<const LinkedNode>(*this);
  size_t offset = offset_;
  out.reserve(kids.size());
  for (size_t i = 0; i < kids.size(); i++) {
    out.push_back(LinkedNode(&kids[i], self, i, offset));
    offset += kids[i].len();
  }
  return out;
}

// Skipped trivia still adds its length, otherwise the sibling's offset would be too small.
std::optional<LinkedNode> LinkedNode::next_sibling() const {
  if (!parent_) return std::nullopt;
  const auto& kids = parent_->node_->children();
  size_t offset = offset_ + node_->len();
  for (size_t i = index_ + 1; i < kids.size(); i++) {
    if (!is_trivia(kids[i].kind())) return LinkedNode(&kids[i], parent_, i, offset);
    offset += kids[i].len();
  }
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::prev_sibling() const {
  if (!parent_) return std::nullopt;
  const auto& kids = parent_->node_->children();
  size_t offset = offset_;
  for (size_t i = index_; i-- > 0;) {
    // The length comes off before the test, so offset is already the start of child i when that
    // child is returned.
    offset -= kids[i].len();
    if (!is_trivia(kids[i].kind())) return LinkedNode(&kids[i], parent_, i, offset);
  }
  return std::nullopt;
}

std::optional<SyntaxKind> LinkedNode::next_sibling_kind() const {
  auto s = next_sibling();
  if (!s) return std::nullopt;
  return s->kind();
}

// An error node is not a leaf here and has no children, so it yields nothing and the search moves
// past it.
std::optional<LinkedNode> LinkedNode::leftmost_leaf() const {
  if (node_->is_leaf() && !is_trivia(node_->kind())) return *this;
  for (const auto& child : children())
    if (auto leaf = child.leftmost_leaf()) return leaf;
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::rightmost_leaf() const {
  if (node_->is_leaf() && !is_trivia(node_->kind())) return *this;
  auto kids = children();
  for (size_t i = kids.size(); i-- > 0;)
    if (auto leaf = kids[i].rightmost_leaf()) return leaf;
  return std::nullopt;
}

// A sibling may hold only trivia or errors, hence the loop. When the siblings run out, the parent
// continues with its own next siblings, and at the root the answer is empty.
std::optional<LinkedNode> LinkedNode::next_leaf() const {
  std::optional<LinkedNode> sibling = next_sibling();
  while (sibling) {
    if (auto leaf = sibling->leftmost_leaf()) return leaf;
    sibling = sibling->next_sibling();
  }
  if (parent_) return parent_->next_leaf();
  return std::nullopt;
}

std::optional<LinkedNode> LinkedNode::prev_leaf() const {
  std::optional<LinkedNode> sibling = prev_sibling();
  while (sibling) {
    if (auto leaf = sibling->rightmost_leaf()) return leaf;
    sibling = sibling->prev_sibling();
  }
  if (parent_) return parent_->prev_leaf();
  return std::nullopt;
}

// The node itself is tested before its children, so when a parent and its only child span the same
// range, the parent is returned.
std::optional<LinkedNode> LinkedNode::find_range(size_t start, size_t end) const {
  if (offset_ == start && offset_ + node_->len() == end) return *this;
  for (const auto& child : children()) {
    if (child.offset_ <= start && child.offset_ + child.node_->len() >= end) return child.find_range(start, end);
  }
  return std::nullopt;
}

namespace {

// The child indices and offsets from `node` down to the node numbered
// `number`. The search runs over the bare nodes: a linked node for every
// child passed would cost an allocation each, and a caller that looks up
// every node of a deep tree would pay the depth for each.
bool number_path(const SyntaxNode& node, size_t offset, uint64_t number, std::vector<std::pair<size_t, size_t>>& path) {
  uint64_t own = node.span().number();
  if (own == number) return true;
  // Numbers must grow in pre-order: a node numbered at or above the target cannot have it further
  // down, so the branch is cut.
  if (!node.is_inner() || own >= number) return false;
  const auto& kids = node.children();
  size_t child_offset = offset;
  for (size_t i = 0; i < kids.size(); child_offset += kids[i].len(), i++) {
    // If the next sibling's number does not exceed the target, the target is not below this child.
    // With children numbered 10, 20 and 30, a search for 25 skips the first and enters the second.
    if (i + 1 < kids.size() && kids[i + 1].span().number() <= number) continue;
    path.emplace_back(i, child_offset);
    if (number_path(kids[i], child_offset, number, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

std::optional<LinkedNode> LinkedNode::find_number(uint64_t number) const {
  std::vector<std::pair<size_t, size_t>> path;
  if (!number_path(*node_, offset_, number, path)) return std::nullopt;
  LinkedNode found = *this;
  // Only now are linked nodes made, one per level of the path. An empty path means that this node
  // itself carries the number.
  for (auto [index, offset] : path) {
    auto parent = std::make_shared<const LinkedNode>(std::move(found));
    found = LinkedNode(&parent->node_->children()[index], parent, index, offset);
  }
  return found;
}

}  // namespace lanyx_syntax
