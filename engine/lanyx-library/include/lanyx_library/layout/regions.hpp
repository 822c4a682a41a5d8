// The space offered to a layouter and the frames it answers with.
//
// `Regions` is the current region (a width and the height still free in it)
// followed by the heights of further regions of the same width and possibly a
// last height that repeats without end, as pages or columns do. Its field
// order is its hash order: layout is memoised with the regions in the key.
// The backlog is borrowed from the caller and only narrowed from the front.
// A `Fragment` holds one frame per region used, in region order.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "lanyx_library/layout/frame.hpp"

namespace lanyx_library::layout {

struct Region {
  Size size;
  Axes<bool> expand;
};

struct Regions {
  Size size;
  Axes<bool> expand;
  Abs full;
  std::span<const Abs> backlog;
  std::optional<Abs> last;

  // One region: its height is `full`, no backlog, no last height.
  static Regions one(Region r) { return {r.size, r.expand, r.size.y, {}, std::nullopt}; }

  // Whether moving on could give more room.
  bool may_progress() const { return !backlog.empty() || (last && *last != size.y); }
  // Moves on to the next region: the backlog's first height, else the last
  // height; with neither, nothing changes.
  void next();

  // Width, height, the expand flags as bytes, full, the backlog (count and
  // heights), then last (marker, height).
  template <class H>
  void hash_into(H& h) const {
    size.hash_into(h);
    h.write_u8(expand.x ? 1 : 0);
    h.write_u8(expand.y ? 1 : 0);
    full.hash_into(h);
    h.write_usize(backlog.size());
    for (Abs b : backlog) b.hash_into(h);
    lanyx_utils::hash::feed(h, last);
  }
};

// The sizes of the regions paired with a caller's per-region lengths: the
// current size, one per backlog height, then the last height forever. Ends as
// soon as either side is used up.
class RegionSizes {
 public:
  RegionSizes(const Regions& regions, std::span<Abs> values) : regions_(regions), values_(values) {}
  // Skips `n` pairs and yields the next one, or nothing once exhausted.
  std::optional<std::pair<Size, Abs*>> nth(size_t n);
  std::optional<std::pair<Size, Abs*>> next() { return nth(0); }

 private:
  std::optional<Size> size_at(size_t i) const;
  const Regions& regions_;
  std::span<Abs> values_;
  size_t pos_ = 0;
};

class Fragment {
 public:
  Fragment() = default;
  explicit Fragment(Frame frame) { frames_.push_back(std::move(frame)); }
  explicit Fragment(std::vector<Frame> frames) : frames_(std::move(frames)) {}

  const std::vector<Frame>& frames() const { return frames_; }
  std::vector<Frame>& frames_mut() { return frames_; }
  size_t size() const { return frames_.size(); }
  // The only frame; a fragment of another size is the caller's fault.
  Frame into_frame() &&;

  // Set by a flow laid out in one frame that none of its room's limits
  // shaped: nothing moved on, filled or was cut to the room. In any room
  // that holds the frame it comes out the same. Whatever changes a frame
  // by the room it is laid out in clears it.
  bool room_independent() const { return room_independent_; }
  void set_room_independent(bool v) { room_independent_ = v; }

 private:
  std::vector<Frame> frames_;
  bool room_independent_ = false;
};

}  // namespace lanyx_library::layout
