// Syntax nodes: the lossless syntax tree.
//
// Concatenating the texts of all leaves and error nodes of a tree gives back
// the parsed text byte for byte. A node value is small: its kind (so kind
// queries never follow a pointer), its representation tag, its span and one
// pointer to a shared payload (atomic intrusive count). Four representations:
// leaf (token text), inner (children), error (erroneous text, message,
// hints) and warning (a wrapped node plus message and hints; the span stays
// on the outer value). Mutation copies a shared payload first, so a tree
// shared across threads is never changed under a reader. Trees are built by
// the parser, numbered once by their source, and then only read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_syntax/kind.hpp"
#include "lanyx_syntax/span.hpp"

namespace lanyx_syntax {

// A stored hint: a text and an optional range relative to its node.
struct NodeHint {
  std::string text;
  std::optional<SubRange> range;
  friend bool operator==(const NodeHint&, const NodeHint&) = default;
};

enum class Severity : uint8_t { Error, Warning };

// One stored error or warning, as `errors_and_warnings` reports it.
struct SyntaxDiagnostic {
  Severity severity;
  DiagSpan span;
  std::string message;
  std::vector<Spanned<std::string, DiagSpan>> hints;
};

struct Diagnostics {
  std::vector<SyntaxDiagnostic> errors;
  std::vector<SyntaxDiagnostic> warnings;
};

// Where the bytes of an evaluated string lie in a source text: entries
// (string offset, source offset) sorted by string offset, the first at 0,
// and how many bytes of string it covers.
struct OffsetMapper {
  uint64_t len = 0;
  std::vector<std::pair<uint64_t, uint64_t>> entries;

  template <typename H>
  void hash_into(H& h) const {
    h.write_u64(len);
    h.write_u64(entries.size());
    for (const auto& [string_offset, source_offset] : entries) {
      h.write_u64(string_offset);
      h.write_u64(source_offset);
    }
  }
};

struct Unnumberable {
  std::string debug() const { return "Unnumberable"; }
};

class SyntaxNode;

namespace detail {
struct NodeData {
  mutable std::atomic<uint32_t> refs{1};
  virtual ~NodeData() = default;
  virtual NodeData* clone() const = 0;
  // Ends the payload and gives its memory back where it came from.
  virtual void destroy() const { delete this; }
};

// Where a parse puts its inner nodes: header and children in one block,
// carved from large slabs. A slab counts the nodes still alive in it and is
// freed with the last one, so a subtree kept after its tree is dropped holds
// only the slabs it lies in. An arena belongs to one parse on one thread;
// its nodes may be dropped on any thread.
class NodeArena {
 public:
  struct Slab;
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  ~NodeArena();
  // Room for `bytes` (a multiple of 8) with the slab it lies in, or null
  // when the block is better taken from the heap.
  void* allocate(size_t bytes, Slab*& slab);
  // A node in `slab` has ended.
  static void release(Slab* slab);

 private:
  void leave_slab();
  Slab* slab_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  uint32_t handed_out_ = 0;
};
}  // namespace detail

// The children of a node: a contiguous run that iterates, indexes and
// measures like a vector (T is `const SyntaxNode` or `SyntaxNode`).
template <typename T>
class NodeRange {
 public:
  using value_type = std::remove_const_t<T>;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = T*;
  using reverse_iterator = std::reverse_iterator<T*>;

  constexpr NodeRange() = default;
  constexpr NodeRange(T* data, size_t size) : data_(data), size_(size) {}
  constexpr operator NodeRange<const value_type>() const { return {data_, size_}; }

  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }
  T* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) const { return data_[i]; }
  T& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("child index out of range");
    return data_[i];
  }
  T& front() const { return data_[0]; }
  T& back() const { return data_[size_ - 1]; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};
using Children = NodeRange<const SyntaxNode>;
using ChildrenMut = NodeRange<SyntaxNode>;

class SyntaxNode {
 public:
  enum class Repr : uint8_t { Leaf = 0, Inner = 1, Error = 2, Warning = 3 };

