// The math module and the pieces every math element shares: the
// `MathMarker` capability (realization wraps an element carrying it into an
// inline equation when it meets one outside math) and the alignment point.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/text/props.hpp"
#include "lanyx_utils/math_class.hpp"

// A math class as a field value: its name, found next to the class.
namespace lanyx_utils::math_class {
lanyx_library::foundations::Value into_value(MathClass v);
std::string debug_text(MathClass v);
template <class H>
void hash_into(H& h, MathClass v) {
  h.write_u8(uint8_t(v));
}
}  // namespace lanyx_utils::math_class

namespace lanyx_library::math {

using foundations::Content;

// The capability without operations of every math element but the equation.
inline const foundations::Capability& MathMarker = foundations::caps::MathMarker;
// The capability table of an element that carries only the marker.
extern const foundations::CapabilityEntry kMathCaps[1];

#define LANYX_MATH_NO_FIELDS(F, E)
// `&` in math: a point the rows of an equation align at.
struct AlignPointElem {
  LANYX_ELEMENT_PAYLOAD(AlignPointElem, LANYX_MATH_NO_FIELDS)
  // The one alignment point every `&` shares.
  static const Content& shared();
};

using lanyx_utils::math_class::MathClass;

#define LANYX_MATH_CLASS_FIELDS(F, E)                                                                        \
  F(E, REQUIRED, class_, "class", ::lanyx_library::math::MathClass, _, "The class to apply to the content.") \
  F(E, REQUIRED, body, "body", Content, _, "The content to which the class is applied.")
// Forces a math class on its body.
struct ClassElem {
  LANYX_ELEMENT_PAYLOAD(ClassElem, LANYX_MATH_CLASS_FIELDS)
};

// A relative length given to a math element (a size or a length): every
// part finite, so layout never meets an infinite or undefined amount.
struct MathRel {
  layout::Rel<layout::Length> v;
  friend bool operator==(const MathRel&, const MathRel&) = default;
  template <class H>
  void hash_into(H& h) const {
    v.hash_into(h);
  }
};
foundations::Value into_value(const MathRel& r);
std::string debug_text(const MathRel& r);
// 100%: the whole of what the element measures against.
inline MathRel full_rel() { return MathRel{layout::Rel<layout::Length>::one()}; }

// The fonts for math text: the text element's font list in force, then,
// unless fallback is turned off, the default math families. Borrows from
// the styles and from the default list; copies nothing.
class MathFamilies {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = text::FontFamily;
    using difference_type = std::ptrdiff_t;
    using pointer = const text::FontFamily*;
    using reference = const text::FontFamily&;
    iterator() = default;
    iterator(const MathFamilies* of, size_t at) : of_(of), at_(at) {}
    const text::FontFamily& operator*() const { return (*of_)[at_]; }
    const text::FontFamily* operator->() const { return &(*of_)[at_]; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    const MathFamilies* of_ = nullptr;
    size_t at_ = 0;
  };

  MathFamilies(std::span<const text::FontFamily> list, std::span<const text::FontFamily> defaults)
      : list_(list), defaults_(defaults) {}
  size_t size() const { return list_.size() + defaults_.size(); }
  const text::FontFamily& operator[](size_t i) const {
    return i < list_.size() ? list_[i] : defaults_[i - list_.size()];
  }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }
  // A copy as one contiguous list, for callers that need a span.
  operator std::vector<text::FontFamily>() const { return std::vector<text::FontFamily>(begin(), end()); }

 private:
  std::span<const text::FontFamily> list_;
  std::span<const text::FontFamily> defaults_;
};
MathFamilies families(const foundations::StyleChain& styles);

// The `math` module, in its fixed binding order.
foundations::Module module();

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {
// The field tables name debug texts and values in this namespace.
using lanyx_utils::math_class::debug_text;
using lanyx_utils::math_class::into_value;
using math::debug_text;
using math::into_value;
LANYX_DECLARE_CAST(math::MathClass);
LANYX_DECLARE_CAST(math::MathRel);
}  // namespace lanyx_library::foundations
