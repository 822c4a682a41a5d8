// The math module and the shared math pieces.
#include "lanyx_library/math/math.hpp"

#include <cmath>

#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/symbol_table.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/math/accent.hpp"
#include "lanyx_library/math/attach.hpp"
#include "lanyx_library/math/cancel.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/frac.hpp"
#include "lanyx_library/math/lr.hpp"
#include "lanyx_library/math/matrix.hpp"
#include "lanyx_library/math/op.hpp"
#include "lanyx_library/math/root.hpp"
#include "lanyx_library/math/style.hpp"
#include "lanyx_library/math/underover.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::math {

using foundations::Value;

// Builds the math module and holds the pieces that math elements share: the capability entry, the
// font family list, and the conversions of math classes and relative lengths to and from script
// values. The module function fills one scope with elements, functions, operators, spacings and
// finally symbols, then moves it into the module. Classes coming from a script are matched against
// a table of accepted names, while classes going out index two parallel name tables by their
// number.
const foundations::CapabilityEntry kMathCaps[1] = {{&foundations::caps::MathMarker, nullptr}};

namespace {
struct ClassName {
  // The value that from_value returns once the name beside it matches.
  MathClass cls;
  // Compared exactly, so upper-case spellings such as "Normal" are not accepted.
  std::string_view name;
  std::string_view docs;
};
// The classes a script may force, in the order their description lists.
constexpr ClassName kAccepted[] = {
    {MathClass::Normal, "normal", "The default class for non-special things."},
    {MathClass::Punctuation, "punctuation", "Punctuation, e.g. a comma."},
    {MathClass::Opening, "opening", "An opening delimiter, e.g. `(`."},
    {MathClass::Closing, "closing", "A closing delimiter, e.g. `)`."},
    {MathClass::Fence, "fence", "A delimiter that is the same on both sides, e.g. `|`."},
    {MathClass::Large, "large",
     "A large operator like `sum`; a single glyph is centred on the math axis and, in display style, "
     "stretched vertically."},
    {MathClass::Relation, "relation", "A relation like `=` or `prec`."},
    {MathClass::Unary, "unary", "A unary operator like `not`."},
    {MathClass::Binary, "binary", "A binary operator like `times`."},
    {MathClass::Vary, "vary", "An operator that can be both unary or binary like `+`."},
};
// Indexed by the number of the class, so the order must follow the enum, and a new class needs an
// entry at the same place here and in kClassDebug. Of the 15 names a script may force only the 10
// in kAccepted; "glyph-part", for one, can be shown but not requested.
constexpr std::string_view kClassNames[] = {"normal",   "alphabetic", "binary", "closing", "diacritic",
                                            "fence",    "glyph-part", "large",  "opening", "punctuation",
                                            "relation", "space",      "unary",  "vary",    "special"};
// Parallel to kClassNames: index 6 is "GlyphPart" here and "glyph-part" there.
constexpr std::string_view kClassDebug[] = {"Normal",   "Alphabetic", "Binary", "Closing", "Diacritic",
                                            "Fence",    "GlyphPart",  "Large",  "Opening", "Punctuation",
                                            "Relation", "Space",      "Unary",  "Vary",    "Special"};
}  // namespace

// An alignment point has no fields, so one instance can stand for all of them; see shared below.
LANYX_ELEMENT_DEFINE(AlignPointElem, LANYX_MATH_NO_FIELDS)
LANYX_ELEMENT_VTABLE(AlignPointElem, .name = "align-point", .title = "Alignment Point",
                     .docs = "A point the rows of an equation align at.", .file = __FILE__,
                     .type_name = "AlignPointElem", .capabilities = kMathCaps);
LANYX_ELEMENT_DEFINE(ClassElem, LANYX_MATH_CLASS_FIELDS)
LANYX_ELEMENT_VTABLE(ClassElem, .name = "class", .title = "Class", .docs = "Forces the use of a certain math class.",
                     .file = __FILE__, .type_name = "ClassElem", .capabilities = kMathCaps);

