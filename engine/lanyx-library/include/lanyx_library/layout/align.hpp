// Alignments: where to put something along one axis or both.
//
// `HAlignment` and `VAlignment` are the parts; `Alignment` is a horizontal
// part, a vertical part, or both (a two-byte value: an absent part is stored
// as 0xff). The restricted kinds leave out center (`OuterHAlignment`) or
// horizon (`OuterVAlignment`); `SpecificAlignment<H, V>` is an alignment whose
// parts are of such kinds. `FixedAlignment` is one axis after resolution
// against the text direction: start and end have become fixed sides of a
// space whose x grows rightwards and y downwards.
//
// Only `Alignment` is a script type ("alignment", layout/values.hpp); the
// other kinds are cast from alignment values with the messages below. Plain
// values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/layout/dir.hpp"
#include "lanyx_library/layout/geom.hpp"

namespace lanyx_library::layout {

enum class HAlignment : uint8_t { Start, Left, Center, Right, End };
enum class VAlignment : uint8_t { Top, Horizon, Bottom };
enum class OuterHAlignment : uint8_t { Start, Left, Right, End };
enum class OuterVAlignment : uint8_t { Top, Bottom };
enum class FixedAlignment : uint8_t { Start, Center, End };

class Alignment {
 public:
  enum class Tag : uint8_t { H, V, Both };

  static constexpr Alignment h(HAlignment x) { return Alignment(uint8_t(x), kAbsent); }
  static constexpr Alignment v(VAlignment y) { return Alignment(kAbsent, uint8_t(y)); }
  static constexpr Alignment both(HAlignment x, VAlignment y) { return Alignment(uint8_t(x), uint8_t(y)); }

  static const Alignment kStart, kLeft, kCenter, kRight, kEnd, kTop, kHorizon, kBottom;

  constexpr Tag tag() const { return h_ == kAbsent ? Tag::V : v_ == kAbsent ? Tag::H : Tag::Both; }
  constexpr std::optional<HAlignment> x() const {
    return h_ == kAbsent ? std::nullopt : std::optional<HAlignment>(HAlignment(h_));
  }
  constexpr std::optional<VAlignment> y() const {
    return v_ == kAbsent ? std::nullopt : std::optional<VAlignment>(VAlignment(v_));
  }
  // Start and end swap, left and right swap, top and bottom swap.
  Alignment inv() const;

  friend constexpr bool operator==(Alignment, Alignment) = default;
  // The variant index, then the stored parts in order, each as a word.
  template <class H>
  void hash_into(H& h) const {
    h.write_isize(int64_t(tag()));
    if (h_ != kAbsent) h.write_isize(h_);
    if (v_ != kAbsent) h.write_isize(v_);
  }

