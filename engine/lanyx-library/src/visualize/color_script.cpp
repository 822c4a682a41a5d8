// The colour functions of the scripting language: the eight constructors with
// their component casts, the colour methods, mixing, spot colorants with
// their `tint`, the `color` type's scope and the `map` module.
#include "lanyx_library/visualize/color_script.hpp"

#include "lanyx_library/foundations/native.hpp"

namespace lanyx_library::visualize {
namespace {

using foundations::Array;
using foundations::Args;
using foundations::CastInfo;
using foundations::Func;
using foundations::Kind;
using foundations::NativeParam;
using foundations::Smart;
using foundations::Spanned;
using lanyx_utils::Str;
using foundations::Value;
using foundations::types::kColor;
using foundations::types::kFloat;
using foundations::types::kInt;
using foundations::types::kRatio;
using foundations::types::kSpot;
using diag::Diagnostics;
namespace native = foundations::native;

// Divisor that takes an `Angle` from radians to degrees; `plain` below uses it for hue arguments.
constexpr double kRadPerDeg = Angle::kRadPerDeg;

// Component wrappers: each gives its argument the accepted input and range.
struct Component {  // 0..255 or 0%..100%, held as a fraction
  // The integer 51 and the ratio 20% are both stored as 0.2, so code after the cast need not know
  // which form was written.
  double v;
};
struct RatioComponent {  // 0%..100% only
  double v;
};
struct ChromaComponent {  // any number, or a ratio where 100% is 0.4
  double v;
};
struct Weight {
  double v;
};

}  // namespace
}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

using visualize::ChromaComponent;
using visualize::Component;
using visualize::RatioComponent;
using visualize::Weight;

namespace {

// Reads `v` as a ratio without looking at its kind, so callers test for `Kind::Ratio` first. Both
// ends are accepted, and the test is written positively so that a NaN fails it and takes the error
// path.
HintedResult<double> unit_ratio(const Value& v) {
  double r = v.as_ratio().get();
  if (r >= 0.0 && r <= 1.0) return r;
  return HintedString("ratio must be between 0% and 100%");
}

CastInfo int_or_ratio() { return CastInfo::type(types::kInt) + CastInfo::type(types::kRatio); }
// Used by the chroma and weight casts, which also take integers and widen them to double.
CastInfo float_or_ratio() { return CastInfo::type(types::kFloat) + CastInfo::type(types::kRatio); }

// Ends in a comma and a space because the two space casts finish the list differently: one adds
// "or `color.hsv`", the other also offers a spot colorant.
constexpr std::string_view kSpaceChoices =
    "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, ";

}  // namespace

// Integers and ratios are brought to one scale here. A float such as 0.5 matches neither kind and
// gets the error built from `input()`.
template <>
struct Cast<Component> {
  static CastInfo input() { return int_or_ratio(); }
  // Looks at the kind alone: the integer 300 passes here and is refused later by `from_value`.
  static bool castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Ratio); }
  static HintedResult<Component> from_value(Value v) {
    if (v.is(Kind::Int)) {
      int64_t n = v.as_int();
      // The range is tested on the integer, before the division, so the stored fraction lies in
      // 0..1 with 0 and 255 mapping exactly to its ends.
      if (n < 0 || n > 255) return HintedString("number must be between 0 and 255");
      return Component{double(n) / 255.0};
    }
    if (v.is(Kind::Ratio)) {
      CV_TRY(double r, unit_ratio(v));
      return Component{r};
    }
    return input().error(v);
  }
};

// Bare numbers are refused, so half lightness has to be written `50%`; neither `50` nor `0.5` is
// taken.
template <>
struct Cast<RatioComponent> {
  static CastInfo input() { return CastInfo::type(types::kRatio); }
  static bool castable(const Value& v) { return v.is(Kind::Ratio); }
  static HintedResult<RatioComponent> from_value(Value v) {
    if (!v.is(Kind::Ratio)) return input().error(v);
    CV_TRY(double r, unit_ratio(v));
    return RatioComponent{r};
  }
};

// Numbers are stored as written and ratios are rescaled, without clamping: `0.2` and `50%` both
// end up as 0.2, and `150%` becomes 0.6.
template <>
struct Cast<ChromaComponent> {
  static CastInfo input() { return float_or_ratio(); }
  static bool castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Float) || v.is(Kind::Ratio); }
  static HintedResult<ChromaComponent> from_value(Value v) {
    if (v.is(Kind::Int)) return ChromaComponent{double(v.as_int())};
    if (v.is(Kind::Float)) return ChromaComponent{v.as_float()};
    if (v.is(Kind::Ratio)) return ChromaComponent{0.4 * v.as_ratio().get()};
    return input().error(v);
  }
};

// The sign and size of the weight are passed on as given; this cast checks the kind alone.
template <>
struct Cast<Weight> {
  static CastInfo input() { return float_or_ratio(); }
  static bool castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Float) || v.is(Kind::Ratio); }
  static HintedResult<Weight> from_value(Value v) {
    if (v.is(Kind::Int)) return Weight{double(v.as_int())};
    if (v.is(Kind::Float)) return Weight{v.as_float()};
    if (v.is(Kind::Ratio)) return Weight{v.as_ratio().get()};
    return input().error(v);
  }
};

