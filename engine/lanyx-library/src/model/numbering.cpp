// Numbering patterns, the numeral systems and the `numbering` function.
#include "lanyx_library/model/numbering.hpp"

#include <fmt/format.h>

#include <array>
#include <mutex>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::model {

namespace {

// Turns numbers into written numerals, and patterns such as "1.a)" into formatted numberings. A
// constant table gives each counting system a name, a pattern character and a kind, and
// apply_system switches on the kind to pick a conversion routine. NumberingPattern::from_str
// splits text into prefixed pieces and a suffix, which apply then pairs with numbers. Numbering
// holds either a pattern or a function, and the casts at the end build it from user values. A
// number that a system cannot write is an error from apply_system, but becomes a warning plus
// arabic digits when an engine is at hand.
enum class Kind : uint8_t { Positional, FromZero, FromOne, Bijective, Additive, Chinese, Symbolic };

// One row of an additive table. Rows must run from the largest value to the smallest, because
// additive() walks them once and never goes back. A row with value 0 may only stand last, where it
// supplies the numeral for zero.
struct Additive {
  std::string_view symbol;
  uint64_t value;
};

// U+0305 (combining overline) after a Roman letter multiplies it by 1000.
#define OV "\u0305"
// Subtractive pairs such as "cm" are rows of their own, so the greedy walk needs no special rule
// for them: 1994 takes 1000, 900, 90 and 4 and gives "mcmxciv". The overlined 4000 row works the
// same way, so 9000 is written as 5000 followed by 4000. Beyond the top row the million sign
// simply repeats.
constexpr Additive kRomanLower[] = {{"m" OV, 1000000},
                                    {"d" OV, 500000},
                                    {"c" OV, 100000},
                                    {"l" OV, 50000},
                                    {"x" OV, 10000},
                                    {"v" OV, 5000},
                                    {"i" OV "v" OV, 4000},
                                    {"m", 1000},
                                    {"cm", 900},
                                    {"d", 500},
                                    {"cd", 400},
                                    {"c", 100},
                                    {"xc", 90},
                                    {"l", 50},
                                    {"xl", 40},
                                    {"x", 10},
                                    {"ix", 9},
                                    {"v", 5},
                                    {"iv", 4},
                                    {"i", 1},
                                    {"n", 0}};
// Keep the values in step with the lower-case table, since the two are separate copies that should
// differ only in letter case.
constexpr Additive kRomanUpper[] = {{"M" OV, 1000000},
                                    {"D" OV, 500000},
                                    {"C" OV, 100000},
                                    {"L" OV, 50000},
                                    {"X" OV, 10000},
                                    {"V" OV, 5000},
                                    {"I" OV "V" OV, 4000},
                                    {"M", 1000},
                                    {"CM", 900},
                                    {"D", 500},
                                    {"CD", 400},
                                    {"C", 100},
                                    {"XC", 90},
                                    {"L", 50},
                                    {"XL", 40},
                                    {"X", 10},
                                    {"IX", 9},
                                    {"V", 5},
                                    {"IV", 4},
                                    {"I", 1},
                                    {"N", 0}};
#undef OV
// Thousands have rows of their own with a leading sign, so 1234 splits into 1000, 200, 30 and 4
// and reads "͵ασλδ". The row for 6 is a two-letter symbol, which is why sizes are measured per
// symbol and not per row.
constexpr Additive kGreekLower[] = {
    {"͵θ", 9000}, {"͵η", 8000}, {"͵ζ", 7000}, {"͵ϛ", 6000}, {"͵ε", 5000}, {"͵δ", 4000},
    {"͵γ", 3000}, {"͵β", 2000}, {"͵α", 1000}, {"ϡ", 900},   {"ω", 800},   {"ψ", 700},
    {"χ", 600},   {"φ", 500},   {"υ", 400},   {"τ", 300},   {"σ", 200},   {"ρ", 100},
    {"ϟ", 90},    {"π", 80},    {"ο", 70},    {"ξ", 60},    {"ν", 50},    {"μ", 40},
    {"λ", 30},    {"κ", 20},    {"ι", 10},    {"θ", 9},     {"η", 8},     {"ζ", 7},
    {"στ", 6},    {"ε", 5},     {"δ", 4},     {"γ", 3},     {"β", 2},     {"α", 1},
    {"𐆊", 0}};
constexpr Additive kGreekUpper[] = {
    {"͵Θ", 9000}, {"͵Η", 8000}, {"͵Ζ", 7000}, {"͵Ϛ", 6000}, {"͵Ε", 5000}, {"͵Δ", 4000},
    {"͵Γ", 3000}, {"͵Β", 2000}, {"͵Α", 1000}, {"Ϡ", 900},   {"Ω", 800},   {"Ψ", 700},
    {"Χ", 600},   {"Φ", 500},   {"Υ", 400},   {"Τ", 300},   {"Σ", 200},   {"Ρ", 100},
    {"Ϟ", 90},    {"Π", 80},    {"Ο", 70},    {"Ξ", 60},    {"Ν", 50},    {"Μ", 40},
    {"Λ", 30},    {"Κ", 20},    {"Ι", 10},    {"Θ", 9},     {"Η", 8},     {"Ζ", 7},
    {"ΣΤ", 6},    {"Ε", 5},     {"Δ", 4},     {"Γ", 3},     {"Β", 2},     {"Α", 1},
    {"𐆊", 0}};
// There is no zero row, so zero is reported as an error. Values above 9999 still work by summing
// further rows: 10000 is 9000 plus 1000, "քռ".
constexpr Additive kArmenianLower[] = {
    {"ք", 9000}, {"փ", 8000}, {"ւ", 7000}, {"ց", 6000}, {"ր", 5000}, {"տ", 4000},
    {"վ", 3000}, {"ս", 2000}, {"ռ", 1000}, {"ջ", 900},  {"պ", 800},  {"չ", 700},
    {"ո", 600},  {"շ", 500},  {"ն", 400},  {"յ", 300},  {"մ", 200},  {"ճ", 100},
    {"ղ", 90},   {"ձ", 80},   {"հ", 70},   {"կ", 60},   {"ծ", 50},   {"խ", 40},
    {"լ", 30},   {"ի", 20},   {"ժ", 10},   {"թ", 9},    {"ը", 8},    {"է", 7},
    {"զ", 6},    {"ե", 5},    {"դ", 4},    {"գ", 3},    {"բ", 2},    {"ա", 1}};
constexpr Additive kArmenianUpper[] = {
    {"Ք", 9000}, {"Փ", 8000}, {"Ւ", 7000}, {"Ց", 6000}, {"Ր", 5000}, {"Տ", 4000},
    {"Վ", 3000}, {"Ս", 2000}, {"Ռ", 1000}, {"Ջ", 900},  {"Պ", 800},  {"Չ", 700},
    {"Ո", 600},  {"Շ", 500},  {"Ն", 400},  {"Յ", 300},  {"Մ", 200},  {"Ճ", 100},
    {"Ղ", 90},   {"Ձ", 80},   {"Հ", 70},   {"Կ", 60},   {"Ծ", 50},   {"Խ", 40},
    {"Լ", 30},   {"Ի", 20},   {"Ժ", 10},   {"Թ", 9},    {"Ը", 8},    {"Է", 7},
    {"Զ", 6},    {"Ե", 5},    {"Դ", 4},    {"Գ", 3},    {"Բ", 2},    {"Ա", 1}};
// The rows for 15 and 16 are spelled 9 + 6 and 9 + 7 and must stay ahead of the row for 10, or the
// greedy walk would write 10 + 5 and 10 + 6. They also apply inside larger numbers, so 115 is
// "קטו". The top row is 400, hence 800 repeats it. Zero has no row and is an error.
constexpr Additive kHebrew[] = {
    {"ת", 400}, {"ש", 300}, {"ר", 200}, {"ק", 100}, {"צ", 90}, {"פ", 80},  {"ע", 70},
    {"ס", 60},  {"נ", 50},  {"מ", 40},  {"ל", 30},  {"כ", 20}, {"יט", 19}, {"יח", 18},
    {"יז", 17}, {"טז", 16}, {"טו", 15}, {"י", 10},  {"ט", 9},  {"ח", 8},   {"ז", 7},
    {"ו", 6},   {"ה", 5},   {"ד", 4},   {"ג", 3},   {"ב", 2},  {"א", 1}};

using Symbols = std::span<const std::string_view>;

// Positional tables need exactly ten entries with the zero digit first, because they are indexed
// with n % 10. This one also serves as the fallback for numbers that another system cannot write.
constexpr std::string_view kArabic[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
// Starts at zero, so the index equals the number and 50 is the highest value.
constexpr std::string_view kCircled[] = {
    "⓪",  "①",  "②",  "③",  "④",  "⑤",  "⑥",  "⑦",  "⑧",  "⑨",  "⑩",  "⑪",  "⑫",
    "⑬",  "⑭",  "⑮",  "⑯",  "⑰",  "⑱",  "⑲",  "⑳",  "㉑", "㉒", "㉓", "㉔", "㉕",
    "㉖", "㉗", "㉘", "㉙", "㉚", "㉛", "㉜", "㉝", "㉞", "㉟", "㊱", "㊲", "㊳",
    "㊴", "㊵", "㊶", "㊷", "㊸", "㊹", "㊺", "㊻", "㊼", "㊽", "㊾", "㊿"};
// Starts at one, so the entry for n sits at index n - 1 and zero has none.
constexpr std::string_view kDoubleCircled[] = {"⓵", "⓶", "⓷", "⓸", "⓹", "⓺", "⓻", "⓼", "⓽", "⓾"};
// In a bijective alphabet the position gives the value and the length gives the base, so adding or
// dropping a letter renumbers everything past that point.
constexpr std::string_view kLatinLower[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                            "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                            "s", "t", "u", "v", "w", "x", "y", "z"};
constexpr std::string_view kLatinUpper[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                            "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                            "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr std::string_view kHiraganaAiueo[] = {
    "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ", "た",
    "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み",
    "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を", "ん"};
// This order has 47 signs: it includes ゐ and ゑ but no ん, while the aiueo order has 46. The number
// 47 is therefore the single sign "す" here but "ああ" there.
constexpr std::string_view kHiraganaIroha[] = {
    "い", "ろ", "は", "に", "ほ", "へ", "と", "ち", "り", "ぬ", "る", "を", "わ", "か", "よ", "た",
    "れ", "そ", "つ", "ね", "な", "ら", "む", "う", "ゐ", "の", "お", "く", "や", "ま", "け", "ふ",
    "こ", "え", "て", "あ", "さ", "き", "ゆ", "め", "み", "し", "ゑ", "ひ", "も", "せ", "す"};
constexpr std::string_view kKatakanaAiueo[] = {
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ヲ", "ン"};
constexpr std::string_view kKatakanaIroha[] = {
    "イ", "ロ", "ハ", "ニ", "ホ", "ヘ", "ト", "チ", "リ", "ヌ", "ル", "ヲ", "ワ", "カ", "ヨ", "タ",
    "レ", "ソ", "ツ", "ネ", "ナ", "ラ", "ム", "ウ", "ヰ", "ノ", "オ", "ク", "ヤ", "マ", "ケ", "フ",
    "コ", "エ", "テ", "ア", "サ", "キ", "ユ", "メ", "ミ", "シ", "ヱ", "ヒ", "モ", "セ", "ス"};
constexpr std::string_view kKoreanJamo[] = {"ㄱ", "ㄴ", "ㄷ", "ㄹ", "ㅁ", "ㅂ", "ㅅ",
                                            "ㅇ", "ㅈ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};
constexpr std::string_view kKoreanSyllable[] = {"가", "나", "다", "라", "마", "바", "사",
                                                "아", "자", "차", "카", "타", "파", "하"};
constexpr std::string_view kEasternArabic[] = {"٠", "١", "٢", "٣", "٤", "٥", "٦", "٧", "٨", "٩"};
// The fifth letter carries a zero-width joiner so that it shows in its
// initial form and is not read as a pronoun.
constexpr std::string_view kAbjad[] = {"أ", "ب", "ج", "د", "ه\u200d", "و", "ز", "ح", "ط", "ي",
                                       "ك", "ل", "م", "ن", "س",       "ع", "ف", "ص", "ق", "ر",
                                       "ش", "ت", "ث", "خ", "ذ",       "ض", "ظ", "غ"};
constexpr std::string_view kPersian[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
constexpr std::string_view kDevanagari[] = {"०", "१", "२", "३", "४", "५", "६", "७", "८", "९"};
constexpr std::string_view kTibetan[] = {"༠", "༡", "༢", "༣", "༤", "༥", "༦", "༧", "༨", "༩"};
constexpr std::string_view kBengali[] = {"০", "১", "২", "৩", "৪", "৫", "৬", "৭", "৮", "৯"};
constexpr std::string_view kBengaliLetter[] = {
    "ক", "খ", "গ", "ঘ", "ঙ", "চ", "ছ", "জ", "ঝ", "ঞ", "ট", "ঠ", "ড", "ঢ", "ণ", "ত",
    "থ", "দ", "ধ", "ন", "প", "ফ", "ব", "ভ", "ম", "য", "র", "ল", "শ", "ষ", "স", "হ"};
// symbolic() uses the literal 6 for the length of this list, so both have to change together.
constexpr std::string_view kSymbols[] = {"*", "†", "‡", "§", "¶", "‖"};

// A lost or doubled sign in these long lists would still compile and silently shift later
// numerals, so their lengths are pinned here.
static_assert(std::size(kCircled) == 51 && std::size(kHiraganaAiueo) == 46 &&
              std::size(kHiraganaIroha) == 47 && std::size(kKatakanaAiueo) == 46 &&
              std::size(kKatakanaIroha) == 47 && std::size(kAbjad) == 28 &&
              std::size(kBengaliLetter) == 32);

// Describes one counting system. Depending on the kind, either symbols or additive is filled; the
// Chinese systems leave both empty because chinese() carries its own tables.
struct SystemInfo {
  std::string_view name;
  // The single character that selects the system inside a pattern. It has to be unique, as
  // from_str takes the first match, and exactly one UTF-8 character, as the pattern is compared
  // one character at a time.
  std::string_view shorthand;  // empty: none
  Kind kind;
  Symbols symbols = {};
  std::span<const Additive> additive = {};
};

// Indexed by the numeric value of CountingSystem, so the rows must follow the order of that enum.
// The two traditional Chinese rows have no shorthand and so cannot be reached from a pattern
// string.
constexpr SystemInfo kSystems[kCountingSystems] = {
    {"arabic", "1", Kind::Positional, kArabic},
    {"arabic.o", "①", Kind::FromZero, kCircled},
    {"arabic.oo", "⓵", Kind::FromOne, kDoubleCircled},
    {"latin", "a", Kind::Bijective, kLatinLower},
    {"Latin", "A", Kind::Bijective, kLatinUpper},
    {"roman", "i", Kind::Additive, {}, kRomanLower},
    {"Roman", "I", Kind::Additive, {}, kRomanUpper},
    {"greek", "α", Kind::Additive, {}, kGreekLower},
    {"Greek", "Α", Kind::Additive, {}, kGreekUpper},
    {"armenian", "ա", Kind::Additive, {}, kArmenianLower},
    {"Armenian", "Ա", Kind::Additive, {}, kArmenianUpper},
    {"hebrew", "א", Kind::Additive, {}, kHebrew},
    {"chinese.simple", "一", Kind::Chinese},
    {"Chinese.simple", "壹", Kind::Chinese},
    {"chinese.trad", "", Kind::Chinese},
    {"Chinese.trad", "", Kind::Chinese},
    {"hiragana.aiueo", "あ", Kind::Bijective, kHiraganaAiueo},
    {"hiragana.iroha", "い", Kind::Bijective, kHiraganaIroha},
    {"katakana.aiueo", "ア", Kind::Bijective, kKatakanaAiueo},
    {"katakana.iroha", "イ", Kind::Bijective, kKatakanaIroha},
    {"korean.jamo", "ㄱ", Kind::Bijective, kKoreanJamo},
    {"korean.syllable", "가", Kind::Bijective, kKoreanSyllable},
    {"arabic.eastern", "١", Kind::Positional, kEasternArabic},
    {"arabic.abjad", "أ", Kind::Bijective, kAbjad},
    {"persian", "۱", Kind::Positional, kPersian},
    {"devanagari", "१", Kind::Positional, kDevanagari},
    {"tibetan", "༡", Kind::Positional, kTibetan},
    {"bengali", "১", Kind::Positional, kBengali},
    {"bengali.letter", "ক", Kind::Bijective, kBengaliLetter},
    {"symbol", "*", Kind::Symbolic, kSymbols},
};

// No bounds check: the value must be a real enumerator below kCountingSystems.
const SystemInfo& info(CountingSystem s) { return kSystems[size_t(s)]; }

std::string cannot_zero(CountingSystem s) {
  return fmt::format("the numeral system `{}` cannot represent zero", info(s).name);
}
std::string too_large(CountingSystem s, uint64_t n) {
  return fmt::format("the number {} is too large to be represented with the `{}` numeral system", n,
                     info(s).name);
}

// Collects digits from the lowest up and then joins them in reverse. The do-while runs at least
// once, which is what makes 0 come out as the zero digit instead of an empty string.
std::string positional(Symbols digits, uint64_t n) {
  std::vector<std::string_view> parts;
  do {
    parts.push_back(digits[n % 10]);
    n /= 10;
  } while (n > 0);
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += *it;
  return out;
}

// Counts a to z, then aa, ab and so on, with no zero digit. Zero would give an empty string, so
// apply_system rejects it beforehand.
std::string bijective(Symbols symbols, uint64_t n) {
  const uint64_t b = symbols.size();
  std::vector<std::string_view> parts;
  while (n > 0) {
    // Shifts the digit range from 1..b to 0..b-1 before each step. With 26 letters, 28 becomes 27,
    // which gives "b" and leaves 1; that becomes 0, which gives "a", so the result is "ab".
    n -= 1;
    parts.push_back(symbols[n % b]);
    n /= b;
  }
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += *it;
  return out;
}

// Writes n greedily, taking each row as often as it fits and carrying on with the remainder. A
// last row worth 1 guarantees that nothing is left over.
diag::StrResult<std::string> additive(CountingSystem s, std::span<const Additive> table,
                                      uint64_t n) {
  if (n == 0) {
    // Looks only at the last row, so a zero row anywhere else would not be found.
    if (table.back().value == 0) return std::string(table.back().symbol);
    return diag::fail_message(cannot_zero(s));
  }
  // Measure first: the greedy repetition of the largest symbol grows with
  // the number itself.
  uint64_t bytes = 0;
  uint64_t rest = n;
  for (const Additive& a : table) {
    // The zero row must be skipped before the division below, as it would divide by zero.
    if (a.value == 0 || a.value > rest) continue;
    uint64_t count = rest / a.value;
    rest %= a.value;
    // The count is tested on its own first, so that an enormous count is refused before it is
    // multiplied by the symbol size. The limit is in bytes, not characters, and overlined or
    // non-Latin symbols take several bytes each.
    if (count > kMaxNumeralBytes || bytes + count * a.symbol.size() > kMaxNumeralBytes) {
      return diag::fail_message(too_large(s, n));
    }
    bytes += count * a.symbol.size();
  }
  std::string out;
  out.reserve(bytes);
  // The second pass repeats the same walk from the full number, so its skip rule and remainder
  // step must match the measuring pass for the reserved size to be right.
  rest = n;
  for (const Additive& a : table) {
    if (a.value == 0 || a.value > rest) continue;
    for (uint64_t k = rest / a.value; k > 0; --k) out += a.symbol;
    rest %= a.value;
  }
  return out;
}

// Cycles through the six symbols and adds one repetition per full cycle. For n = 8 the index is 7
// % 6 = 1 and the count is 7 / 6 + 1 = 2, giving "††".
diag::StrResult<std::string> symbolic(CountingSystem s, uint64_t n) {
  if (n == 0) return diag::fail_message(cannot_zero(s));
  std::string_view symbol = kSymbols[(n - 1) % 6];
  uint64_t reps = (n - 1) / 6 + 1;
  // Dividing the limit rather than multiplying the count avoids overflow for huge n. As symbols
  // differ in byte length, the highest number allowed depends on which symbol it lands on.
  if (reps > kMaxNumeralBytes / symbol.size()) return diag::fail_message(too_large(s, n));
  std::string out;
  for (uint64_t i = 0; i < reps; ++i) out += symbol;
  return out;
}

// Chinese numerals, grouped by ten thousands.
std::string chinese(CountingSystem s, uint64_t n) {
  static constexpr std::string_view kLowerDigits[] = {"零", "一", "二", "三", "四",
                                                      "五", "六", "七", "八", "九"};
  static constexpr std::string_view kUpperSimplified[] = {"零", "壹", "贰", "叁", "肆",
                                                          "伍", "陆", "柒", "捌", "玖"};
  static constexpr std::string_view kUpperTraditional[] = {"零", "壹", "貳", "參", "肆",
                                                           "伍", "陸", "柒", "捌", "玖"};
  static constexpr std::string_view kLowerUnits[] = {"", "十", "百", "千"};
  static constexpr std::string_view kUpperUnits[] = {"", "拾", "佰", "仟"};
  // Five group names are enough: the largest 64-bit value has 20 digits, which makes five groups
  // of four.
  static constexpr std::string_view kSimplifiedGroups[] = {"", "万", "亿", "兆", "京"};
  static constexpr std::string_view kTraditionalGroups[] = {"", "萬", "億", "兆", "京"};
  const bool upper =
      s == CountingSystem::UpperSimplifiedChinese || s == CountingSystem::UpperTraditionalChinese;
  const bool traditional =
      s == CountingSystem::LowerTraditionalChinese || s == CountingSystem::UpperTraditionalChinese;
  // The three digit tables must keep the same length, because the conditional has to yield one
  // array type to bind to.
  const auto& digits = upper ? (traditional ? kUpperTraditional : kUpperSimplified) : kLowerDigits;
  const auto& units = upper ? kUpperUnits : kLowerUnits;
  const auto& groups = traditional ? kTraditionalGroups : kSimplifiedGroups;
  const std::string_view zero = digits[0];
  // Needed because the grouping loop below produces no groups for zero, which would leave the
  // result empty.
  if (n == 0) return std::string(zero);

  std::vector<uint64_t> parts;  // least significant group first
  for (uint64_t rest = n; rest > 0; rest /= 10000) parts.push_back(rest % 10000);
  std::string out;
  bool gap = false;  // a zero group (or leading zeros) since the last written digit
  // Counts down from the most significant group; the decrement inside the condition keeps the
  // unsigned index from wrapping inside the body.
  for (size_t gi = parts.size(); gi-- > 0;) {
    uint64_t g = parts[gi];
    if (g == 0) {
      // An empty group writes neither digits nor its group name. It is only remembered, so that
      // several in a row still lead to a single 零.
      gap = !out.empty();
      continue;
    }
    // A group after the first gets a 零 if groups were skipped or if its own thousands digit is
    // missing. So 10010 reads 一万零一十, and 100005000 reads 一亿零五千 although its last group is a full
    // four digits.
    if (!out.empty() && (gap || g < 1000)) out += zero;
    bool started = false, pending_zero = false;
    for (int pos = 3; pos >= 0; --pos) {
      uint64_t d = g;
      for (int k = 0; k < pos; ++k) d /= 10;
      d %= 10;
      if (d == 0) {
        // Zeros ahead of the group's first digit are ignored here, as the check above has dealt
        // with them. Later ones wait until another digit follows, so 1001 reads 一千零一 with one 零
        // and 1000 reads 一千 with none.
        pending_zero = started;
        continue;
      }
      if (pending_zero) out += zero;
      pending_zero = false;
      out += digits[d];
      out += units[pos];
      started = true;
    }
    out += groups[gi];
    gap = false;
  }
  // Ten to nineteen (and the same at the head of larger numbers) read 十...
  // rather than 一十... in ordinary digits.
  constexpr std::string_view kOneTen = "一十";
  // Only the start of the finished text is tested: 12 becomes 十二 and 100000 becomes 十万, while 110
  // stays 一百一十. The erase length is the byte size of 一, so just that character goes.
  if (!upper && out.starts_with(kOneTen)) out.erase(0, std::string_view("一").size());
  return out;
}

}  // namespace

std::string_view system_name(CountingSystem s) { return info(s).name; }
std::optional<std::string_view> system_shorthand(CountingSystem s) {
  if (info(s).shorthand.empty()) return std::nullopt;
  return info(s).shorthand;
}

// Converts one number strictly: a value outside the system's range comes back as an error message,
// with no substitute numeral.
diag::StrResult<std::string> apply_system(CountingSystem s, uint64_t n) {
  const SystemInfo& i = info(s);
  switch (i.kind) {
    case Kind::Positional:
      return positional(i.symbols, n);
    case Kind::FromZero:
      // The size itself is already out of range here, unlike in the next case, where the size is
      // the last valid number.
      if (n >= i.symbols.size()) return diag::fail_message(too_large(s, n));
      return std::string(i.symbols[n]);
    case Kind::FromOne:
      if (n == 0) return diag::fail_message(cannot_zero(s));
      if (n > i.symbols.size()) return diag::fail_message(too_large(s, n));
      return std::string(i.symbols[n - 1]);
    case Kind::Bijective:
      if (n == 0) return diag::fail_message(cannot_zero(s));
      return bijective(i.symbols, n);
    case Kind::Additive:
      return additive(s, i.additive, n);
    case Kind::Chinese:
      return chinese(s, n);
    case Kind::Symbolic:
      return symbolic(s, n);
  }
  // Each case above returns, so this is reached only if kind holds a value outside the enum.
  return positional(kArabic, n);
}

// The lenient counterpart of apply_system. It always returns text: on failure it reports the error
// message as a warning at the span and writes the number in arabic digits.
std::string apply_system_with_fallback(Engine& engine, Span span, CountingSystem s, uint64_t n) {
  auto r = apply_system(s, n);
  if (r) return std::move(*r);
  engine.warn(diag::SourceDiagnostic::warning(span, std::move(r.error()))
                  .with_hint("this will become a hard error in the future"));
  return positional(kArabic, n);
}

// ---- Patterns.

diag::StrResult<NumberingPattern> NumberingPattern::from_str(std::string_view text) {
  // Each counting character closes a piece whose prefix is the text since the previous one, and
  // the rest becomes the suffix. "(1.a)" gives "(" with arabic, "." with latin, and the suffix
  // ")". There is no escaping, so letters in ordinary words count too: "Fig 1" has a roman piece
  // at the "i".
  NumberingPattern p;
  size_t since = 0;  // where the current prefix starts
  for (size_t at = 0; at < text.size();) {
    // One UTF-8 character.
    unsigned char lead = static_cast<unsigned char>(text[at]);
    // The length comes from the lead byte alone, without checking the bytes that follow.
    size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Keeps a character cut off at the end of the text from reaching past it.
    len = std::min(len, text.size() - at);
    std::string_view ch = text.substr(at, len);
    for (size_t i = 0; i < kCountingSystems; ++i) {
      if (!kSystems[i].shorthand.empty() && kSystems[i].shorthand == ch) {
        p.pieces.push_back({std::string(text.substr(since, at - since)), CountingSystem(i)});
        since = at + len;
        break;
      }
    }
    at += len;
  }
  // From here on a parsed pattern has at least one piece, which apply and apply_kth rely on when
  // they call back() and front().
  if (p.pieces.empty()) return diag::fail_message("invalid numbering pattern");
  p.suffix = std::string(text.substr(since));
  return p;
}

diag::StrResult<std::string> NumberingPattern::apply(Engine* engine, Span span,
                                                     std::span<const uint64_t> numbers) const {
  // With an engine, numbers a system cannot write become warnings and arabic digits, so apply
  // succeeds. Without one, the first such number ends the call with its error.
  auto write = [&](CountingSystem s, uint64_t n) -> diag::StrResult<std::string> {
    if (engine) return apply_system_with_fallback(*engine, span, s, n);
    return apply_system(s, n);
  };
  std::string out;
  // With fewer numbers than pieces, the surplus pieces are dropped together with their prefixes,
  // yet the suffix is still written.
  size_t shared = std::min(numbers.size(), pieces.size());
  for (size_t i = 0; i < shared; ++i) {
    if (i > 0 || !trimmed) out += pieces[i].prefix;
    auto r = write(pieces[i].system, numbers[i]);
    if (!r) return r;
    out += *r;
  }
  const NumberingPiece& last = pieces.back();
  // Extra numbers reuse the last system. With an empty last prefix the suffix separates them, so
  // "1." turns 1, 2 into "1.2.". Otherwise the prefix does: "1.a)" turns 2, 3, 4 into "2.c.d)".
  const std::string& separator = last.prefix.empty() ? suffix : last.prefix;
  for (size_t i = shared; i < numbers.size(); ++i) {
    out += separator;
    auto r = write(last.system, numbers[i]);
    if (!r) return r;
    out += *r;
  }
  // Trimming removes only the outer prefix and suffix. A suffix that served as separator stays
  // between the numbers, so a trimmed "1." writes "1.2".
  if (!trimmed) out += suffix;
  return out;
}

// Formats a single number as level k, counted from zero; levels past the end use the last piece.
// The outer prefix and suffix are kept but inner prefixes are not, so "(1.a)" with k = 1 and
// number 2 gives "(b)". The trimmed flag has no effect here.
std::string NumberingPattern::apply_kth(Engine& engine, Span span, size_t k,
                                        uint64_t number) const {
  std::string out = pieces.front().prefix;
  const NumberingPiece& piece = pieces[std::min(k, pieces.size() - 1)];
  out += apply_system_with_fallback(engine, span, piece.system, number);
  out += suffix;
  return out;
}

// Rebuilds the pattern text from its pieces. The trimmed flag leaves no trace in it, so a trimmed
// and an untrimmed pattern give the same string.
std::string NumberingPattern::to_string() const {
  std::string out;
  for (const auto& p : pieces) {
    out += p.prefix;
    out += info(p.system).shorthand;
  }
  out += suffix;
  return out;
}

std::string NumberingPattern::debug() const {
  std::string list;
  for (const auto& p : pieces) {
    if (!list.empty()) list += ", ";
    list += fmt::format("({}, {})", foundations::repr_str(p.prefix), info(p.system).name);
  }
  return fmt::format("NumberingPattern {{ pieces: [{}], suffix: {}, trimmed: {} }}", list,
                     foundations::repr_str(suffix), trimmed);
}

// ---- Numberings.

diag::SourceResult<foundations::Value> Numbering::apply(Engine& engine,
                                                        foundations::TrackedContext context,
                                                        Span span,
                                                        std::span<const uint64_t> numbers) const {
  // A function receives the whole list of numbers and its result is returned as it is, so it need
  // not be a string.
  if (const auto* f = func()) return f->call(engine, context, numbers);
  auto text = pattern()->apply(&engine, span, numbers);
  if (!text)
    return diag::fail(
        diag::Diagnostics{diag::SourceDiagnostic::error(span, std::move(text.error()))});
  return foundations::Value::str(lanyx_utils::Str(*text));
}

// Works on a copy and leaves this object unchanged. A function has no prefix or suffix to strip
// and is returned as is.
Numbering Numbering::trimmed() const {
  if (const auto* p = pattern()) {
    NumberingPattern t = *p;
    t.trimmed = true;
    return t;
  }
  return *this;
}

foundations::Value Numbering::into_value() const {
  if (const auto* f = func()) return foundations::Value::func(*f);
  return foundations::Value::str(lanyx_utils::Str(pattern()->to_string()));
}

std::string Numbering::debug() const {
  if (const auto* f = func())
    return "Func(" + std::string(foundations::Value::func(*f).repr().view()) + ")";
  return "Pattern(" + pattern()->debug() + ")";
}

bool operator==(const Numbering& a, const Numbering& b) {
  // Settles the mixed case first, so that the dereferences below find the same alternative in both
  // operands.
  if (a.v_.index() != b.v_.index()) return false;
  if (const auto* p = a.pattern()) return *p == *b.pattern();
  return foundations::Value::func(*a.func()) == foundations::Value::func(*b.func());
}

void Numbering::hash_into(lanyx_utils::hash::DynSink& h) const {
  // The variant index goes in ahead of the content, which keeps patterns and functions apart in
  // the hash. Reordering the variant's alternatives would change the hashes.
  h.write_discriminant(v_.index());
  if (const auto* p = pattern()) {
    p->hash_into(h);
  } else {
    foundations::hash_func(*func(), h);
  }
}

const Numbering& default_enum_numbering() {
  // Built once on first use and then shared. Unwrapping the result without a check relies on the
  // literal containing a counting character, here "1".
  static const Numbering n(*NumberingPattern::from_str("1."));
  return n;
}

// ---- The `numbering` function.

namespace {
using foundations::NativeParam;
namespace native = foundations::native;

diag::SourceResult<foundations::Value> numbering_fn(Engine& engine,
                                                    foundations::TrackedContext context, Span span,
                                                    Numbering numbering,
                                                    std::vector<uint64_t> numbers) {
  return numbering.apply(engine, context, span, numbers);
}

constexpr NativeParam kNumberingParams[] = {
    native::required("numbering", "Defines how the numbering works."),
    native::variadic("numbers", "The numbers to apply the numbering to. Must be non-negative."),
};
}  // namespace

LANYX_NATIVE(kNumbering, numbering_fn, kNumberingParams, .file = "model/numbering",
             .name = "numbering", .title = "Numbering",
             .docs = "Applies a numbering to a sequence of numbers.", .qualified_name = "numbering",
             .contextual = true);

const foundations::NativeFuncData* numbering_function() { return &kNumbering; }

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
CastInfo Cast<model::Numbering>::input() {
  return CastInfo::union_of({CastInfo::type(types::kStr), CastInfo::type(types::kFunc)});
}
// Accepts symbols as well, although input() lists only strings and functions as the expected
// types.
bool Cast<model::Numbering>::castable(const Value& v) {
  return v.is(Kind::Str) || v.is(Kind::Symbol) || Cast<Func>::castable(v);
}
diag::HintedResult<model::Numbering> Cast<model::Numbering>::from_value(Value v) {
  // Strings and symbols are tested first, so a symbol is read as pattern text even if the function
  // cast would accept it too.
  if (v.is(Kind::Str) || v.is(Kind::Symbol)) {
    auto text = Cast<Str>::from_value(std::move(v));
    auto p = model::NumberingPattern::from_str(text->view());
    // Text without a counting character fails here with the parser's message, not with the type
    // error at the end.
    if (!p) return diag::HintedString(std::move(p).error());
    return model::Numbering(std::move(*p));
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from_value(std::move(v));
    if (!f) return std::move(f).error();
    return model::Numbering(std::move(*f));
  }
  return input().error(v);
}
}  // namespace lanyx_library::foundations