const Content& AlignPointElem::shared() {
  // Packed on the first call and kept for the rest of the program, so callers may hold on to the
  // reference.
  static const Content shared = AlignPointElem{}.pack();
  return shared;
}

// The wrapper does not show: a script sees the plain relative length inside it.
Value into_value(const MathRel& r) { return into_value(r.v); }
std::string debug_text(const MathRel& r) { return layout::debug_text(r.v); }

// Puts together the families for math text: those of the font set in the styles, or the default
// ones, followed by a separate fallback list.
MathFamilies families(const foundations::StyleChain& styles) {
  // Static because the span built below only views this vector, which has to outlive the call.
  static const std::vector<text::FontFamily> defaults = [] {
    std::vector<text::FontFamily> out;
    for (std::string_view name : {"new computer modern math", "libertinus serif", "twitter color emoji",
                                  "noto color emoji", "apple color emoji", "segoe ui emoji"}) {
      out.push_back(text::FontFamily::with_coverage(name, std::nullopt));
    }
    return out;
  }();
  // An empty chain yields the font that applies when nothing is set. It is read once and kept,
  // since a pointer to it may be taken below.
  static const text::FontList default_list = text::TextElem::font_in(foundations::StyleChain());
  const auto* list = styles.find_as<text::FontList>(text::TextElem::VTABLE, uint8_t(text::TextElem::Field::font));
  if (!list) list = &default_list;
  // Stays empty when fallback is switched off in the styles, so only the chosen families are
  // passed on.
  std::span<const text::FontFamily> fallback;
  if (text::TextElem::fallback_in(styles)) fallback = defaults;
  return MathFamilies(list->families, fallback);
}

namespace {
// The amount has a zero ratio and an em part only, so the space grows with the font size: 1/6 em
// is 2pt at 12pt.
Content spacing(double ems) {
  layout::HElem h;
  h.amount = layout::Spacing::rel(layout::Rel<layout::Length>{layout::Ratio::zero(), layout::Length::ems(ems)});
  return std::move(h).pack();
}
// Needs only the address of the static vtable; no element is created to describe its type.
template <class E>
Value element() {
  return Value::func(foundations::Func::element(&E::VTABLE));
}
}  // namespace

foundations::Module module() {
  foundations::Scope s = foundations::Scope::new_native();
  s.set_category(foundations::DefinitionCategory::Math);
  s.define("equation", element<EquationElem>());
  // This is the general text element, not a math one, made available in the math scope as well.
  s.define("text", element<text::TextElem>());
  s.define("lr", element<LrElem>());
  s.define("mid", element<MidElem>());
  s.define("attach", element<AttachElem>());
  s.define("stretch", element<StretchElem>());
  s.define("scripts", element<ScriptsElem>());
  s.define("limits", element<LimitsElem>());
  s.define("accent", element<AccentElem>());
  s.define("underline", element<UnderlineElem>());
  s.define("overline", element<OverlineElem>());
  s.define("underbrace", element<UnderbraceElem>());
  s.define("overbrace", element<OverbraceElem>());
  s.define("underbracket", element<UnderbracketElem>());
  s.define("overbracket", element<OverbracketElem>());
  s.define("underparen", element<UnderparenElem>());
  s.define("overparen", element<OverparenElem>());
  s.define("undershell", element<UndershellElem>());
  s.define("overshell", element<OvershellElem>());
  s.define("cancel", element<CancelElem>());
  s.define("frac", element<FracElem>());
  s.define("binom", element<BinomElem>());
  s.define("vec", element<VecElem>());
  s.define("mat", element<MatElem>());
  s.define("cases", element<CasesElem>());
  s.define("root", element<RootElem>());
  s.define("class", element<ClassElem>());
  s.define("op", element<OpElem>());
  s.define("primes", element<PrimesElem>());
  // These functions carry their own names, so the pointer is enough, unlike the elements above
  // that are named one by one.
  for (const foundations::NativeFuncData* f :
       {&kAbs, &kNorm, &kRound, &kSqrt, &kUpright, &kBold, &kItalic, &kSerif, &kSans, &kScr, &kCal, &kFrak, &kMono,
        &kBb, &kDisplay, &kInline, &kScript, &kSscript}) {
    s.define(f);
  }
  op::define(s);
  // Measured in eighteenths of an em, the first three are 3, 4 and 5: at 18pt they give 3pt, 4pt
  // and 5pt, while quad gives 18pt and wide 36pt.
  s.define("thin", Value::content(spacing(1.0 / 6.0)));
  s.define("med", Value::content(spacing(2.0 / 9.0)));
  s.define("thick", Value::content(spacing(5.0 / 18.0)));
  s.define("quad", Value::content(spacing(1.0)));
  s.define("wide", Value::content(spacing(2.0)));
  // The symbols join the same scope after everything else has been defined, so they are used
  // without a prefix of their own.
  extend_scope_from_symbol_module(s, foundations::sym_table());
  return foundations::Module(foundations::Str("math"), std::move(s));
}

}  // namespace lanyx_library::math

