// Left-right delimiters and the wrapper functions.
#include "lanyx_library/math/lr.hpp"

#include <algorithm>
#include <array>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

using foundations::CastInfo;
using foundations::NativeParam;
using foundations::Str;
namespace native = foundations::native;
using RelLength = MathRel;

namespace {
// The size, then every positional argument: the first is the body, each
// further one follows a comma.
diag::SourceResult<Content> construct_lr(Engine&, foundations::Args& args) {
  // The size is taken by name before the positional arguments are collected. A failure in either
  // ends the construction with that error.
  auto size = args.named<RelLength>("size");
  if (!size) return std::move(size).error();
  auto parts = args.all<Content>();
  if (!parts) return std::move(parts).error();
  LrElem lr;
  // Without positional arguments the body stays as the element creates it. For a, b and c the loop
  // starts at the second part and puts a comma before each further one, giving a , b , c with no
  // comma at the end.
  if (!parts->empty()) {
    lr.body = (*parts)[0];
    for (size_t i = 1; i < parts->size(); ++i) {
      lr.body = foundations::content::add(std::move(lr.body), foundations::leaf::symbol(Str(",")));
      lr.body = foundations::content::add(std::move(lr.body), (*parts)[i]);
    }
  }
  // There are two layers here: the outer result was checked above, the inner optional tells
  // whether a size was given. Leaving the field unset lets the current value of `lr.size` apply.
  if (*size) lr.size.set(**size);
  return std::move(lr).pack();
}
}  // namespace

// The element names its own constructor because it accepts any number of positional arguments and
// joins them into one body.
LANYX_ELEMENT_DEFINE(LrElem, LANYX_MATH_LR_FIELDS)
LANYX_ELEMENT_VTABLE(LrElem, .name = "lr", .title = "Left/Right",
                     .docs = "Scales delimiters to the height of the content between them.", .file = __FILE__,
                     .type_name = "LrElem", .construct = &construct_lr, .capabilities = kMathCaps);
// No constructor is named here, in contrast to the element above, since there is no argument list
// to join.
LANYX_ELEMENT_DEFINE(MidElem, LANYX_MATH_MID_FIELDS)
LANYX_ELEMENT_VTABLE(MidElem, .name = "mid", .title = "Mid",
                     .docs = "Scales delimiters vertically to the nearest surrounding `lr` group.", .file = __FILE__,
                     .type_name = "MidElem", .capabilities = kMathCaps);

// The common path of the named functions and the generated wrappers: the body is placed between
// two symbols and the whole becomes an ordinary left-right element. Passing no size leaves the
// field unset, just as in construct_lr.
Content delimited(Content body, char32_t left, char32_t right, std::optional<RelLength> size) {
  // Must be read before the body is moved into the sequence below.
  auto span = body.span();
  LrElem lr;
  lr.body =
      foundations::content::sequence({foundations::leaf::symbol(Str(foundations::str::encode(left))), std::move(body),
                                      foundations::leaf::symbol(Str(foundations::str::encode(right)))});
  if (size) lr.size.set(*size);
  Content out = std::move(lr).pack();
  // The new element takes over the body's location if it has none yet, so messages about it can
  // point at the wrapped expression.
  out.set_span_if_detached(span);
  return out;
}

namespace {
// Pairs the left and right floor brackets. The lookup at the end of the file returns this function
// for U+230A instead of a generated wrapper.
Content floor(std::optional<RelLength> size, Content body) {
  return delimited(std::move(body), U'\u230A', U'\u230B', size);
}
Content ceil(std::optional<RelLength> size, Content body) {
  return delimited(std::move(body), U'\u2308', U'\u2309', size);
}
// Combines the left bracket of floor with the right bracket of ceil. Its left bracket is thus the
// same as floor's, so a lookup by left bracket finds floor and never this function.
Content round(std::optional<RelLength> size, Content body) {
  return delimited(std::move(body), U'\u230A', U'\u2309', size);
}
// Uses the same bar on both sides, like the generated wrapper kLr28. A lookup of the bar returns
// that wrapper, so this function is reached by name.
Content abs(std::optional<RelLength> size, Content body) { return delimited(std::move(body), U'|', U'|', size); }
// Uses U+2016 on both sides, as kLr29 does; the lookup by character returns that wrapper and not
// this function.
Content norm(std::optional<RelLength> size, Content body) {
  return delimited(std::move(body), U'\u2016', U'\u2016', size);
}

constexpr char kSizeDocs[] =
    "The size of the brackets, relative to the height of the wrapped content. Defaults to "
    "the current value of `lr.size`.";
// The text in `what` is joined with its neighbours as adjacent string literals, so it must itself
// be a literal: "floor" becomes "The expression to floor." The entries stand in the order of the
// function parameters, size first and body second.
#define LANYX_LR_PARAMS(id, what)                                 \
  constexpr NativeParam id[] = {native::named("size", kSizeDocs), \
                                native::required("body", "The expression to " what ".")};
LANYX_LR_PARAMS(kFloorParams, "floor")
LANYX_LR_PARAMS(kCeilParams, "ceil")
LANYX_LR_PARAMS(kRoundParams, "round")
LANYX_LR_PARAMS(kAbsParams, "take the absolute value of")
LANYX_LR_PARAMS(kNormParams, "take the norm of")
#undef LANYX_LR_PARAMS
CastInfo content_type() { return CastInfo::type(foundations::types::kContent); }
}  // namespace

