// Hashing, equality and repr of deeply nested content without deep recursion.
//
// Each of the three works naturally by recursion through the element tables
// (a sequence hashes its children, a styled element compares its child, ...),
// which is fast and is kept for ordinary trees. Content built in a loop at run
// time can nest far deeper than the stack allows, so once the recursion passes
// `kDeep` levels the operation first walks the rest of the tree with an
// explicit stack, bottom-up, and computes the answer for every node below:
// hashes land in the boxes' own caches, equalities and reprs in a table that
// lives for the outermost call. The recursive step then finds every child
// answered and goes one level down at most.
#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lanyx_library/foundations/content_deep.hpp"
#include "lanyx_library/foundations/sequence.hpp"

namespace lanyx_library::foundations::content_detail {

namespace {

// The content directly inside `c`: a sequence's children, a styled element's
// child, and the content found in other elements' field values (directly or
// in arrays, however nested).
void direct_children(const Content& c, std::vector<Content>& out) {
  if (c.is<SequenceElem>()) {
    const auto& children = c.payload<SequenceElem>().children;
    out.insert(out.end(), children.begin(), children.end());
    return;
  }
  if (c.is<StyledElem>()) {
    out.push_back(c.payload<StyledElem>().child);
    return;
  }
  std::vector<Value> values;
  for (const FieldVtable& f : c.elem().vtable().fields) {
    if (auto v = f.get(c)) values.push_back(std::move(*v));
  }
  while (!values.empty()) {
    Value v = std::move(values.back());
    values.pop_back();
    if (v.is(Kind::Content)) {
      out.push_back(v.as_content());
    } else if (v.is(Kind::Array)) {
      for (const Value& item : v.as_array()) values.push_back(item);
    }
  }
}

thread_local int hash_depth = 0;
thread_local int eq_depth = 0;
thread_local int repr_depth = 0;

struct PairHash {
  size_t operator()(const std::pair<const Header*, const Header*>& p) const noexcept {
    return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
  }
};
using EqTable = std::unordered_map<std::pair<const Header*, const Header*>, bool, PairHash>;
using ReprTable = std::unordered_map<const Header*, Str>;
thread_local EqTable* eq_table = nullptr;
thread_local ReprTable* repr_table = nullptr;

// Sets a depth counter to zero for the bottom-up pass and restores it.
class DepthReset {
 public:
  explicit DepthReset(int& depth) : depth_(depth), saved_(std::exchange(depth, 0)) {}
  ~DepthReset() { depth_ = saved_; }
  DepthReset(const DepthReset&) = delete;
  DepthReset& operator=(const DepthReset&) = delete;

 private:
  int& depth_;
  int saved_;
};

// Visits every box below `root` once, children before their parents; a box
// for which `done` answers true is neither visited nor entered.
template <class Done, class Visit>
void post_order(const Content& root, Done&& done, Visit&& visit) {
  struct Item {
    Content c;
    bool entered;
  };
  std::vector<Item> stack;
  std::unordered_set<const Header*> seen;
  std::vector<Content> kids;
  direct_children(root, kids);
  for (Content& k : kids) stack.push_back({std::move(k), false});
  while (!stack.empty()) {
    if (stack.back().entered) {
      Content c = std::move(stack.back().c);
      stack.pop_back();
      visit(c);
      continue;
    }
    stack.back().entered = true;
    const Content& c = stack.back().c;
    if (done(c) || !seen.insert(c.header()).second) {
      stack.pop_back();
      continue;
    }
    kids.clear();
    direct_children(c, kids);
    for (Content& k : kids) stack.push_back({std::move(k), false});
  }
}

}  // namespace

DeepGuard::DeepGuard(Op op) : depth_(op == Op::Hash ? hash_depth : op == Op::Eq ? eq_depth : repr_depth) {
  ++depth_;
}
DeepGuard::~DeepGuard() { --depth_; }
bool DeepGuard::deep() const { return depth_ > kDeep; }

void warm_hashes(const Content& root) {
  DepthReset reset(hash_depth);
  post_order(
      root, [](const Content& c) { return c.payload_hash_cached(); }, [](const Content& c) { c.payload_hash(); });
}

// A document's body is one sequence of thousands of blocks, each hashed on
// its own: the pool hashes them first, and the sequence's own pass then finds
// every child answered. A hash does not depend on who computes it.
constexpr size_t kWide = 256;

void warm_wide(const Content& c) {
  if (!c.is<SequenceElem>()) return;
  const auto& children = c.payload<SequenceElem>().children;
  if (children.size() < kWide) return;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, children.size(), 32), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i < r.end(); ++i) (void)children[i].payload_hash();
  });
}

std::optional<bool> known_equal(const Content& a, const Content& b) {
  if (!eq_table) return std::nullopt;
  auto it = eq_table->find({a.header(), b.header()});
  if (it == eq_table->end()) return std::nullopt;
  return it->second;
}

bool deep_equal(const Content& a, const Content& b, bool (*compare)(const Content&, const Content&)) {
  EqTable own;
  bool owner = eq_table == nullptr;
  if (owner) eq_table = &own;
  bool result = false;
  try {
    DepthReset reset(eq_depth);
    struct Item {
      Content a, b;
      bool entered;
    };
    std::vector<Item> stack;
    std::vector<Content> ka, kb;
    auto push_children = [&](const Content& x, const Content& y) {
      ka.clear();
      kb.clear();
      direct_children(x, ka);
      direct_children(y, kb);
      for (size_t i = 0; i < std::min(ka.size(), kb.size()); ++i) {
        stack.push_back({std::move(ka[i]), std::move(kb[i]), false});
      }
    };
    push_children(a, b);
    while (!stack.empty()) {
      Item& top = stack.back();
      if (top.entered) {
        Item done = std::move(top);
        stack.pop_back();
        eq_table->emplace(std::make_pair(done.a.header(), done.b.header()), compare(done.a, done.b));
        continue;
      }
      top.entered = true;
      if (top.a.elem() != top.b.elem() || ptr_eq(top.a, top.b) || eq_table->contains({top.a.header(), top.b.header()})) {
        stack.pop_back();
        continue;
      }
      Content x = top.a, y = top.b;
      push_children(x, y);
    }
    result = compare(a, b);
  } catch (...) {
    if (owner) eq_table = nullptr;
    throw;
  }
  if (owner) eq_table = nullptr;
  return result;
}

const Str* known_repr(const Content& c) {
  if (!repr_table) return nullptr;
  auto it = repr_table->find(c.header());
  return it == repr_table->end() ? nullptr : &it->second;
}

Str deep_repr(const Content& root, Str (*render)(const Content&)) {
  ReprTable own;
  bool owner = repr_table == nullptr;
  if (owner) repr_table = &own;
  Str result;
  try {
    DepthReset reset(repr_depth);
    post_order(
        root, [](const Content& c) { return repr_table->contains(c.header()); },
        [&](const Content& c) { repr_table->emplace(c.header(), render(c)); });
    result = render(root);
  } catch (...) {
    if (owner) repr_table = nullptr;
    throw;
  }
  if (owner) repr_table = nullptr;
  return result;
}

}  // namespace lanyx_library::foundations::content_detail
