// Font selection by variant distance, and fallback by coverage.
#include "lanyx_library/text/font/book.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cmath>
#include <memory>
#include <tuple>

namespace lanyx_library::text {

namespace {

// Each pointer refers into the vector given to standard() and is null when that axis is absent. It
// holds only while that vector stays alive and unchanged, as info.axes does during distance().
struct StandardTags {
  const AxisInfo *ital = nullptr, *slnt = nullptr, *wght = nullptr, *wdth = nullptr;
};

StandardTags standard(const std::vector<AxisInfo>& axes) {
  StandardTags s;
  for (const AxisInfo& a : axes) {
    if (a.tag == Tag::of("ital")) s.ital = &a;
    if (a.tag == Tag::of("slnt")) s.slnt = &a;
    if (a.tag == Tag::of("wght")) s.wght = &a;
    if (a.tag == Tag::of("wdth")) s.wdth = &a;
  }
  return s;
}

// Converting an out-of-range float to an integer is undefined, so NaN and both ends are caught
// before the cast. Fractions are cut: 450.9 gives 450.
uint16_t saturate_u16(float v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 65535.0f) return 65535;
  return uint16_t(v);
}

// Distance of a wanted point from a range [lo, hi].
template <class T>
T range_gap(T lo, T hi, T want) {
  // For the range 300 to 700, a wanted 250 gives 50, 450 gives 0 and 800 gives 100.
  if (lo > want) return lo - want;
  if (want < hi) return T(0);
  return want - hi;
}

// The words of a family name that hold a letter or digit (word boundaries).
std::vector<std::string> words(std::string_view name) {
  std::vector<std::string> out;
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), err));
  if (U_FAILURE(err)) return out;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
  it->setText(text);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    icu::UnicodeString word = text.tempSubStringBetween(start, end);
    bool alnum = false;
    for (int32_t i = 0; i < word.length(); i = word.moveIndex32(i, 1))
      if (u_isalnum(word.char32At(i))) alnum = true;
    // Spaces and punctuation arrive as segments of their own; dropping them leaves "Noto" and
    // "Sans" for "Noto Sans".
    if (!alnum) continue;
    std::string utf8;
    word.toUTF8String(utf8);
    out.push_back(std::move(utf8));
  }
  return out;
}

