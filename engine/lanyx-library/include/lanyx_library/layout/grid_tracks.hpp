// Track sizings of grids and tables, and the limit on their size.
//
// Plain values; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lanyx_library/layout/container.hpp"

namespace lanyx_library::layout {

// ---- Limits.

// The most cells (slots, default cells included) one grid or table may have.
// Track counts, spans and positions come from scripts; past this they are an
// error at the element instead of an allocation that cannot succeed.
inline constexpr uint64_t kMaxGridCells = uint64_t(1) << 18;
// "grids and tables are limited to 262144 cells".
std::string cell_limit_message();

// ---- Track sizings.

// The sizes of a grid's columns, rows or gutters, one per track; up to four
// are kept inline.
class TrackSizings {
 public:
  TrackSizings() = default;
  explicit TrackSizings(std::span<const Sizing> items) {
    for (const Sizing& s : items) push_back(s);
  }
  static TrackSizings repeat_auto(size_t n) {
    TrackSizings t;
    for (size_t i = 0; i < n; ++i) t.push_back(Sizing::auto_());
    return t;
  }

  void push_back(Sizing s) {
    if (heap_.empty() && n_ < kInline) {
      inline_[n_++] = s;
      return;
    }
    if (heap_.empty()) heap_.assign(inline_.begin(), inline_.end());
    heap_.push_back(s);
    ++n_;
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::span<const Sizing> items() const {
    return heap_.empty() ? std::span<const Sizing>(inline_.data(), n_)
                         : std::span<const Sizing>(heap_);
  }
  const Sizing& operator[](size_t i) const { return items()[i]; }

  friend bool operator==(const TrackSizings& a, const TrackSizings& b) {
    auto x = a.items(), y = b.items();
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  }
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(n_);
    for (const Sizing& s : items()) s.hash_into(h);
  }

 private:
  static constexpr size_t kInline = 4;
  size_t n_ = 0;
  std::array<Sizing, kInline> inline_{};
  std::vector<Sizing> heap_;
};

std::string debug_text(const TrackSizings& t);
foundations::Value into_value(const TrackSizings& t);

}  // namespace lanyx_library::layout

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(layout::TrackSizings);
}  // namespace lanyx_library::foundations
