/*
 * Looks up built-in styles by name and hands out their names, titles, source text and parsed form.
 * A BuiltinStyle carries nothing but an index, and that index selects the same style in the name
 * table, the embedded file array and the two parsed vectors, so all of them must keep one order.
 * Listing, name lookup, names, text and file name read constant tables and never start the parser.
 * The first request for a title or a parsed style parses the whole archive once, and later
 * requests index into that result.
 */
#include "lanyx_csl/archive.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

// With extern "C" directly on a single declaration this only declares the array; the definition is
// supplied at link time under that unmangled name. Element i must hold the file of row i in kRows.
// The size 80 recurs in the table, the index sequence, the loops and kCount, so adding a style
// means changing them together.
extern "C" const struct {
  const char* data;
  uint64_t size;
} lanyx_csl_style_files[80];

namespace lanyx_csl {
namespace {

// The archive order, each style's names (full name first, then aliases) and
// the file it was embedded from ("" for our own styles, whose file name is the
// full name).
struct Row {
  std::array<std::string_view, 4> names;
  // How many leading elements of names are in use. The rest are empty views, and loops stop at
  // count so that an empty search string never matches this padding.
  size_t count;
  std::string_view file;
};

// Covers the common row with a single name: the name fills the first slot and count is 1. Rows
// with aliases are written out with their own count, which must equal the number of names listed.
#define ONE(n, f) \
  Row { {n}, 1, f }
// A row's position is the style's index, so inserting or moving a row shifts every later style and
// needs the same change in the embedded array.
constexpr Row kRows[80] = {
    ONE("alphanumeric", "styles/alphanumeric.csl"),
    ONE("american-anthropological-association", "american-anthropological-association.csl"),
    ONE("american-chemical-society", "american-chemical-society.csl"),
    ONE("american-geophysical-union", "american-geophysical-union.csl"),
    ONE("american-institute-of-aeronautics-and-astronautics", "american-institute-of-aeronautics-and-astronautics.csl"),
    ONE("american-institute-of-physics", "american-institute-of-physics.csl"),
    ONE("american-medical-association", "american-medical-association.csl"),
    ONE("american-meteorological-society", "american-meteorological-society.csl"),
    ONE("american-physics-society", "american-physics-society.csl"),
    ONE("american-physiological-society", "american-physiological-society.csl"),
    ONE("american-political-science-association", "american-political-science-association.csl"),
    Row{{"american-psychological-association", "apa"}, 2, "apa.csl"},
    ONE("american-society-for-microbiology", "american-society-for-microbiology.csl"),
    ONE("american-society-of-civil-engineers", "american-society-of-civil-engineers.csl"),
    ONE("american-society-of-mechanical-engineers", "american-society-of-mechanical-engineers.csl"),
    ONE("american-sociological-association", "american-sociological-association.csl"),
    ONE("angewandte-chemie", "angewandte-chemie.csl"),
    ONE("annual-reviews", "annual-reviews.csl"),
    ONE("annual-reviews-author-date", "annual-reviews-author-date.csl"),
    ONE("associacao-brasileira-de-normas-tecnicas", "associacao-brasileira-de-normas-tecnicas.csl"),
    ONE("association-for-computing-machinery", "association-for-computing-machinery.csl"),
    ONE("biomed-central", "biomed-central.csl"),
    ONE("bristol-university-press", "styles/bristol-university-press.csl"),
    Row{{"british-medical-journal", "bmj"}, 2, "bmj.csl"},
    ONE("cell", "cell.csl"),
    ONE("chicago-author-date", "chicago-author-date.csl"),
    Row{{"chicago-notes", "chicago-fullnotes"}, 2, "chicago-fullnote-bibliography.csl"},
    ONE("chicago-shortened-notes", "chicago-note-bibliography.csl"),
    ONE("copernicus", "copernicus-publications.csl"),
    Row{{"cse-citation-sequence-brackets-8th-edition", "council-of-science-editors"},
        2,
        "council-of-science-editors-brackets.csl"},
    Row{{"cse-name-year", "council-of-science-editors-author-date"}, 2, "council-of-science-editors-author-date.csl"},
    ONE("current-opinion", "current-opinion.csl"),
    ONE("deutsche-gesellschaft-f\xc3\xbcr-psychologie", "deutsche-gesellschaft-fur-psychologie.csl"),
    ONE("deutsche-sprache", "deutsche-sprache.csl"),
    ONE("elsevier-harvard", "elsevier-harvard.csl"),
    ONE("elsevier-vancouver", "elsevier-vancouver.csl"),
    ONE("elsevier-with-titles", "elsevier-with-titles.csl"),
    ONE("frontiers", "frontiers.csl"),
    ONE("future-medicine", "future-medicine.csl"),
    ONE("future-science", "future-science-group.csl"),
    ONE("gb-7714-2005-numeric", "chinese-gb7714-2005-numeric.csl"),
    ONE("gb-7714-2015-author-date", "china-national-standard-gb-t-7714-2015-author-date.csl"),
    ONE("gb-7714-2015-note", "china-national-standard-gb-t-7714-2015-note.csl"),
    ONE("gb-7714-2015-numeric", "china-national-standard-gb-t-7714-2015-numeric.csl"),
    ONE("gost-r-705-2008-numeric", "gost-r-7-0-5-2008-numeric.csl"),
    ONE("harvard-cite-them-right", "harvard-cite-them-right.csl"),
    Row{{"institute-of-electrical-and-electronics-engineers", "ieee"}, 2, "ieee.csl"},
    ONE("institute-of-physics-numeric", "institute-of-physics-numeric.csl"),
    ONE("iso-690-author-date", "iso690-author-date-en.csl"),
    ONE("iso-690-numeric", "iso690-numeric-en.csl"),
    ONE("karger", "karger-journals.csl"),
    ONE("mary-ann-liebert-vancouver", "mary-ann-liebert-vancouver.csl"),
    Row{{"modern-humanities-research-association-notes", "modern-humanities-research-association"},
        2,
        "modern-humanities-research-association.csl"},
    Row{{"modern-language-association", "mla", "modern-language-association-8", "mla-8"},
        4,
        "modern-language-association.csl"},
    ONE("multidisciplinary-digital-publishing-institute", "multidisciplinary-digital-publishing-institute.csl"),
    ONE("nature", "nature.csl"),
    Row{{"nlm-citation-sequence", "vancouver"}, 2, "vancouver.csl"},
    Row{{"nlm-citation-sequence-superscript", "vancouver-superscript"}, 2, "vancouver-superscript.csl"},
    ONE("pensoft", "pensoft-journals.csl"),
    Row{{"public-library-of-science", "plos"}, 2, "plos.csl"},
    ONE("royal-society-of-chemistry", "royal-society-of-chemistry.csl"),
    ONE("sage-vancouver", "sage-vancouver.csl"),
    ONE("sist02", "sist02.csl"),
    ONE("spie", "spie-journals.csl"),
    ONE("springer-basic", "springer-basic-brackets.csl"),
    ONE("springer-basic-author-date", "springer-basic-author-date.csl"),
    ONE("springer-fachzeitschriften-medizin-psychologie", "springer-fachzeitschriften-medizin-psychologie.csl"),
    ONE("springer-humanities-author-date", "springer-humanities-author-date.csl"),
    ONE("springer-lecture-notes-in-computer-science", "springer-lecture-notes-in-computer-science.csl"),
    ONE("springer-mathphys", "springer-mathphys-brackets.csl"),
    ONE("springer-socpsych-author-date", "springer-socpsych-author-date.csl"),
    ONE("springer-vancouver", "springer-vancouver.csl"),
    ONE("taylor-and-francis-chicago-author-date", "taylor-and-francis-chicago-author-date.csl"),
    ONE("taylor-and-francis-national-library-of-medicine", "taylor-and-francis-national-library-of-medicine.csl"),
    ONE("the-institution-of-engineering-and-technology", "the-institution-of-engineering-and-technology.csl"),
    ONE("the-lancet", "the-lancet.csl"),
    ONE("thieme", "thieme-german.csl"),
    ONE("trends", "trends-journals.csl"),
    ONE("turabian-author-date", "turabian-author-date.csl"),
    ONE("turabian-fullnote-8", "turabian-fullnote-bibliography.csl"),
};
#undef ONE

// Expands the indices 0 to 79 into one constructor call each. The elements must be given in the
// initialiser because BuiltinStyle has no default constructor.
template <size_t... I>
constexpr std::array<BuiltinStyle, 80> make_all(std::index_sequence<I...>) {
  return {BuiltinStyle(I)...};
}
constexpr std::array<BuiltinStyle, 80> kAll = make_all(std::make_index_sequence<80>());

struct Parsed {
  std::vector<Style> styles;
  std::vector<std::string> titles;
};

// Builds the parsed archive on first use. Concurrent first callers wait in call_once until the
// vectors are full, and nothing changes them afterwards, so references into them stay valid. The
// object is never deleted, which keeps those references usable even while other statics are being
// destroyed at exit.
const Parsed& parsed() {
  static std::once_flag once;
  static Parsed* p;
  std::call_once(once, [] {
    p = new Parsed();
    for (size_t i = 0; i < 80; i++) {
      // text() reads only the embedded array. Calling style() or title() here would enter the same
      // once flag again from inside its own initialiser and deadlock.
      auto r = parse_style(BuiltinStyle(i).text());
      // Every embedded file is an independent style; the archive test
      // proves that each one parses.
      if (auto* s = std::get_if<Style>(&r)) {
        p->styles.push_back(*s);
      } else {
        // A minimal in-text style takes the place of a file that does not parse, so that each pass
        // adds exactly one style. If file 5 were skipped instead, style 6 would land at index 5
        // and every later lookup would be off by one.
        auto empty = parse_style(
            "<style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\"><citation><layout/>"
            "</citation></style>");
        p->styles.push_back(std::get<Style>(empty));
      }
      // Taken from the style just added, whichever branch added it, so titles and styles stay the
      // same length.
      p->titles.push_back(p->styles.back().title());
    }
  });
  return *p;
}

}  // namespace

std::span<const BuiltinStyle> BuiltinStyle::all() { return kAll; }

// Scans the rows in order and compares names exactly, case included; the first match wins and an
// unknown name gives nullopt. For "apa", row 11 matches at k = 1, its alias, and the result is
// BuiltinStyle(11), equal to the one found by the full name.
std::optional<BuiltinStyle> BuiltinStyle::by_name(std::string_view name) {
  for (size_t i = 0; i < 80; i++)
    for (size_t k = 0; k < kRows[i].count; k++)
      if (kRows[i].names[k] == name) return BuiltinStyle(i);
  return std::nullopt;
}

// The span covers the used names alone and points into the constant table, so it stays valid for
// the whole run.
std::span<const std::string_view> BuiltinStyle::names() const {
  return {kRows[index_].names.data(), kRows[index_].count};
}
const std::string& BuiltinStyle::title() const { return parsed().titles[index_]; }
// The first call, here or in title(), pays for parsing all 80 styles, not just this one. The index
// is not checked, so it must be below 80, as it is for values from all() and by_name().
const Style& BuiltinStyle::style() const { return parsed().styles[index_]; }
std::string_view BuiltinStyle::text() const {
  return {lanyx_csl_style_files[index_].data, lanyx_csl_style_files[index_].size};
}
std::string_view BuiltinStyle::file_name() const { return kRows[index_].file; }

}  // namespace lanyx_csl
