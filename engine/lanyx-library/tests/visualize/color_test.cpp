// Colour values: readers, equality, hashing, conversions, text forms,
// adjustments, spot colours, mixing, named colours and the CMYK profile.
#include "lanyx_library/visualize/color.hpp"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

#include "lanyx_library/foundations/value.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library::visualize {
namespace {

using P = ProcessColor;

unsigned __int128 hash_of(const Color& c) {
  lanyx_utils::hash::StableHasher h;
  c.hash_into(h);
  return h.finish128();
}

// Gives the raw stored floats for exact comparison. The equality of ProcessColor is coarser: it
// rounds rgb to eight bits and reduces hues.
std::array<float, 4> comps(const P& c) { return {c[0], c[1], c[2], c[3]}; }

// Compares stored components, so a hue has to be given unreduced, exactly as the conversion leaves
// it. The kind is not compared, and tests that depend on it check it separately.
void expect_near4(const P& c, std::array<float, 4> want, float tol = 1e-5f) {
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(c[i], want[i], tol) << c.debug() << " component " << i;
}

// The flag selects the special "all" name. With false, the given text is used as an ordinary name.
SpotColorant ink(std::string_view name, P fallback) {
  return SpotColorant(SpotColorantName{false, lanyx_utils::Str(name)}, fallback);
}

TEST(ColorValues, HueReadersReduceStoredHues) {
  P hsl = P::hsl(-30, 0.5f, 0.5f);
  // Reading through to_vec4 reduces the hue: -30 + 360 = 330. The index operator returns what was
  // stored.
  EXPECT_EQ(hsl.to_vec4()[0], 330.f);
  EXPECT_EQ(hsl.debug(), "Hsl(330.0deg, 0.5, 0.5, 1)");
  EXPECT_EQ(hsl[0], -30.f);  // stored unreduced
  // Equality and hashing both see the reduced hue, so 0 and 360 are one colour to either.
  EXPECT_EQ(P::hsl(0, 0.5f, 0.5f), P::hsl(360, 0.5f, 0.5f));
  EXPECT_EQ(hash_of(P::hsl(0, 0.5f, 0.5f)), hash_of(P::hsl(360, 0.5f, 0.5f)));
  EXPECT_EQ(P::oklch(0.5f, 0.1f, 400).to_vec4()[2], 40.f);
}

TEST(ColorValues, EqualityWorksAtEightBitsForLumaAndRgb) {
  // Luma equality looks at the grey level alone, so full and zero alpha compare equal. Use
  // same_rendering where the alpha has to count.
  EXPECT_EQ(Color(P::luma(0.5f, 1.f)), Color(P::luma(0.5f, 0.f)));
  EXPECT_FALSE(Color(P::luma(0.5f, 1.f)).same_rendering(Color(P::luma(0.5f, 0.f))));
  EXPECT_TRUE(Color(P::luma(0.5f, 1.f)).same_rendering(Color(P::luma(0.5f, 1.f))));
  // 0.5 * 255 = 127.5 and 0.501 * 255 = 127.755 both round to 128. The hash is finer than that and
  // still tells the two apart.
  EXPECT_EQ(P::rgb(0.5f, 0, 0), P::rgb(0.501f, 0, 0));
  EXPECT_NE(hash_of(P::rgb(0.5f, 0, 0)), hash_of(P::rgb(0.501f, 0, 0)));
  // Unlike luma, rgb includes the alpha in its equality: 255 against 128.
  EXPECT_NE(P::rgb(0.5f, 0, 0, 1), P::rgb(0.5f, 0, 0, 0.5f));
  P red = P::rgb(1, 0, 0);
  // Equality never converts. The same red held in two spaces counts as two different colours.
  EXPECT_NE(Color(red), Color(red.to_oklab()));
  EXPECT_NE(P::oklab(0.5f, 0, 0), P::oklab(0.5f, 0, 0, 0.9f));
  // Oklab components are compared as floats, and NaN is not equal to itself.
  EXPECT_NE(P::oklab(NAN, 0, 0), P::oklab(NAN, 0, 0));
}

TEST(ColorValues, BytesRoundHalvesAwayAndSaturate) {
  auto b = P::rgb(0.5f, 1.2f, -0.1f, NAN).to_vec4_u8();
  // 0.5 * 255 = 127.5 rounds up to 128, 1.2 is capped at 255, and both the negative value and NaN
  // become 0.
  EXPECT_EQ(b, (std::array<uint8_t, 4>{128, 255, 0, 0}));
  // The hue is scaled like any other component, so 120 degrees goes far past the byte range and is
  // capped at 255.
  EXPECT_EQ(P::hsv(120, 0, 0).to_vec4_u8()[0], 255);
}

TEST(ColorValues, DebugTextOfSpaces) {
  EXPECT_EQ(ColorSpace(ProcessColorSpace::Srgb).debug(), "Process(Srgb)");
  EXPECT_EQ(ColorSpace(ProcessColorSpace::D65Gray).debug(true), "Process(\n    D65Gray,\n)");
  EXPECT_EQ(P::cmyk(0.1f, 0.2f, 0.3f, 0.4f).debug(), "Cmyk(0.1, 0.2, 0.3, 0.4)");
}

TEST(ColorConversions, GreyAndCmykExamples) {
  // Grey is derived from linear luminance and then encoded again. Red contributes about 0.2126 of
  // it, which the sRGB curve turns into about 0.4985.
  EXPECT_NEAR(P::rgb(1, 0, 0).to_luma()[0], 0.49852f, 2e-5f);
  EXPECT_NEAR(P::rgb(0, 1, 0).to_luma()[0], 0.86246f, 2e-5f);
  // Converting rgb to grey resets the alpha to 1, whereas luma to luma hands the colour back with
  // its alpha.
  EXPECT_EQ(P::rgb(1, 0, 0, 0.5f).to_luma().alpha(), 1.f);
  EXPECT_EQ(P::luma(0.3f, 0.5f).to_luma().alpha(), 0.5f);
  // Grey maps to a rich black scaled by its darkness: luma 0 gives the full ink set, luma 0.5
  // gives half of each ink, and luma 1 gives none.
  expect_near4(P::luma(0).to_cmyk(), {0.75f, 0.68f, 0.67f, 0.90f});
  expect_near4(P::luma(1).to_cmyk(), {0, 0, 0, 0});
  expect_near4(P::luma(0.5f).to_cmyk(), {0.375f, 0.34f, 0.335f, 0.45f});
  // Colours in rgb take another route, with black as 1 minus the largest channel. Black therefore
  // uses the K ink alone, unlike luma 0 above, and mid grey is 0.5 of K with no other ink.
  expect_near4(P::rgb(0, 0, 0).to_cmyk(), {0, 0, 0, 1});
  expect_near4(P::rgb(1, 0, 0).to_cmyk(), {0, 1, 1, 0});
  expect_near4(P::rgb(0.5f, 0.5f, 0.5f).to_cmyk(), {0, 0, 0, 0.5f});
}

TEST(ColorConversions, HueSpacesAndClamping) {
  // Values outside the gamut survive this conversion, because linear rgb is encoded without
  // clamping. The HSL route below does clamp.
  EXPECT_GT(P::linear_rgb(2, 0, 0).to_rgb()[0], 1.f);
  P hsl = P::hsl(200, 1.5f, 1.2f).to_rgb();
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(hsl[i] >= 0 && hsl[i] <= 1);
  // A hue of 360 acts as 0, which is red, and -120 acts as 240, which is blue.
  expect_near4(P::hsv(360, 1, 1).to_rgb(), {1, 0, 0, 1});
  expect_near4(P::hsv(-120, 1, 1).to_rgb(), {0, 0, 1, 1});
  // Red is the largest channel, so the hue is 60 * (0 - 0.5) / 1 = -30. It is stored without being
  // wrapped to 330.
  EXPECT_EQ(P::rgb(1, 0, 0.5f).to_hsl()[0], -30.f);
  // White and black have no hue and no saturation. Black also has a maximum of 0, which must not
  // end in a division by zero.
  expect_near4(P::rgb(1, 1, 1).to_hsv(), {0, 0, 1, 1});
  expect_near4(P::rgb(0, 0, 0).to_hsv(), {0, 0, 0, 1});
  // Lightness is 1 * (1 - 1 / 2) = 0.5, at which full saturation stays full. Going back restores a
  // value of 1.
  P hsl_from_hsv = P::hsv(90, 1, 1).to_hsl();
  expect_near4(hsl_from_hsv, {90, 1, 0.5f, 1});
  expect_near4(hsl_from_hsv.to_hsv(), {90, 1, 1, 1});
}

TEST(ColorConversions, OklabPaths) {
  P over = P::oklab(1.2f, 0, 0);
  // Changing to Oklch clamps the lightness to 1, but asking for the space the colour is already in
  // returns it untouched.
  EXPECT_EQ(over.to_oklch()[0], 1.f);
  EXPECT_EQ(over.to_oklab()[0], 1.2f);
  // A negative chroma is treated as zero and not as a turn of the hue by 180 degrees.
  EXPECT_EQ(comps(P::oklch(0.5f, -0.1f, 30).to_rgb()), comps(P::oklch(0.5f, 0, 30).to_rgb()));
  // White and red in Oklab, as published.
  expect_near4(P::rgb(1, 1, 1).to_oklab(), {1, 0, 0, 1}, 1e-4f);
  expect_near4(P::rgb(1, 0, 0).to_oklab(), {0.62796f, 0.22486f, 0.12585f, 1}, 1e-4f);
  // Grey to Oklab goes through the D65 white point: near the achromatic
  // axis and close to the lightness of the same sRGB grey.
  expect_near4(P::luma(0.5f).to_oklab(), {0.59818f, 0, 0, 1}, 1e-4f);
  // The two greys reach Oklab by different routes, so they agree only to about 0.002.
  EXPECT_NEAR(P::luma(0.5f).to_oklab()[0], P::rgb(0.5f, 0.5f, 0.5f).to_oklab()[0], 2e-3f);
  // Chroma is the length of the a and b pair: the root of 0.22486 squared plus 0.12585 squared is
  // 0.25768. The hue is the angle of that pair in degrees.
  expect_near4(P::rgb(1, 0, 0).to_oklch(), {0.62796f, 0.25768f, 29.2339f, 1}, 1e-3f);
}

TEST(ColorConversions, RoundTripsBetweenSpaces) {
  // All samples lie inside the sRGB gamut, where no clamping can disturb the round trip. The first
  // has an alpha of 0.8, to check that these five spaces carry it.
  const P samples[] = {P::rgb(0.2f, 0.4f, 0.6f, 0.8f), P::rgb(0.9f, 0.1f, 0.3f), P::rgb(0.05f, 0.7f, 0.02f)};
  const ProcessColorSpace spaces[] = {ProcessColorSpace::Oklab, ProcessColorSpace::Oklch, ProcessColorSpace::LinearRgb,
                                      ProcessColorSpace::Hsl, ProcessColorSpace::Hsv};
  for (const P& c : samples) {
    for (ProcessColorSpace s : spaces) expect_near4(c.to_space(s).to_rgb(), comps(c), 1e-4f);
    // CMYK is checked for its kind only. The way back goes through the ICC profile, which does not
    // invert the formula used here, and the alpha is lost.
    P cmyk = c.to_cmyk();
    EXPECT_EQ(cmyk.kind(), ProcessKind::Cmyk);
  }
}

TEST(ColorConversions, SpotColoursAndColorants) {
  SpotColorant a = ink("Pantone 300", P::rgb(0, 0.4f, 0.8f));
  Color full = *a.tint(1.0);
  EXPECT_EQ(comps(full.to_rgb()), comps(P::rgb(0, 0.4f, 0.8f)));
  // A zero tint is bare paper, so it converts to white whatever the fallback's hue.
  expect_near4(Color(*a.tint(0.0)).to_rgb(), {1, 1, 1, 1});
  // The only colorant a spot colour can be converted to is its own, and the colorant is kept in
  // the result.
  auto same = full.to_space(a);
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(same->spot()->colorant.same_record(full.spot()->colorant));

  // A colorant without a name shows as `none` in the hints, which name both sides so that the
  // mismatch can be seen.
  auto other = full.to_space(SpotColorant(std::nullopt, P::luma(0)));
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().message(), "cannot convert spot color to different spot colorant");
  EXPECT_EQ(other.error().hints(), (std::vector<std::string>{"colorant of the color is `\"Pantone 300\"`",
                                                              "colorant of the color space is `none`"}));
  auto process = Color(P::luma(0)).to_space(SpotColorant(SpotColorantName{true, {}}, P::luma(0)));
  ASSERT_FALSE(process.ok());
  EXPECT_EQ(process.error().message(), "cannot convert process color to spot colorant space");
  EXPECT_EQ(process.error().hints()[0], "process color cannot be expressed in spot colorant `\"all\"`");
}