LANYX_NATIVE(kFloor, floor, kFloorParams, .file = "math/lr", .name = "floor", .title = "Floor",
             .docs = "Floors an expression.\n\n$ floor(x/2) $", .qualified_name = "floor",
             .build_returns = content_type);
LANYX_NATIVE(kCeil, ceil, kCeilParams, .file = "math/lr", .name = "ceil", .title = "Ceil",
             .docs = "Ceils an expression.\n\n$ ceil(x/2) $", .qualified_name = "ceil", .build_returns = content_type);
LANYX_NATIVE(kRound, round, kRoundParams, .file = "math/lr", .name = "round", .title = "Round",
             .docs = "Rounds an expression.\n\n$ round(x/2) $", .qualified_name = "round",
             .build_returns = content_type);
LANYX_NATIVE(kAbs, abs, kAbsParams, .file = "math/lr", .name = "abs", .title = "Abs",
             .docs = "Takes the absolute value of an expression.\n\n$ abs(x/2) $", .qualified_name = "abs",
             .build_returns = content_type);
LANYX_NATIVE(kNorm, norm, kNormParams, .file = "math/lr", .name = "norm", .title = "Norm",
             .docs = "Takes the norm of an expression.\n\n$ norm(x/2) $", .qualified_name = "norm",
             .build_returns = content_type);