 private:
  static constexpr uint8_t kAbsent = 0xff;
  constexpr Alignment(uint8_t hh, uint8_t vv) : h_(hh), v_(vv) {}
  uint8_t h_;
  uint8_t v_;
};
static_assert(sizeof(Alignment) == 2);

inline constexpr Alignment Alignment::kStart = Alignment::h(HAlignment::Start);
inline constexpr Alignment Alignment::kLeft = Alignment::h(HAlignment::Left);
inline constexpr Alignment Alignment::kCenter = Alignment::h(HAlignment::Center);
inline constexpr Alignment Alignment::kRight = Alignment::h(HAlignment::Right);
inline constexpr Alignment Alignment::kEnd = Alignment::h(HAlignment::End);
inline constexpr Alignment Alignment::kTop = Alignment::v(VAlignment::Top);
inline constexpr Alignment Alignment::kHorizon = Alignment::v(VAlignment::Horizon);
inline constexpr Alignment Alignment::kBottom = Alignment::v(VAlignment::Bottom);

// The `+` of two alignments: one horizontal and one vertical part make a 2D
// alignment; every other pairing is an error without hints.
diag::StrResult<Alignment> add(Alignment left, Alignment right);
// The fold of an inner style level over an outer one: an inner one-axis
// alignment takes the other axis from the outer value; otherwise the inner
// value stays.
Alignment fold(Alignment inner, Alignment outer);

// Resolution against the text direction: x from the horizontal part (a
// vertical-only alignment counts as start), y from the vertical part (a
// horizontal-only one counts as top).
FixedAlignment resolve(HAlignment h, Dir text_dir);
FixedAlignment resolve(OuterHAlignment h, Dir text_dir);
FixedAlignment resolve(VAlignment v);
Axes<FixedAlignment> resolve(Alignment a, Dir text_dir);
// Where content of no extent goes in free space: 0, half or all of it.
Abs position(FixedAlignment a, Abs extent);

// The conversions to the restricted kinds; their messages end with the
// alignment's representation.
diag::StrResult<HAlignment> to_h(Alignment a);
diag::StrResult<OuterHAlignment> to_outer_h(Alignment a);
diag::StrResult<VAlignment> to_v(Alignment a);
diag::StrResult<OuterVAlignment> to_outer_v(Alignment a);
diag::StrResult<OuterHAlignment> to_outer(HAlignment h);
diag::StrResult<OuterVAlignment> to_outer(VAlignment v);
constexpr HAlignment widen(OuterHAlignment h) {
  constexpr HAlignment table[] = {HAlignment::Start, HAlignment::Left, HAlignment::Right, HAlignment::End};
  return table[size_t(h)];
}
constexpr VAlignment widen(OuterVAlignment v) { return v == OuterVAlignment::Top ? VAlignment::Top : VAlignment::Bottom; }
constexpr HAlignment widen(HAlignment h) { return h; }
constexpr VAlignment widen(VAlignment v) { return v; }

// An alignment whose horizontal part is of kind `Hk` and vertical part of
// kind `Vk`; the two instances are `HAlignment` with `OuterVAlignment` and
// `OuterHAlignment` with `VAlignment`.
template <class Hk, class Vk>
struct SpecificAlignment {
  Alignment::Tag tag = Alignment::Tag::H;
  Hk h{};
  Vk v{};
  constexpr Alignment widen() const {
    switch (tag) {
      case Alignment::Tag::H: return Alignment::h(layout::widen(h));
      case Alignment::Tag::V: return Alignment::v(layout::widen(v));
      default: return Alignment::both(layout::widen(h), layout::widen(v));
    }
  }
  friend constexpr bool operator==(const SpecificAlignment&, const SpecificAlignment&) = default;
  // As an alignment, with the parts' ordinals in their own kinds.
  template <class H>
  void hash_into(H& hs) const {
    hs.write_isize(int64_t(tag));
    if (tag != Alignment::Tag::V) hs.write_isize(int64_t(h));
    if (tag != Alignment::Tag::H) hs.write_isize(int64_t(v));
  }
};

// The page's number alignment (no horizon) and the equation's (no center).
using PageNumberAlign = SpecificAlignment<HAlignment, OuterVAlignment>;
using EquationNumberAlign = SpecificAlignment<OuterHAlignment, VAlignment>;

// Narrows an alignment; a part that does not fit fails with that part's
// message, the horizontal part tried first.
diag::StrResult<SpecificAlignment<HAlignment, OuterVAlignment>> to_specific_page(Alignment a);
diag::StrResult<SpecificAlignment<OuterHAlignment, VAlignment>> to_specific_equation(Alignment a);

// "left", "bottom", "left + bottom".
std::string repr(Alignment a);
std::string_view repr(HAlignment h);
std::string_view repr(VAlignment v);
// "H(Left)", "Both(Center, Horizon)"; `pretty` puts each part on its own line.
std::string debug(Alignment a, bool pretty = false);
std::string_view debug(HAlignment h);
std::string_view debug(VAlignment v);
std::string_view debug(FixedAlignment f);

}  // namespace lanyx_library::layout