// Case counts, and the first difference ends the run: "Noto Sans Arabic" and "Noto Sans Display"
// share 2 words.
size_t shared_prefix_words(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

std::string unicode_lower(std::string_view s) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  // The root locale keeps the result independent of the process locale. push() files families
  // under this form, so lookups must use it too.
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

FontDistance distance(const FontInfo& info, FontVariant want) {
  StandardTags axes = standard(info.axes);
  FontStyle have = info.variant.style;
  FontDistance d;

  if (have == want.style)
    d.style = 0;
  else if (have != FontStyle::Normal && want.style != FontStyle::Normal)
    d.style = 1;
  else
    d.style = 2;
  // An ital axis can reach italic whatever style the face declares, so it overrides the result
  // above. A wanted Normal keeps that result.
  if (axes.ital) {
    if (want.style == FontStyle::Italic) d.style = 0;
    else if (want.style == FontStyle::Oblique) d.style = have == FontStyle::Oblique ? 0 : 1;
  }
  // Runs after the ital case and builds on it: a wanted Italic already at 0 stays there, otherwise
  // the slant counts as a near match, 1.
  if (axes.slnt) {
    if (want.style == FontStyle::Oblique) d.style = 0;
    else if (want.style == FontStyle::Italic) d.style = d.style != 0 ? 1 : 0;
  }

  if (axes.wdth) {
    double lo = FontStretch::from_ratio(axes.wdth->min / 100.0).value;
    double hi = FontStretch::from_ratio(axes.wdth->max / 100.0).value;
    d.stretch = range_gap(lo, hi, double(want.stretch.value)) / 1000.0;
  } else {
    d.stretch = std::abs(double(info.variant.stretch.value) - double(want.stretch.value)) / 1000.0;
  }
  // NaN is neither less nor greater than any number, which would leave the keys in select()
  // without a consistent order.
  if (std::isnan(d.stretch)) d.stretch = 0;

  if (axes.wght) {
    int lo = FontWeight::from_number(saturate_u16(axes.wght->min)).value;
    int hi = FontWeight::from_number(saturate_u16(axes.wght->max)).value;
    d.weight = uint16_t(range_gap(lo, hi, int(want.weight.value)));
  } else {
    d.weight = uint16_t(std::abs(int(info.variant.weight.value) - int(want.weight.value)));
  }
  return d;
}

void FontBook::push(FontInfo info) {
  // Taken before the append, so it names the slot that info is about to fill.
  size_t index = infos_.size();
  families_[unicode_lower(info.family)].push_back(index);
  infos_.push_back(std::move(info));
}

const std::vector<size_t>* FontBook::family(std::string_view lower_name) const {
  auto it = families_.find(lower_name);
  return it == families_.end() ? nullptr : &it->second;
}

std::optional<size_t> FontBook::select(std::string_view family_name, FontVariant variant) const {
  const std::vector<size_t>* ids = family(family_name);
  if (!ids) return std::nullopt;
  std::optional<size_t> best;
  std::tuple<uint16_t, double, uint16_t, bool> best_key;
  for (size_t id : *ids) {
    const FontInfo& info = infos_[id];
    FontDistance d = distance(info, variant);
    // Fields compare left to right, so a matching style that is 400 off in weight beats a wrong
    // style with the exact weight. False sorts before true, so a variable font wins a tie; on a
    // full tie the font pushed first stays.
    auto key = std::make_tuple(d.style, d.stretch, d.weight, !info.has(VARIABLE));
    if (!best || key < best_key) {
      best = id;
      best_key = key;
    }
  }
  return best;
}

std::optional<size_t> FontBook::select_fallback(const FontInfo* like, FontVariant variant,
                                                 std::string_view text) const {
  std::optional<uint32_t> wanted;
  for (int32_t i = 0; i < int32_t(text.size());) {
    UChar32 c;
    // U8_NEXT itself moves i past the sequence and gives a negative c for malformed bytes.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(text.size()), c);
    if (c < 0) continue;
    if (u_isUWhiteSpace(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
    wanted = uint32_t(c);
    break;
  }
  if (!wanted) return std::nullopt;

  std::vector<std::string> like_words;
  if (like) like_words = words(like->family);
  using Key = std::tuple<bool, bool, size_t, size_t, uint16_t, double, uint16_t, bool>;
  std::optional<size_t> best;
  Key best_key;
  for (size_t id = 0; id < infos_.size(); ++id) {
    const FontInfo& info = infos_[id];
    // Only the first significant character is tested, so the chosen font may still lack later
    // ones.
    if (!info.coverage.contains(*wanted)) continue;
    FontDistance d = distance(info, variant);
    // Without a font to resemble, the first four fields are equal for all candidates and the
    // variant distance decides.
    Key key{false, false, 0, 0, d.style, d.stretch, d.weight, !info.has(VARIABLE)};
    if (like) {
      std::get<0>(key) = info.has(MONOSPACE) != like->has(MONOSPACE);
      std::get<1>(key) = info.has(SERIF) != like->has(SERIF);
      // More shared words is better: count down from the most possible.
      std::get<2>(key) = SIZE_MAX - shared_prefix_words(words(info.family), like_words);
      // Among equally related names the shorter wins, so "Noto Sans" goes before "Noto Sans
      // Display".
      std::get<3>(key) = info.family.size();
    }
    if (!best || key < best_key) {
      best = id;
      best_key = key;
    }
  }
  return best;
}

void FontBook::hash_into(lanyx_utils::hash::DynSink& h) const {
  // families_ is left out because push() derives it from the same infos.
  h.write_usize(infos_.size());
  for (const FontInfo& info : infos_) info.hash_into(h);
}

}  // namespace lanyx_library::text
