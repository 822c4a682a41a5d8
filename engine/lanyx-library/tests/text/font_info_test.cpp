// Font faces and font info: the boundary check, names, family trimming,
// variants, flags, coverage and axes, from Debian's fonts and built faces.
#include <gtest/gtest.h>

#include "fonts.hpp"
#include "lanyx_library/text/font/info.hpp"
#include "sfnt_builder.hpp"

namespace lanyx_library::text {
namespace {

using testing::Be;
using testing::SfntBuilder;

// Each call wraps the vector in new Bytes. An unusable face gives nullopt rather than an error,
// which the tests below rely on.
std::optional<Font> from(const std::vector<uint8_t>& data, uint32_t index = 0) {
  return Font::new_font(foundations::Bytes::from(data), index);
}

TEST(FontInfo, DebianFacesGetFamilyVariantAndFlags) {
  struct Case {
    std::string path, family;
    FontStyle style;
    uint16_t weight, stretch;
    uint32_t flags;  // only the flags that are checked
    uint32_t mask;
  };
  // A row compares flags only under its mask, so the ExtraLight row, with mask 0, checks none. The
  // condensed bold oblique face keeps the plain family name and carries its width and weight in
  // the variant. Both it and the slanted Amiri face report Italic, whatever their file names say.
  const Case cases[] = {
      {testing::kDejaVu + "DejaVuSans.ttf", "DejaVu Sans", FontStyle::Normal, 400, 1000, 0, MONOSPACE | SERIF},
      {testing::kDejaVu + "DejaVuSansCondensed-BoldOblique.ttf", "DejaVu Sans", FontStyle::Italic, 700, 875, 0,
       MONOSPACE | SERIF},
      {testing::kDejaVu + "DejaVuSans-ExtraLight.ttf", "DejaVu Sans", FontStyle::Normal, 200, 1000, 0, 0},
      {testing::kDejaVu + "DejaVuSansMono.ttf", "DejaVu Sans Mono", FontStyle::Normal, 400, 1000, MONOSPACE,
       MONOSPACE | SERIF},
      {testing::kDejaVu + "DejaVuSerif-Italic.ttf", "DejaVu Serif", FontStyle::Italic, 400, 1000, SERIF,
       MONOSPACE | SERIF | MATH},
      {testing::kNoto + "NotoSerif-Regular.ttf", "Noto Serif", FontStyle::Normal, 400, 1000, SERIF, SERIF | MATH},
      {testing::kAmiri + "Amiri-Slanted.ttf", "Amiri", FontStyle::Italic, 400, 1000, 0, MATH | VARIABLE},
      {testing::kLatinModernMath, "Latin Modern Math", FontStyle::Normal, 400, 1000, MATH, MATH | VARIABLE},
      {testing::kStixMath, "STIX Math", FontStyle::Normal, 400, 1000, MATH, MATH | MONOSPACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto font = testing::load(c.path);
    ASSERT_TRUE(font);
    const FontInfo& info = font->info();
    EXPECT_EQ(info.family, c.family);
    EXPECT_EQ(info.variant.style, c.style);
    EXPECT_EQ(info.variant.weight.value, c.weight);
    EXPECT_EQ(info.variant.stretch.value, c.stretch);
    EXPECT_EQ(info.flags & c.mask, c.flags);
    EXPECT_TRUE(info.axes.empty());
  }
}

TEST(FontInfo, CoverageOfRealFaces) {
  auto amiri = testing::load(testing::kAmiri + "Amiri-Regular.ttf");
  auto noto = testing::load(testing::kNoto + "NotoSans-Regular.ttf");
  ASSERT_TRUE(amiri && noto);
  EXPECT_TRUE(amiri->info().coverage.contains(0x0627));  // alef
  EXPECT_TRUE(amiri->info().coverage.contains('A'));
  EXPECT_FALSE(noto->info().coverage.contains(0x0627));
  EXPECT_TRUE(noto->info().coverage.contains(0x00E9));
  // This is the highest Unicode code point, so the lookup has to run past every stored range and
  // still answer no.
  EXPECT_FALSE(noto->info().coverage.contains(0x10FFFF));
}

TEST(FontInfo, BytesThatAreNoFaceGiveNone) {
  EXPECT_FALSE(from({}));
  EXPECT_FALSE(from({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}));
  auto dejavu = testing::read_file(testing::kDejaVu + "DejaVuSans.ttf");
  EXPECT_TRUE(Font::new_font(dejavu, 0));
  // A plain font file holds a single face, so only index 0 is valid.
  EXPECT_FALSE(Font::new_font(dejavu, 1));
  // A collection of one face: index 0 parses, index 1 is past the end.
  auto face = SfntBuilder().family("Foo").build();
  Be ttc;
  // The header is the tag, the version, a face count of 1 and one offset, four bytes each. That
  // makes 16 bytes, so the face starts right behind it at offset 16.
  ttc.bytes("ttcf").u32(0x00010000).u32(1).u32(16);
  std::vector<uint8_t> coll = ttc.b;
  // Table offsets in the face are absolute, so shift them by the header.
  auto shifted = SfntBuilder().family("Foo");
  std::vector<uint8_t> body = shifted.build();
  for (size_t i = 0; i < shifted.tables.size(); ++i) {
    // Table records follow a 12-byte header and take 16 bytes each, with the table offset 8 bytes
    // into the record. The first offset is therefore at 20 and the second at 36.
    size_t at = 12 + i * 16 + 8;
    // The value is stored big-endian. The top byte is widened to uint32_t before the shift because
    // a byte above 0x7F shifted by 24 does not fit a signed int.
    uint32_t off = uint32_t(body[at]) << 24 | body[at + 1] << 16 | body[at + 2] << 8 | body[at + 3];
    off += 16;
    for (int b = 0; b < 4; ++b) body[at + b] = uint8_t(off >> (24 - 8 * b));
  }
  coll.insert(coll.end(), body.begin(), body.end());
  auto first = from(coll, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->info().family, "Foo");
  EXPECT_FALSE(from(coll, 1));
  // A head table whose units per em are out of range makes the face unusable.
  EXPECT_TRUE(from(face));
  // The head table accepts 16 to 16384 units per em, so 8 is just too small.
  EXPECT_FALSE(from(SfntBuilder(8).family("Foo").build()));
}

TEST(FontInfo, FamilyNeedsNameOrExceptionRow) {
  // A name record is platform, encoding, name id and text. Id 1 is the family, 4 the full name and
  // 6 the PostScript name. A full name alone does not yield a family, but a PostScript name that
  // is listed in the exception table does.
  EXPECT_FALSE(from(SfntBuilder().names({{3, 1, 4, SfntBuilder::utf16("Foo Bold")}}).build()));
  auto named = from(SfntBuilder().names({{3, 1, 6, SfntBuilder::utf16("SimSun-ExtB")}}).build());
  ASSERT_TRUE(named);
  EXPECT_EQ(named->info().family, "SimSun-ExtB");
  // The exception row wins over every table.
  Be os2;
  // Weight 700, width class 5 and the italic bit at offset 62 make the face's own tables say bold
  // italic. The row has to replace them all: the result is 450 and Oblique, under another family
  // name.
  os2.u16(4).u16(0).u16(700).u16(5).zeros(62 - 8).u16(1).zeros(100 - 64);
  auto ncm = from(SfntBuilder()
                      .names({{3, 1, 1, SfntBuilder::utf16("Whatever")},
                              {3, 1, 6, SfntBuilder::utf16("NewCMSans10-BookOblique")}})
                      .table("OS/2", os2.b)
                      .build());
  ASSERT_TRUE(ncm);
  EXPECT_EQ(ncm->info().family, "New Computer Modern Sans");
  EXPECT_EQ(ncm->info().variant.weight.value, 450);
  EXPECT_EQ(ncm->info().variant.style, FontStyle::Oblique);
}

// Rows of the exception table, looked up by PostScript name over a face whose
// own tables say "Table Family", regular, 400, normal width.
TEST(FontInfo, ExceptionRowsOverrideByPostScriptName) {
  struct Case {
    const char* postscript;
    const char* family;
    uint16_t weight, stretch;
    FontStyle style;
  };
  // A row overrides only the fields it lists, and the rest come from the tables. The words in the
  // PostScript name are not interpreted: "LMSans17-Oblique" changes the family alone and stays
  // Normal, while "LMMonoLtCond10-Oblique" keeps the family but sets weight, stretch and style.
  const Case cases[] = {
      {"LMMonoLtCond10-Oblique", "Table Family", 300, 666, FontStyle::Oblique},
      {"LMMonoLt10-BoldOblique", "Table Family", 400, 1000, FontStyle::Oblique},
      {"LMSans17-Oblique", "Latin Modern Sans 17", 400, 1000, FontStyle::Normal},
      {"LMRomanSlant9-Regular", "Latin Modern Roman 9", 400, 1000, FontStyle::Normal},
      {"NewCMMono10-BookItalic", "New Computer Modern Mono", 450, 1000, FontStyle::Normal},
      {"NotoSans-DisplayExtraCondensedBold", "Noto Sans Display", 400, 1000, FontStyle::Normal},
      {"NotoSans-DisplayBlackItalic", "Noto Sans Display", 400, 1000, FontStyle::Normal},
      {"NotoSerif-DisplaySemiCondensedBold", "Noto Serif Display", 400, 1000, FontStyle::Normal},
      {"NotoNaskhArabicUISemi-Bold", "Noto Naskh Arabic UI", 600, 1000, FontStyle::Normal},
      {"FandolHei-Bold", "Table Family", 700, 1000, FontStyle::Normal},
      {"Arial-Black", "Table Family", 900, 1000, FontStyle::Normal},
      // Exact and case-sensitive: near misses get no overrides.
      {"NotoSans-DisplayBold", "Table Family", 400, 1000, FontStyle::Normal},
      {"arial-black", "Table Family", 400, 1000, FontStyle::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.postscript);
    auto font = from(SfntBuilder()
                         .names({{3, 1, 1, SfntBuilder::utf16("Table Family")},
                                 {3, 1, 6, SfntBuilder::utf16(c.postscript)}})
                         .build());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->info().family, c.family);
    EXPECT_EQ(font->info().variant, (FontVariant{c.style, FontWeight{c.weight}, FontStretch{c.stretch}}));
  }
}

TEST(FontInfo, NameRecordsDecodeUnicodeAndMacRoman) {
  // Platform 1 with encoding 0 is Mac Roman, where byte 0x8E is é. The family comes out as UTF-8,
  // hence the two bytes C3 A9.
  auto mac = from(SfntBuilder().names({{1, 0, 1, std::string("Caf\x8E")}}).build());
  ASSERT_TRUE(mac);
  EXPECT_EQ(mac->info().family, "Caf\xC3\xA9");
  // A record that converts neither way is skipped; the next one is used.
  auto skipped = from(SfntBuilder().names({{3, 1, 1, std::string("\xD8\x00", 2)}, {0, 3, 1, SfntBuilder::utf16("Bar")}})
                          .build());
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->info().family, "Bar");
  // Encoding 2 on platform 3 is not a Unicode encoding, so the record is ignored and the face is
  // left without a family.
  EXPECT_FALSE(from(SfntBuilder().names({{3, 2, 1, SfntBuilder::utf16("Baz")}}).build()));
}

TEST(FontInfo, TrimsStyleWordsFromFamilyNames) {
  // Style words are stripped from the end repeatedly, so "ExtraCondensed SemiBold" goes entirely
  // and stripping stops at "Display". A word must be set off by a separator: "Foo-Bold" is cut,
  // "Foobold" is not. A name that is nothing but a style word is kept, and a leading dot is
  // dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"Arial Narrow", "Arial"},
      {"Foo-Bold", "Foo"},
      {"Source Sans 3 VF", "Source Sans 3"},
      {".SF NS Text", "SF NS Text"},
      {" Bold ", "Bold"},
      {"Foobold", "Foobold"},
      {"Foo ExtraBold", "Foo"},
      {"FooextraBold", "FooextraBold"},
      {"Noto Sans Display ExtraCondensed SemiBold", "Noto Sans Display"},
      {"DejaVu Sans Condensed", "DejaVu Sans"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(trim_family_name(in), out) << in;
}

// The four leading fields take 8 bytes, so 62 - 8 zeros put fs_selection at offset 62, where OS/2
// has it. The rest is padding up to 100 bytes.
std::vector<uint8_t> os2_with(uint16_t version, uint16_t weight, uint16_t width, uint16_t fs_selection) {
  Be os2;
  os2.u16(version).u16(0).u16(weight).u16(width).zeros(62 - 8).u16(fs_selection).zeros(100 - 64);
  return os2.b;
}

// An empty vector leaves the OS/2 table out altogether, which is how the tests reach the defaults.
// The family record is always written because a face without a family gives nullopt, and the
// result is dereferenced here.
FontInfo info_of(std::vector<uint8_t> os2, std::string full_name = "") {
  SfntBuilder b;
  b.names({{3, 1, 1, SfntBuilder::utf16("Foo")}, {3, 1, 4, SfntBuilder::utf16(full_name)}});
  if (!os2.empty()) b.table("OS/2", std::move(os2));
  return from(b.build())->info();
}

TEST(FontInfo, StyleWeightAndStretchFromTables) {
  // Bit 0 of fs_selection means italic and wins over "Oblique" in the full name. Without style
  // bits the full name decides, in any letter case. Bit 9 means oblique but counts only from table
  // version 4, so the same bit in version 3 leaves the face Normal.
  EXPECT_EQ(info_of(os2_with(4, 400, 5, 1), "Foo Oblique").variant.style, FontStyle::Italic);
  EXPECT_EQ(info_of(os2_with(4, 400, 5, 0), "Foo SLANTED").variant.style, FontStyle::Oblique);
  EXPECT_EQ(info_of(os2_with(4, 400, 5, 1 << 9)).variant.style, FontStyle::Oblique);
  EXPECT_EQ(info_of(os2_with(3, 400, 5, 1 << 9)).variant.style, FontStyle::Normal);
  EXPECT_EQ(info_of({}, "Foo Italic").variant.style, FontStyle::Italic);
  EXPECT_EQ(info_of({}).variant.weight.value, 400);
  // Weights are clamped to 100 through 900, and values in between, such as 450, are kept without
  // rounding to hundreds.
  for (auto [raw, want] : {std::pair{50, 100}, {950, 900}, {450, 450}})
    EXPECT_EQ(info_of(os2_with(4, uint16_t(raw), 5, 0)).variant.weight.value, want);
  // The raw value is a width class from 1 to 9, mapped to thousandths. Classes outside that range,
  // such as 0 and 10, fall back to normal width instead of the nearest end.
  for (auto [raw, want] : {std::pair{0, 1000}, {10, 1000}, {1, 500}, {3, 750}, {9, 2000}})
    EXPECT_EQ(info_of(os2_with(4, 400, uint16_t(raw), 0)).variant.stretch.value, want);
}

TEST(FontInfo, CoverageRunsAndLookups) {
  // The input is sorted and freed of duplicates first, giving 65, 66, 67 and 97. The runs then
  // alternate between code points skipped and code points covered: skip 65, cover 3, skip 29 (68
  // to 96), cover 1.
  Coverage c = Coverage::from_vec({97, 65, 66, 65, 67});
  EXPECT_EQ(c.runs(), (std::vector<uint32_t>{65, 3, 29, 1}));
  // The list always opens with a skip, so coverage from code point 0 needs a leading zero to keep
  // the alternation in step.
  EXPECT_EQ(Coverage::from_vec({0}).runs(), (std::vector<uint32_t>{0, 1}));
  EXPECT_TRUE(Coverage::from_vec({}).runs().empty());
  // These are the neighbours just outside each run, where an off-by-one in the lookup would show.
  for (uint32_t cp : {64u, 68u, 96u, 98u}) EXPECT_FALSE(c.contains(cp)) << cp;
  for (uint32_t cp : {65u, 66u, 67u, 97u}) EXPECT_TRUE(c.contains(cp)) << cp;
  // A face's coverage comes from its Unicode cmap subtables.
  auto face = from(SfntBuilder().family("Foo").cmap({65, 66, 67, 97}).build());
  ASSERT_TRUE(face);
  EXPECT_EQ(face->info().coverage.runs(), (std::vector<uint32_t>{65, 3, 29, 1}));
}

TEST(FontInfo, AxesKeepDefaultInsideRange) {
  Be fvar;
  // Eight 16-bit fields make a 16-byte header, which is also the stated offset of the axis array.
  // It announces one axis of 20 bytes and no named instances.
  fvar.u16(1).u16(0).u16(16).u16(2).u16(1).u16(20).u16(0).u16(0);
  // The values are 16.16 fixed point, in the order minimum, default, maximum. The default of 100
  // lies below the minimum of 200, and the range is widened to take it in, so the minimum reads
  // 100 afterwards while the default is left alone.
  fvar.bytes("wght").u32(200 << 16).u32(100 << 16).u32(900 << 16).u16(0).u16(0);
  auto font = from(SfntBuilder().family("Foo").table("fvar", fvar.b).build());
  ASSERT_TRUE(font);
  ASSERT_EQ(font->info().axes.size(), 1u);
  const AxisInfo& a = font->info().axes[0];
  EXPECT_EQ(a.tag, Tag::of("wght"));
  EXPECT_EQ(a.min, 100.0f);
  EXPECT_EQ(a.def, 100.0f);
  EXPECT_EQ(a.max, 900.0f);
  EXPECT_TRUE(font->info().has(VARIABLE));
}

TEST(FontInfo, FontsEqualByBytesAndIndex) {
  auto bytes = SfntBuilder().family("Foo").build();
  // The two fonts come from separate calls, so equality has to rest on the bytes and not on a
  // shared object.
  auto a = from(bytes), b = from(bytes);
  auto c = from(SfntBuilder().family("Bar").build());
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(*a == *b);
  EXPECT_FALSE(*a == *c);
  // Each font feeds a hasher of its own, since a shared one would mix both states. Equal fonts
  // must produce equal digests to work as keys.
  lanyx_utils::hash::StableHasher ha, hb;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sa(ha), sb(hb);
  a->hash_into(sa);
  b->hash_into(sb);
  EXPECT_EQ(ha.finish128(), hb.finish128());
}

}  // namespace
}  // namespace lanyx_library::text