// A colour with weight 1, or a two-item array of a colour and a weight.
template <>
struct Cast<visualize::WeightedColor> {
  static CastInfo input() { return CastInfo::type(types::kColor) + CastInfo::type(types::kArray); }
  static bool castable(const Value& v) { return v.is(Kind::Color) || v.is(Kind::Array); }
  static HintedResult<visualize::WeightedColor> from_value(Value v) {
    // A bare colour counts as a pair with weight 1, so mixing `red` with `(blue, 3)` hands on the
    // weights 1 and 3.
    if (v.is(Kind::Color)) return visualize::WeightedColor{v.as_color(), 1.0};
    if (!v.is(Kind::Array)) return input().error(v);
    const Array& pair = v.as_array();
    // An array of another length is refused before either item is touched, which keeps the two
    // index accesses below in range.
    if (pair.size() != 2) return HintedString("expected a color or color-weight pair");
    // The items go through their own casts, so a wrong item yields that cast's message. The colour
    // is tried first, and its error is the one reported when both items are wrong.
    CV_TRY(visualize::Color color, Cast<visualize::Color>::from_value(pair[0]));
    CV_TRY(Weight w, Cast<Weight>::from_value(pair[1]));
    return visualize::WeightedColor{std::move(color), w.v};
  }
};

// Accepts process and spot colours alike; code that needs a process colour asks for `ProcessColor`
// instead.
HintedResult<visualize::Color> Cast<visualize::Color>::from_value(Value v) {
  if (!v.is(Kind::Color)) return input().error(v);
  return v.as_color();
}

// Spot colours share `Kind::Color` with process colours, so passing the kind test is not enough.
// `process()` returns null for a spot colour, which gets its own message instead of a type
// mismatch.
HintedResult<visualize::ProcessColor> Cast<visualize::ProcessColor>::from_value(Value v) {
  if (!v.is(Kind::Color)) return input().error(v);
  const visualize::ProcessColor* p = v.as_color().process();
  if (!p) return HintedString("spot color found where process color is required");
  return *p;
}

// The spot colorant name: "all", any other string or symbol, or none.
template <>
struct Cast<visualize::SpotColorantName> {
  static CastInfo input() {
    return CastInfo::value(Value::str(Str("all")), "Use all available color plates instead of a single colorant.") +
           CastInfo::type(types::kStr);
  }
  static bool castable(const Value& v) { return v.is(Kind::Str) || v.is(Kind::Symbol); }
  static HintedResult<visualize::SpotColorantName> from_value(Value v) {
    if (!castable(v)) return input().error(v);
    // A symbol is a custom name whatever its text.
    bool is_str = v.is(Kind::Str);
    // `v` is moved from here, which is why its kind was recorded beforehand.
    CV_TRY(Str text, Cast<Str>::from_value(std::move(v)));
    // The special meaning needs a string that is exactly "all"; "All" is an ordinary colorant
    // name. In the special case the flag is set and the text stays empty.
    if (is_str && text.view() == "all") return visualize::SpotColorantName{true, {}};
    return visualize::SpotColorantName{false, std::move(text)};
  }
};

}  // namespace lanyx_library::foundations

