// Paragraphs and their settings: the `par` element with its settable
// properties, the `par.line` settings of line numbering, the internal line
// marker the flow places for numbered lines, and the paragraph break.
//
// The value types here (`Linebreaks`, `FirstLineIndent`,
// `JustificationLimits`, `LineNumberingScope`) are plain copyable values;
// the two with optional parts fold part by part along the style chain, so a
// set rule that gives only one part keeps the other from outer rules.
// Paragraph layout and the flow read the properties through the style chain.
#pragma once

#include <optional>
#include <string>

#include "lanyx_library/foundations/element_decl.hpp"
#include "lanyx_library/layout/align.hpp"
#include "lanyx_library/layout/units.hpp"
#include "lanyx_library/model/numbering.hpp"

namespace lanyx_library::model {

using foundations::Content;
using foundations::Rel;
using foundations::Smart;
using layout::Length;

enum class Linebreaks : uint8_t { Simple, Optimized };

struct FirstLineIndent {
  std::optional<Length> amount;
  std::optional<bool> all;
  Length amount_or_default() const { return amount.value_or(Length{}); }
  bool all_or_default() const { return all.value_or(false); }
  friend bool operator==(const FirstLineIndent&, const FirstLineIndent&) = default;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, amount);
    h.write_u8(all ? uint8_t(*all) : 2);
  }
};
// Parts the inner value leaves absent come from the outer one.
FirstLineIndent fold(const FirstLineIndent& inner, const FirstLineIndent& outer);

template <class T>
struct Limits {
  T min;
  T max;
  friend bool operator==(const Limits&, const Limits&) = default;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, min);
    lanyx_utils::hash::feed(h, max);
  }
};

struct JustificationLimits {
  std::optional<Limits<Rel>> spacing;
  std::optional<Limits<Length>> tracking;
  // The defaults fill what no level set: spacing two thirds to 150 %,
  // tracking none.
  Limits<Rel> spacing_or_default() const;
  Limits<Length> tracking_or_default() const;
  friend bool operator==(const JustificationLimits&, const JustificationLimits&) = default;
  template <class H>
  void hash_into(H& h) const {
    lanyx_utils::hash::feed(h, spacing);
    lanyx_utils::hash::feed(h, tracking);
  }
};
JustificationLimits fold(const JustificationLimits& inner, const JustificationLimits& outer);
JustificationLimits default_justification_limits();

enum class LineNumberingScope : uint8_t { Document, Page };

// The bound checks of justification limits.
diag::StrResult<Rel> checked_min(Rel r);
diag::StrResult<Rel> checked_max(Rel r);
diag::StrResult<Length> checked_min(Length l);
diag::StrResult<Length> checked_max(Length l);

foundations::Value into_value(Linebreaks v);
foundations::Value into_value(const FirstLineIndent& v);
foundations::Value into_value(const JustificationLimits& v);
foundations::Value into_value(LineNumberingScope v);
std::string debug_text(Linebreaks v);
std::string debug_text(const FirstLineIndent& v);
std::string debug_text(const JustificationLimits& v);
std::string debug_text(LineNumberingScope v);
template <class H>
void hash_into(H& h, Linebreaks v) {
  h.write_u8(uint8_t(v));
}
template <class H>
void hash_into(H& h, LineNumberingScope v) {
  h.write_u8(uint8_t(v));
}

#define LANYX_PAR_FIELDS(F, E)                                                                    \
  F(E, SETTABLE, leading, "leading", Length, Length::ems(0.65), "The spacing between lines.")     \
  F(E, SETTABLE, spacing, "spacing", Length, Length::ems(1.2), "The spacing between paragraphs.") \
  F(E, SETTABLE, justify, "justify", bool, false, "Whether to justify text in its line.")         \
  F(E, SETTABLE_FOLDED, justification_limits, "justification-limits", JustificationLimits,        \
    default_justification_limits(),                                                               \
    "How much the spacing between words and characters may be adjusted.")                         \
  F(E, SETTABLE, linebreaks, "linebreaks", Smart<Linebreaks>, Smart<Linebreaks>(),                \
    "How to determine line breaks.")                                                              \
  F(E, SETTABLE_FOLDED, first_line_indent, "first-line-indent", FirstLineIndent,                  \
    (FirstLineIndent{Length{}, false}),                                                           \
    "The indent the first line of a paragraph should have.")                                      \
  F(E, SETTABLE, hanging_indent, "hanging-indent", Length, Length{},                              \
    "The indent all but the first line have.")                                                    \
  F(E, REQUIRED, body, "body", Content, _, "The contents of the paragraph.")
struct ParElem {
  LANYX_ELEMENT_PAYLOAD_MEMBERS_APART(ParElem, LANYX_PAR_FIELDS)
  // The fields' members, the two small ones last but the body, so that they
  // share a word: a long document has several located paragraphs for each of
  // its blocks, and a located copy then takes 128 bytes, not 160.
  foundations::Settable<Length> leading;
  foundations::Settable<Length> spacing;
  foundations::Settable<JustificationLimits> justification_limits;
  foundations::Settable<FirstLineIndent> first_line_indent;
  foundations::Settable<Length> hanging_indent;
  foundations::Settable<bool> justify;
  foundations::Settable<Smart<Linebreaks>> linebreaks;
  Content body{};
};
static_assert(sizeof(ParElem) <= 72, "the small settings no longer share a word");

#define LANYX_PAR_LINE_FIELDS(F, E)                                                          \
  F(E, PROPERTY, numbering, "numbering", std::optional<Numbering>, std::nullopt,             \
    "How to number each line.")                                                              \
  F(E, PROPERTY, number_align, "number-align", Smart<layout::HAlignment>,                    \
    Smart<layout::HAlignment>(), "The alignment of line numbers associated with each line.") \
  F(E, PROPERTY, number_margin, "number-margin", layout::OuterHAlignment,                    \
    layout::OuterHAlignment::Start, "The margin at which line numbers appear.")              \
  F(E, PROPERTY, number_clearance, "number-clearance", Smart<Length>, Smart<Length>(),       \
    "The distance between line numbers and text.")                                           \
  F(E, PROPERTY, numbering_scope, "numbering-scope", LineNumberingScope,                     \
    LineNumberingScope::Document, "Controls when to reset line numbering.")
struct ParLine {
  LANYX_ELEMENT_PAYLOAD(ParLine, LANYX_PAR_LINE_FIELDS)
};

// What the flow places for a numbered line; never built by scripts.
struct ParLineMarker {
  Numbering numbering;
  Smart<layout::HAlignment> number_align;
  layout::OuterHAlignment number_margin = layout::OuterHAlignment::Start;
  Smart<Length> number_clearance;
  static const foundations::ContentVtable VTABLE;
};

#define LANYX_PARBREAK_FIELDS(F, E)
struct ParbreakElem {
  LANYX_ELEMENT_PAYLOAD(ParbreakElem, LANYX_PARBREAK_FIELDS)
  // The one paragraph break blank lines in markup share.
  static const Content& shared();
};

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(model::Linebreaks);
LANYX_DECLARE_CAST(model::FirstLineIndent);
LANYX_DECLARE_CAST(model::JustificationLimits);
LANYX_DECLARE_CAST(model::LineNumberingScope);
}  // namespace lanyx_library::foundations
