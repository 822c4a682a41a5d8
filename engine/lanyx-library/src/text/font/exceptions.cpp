// Faces whose tables misdescribe them, corrected by PostScript name: families
// that ship optical sizes or widths under one name id 1, weights that the
// OS/2 table rounds, styles that only the name says.
#include "text/font/exceptions.hpp"

#include <string>
#include <memory>
#include <unordered_map>
#include <vector>

namespace lanyx_library::text {

namespace {

using Map = std::unordered_map<std::string_view, FontException>;

// Gives one set of overrides to all the listed names, so faces of one family that need different
// weights or styles take separate calls. The map stores views, not copies: family and names must
// point at text that outlives the table, such as literals or the result of keep().
void add(Map& m, std::string_view family, std::optional<uint16_t> weight, std::optional<uint16_t> stretch,
         std::optional<FontStyle> style, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    FontException e;
    // An empty family means no override, so the field stays unset rather than holding an empty
    // name.
    if (!family.empty()) e.family = family;
    if (weight) e.weight = FontWeight{*weight};
    if (stretch) e.stretch = FontStretch{*stretch};
    e.style = style;
    // emplace leaves an existing entry alone, so if a name is listed twice the earlier row wins.
    m.emplace(n, e);
  }
}

// Names built from a prefix and endings live as long as the program.
std::string_view keep(std::string s) {
  // Each string has its own heap allocation because the vector moves its elements when it grows. A
  // short std::string keeps its characters inside the object, so storing strings directly would
  // leave earlier views dangling. The store is first built while build() runs, before the map in
  // table() is complete, so at exit it is destroyed after the map that points into it.
  static std::vector<std::unique_ptr<std::string>> store;
  store.push_back(std::make_unique<std::string>(std::move(s)));
  return *store.back();
}

Map build() {
  Map m;
  // One nullopt constant serves the weight, stretch and style parameters, although their optional
  // types differ.
  constexpr auto none = std::nullopt;
  constexpr auto oblique = FontStyle::Oblique;
  add(m, "Archivo Narrow", none, none, none,
      {"ArchivoNarrow-Regular", "ArchivoNarrow-Bold", "ArchivoNarrow-Italic", "ArchivoNarrow-BoldItalic"});
  // The optical sizes become separate families. Size 10 has no row in the Latin Modern Roman, Sans
  // and Mono groups, so find_exception() returns null for "LMRoman10-Regular".
  add(m, "Latin Modern Mono 8", none, none, none, {"LMMono8-Regular"});
  add(m, "Latin Modern Mono 9", none, none, none, {"LMMono9-Regular"});
  add(m, "Latin Modern Mono 12", none, none, none, {"LMMono12-Regular"});
  add(m, "Latin Modern Roman 5", none, none, none, {"LMRoman5-Regular", "LMRoman5-Bold"});
  add(m, "Latin Modern Roman 6", none, none, none, {"LMRoman6-Regular", "LMRoman6-Bold"});
  add(m, "Latin Modern Roman 7", none, none, none, {"LMRoman7-Regular", "LMRoman7-Bold", "LMRoman7-Italic"});
  add(m, "Latin Modern Roman 8", none, none, none,
      {"LMRoman8-Regular", "LMRoman8-Bold", "LMRoman8-Italic", "LMRomanSlant8-Regular"});
  add(m, "Latin Modern Roman 9", none, none, none,
      {"LMRoman9-Regular", "LMRoman9-Bold", "LMRoman9-Italic", "LMRomanSlant9-Regular"});
  add(m, "Latin Modern Roman 12", none, none, none,
      {"LMRoman12-Regular", "LMRoman12-Bold", "LMRoman12-Italic", "LMRomanSlant12-Regular"});
  add(m, "Latin Modern Roman 17", none, none, none, {"LMRoman17-Regular", "LMRomanSlant17-Regular"});
  add(m, "Latin Modern Sans 8", none, none, none, {"LMSans8-Regular", "LMSans8-Oblique"});
  add(m, "Latin Modern Sans 9", none, none, none, {"LMSans9-Regular", "LMSans9-Oblique"});
  add(m, "Latin Modern Sans 12", none, none, none, {"LMSans12-Regular", "LMSans12-Oblique"});
  add(m, "Latin Modern Sans 17", none, none, none, {"LMSans17-Regular", "LMSans17-Oblique"});
  // These rows leave the family unset and override only the attributes given; here weight 300 and
  // stretch 666, with the oblique face in its own row because it also sets a style.
  add(m, "", 300, 666, none, {"LMMonoLtCond10-Regular"});
  add(m, "", 300, 666, oblique, {"LMMonoLtCond10-Oblique"});
  add(m, "", 300, none, none, {"LMMonoLt10-Regular", "LMMonoPropLt10-Regular", "LMMonoPropLt10-Oblique"});
  add(m, "", 300, none, oblique, {"LMMonoLt10-Oblique"});
  add(m, "", none, none, oblique, {"LMMonoLt10-BoldOblique"});
  add(m, "New Computer Modern", 450, none, none, {"NewCM10-Book", "NewCM10-BookItalic"});
  add(m, "New Computer Modern", none, none, none,
      {"NewCM10-Regular", "NewCM10-Bold", "NewCM10-Italic", "NewCM10-BoldItalic"});
  add(m, "New Computer Modern 08", 450, none, none, {"NewCM08-Book", "NewCM08-BookItalic"});
  add(m, "New Computer Modern 08", none, none, none, {"NewCM08-Regular", "NewCM08-Italic"});
  add(m, "New Computer Modern Math", 450, none, none, {"NewCMMath-Book"});
  add(m, "New Computer Modern Math", none, none, none, {"NewCMMath-Regular", "NewCMMath-Bold"});
  add(m, "New Computer Modern Mono", 450, none, none, {"NewCMMono10-Book", "NewCMMono10-BookItalic"});
  add(m, "New Computer Modern Mono", none, none, none,
      {"NewCMMono10-Regular", "NewCMMono10-Bold", "NewCMMono10-Italic", "NewCMMono10-BoldOblique"});
  // Four rows cover this family since the overrides differ by face: Book sets the weight,
  // BookOblique weight and style, Oblique the style, and the rest only the family.
  add(m, "New Computer Modern Sans", 450, none, none, {"NewCMSans10-Book"});
  add(m, "New Computer Modern Sans", 450, none, oblique, {"NewCMSans10-BookOblique"});
  add(m, "New Computer Modern Sans", none, none, oblique, {"NewCMSans10-Oblique"});
  add(m, "New Computer Modern Sans", none, none, none,
      {"NewCMSans10-Regular", "NewCMSans10-Bold", "NewCMSans10-BoldOblique"});
  add(m, "New Computer Modern Sans 08", 450, none, none, {"NewCMSans08-Book", "NewCMSans08-BookOblique"});
  add(m, "New Computer Modern Sans 08", none, none, none, {"NewCMSans08-Regular", "NewCMSans08-Oblique"});
  add(m, "New Computer Modern Sans Math", none, none, none, {"NewCMSansMath-Regular"});
  add(m, "New Computer Modern Uncial", 450, none, none, {"NewCMUncial10-Book"});
  add(m, "New Computer Modern Uncial", none, none, none, {"NewCMUncial10-Regular", "NewCMUncial10-Bold"});
  add(m, "New Computer Modern Uncial 08", 450, none, none, {"NewCMUncial08-Book"});
  add(m, "New Computer Modern Uncial 08", none, none, none, {"NewCMUncial08-Regular", "NewCMUncial08-Bold"});
  add(m, "Noto Naskh Arabic UI", 600, none, none, {"NotoNaskhArabicUISemi-Bold"});
  add(m, "Noto Sans Sora Sompeng", 600, none, none, {"NotoSansSoraSompengSemi-Bold"});
  // These names are assembled at run time, so they need keep(); a temporary string would be gone
  // before the first lookup.
  for (std::string_view end : {"ThinItalic", "ExtraLightItalic", "LightItalic", "MediumItalic", "SemiBoldItalic",
                               "ExtraBoldItalic", "BlackItalic"})
    add(m, "Noto Sans Display", none, none, none, {keep("NotoSans-Display" + std::string(end))});
  // Three widths times ten endings give 30 names, for example "NotoSans-DisplayCondensedBold".
  for (std::string_view width : {"Condensed", "SemiCondensed", "ExtraCondensed"})
    for (std::string_view end : {"Italic", "ThinItalic", "ExtraLightItalic", "LightItalic", "MediumItalic",
                                 "SemiBoldItalic", "BoldItalic", "ExtraBoldItalic", "BlackItalic", "Bold"})
      add(m, "Noto Sans Display", none, none, none,
          {keep("NotoSans-Display" + std::string(width) + std::string(end))});
  add(m, "Noto Serif Display", none, none, none,
      {"NotoSerif-DisplayCondensedBold", "NotoSerif-DisplaySemiCondensedBold", "NotoSerif-DisplayExtraCondensedBold"});
  add(m, "SimSun-ExtB", none, none, none, {"SimSun-ExtB"});
  add(m, "", 400, none, none, {"STKaitiSC-Regular", "STKaitiTC-Regular"});
  add(m, "", 700, none, none, {"STKaitiSC-Bold", "STKaitiTC-Bold", "FandolSong-Bold", "FandolHei-Bold"});
  add(m, "", 900, none, none, {"STKaitiSC-Black", "STKaitiTC-Black", "Arial-Black"});
  return m;
}

const Map& table() {
  // Built on the first call and constant afterwards. Initialisation of a local static runs once
  // even with several threads, which also covers the unlocked store in keep(), as only build()
  // calls it.
  static const Map m = build();
  return m;
}

}  // namespace

// The match is exact and case-sensitive. The pointer leads into the static table, so callers must
// not free it and it stays valid until exit.
const FontException* find_exception(std::string_view postscript_name) {
  const Map& m = table();
  auto it = m.find(postscript_name);
  return it == m.end() ? nullptr : &it->second;
}

// Counts distinct PostScript names, not calls to add(); the first call builds the table.
size_t exception_count() { return table().size(); }

}  // namespace lanyx_library::text