namespace lanyx_library::visualize {
namespace {

using foundations::Cast;

// ---- Constructors.

// The plain value of a component argument (an angle in degrees).
double plain(const Component& c) { return c.v; }
// `component` and `alpha` call `plain` through these overloads, so a new wrapper type needs an
// overload here before it can be used with them.
double plain(const RatioComponent& c) { return c.v; }
double plain(const ChromaComponent& c) { return c.v; }
// `get()` is in radians, and the constructors hand the hue on in degrees: a half turn of pi
// radians becomes 180.
double plain(const Angle& a) { return a.get() / kRadPerDeg; }

// Reads one required component. `T` selects the accepted input and range through its cast, and the
// matching `plain` overload selects the unit. The work is done in double and narrowed to float at
// the end.
template <class T>
SourceResult<float> component(Args& args, std::string_view label) {
  CV_TRY(T v, args.expect<T>(label));
  return float(plain(v));
}

// An omitted alpha is not an error and yields 1, fully opaque. A value that is present but out of
// range still fails through the cast of `T`.
template <class T>
SourceResult<float> alpha(Args& args) {
  CV_TRY(std::optional<T> v, args.eat<T>());
  return v ? float(plain(*v)) : 1.f;
}

// A colour passed in place of the components, converted into `s` (a spot
// colour through its process equivalent).
SourceResult<std::optional<Color>> passed(Args& args, ProcessColorSpace s) {
  // There are two layers of outcome: the outer result carries a failed lookup, while an empty
  // optional tells the constructor to go on and read components.
  CV_TRY(std::optional<Color> c, args.find<Color>());
  if (!c) return std::optional<Color>();
  // `to_process()` comes first because the conversion between spaces is made on a process colour,
  // which a spot colour has to be turned into.
  return std::optional<Color>(Color(c->to_process().to_space(s)));
}

using Make3 = ProcessColor (*)(float, float, float, float);

// The shape of six constructors: a colour to convert, or three components
// and an optional alpha.
template <class C0, class C1, class C2, class A>
SourceResult<Color> three(Args& args, ProcessColorSpace s, std::string_view l0, std::string_view l1,
                          std::string_view l2, Make3 make) {
  // The colour is looked for before the components. Otherwise a call such as `oklab(red)` would
  // try to read the colour as a lightness and fail.
  CV_TRY(std::optional<Color> given, passed(args, s));
  if (given) return std::move(*given);
  // These reads are separate statements on purpose: they consume arguments, and C++ does not fix
  // the order in which the arguments of one `make(...)` call would be evaluated. The first failing
  // component ends the call.
  CV_TRY(float c0, component<C0>(args, l0));
  CV_TRY(float c1, component<C1>(args, l1));
  CV_TRY(float c2, component<C2>(args, l2));
  CV_TRY(float a, alpha<A>(args));
  return Color(make(c0, c1, c2, a));
}

// Has its own body because there is a single component before the alpha, so `three` does not fit.
// The gray value may be an integer, but alpha must be a ratio: `luma(51, 50%)` gives 0.2 and 0.5.
SourceResult<Color> luma(Args& args) {
  CV_TRY(std::optional<Color> given, passed(args, ProcessColorSpace::D65Gray));
  if (given) return std::move(*given);
  CV_TRY(float gray, component<Component>(args, "gray component"));
  CV_TRY(float a, alpha<RatioComponent>(args));
  return Color(ProcessColor::luma(gray, a));
}

// A and B use the chroma cast, so `50%` means 0.2 there but 0.5 for lightness and alpha.
SourceResult<Color> oklab(Args& args) {
  return three<RatioComponent, ChromaComponent, ChromaComponent, RatioComponent>(
      args, ProcessColorSpace::Oklab, "lightness component", "A component", "B component", &ProcessColor::oklab);
}

// The hue needs an angle value, not a bare number, and reaches `ProcessColor::oklch` in degrees.
SourceResult<Color> oklch(Args& args) {
  return three<RatioComponent, ChromaComponent, Angle, RatioComponent>(
      args, ProcessColorSpace::Oklch, "lightness component", "chroma component", "hue component",
      &ProcessColor::oklch);
}

// Alpha has the same type as the colour components here, so it may also be an integer: 51 stands
// for 20% opacity, not 51%.
SourceResult<Color> linear_rgb(Args& args) {
  return three<Component, Component, Component, Component>(args, ProcessColorSpace::LinearRgb, "red component",
                                                           "green component", "blue component",
                                                           &ProcessColor::linear_rgb);
}

// Hue comes first here, whereas `oklch` reads it third. The template arguments, labels and factory
// function must keep the same order.
SourceResult<Color> hsl(Args& args) {
  return three<Angle, Component, Component, Component>(args, ProcessColorSpace::Hsl, "hue component",
                                                       "saturation component", "lightness component",
                                                       &ProcessColor::hsl);
}

SourceResult<Color> hsv(Args& args) {
  return three<Angle, Component, Component, Component>(args, ProcessColorSpace::Hsv, "hue component",
                                                       "saturation component", "value component", &ProcessColor::hsv);
}

SourceResult<Color> rgb(Args& args) {
  // A hex string wins over everything else and is all that is read.
  CV_TRY(std::optional<Spanned<Str>> hex, args.find<Spanned<Str>>());
  // Past this point the remaining arguments are not consulted: the string alone decides between
  // success and failure.
  if (hex) {
    auto c = ProcessColor::from_str(hex->v.view());
    // The error is placed on the string's own span, so the message points at the bad hex text
    // instead of the whole call.
    if (!c) return Diagnostics{diag::SourceDiagnostic::error(hex->span, c.error())};
    return Color(*c);
  }
  // Without a hex string the usual shape applies, including the lookup of a colour to convert to
  // sRGB.
  return three<Component, Component, Component, Component>(args, ProcessColorSpace::Srgb, "red component",
                                                           "green component", "blue component", &ProcessColor::rgb);
}

// Not built on `three`, although it also passes four floats: there the last value is an optional
// alpha that defaults to 1, which for the key ink would mean full black. Here the key is required
// like the other inks.
SourceResult<Color> cmyk(Args& args) {
  CV_TRY(std::optional<Color> given, passed(args, ProcessColorSpace::Cmyk));
  if (given) return std::move(*given);
  CV_TRY(float c, component<RatioComponent>(args, "cyan component"));
  CV_TRY(float m, component<RatioComponent>(args, "magenta component"));
  CV_TRY(float y, component<RatioComponent>(args, "yellow component"));
  CV_TRY(float k, component<RatioComponent>(args, "key/black component"));
  return Color(ProcessColor::cmyk(c, m, y, k));
}

// The parameter tables describe the constructors; the bodies decide what a
// call reads (alpha is optional, a colour or hex string replaces the
// components).
CastInfo component_in() { return Cast<Component>::input(); }
// These are functions instead of stored `CastInfo` values because `p` takes a function pointer,
// which can be used in the constexpr tables. They reuse the casts' own `input()`, so the
// description follows the cast.
CastInfo ratio_in() { return Cast<RatioComponent>::input(); }
CastInfo chroma_in() { return Cast<ChromaComponent>::input(); }
CastInfo angle_in() { return CastInfo::type(foundations::types::kAngle); }
CastInfo color_in() { return CastInfo::type(kColor); }
CastInfo str_in() { return CastInfo::type(foundations::types::kStr); }
CastInfo color_out() { return CastInfo::type(kColor); }

// Shorthand for a positional table entry with its input description. The entry is marked required
// even for alpha and the alternatives, whose absence the bodies accept.
constexpr NativeParam p(std::string_view name, std::string_view docs, CastInfo (*in)()) {
  return native::required(name, docs).with_input(in);
}
// Shared by the tables below; `kLumaParams` spells out its own entry because its text also
// mentions the `lightness` argument.
constexpr NativeParam kColorToConvert = p("color", "Alternatively, the color to convert.", color_in);

constexpr NativeParam kLumaParams[] = {
    p("lightness", "The lightness component.", component_in),
    p("alpha", "The alpha component.", ratio_in),
    p("color", "Alternatively, the color to convert to grayscale. If this is given, the `lightness` should not be "
               "given.",
      color_in),
};
constexpr NativeParam kOklabParams[] = {
    p("lightness", "The lightness component.", ratio_in),
    p("a", "The a (\"green/red\") component.", chroma_in),
    p("b", "The b (\"blue/yellow\") component.", chroma_in),
    p("alpha", "The alpha component.", ratio_in),
    kColorToConvert,
};
constexpr NativeParam kOklchParams[] = {
    p("lightness", "The lightness component.", ratio_in),
    p("chroma", "The chroma component.", chroma_in),
    p("hue", "The hue component.", angle_in),
    p("alpha", "The alpha component.", ratio_in),
    kColorToConvert,
};
// Alpha is described with `component_in` here and in the HSL, HSV and RGB tables, matching the
// `Component` alpha those constructors read. The luma, Oklab and Oklch tables use `ratio_in` for
// the same reason.
constexpr NativeParam kLinearRgbParams[] = {
    p("red", "The red component.", component_in),   p("green", "The green component.", component_in),
    p("blue", "The blue component.", component_in), p("alpha", "The alpha component.", component_in),
    kColorToConvert,
};
constexpr NativeParam kHslParams[] = {
    p("hue", "The hue angle.", angle_in),
    p("saturation", "The saturation component.", component_in),
    p("lightness", "The lightness component.", component_in),
    p("alpha", "The alpha component.", component_in),
    kColorToConvert,
};
constexpr NativeParam kHsvParams[] = {
    p("hue", "The hue angle.", angle_in),
    p("saturation", "The saturation component.", component_in),
    p("value", "The value component.", component_in),
    p("alpha", "The alpha component.", component_in),
    kColorToConvert,
};
constexpr NativeParam kRgbParams[] = {
    p("red", "The red component.", component_in),
    p("green", "The green component.", component_in),
    p("blue", "The blue component.", component_in),
    p("alpha", "The alpha component.", component_in),
    p("hex", "Alternatively, the color in hexadecimal notation: three, four, six or eight hex digits with an "
             "optional leading hash.",
      str_in),
    kColorToConvert,
};
// There is no alpha row, since the constructor reads exactly four inks or a colour to convert.
constexpr NativeParam kCmykParams[] = {
    p("cyan", "The cyan component.", ratio_in),       p("magenta", "The magenta component.", ratio_in),
    p("yellow", "The yellow component.", ratio_in),   p("key", "The key component.", ratio_in),
    kColorToConvert,
};

}  // namespace

// Fixes what the constructors have in common, the file label and the colour return type, so the
// uses below state just what differs.
#define COLOR_CTOR(id, fn, table, nm, ttl, qn, doc)                                                            \
  LANYX_NATIVE(id, fn, table, .file = "visualize/color", .name = nm, .title = ttl, .docs = doc,                \
               .qualified_name = qn, .build_returns = color_out)

// Besides making the function callable, the record's address identifies the colour space:
// `kSpaceFunctions` lists these records and `space_of` compares pointers to them.
COLOR_CTOR(kLuma, luma, kLumaParams, "luma", "Luma", "Color::luma",
           "A grayscale color: one lightness component and alpha. See `components` for the internal layout.");
COLOR_CTOR(kOklab, oklab, kOklabParams, "oklab", "Oklab", "Color::oklab",
           "A color in the perceptual Oklab space: lightness, a, b and alpha.");
COLOR_CTOR(kOklch, oklch, kOklchParams, "oklch", "Oklch", "Color::oklch",
           "A color in the Oklch space, the polar form of Oklab: lightness, chroma, hue and alpha.");
COLOR_CTOR(kLinearRgb, linear_rgb, kLinearRgbParams, "linear-rgb", "Linear RGB", "Color::linear_rgb",
           "A color in linear sRGB: red, green, blue and alpha without the sRGB transfer curve.");
COLOR_CTOR(kHsl, hsl, kHslParams, "hsl", "HSL", "Color::hsl",
           "A color in the HSL space: hue, saturation, lightness and alpha.");
COLOR_CTOR(kHsv, hsv, kHsvParams, "hsv", "HSV", "Color::hsv",
           "A color in the HSV space: hue, saturation, value and alpha.");
COLOR_CTOR(kRgb, rgb, kRgbParams, "rgb", "RGB", "Color::rgb",
           "A color in sRGB: red, green, blue and alpha, or a hex string such as \"#b00020\".");
COLOR_CTOR(kCmyk, cmyk, kCmykParams, "cmyk", "CMYK", "Color::cmyk",
           "A color in CMYK: cyan, magenta, yellow and key inks, without alpha.");
#undef COLOR_CTOR

namespace {

// The constructor of each space, in the order of `ProcessColorSpace`.
constexpr const foundations::NativeFuncData* kSpaceFunctions[] = {&kOklab,     &kOklch, &kRgb, &kLuma,
                                                                  &kLinearRgb, &kHsl,   &kHsv, &kCmyk};

// Turns a constructor function back into the space it stands for, the inverse of `space_function`.
// The match is by record address, so a user-defined function that merely calls `rgb` is not
// recognised and gives nullopt.
std::optional<ProcessColorSpace> space_of(const Value& v) {
  // `native_data()` is asked for once the value is known to be a native function; other values
  // leave here.
  if (!v.is(Kind::Func) || v.as_func().kind() != Func::Kind::Native) return std::nullopt;
  const foundations::NativeFuncData* f = v.as_func().native_data();
  for (size_t i = 0; i < std::size(kSpaceFunctions); ++i) {
    // The table index is the enum value: `rgb` is found at index 2 and becomes
    // `ProcessColorSpace(2)`. Reordering the table or the enum alone would silently return the
    // wrong space.
    if (kSpaceFunctions[i] == f) return ProcessColorSpace(i);
  }
  return std::nullopt;
}

// ---- Spot colorants as values.

const char kSpotIdentity = 0;
// The word that opens the hash of a boxed colorant.
constexpr uint64_t kSpotHashWord = 0x6c616e79782d7370ULL;

// Boxes a colorant so that it can travel as a dynamic script value. `type_identity` returns the
// address of `kSpotIdentity`, which serves as a type tag: code holding just a `Bounds` compares
// that address before it casts down.
class SpotObject final : public foundations::Bounds {
 public:
  explicit SpotObject(SpotColorant c) : c_(std::move(c)) {}
  const SpotColorant& colorant() const { return c_; }
  std::string debug() const override { return c_.debug(); }
  Str repr() const override { return Str(c_.repr()); }
  const void* type_identity() const override { return &kSpotIdentity; }
  bool dyn_eq(const Bounds& o) const override {
    // The tag must be compared first: the short circuit keeps the `static_cast` from being applied
    // to an object of another type. After that, equality is by content, so two separately made
    // boxes can be equal.
    return o.type_identity() == &kSpotIdentity && static_cast<const SpotObject&>(o).c_ == c_;
  }
  foundations::Type dyn_ty() const override { return foundations::Type(&kSpot); }
  void dyn_hash(lanyx_utils::hash::DynSink& h) const override {
    // The marker goes in ahead of the content, so the hash input differs from that of another type
    // that writes the same content without it.
    h.write_u64(kSpotHashWord);
    c_.hash_into(h);
  }

