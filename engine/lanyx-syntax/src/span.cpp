/*
 * Packs a file id and a location into one 64-bit word, with the id in the top 16 bits and a number
 * in the low 48. The number is a tree node's number, a byte position or a byte range, told apart
 * by which base it reaches. `resolve_range` undoes the packing and needs the source only for node
 * numbers.
 */
#include "lanyx_syntax/span.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "lanyx_syntax/source.hpp"

namespace lanyx_syntax {

SubRange SubRange::make(uint64_t start, uint64_t end) {
  if (start >= end) throw std::logic_error("a valid sub-range");
  constexpr uint64_t kMax = 0xFFFF'FFFF;
  return SubRange(uint32_t(std::min(start, kMax)), uint32_t(std::min(end, kMax)));
}

std::optional<SubRange> SubRange::from_word(uint64_t word) {
  auto end = uint32_t(word & 0xFFFF'FFFF);
  // `make` demands start < end, so a real end is at least 1 and zero is free to mean no sub-range.
  if (end == 0) return std::nullopt;
  return SubRange(uint32_t(word >> 32), end);
}

Span Span::from_number(FileId id, uint64_t number) {
  return from_raw((uint64_t(id.raw()) << 48) | number);
}

Span Span::from_range(FileId id, uint64_t start, uint64_t end) {
  // The start sits above the low 23 bits, which hold the end; larger bounds saturate rather than
  // spill into neighbouring bits.
  return from_raw((uint64_t(id.raw()) << 48) | kRangeBase |
                  (std::min(start, kRangeBoundMax) << 23) | std::min(end, kRangeBoundMax));
}

Span Span::at_position(FileId id, uint64_t offset) {
  return from_raw((uint64_t(id.raw()) << 48) + kPositionBase + std::min(offset, kPositionMax));
}

std::optional<FileId> Span::id() const {
  auto raw = uint16_t(word_ >> 48);
  if (raw == 0) return std::nullopt;
  return FileId::from_raw(raw);
}

std::string Span::debug(bool pretty) const {
  if (pretty) return "Span(\n    " + std::to_string(word_) + ",\n)";
  return "Span(" + std::to_string(word_) + ")";
}

std::optional<Range> resolve_range(const DiagSpan& d,
                                   const std::function<const Source*(FileId)>& load) {
  auto id = d.span.id();
  if (!id) return std::nullopt;
  uint64_t n = d.span.number();
  // Ranges are tested first because their numbers also pass the position test below.
  if (n >= Span::kRangeBase) {
    uint64_t base = (n - Span::kRangeBase) >> 23;
    if (auto sub = d.sub_range()) return Range{base + sub->start(), base + sub->end()};
    return Range{base, d.span.raw() & Span::kRangeBoundMax};
  }
  if (n >= Span::kPositionBase) return Range{n - Span::kPositionBase, d.extra};
  const Source* source = load ? load(*id) : nullptr;
  if (!source) return std::nullopt;
  return source->range(n, d.sub_range());
}

}  // namespace lanyx_syntax
