// The math style functions and size rules.
#include "lanyx_library/math/style.hpp"

#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/math/equation.hpp"

namespace lanyx_library::math {

using foundations::CastInfo;
using foundations::Content;
using foundations::NativeParam;
using foundations::StyleChain;
using foundations::Styles;
namespace native = foundations::native;

// Provides the math style functions and the rules that pick the size of nested parts. Each style
// function wraps its body in a small style map that sets properties of EquationElem, and changes
// nothing in the body itself. The numerator and superscript rules read the current size from a
// style chain and return a map with the next one. The native definitions at the end bind the
// functions to their script names, parameters and search keywords.
std::string debug_text(MathSize v) {
  constexpr std::string_view names[] = {"ScriptScript", "Script", "Text", "Display"};
  return std::string(names[size_t(v)]);
}
// The enum value is used directly as an index, so the names must stay in the order of the
// enumerators. A new variant needs its name added at the same position, or the lookup reads past
// the array.
std::string debug_text(AlphabetVariant v) {
  constexpr std::string_view names[] = {"Plain",        "Fraktur",  "SansSerif", "Monospace",
                                        "DoubleStruck", "Chancery", "Roundhand"};
  return std::string(names[size_t(v)]);
}

namespace {
// A map holding the size and nothing else, so applying it leaves variant, weight and cramping as
// they were.
Styles size_style(MathSize size) {
  Styles out;
  EquationElem::set_size(out, size);
  return out;
}
}  // namespace

// Steps down one size per fraction level and stops at the smallest. Nested fractions starting in
// Display thus go through Text, Script and ScriptScript, and stay there.
Styles style_for_numerator(const StyleChain& styles) {
  switch (EquationElem::size_in(styles)) {
    case MathSize::Display:
      return size_style(MathSize::Text);
    case MathSize::Text:
      return size_style(MathSize::Script);
    // Script and ScriptScript both land here, which is what ends the descent.
    default:
      return size_style(MathSize::ScriptScript);
  }
}
// Differs from the numerator rule in that Display skips Text: an exponent in Display is already
// Script, where a numerator would be Text. The comparison relies on MathSize being ordered from
// smallest to largest.
Styles style_for_superscript(const StyleChain& styles) {
  MathSize size = EquationElem::size_in(styles);
  return size_style(size >= MathSize::Text ? MathSize::Script : MathSize::ScriptScript);
}

namespace {
// Takes a plain function pointer, so the lambdas passed in cannot capture. That is enough for the
// fixed switches below; `variant` and `sized` need a value from their caller and build their maps
// themselves.
Content with(Content body, void (*apply)(Styles&)) {
  Styles s;
  apply(s);
  return foundations::content::styled_with_map(std::move(body), std::move(s));
}
// Sets the alphabet alone. Weight and slant are separate properties, so `bold(frak(x))` asks for a
// letter that is both bold and Fraktur.
Content variant(Content body, AlphabetVariant v) {
  Styles s;
  EquationElem::set_variant(s, v);
  return foundations::content::styled_with_map(std::move(body), std::move(s));
}
// Applies two maps, the size inside and the cramping outside. Cramping is written even when it is
// false, so `display(x)` within a cramped context states its own value and does not simply
// inherit.
Content sized(Content body, MathSize size, bool cramped) {
  Content inner = foundations::content::styled_with_map(std::move(body), size_style(size));
  Styles c;
  EquationElem::set_cramped(c, cramped);
  return foundations::content::styled_with_map(std::move(inner), std::move(c));
}

// Shares one property with `italic` below: this one writes false, that one true.
Content upright(Content body) {
  return with(std::move(body), [](Styles& s) { EquationElem::set_italic(s, false); });
}
Content bold(Content body) {
  return with(std::move(body), [](Styles& s) { EquationElem::set_bold(s, true); });
}
Content italic(Content body) {
  return with(std::move(body), [](Styles& s) { EquationElem::set_italic(s, true); });
}
// Serif is the Plain variant, so this function serves to return to the default alphabet inside
// content set in another one.
Content serif(Content body) { return variant(std::move(body), AlphabetVariant::Plain); }
Content sans(Content body) { return variant(std::move(body), AlphabetVariant::SansSerif); }
Content scr(Content body) { return variant(std::move(body), AlphabetVariant::Roundhand); }
Content cal(Content body) { return variant(std::move(body), AlphabetVariant::Chancery); }
Content frak(Content body) { return variant(std::move(body), AlphabetVariant::Fraktur); }
Content mono(Content body) { return variant(std::move(body), AlphabetVariant::Monospace); }
Content bb(Content body) { return variant(std::move(body), AlphabetVariant::DoubleStruck); }
Content display(Content body, bool cramped) { return sized(std::move(body), MathSize::Display, cramped); }
// The trailing underscore is there because `inline` is a C++ keyword; scripts see the name without
// it.
Content inline_(Content body, bool cramped) { return sized(std::move(body), MathSize::Text, cramped); }
Content script(Content body, bool cramped) { return sized(std::move(body), MathSize::Script, cramped); }
Content sscript(Content body, bool cramped) { return sized(std::move(body), MathSize::ScriptScript, cramped); }

constexpr char kCrampedDocs[] =
    "Whether to impose a height restriction for exponents, like regular sub- and superscripts do.";
constexpr NativeParam kStyleParams[] = {native::required("body", "The content to style.")};
// The two size parameter lists differ in the default of `cramped`: false here, for display and
// inline, and true in the next one, for the script sizes.
constexpr NativeParam kUncrampedParams[] = {
    native::required("body", "The content to size."),
    native::named("cramped", kCrampedDocs, [] { return foundations::Value::boolean(false); })};
constexpr NativeParam kCrampedParams[] = {
    native::required("body", "The content to size."),
    native::named("cramped", kCrampedDocs, [] { return foundations::Value::boolean(true); })};
CastInfo content_type() { return CastInfo::type(foundations::types::kContent); }

// Extra search terms, mostly the matching LaTeX command names. They are named arrays because the
// definitions below refer to them by name.
constexpr std::string_view kUprightKeys[] = {"mathup"};
constexpr std::string_view kBoldKeys[] = {"mathbf"};
constexpr std::string_view kItalicKeys[] = {"mathit"};
constexpr std::string_view kSerifKeys[] = {"mathrm"};
constexpr std::string_view kSansKeys[] = {"mathsf"};
constexpr std::string_view kScrKeys[] = {"mathscr", "roundhand"};
constexpr std::string_view kCalKeys[] = {"mathcal", "chancery"};
constexpr std::string_view kFrakKeys[] = {"mathfrak"};
constexpr std::string_view kMonoKeys[] = {"mathtt"};
constexpr std::string_view kBbKeys[] = {"mathbb"};
constexpr std::string_view kDisplayKeys[] = {"displaystyle"};
constexpr std::string_view kInlineKeys[] = {"textstyle"};
constexpr std::string_view kScriptKeys[] = {"scriptstyle"};
constexpr std::string_view kSscriptKeys[] = {"scriptscriptstyle"};
}  // namespace

// Fixes what the style functions have in common: the file, the return type, and a qualified name
// equal to the script name. `id` is the C++ constant, `fn` the function above and `script` the
// name seen in scripts.
#define LANYX_MATH_STYLE(id, fn, params, script, caption, keys, doc)                                                  \
  LANYX_NATIVE(id, fn, params, .file = "math/style", .name = script, .title = caption, .docs = doc, .keywords = keys, \
               .qualified_name = script, .build_returns = content_type)

LANYX_MATH_STYLE(kUpright, upright, kStyleParams, "upright", "Upright", kUprightKeys,
                 "Upright (non-italic) font style in math.");
LANYX_MATH_STYLE(kBold, bold, kStyleParams, "bold", "Bold", kBoldKeys, "Bold font style in math.");
LANYX_MATH_STYLE(
    kItalic, italic, kStyleParams, "italic", "Italic", kItalicKeys,
    "Italic font style in math. This is already the default for roman letters and lower-case Greek letters.");
LANYX_MATH_STYLE(kSerif, serif, kStyleParams, "serif", "Serif", kSerifKeys,
                 "Serif (roman) font style in math. This is already the default.");
LANYX_MATH_STYLE(kSans, sans, kStyleParams, "sans", "Sans Serif", kSansKeys, "Sans-serif font style in math.");
LANYX_MATH_STYLE(kScr, scr, kStyleParams, "scr", "Script Style", kScrKeys,
                 "Script (roundhand) font style in math, selected through a variation sequence or a stylistic set.");
LANYX_MATH_STYLE(kCal, cal, kStyleParams, "cal", "Calligraphic", kCalKeys,
                 "Calligraphic (chancery) font style in math, the usual calligraphic form of most math fonts.");
LANYX_MATH_STYLE(kFrak, frak, kStyleParams, "frak", "Fraktur", kFrakKeys, "Fraktur font style in math.");
LANYX_MATH_STYLE(kMono, mono, kStyleParams, "mono", "Monospace", kMonoKeys, "Monospace font style in math.");
LANYX_MATH_STYLE(kBb, bb, kStyleParams, "bb", "Blackboard Bold", kBbKeys,
                 "Blackboard bold (double-struck) font style in math. Upper-case Latin letters also exist as symbols "
                 "such as `NN` and `RR`.");
// From here on the parameter lists include `cramped`, and must, since these functions take it as a
// second argument.
LANYX_MATH_STYLE(kDisplay, display, kUncrampedParams, "display", "Display Size", kDisplayKeys,
                 "Forced display style in math. This is the normal size for block equations.");
LANYX_MATH_STYLE(kInline, inline_, kUncrampedParams, "inline", "Inline Size", kInlineKeys,
                 "Forced inline (text) style in math. This is the normal size for inline equations.");
LANYX_MATH_STYLE(kScript, script, kCrampedParams, "script", "Script Size", kScriptKeys,
                 "Forced script style in math. This is the smaller size used in powers or sub- or superscripts.");
LANYX_MATH_STYLE(kSscript, sscript, kCrampedParams, "sscript", "Script-Script Size", kSscriptKeys,
                 "Forced second script style in math. This is the smallest size, used in second-level sub- and "
                 "superscripts (script of the script).");

#undef LANYX_MATH_STYLE

}  // namespace lanyx_library::math