  // An empty `End` leaf.
  SyntaxNode() : small_len_(0) {}
  SyntaxNode(const SyntaxNode& other);
  SyntaxNode(SyntaxNode&& other) noexcept {
    copy_fields(other);
    if (!other.is_small()) other.data_ = nullptr;
  }
  SyntaxNode& operator=(const SyntaxNode& other);
  SyntaxNode& operator=(SyntaxNode&& other) noexcept {
    if (this != &other) {
      if (holds_data()) release(data_);
      copy_fields(other);
      if (!other.is_small()) other.data_ = nullptr;
    }
    return *this;
  }
  ~SyntaxNode() {
    if (holds_data()) release(data_);
  }

  static SyntaxNode leaf(SyntaxKind kind, std::string text);
  static SyntaxNode inner(SyntaxKind kind, std::vector<SyntaxNode> children);
  // An inner node taking the `count` nodes at `first` (left moved from),
  // its block from `arena` when one is given.
  static SyntaxNode inner(SyntaxKind kind, SyntaxNode* first, size_t count,
                          detail::NodeArena* arena = nullptr);
  static SyntaxNode error(std::string message, std::string text);
  // A shared static leaf of that kind with empty text and the detached span.
  static const SyntaxNode& placeholder(SyntaxKind kind);

  SyntaxKind kind() const { return kind_; }
  Span span() const { return span_; }
  Repr repr() const { return repr_; }  // the outer representation
  bool is_leaf() const;    // looking through warnings
  bool is_inner() const;
  bool is_error() const { return kind_ == SyntaxKind::Error; }
  size_t len() const;
  // Text of a leaf or error node; empty for inner nodes.
  std::string_view leaf_text() const;
  std::string full_text() const;
  void append_text(std::string& out) const;
  Children children() const;
  bool erroneous() const;
  bool warned() const;
  size_t descendants() const;
  // The `upper` bound of an inner node's number interval (0 otherwise).
  uint64_t upper() const;
  // The node a warning wraps, through every level; the node itself otherwise.
  const SyntaxNode& unwrapped() const;

  // Error payload access (kind Error only).
  std::string_view error_message() const;
  const std::vector<NodeHint>& error_hints() const;

  // Mutation, used by the parser.
  void convert_to_error(std::string message);
  void convert_to_kind(SyntaxKind kind);
  void expected(std::string_view what);
  void unexpected();
  void hint(std::string text);
  void hint_at(uint64_t start, uint64_t end, std::string text);
  void warn(std::string message);
  void warn_at(uint64_t start, uint64_t end, std::string message);
  void set_span(Span span) { span_ = span; }
  ChildrenMut children_mut();

  void synthesize(Span span);
  // Fails with "text length (..) is greater than mapper length (..)".
  lanyx_base::Result<void, std::string> synthesize_mapped(FileId id, const OffsetMapper& mapper);
  // Numbers an inner node (range of child indices, or all and the node
  // itself) over [within.start, within.end).
  lanyx_base::Result<void, Unnumberable> numberize(FileId id,
                                                std::optional<std::pair<size_t, size_t>> children,
                                                Range within);

  Diagnostics errors_and_warnings() const;

  // Feeds the node into a stable hasher (representation, then span).
  template <typename H>
  void hash_into(H& h) const;

 private:
  struct LeafData;
  struct InnerData;
  struct ErrorData;
  struct WarningData;
  friend struct NodeAccess;
  friend class Lexer;

