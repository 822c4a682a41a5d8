// The elements markup and math syntax builds, as far as evaluation needs
// them: each holds only the fields the evaluator sets.
//
// stand-in: the document-model, reference and math elements of the library
// replace these, one family at a time, as those subsystems land; the
// evaluator then builds the library's elements instead. Spaces, line breaks,
// smart quotes and equations are already the library's.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_eval::standin {

using lanyx_library::foundations::Content;
using lanyx_library::foundations::Str;

#define LANYX_EVAL_NO_FIELDS(F, E)
struct ParbreakElem {
  LANYX_ELEMENT_PAYLOAD(ParbreakElem, LANYX_EVAL_NO_FIELDS)
};
struct AlignPointElem {
  LANYX_ELEMENT_PAYLOAD(AlignPointElem, LANYX_EVAL_NO_FIELDS)
};

#define LANYX_EVAL_STRONG_FIELDS(F, E)                                          \
  F(E, SETTABLE, delta, "delta", int64_t, 300, "The weight change.")        \
  F(E, REQUIRED, body, "body", Content, _, "The body.")
struct StrongElem {
  LANYX_ELEMENT_PAYLOAD(StrongElem, LANYX_EVAL_STRONG_FIELDS)
};

#define LANYX_EVAL_BODY_FIELDS(F, E) F(E, REQUIRED, body, "body", Content, _, "The body.")
struct EmphElem {
  LANYX_ELEMENT_PAYLOAD(EmphElem, LANYX_EVAL_BODY_FIELDS)
};
struct ListItem {
  LANYX_ELEMENT_PAYLOAD(ListItem, LANYX_EVAL_BODY_FIELDS)
};
struct LrElem {
  LANYX_ELEMENT_PAYLOAD(LrElem, LANYX_EVAL_BODY_FIELDS)
};

#define LANYX_EVAL_HEADING_FIELDS(F, E)                                    \
  F(E, SETTABLE, depth, "depth", int64_t, 1, "The nesting depth.")     \
  F(E, REQUIRED, body, "body", Content, _, "The body.")
struct HeadingElem {
  LANYX_ELEMENT_PAYLOAD(HeadingElem, LANYX_EVAL_HEADING_FIELDS)
};

#define LANYX_EVAL_ENUM_ITEM_FIELDS(F, E)                                                         \
  F(E, POSITIONAL_SETTABLE, number, "number", std::optional<int64_t>, std::nullopt, "The number.") \
  F(E, REQUIRED, body, "body", Content, _, "The body.")
struct EnumItem {
  LANYX_ELEMENT_PAYLOAD(EnumItem, LANYX_EVAL_ENUM_ITEM_FIELDS)
};

#define LANYX_EVAL_TERM_ITEM_FIELDS(F, E)                  \
  F(E, REQUIRED, term, "term", Content, _, "The term.") \
  F(E, REQUIRED, description, "description", Content, _, "The description.")
struct TermItem {
  LANYX_ELEMENT_PAYLOAD(TermItem, LANYX_EVAL_TERM_ITEM_FIELDS)
};

#define LANYX_EVAL_LINK_FIELDS(F, E)                                  \
  F(E, REQUIRED, dest, "dest", Str, _, "The destination URL.")     \
  F(E, REQUIRED, body, "body", Content, _, "The body.")
struct LinkElem {
  LANYX_ELEMENT_PAYLOAD(LinkElem, LANYX_EVAL_LINK_FIELDS)
};

// The target is the label's name.
#define LANYX_EVAL_REF_FIELDS(F, E)                                                                  \
  F(E, REQUIRED, target, "target", Str, _, "The label's name.")                                  \
  F(E, SETTABLE, supplement, "supplement", std::optional<Content>, std::nullopt, "The supplement.")
struct RefElem {
  LANYX_ELEMENT_PAYLOAD(RefElem, LANYX_EVAL_REF_FIELDS)
};

#define LANYX_EVAL_ATTACH_FIELDS(F, E)                                                      \
  F(E, REQUIRED, base, "base", Content, _, "The base.")                                 \
  F(E, SETTABLE, t, "t", std::optional<Content>, std::nullopt, "The top attachment.")   \
  F(E, SETTABLE, b, "b", std::optional<Content>, std::nullopt, "The bottom attachment.") \
  F(E, SETTABLE, tr, "tr", std::optional<Content>, std::nullopt, "The top-right attachment.")
struct AttachElem {
  LANYX_ELEMENT_PAYLOAD(AttachElem, LANYX_EVAL_ATTACH_FIELDS)
};

#define LANYX_EVAL_PRIMES_FIELDS(F, E) F(E, REQUIRED, count, "count", int64_t, _, "The number of primes.")
struct PrimesElem {
  LANYX_ELEMENT_PAYLOAD(PrimesElem, LANYX_EVAL_PRIMES_FIELDS)
};

#define LANYX_EVAL_FRAC_FIELDS(F, E)                                                                 \
  F(E, REQUIRED, num, "num", Content, _, "The numerator.")                                       \
  F(E, REQUIRED, denom, "denom", Content, _, "The denominator.")                                 \
  F(E, SETTABLE, num_deparenthesized, "num-deparenthesized", bool, false, "Grouped numerator.")    \
  F(E, SETTABLE, denom_deparenthesized, "denom-deparenthesized", bool, false, "Grouped denominator.")
struct FracElem {
  LANYX_ELEMENT_PAYLOAD(FracElem, LANYX_EVAL_FRAC_FIELDS)
};

#define LANYX_EVAL_ROOT_FIELDS(F, E)                                                                 \
  F(E, POSITIONAL_SETTABLE, index, "index", std::optional<Content>, std::nullopt, "The index.") \
  F(E, REQUIRED, radicand, "radicand", Content, _, "The radicand.")
struct RootElem {
  LANYX_ELEMENT_PAYLOAD(RootElem, LANYX_EVAL_ROOT_FIELDS)
};

// The shared paragraph-break and alignment-point elements.
const Content& parbreak();
const Content& align_point();

}  // namespace lanyx_eval::standin
