// The depth switch of content hashing, equality and repr (content_deep.cpp):
// past a fixed nesting depth each operation answers the rest of the tree
// bottom-up with an explicit stack, so deep trees cannot overflow the stack.
// Internal to the content machinery.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element.hpp"

namespace lanyx_library::foundations::content_detail {

// Recursion deeper than this through one operation switches to the pass.
inline constexpr int kDeep = 64;

// Counts one level of an operation's recursion on this thread.
class DeepGuard {
 public:
  enum class Op { Hash, Eq, Repr };
  explicit DeepGuard(Op op);
  ~DeepGuard();
  DeepGuard(const DeepGuard&) = delete;
  DeepGuard& operator=(const DeepGuard&) = delete;
  bool deep() const;

 private:
  int& depth_;
};

// Fills the hash caches of every box below `root`.
void warm_hashes(const Content& root);
// Fills the hash caches of a long sequence's children on the pool.
void warm_wide(const Content& c);
// Equality of a and b with every pair of boxes below them answered first;
// `compare` is the one-level comparison that consults `known_equal`.
bool deep_equal(const Content& a, const Content& b, bool (*compare)(const Content&, const Content&));
std::optional<bool> known_equal(const Content& a, const Content& b);
// The repr of `root` with every box below it rendered first.
Str deep_repr(const Content& root, Str (*render)(const Content&));
const Str* known_repr(const Content& c);

}  // namespace lanyx_library::foundations::content_detail
