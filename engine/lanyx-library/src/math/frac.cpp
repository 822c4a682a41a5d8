// Fractions and binomials.
#include "lanyx_library/math/frac.hpp"

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/math/math.hpp"

namespace lanyx_library::math {

namespace {
// Indexed by the numeric value of FracStyle and converted back from index to style in from_value,
// so the order must follow the enum.
constexpr std::string_view kFracStyleNames[] = {"vertical", "skewed", "horizontal"};
}

foundations::Value into_value(FracStyle v) {
  return foundations::Value::str(foundations::Str(kFracStyleNames[size_t(v)]));
}
std::string debug_text(FracStyle v) {
  // Indexed in the same way as kFracStyleNames, so a new style needs an entry in both arrays.
  constexpr std::string_view names[] = {"Vertical", "Skewed", "Horizontal"};
  return std::string(names[size_t(v)]);
}

namespace {
// The deparenthesized flags are fed separately after hash_fields. They go in as settable fields
// and not through their getters, so styles play no part in the hash.
lanyx_utils::u128 hash_frac(const foundations::content_detail::Header* box) {
  const auto& f = static_cast<const foundations::content_detail::Inner<FracElem>*>(box)->payload;
  lanyx_utils::hash::StableHasher hasher;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(hasher);
  FracElem::hash_fields(f, sink);
  lanyx_utils::hash::feed(sink, f.num_deparenthesized);
  lanyx_utils::hash::feed(sink, f.denom_deparenthesized);
  return hasher.finish128();
}
std::string debug_frac(const Content& c, bool pretty) {
  using foundations::debug_text;
  const auto& f = c.payload<FracElem>();
  std::vector<std::pair<std::string_view, std::string>> fields = {{"num", debug_text(f.num)},
                                                                  {"denom", debug_text(f.denom)}};
  // The style and the two flags appear only when set on the element itself; numerator and
  // denominator are always shown.
  if (f.style.local()) fields.push_back({"style", debug_text(*f.style.local())});
  if (auto v = f.num_deparenthesized.local()) fields.push_back({"num_deparenthesized", debug_text(*v)});
  if (auto v = f.denom_deparenthesized.local()) fields.push_back({"denom_deparenthesized", debug_text(*v)});
  return foundations::elem_impl::debug_struct("FracElem", fields, pretty);
}
// The upper index, then every remaining positional argument, whatever its
// value, displayed as content; at least one is needed.
diag::SourceResult<Content> construct_binom(Engine&, foundations::Args& args) {
  // Must come before all(), which would otherwise take the upper index along with the rest. For
  // arguments 5, 2, 3 the upper is 5 and the lower list is 2, 3.
  auto upper = args.expect<Content>("upper");
  if (!upper) return std::move(upper).error();
  auto rest = args.all<foundations::Value>();
  if (!rest) return std::move(rest).error();
  if (rest->empty()) {
    // The error points at the whole argument list, as there is no argument to point at.
    return diag::Diagnostics{diag::SourceDiagnostic::error(args.span, "missing argument: lower")};
  }
  BinomElem e;
  e.upper = std::move(*upper);
  for (foundations::Value& v : *rest) e.lower.push_back(std::move(v).display());
  return std::move(e).pack();
}

// A value set on the element wins over the styles, even if it is false. Otherwise the style chain
// is asked, with false as the default. The property id must belong to the same flag as own.
bool flag_in(const foundations::Settable<bool>& own, uint8_t property, const foundations::StyleChain& styles) {
  if (auto v = own.local()) return *v;
  return styles.get_cloned(FracElem::VTABLE, property, false);
}
}  // namespace

bool FracElem::get_num_deparenthesized(const foundations::StyleChain& styles) const {
  return flag_in(num_deparenthesized, kNumDeparenthesizedProperty, styles);
}
bool FracElem::get_denom_deparenthesized(const foundations::StyleChain& styles) const {
  return flag_in(denom_deparenthesized, kDenomDeparenthesizedProperty, styles);
}

LANYX_ELEMENT_DEFINE(FracElem, LANYX_MATH_FRAC_FIELDS)
LANYX_ELEMENT_VTABLE(FracElem, .name = "frac", .title = "Fraction", .docs = "A mathematical fraction.",
                     .file = __FILE__, .type_name = "FracElem", .capabilities = kMathCaps, .hash = &hash_frac,
                     .debug = &debug_frac);
// Registers construct_binom, which gathers a variable number of lower arguments into one list.
LANYX_ELEMENT_DEFINE(BinomElem, LANYX_MATH_BINOM_FIELDS)
LANYX_ELEMENT_VTABLE(BinomElem, .name = "binom", .title = "Binomial", .docs = "A binomial expression.",
                     .file = __FILE__, .type_name = "BinomElem", .construct = &construct_binom,
                     .capabilities = kMathCaps);

}  // namespace lanyx_library::math

namespace lanyx_library::foundations {

namespace {
CastInfo str_value(const char* s, std::string_view docs) { return CastInfo::value(Value::str(Str(s)), docs); }
}  // namespace

// The three strings repeat kFracStyleNames, which castable checks against, so the two lists have
// to change together.
CastInfo Cast<math::FracStyle>::input() {
  return str_value("vertical", "Stacked numerator and denominator with a bar.") +
         str_value("skewed", "Numerator and denominator separated by a slash.") +
         str_value("horizontal", "Numerator and denominator placed inline and parentheses are not\nabsorbed.");
}
bool Cast<math::FracStyle>::castable(const Value& v) {
  // The kind is tested before as_str is called, so other kinds never reach the string access.
  if (!v.is(Kind::Str)) return false;
  for (auto n : math::kFracStyleNames) {
    if (v.as_str().view() == n) return true;
  }
  return false;
}
HintedResult<math::FracStyle> Cast<math::FracStyle>::from_value(Value v) {
  if (!castable(v)) return error(v);
  // Turns the position of the name into the style: "skewed" is found at index 1 and gives
  // FracStyle(1). The bound 3 is the length of kFracStyleNames and must grow with it.
  for (size_t i = 0; i < 3; ++i) {
    if (v.as_str().view() == math::kFracStyleNames[i]) return math::FracStyle(i);
  }
  // Not reached while castable compares with the same names, but the function needs a result on
  // this path.
  return error(v);
}

}  // namespace lanyx_library::foundations