 private:
  SpotColorant c_;
};

// Returns null when the value is not a boxed colorant, so it serves as both test and access. The
// pointer is borrowed from the object the value shares ownership of and must not outlive it.
const SpotObject* as_spot(const Value& v) {
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &kSpotIdentity) return nullptr;
  return static_cast<const SpotObject*>(v.as_dyn().get());
}

}  // namespace

// Indexes the table without a bounds check, so a space added to the enum needs its constructor
// added at the same position. `Srgb`, at index 2, gives `rgb`.
Func space_function(ProcessColorSpace s) { return Func::native(kSpaceFunctions[size_t(s)]); }

// Allocates a new box on each call, and the `Arc` takes ownership of it. Callers should not rely
// on pointer identity: boxes of the same colorant are matched through `dyn_eq`.
Value into_value(const SpotColorant& c) {
  return Value::dyn(foundations::Arc<foundations::Bounds>(new SpotObject(SpotColorant(c.name(), c.fallback()))));
}

// Gives a space the form scripts use for it, which the `ColorSpace` cast reads back. `process()`
// is dereferenced without a test because a space that is not a spot colorant is a process space.
Value space_value(const ColorSpace& s) {
  if (const SpotColorant* c = s.spot()) return into_value(*c);
  return Value::func(space_function(*s.process()));
}

}  // namespace lanyx_library::visualize