namespace lanyx_utils::math_class {
// Returns the lower-case script spelling. The class number is the index, which ties this to the
// order of the table.
lanyx_library::foundations::Value into_value(MathClass v) {
  return lanyx_library::foundations::Value::str(
      lanyx_library::foundations::Str(lanyx_library::math::kClassNames[size_t(v)]));
}
std::string debug_text(MathClass v) { return std::string(lanyx_library::math::kClassDebug[size_t(v)]); }
}  // namespace lanyx_utils::math_class

namespace lanyx_library::foundations {

CastInfo Cast<math::MathRel>::input() { return Cast<layout::Rel<layout::Length>>::input(); }
// Passes the question on without looking at finiteness, so a value can be castable and still be
// refused by from_value.
bool Cast<math::MathRel>::castable(const Value& v) { return Cast<layout::Rel<layout::Length>>::castable(v); }
HintedResult<math::MathRel> Cast<math::MathRel>::from_value(Value v) {
  auto r = Cast<layout::Rel<layout::Length>>::from_value(std::move(v));
  if (!r) return std::move(r).error();
  // A relative length has three parts: ratio, absolute length and em. An infinity or NaN in any
  // one of them is turned into an error here, so code that receives a MathRel from this cast need
  // not test for it.
  if (!std::isfinite(r->rel.get()) || !std::isfinite(r->abs.abs.to_pt()) || !std::isfinite(r->abs.em.get())) {
    return HintedString("the relative length must be finite");
  }
  return math::MathRel{*r};
}

// The union lists the names in table order, each with its own description, so a new row in
// kAccepted shows up here by itself.
CastInfo Cast<math::MathClass>::input() {
  std::vector<CastInfo> list;
  for (const auto& c : math::kAccepted) list.push_back(CastInfo::value(Value::str(Str(c.name)), c.docs));
  return CastInfo::union_of(std::move(list));
}
// Walks the same table as from_value, which keeps the two answers in agreement.
bool Cast<math::MathClass>::castable(const Value& v) {
  if (!v.is(Kind::Str)) return false;
  for (const auto& c : math::kAccepted) {
    if (v.as_str().view() == c.name) return true;
  }
  return false;
}
HintedResult<math::MathClass> Cast<math::MathClass>::from_value(Value v) {
  if (v.is(Kind::Str)) {
    for (const auto& c : math::kAccepted) {
      if (v.as_str().view() == c.name) return c.cls;
    }
  }
  // Reached by values that are no string and by unknown names alike. "alphabetic" ends here too,
  // although kClassNames contains it.
  return error(v);
}

}  // namespace lanyx_library::foundations