namespace {
// The generated wrapper of one bracket pair.
template <uint32_t Left, uint32_t Right>
Content wrap(std::optional<RelLength> size, Content body) {
  // The brackets are template arguments, so each pair gets a plain function of its own that needs
  // no stored state to know its characters.
  return delimited(std::move(body), char32_t(Left), char32_t(Right), size);
}
// Shared by all generated wrappers, whose parameters are the same; only the brackets differ.
constexpr NativeParam kWrapParams[] = {native::named("size", kSizeDocs),
                                       native::required("body", "The expression to wrap.")};

// The digits are pasted behind 0x, so 27E8 turns into 0x27E8. The glyphs are given a second time
// as literals because they feed only the title and docs; both spellings must name the same
// character. The parentheses around wrap keep the comma between its template arguments from
// splitting the macro argument.
#define LANYX_LR_FN(id, l, r, lt, rt)                                                                     \
  LANYX_NATIVE(id, (wrap<0x##l, 0x##r>), kWrapParams, .name = "(..) => ..", .title = lt rt " Left/Right", \
               .docs = "Wraps an expression in " lt rt ".", .build_returns = content_type);
// A new pair needs a line here and a row in kRows, or the lookup will not find it.
LANYX_LR_FN(kLr0, 0028, 0029, "(", ")")
LANYX_LR_FN(kLr1, 27EE, 27EF, "\u27EE", "\u27EF")
LANYX_LR_FN(kLr2, 2987, 2988, "\u2987", "\u2988")
LANYX_LR_FN(kLr3, 2985, 2986, "\u2985", "\u2986")
LANYX_LR_FN(kLr4, 2993, 2994, "\u2993", "\u2994")
LANYX_LR_FN(kLr5, 2995, 2996, "\u2995", "\u2996")
LANYX_LR_FN(kLr6, 007B, 007D, "{", "}")
LANYX_LR_FN(kLr7, 2983, 2984, "\u2983", "\u2984")
LANYX_LR_FN(kLr8, 005B, 005D, "[", "]")
LANYX_LR_FN(kLr9, 298D, 2990, "\u298D", "\u2990")
LANYX_LR_FN(kLr10, 298F, 298E, "\u298F", "\u298E")
LANYX_LR_FN(kLr11, 27E6, 27E7, "\u27E6", "\u27E7")
LANYX_LR_FN(kLr12, 298B, 298C, "\u298B", "\u298C")
LANYX_LR_FN(kLr13, 2772, 2773, "\u2772", "\u2773")
LANYX_LR_FN(kLr14, 27EC, 27ED, "\u27EC", "\u27ED")
LANYX_LR_FN(kLr15, 2997, 2998, "\u2997", "\u2998")
LANYX_LR_FN(kLr16, 27C5, 27C6, "\u27C5", "\u27C6")
LANYX_LR_FN(kLr17, 23B0, 23B1, "\u23B0", "\u23B1")
LANYX_LR_FN(kLr18, 23B1, 23B0, "\u23B1", "\u23B0")
LANYX_LR_FN(kLr19, 29D8, 29D9, "\u29D8", "\u29D9")
LANYX_LR_FN(kLr20, 29DA, 29DB, "\u29DA", "\u29DB")
LANYX_LR_FN(kLr21, 27E8, 27E9, "\u27E8", "\u27E9")
LANYX_LR_FN(kLr22, 29FC, 29FD, "\u29FC", "\u29FD")
LANYX_LR_FN(kLr23, 2991, 2992, "\u2991", "\u2992")
LANYX_LR_FN(kLr24, 2989, 298A, "\u2989", "\u298A")
LANYX_LR_FN(kLr25, 27EA, 27EB, "\u27EA", "\u27EB")
LANYX_LR_FN(kLr26, 231C, 231D, "\u231C", "\u231D")
LANYX_LR_FN(kLr27, 231E, 231F, "\u231E", "\u231F")
LANYX_LR_FN(kLr28, 007C, 007C, "|", "|")
LANYX_LR_FN(kLr29, 2016, 2016, "\u2016", "\u2016")
LANYX_LR_FN(kLr30, 2980, 2980, "\u2980", "\u2980")
LANYX_LR_FN(kLr31, 2999, 2999, "\u2999", "\u2999")
LANYX_LR_FN(kLr32, 299A, 299A, "\u299A", "\u299A")
#undef LANYX_LR_FN

struct Wrapper {
  // The search key. The right bracket is not kept, since the function already carries it.
  char32_t left;
  // Points at one of the static definitions above, so the table owns nothing.
  const foundations::NativeFuncData* func;
};
// Keyed by the left bracket; the 33 left brackets are all different.
constexpr Wrapper kRows[] = {
    {U'\u0028', &kLr0},  {U'\u27EE', &kLr1},  {U'\u2987', &kLr2},  {U'\u2985', &kLr3},  {U'\u2993', &kLr4},
    {U'\u2995', &kLr5},  {U'\u007B', &kLr6},  {U'\u2983', &kLr7},  {U'\u005B', &kLr8},  {U'\u298D', &kLr9},
    {U'\u298F', &kLr10}, {U'\u27E6', &kLr11}, {U'\u298B', &kLr12}, {U'\u2772', &kLr13}, {U'\u27EC', &kLr14},
    {U'\u2997', &kLr15}, {U'\u27C5', &kLr16}, {U'\u23B0', &kLr17}, {U'\u23B1', &kLr18}, {U'\u29D8', &kLr19},
    {U'\u29DA', &kLr20}, {U'\u27E8', &kLr21}, {U'\u29FC', &kLr22}, {U'\u2991', &kLr23}, {U'\u2989', &kLr24},
    {U'\u27EA', &kLr25}, {U'\u231C', &kLr26}, {U'\u231E', &kLr27}, {U'\u007C', &kLr28}, {U'\u2016', &kLr29},
    {U'\u2980', &kLr30}, {U'\u2999', &kLr31}, {U'\u299A', &kLr32}};
// The rows sorted by the left bracket, for a binary search.
constexpr auto kFuncs = [] {
  // The copy goes into a std::array because a lambda cannot return a built-in array. Sorting runs
  // at compile time and lets kRows stay in the order of the wrapper numbers.
  std::array<Wrapper, std::size(kRows)> out{};
  std::copy(std::begin(kRows), std::end(kRows), out.begin());
  std::sort(out.begin(), out.end(), [](const Wrapper& a, const Wrapper& b) { return a.left < b.left; });
  return out;
}();
// After sorting, equal keys are neighbours, so comparing adjacent rows finds any duplicate. One
// would break the build here; otherwise the binary search would reach only one of the two.
static_assert(std::adjacent_find(kFuncs.begin(), kFuncs.end(),
                                 [](const Wrapper& a, const Wrapper& b) { return a.left == b.left; }) == kFuncs.end());
}  // namespace

// Finds the function for a text that consists of one left bracket. Empty text, longer text and
// characters without a wrapper all give nothing instead of an error.
std::optional<foundations::Func> get_lr_wrapper_func(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t pos = 0;
  char32_t c = foundations::str::next_char(text, pos);
  // Decoding moved the position past the first character, so anything left over means more than
  // one: "((" stops at 1 of 2 and is turned down.
  if (pos != text.size()) return std::nullopt;
  // The ceil and floor brackets have no rows in the table and are answered here by the named
  // functions.
  if (c == U'\u2308') return foundations::Func::native(&kCeil);
  if (c == U'\u230A') return foundations::Func::native(&kFloor);
  auto it =
      std::lower_bound(kFuncs.begin(), kFuncs.end(), c, [](const Wrapper& w, char32_t key) { return w.left < key; });
  // The search yields the first row whose key is not smaller, which may be the end or a larger
  // key. A closing parenthesis, U+0029, lands on the row of U+005B, so the key must be compared
  // once more.
  if (it != kFuncs.end() && it->left == c) return foundations::Func::native(it->func);
  return std::nullopt;
}

}  // namespace lanyx_library::math