namespace lanyx_library::foundations {

bool Cast<visualize::SpotColorant>::castable(const Value& v) { return visualize::as_spot(v) != nullptr; }

// Copies the colorant out of the box, so the result does not depend on the lifetime of `v`.
HintedResult<visualize::SpotColorant> Cast<visualize::SpotColorant>::from_value(Value v) {
  const visualize::SpotObject* s = visualize::as_spot(v);
  if (!s) return input().error(v);
  return s->colorant();
}

// For places that need a process space, such as `rotate`: a spot colorant is not a function, so it
// ends in the error.
HintedResult<visualize::ProcessColorSpace> Cast<visualize::ProcessColorSpace>::from_value(Value v) {
  if (auto s = visualize::space_of(v)) return *s;
  std::string msg = std::string(kSpaceChoices) + "or `color.hsv`";
  // The found type is named just for values that are not functions. For a wrong function, its type
  // would be one of the accepted kind and would explain nothing.
  if (!v.is(Kind::Func)) msg += ", found " + std::string(v.ty().long_name());
  return HintedString(std::move(msg));
}

// Accepts what the process space cast accepts, plus colorants. A boxed colorant has kind Dyn and a
// constructor has kind Func, so at most one of the two tests can match.
HintedResult<visualize::ColorSpace> Cast<visualize::ColorSpace>::from_value(Value v) {
  if (const visualize::SpotObject* s = visualize::as_spot(v)) return visualize::ColorSpace(s->colorant());
  if (auto s = visualize::space_of(v)) return visualize::ColorSpace(*s);
  std::string msg = std::string(kSpaceChoices) + "`color.hsv`, or spot colorant";
  if (!v.is(Kind::Func)) msg += ", found " + std::string(v.ty().long_name());
  return HintedString(std::move(msg));
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::visualize {
namespace {

// ---- Methods.

Color lighten(Color self, Ratio factor) { return self.lighten(factor); }
Color darken(Color self, Ratio factor) { return self.darken(factor); }
// The call span is handed on because these operations can fail, as a spot colour has no saturation
// to change, and the error has to point at the call.
SourceResult<Color> saturate(Span call, Color self, Ratio factor) { return self.saturate(call, factor); }
SourceResult<Color> desaturate(Span call, Color self, Ratio factor) { return self.desaturate(call, factor); }

HintedResult<Color> negate(Color self, Smart<ColorSpace> space) {
  // `auto` becomes an empty optional, leaving the choice of space to `Color::negate`. The other
  // branch is wrapped explicitly so that both sides of the conditional have a common type.
  return self.negate(space.is_auto() ? std::nullopt : std::optional<ColorSpace>(space.custom_value()));
}

// The parameter type is `ProcessColorSpace`, so a spot colorant given as `space` is rejected by
// the cast before this body runs.
SourceResult<Color> rotate(Span call, Color self, Angle angle, ProcessColorSpace space) {
  return self.rotate(call, angle, space);
}

StrResult<Color> opacify(Color self, Ratio scale) { return self.opacify(scale); }
StrResult<Color> transparentize(Color self, Ratio scale) { return self.transparentize(scale); }
Str to_hex(Color self) { return Str(self.to_hex()); }

// Widens the stored float to double, so a component written as 20% may come back as about
// 0.2000000030 instead of exactly 0.2.
Value ratio(float x) { return Value::ratio(Ratio::of(double(x))); }

// Lists the stored components in the units scripts use, for spaces with different layouts. The
// switch first builds the full list; alpha is then removed if it was not wanted.
Array components(Color self, bool with_alpha) {
  const ProcessColor* p = self.process();
  // A spot colour yields its tint alone, and `with_alpha` has no effect on it.
  if (!p) return Array({Value::ratio(Ratio::of(self.spot()->tint))});
  const ProcessColor& c = *p;
  Array out;
  switch (c.kind()) {
    // Luma stores its alpha at index 1, unlike the four-component spaces, so it must not reach the
    // default case.
    case ProcessKind::Luma: out = Array({ratio(c[0]), ratio(c[1])}); break;
    case ProcessKind::Oklab:
      // A and B come back as plain numbers even if they were written as ratios: `50%` was stored
      // as 0.2 and is returned as 0.2. The same holds for the Oklch chroma.
      out = Array({ratio(c[0]), Value::float_(c[1]), Value::float_(c[2]), ratio(c[3])});
      break;
    case ProcessKind::Oklch:
      out = Array({ratio(c[0]), Value::float_(c[1]), Value::angle(hue_as_angle(c[2])), ratio(c[3])});
      break;
    case ProcessKind::Hsl:
    case ProcessKind::Hsv:
      // The hue is component 0 here but component 2 in Oklch, hence the separate cases for the
      // polar spaces.
      out = Array({Value::angle(hue_as_angle(c[0])), ratio(c[1]), ratio(c[2]), ratio(c[3])});
      break;
    // Covers the spaces whose four values are all plain fractions: sRGB, linear RGB and CMYK. A
    // new kind with an angle or an unbounded component needs its own case, or it would be shown as
    // ratios.
    default: out = Array({ratio(c[0]), ratio(c[1]), ratio(c[2]), ratio(c[3])});
  }
  // Dropping the last item works because the cases above put alpha last. CMYK is excluded because
  // its last item is the key ink: removing it would lose part of the colour.
  if (!with_alpha && c.kind() != ProcessKind::Cmyk) out.pop_back();
  return out;
}

Value space(Color self) { return space_value(self.space()); }

// The colours have already become colour and weight pairs through the `WeightedColor` cast, so
// bare colours and arrays can be mixed freely in one call. `auto` is again passed on as an empty
// optional.
HintedResult<Color> mix(std::vector<WeightedColor> colors, Smart<ColorSpace> space) {
  return Color::mix(colors, space.is_auto() ? std::nullopt : std::optional<ColorSpace>(space.custom_value()));
}

Value auto_value() { return Value::auto_(); }
Value true_value() { return Value::boolean(true); }
// The default for `rotate` is the constructor function itself, the same form a script would pass,
// and `space_of` maps it back to Oklch.
Value oklch_value() { return Value::func(Func::native(&kOklch)); }
CastInfo str_out() { return CastInfo::type(foundations::types::kStr); }
CastInfo array_out() { return CastInfo::type(foundations::types::kArray); }
// Mirrors the two branches of `space_value`: a function for process spaces, a colorant for spot
// colours.
CastInfo space_out() { return CastInfo::type(foundations::types::kFunc) + CastInfo::type(kSpot); }
// Adds `auto` to what the `ColorSpace` cast describes, since `negate` and `mix` take a `Smart`
// value that has that extra state.
CastInfo space_in() { return Cast<ColorSpace>::input() + CastInfo::type(foundations::types::kAuto); }
CastInfo weighted_in() {
  return CastInfo::type(kColor) + CastInfo::type(foundations::types::kArray);
}

// The colour a method is called on is its first parameter, so the tables below begin with this
// entry, except for `mix`, which works on a list.
constexpr NativeParam kSelf = native::required("self", "");
constexpr NativeParam kLightenParams[] = {kSelf, native::required("factor", "The factor to lighten the color by.")};
constexpr NativeParam kDarkenParams[] = {kSelf, native::required("factor", "The factor to darken the color by.")};
constexpr NativeParam kSaturateParams[] = {kSelf,
                                           native::required("factor", "The factor to saturate the color by.")};
constexpr NativeParam kDesaturateParams[] = {kSelf,
                                             native::required("factor", "The factor to desaturate the color by.")};
constexpr NativeParam kNegateParams[] = {
    kSelf, native::named("space", "The color space in which to take the complement.", auto_value).with_input(space_in)};
// The default is a concrete space and not `auto`, so unlike `negate` the body has a definite space
// to pass on.
constexpr NativeParam kRotateParams[] = {
    kSelf, native::required("angle", "The angle to rotate the hue by."),
    native::named("space", "The color space used to rotate.", oklch_value)};
constexpr NativeParam kOpacifyParams[] = {kSelf, native::required("scale", "The scale to change the alpha by.")};
constexpr NativeParam kTransparentizeParams[] = {kSelf,
                                                 native::required("scale", "The factor to change the alpha by.")};
constexpr NativeParam kSelfOnly[] = {kSelf};
constexpr NativeParam kComponentsParams[] = {
    kSelf, native::named("alpha", "Whether to include the alpha component.", true_value)};
constexpr NativeParam kMixParams[] = {
    native::variadic("colors",
                     "The colors, optionally with weights, as `(color, weight)` pairs. Weights need not add up to "
                     "100%: they are relative to their sum.")
        .with_input(weighted_in),
    native::named("space",
                  "The color space to mix in. By default Oklab, or the common colorant when all colors are spot "
                  "colors of one colorant.",
                  auto_value)
        .with_input(space_in),
};

}  // namespace

// Like the constructor macro, but with the return description as a parameter, because methods also
// return strings, arrays and spaces.
#define COLOR_METHOD(id, fn, table, nm, ttl, qn, doc, out)                                                      \
  LANYX_NATIVE(id, fn, table, .file = "visualize/color", .name = nm, .title = ttl, .docs = doc,                 \
               .qualified_name = qn, .build_returns = out)

COLOR_METHOD(kLighten, lighten, kLightenParams, "lighten", "Lighten", "Color::lighten",
             "Lightens a color by a given factor.", color_out);
COLOR_METHOD(kDarken, darken, kDarkenParams, "darken", "Darken", "Color::darken",
             "Darkens a color by a given factor.", color_out);
COLOR_METHOD(kSaturate, saturate, kSaturateParams, "saturate", "Saturate", "Color::saturate",
             "Increases the saturation of a color by a given factor. Works on process colors only.", color_out);
COLOR_METHOD(kDesaturate, desaturate, kDesaturateParams, "desaturate", "Desaturate", "Color::desaturate",
             "Decreases the saturation of a color by a given factor. Works on process colors only.", color_out);
COLOR_METHOD(kNegate, negate, kNegateParams, "negate", "Negate", "Color::negate",
             "Produces the complementary color in a chosen color space.", color_out);
COLOR_METHOD(kRotate, rotate, kRotateParams, "rotate", "Rotate", "Color::rotate",
             "Rotates the hue of the color by a given angle. Works only in Oklch, HSL and HSV.", color_out);
// By this formula, an alpha of 0.5 with a scale of 40% gives 0.5 + 0.4 - 0.2 = 0.7.
COLOR_METHOD(kOpacify, opacify, kOpacifyParams, "opacify", "Opacify", "Color::opacify",
             "Increases the alpha: alpha + scale - alpha * scale for positive scales; a negative scale "
             "transparentizes by the opposite scale.",
             color_out);
// By this formula, an alpha of 0.5 with a scale of 40% gives 0.5 - 0.2 = 0.3.
COLOR_METHOD(kTransparentize, transparentize, kTransparentizeParams, "transparentize", "Transparentize",
             "Color::transparentize",
             "Decreases the alpha: alpha - alpha * scale for positive scales; a negative scale opacifies by the "
             "opposite scale.",
             color_out);
COLOR_METHOD(kToHex, to_hex, kSelfOnly, "to-hex", "To Hex", "Color::to_hex",
             "Returns the color's RGB(A) hex form, without the alpha digits when they are `ff`.", str_out);
COLOR_METHOD(kComponents, components, kComponentsParams, "components", "Components", "Color::components",
             "Lists the color's components: luma lightness; oklab lightness, a, b; oklch lightness, chroma, hue; "
             "rgb and linear-rgb red, green, blue; cmyk cyan, magenta, yellow, key; hsl hue, saturation, "
             "lightness; hsv hue, saturation, value; each followed by alpha except for cmyk. A spot color gives "
             "its tint.",
             array_out);
COLOR_METHOD(kSpace, space, kSelfOnly, "space", "Space", "Color::space",
             "Returns the constructor function of the color's space, or the spot colorant of a spot color.",
             space_out);
COLOR_METHOD(kMix, mix, kMixParams, "mix", "Mix", "Color::mix",
             "Creates a color by mixing colors. In spaces with a hue component (HSL, HSV, Oklch) only two colors "
             "can be mixed at once.",
             color_out);
#undef COLOR_METHOD

// ---- Spot colorants.

namespace {

// The name may be absent, which gives a colorant without a name. The fallback is taken as a
// `ProcessColor`, so its cast refuses a spot colour and a fallback cannot itself need a fallback.
Value spot_construct(std::optional<SpotColorantName> name, ProcessColor fallback) {
  return into_value(SpotColorant(std::move(name), fallback));
}

// The ratio is taken with its span so that a tint refused by `SpotColorant::tint` is reported at
// that argument and not at the whole call.
SourceResult<Color> tint(SpotColorant self, Spanned<Ratio> value) {
  auto r = self.tint(value.v.get());
  if (!r) return Diagnostics{diag::SourceDiagnostic::error(value.span, r.error())};
  return Color(std::move(*r));
}

CastInfo spot_out() { return CastInfo::type(kSpot); }

constexpr NativeParam kSpotParams[] = {
    native::required("name",
                     "The name of the colorant. It must be unambiguous, preferably from an ink registry; avoid the "
                     "names of the process inks."),
    native::required("fallback", "How to render the color when the colorant is not available."),
};
constexpr NativeParam kTintParams[] = {
    native::required("self", ""),
    native::required("value", "The tint, between 0% and 100%."),
};

}  // namespace

LANYX_NATIVE(kSpotConstruct, spot_construct, kSpotParams, .file = "visualize/color", .name = "spot",
             .title = "Construct", .docs = "Create a new spot colorant.", .qualified_name = "SpotColorant::construct",
             .build_returns = spot_out);
LANYX_NATIVE(kTint, tint, kTintParams, .file = "visualize/color", .name = "tint", .title = "Tint",
             .docs = "Makes a spot color at a tint: 100% is full strength, 0% no colorant.",
             .qualified_name = "SpotColorant::tint", .build_returns = color_out);

const foundations::NativeFuncData* spot_constructor() { return &kSpotConstruct; }
// `tint` is defined in the scope of the colorant type, not in the `color` scope, since it is
// called on a colorant and produces the colour.
void spot_scope(foundations::Scope& s) { s.define(&kTint); }

// ---- The scope of the `color` type.

foundations::Module color_map_module() {
  // The lambda runs on the first call, and the finished module is kept for the life of the
  // program. Later calls return it by value without rebuilding the colour arrays.
  static const foundations::Module module = [] {
    foundations::Scope s;
    for (const ColorMap& map : color_maps()) {
      Array colors;
      colors.reserve(map.entries.size());
      for (const auto& e : map.entries) {
        // Entries hold their channels on a 0 to 255 scale, while `rgb` takes fractions: 51 becomes
        // 0.2. Alpha is left to the default of `ProcessColor::rgb`.
        colors.push_back(Value::color(ProcessColor::rgb(float(e[0]) / 255.f, float(e[1]) / 255.f,
                                                        float(e[2]) / 255.f)));
      }
      s.define(map.name, Value::array(std::move(colors)));
    }
    // The scope is moved into the module, so the maps have to be defined before this line.
    return foundations::Module(Str("map"), std::move(s));
  }();
  return module;
}

// Fills the scope behind `color.`: the named colours, the `map` module, the eight constructors
// with the methods, and the spot colorant type.
void color_scope(foundations::Scope& s) {
  for (const NamedColor& c : named_colors()) s.define(c.name, Value::color(c.color));
  s.define("map", Value::module(color_map_module()));
  // Being declared with a macro does not make a function reachable from `color`; a new constructor
  // or method has to be added to this list as well.
  for (const foundations::NativeFuncData* f :
       {&kLuma, &kOklab, &kOklch, &kLinearRgb, &kRgb, &kCmyk, &kHsl, &kHsv, &kComponents, &kSpace, &kToHex,
        &kLighten, &kDarken, &kSaturate, &kDesaturate, &kNegate, &kRotate, &kMix, &kTransparentize, &kOpacify}) {
    s.define(f);
  }
  // This defines the colorant type itself, in contrast to the function records in the loop.
  s.define(&kSpot);
}

// Linear RGB, HSL and HSV are left out of the globals and are reached through the `color` scope,
// which is why the space error messages spell them `color.linear-rgb`, `color.hsl` and
// `color.hsv`.
void define_color_constructors(foundations::Scope& global) {
  for (const foundations::NativeFuncData* f : {&kLuma, &kOklab, &kOklch, &kRgb, &kCmyk}) global.define(f);
}

// The named colours are defined here as well as in `color_scope`, from the same list, so `red` and
// `color.red` hold the same colour.
void define_globals(foundations::Scope& global) {
  for (const NamedColor& c : named_colors()) global.define(c.name, Value::color(c.color));
  define_color_constructors(global);
}

}  // namespace lanyx_library::visualize
