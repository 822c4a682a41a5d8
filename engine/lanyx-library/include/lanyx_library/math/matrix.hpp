// Matrices, vectors and case distinctions: math content in a grid between a
// left and a right delimiter, and the values of their delimiters and of the
// augmentation lines of a matrix.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/visualize/stroke.hpp"

// A cell alignment as a field value: the alignment it stands for.
namespace lanyx_library::layout {
foundations::Value into_value(HAlignment h);
std::string debug_text(HAlignment h);
template <class H>
void hash_into(H& h, HAlignment v) {
  h.write_u8(uint8_t(v));
}
}  // namespace lanyx_library::layout

namespace lanyx_library::math {

using foundations::Content;

// The most cells a matrix may hold once its short rows are filled up
// (rows × longest row); checked before any cell is made.
inline constexpr uint64_t kMaxMatrixCells = uint64_t(1) << 18;
// The most horizontal, and the most vertical, augmentation lines.
inline constexpr uint64_t kMaxAugmentLines = 4096;
// Offsets name a line after a row or column, counted from either end; none
// can lie further out than a matrix can have rows or columns.
inline constexpr int64_t kMaxAugmentOffset = int64_t(kMaxMatrixCells);

// One side's delimiter: a character whose default math class is opening,
// closing or fence, or none.
struct Delimiter {
  std::optional<char32_t> c;
  // The delimiter holding `c`, or "invalid delimiter: ..." for any other
  // character.
  static diag::HintedResult<Delimiter> of_char(char32_t c);
  // The delimiter for the other side.
  Delimiter counterpart() const;
  friend bool operator==(const Delimiter&, const Delimiter&) = default;
};
std::string debug_text(const Delimiter& d);

struct DelimiterPair {
  Delimiter open;
  Delimiter close;
  friend bool operator==(const DelimiterPair&, const DelimiterPair&) = default;
  template <class H>
  void hash_into(H& h) const {
    for (const Delimiter* d : {&open, &close}) {
      h.write_u8(d->c ? 1 : 0);
      if (d->c) h.write_u32(uint32_t(*d->c));
    }
  }
};
foundations::Value into_value(const DelimiterPair& p);
std::string debug_text(const DelimiterPair& p);
DelimiterPair paren_pair();
DelimiterPair brace_pair();

// The rows (or columns) after which lines are drawn, in the order given;
// one offset is kept without a heap allocation.
class AugmentOffsets {
 public:
  AugmentOffsets() = default;
  explicit AugmentOffsets(int64_t one) : n_(1), one_(one) {}
  explicit AugmentOffsets(std::vector<int64_t> many);
  std::span<const int64_t> items() const {
    return n_ == 1 ? std::span<const int64_t>(&one_, 1) : std::span<const int64_t>(many_);
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  friend bool operator==(const AugmentOffsets& a, const AugmentOffsets& b);
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(n_);
    for (int64_t v : items()) h.write_i64(v);
  }

 private:
  size_t n_ = 0;
  int64_t one_ = 0;
  std::vector<int64_t> many_;
};
foundations::Value into_value(const AugmentOffsets& o);
std::string debug_text(const AugmentOffsets& o);

// Lines after rows (`hline`) and after columns (`vline`), drawn in `stroke`
// (auto: the layout's own).
template <class T>
struct Augment {
  AugmentOffsets hline;
  AugmentOffsets vline;
  foundations::Smart<visualize::Stroke<T>> stroke;
  friend bool operator==(const Augment&, const Augment&) = default;
};

// The value of `augment`: none (no lines at all) or an augmentation.
struct OptionalAugment {
  std::optional<Augment<layout::Length>> v;
  friend bool operator==(const OptionalAugment&, const OptionalAugment&) = default;
  void hash_into(foundations::DynSink& h) const;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::DynSinkOf<H> d(h);
    hash_into(static_cast<foundations::DynSink&>(d));
  }
};
foundations::Value into_value(const OptionalAugment& a);
std::string debug_text(const OptionalAugment& a);
// The inner value's lines; its auto stroke takes the outer stroke, two
// custom strokes fold part by part. A none on either side gives the inner.
OptionalAugment fold(OptionalAugment inner, const OptionalAugment& outer);
OptionalAugment no_augment();