  // A leaf straight from the source text: short texts never touch the heap.
  static SyntaxNode leaf_of(SyntaxKind kind, std::string_view text) {
    if (text.size() > kSmallCapacity) return heap_leaf(kind, text);
    return small_leaf(kind, text.data(), text.size());
  }
  // Assembles the node's first two words in registers and stores them
  // whole: byte-wise stores read back as words would stall the copy that
  // follows (every token goes through here).
  static SyntaxNode small_leaf(SyntaxKind kind, const char* src, size_t n) {
    uint64_t text_lo = 0;  // the text's bytes 0..7, zero past its end
    uint64_t text_hi = 0;  // the text's bytes 5..12, zero past its end
    if (n >= 8) {
      uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      text_lo = a;
      text_hi = b >> (8 * (13 - n));
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      text_lo = uint64_t(a) | (uint64_t(b) << (8 * (n - 4)));
      text_hi = text_lo >> 40;
    } else if (n > 0) {
      text_lo = uint64_t(uint8_t(src[0])) | (uint64_t(uint8_t(src[n / 2])) << (8 * (n / 2))) |
                (uint64_t(uint8_t(src[n - 1])) << (8 * (n - 1)));
    }
    uint64_t head = uint64_t(uint8_t(kind)) | (uint64_t(uint8_t(Repr::Leaf)) << 8) | (uint64_t(n) << 16) |
                    (text_lo << 24);
    SyntaxNode node;
    static_assert(offsetof(SyntaxNode, kind_) == 0 && offsetof(SyntaxNode, repr_) == 1 &&
                      offsetof(SyntaxNode, small_len_) == 2 && offsetof(SyntaxNode, data_) == 8,
                  "a small leaf's first word holds kind, representation, length and text");
    std::memcpy(reinterpret_cast<char*>(&node), &head, 8);
    std::memcpy(reinterpret_cast<char*>(&node) + 8, &text_hi, 8);
    return node;
  }
  static SyntaxNode heap_leaf(SyntaxKind kind, std::string_view text);
  static void release(const detail::NodeData* d);

  SyntaxNode(SyntaxKind kind, Repr repr, detail::NodeData* data)
      : kind_(kind), repr_(repr), data_(data) {}
  // A leaf of up to 13 bytes keeps its text in the node itself: the bytes
  // after `small_len_`, running on into the storage of `data_`. Most tokens
  // fit, so lexing them allocates nothing.
  static constexpr uint8_t kHeap = 0xFF;
  static constexpr size_t kSmallCapacity = 13;
  bool is_small() const { return small_len_ != kHeap; }
  bool holds_data() const { return !is_small() && data_ != nullptr; }
  const char* small_text() const { return reinterpret_cast<const char*>(&small_len_) + 1; }
  std::string_view own_leaf_text() const;
  void copy_fields(const SyntaxNode& o);
  template <typename T>
  const T& as() const { return *static_cast<const T*>(data_); }
  template <typename T>
  T& as_mut();
  void set_kind_deep(SyntaxKind kind);
  void synthesize_into(Span span);
  lanyx_base::Result<void, std::string> map_into(FileId id, const OffsetMapper& m, uint64_t offset);
  void collect(Span outer, Diagnostics& out) const;
  template <typename H>
  void hash_repr(H& h) const;

  SyntaxKind kind_ = SyntaxKind::End;
  Repr repr_ = Repr::Leaf;
  uint8_t small_len_ = kHeap;  // the length of a small leaf's text, or kHeap
  char small_head_[5] = {};
  detail::NodeData* data_ = nullptr;
  Span span_;
};

// Turns stored hints into spanned hint texts for a node's span.
std::vector<Spanned<std::string, DiagSpan>> build_diagnostic_hints(
    Span span, const std::vector<NodeHint>& hints);

// Payloads; visible so the hashing template can walk them.
struct SyntaxNode::LeafData : detail::NodeData {
  std::string text;
  explicit LeafData(std::string t) : text(std::move(t)) {}
  NodeData* clone() const override { return new LeafData(text); }
};
inline void SyntaxNode::copy_fields(const SyntaxNode& o) {
  static_assert(offsetof(SyntaxNode, small_head_) == offsetof(SyntaxNode, small_len_) + 1 &&
                    offsetof(SyntaxNode, data_) == offsetof(SyntaxNode, small_head_) + sizeof small_head_ &&
                    sizeof small_head_ + sizeof data_ == kSmallCapacity,
                "a small leaf's text runs from small_head_ into data_");
  static_assert(sizeof(SyntaxNode) == 24 && std::is_trivially_copyable_v<Span>,
                "a node's fields are plain bytes, copied as one block");
  // All fields as three words; the bytes of `data_` are a pointer or the
  // tail of a small leaf's text. Word-sized moves, not one wide copy: a
  // node is often read right after its words were stored, and a wide load
  // over narrower stores waits for them to reach the cache.
  // GCC takes `this` for its first field once the copy is inlined and warns
  // of an overflow that cannot happen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  uint64_t w0, w1, w2;
  const char* from = reinterpret_cast<const char*>(&o);
  std::memcpy(&w0, from, 8);
  std::memcpy(&w1, from + 8, 8);
  std::memcpy(&w2, from + 16, 8);
  char* to = reinterpret_cast<char*>(this);
  std::memcpy(to, &w0, 8);
  std::memcpy(to + 8, &w1, 8);
  std::memcpy(to + 16, &w2, 8);
#pragma GCC diagnostic pop
}

