// The colour functions as scripts call them: through the `color` type's
// scope, the spot colorant type and the global bindings.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/visualize/color_script.hpp"

namespace lanyx_library::visualize {
namespace {

using foundations::Kind;
using foundations::Str;
using foundations::Value;
using foundations::types::kColor;
using foundations::types::kSpot;
using namespace foundations::testing;

// The value of a call, which must succeed.
Value run(const foundations::NativeTypeRecord& ty, std::string_view name, std::vector<Value> pos,
          std::vector<std::pair<Str, Value>> named = {}) {
  // Each call gets a fresh engine, so no state passes from one call to the next. An empty name
  // selects the type's constructor. A non-empty one is looked up in the type's scope and must be
  // bound to a native function.
  Engine engine;
  const foundations::NativeFuncData* f =
      name.empty() ? ty.constructor() : ty.scope().get(name)->read().as_func().native_data();
  auto r = call_native(engine, *f, make_args(std::move(pos), std::move(named)));
  // A plain expectation is used because the helper returns a value, which gtest's fatal assertions
  // do not allow. A failed call prints its diagnostics and yields a default value, so the caller's
  // own checks still run.
  EXPECT_TRUE(r) << foundations::testing::text(r);
  return r ? *r : Value();
}
Value col(std::string_view name, std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {}) {
  return run(kColor, name, std::move(pos), std::move(named));
}
// Gives the outcome as text: the source form of the result on success, otherwise the error
// message. Hints follow after " | " and further errors after " ; ", so one string comparison
// covers both outcomes.
std::string call_color(std::string_view name, std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {}) {
  return call(kColor, name, std::move(pos), std::move(named));
}
Value fn(std::string_view name) { return kColor.scope().get(name)->read(); }
Value named_color(std::string_view name) { return kColor.scope().get(name)->read(); }
// Equal values must give equal digests. The full 128 bits are compared, so a chance collision is
// no concern.
foundations::u128 hash_of(const Value& v) {
  lanyx_utils::hash::StableHasher h;
  v.hash_into(h);
  return h.finish128();
}
Value spot(Value name, Value fallback) { return run(kSpot, "", {std::move(name), std::move(fallback)}); }
// The colorant goes in as the first positional argument, which is how the scope function receives
// its subject. The number is a percentage, so 40 means a tint of 0.4.
Value tint(Value colorant, double pct) { return run(kSpot, "tint", {std::move(colorant), Pct(pct)}); }
// Valid only for process colours, since a spot colour has no process part to dereference. Use the
// reference while the value is alive: a temporary argument lasts only to the end of the full
// expression.
const ProcessColor& proc(const Value& v) { return *v.as_color().process(); }

TEST(ColorConstructors, BuildOrRefuseAsWritten) {
  Value red = named_color("red");
  struct Case {
    std::string_view fn;
    std::vector<Value> pos;
    std::string expected;
  };
  // Integers count from 0 to 255 and ratios from 0% to 100%: 90 / 255 is 35.29%, and a 50% alpha
  // is 127.5, which rounds to 128 or hex 80. The rgb alpha takes either form, the luma alpha only
  // a ratio. For the a and b axes of oklab 100% means 0.4, so -50% gives -0.2. A single colour
  // argument is converted, and gray, 170 of 255, becomes aa in each channel.
  const std::vector<Case> cases = {
      {"luma", {I(90)}, "luma(35.29%)"},
      {"luma", {Pct(50)}, "luma(50%)"},
      {"rgb", {S("#b00020")}, "rgb(\"#b00020\")"},
      {"rgb", {Value::symbol(foundations::Symbol::single("b00020"))}, "rgb(\"#b00020\")"},
      {"rgb", {S("#b00020"), Pct(50)}, "unexpected argument"},
      {"rgb", {S("#12345")}, "color string has wrong length"},
      {"rgb", {I(255), I(0), I(0), Pct(50)}, "rgb(\"#ff000080\")"},
      {"rgb", {I(255), I(0), I(0), I(128)}, "rgb(\"#ff000080\")"},
      {"luma", {I(0), I(128)}, "expected ratio, found integer"},
      {"rgb", {I(256), I(0), I(0)}, "number must be between 0 and 255"},
      {"rgb", {I(-1), I(0), I(0)}, "number must be between 0 and 255"},
      {"rgb", {Pct(101), I(0), I(0)}, "ratio must be between 0% and 100%"},
      {"rgb", {F(1.5), I(0), I(0)}, "expected integer or ratio, found float"},
      {"rgb", {}, "missing argument: red component"},
      {"rgb", {I(255), I(0)}, "missing argument: blue component"},
      {"cmyk", {Pct(10), Pct(20), Pct(30)}, "missing argument: key/black component"},
      {"cmyk", {I(10), Pct(20), Pct(30), Pct(40)}, "expected ratio, found integer"},
      {"luma", {}, "missing argument: gray component"},
      {"luma", {S("x")}, "expected integer or ratio, found string"},
      {"oklab", {Pct(50), F(0.5), I(-2)}, "oklab(50%, 0.5, -2)"},
      {"oklab", {Pct(50), Pct(100), Pct(-50)}, "oklab(50%, 0.4, -0.2)"},
      {"hsl", {I(30), Pct(50), Pct(50)}, "expected angle, found integer"},
      {"linear-rgb", {I(255), Pct(0), I(0)}, "color.linear-rgb(100%, 0%, 0%)"},
      {"hsv", {Deg(120), Pct(50), I(255), I(0)}, "color.hsv(120deg, 50%, 100%, 0%)"},
      {"rgb", {I(1), I(2), I(3), red}, "unexpected argument"},
      {"rgb", {named_color("gray")}, "rgb(\"#aaaaaa\")"},
      {"luma", {red}, "luma(54.02%)"},
  };
  // The loop variable must stay a reference into the vector, because the failure message gets the
  // case number by pointer subtraction.
  for (const Case& c : cases) {
    EXPECT_EQ(call_color(c.fn, c.pos), c.expected) << c.fn << " case " << (&c - cases.data());
  }
  // Components are positional only.
  EXPECT_EQ(call_color("rgb", {}, {{Str("red"), I(255)}, {Str("green"), I(0)}, {Str("blue"), I(0)}}),
            "missing argument: red component");

  // The division is done in double and then narrowed to float. The comparison is exact, so the
  // constructor has to arrive at the same rounded value.
  EXPECT_EQ(proc(col("luma", {I(90)}))[0], float(90.0 / 255.0));
  EXPECT_EQ(proc(col("luma", {I(170)}))[0], 0.6666667f);
  // Hues are stored as given, never wrapped.
  EXPECT_EQ(proc(col("oklch", {Pct(50), F(0.1), Deg(400)}))[2], 400.f);
  EXPECT_EQ(proc(col("hsl", {Deg(-30), Pct(50), Pct(50)}))[0], -30.f);
  // A converted colour has the constructor's space; CMYK drops the alpha.
  Value half_red = col("rgb", {I(255), I(0), I(0), Pct(50)});
  // Only the kind is checked. CMYK fills its four components with inks and has no slot left for
  // the 50% alpha.
  EXPECT_EQ(proc(col("cmyk", {half_red})).kind(), ProcessKind::Cmyk);
  // Equality of rgb colours works on eight-bit channels, so a tiny float difference from the grey
  // conversion would not fail this.
  EXPECT_EQ(proc(col("rgb", {col("luma", {Pct(50)})})), ProcessColor::rgb(0.5f, 0.5f, 0.5f));
}

// A full tint converts to the fallback colour itself and a zero tint to white, here with blue as
// the fallback.
TEST(ColorConstructors, SpotColoursConvertThroughTheirProcessEquivalent) {
  Value ink = spot(S("Reflex"), col("rgb", {I(0), I(0), I(255)}));
  EXPECT_EQ(col("rgb", {tint(ink, 100)}).repr().to_string(), "rgb(\"#0000ff\")");
  EXPECT_EQ(col("rgb", {tint(ink, 0)}).repr().to_string(), "rgb(\"#ffffff\")");
}

TEST(ColorSpaces, NamedByConstructorsOrColorants) {
  Value red = named_color("red");
  // A space is named by passing its constructor function. Red is #ff4136, and each channel is
  // taken from 255: 255 - 65 = 190 is be, and 255 - 54 = 201 is c9.
  EXPECT_EQ(call_color("negate", {red}, {{Str("space"), fn("rgb")}}), "rgb(\"#00bec9\")");
  // The shared text stops before the last entries because the lists end differently: negate also
  // accepts a spot colorant, while rotate takes process spaces only.
  const std::string choices = "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, ";
  EXPECT_EQ(call_color("negate", {red}, {{Str("space"), red}}), choices + "`color.hsv`, or spot colorant, found color");
  // The spot constructor is a function too, but it names no space. The message then leaves out the
  // "found" part, as a function is an accepted type.
  Value other = Value::func(foundations::Func::native(kSpot.constructor()));
  EXPECT_EQ(call_color("negate", {red}, {{Str("space"), other}}), choices + "`color.hsv`, or spot colorant");
  EXPECT_EQ(call_color("rotate", {red, Deg(10)}, {{Str("space"), I(1)}}), choices + "or `color.hsv`, found integer");
  // The rgb function is a valid space here, so the cast succeeds and the refusal comes from the
  // rotation, which needs a hue component.
  EXPECT_EQ(call_color("rotate", {red, Deg(10)}, {{Str("space"), fn("rgb")}}),
            "this color space does not support hue rotation");
  // The last `space` counts.
  EXPECT_EQ(call_color("mix", {red, named_color("blue")}, {{Str("space"), fn("hsl")}, {Str("space"), fn("luma")}}),
            call_color("mix", {red, named_color("blue")}, {{Str("space"), fn("luma")}}));
  // Every space function reads back as its space, and spaces name their functions.
  for (ProcessColorSpace s : {ProcessColorSpace::Oklab, ProcessColorSpace::Oklch, ProcessColorSpace::Srgb,
                              ProcessColorSpace::D65Gray, ProcessColorSpace::LinearRgb, ProcessColorSpace::Hsl,
                              ProcessColorSpace::Hsv, ProcessColorSpace::Cmyk}) {
    auto back = foundations::Cast<ProcessColorSpace>::from_value(Value::func(space_function(s)));
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
  }
}

TEST(ColorMethods, AdjustReadAndRefuse) {
  Value ink = spot(S("Reflex"), col("rgb", {I(0), I(0), I(255)}));
  Value t40 = tint(ink, 40);
  Value gray = col("luma", {Pct(50)});
  Value half = col("rgb", {I(255), I(0), I(0), Pct(50)});
  // Lightening scales the tint down, 40% * (1 - 0.5) = 20%. Darkening moves it towards full, 40% +
  // 60% * 0.5 = 70%. A factor of -200% overshoots and is clamped to 100%.
  EXPECT_EQ(call_color("lighten", {t40, Pct(50)}), "color.spot(\"Reflex\", rgb(\"#0000ff\")).tint(20%)");
  EXPECT_EQ(call_color("darken", {t40, Pct(50)}), "color.spot(\"Reflex\", rgb(\"#0000ff\")).tint(70%)");
  EXPECT_EQ(call_color("lighten", {t40, Pct(-200)}), "color.spot(\"Reflex\", rgb(\"#0000ff\")).tint(100%)");
  // The grey moves half of the way that is left to white: 50% + 50% * 0.5 = 75%.
  EXPECT_EQ(call_color("lighten", {gray, Pct(50)}), "luma(75%)");
  EXPECT_EQ(call_color("lighten", {gray}), "missing argument: factor");
  EXPECT_EQ(call_color("saturate", {gray, Pct(10)}),
            "cannot saturate grayscale color | try converting your color to RGB first");
  EXPECT_EQ(call_color("desaturate", {t40, Pct(10)}),
            "cannot desaturate spot color | try using the fallback color instead");
  // Without a space the tint is negated within its own colorant: 100% - 40% = 60%. Naming a
  // process space makes the call fail, since the result could not be brought back to the colorant.
  EXPECT_EQ(call_color("negate", {t40}), "color.spot(\"Reflex\", rgb(\"#0000ff\")).tint(60%)");
  EXPECT_EQ(call_color("negate", {t40}, {{Str("space"), fn("rgb")}}),
            "cannot convert process color to spot colorant space"
            " | process color cannot be expressed in spot colorant `\"Reflex\"`"
            " | try converting the spot color to the process space instead");
  // Rotation has no colorant variant, so a spot colour fails even when no space is given.
  EXPECT_EQ(call_color("rotate", {t40, Deg(10)}),
            "cannot convert process color to spot colorant space"
            " | process color cannot be expressed in spot colorant `\"Reflex\"`"
            " | try converting the spot color to the process space instead");
  Value hsv = col("hsv", {Deg(300), Pct(50), Pct(50)});
  // 300 + 90 stays 390 in storage. Hues are reduced when they are read out, not when they are
  // computed.
  EXPECT_EQ(proc(col("rotate", {hsv, Deg(90)}, {{Str("space"), fn("hsv")}}))[0], 390.f);
  // Opacify closes half of the gap to opaque: 0.5 + 0.5 * 0.5 = 0.75, which is 191 or bf.
  // Transparentize halves the alpha: 0.25 is 63.75, which rounds to 64 or 40.
  EXPECT_EQ(call_color("opacify", {half, Pct(50)}), "rgb(\"#ff0000bf\")");
  EXPECT_EQ(call_color("transparentize", {half, Pct(50)}), "rgb(\"#ff000040\")");
  // A negative factor turns each of the two functions into the other.
  EXPECT_EQ(call_color("opacify", {half, Pct(-50)}), call_color("transparentize", {half, Pct(50)}));
  EXPECT_EQ(call_color("opacify", {t40, Pct(10)}), "spot colors do not have an alpha component");
  EXPECT_EQ(call_color("opacify", {col("cmyk", {Pct(1), Pct(2), Pct(3), Pct(4)}), Pct(10)}),
            "CMYK does not have an alpha component");
  EXPECT_EQ(call_color("to-hex", {half}), "\"#ff000080\"");
  EXPECT_EQ(call_color("to-hex", {half, I(1)}), "unexpected argument");
  EXPECT_EQ(call_color("to-hex", {I(1)}), "expected color, found integer");
  // A tint is the single component of a spot colour. The trailing comma marks an array of one
  // element.
  EXPECT_EQ(call_color("components", {t40}, {{Str("alpha"), B(false)}}), "(40%,)");
  EXPECT_EQ(call_color("components", {gray}, {{Str("alpha"), B(false)}}), "(50%,)");
  EXPECT_EQ(call_color("components", {col("cmyk", {Pct(1), Pct(2), Pct(3), Pct(4)})}, {{Str("alpha"), B(false)}}),
            "(1%, 2%, 3%, 4%)");
  // The hue comes out reduced, -30 + 360 = 330, although the colour stores -30. The alpha is
  // appended as the last element unless it is switched off.
  EXPECT_EQ(call_color("components", {col("hsl", {Deg(-30), Pct(50), Pct(25)})}), "(330deg, 50%, 25%, 100%)");
  EXPECT_EQ(call_color("components", {col("oklab", {Pct(50), F(0.25), F(-0.5)})}), "(50%, 0.25, -0.5, 100%)");
  // A process colour answers with its constructor function and a spot colour with its colorant.
  // Either answer has the form that the `space` argument accepts.
  EXPECT_TRUE(col("space", {gray}) == fn("luma"));
  EXPECT_TRUE(col("space", {named_color("red")}) == fn("rgb"));
  EXPECT_TRUE(col("space", {t40}) == ink);
}

TEST(ColorMix, WeightsSpacesAndErrors) {
  Value red = named_color("red"), blue = named_color("blue");
  // No colours at all and a single colour of weight zero both leave a weight sum of zero, which
  // cannot be divided by.
  EXPECT_EQ(call_color("mix", {}), "sum of weights must be positive");
  EXPECT_EQ(call_color("mix", {Arr({red, I(0)})}), "sum of weights must be positive");
  // Oklab is the default space. A single colour has a normalised weight of 1, so mixing only
  // converts it.
  EXPECT_TRUE(col("mix", {red}) == Value::color(proc(red).to_oklab()));
  // Only the ratio of the weights counts (up to float rounding).
  auto weighted = proc(col("mix", {Arr({red, Pct(70)}), Arr({blue, Pct(30)})})).to_vec4();
  // Weights may be ratios, integers or floats, even within one call. 7 to 3 normalises to the same
  // 0.7 and 0.3 as 70% to 30%.
  auto scaled = proc(col("mix", {Arr({red, I(7)}), Arr({blue, F(3)})})).to_vec4();
  auto even = proc(col("mix", {red, blue})).to_vec4();
  auto r = proc(red).to_oklab(), b = proc(blue).to_oklab();
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(weighted[k], scaled[k], 1e-6);
    EXPECT_NEAR(weighted[k], 0.7f * r[k] + 0.3f * b[k], 1e-6);
    EXPECT_NEAR(even[k], 0.5f * (r[k] + b[k]), 1e-6);
  }
  // An array counts as a weighted colour only with exactly two elements, so one and three are both
  // refused.
  EXPECT_EQ(call_color("mix", {Arr({red})}), "expected a color or color-weight pair");
  EXPECT_EQ(call_color("mix", {Arr({red, I(1), I(2)})}), "expected a color or color-weight pair");
  EXPECT_EQ(call_color("mix", {Arr({I(1), I(1)})}), "expected color, found integer");
  EXPECT_EQ(call_color("mix", {Arr({red, S("x")})}), "expected float or ratio, found string");
  // Every bad colour is reported, not just the first.
  EXPECT_EQ(call_color("mix", {I(1), red, S("x")}),
            "expected color or array, found integer ; expected color or array, found string");
  EXPECT_EQ(call_color("mix", {red, blue, red}, {{Str("space"), fn("hsl")}}),
            "cannot mix more than two colors in a hue-based space");
  Value h350 = col("hsl", {Deg(350), Pct(50), Pct(50)}), h10 = col("hsl", {Deg(10), Pct(50), Pct(50)});
  // The shorter way from 350 to 10 passes through 0, so 10 is taken as 370, and (350 + 370) / 2 =
  // 360 is stored unreduced.
  EXPECT_EQ(proc(col("mix", {h350, h10}, {{Str("space"), fn("hsl")}}))[0], 360.f);
  Value l1 = col("luma", {Pct(20)}), l2 = col("luma", {Pct(40), Pct(50)});
  // The alpha is averaged like a component: (1 + 0.5) / 2 = 0.75.
  EXPECT_EQ(*proc(col("mix", {l1, l2}, {{Str("space"), fn("luma")}})).alpha(), 0.75f);
  // Spot colours of one colorant mix in it; with a process colour in Oklab.
  Value ink = spot(S("Reflex"), blue);
  // Equal weights average the tints: (20% + 60%) / 2 = 40%.
  EXPECT_EQ(call_color("mix", {tint(ink, 20), tint(ink, 60)}), "color.spot(\"Reflex\", rgb(\"#0074d9\")).tint(40%)");
  EXPECT_EQ(proc(col("mix", {tint(ink, 20), red})).kind(), ProcessKind::Oklab);
  EXPECT_EQ(call_color("mix", {red}, {{Str("space"), ink}}),
            "cannot convert process color to spot colorant space"
            " | process color cannot be expressed in spot colorant `\"Reflex\"`"
            " | try converting the spot color to the process space instead");
}

TEST(SpotColorants, ConstructTintShowAndCompare) {
  Value fallback = col("rgb", {I(255), I(0), I(0)});
  EXPECT_EQ(spot(S("all"), fallback).repr().to_string(), "color.spot(\"all\", rgb(\"#ff0000\"))");
  EXPECT_EQ(spot(Value(), fallback).repr().to_string(), "color.spot(none, rgb(\"#ff0000\"))");
  // The debug texts of "All" and "all" differ, so the case of a name is kept.
  EXPECT_NE(spot(S("All"), fallback).debug(), spot(S("all"), fallback).debug());
  EXPECT_EQ(call(kSpot, "", {I(1), fallback}), "expected \"all\", string, or none, found integer");
  EXPECT_EQ(call(kSpot, "", {S("x")}), "missing argument: fallback");
  EXPECT_EQ(call(kSpot, "", {}), "missing argument: name");
  Value ink = spot(S("Pantone 300"), fallback);
  // A fallback has to be a process colour, so colorants cannot be nested in one another.
  EXPECT_EQ(call(kSpot, "", {S("x"), tint(ink, 50)}), "spot color found where process color is required");
  // Tints run from 0% to 100% with both ends included. Just outside, -1% and 101% are refused,
  // each with its own message.
  EXPECT_EQ(call(kSpot, "tint", {ink, Pct(-1)}), "spot color tint must be positive");
  EXPECT_EQ(call(kSpot, "tint", {ink, Pct(101)}), "spot color tint must not exceed 100%");
  EXPECT_EQ(call(kSpot, "tint", {ink, Pct(0)}), "color.spot(\"Pantone 300\", rgb(\"#ff0000\")).tint(0%)");
  EXPECT_EQ(call(kSpot, "tint", {ink, Pct(70)}), "color.spot(\"Pantone 300\", rgb(\"#ff0000\")).tint(70%)");
  // Separately made colorants with equal parts are equal and hash alike.
  Value twin = spot(S("Pantone 300"), col("rgb", {I(255), I(0), I(0)}));
  // Same name but a black fallback, which is enough to make it a different colorant.
  Value other = spot(S("Pantone 300"), col("rgb", {I(0), I(0), I(0)}));
  EXPECT_TRUE(ink == twin);
  EXPECT_EQ(hash_of(ink), hash_of(twin));
  EXPECT_TRUE(tint(ink, 30) == tint(twin, 30));
  EXPECT_FALSE(ink == other);
  EXPECT_NE(hash_of(ink), hash_of(other));
  EXPECT_FALSE(ink == fallback);
  EXPECT_EQ(ink.ty().long_name(), "spot colorant");
}

TEST(ColorScope, NamesMapsAndGlobals) {
  // Colour equality for rgb works at eight bits per channel, so the table entry need not hold
  // exactly the floats that parsing the hex text gives.
  EXPECT_TRUE(named_color("navy") == col("rgb", {S("#001f3f")}));
  EXPECT_TRUE(named_color("gray") == col("luma", {I(170)}));
  EXPECT_EQ(call_color("to-hex", {named_color("navy")}), "\"#001f3f\"");
  EXPECT_EQ(named_color("spot").as_type().long_name(), "spot colorant");

  // Kept in a named variable because the module reference below is taken from it.
  Value map_value = named_color("map");
  const foundations::Module& map = map_value.as_module();
  EXPECT_EQ(map.name(), std::optional<std::string_view>("map"));
  EXPECT_TRUE(Value::module(color_map_module()) == named_color("map"));
  std::vector<std::string> maps;
  // The scope is walked in its own order, which the comparison pins down along with the names.
  for (const auto& e : map.scope()) maps.push_back(e.key.to_string());
  EXPECT_EQ(maps, (std::vector<std::string>{"turbo", "cividis", "rainbow", "spectral", "viridis", "inferno", "magma",
                                            "plasma", "rocket", "mako", "coolwarm", "vlag", "icefire", "flare",
                                            "crest"}));
  const auto& viridis = map.scope().get("viridis")->read().as_array();
  EXPECT_EQ(viridis.size(), 9u);
  EXPECT_EQ(call_color("to-hex", {viridis.back()}), "\"#fee825\"");
  const auto& rainbow = map.scope().get("rainbow")->read().as_array();
  // The rainbow map is cyclic: it ends on the colour it started with.
  EXPECT_TRUE(rainbow[0] == rainbow.back());
  EXPECT_EQ(call_color("to-hex", {rainbow[0]}), "\"#7c4bbb\"");

  foundations::Scope global;
  define_globals(global);
  std::vector<std::string> globals;
  for (const auto& e : global) globals.push_back(e.key.to_string());
  // The five constructors checked below come last, which leaves 18 other bindings, as many as the
  // named colour table has entries.
  EXPECT_EQ(globals.size(), 23u);
  EXPECT_EQ(std::vector<std::string>(globals.end() - 5, globals.end()),
            (std::vector<std::string>{"luma", "oklab", "oklch", "rgb", "cmyk"}));
  // The globals hold the same values as the scope of the type, so both spellings mean the same in
  // a script.
  EXPECT_TRUE(global.get("red")->read() == named_color("red"));
  EXPECT_TRUE(global.get("rgb")->read() == fn("rgb"));
}

}  // namespace
}  // namespace lanyx_library::visualize
