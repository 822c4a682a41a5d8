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
#include <optional>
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
// (string offset, source offset) sorted by string offset, the first at 0.
struct SpanMapper {
  uint64_t len = 0;
  std::vector<std::pair<uint64_t, uint64_t>> entries;
};

struct Unnumberable {
  std::string debug() const { return "Unnumberable"; }
};

namespace detail {
struct NodeData {
  mutable std::atomic<uint32_t> refs{1};
  virtual ~NodeData() = default;
  virtual NodeData* clone() const = 0;
};
}  // namespace detail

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
  const std::vector<SyntaxNode>& children() const;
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
  std::vector<SyntaxNode>& children_mut();

  void synthesize(Span span);
  // Fails with "text length (..) is greater than mapper length (..)".
  lanyx_base::Result<void, std::string> synthesize_mapped(FileId id, const SpanMapper& mapper);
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
    SyntaxNode n;
    n.kind_ = kind;
    n.small_len_ = uint8_t(text.size());
    copy_small(reinterpret_cast<char*>(&n) + offsetof(SyntaxNode, small_head_), text.data(), text.size());
    return n;
  }
  static SyntaxNode heap_leaf(SyntaxKind kind, std::string_view text);
  // Copies up to 13 bytes with at most two fixed-size moves each way, never
  // reading outside [src, src + n).
  static void copy_small(char* dst, const char* src, size_t n) {
    if (n >= 8) {
      std::memcpy(dst, src, 8);
      std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(dst, src, 4);
      std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n > 0) {
      dst[0] = src[0];
      dst[n / 2] = src[n / 2];
      dst[n - 1] = src[n - 1];
    }
  }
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
  lanyx_base::Result<void, std::string> map_into(FileId id, const SpanMapper& m, uint64_t offset);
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
  // All fields at once; the bytes of `data_` are a pointer or the tail of a
  // small leaf's text.
  // GCC takes `this` for its first field once the copy is inlined and warns
  // of an overflow that cannot happen.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(SyntaxNode));
#pragma GCC diagnostic pop
}

inline std::string_view SyntaxNode::own_leaf_text() const {
  if (is_small()) return {small_text(), small_len_};
  return as<LeafData>().text;
}
struct SyntaxNode::InnerData : detail::NodeData {
  std::vector<SyntaxNode> children;
  size_t len = 0;
  size_t descendants = 1;
  uint64_t upper = 0;
  bool erroneous = false;
  bool warned = false;
  NodeData* clone() const override { return new InnerData(*this); }
  // Inner payloads come from a per-thread free list: a parse builds one per
  // inner node and dropping a tree frees them all at once.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size) noexcept;
  InnerData() = default;
  InnerData(const InnerData& o)
      : NodeData(), children(o.children), len(o.len), descendants(o.descendants),
        upper(o.upper), erroneous(o.erroneous), warned(o.warned) {}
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
      h.write_u64(d.children.size());
      for (const auto& c : d.children) c.hash_into(h);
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
