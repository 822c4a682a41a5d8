// Spans: where something came from, in one 64-bit word.
//
// The top 16 bits hold the raw `FileId` (0: no file), the low 48 bits a
// number whose range decides the kind: a syntax-node number (2 <= n < 2^47),
// a byte position (2^47 <= n < 3*2^46) or a packed byte range (n >= 3*2^46).
// The word 1 is the detached span. Spans compare and hash as their word.
// `DiagSpan` adds a second word: an optional sub-range (numbered and range
// spans) or the end offset (position spans). All types are plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "lanyx_syntax/file_id.hpp"

namespace lanyx_syntax {

class Source;

// A byte range [start, end).
struct Range {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// A non-empty byte range relative to the start of the text a span covers.
class SubRange {
 public:
  // Refused (a programming error) when start >= end; bounds saturate at 2^32-1.
  static SubRange make(uint64_t start, uint64_t end);
  // The stored word: start in the high half, end in the low half; 0 is none.
  static std::optional<SubRange> from_word(uint64_t word);
  uint64_t word() const { return (uint64_t(start_) << 32) | end_; }
  uint32_t start() const { return start_; }
  uint32_t end() const { return end_; }
  friend bool operator==(const SubRange&, const SubRange&) = default;

 private:
  SubRange(uint32_t s, uint32_t e) : start_(s), end_(e) {}
  uint32_t start_;
  uint32_t end_;
};

class Span {
 public:
  static constexpr uint64_t kNumberMask = (uint64_t(1) << 48) - 1;
  static constexpr uint64_t kFullStart = 2;
  static constexpr uint64_t kFullEnd = uint64_t(1) << 47;  // exclusive
  static constexpr uint64_t kPositionBase = uint64_t(1) << 47;
  static constexpr uint64_t kRangeBase = 0xC000'0000'0000;
  static constexpr uint64_t kRangeBoundMax = (uint64_t(1) << 23) - 1;
  static constexpr uint64_t kPositionMax = (uint64_t(1) << 46) - 1;

  constexpr Span() : word_(1) {}
  static constexpr Span detached() { return Span(); }
  // `number` must lie in [2, 2^47); numbering keeps it there.
  static Span from_number(FileId id, uint64_t number);
  static Span from_range(FileId id, uint64_t start, uint64_t end);
  static Span at_position(FileId id, uint64_t offset);
  static Span from_raw(uint64_t word) { Span s; s.word_ = word; return s; }

  std::optional<FileId> id() const;
  uint64_t number() const { return word_ & kNumberMask; }
  bool is_detached() const { return word_ == 1; }
  uint64_t raw() const { return word_; }
  // "Span(123)"; with `pretty` the word stands on its own indented line.
  std::string debug(bool pretty = false) const;

  friend bool operator==(const Span&, const Span&) = default;
  friend auto operator<=>(const Span&, const Span&) = default;
  template <typename H>
  void hash_into(H& h) const {
    h.write_u64(word_);
  }

 private:
  uint64_t word_;
};

// The span of a diagnostic or hint.
struct DiagSpan {
  Span span;
  uint64_t extra = 0;  // sub-range word, or the end offset of a position span

  DiagSpan() = default;
  DiagSpan(Span s) : span(s) {}  // no sub-range
  DiagSpan(Span s, std::optional<SubRange> sub) : span(s), extra(sub ? sub->word() : 0) {}
  static DiagSpan position(FileId id, uint64_t start, uint64_t end) {
    DiagSpan d(Span::at_position(id, start));
    d.extra = end;
    return d;
  }
  std::optional<SubRange> sub_range() const { return SubRange::from_word(extra); }
  friend bool operator==(const DiagSpan&, const DiagSpan&) = default;
};

// A value with where it came from; the debug text shows the value alone.
template <typename T, typename S = Span>
struct Spanned {
  T v;
  S span;
  friend bool operator==(const Spanned&, const Spanned&) = default;
};

// Resolves a diagnostic span to a byte range of its file. Range and position
// spans resolve from the word alone; numbered spans ask `load` for the
// source of their file (nullptr: it cannot be loaded, so there is no range).
std::optional<Range> resolve_range(const DiagSpan& span,
                                   const std::function<const Source*(FileId)>& load);

}  // namespace lanyx_syntax

template <>
struct std::hash<lanyx_syntax::Span> {
  size_t operator()(const lanyx_syntax::Span& s) const noexcept { return std::hash<uint64_t>()(s.raw()); }
};