TEST(ColorText, HexParsing) {
  struct Case {
    std::string_view text;
    std::array<int, 4> bytes;  // -1: the error below
    std::string_view error;
  };
  // Three or four digits are doubled, so a becomes aa, and the fourth or eighth position is alpha.
  // At most one leading # is removed and blanks are not trimmed. Letters are checked before the
  // length: "#12G45" has five characters but is reported for its G.
  const Case cases[] = {
      {"#b00020", {176, 0, 32, 255}, ""},
      {"b00020", {176, 0, 32, 255}, ""},
      {"abc", {0xaa, 0xbb, 0xcc, 255}, ""},
      {"#ABC", {0xaa, 0xbb, 0xcc, 255}, ""},
      {"#abcd", {0xaa, 0xbb, 0xcc, 0xdd}, ""},
      {"#ff000080", {255, 0, 0, 128}, ""},
      {"", {-1}, "color string has wrong length"},
      {"#", {-1}, "color string has wrong length"},
      {"#12345", {-1}, "color string has wrong length"},
      {"#123456789", {-1}, "color string has wrong length"},
      {"##abc", {-1}, "color string contains non-hexadecimal letters"},
      {"#12G", {-1}, "color string contains non-hexadecimal letters"},
      {"0x1234", {-1}, "color string contains non-hexadecimal letters"},
      {"#abc ", {-1}, "color string contains non-hexadecimal letters"},
      {"#12G45", {-1}, "color string contains non-hexadecimal letters"},
  };
  for (const Case& c : cases) {
    auto r = P::from_str(c.text);
    // A first byte of -1 marks the texts that must fail. The remaining bytes of such a case are
    // not looked at.
    if (c.bytes[0] < 0) {
      ASSERT_FALSE(r.ok()) << c.text;
      EXPECT_EQ(r.error(), c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->kind(), ProcessKind::Rgb);
    // Each byte is divided in float, and the comparison is exact, so the parser has to compute it
    // the same way.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ((*r)[i], float(c.bytes[i]) / 255.f) << c.text;
  }
}

TEST(ColorText, SourceTextOfEveryKind) {
  struct Case {
    P color;
    std::string_view repr;
  };
  // Ratios show at most two decimals and the a, b and chroma values three, so 0.12345 becomes
  // 0.123 and -0.0001 becomes -0. An alpha of 1 is left out. Hues are reduced before rounding,
  // which is why 359.999 shows as 360deg and 380 as 20deg. A NaN alpha prints as 0% and an
  // infinite hue as 0deg, while other components print as float.nan or float.inf.
  const Case cases[] = {
      {P::luma(float(90.0 / 255.0)), "luma(35.29%)"},
      {P::luma(float(170.0 / 255.0)), "luma(66.67%)"},
      {P::luma(0.5f, 0.5f), "luma(50%, 50%)"},
      {P::luma(float(0.33333)), "luma(33.33%)"},
      {*P::from_str("#b00020"), "rgb(\"#b00020\")"},
      {P::rgb(float(1.0 / 255), float(2.0 / 255), float(3.0 / 255)), "rgb(\"#010203\")"},
      {P::rgb(1, 0, 0, 0.5f), "rgb(\"#ff000080\")"},
      {P::oklab(0.5f, 0.1f, -0.1f), "oklab(50%, 0.1, -0.1)"},
      {P::oklab(0.5f, 0.4f, -0.2f), "oklab(50%, 0.4, -0.2)"},
      {P::oklab(0.5f, 0.12345f, 0, 0.8f), "oklab(50%, 0.123, 0, 80%)"},
      {P::oklab(0.5f, -0.0001f, 0), "oklab(50%, -0, 0)"},
      {P::oklch(0.7f, 0.1f, 380), "oklch(70%, 0.1, 20deg)"},
      {P::hsl(-30, 0.5f, 0.5f), "color.hsl(330deg, 50%, 50%)"},
      {P::hsv(359.999f, 1, 1), "color.hsv(360deg, 100%, 100%)"},
      {P::hsv(120, 1, 1, 0.25f), "color.hsv(120deg, 100%, 100%, 25%)"},
      {P::cmyk(0.1f, 0.2f, 0.3f, 0.4f), "cmyk(10%, 20%, 30%, 40%)"},
      {P::linear_rgb(1, 0, 0), "color.linear-rgb(100%, 0%, 0%)"},
      {P::linear_rgb(1, float(128.0 / 255), 0, 0.5f), "color.linear-rgb(100%, 50.2%, 0%, 50%)"},
      {P::oklab(0.5f, NAN, 0), "oklab(50%, float.nan, 0)"},
      {P::oklch(0.5f, INFINITY, 0), "oklch(50%, float.inf, 0deg)"},
      {P::luma(0.5f, NAN), "luma(50%, 0%)"},
      {P::hsl(INFINITY, 0.5f, 0.5f), "color.hsl(0deg, 50%, 50%)"},
      {P::linear_rgb(1.2f, -0.05f, 0), "color.linear-rgb(120%, -5%, 0%)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.color.repr(), c.repr);
  // Through the value model: a colour value shows its source text.
  EXPECT_EQ(foundations::Value::color(P::luma(0.5f)).repr(), "luma(50%)");
}

TEST(ColorText, HexStrings) {
  EXPECT_EQ(P::rgb(0.5f, 0, 0).to_hex(), "#800000");
  // Whether the alpha digits appear is decided after rounding: 254.6 becomes 255, so the colour
  // counts as opaque.
  EXPECT_EQ(P::rgb(1, 0, 0, 254.6f / 255.f).to_hex(), "#ff0000");
  EXPECT_EQ(P::rgb(1, 0, 0, 0.5f).to_hex(), "#ff000080");
  EXPECT_EQ(P::luma(1).to_hex(), "#ffffff");
  EXPECT_EQ(P::rgb(1, 0, 0).to_hex().size(), 7u);
}

TEST(ColorAdjust, LightenAndDarken) {
  P grey = P::rgb(0.5f, 0.5f, 0.5f);
  // Lightening goes half of the remaining way to white, 0.5 + 0.5 * 0.5 = 0.75. A negative factor
  // darkens instead, 0.5 * (1 - 0.5) = 0.25.
  expect_near4(grey.lighten(Ratio::of(0.5)), {0.75f, 0.75f, 0.75f, 1});
  expect_near4(grey.lighten(Ratio::of(-0.5)), {0.25f, 0.25f, 0.25f, 1});
  EXPECT_EQ(comps(grey.lighten(Ratio::of(-0.5))), comps(grey.darken(Ratio::of(0.5))));
  // A factor above 1 overshoots, 0.2 + 0.8 * 1.5 = 1.4, and each channel is clamped to 1.
  expect_near4(P::rgb(0.2f, 0.9f, 1).lighten(Ratio::of(1.5)), {1, 1, 1, 1});
  // Inks work the other way round: lightening removes ink until none is left, and darkening adds
  // it up to full coverage of all four.
  expect_near4(P::cmyk(0.2f, 0.4f, 0.6f, 0.8f).lighten(Ratio::of(1)), {0, 0, 0, 0});
  expect_near4(P::cmyk(0.2f, 0.4f, 0.6f, 0.8f).darken(Ratio::of(1)), {1, 1, 1, 1});
  // In spaces that have a lightness component only that one moves, while chroma, saturation and
  // hue stay as they are.
  expect_near4(P::oklch(0.5f, 0.1f, 40).lighten(Ratio::of(0.5)), {0.75f, 0.1f, 40, 1});
  expect_near4(P::hsl(40, 0.3f, 0.5f).lighten(Ratio::of(0.5)), {40, 0.3f, 0.75f, 1});

  SpotColorant a = ink("x", P::rgb(0.2f, 0.4f, 0.6f, 0.5f));
  Color t40 = *a.tint(0.4);
  EXPECT_NEAR(t40.lighten(Ratio::of(0.5)).spot()->tint, 0.2, 1e-12);
  EXPECT_NEAR(t40.darken(Ratio::of(0.5)).spot()->tint, 0.7, 1e-12);
  EXPECT_EQ(t40.lighten(Ratio::of(-2)).spot()->tint, 1.0);
  // Process equivalents.
  EXPECT_EQ(comps(a.tint(1.0)->process_equivalent()), comps(a.fallback()));
  // A zero tint takes the colour channels to white but keeps the alpha of the fallback.
  expect_near4(a.tint(0.0)->process_equivalent(), {1, 1, 1, 0.5f});
  // With a CMYK fallback the tint scales each ink: 0.5 * 0.4 = 0.2, 1 * 0.4 = 0.4 and 0.25 * 0.4 =
  // 0.1.
  expect_near4(ink("k", P::cmyk(0.5f, 1, 0.25f, 0)).tint(0.4)->process_equivalent(), {0.2f, 0.4f, 0.1f, 0});
}

TEST(ColorAdjust, SaturateRefusesGreyAndSpot) {
  // Errors carry a source position. These calls come from no source text, so a detached span
  // stands in.
  Span s = Span::detached();
  auto grey = Color(P::luma(0.5f)).saturate(s, Ratio::of(0.5));
  ASSERT_FALSE(grey.ok());
  EXPECT_EQ(grey.error()[0].message, "cannot saturate grayscale color");
  EXPECT_EQ(grey.error()[0].hints[0], "try converting your color to RGB first");
  auto spot = Color(*ink("x", P::luma(0)).tint(1)).desaturate(s, Ratio::of(0.5));
  ASSERT_FALSE(spot.ok());
  EXPECT_EQ(spot.error()[0].message, "cannot desaturate spot color");
  auto hsv = Color(P::hsv(10, 0.5f, 0.5f)).saturate(s, Ratio::of(0.5));
  // Saturation moves half of the way to full: 0.5 + 0.5 * 0.5 = 0.75. Hue and value stay.
  expect_near4(*hsv->process(), {10, 0.75f, 0.5f, 1});
  // The work is done in HSV and the result comes back as rgb. With the saturation at 0 each
  // channel equals the old maximum, 0.75. HSL would have given the midpoint, 0.625.
  auto rgb = Color(P::rgb(0.75f, 0.5f, 0.5f)).desaturate(s, Ratio::of(1));
  EXPECT_EQ(rgb->process()->kind(), ProcessKind::Rgb);
  expect_near4(*rgb->process(), {0.75f, 0.75f, 0.75f, 1});
}

TEST(ColorAdjust, NegateAndRotate) {
  P c = P::rgb(0.2f, 0.4f, 0.6f, 0.7f);
  auto in_rgb = Color(c).negate(ColorSpace(ProcessColorSpace::Srgb));
  // Each channel becomes 1 minus itself, while the alpha of 0.7 is kept.
  expect_near4(*in_rgb->process(), {0.8f, 0.6f, 0.4f, 0.7f});
  auto dflt = Color(c).negate(std::nullopt);
  EXPECT_EQ(dflt->process()->kind(), ProcessKind::Rgb);
  P lab = c.to_oklab();
  // Without a space the colour is negated in Oklab and then returned to its own kind. Lightness
  // becomes 1 - L, and a and b change sign. The wider tolerance covers the trip through rgb.
  expect_near4(dflt->process()->to_oklab(), {1 - lab[0], -lab[1], -lab[2], 0.7f}, 2e-3f);
  // The hue moves by 180 degrees with no reduction, so 180 is stored as 360 and -90 becomes 90.
  EXPECT_EQ(P::oklch(0.5f, 0.1f, 0).negate(ProcessColorSpace::Oklch)[2], 180.f);
  EXPECT_EQ(P::oklch(0.5f, 0.1f, 180).negate(ProcessColorSpace::Oklch)[2], 360.f);
  EXPECT_EQ(P::oklch(0.5f, 0.1f, -90).negate(ProcessColorSpace::Oklch)[2], 90.f);
  expect_near4(P::hsv(30, 0.3f, 0.4f).negate(ProcessColorSpace::Hsv), {210, 0.3f, 0.4f, 1});
  // The three coloured inks are inverted but K stays at 0.4.
  expect_near4(P::cmyk(0.1f, 0.2f, 0.3f, 0.4f).negate(ProcessColorSpace::Cmyk), {0.9f, 0.8f, 0.7f, 0.4f});
  Color spot = *ink("x", P::luma(0)).tint(0.3);
  EXPECT_NEAR(spot.negate(std::nullopt)->spot()->tint, 0.7, 1e-12);
  EXPECT_FALSE(spot.negate(ColorSpace(ProcessColorSpace::Srgb)).ok());

  Span s = Span::detached();
  auto bad = Color(c).rotate(s, Angle::deg(90), ProcessColorSpace::Srgb);
  EXPECT_EQ(bad.error()[0].message, "this color space does not support hue rotation");
  // The space is checked for a hue before the colour is converted. A spot colour therefore gets
  // this message for rgb and the conversion error only for a space that can rotate.
  EXPECT_EQ(spot.rotate(s, Angle::deg(90), ProcessColorSpace::Srgb).error()[0].message,
            "this color space does not support hue rotation");
  EXPECT_EQ(spot.rotate(s, Angle::deg(90), ProcessColorSpace::Oklch).error()[0].message,
            "cannot convert process color to spot colorant space");
  EXPECT_EQ((*Color(P::hsv(300, 1, 1)).rotate(s, Angle::deg(90), ProcessColorSpace::Hsv)->process())[0], 390.f);
}

TEST(ColorAdjust, AlphaScaling) {
  Color half = P::rgb(1, 0, 0, 0.5f);
  // Opacify gives 0.5 + 0.5 * 0.5 = 0.75 and transparentize 0.5 * 0.5 = 0.25. A negative opacify
  // matches the latter.
  EXPECT_EQ(*half.opacify(Ratio::of(0.5))->process()->alpha(), 0.75f);
  EXPECT_EQ(*half.transparentize(Ratio::of(0.5))->process()->alpha(), 0.25f);
  EXPECT_EQ(*half.opacify(Ratio::of(-0.5))->process()->alpha(), 0.25f);
  EXPECT_EQ(Color(P::cmyk(0, 0, 0, 1)).opacify(Ratio::of(0.5)).error(), "CMYK does not have an alpha component");
  EXPECT_EQ(Color(*ink("x", P::luma(0)).tint(1)).transparentize(Ratio::of(0.5)).error(),
            "spot colors do not have an alpha component");
}

TEST(ColorSpot, TintsTextAndEquality) {
  SpotColorant a = ink("Gold \"1\"", P::rgb(1, 0.8f, 0));
  // The two values lie just outside the accepted range of 0 to 1. A refusal comes back as an error
  // text, not as a clamped tint.
  EXPECT_EQ(a.tint(-0.01).error(), "spot color tint must be positive");
  EXPECT_EQ(a.tint(1.01).error(), "spot color tint must not exceed 100%");
  // Quotes inside a name are escaped, so the text stays a valid string literal. The green channel
  // is 0.8 * 255 = 204, or cc.
  EXPECT_EQ(a.tint(0.7)->repr(), "color.spot(\"Gold \\\"1\\\"\", rgb(\"#ffcc00\")).tint(70%)");
  EXPECT_EQ(SpotColorant(std::nullopt, P::luma(0)).tint(1.0 / 3)->repr(), "color.spot(none, luma(0%)).tint(33.33%)");
  EXPECT_EQ(SpotColorant(SpotColorantName{true, {}}, P::luma(0)).repr(), "color.spot(\"all\", luma(0%))");
  SpotColorant twin = ink("Gold \"1\"", P::rgb(1, 0.8f, 0));
  SpotColorant other = ink("Gold \"1\"", P::rgb(1, 0.7f, 0));
  EXPECT_EQ(a, twin);
  // Colorants built separately from equal parts have to agree in both equality and hash. A
  // different fallback under the same name breaks both.
  EXPECT_EQ(hash_of(*a.tint(0.5)), hash_of(*twin.tint(0.5)));
  EXPECT_FALSE(a == other);
  EXPECT_NE(hash_of(*a.tint(0.5)), hash_of(*other.tint(0.5)));
  // At full tint the spot colour converts to its fallback, yet the two are not equal, since one is
  // an ink and the other a process colour.
  EXPECT_NE(Color(*a.tint(1)), Color(a.fallback()));
  EXPECT_EQ(Color(*a.tint(0.5)).debug(),
            "SpotColor { colorant: SpotColorant { name: Some(Custom(\"Gold \\\"1\\\"\")), fallback: Rgb(1, 0.8, 0, 1) }, "
            "tint: 50.0% }");
}

TEST(ColorMix, WeightsSpacesAndErrors) {
  Color red = P::rgb(1, 0, 0), blue = P::rgb(0, 0, 1);
  // Taking the vector by value lets the tests pass brace lists. Leaving out the space makes the
  // mix choose one from the colours.
  auto mix = [](std::vector<WeightedColor> c, std::optional<ColorSpace> s = std::nullopt) {
    return Color::mix(c, s);
  };
  EXPECT_EQ(mix({}).error().message(), "sum of weights must be positive");
  EXPECT_EQ(mix({{red, 0}}).error().message(), "sum of weights must be positive");
  EXPECT_EQ(comps(*mix({{red, 1}})->process()), comps(red.process()->to_oklab()));
  P a = red.process()->to_oklab(), b = blue.process()->to_oklab();
  P even = *mix({{red, 1}, {blue, 1}})->process();
  for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(even[i], (a[i] + b[i]) / 2);
  P seventy = *mix({{red, 0.7}, {blue, 0.3}})->process();
  // Weights are divided by their sum, so 0.7 and 0.3 match 7 and 3 up to float rounding.
  expect_near4(seventy, comps(*mix({{red, 7}, {blue, 3}})->process()), 1e-6f);
  EXPECT_NEAR(seventy[0], 0.7f * a[0] + 0.3f * b[0], 1e-6f);
  // Single weights may be negative as long as the sum is positive. Here it is 2 - 1 = 1, and the
  // mix is extrapolated to the far side of red from blue.
  EXPECT_GT((*mix({{red, 2}, {blue, -1}})->process())[1], a[1]);  // beyond red

  ColorSpace hsl = ProcessColorSpace::Hsl;
  EXPECT_EQ(mix({{red, 1}, {blue, 1}, {red, 1}}, hsl).error().message(),
            "cannot mix more than two colors in a hue-based space");
  auto hue = [&](float h1, float h2) {
    return (*mix({{P::hsl(h1, 1, 0.5f), 1}, {P::hsl(h2, 1, 0.5f), 1}}, hsl)->process())[0];
  };
  // Hues mix along the shorter arc: 10 is taken as 370, and (350 + 370) / 2 = 360 is left
  // unreduced.
  EXPECT_EQ(hue(350, 10), 360.f);
  // Hues exactly 180 apart have two equally short arcs. No turn is added then, and the plain
  // average of 90 is used.
  EXPECT_EQ(hue(0, 180), 90.f);
  EXPECT_EQ(hue(10, 20), 15.f);

  SpotColorant ink_a = ink("a", P::luma(0));
  // The second colorant is built separately but is equal, so both count as one ink. The tint is
  // (0.2 * 1 + 0.6 * 3) / 4 = 0.5.
  auto spots = mix({{*ink_a.tint(0.2), 1}, {*ink("a", P::luma(0)).tint(0.6), 3}});
  ASSERT_TRUE(spots->spot());
  EXPECT_NEAR(spots->spot()->tint, 0.5, 1e-6);
  // A spot colour and a process colour share no colorant, so the default falls back to Oklab.
  EXPECT_EQ(mix({{*ink_a.tint(0.2), 1}, {red, 1}})->process()->kind(), ProcessKind::Oklab);
  EXPECT_EQ(mix({{red, 1}}, ColorSpace(ink_a)).error().message(), "cannot convert process color to spot colorant space");
  P grey = *mix({{P::luma(0.2f, 1), 1}, {P::luma(0.6f, 0.5f), 1}}, ColorSpace(ProcessColorSpace::D65Gray))->process();
  EXPECT_EQ(grey.kind(), ProcessKind::Luma);
  EXPECT_FLOAT_EQ(grey[0], 0.4f);
  // The alpha is averaged with the same weights: (1 + 0.5) / 2 = 0.75.
  EXPECT_EQ(grey.alpha(), 0.75f);
}

TEST(ColorNamed, TableValuesAndHex) {
  auto named = named_colors();
  ASSERT_EQ(named.size(), 18u);
  const std::string_view hexes[] = {"#000000", "#aaaaaa", "#ffffff", "#dddddd", "#001f3f", "#0074d9",
                                    "#7fdbff", "#39cccc", "#239dad", "#b10dc9", "#f012be", "#85144b",
                                    "#ff4136", "#ff851b", "#ffdc00", "#3d9970", "#2ecc40", "#01ff70"};
  // Both the order and the values of the table are fixed here, because the checks below use plain
  // indices.
  for (size_t i = 0; i < 18; ++i) EXPECT_EQ(named[i].color.to_hex(), hexes[i]) << named[i].name;
  EXPECT_EQ(named[3].name, "silver");
  EXPECT_EQ(named[4].color, *P::from_str("#001f3f"));   // navy
  // The stored float is not exactly 31 / 255. Compare named colours with the colour equality or as
  // hex text, not by their raw components.
  EXPECT_NE(named[4].color[1], 31.f / 255.f);
  EXPECT_EQ(named[1].color, P::luma(170.f / 255.f));    // gray
  EXPECT_NE(named[1].color[0], 170.f / 255.f);
}

TEST(ColorMaps, SizesOrderAndTellingEntries) {
  auto maps = color_maps();
  ASSERT_EQ(maps.size(), 15u);
  const std::string_view order[] = {"turbo", "cividis", "rainbow", "spectral", "viridis", "inferno", "magma", "plasma",
                                    "rocket", "mako", "coolwarm", "vlag", "icefire", "flare", "crest"};
  size_t total = 0;
  for (size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(maps[i].name, order[i]);
    total += maps[i].entries.size();
  }
  // Ten maps have 256 entries, viridis has 9 and four maps have 11: 2560 + 9 + 44 = 2613.
  EXPECT_EQ(total, 2613u);
  auto hex = [&](size_t map, size_t i) {
    auto e = maps[map].entries[i];
    // Dividing each byte by 255 and rounding in to_hex gives back the same byte, so the text shows
    // the table entry unchanged.
    return P::rgb(e[0] / 255.f, e[1] / 255.f, e[2] / 255.f).to_hex();
  };
  auto last = [&](size_t map) { return maps[map].entries.size() - 1; };
  EXPECT_EQ(maps[4].entries.size(), 9u);
  for (size_t m : {3, 5, 6, 7}) EXPECT_EQ(maps[m].entries.size(), 11u);
  struct Ends {
    size_t map;
    std::string_view first, mid, end;
  };
  // These are the ten maps of 256 entries, so indices 0, 128 and 255 give the first, a middle and
  // the last colour. The shorter maps are checked one by one below.
  const Ends ends[] = {
      {0, "#23171b", "#96fa50", "#900c00"},  {1, "#002051", "#807c75", "#fdea45"},
      {2, "#7c4bbb", "#adf05a", "#7c4bbb"},  {8, "#03051a", "#cb1b4f", "#faebdd"},
      {9, "#0b0405", "#357ba3", "#def5e5"},  {10, "#3b4cc0", "#dddcdc", "#b40426"},
      {11, "#2369bd", "#faf5f4", "#a9373b"}, {12, "#bde7db", "#1f1e1e", "#ffd4ac"},
      {13, "#edb081", "#c14168", "#4b2362"}, {14, "#a5cd90", "#33858d", "#2c3172"},
  };
  for (const Ends& e : ends) {
    EXPECT_EQ(hex(e.map, 0), e.first) << order[e.map];
    EXPECT_EQ(hex(e.map, 128), e.mid) << order[e.map];
    EXPECT_EQ(hex(e.map, 255), e.end) << order[e.map];
  }
  // In turbo and crest the last two entries are the same, and icefire repeats its dark centre at
  // 127 and 128. Removing such doubles would change the sizes checked above.
  EXPECT_EQ(hex(0, 254), "#900c00");
  EXPECT_EQ(hex(14, 254), "#2c3172");
  EXPECT_EQ(hex(12, 127), "#1f1e1e");
  EXPECT_EQ(hex(3, 0), "#9e0142");
  EXPECT_EQ(hex(3, last(3)), "#5e4fa2");
  EXPECT_EQ(hex(4, 1), "#482777");
  EXPECT_EQ(hex(4, last(4)), "#fee825");
  EXPECT_EQ(hex(5, last(5)), "#fcffa4");
  EXPECT_EQ(hex(6, last(6)), "#fcfdbf");
  EXPECT_EQ(hex(7, 0), "#0d0887");
}

TEST(ColorCmyk, QuantisedThroughTheProfile) {
  auto half = Cmyk{0.5f, 0, 0, 0}.to_rgba();
  // Inks are rounded to eight bits before the profile is applied: 0.5 * 255 = 127.5 becomes 128,
  // so both inputs give the same result.
  EXPECT_EQ(half, (Cmyk{128.f / 255.f, 0, 0, 0}.to_rgba()));
  // Inks outside the range are clamped first, 1.3 to 1 and -0.2 to 0.
  EXPECT_EQ((Cmyk{1.3f, -0.2f, 0, 0}.to_rgba()), (Cmyk{1, 0, 0, 0}.to_rgba()));
  for (float ink : {0.f, 0.3f, 0.77f, 1.f}) {
    auto v = Cmyk{ink, 1 - ink, ink / 2, 0.1f}.to_rgba();
    // Results are eight-bit as well: scaling by 255, rounding and dividing again has to return
    // exactly the same float.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::round(v[i] * 255.f) / 255.f, v[i]);
    EXPECT_EQ(v[3], 1.f);
  }
  // Paper is near white, all inks near black, cyan is a blue-green.
  auto paper = P::cmyk(0, 0, 0, 0).to_rgb();
  // The bounds are loose because the profile decides the exact colours. They would still catch
  // swapped channels or inverted inks.
  EXPECT_GE(paper.to_vec4_u8()[0], 250);
  auto black = P::cmyk(1, 1, 1, 1).to_rgb().to_vec4_u8();
  EXPECT_LE(black[0] + black[1] + black[2], 6);
  auto cyan = P::cmyk(1, 0, 0, 0).to_rgb();
  EXPECT_LT(cyan[0], 0.2f);
  EXPECT_GT(cyan[2], 0.6f);
}

TEST(ColorCmyk, ProfileHoldsTheAnchorGridPoints) {
  auto bytes = builtin_cmyk_profile();
  cmsHPROFILE cmyk = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
  ASSERT_NE(cmyk, nullptr);
  // An input-class profile describes only the way from device to Lab, through the A2B0 table
  // checked below. It is read in that direction alone.
  EXPECT_EQ(cmsGetDeviceClass(cmyk), cmsSigInputClass);
  EXPECT_EQ(cmsGetColorSpace(cmyk), cmsSigCmykData);
  EXPECT_EQ(cmsGetPCS(cmyk), cmsSigLabData);
  EXPECT_NEAR(cmsGetProfileVersion(cmyk), 2.1, 1e-9);
  EXPECT_TRUE(cmsIsTag(cmyk, cmsSigAToB0Tag));
  // A null white point makes lcms use D50, the white of the profile connection space, so that
  // paper reads as L 100 with a and b at 0.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // With the double formats lcms takes inks as percentages from 0 to 100 and returns Lab in its
  // usual units, so the table below needs no scaling.
  cmsHTRANSFORM t = cmsCreateTransform(cmyk, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
  ASSERT_NE(t, nullptr);
  struct Point {
    std::array<double, 4> ink;  // percent
    std::array<double, 3> lab;
  };
  // Every ink is either 0 or 100, so the points fall on the corners of the lookup grid and no
  // interpolation blurs them. The tolerance of 0.01 leaves room for the rounding of the stored
  // table.
  const Point points[] = {
      {{0, 0, 0, 0}, {100, 0, 0}},           {{100, 0, 0, 0}, {62.35, -44.17, -50.17}},
      {{0, 100, 0, 0}, {52.04, 80.62, -7.05}}, {{0, 0, 100, 0}, {94.97, -6.45, 95.52}},
      {{0, 0, 0, 100}, {12.31, 1.99, 0.11}},   {{100, 100, 0, 0}, {25.33, 25.27, -55.33}},
      {{0, 100, 100, 0}, {51.66, 74.07, 53.77}}, {{100, 0, 100, 0}, {57.33, -73.94, 29.70}},
      {{100, 100, 100, 0}, {22.77, 0.66, -1.85}}, {{100, 100, 100, 100}, {0, 0, 0}},
  };
  for (const Point& p : points) {
    double out[3];
    cmsDoTransform(t, p.ink.data(), out, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], p.lab[i], 0.01) << p.ink[0] << p.ink[1] << p.ink[2] << p.ink[3];
  }
  // The lcms handles are plain C resources without destructors, so the transform and both profiles
  // are released by hand.
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(cmyk);
}

}  // namespace
}  // namespace lanyx_library::visualize
