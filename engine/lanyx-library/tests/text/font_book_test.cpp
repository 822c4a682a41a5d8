// Font selection: variant distances, ties, variable faces, fallback by
// coverage and by likeness of the wanted face.
#include <gtest/gtest.h>

#include "fonts.hpp"
#include "lanyx_library/text/font/book.hpp"

namespace lanyx_library::text {
namespace {

// Stretch is in thousandths, so 1000 is normal width. VARIABLE is derived from the axes rather
// than passed by the caller, which keeps the flag and the axis list from disagreeing. By default a
// face covers only the letter 'a'.
FontInfo face(std::string family, FontStyle style, uint16_t weight, uint16_t stretch = 1000,
              std::vector<AxisInfo> axes = {}, uint32_t flags = 0, std::vector<uint32_t> cps = {'a'}) {
  FontInfo info;
  info.family = std::move(family);
  info.variant = {style, FontWeight{weight}, FontStretch{stretch}};
  info.axes = std::move(axes);
  info.flags = flags | (info.axes.empty() ? 0u : uint32_t(VARIABLE));
  info.coverage = Coverage::from_vec(std::move(cps));
  return info;
}

FontVariant want(FontStyle style, uint16_t weight, uint16_t stretch = 1000) {
  return {style, FontWeight{weight}, FontStretch{stretch}};
}

// Pushing lower-cases the family for its key, but select takes its argument as it stands. Callers
// must therefore pass a lower-cased name: "foo" finds the bold face at index 1, while "Foo" finds
// nothing. The results are indices in order of pushing, across all families.
TEST(FontBook, FamiliesShareKeyAcrossLetterCase) {
  FontBook book;
  book.push(face("Foo", FontStyle::Normal, 400));
  book.push(face("FOO", FontStyle::Normal, 700));
  EXPECT_EQ(book.select("foo", want(FontStyle::Normal, 700)), 1u);
  EXPECT_EQ(book.select("Foo", want(FontStyle::Normal, 700)), std::nullopt);
  EXPECT_EQ(book.select("bar", want(FontStyle::Normal, 400)), std::nullopt);
  // Full Unicode lower-casing, not ASCII only.
  book.push(face("ÉCOLE", FontStyle::Normal, 400));
  EXPECT_EQ(book.select("école", want(FontStyle::Normal, 400)), 2u);
}

TEST(FontBook, SelectionTable) {
  struct Case {
    const char* what;
    std::vector<FontInfo> faces;
    FontVariant wanted;
    size_t expected;
  };
  // The axis spans 100 to 900, so a wanted weight of 700 is at distance zero, exactly like a
  // static face of weight 700. This makes the tie that the two variable face cases need.
  AxisInfo wght{Tag::of("wght"), 100, 900, 400};
  // Weights 600 and 800 are both 100 away from 700, so the earlier index wins. In the style case
  // the second face is off by 0.5 in stretch and 500 in weight, yet it wins by its matching style.
  // In the stretch case a difference of 0.125 in width outweighs one of 500 in weight.
  const Case cases[] = {
      {"oblique is nearer italic than normal",
       {face("f", FontStyle::Normal, 400), face("f", FontStyle::Oblique, 400)},
       want(FontStyle::Italic, 400),
       1},
      {"equal weight distance: first pushed wins",
       {face("f", FontStyle::Normal, 600), face("f", FontStyle::Normal, 800)},
       want(FontStyle::Normal, 700),
       0},
      {"variable face beats an equal static one (pushed second)",
       {face("f", FontStyle::Normal, 700), face("f", FontStyle::Normal, 400, 1000, {wght})},
       want(FontStyle::Normal, 700),
       1},
      {"variable face beats an equal static one (pushed first)",
       {face("f", FontStyle::Normal, 400, 1000, {wght}), face("f", FontStyle::Normal, 700)},
       want(FontStyle::Normal, 700),
       0},
      {"style before stretch before weight",
       {face("f", FontStyle::Italic, 400), face("f", FontStyle::Normal, 900, 500)},
       want(FontStyle::Normal, 400),
       1},
      {"stretch before weight",
       {face("f", FontStyle::Normal, 400, 875), face("f", FontStyle::Normal, 900)},
       want(FontStyle::Normal, 400),
       1},
  };
  for (const Case& c : cases) {
    FontBook book;
    for (const FontInfo& f : c.faces) book.push(f);
    EXPECT_EQ(book.select("f", c.wanted), c.expected) << c.what;
  }
}

// An axis counts as a range, and any wanted value inside it is at distance zero. Outside it, the
// distance runs to the nearer end: on a weight axis from 300 to 700, both 100 and 900 are 200
// away. The width axis is in percent, so 75 to 100 means stretch 750 to 1000, and a wanted 500 is
// 0.25 away.
TEST(FontBook, DistancesFollowAxes) {
  FontInfo ital = face("f", FontStyle::Normal, 400, 1000, {{Tag::of("ital"), 0, 1, 0}});
  FontInfo slnt = face("f", FontStyle::Normal, 400, 1000, {{Tag::of("slnt"), -12, 0, 0}});
  FontInfo wdth = face("f", FontStyle::Normal, 400, 1000, {{Tag::of("wdth"), 75, 100, 100}});
  FontInfo wght = face("f", FontStyle::Normal, 400, 1000, {{Tag::of("wght"), 300, 700, 400}});
  EXPECT_EQ(distance(ital, want(FontStyle::Italic, 400)).style, 0);
  EXPECT_EQ(distance(ital, want(FontStyle::Oblique, 400)).style, 1);
  EXPECT_EQ(distance(ital, want(FontStyle::Normal, 400)).style, 0);
  EXPECT_EQ(distance(slnt, want(FontStyle::Oblique, 400)).style, 0);
  EXPECT_EQ(distance(slnt, want(FontStyle::Italic, 400)).style, 1);
  EXPECT_EQ(distance(wdth, want(FontStyle::Normal, 400, 1000)).stretch, 0);
  EXPECT_EQ(distance(wdth, want(FontStyle::Normal, 400, 500)).stretch, 0.25);
  EXPECT_EQ(distance(wdth, want(FontStyle::Normal, 400, 2000)).stretch, 1.0);
  EXPECT_EQ(distance(wght, want(FontStyle::Normal, 100)).weight, 200);
  EXPECT_EQ(distance(wght, want(FontStyle::Normal, 500)).weight, 0);
  EXPECT_EQ(distance(wght, want(FontStyle::Normal, 900)).weight, 200);
  // The fields are style, stretch and weight. A static face is compared by its own values: 1000 -
  // 750 gives 0.25, and 400 - 300 gives 100.
  EXPECT_EQ(distance(face("f", FontStyle::Normal, 300, 750), want(FontStyle::Normal, 400)),
            (FontDistance{0, 0.25, 100}));
}

TEST(FontBook, FallbackByCoverageAndLikeness) {
  FontBook book;
  book.push(face("Serif Face", FontStyle::Normal, 400, 1000, {}, SERIF, {0x0627}));
  book.push(face("Sans Face", FontStyle::Italic, 900,
                 1000, {}, 0, {0x0627}));
  book.push(face("Other", FontStyle::Normal, 400, 1000, {}, 0, {'x'}));
  FontVariant regular = want(FontStyle::Normal, 400);
  // Spaces and the zero width space are passed over when looking for a character to cover. Nothing
  // is left in this text, so there is no face to suggest.
  EXPECT_EQ(book.select_fallback(nullptr, regular, " \u200B "), std::nullopt);
  // Both of the first two faces cover U+0627. With no face to resemble, the variant decides, and
  // the upright 400 face matches exactly.
  EXPECT_EQ(book.select_fallback(nullptr, regular, " \u0627"), 0u);
  EXPECT_EQ(book.select_fallback(nullptr, regular, "\u4E00"), std::nullopt);
  FontInfo sans_like = face("Whatever Sans", FontStyle::Normal, 400);
  // The model face has no SERIF flag, so the second face is chosen although its italic 900 variant
  // is far from the wanted one. Likeness ranks above the variant.
  EXPECT_EQ(book.select_fallback(&sans_like, regular, "\u0627"), 1u);
}

TEST(FontBook, FallbackPrefersSharedLeadingWordsThenShortNames) {
  FontBook book;
  book.push(face("Noto Serif Arabic", FontStyle::Normal, 400, 1000, {}, 0, {0x0627}));
  book.push(face("Noto Sans Arabic UI", FontStyle::Normal, 400, 1000, {}, 0, {0x0627}));
  book.push(face("Noto Sans Arabic", FontStyle::Normal, 400, 1000, {}, 0, {0x0627}));
  FontInfo like = face("Noto Sans", FontStyle::Normal, 400);
  // "Noto Sans" shares two leading words with the faces at 1 and 2 but only one with the serif
  // face. The shorter name then settles the tie in favour of index 2, even though the longer one
  // was pushed first.
  EXPECT_EQ(book.select_fallback(&like, want(FontStyle::Normal, 400), "\u0627"), 2u);
}

TEST(FontBook, RealFacesOfOneFamily) {
  FontBook book;
  // The order of this list fixes the indices expected below, so new files belong at the end.
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                           "DejaVuSansCondensed.ttf", "DejaVuSerif.ttf"}) {
    auto font = testing::load(testing::kDejaVu + name);
    ASSERT_TRUE(font) << name;
    book.push(font->info());
  }
  // The condensed face counts towards the same family and differs from the others only in its
  // variant, while the serif face has a family of its own.
  EXPECT_EQ(book.family("dejavu sans")->size(), 4u);
  EXPECT_EQ(book.select("dejavu sans", want(FontStyle::Normal, 700)), 1u);
  // The oblique file is the nearest match for italic among the four.
  EXPECT_EQ(book.select("dejavu sans", want(FontStyle::Italic, 400)), 2u);
  EXPECT_EQ(book.select("dejavu sans", want(FontStyle::Normal, 400, 875)), 3u);
  FontInfo serif_like = *book.info(4);
  EXPECT_EQ(book.select_fallback(&serif_like, want(FontStyle::Normal, 400), "A"), 4u);
}

}  // namespace
}  // namespace lanyx_library::text
