// The construct resolvers the equation resolver dispatches to. Each appends
// its result to the resolver's buffer and returns the first error of a
// nested resolution.
#pragma once

#include <optional>
#include <vector>

#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/math/ir/resolve.hpp"

namespace lanyx_library::math {
struct LrElem;
struct MidElem;
struct StretchElem;
struct ClassElem;
struct AttachElem;
struct ScriptsElem;
struct LimitsElem;
struct PrimesElem;
struct FracElem;
struct MatElem;
struct VecElem;
struct CasesElem;
struct RootElem;
struct AccentElem;
struct CancelElem;
struct UnderlineElem;
}  // namespace lanyx_library::math

namespace lanyx_library::math::ir::resolve {

using diag::SourceResult;

// Delimiters, stretching and forced classes.
SourceResult<void> resolve_lr(const LrElem& elem, Span span, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_mid(const MidElem& elem, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_stretch(const StretchElem& elem, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_class(const ClassElem& elem, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_mathml(const Content& elem, const std::optional<Content>& body, MathResolver& r,
                                  const StyleChain& styles);
// Wraps `body` between fixed delimiters stretched to 110% of it.
SourceResult<void> resolve_delimiters(MathResolver& r, const StyleChain& styles, MathItem body,
                                      std::optional<char32_t> open, std::optional<char32_t> close, Span span);

// Attachments.
SourceResult<void> resolve_attach(const AttachElem& elem, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_scripts(const ScriptsElem& elem, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_limits(const LimitsElem& elem, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_primes(const PrimesElem& elem, Span span, MathResolver& r, const StyleChain& styles);

// Fractions and binomials.
SourceResult<void> resolve_frac(const FracElem& elem, Span span, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_vertical_frac_like(MathResolver& r, const StyleChain& styles, const Content& num,
                                              const std::vector<Content>& denoms, bool binom, Span span);

// Tables.
SourceResult<void> resolve_mat(const MatElem& elem, Span span, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_vec(const VecElem& elem, Span span, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_cases(const CasesElem& elem, Span span, MathResolver& r, const StyleChain& styles);

// Roots, accents, cancel, underline and the under/over delimiters.
SourceResult<void> resolve_root(const RootElem& elem, Span span, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_accent(const AccentElem& elem, Span span, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_cancel(const CancelElem& elem, Span span, MathResolver& r, const StyleChain& styles);
SourceResult<void> resolve_underline(const UnderlineElem& elem, Span span, MathResolver& r, const StyleChain& styles);
// A stretched glyph over or under a body, with an optional annotation on
// its far side; `under` for the bottom delimiters.
SourceResult<void> resolve_underoverspreader(MathResolver& r, const StyleChain& styles, const Content& body,
                                             const std::optional<Content>& annotation, char32_t glyph, bool under,
                                             Span span);

// ---- Shared by the constructs.

// A symbol of one character with `span`, stored in the arenas.
const Content& symbol(MathResolver& r, char32_t c, Span span);
// The lr request: target (ratio, resolved absolute part), 0.1em short fall.
StretchInfo lr_request(const layout::Rel<Length>& size, const StyleChain& styles);
// The absolute part of a relative length at the chain's text size; a
// product that is not finite counts as zero.
Abs resolve_abs(const Length& length, const StyleChain& styles);
// A size, gap or length an element gives, resolved: an error at `span`
// when a part is not finite.
SourceResult<Rel<Abs>> resolve_finite(const layout::Rel<Length>& rel, const StyleChain& styles, Span span,
                                      const char* what);

}  // namespace lanyx_library::math::ir::resolve
