// Moving through regions, pairing their sizes, and single-frame fragments.
#include "lanyx_library/layout/regions.hpp"

#include <string>

#include "lanyx_utils/panic.hpp"

namespace lanyx_library::layout {

void Regions::next() {
  std::optional<Abs> height;
  if (!backlog.empty()) {
    height = backlog.front();
    backlog = backlog.subspan(1);
  } else if (last) {
    height = *last;
  }
  if (height) {
    size.y = *height;
    full = *height;
  }
}

std::optional<Size> RegionSizes::size_at(size_t i) const {
  if (i == 0) return regions_.size;
  if (i - 1 < regions_.backlog.size()) return Size(regions_.size.x, regions_.backlog[i - 1]);
  if (regions_.last) return Size(regions_.size.x, *regions_.last);
  return std::nullopt;
}

std::optional<std::pair<Size, Abs*>> RegionSizes::nth(size_t n) {
  // Every skipped pair is consumed, and so is a size taken when the lengths
  // run out at the same moment.
  size_t i = pos_ + n;
  pos_ = i + 1;
  auto size = size_at(i);
  if (!size || i >= values_.size()) return std::nullopt;
  return std::pair<Size, Abs*>(*size, &values_[i]);
}

Frame Fragment::into_frame() && {
  if (frames_.size() != 1) {
    lanyx_utils::panic("assertion `left == right` failed: expected exactly one frame\n  left: " +
                       std::to_string(frames_.size()) + "\n right: 1");
  }
  return std::move(frames_.front());
}

}  // namespace lanyx_library::layout