MathRel default_row_gap();
MathRel default_column_gap();
MathRel default_vec_gap();

#define LANYX_MATH_MAT_FIELDS(F, E)                                                                                \
  F(E, SETTABLE, delim, "delim", ::lanyx_library::math::DelimiterPair, ::lanyx_library::math::paren_pair(),        \
    "The delimiter to use.")                                                                                       \
  F(E, SETTABLE, align, "align", ::lanyx_library::layout::HAlignment, ::lanyx_library::layout::HAlignment::Center, \
    "The horizontal alignment that each cell should have.")                                                        \
  F(E, SETTABLE_FOLDED, augment, "augment", ::lanyx_library::math::OptionalAugment,                                \
    ::lanyx_library::math::no_augment(), "Draws augmentation lines in a matrix.")                                  \
  F(E, EXTERNAL, gap, "gap", ::lanyx_library::math::MathRel, ::lanyx_library::math::MathRel(),                     \
    "The gap between rows and columns; a shorthand for `row-gap` and `column-gap`.")                               \
  F(E, SETTABLE, row_gap, "row-gap", ::lanyx_library::math::MathRel, ::lanyx_library::math::default_row_gap(),     \
    "The gap between rows.")                                                                                       \
  F(E, SETTABLE, column_gap, "column-gap", ::lanyx_library::math::MathRel,                                         \
    ::lanyx_library::math::default_column_gap(), "The gap between columns.")                                       \
  F(E, VARIADIC, rows, "rows", std::vector<std::vector<::lanyx_library::foundations::Content>>, _,                 \
    "An array of arrays with the rows of the matrix.")
struct MatElem {
  LANYX_ELEMENT_PAYLOAD(MatElem, LANYX_MATH_MAT_FIELDS)
};

#define LANYX_MATH_VEC_FIELDS(F, E)                                                                                \
  F(E, SETTABLE, delim, "delim", ::lanyx_library::math::DelimiterPair, ::lanyx_library::math::paren_pair(),        \
    "The delimiter to use.")                                                                                       \
  F(E, SETTABLE, align, "align", ::lanyx_library::layout::HAlignment, ::lanyx_library::layout::HAlignment::Center, \
    "The horizontal alignment that each element should have.")                                                     \
  F(E, SETTABLE, gap, "gap", ::lanyx_library::math::MathRel, ::lanyx_library::math::default_vec_gap(),             \
    "The gap between elements.")                                                                                   \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::foundations::Content>, _,                      \
    "The elements of the vector.")
struct VecElem {
  LANYX_ELEMENT_PAYLOAD(VecElem, LANYX_MATH_VEC_FIELDS)
};

#define LANYX_MATH_CASES_FIELDS(F, E)                                                                       \
  F(E, SETTABLE, delim, "delim", ::lanyx_library::math::DelimiterPair, ::lanyx_library::math::brace_pair(), \
    "The delimiter to use.")                                                                                \
  F(E, SETTABLE, reverse, "reverse", bool, false, "Whether the direction of cases should be reversed.")     \
  F(E, SETTABLE, gap, "gap", ::lanyx_library::math::MathRel, ::lanyx_library::math::default_vec_gap(),      \
    "The gap between branches.")                                                                            \
  F(E, VARIADIC, children, "children", std::vector<::lanyx_library::foundations::Content>, _,               \
    "The branches of the case distinction.")
struct CasesElem {
  LANYX_ELEMENT_PAYLOAD(CasesElem, LANYX_MATH_CASES_FIELDS)
};

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {
using math::debug_text;
using math::fold;
using math::into_value;
// A matrix row: an array whose items are shown as content.
LANYX_DECLARE_CAST(std::vector<Content>);
Value into_value(const std::vector<std::vector<Content>>& rows);
std::string debug_text(const std::vector<std::vector<Content>>& rows);
LANYX_DECLARE_CAST(math::Delimiter);
LANYX_DECLARE_CAST(math::DelimiterPair);
LANYX_DECLARE_CAST(math::AugmentOffsets);
LANYX_DECLARE_CAST(math::Augment<layout::Length>);
LANYX_DECLARE_CAST(math::OptionalAugment);
}  // namespace lanyx_library::foundations
