// The `str` and `regex` types: constructors and the string methods.
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/layout/values.hpp"
#include "script_casts.hpp"

namespace lanyx_library::foundations {

namespace {

// ---- Casts of the string functions' own arguments.

struct SingleChar {
  // The single code point that str::char_from_value read out of the string. to_unicode only widens
  // it to an integer.
  char32_t c;
};
struct ReplacementArg {
  // The order of alternatives matters: replace tests index 0 for literal text and treats the other
  // index as a function, so swapping them would break its std::get calls.
  std::variant<Str, Func> v;
};
// What `str` converts: text already, or an integer still to render.
struct ToStr {
  // Index 0 is finished text and index 1 an integer kept as a number, because its digits depend on
  // the base, which only construct knows. construct branches on this index.
  std::variant<Str, int64_t> v;
};

}  // namespace

// castable asks only whether the value casts to Str, so a string it accepts can still fail in
// from_value. That second error comes from str::char_from_value and is passed on unchanged.
template <>
struct Cast<SingleChar> {
  static CastInfo input() { return CastInfo::type(types::kStr); }
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedResult<SingleChar> from_value(Value v) {
    auto c = str::char_from_value(v);
    if (!c) return lanyx_base::fail(std::move(c).error());
    return SingleChar{*c};
  }
};

template <>
struct Cast<str::NormalForm> {
  static CastInfo input() { return str::normal_form_input(); }
  // Runs the whole conversion and drops the result, so this answer cannot drift from what
  // from_value accepts.
  static bool castable(const Value& v) { return str::normal_form_from_value(v).ok(); }
  static HintedResult<str::NormalForm> from_value(Value v) { return str::normal_form_from_value(v); }
};

template <>
struct Cast<ReplacementArg> {
  static CastInfo input() { return CastInfo::type(types::kStr) + CastInfo::type(types::kFunc); }
  static bool castable(const Value& v) { return Cast<Str>::castable(v) || Cast<Func>::castable(v); }
  static HintedResult<ReplacementArg> from_value(Value v) {
    // value() needs no error branch here because castable has just held for the same value.
    // Strings are tested before functions, and what counts as a string is left to Cast<Str>.
    if (Cast<Str>::castable(v)) return ReplacementArg{Cast<Str>::from_value(std::move(v)).value()};
    if (Cast<Func>::castable(v)) {
      auto f = Cast<Func>::from_value(std::move(v));
      if (!f) return lanyx_base::fail(std::move(f).error());
      return ReplacementArg{std::move(*f)};
    }
    // The value is still intact for the error message: both moves above sit in branches that
    // return.
    return lanyx_base::fail(input().error(v));
  }
};

// The side of `trim`: the horizontal alignments `start` and `end`.
template <>
struct Cast<str::StrSide> {
  static CastInfo input() { return Cast<layout::Alignment>::input(); }
  // Accepts whatever casts to an alignment, which is wider than the two sides trim knows. The
  // narrowing to start and end happens in from_value, so a castable value may still be refused
  // there.
  static bool castable(const Value& v) { return Cast<layout::Alignment>::castable(v); }
  static HintedResult<str::StrSide> from_value(Value v) {
    auto a = Cast<layout::Alignment>::from_value(std::move(v));
    if (!a) return lanyx_base::fail(std::move(a).error());
    if (*a == layout::Alignment::kStart) return str::StrSide::Start;
    if (*a == layout::Alignment::kEnd) return str::StrSide::End;
    return lanyx_base::fail(HintedString("expected either `start` or `end`"));
  }
};

template <>
struct Cast<ToStr> {
  static CastInfo input() {
    return CastInfo::type(types::kInt) + CastInfo::type(types::kFloat) + CastInfo::type(types::kDecimal) +
           CastInfo::type(types::kVersion) + CastInfo::type(types::kBytes) + CastInfo::type(types::kLabel) +
           CastInfo::type(types::kType) + CastInfo::type(types::kStr);
  }
  // The kinds listed here must stay the same as the cases of from_value. A kind added to only one
  // of the two switches would either be turned away early or pass this test and then fail in the
  // conversion.
  static bool castable(const Value& v) {
    switch (v.kind()) {
      case Kind::Int: case Kind::Float: case Kind::Decimal: case Kind::Version: case Kind::Bytes:
      case Kind::Label: case Kind::Type: case Kind::Str: case Kind::Symbol:
        return true;
      default:
        return false;
    }
  }
  static HintedResult<ToStr> from_value(Value v) {
    switch (v.kind()) {
      // The one kind passed on unrendered. The others become text at once, which is why construct
      // can refuse a base for them, floats and decimals included, just by looking at the variant's
      // index.
      case Kind::Int: return ToStr{v.as_int()};
      case Kind::Float: return ToStr{Str(display_float(v.as_float()))};
      case Kind::Decimal: return ToStr{Str(v.as_decimal().display())};
      case Kind::Version: {
        std::string out;
        // The dot goes in front of each component except the first, recognised by out still being
        // empty. Components 0, 11, 2 build "0", then "0.11", then "0.11.2".
        for (uint32_t c : v.as_version()) out += (out.empty() ? "" : ".") + std::to_string(c);
        return ToStr{Str(out)};
      }
      case Kind::Bytes: {
        // Bytes are decoded as text, not listed as numbers, so a sequence that is not valid UTF-8
        // ends the conversion with an error.
        auto s = bytes::to_str(v.as_bytes());
        if (!s) return lanyx_base::fail(HintedString("bytes are not valid UTF-8"));
        return ToStr{std::move(*s)};
      }
      case Kind::Label: return ToStr{Str(v.as_label().resolve().as_str())};
      case Kind::Type: return ToStr{Str(v.as_type().long_name())};
      case Kind::Str: case Kind::Symbol: return ToStr{Cast<Str>::from_value(std::move(v)).value()};
      default: return lanyx_base::fail(input().error(v));
    }
  }
};

namespace {

// The parameter tables are constexpr, so they refer to these helpers by function and the CastInfo
// is built when one is called, not when the table is.
CastInfo str_type() { return CastInfo::type(types::kStr); }
CastInfo int_type() { return CastInfo::type(types::kInt); }
CastInfo bool_type() { return CastInfo::type(types::kBool); }
CastInfo any_type() { return CastInfo::any(); }
// yes and nfc supply defaults in the same deferred way: yes for the repeat parameter of trim, nfc
// for the form parameter of normalize.
Value yes() { return Value::boolean(true); }
Value nfc() { return Value::str(Str("nfc")); }

// ---- The constructor.

diag::SourceResult<Str> construct(Spanned<ToStr> value, std::optional<Spanned<int64_t>> base) {
  if (value.v.v.index() == 0) {
    // Any base given with a non-integer is an error, even an explicit 10 that would change
    // nothing. The error points at the base argument, not at the value.
    if (base) return diag::at(base->span, HintedString("base is only supported for integers"));
    return std::get<0>(value.v.v);
  }
  int64_t n = std::get<1>(value.v.v);
  // The fallback of 10 lies inside the permitted range, so the range error below can only be
  // reached when a base was given. That is what makes reading base->span there valid; a default
  // outside 2 to 36 would break it.
  int64_t b = base ? base->v : 10;
  if (b < 2 || b > 36) {
    HintedString e("base must be between 2 and 36");
    // Base 1 gets a hint for positive numbers only: 5 with base 1 suggests `"1" * 5`. Zero and
    // negative numbers have no such unary form to offer and get the plain range error.
    if (b == 1 && n > 0) e.with_hint(fmt::format("generate a unary representation with `\"1\" * {}`", n));
    return diag::at(base->span, e);
  }
  return Str(format_int_with_base(n, b));
}
constexpr NativeParam kConstructParams[] = {
    native::required("value", "The value that should be converted to a string."),
    native::named("base", "The base (radix) to display integers in, between 2 and 36.").with_input(int_type),
};

// ---- Measuring, indexing and clusters.

int64_t len(Str self) { return int64_t(self.size()); }
// The str:: qualifier matters in this and the following wrappers. Without it the call would find
// the wrapper of the same name and signature in this namespace and recurse without end.
diag::StrResult<Value> first(Str self, std::optional<Str> default_value) { return str::first(self, std::move(default_value)); }
diag::StrResult<Value> last(Str self, std::optional<Str> default_value) { return str::last(self, std::move(default_value)); }
diag::StrResult<Value> at(Str self, int64_t index, std::optional<Value> default_value) {
  return str::at(self, index, std::move(default_value));
}
diag::StrResult<Str> slice(Str self, int64_t start, std::optional<std::optional<int64_t>> end,
                           std::optional<int64_t> count) {
  // An empty outer optional and an empty inner one both reach str::slice as no end, so leaving the
  // argument out and passing an empty value mean the same. end and count are handed on separately,
  // without being combined here.
  return str::slice(self, start, end ? *end : std::nullopt, count);
}
Array clusters(Str self) { return str::clusters_array(self); }
Array codepoints(Str self) { return str::codepoints(self); }
int64_t to_unicode(SingleChar character) { return int64_t(character.c); }
diag::StrResult<Str> from_unicode(uint32_t value) { return str::from_unicode(value); }
Str normalize(Str self, str::NormalForm form) { return Str(str::normalize(self, form)); }
Str rev(Str self) { return str::rev(self); }

// Shared by the methods that take nothing but the string itself: len, clusters, codepoints and
// rev. A change here alters the signature of all four.
constexpr NativeParam kSelf[] = {native::required("self", "")};
constexpr NativeParam kFirstParams[] = {
    native::required("self", ""),
    native::named("default", "A default value to return if the string is empty.").with_input(str_type),
};
// The default may be of any type, unlike that of first and last, which must be a string. So the
// result type of at is open too, and its STR_METHOD entry passes nullptr where theirs pass
// str_out.
constexpr NativeParam kAtParams[] = {
    native::required("self", ""),
    native::required("index", "The byte index. If negative, indexes from the back."),
    native::named("default", "A default value to return if the index is out of bounds.").with_input(any_type),
};
constexpr NativeParam kSliceParams[] = {
    native::required("self", ""),
    native::required("start", "The start byte index (inclusive). If negative, indexes from the back."),
    native::optional("end",
                     "The end byte index (exclusive). If omitted, the whole slice until the end of the string is "
                     "extracted. If negative, indexes from the back."),
    native::named("count",
                  "The number of bytes to extract. This is equivalent to passing `start + count` as the `end` "
                  "position. Mutually exclusive with `end`."),
};
// This table and the next have no self entry: to-unicode takes a character and from-unicode a
// number, though both are still defined in the scope of str.
constexpr NativeParam kToUnicodeParams[] = {native::required("character", "The character that should be converted.")};
constexpr NativeParam kFromUnicodeParams[] = {native::required("value", "The code point that should be converted.")};
constexpr NativeParam kNormalizeParams[] = {native::required("self", ""), native::named("form", "", nfc)};

// ---- Patterns.

bool contains(Str self, StrPattern pattern) { return str::contains(self, pattern); }
bool starts_with(Str self, StrPattern pattern) { return str::starts_with(self, pattern); }
bool ends_with(Str self, StrPattern pattern) { return str::ends_with(self, pattern); }
// For a text pattern the result is the pattern itself or none; only a regex can return something
// the caller did not already have.
Value find(Str self, StrPattern pattern) { return str::find(self, pattern); }
// The index counts bytes, not characters: in "äb", with ä as one code point of two bytes, "b" is
// at position 2. This agrees with the start and end keys in the dictionaries of match and matches.
Value position(Str self, StrPattern pattern) { return str::position(self, pattern); }
Value match(Str self, StrPattern pattern) { return str::match(self, pattern); }
// Matches do not overlap: "aa" in "aaa" is found once, at 0, since the search resumes at 2. An
// empty text pattern matches at each character boundary, so "ab" yields three matches, at 0, 1 and
// 2.
Array matches(Str self, StrPattern pattern) { return str::matches(self, pattern); }

// Used by contains, find, position, match and matches, so its wording has to fit all five.
constexpr NativeParam kSearchParams[] = {native::required("self", ""),
                                         native::required("pattern", "The pattern to search for.")};
constexpr NativeParam kStartsParams[] = {native::required("self", ""),
                                         native::required("pattern", "The pattern the string might start with.")};
constexpr NativeParam kEndsParams[] = {native::required("self", ""),
                                       native::required("pattern", "The pattern the string might end with.")};

diag::SourceResult<Str> replace(Engine& engine, TrackedContext context, Str self, StrPattern pattern,
                                ReplacementArg replacement, std::optional<uint64_t> count) {
  // Filled to mirror the argument's variant: str::replace reads index 0 as fixed text and index 1
  // as a callback.
  str::Replacement with;
  if (replacement.v.index() == 0) {
    with.v = std::get<0>(replacement.v);
  } else {
    // Binding the engine and context into the callback here lets str::replace run without knowing
    // either. It calls the callback once per replaced match with the match dictionary, and stops
    // at the first call that fails or returns something that does not cast to a string.
    with.v = callback(engine, context, std::get<1>(replacement.v));
  }
  // No count means no limit, and a count of 0 returns the text unchanged without searching.
  // Replacing "a" by "b" in "aaa" with a count of 2 gives "bba".
  return str::replace(self, pattern, with, count);
}
Str trim(Str self, std::optional<std::optional<StrPattern>> pattern, std::optional<str::StrSide> at, bool repeat) {
  // An absent or empty pattern selects white space trimming, which removes whole runs and ignores
  // repeat. With a text pattern the start is trimmed before the end, and the end only takes what
  // is left: "aaa" trimmed by "aa" leaves "a". With repeat off, each chosen side loses at most one
  // match, so "aaxa" trimmed by "a" becomes "ax".
  return str::trim(self, pattern ? *pattern : std::nullopt, at, repeat);
}
Array split(Str self, std::optional<std::optional<StrPattern>> pattern) {
  // Having no pattern differs from splitting at a space. " a  b " without a pattern gives "a" and
  // "b", while the pattern " " also keeps the empty pieces: "", "a", "", "b", "". Likewise an
  // empty string gives an empty array without a pattern, but one empty piece when split at ",".
  return str::split(self, pattern ? *pattern : std::nullopt);
}

// Starts at self: the engine and context that replace also takes are not script arguments and have
// no entry.
constexpr NativeParam kReplaceParams[] = {
    native::required("self", ""),
    native::required("pattern", "The pattern to search for."),
    native::required("replacement",
                     "The string to replace the matches with or a function that gets a dictionary for each match and "
                     "can return individual replacement strings. The dictionary has the same shape as the one "
                     "`match` returns."),
    native::named("count", "If given, only the first `count` matches of the pattern are replaced.").with_input(int_type),
};
// repeat has a default and reaches trim as a plain bool, whereas at has none and stays optional,
// its absence meaning both sides.
constexpr NativeParam kTrimParams[] = {
    native::required("self", ""),
    native::optional("pattern", "The pattern to search for. If `{none}`, trims white spaces."),
    native::named("at",
                  "Can be `{start}` or `{end}` to only trim the start or end of the string. If omitted, both sides "
                  "are trimmed."),
    native::named("repeat",
                  "Whether to repeatedly removes matches of the pattern or just once. Defaults to `{true}`.", yes)
        .with_input(bool_type),
};
constexpr NativeParam kSplitParams[] = {
    native::required("self", ""),
    native::optional("pattern", "The pattern to split at. Defaults to whitespace."),
};

CastInfo int_out() { return CastInfo::type(types::kInt); }
CastInfo str_out() { return CastInfo::type(types::kStr); }
CastInfo bool_out() { return CastInfo::type(types::kBool); }
CastInfo array_out() { return CastInfo::type(types::kArray); }
// The sum of two types describes a result that may be either. find, position and match need this
// because they answer none, not an error, when nothing matches.
CastInfo str_or_none() { return CastInfo::type(types::kStr) + CastInfo::type(types::kNone); }
CastInfo int_or_none() { return CastInfo::type(types::kInt) + CastInfo::type(types::kNone); }
CastInfo dict_or_none() { return CastInfo::type(types::kDict) + CastInfo::type(types::kNone); }

#define STR_METHOD(id, fn, table, script, title_, docs_, ret)                                              \
  LANYX_NATIVE(id, fn, table, .file = "foundations/str", .name = script, .title = title_, .docs = docs_, \
               .qualified_name = "str::" script, .build_returns = ret);

// Written without STR_METHOD because that macro would prefix the qualified name with "str::", and
// the constructor is plain "str".
LANYX_NATIVE(kConstruct, construct, kConstructParams, .file = "foundations/str", .name = "str", .title = "Construct",
             .docs = "Converts a value to a string.", .qualified_name = "str", .build_returns = str_out);
// Each entry defines only the function's data. A new method becomes reachable from scripts once it
// is also added to the list in str_scope.
STR_METHOD(kLen, len, kSelf, "len", "Length", "The length of the string in UTF-8 encoded bytes.", int_out)
STR_METHOD(kFirst, first, kFirstParams, "first", "First", "Extracts the first grapheme cluster of the string.", str_out)
STR_METHOD(kLast, last, kFirstParams, "last", "Last", "Extracts the last grapheme cluster of the string.", str_out)
STR_METHOD(kAt, at, kAtParams, "at", "At", "Extracts the first grapheme cluster after the specified index.", nullptr)
STR_METHOD(kSlice, slice, kSliceParams, "slice", "Slice", "Extracts a substring of the string.", str_out)
STR_METHOD(kClusters, clusters, kSelf, "clusters", "Clusters",
           "Returns the grapheme clusters of the string as an array of substrings.", array_out)
STR_METHOD(kCodepoints, codepoints, kSelf, "codepoints", "Codepoints",
           "Returns the Unicode codepoints of the string as an array of substrings.", array_out)
STR_METHOD(kToUnicode, to_unicode, kToUnicodeParams, "to-unicode", "To Unicode",
           "Converts a character into its corresponding code point.", int_out)
STR_METHOD(kFromUnicode, from_unicode, kFromUnicodeParams, "from-unicode", "From Unicode",
           "Converts a unicode code point into its corresponding string.", str_out)
STR_METHOD(kNormalize, normalize, kNormalizeParams, "normalize", "Normalize",
           "Normalizes the string to the given Unicode normal form.", str_out)
STR_METHOD(kContains, contains, kSearchParams, "contains", "Contains",
           "Whether the string contains the specified pattern. This method also has dedicated syntax: you can "
           "write `{\"bc\" in \"abcd\"}` instead of `{\"abcd\".contains(\"bc\")}`.",
           bool_out)
STR_METHOD(kStartsWith, starts_with, kStartsParams, "starts-with", "Starts With",
           "Whether the string starts with the specified pattern.", bool_out)
STR_METHOD(kEndsWith, ends_with, kEndsParams, "ends-with", "Ends With",
           "Whether the string ends with the specified pattern.", bool_out)
STR_METHOD(kFind, find, kSearchParams, "find", "Find",
           "Searches for the specified pattern in the string and returns the first match as a string or `{none}` "
           "if there is no match.",
           str_or_none)
STR_METHOD(kPosition, position, kSearchParams, "position", "Position",
           "Searches for the specified pattern in the string and returns the index of the first match as an "
           "integer or `{none}` if there is no match.",
           int_or_none)
STR_METHOD(kMatch, match, kSearchParams, "match", "Match",
           "Searches for the specified pattern in the string and returns a dictionary with details about the first "
           "match or `{none}` if there is no match. The dictionary has the keys `start`, `end`, `text` and "
           "`captures`.",
           dict_or_none)
STR_METHOD(kMatches, matches, kSearchParams, "matches", "Matches",
           "Searches for the specified pattern in the string and returns an array of dictionaries with details "
           "about all matches.",
           array_out)
STR_METHOD(kReplace, replace, kReplaceParams, "replace", "Replace",
           "Replace at most `count` occurrences of the given pattern with a replacement string or function "
           "(beginning from the start). If no count is given, all occurrences are replaced.",
           str_out)
STR_METHOD(kTrim, trim, kTrimParams, "trim", "Trim",
           "Removes matches of a pattern from one or both sides of the string, once or repeatedly and returns the "
           "resulting string.",
           str_out)
STR_METHOD(kSplit, split, kSplitParams, "split", "Split",
           "Splits a string at matches of a specified pattern and returns an array of the resulting parts. When the "
           "empty string is used as a separator, it separates every character (i.e., Unicode code point) in the "
           "string, along with the beginning and end of the string.",
           array_out)
STR_METHOD(kRev, rev, kSelf, "rev", "Reverse", "Reverses the string.", str_out)
#undef STR_METHOD

// ---- The regex constructor.

diag::SourceResult<Regex> regex_construct(Spanned<Str> regex) {
  auto r = Regex::create(regex.v);
  // A pattern that Regex::create rejects is reported at the argument's span, which is why the
  // parameter is taken as a Spanned string.
  if (!r) return diag::Diagnostics{diag::SourceDiagnostic::error(regex.span, r.error())};
  return std::move(*r);
}
constexpr NativeParam kRegexParams[] = {native::required(
    "regex",
    "The regular expression as a string. Most regex escape sequences just work because they are not valid string "
    "escapes. But if you need to write an escape sequence that is also valid in a string (e.g. `\\\\`), you need to "
    "escape twice: the regex escape for a digit is written `\"\\\\d\"` in a string literal. Instead of a string, "
    "you can also use the text of a raw block.")};
CastInfo regex_out() { return Regex::input(); }
LANYX_NATIVE(kRegexConstruct, regex_construct, kRegexParams, .file = "foundations/str", .name = "regex",
             .title = "Construct", .docs = "Create a regular expression from a string.", .qualified_name = "regex",
             .build_returns = regex_out);

}  // namespace

// The function data lives in the unnamed namespace, so these two accessors are how other code
// reaches the constructors. They return pointers to namespace-level objects, which the caller must
// not free.
const NativeFuncData* str_constructor() { return &kConstruct; }
const NativeFuncData* regex_constructor() { return &kRegexConstruct; }

void str_scope(Scope& s) {
  // Holds every STR_METHOD entry above. The two constructors are left out, as they are handed out
  // by their accessors instead of being members of str.
  for (const NativeFuncData* f : {&kLen, &kFirst, &kLast, &kAt, &kSlice, &kClusters, &kCodepoints, &kToUnicode,
                                  &kFromUnicode, &kNormalize, &kContains, &kStartsWith, &kEndsWith, &kFind,
                                  &kPosition, &kMatch, &kMatches, &kReplace, &kTrim, &kSplit, &kRev}) {
    s.define(f);
  }
}

}  // namespace lanyx_library::foundations
