// The elements markup and math syntax builds, as far as evaluation needs
// them: each holds only the fields the evaluator sets.
//
// stand-in: the document-model and math elements of the library
// replace these, one family at a time, as those subsystems land; the
// evaluator then builds the library's elements instead. Spaces, line breaks,
// smart quotes, equations, paragraph breaks, emphasis, headings, list items,
// links and references are already the library's.
#pragma once

#include <optional>

#include "lanyx_library/foundations/element_decl.hpp"

namespace lanyx_eval::standin {

using lanyx_library::foundations::Content;
using lanyx_library::foundations::Str;

#define LANYX_EVAL_NO_FIELDS(F, E)
struct AlignPointElem {
  LANYX_ELEMENT_PAYLOAD(AlignPointElem, LANYX_EVAL_NO_FIELDS)
};

#define LANYX_EVAL_BODY_FIELDS(F, E) F(E, REQUIRED, body, "body", Content, _, "The body.")
struct LrElem {
  LANYX_ELEMENT_PAYLOAD(LrElem, LANYX_EVAL_BODY_FIELDS)
};

#define LANYX_EVAL_ATTACH_FIELDS(F, E)                                                   \
  F(E, REQUIRED, base, "base", Content, _, "The base.")                                  \
  F(E, SETTABLE, t, "t", std::optional<Content>, std::nullopt, "The top attachment.")    \
  F(E, SETTABLE, b, "b", std::optional<Content>, std::nullopt, "The bottom attachment.") \
  F(E, SETTABLE, tr, "tr", std::optional<Content>, std::nullopt, "The top-right attachment.")
struct AttachElem {
  LANYX_ELEMENT_PAYLOAD(AttachElem, LANYX_EVAL_ATTACH_FIELDS)
};

#define LANYX_EVAL_PRIMES_FIELDS(F, E) \
  F(E, REQUIRED, count, "count", int64_t, _, "The number of primes.")
struct PrimesElem {
  LANYX_ELEMENT_PAYLOAD(PrimesElem, LANYX_EVAL_PRIMES_FIELDS)
};

#define LANYX_EVAL_FRAC_FIELDS(F, E)                                                            \
  F(E, REQUIRED, num, "num", Content, _, "The numerator.")                                      \
  F(E, REQUIRED, denom, "denom", Content, _, "The denominator.")                                \
  F(E, SETTABLE, num_deparenthesized, "num-deparenthesized", bool, false, "Grouped numerator.") \
  F(E, SETTABLE, denom_deparenthesized, "denom-deparenthesized", bool, false,                   \
    "Grouped denominator.")
struct FracElem {
  LANYX_ELEMENT_PAYLOAD(FracElem, LANYX_EVAL_FRAC_FIELDS)
};

#define LANYX_EVAL_ROOT_FIELDS(F, E)                                                            \
  F(E, POSITIONAL_SETTABLE, index, "index", std::optional<Content>, std::nullopt, "The index.") \
  F(E, REQUIRED, radicand, "radicand", Content, _, "The radicand.")
struct RootElem {
  LANYX_ELEMENT_PAYLOAD(RootElem, LANYX_EVAL_ROOT_FIELDS)
};

// The shared alignment-point element.
const Content& align_point();

}  // namespace lanyx_eval::standin