inline std::string_view SyntaxNode::own_leaf_text() const {
  if (is_small()) return {small_text(), small_len_};
  return as<LeafData>().text;
}
struct SyntaxNode::InnerData : detail::NodeData {
  // The children follow the header in the same block.
  uint32_t count = 0;
  detail::NodeArena::Slab* slab = nullptr;  // null: the block is on the heap
  size_t len = 0;
  size_t descendants = 1;
  uint64_t upper = 0;
  bool erroneous = false;
  bool warned = false;

  SyntaxNode* kids() { return reinterpret_cast<SyntaxNode*>(this + 1); }
  const SyntaxNode* kids() const { return reinterpret_cast<const SyntaxNode*>(this + 1); }
  Children children() const { return {kids(), count}; }
  ChildrenMut children_mut() { return {kids(), count}; }

  // A header with room for `count` children (not yet constructed).
  static InnerData* make(uint32_t count, detail::NodeArena* arena);
  NodeData* clone() const override;
  void destroy() const override;
  ~InnerData() override {
    for (uint32_t i = 0; i < count; i++) kids()[i].~SyntaxNode();
  }

 private:
  InnerData() = default;
};
struct SyntaxNode::ErrorData : detail::NodeData {
  std::string text;
  std::string message;
  std::vector<NodeHint> hints;
  NodeData* clone() const override { return new ErrorData(*this); }
  ErrorData() = default;
  ErrorData(const ErrorData& o) : NodeData(), text(o.text), message(o.message), hints(o.hints) {}
};
struct SyntaxNode::WarningData : detail::NodeData {
  SyntaxNode node;
  std::optional<SubRange> range;
  std::string message;
  std::vector<NodeHint> hints;
  NodeData* clone() const override { return new WarningData(*this); }
  WarningData() = default;
  WarningData(const WarningData& o)
      : NodeData(), node(o.node), range(o.range), message(o.message), hints(o.hints) {}
};

namespace detail {
template <typename H>
void hash_opt_range(H& h, const std::optional<SubRange>& r) {
  h.write_u64(r ? 1 : 0);
  if (r) {
    h.write_u32(r->start());
    h.write_u32(r->end());
  }
}
template <typename H>
void hash_hints(H& h, const std::vector<NodeHint>& hints) {
  h.write_u64(hints.size());
  for (const auto& hint : hints) {
    h.write_str(hint.text);
    hash_opt_range(h, hint.range);
  }
}
}  // namespace detail

template <typename H>
void SyntaxNode::hash_repr(H& h) const {
  h.write_u64(uint64_t(repr_));
  switch (repr_) {
    case Repr::Leaf:
      h.write_str(own_leaf_text());
      break;
    case Repr::Inner: {
      const auto& d = as<InnerData>();
      h.write_u64(d.len);
      h.write_u64(d.descendants);
      h.write_u8(d.erroneous ? 1 : 0);
      h.write_u8(d.warned ? 1 : 0);
      h.write_u64(d.upper);
      h.write_u64(d.count);
      for (const auto& c : d.children()) c.hash_into(h);
      break;
    }
    case Repr::Error: {
      const auto& d = as<ErrorData>();
      h.write_str(d.text);
      h.write_str(d.message);
      detail::hash_hints(h, d.hints);
      break;
    }
    case Repr::Warning: {
      const auto& d = as<WarningData>();
      d.node.hash_repr(h);
      detail::hash_opt_range(h, d.range);
      h.write_str(d.message);
      detail::hash_hints(h, d.hints);
      break;
    }
  }
  h.write_u8(uint8_t(kind_));
}

template <typename H>
void SyntaxNode::hash_into(H& h) const {
  hash_repr(h);
  h.write_u64(span_.raw());
}

}  // namespace lanyx_syntax
