// The `datetime` and `duration` types: constructors, `today`, `display` and
// the component methods.
#include "script_casts.hpp"

namespace lanyx_library::foundations {

namespace {
// A month: an 8-bit number that names a month.
struct Month {
  // Between 1 and 12 when it comes from the cast below.
  uint8_t v;
};
// The pattern of `display`: the text and its parsed form.
struct PatternArg {
  datetime::DisplayPattern pattern;
};
// The offset of `today`: a duration, or a number of hours.
struct Offset {
  // The cast below has already turned a number of hours into seconds.
  Duration d;
};
}  // namespace

// A specialisation must be declared in a namespace that encloses its template, so the unnamed
// namespace is closed before these casts and opened again after them.
template <>
struct Cast<Month> {
  static CastInfo input() { return CastInfo::type(types::kInt); }
  // Tests the kind alone: 13 counts as castable and is then refused by from_value with a message
  // about the month.
  static bool castable(const Value& v) { return v.is(Kind::Int); }
  static HintedResult<Month> from_value(Value v) {
    // The narrower integer cast runs first and reports its own error for numbers outside 8 bits,
    // so the month message covers 0 and 13 to 255.
    auto n = Cast<uint8_t>::from_value(std::move(v));
    if (!n) return lanyx_base::fail(std::move(n).error());
    if (*n < 1 || *n > 12) return lanyx_base::fail(HintedString("month is invalid"));
    return Month{*n};
  }
};

// Parses the pattern while the argument is being converted, so a syntax error is reported before
// display runs and its body receives a finished pattern.
template <>
struct Cast<PatternArg> {
  static CastInfo input() { return CastInfo::type(types::kStr); }
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedResult<PatternArg> from_value(Value v) {
    auto s = Cast<Str>::from_value(std::move(v));
    if (!s) return lanyx_base::fail(std::move(s).error());
    std::string error;
    auto p = datetime::DisplayPattern::parse(*s, &error);
    // The parser's message, with its index into the text, is passed on unchanged.
    if (!p) return lanyx_base::fail(HintedString(error));
    return PatternArg{std::move(*p)};
  }
};

// Accepts both forms and reduces them to a duration: 2 becomes 7200 seconds, and a duration passes
// through as it is.
template <>
struct Cast<Offset> {
  static CastInfo input() { return CastInfo::type(types::kDuration) + CastInfo::type(types::kInt); }
  static bool castable(const Value& v) { return v.is(Kind::Duration) || v.is(Kind::Int); }
  static HintedResult<Offset> from_value(Value v) {
    if (v.is(Kind::Duration)) return Offset{v.as_duration()};
    if (v.is(Kind::Int)) {
      int64_t secs;
      // Multiplying by 3600 can exceed 64 bits for very large hour counts, so the overflow is
      // caught and reported.
      if (__builtin_mul_overflow(v.as_int(), int64_t(3600), &secs)) {
        return lanyx_base::fail(HintedString("offset is too large"));
      }
      return Offset{Duration{secs, 0}};
    }
    return lanyx_base::fail(input().error(v));
  }
};

namespace {

// The return type of the component methods, which give none when the value lacks that part.
CastInfo int_or_none() { return CastInfo::type(types::kInt) + CastInfo::type(types::kNone); }
CastInfo datetime_out() { return CastInfo::type(types::kDatetime); }
CastInfo duration_out() { return CastInfo::type(types::kDuration); }
CastInfo str_out() { return CastInfo::type(types::kStr); }
CastInfo float_out() { return CastInfo::type(types::kFloat); }
CastInfo int_type() { return CastInfo::type(types::kInt); }
// The default for each unit of `duration`, so omitted units add nothing to the sum.
Value zero() { return Value::integer(0); }

// The script-facing constructor. It passes the optional parts to datetime::construct, which holds
// the rules on what may be combined, and turns a failure into a diagnostic at the call with its
// hints attached.
diag::SourceResult<Datetime> construct(Span call, std::optional<int32_t> year, std::optional<Month> month,
                                       std::optional<uint8_t> day, std::optional<uint8_t> hour,
                                       std::optional<uint8_t> minute, std::optional<uint8_t> second) {
  // Filled by position, so the order must match the fields of Parts; the month is unwrapped from
  // its checked type.
  datetime::Parts p{year, month ? std::optional<uint8_t>(month->v) : std::nullopt, day, hour, minute, second};
  std::string error;
  std::vector<std::string> hints;
  // The qualifier matters: it selects the calendar function and not this one, which has the same
  // name.
  auto d = datetime::construct(p, &error, &hints);
  if (!d) {
    auto diag = diag::SourceDiagnostic::error(call, error);
    diag.with_hints(std::move(hints));
    return diag::Diagnostics{std::move(diag)};
  }
  return *d;
}
// Listed in the same order as the arguments of construct that follow the call span.
constexpr NativeParam kConstruct[] = {
    native::named("year", "The year of the datetime.").with_input(int_type),
    native::named("month", "The month of the datetime."),
    native::named("day", "The day of the datetime.").with_input(int_type),
    native::named("hour", "The hour of the datetime.").with_input(int_type),
    native::named("minute", "The minute of the datetime.").with_input(int_type),
    native::named("second", "The second of the datetime.").with_input(int_type),
};

// The current date is the world's: asked through the tracked world, so a
// compile that read it is redone when the answer changes. A world without a
// clock (the transcript's) answers nothing.
diag::StrResult<Datetime> today(Engine& engine, Smart<Offset> offset) {
  // Stays empty for `auto`, which is how the world is asked for the local offset instead of a
  // given one.
  std::optional<Duration> d;
  if (offset.is_custom()) d = offset.custom_value().d;
  if (auto date = world_today(engine.world, d)) return *date;
  return diag::fail_message("unable to get the current date");
}
constexpr NativeParam kToday[] = {native::named(
    "offset",
    "An offset to apply to the current UTC date. If set to `{auto}`, the offset will be the local offset. If an "
    "integer is given, it is taken as a duration in hours.",
    [] { return Value::auto_(); })};

// Passes on the parsed pattern, if one was given. A missing pattern and `auto` both leave the
// pointer null, which selects the default for the value's kind.
diag::StrResult<Str> display(Datetime self, std::optional<Smart<PatternArg>> pattern) {
  std::string error;
  const datetime::DisplayPattern* p = nullptr;
  // Points into the argument, which lives until this function returns, so nothing is copied.
  if (pattern && pattern->is_custom()) p = &pattern->custom_value().pattern;
  auto out = datetime::display(self, p, &error);
  if (!out) return diag::fail_message(error);
  return Str(*out);
}
constexpr NativeParam kDisplay[] = {native::required("self", ""),
                                    native::optional("pattern", "The format used to display the datetime.")};

// Turns a part that the value does not have into none, so that a bare time does not appear to have
// a year 0.
Value date_part(const Datetime& d, int64_t v) { return d.has_date() ? Value::integer(v) : Value(); }
Value time_part(const Datetime& d, int64_t v) { return d.has_time() ? Value::integer(v) : Value(); }
// The kind is tested before the call as well, because arguments are evaluated before date_part can
// look at it. The 0 is a filler that date_part discards.
Value year(Datetime self) { return date_part(self, self.has_date() ? self.year() : 0); }
Value month(Datetime self) { return date_part(self, self.has_date() ? self.month() : 0); }
Value weekday(Datetime self) { return date_part(self, self.has_date() ? self.weekday() : 0); }
Value day(Datetime self) { return date_part(self, self.has_date() ? self.day() : 0); }
Value ordinal(Datetime self) { return date_part(self, self.ordinal()); }
// The packed time is read whatever the kind; for a plain date time_part replaces the number with
// none.
Value hour(Datetime self) { return time_part(self, self.hour()); }
Value minute(Datetime self) { return time_part(self, self.minute()); }
Value second(Datetime self) { return time_part(self, self.second()); }

// Shared by the methods that take nothing but the value itself, for datetimes and durations alike.
constexpr NativeParam kSelf[] = {native::required("self", "")};

// Registers a component method that returns an integer or none. The script name must be a string
// literal, since it is joined to the "datetime::" prefix at compile time.
#define DT_FN(id, fn, script, title_, docs_)                                                                       \
  LANYX_NATIVE(id, fn, kSelf, .file = "foundations/datetime", .name = script, .title = title_, .docs = docs_,    \
               .qualified_name = "datetime::" script, .build_returns = int_or_none);

// Reached through datetime_constructor() and not listed in datetime_scope, because it is the call
// of the type itself.
LANYX_NATIVE(kConstructF, construct, kConstruct, .file = "foundations/datetime", .name = "datetime",
             .title = "Construct", .docs = "Creates a new datetime.", .qualified_name = "datetime",
             .build_returns = datetime_out);
LANYX_NATIVE(kTodayF, today, kToday, .file = "foundations/datetime", .name = "today", .title = "Today",
             .docs = "Returns the current date.", .qualified_name = "datetime::today", .build_returns = datetime_out,
             .contextual = false);
// The defaults named in the text repeat the patterns in datetime::display, so the two must be
// changed together.
LANYX_NATIVE(kDisplayF, display, kDisplay, .file = "foundations/datetime", .name = "display", .title = "Display",
             .docs = "Displays the datetime in a specified format. Depending on whether you have defined just a date, "
                     "a time or both, the default format will be different. If you specified a date, it will be "
                     "`[[year]-[month]-[day]]`. If you specified a time, it will be `[[hour]:[minute]:[second]]`. "
                     "In the case of a datetime, it will be `[[year]-[month]-[day] [hour]:[minute]:[second]]`.",
             .qualified_name = "datetime::display", .build_returns = str_out);
// A method registered here becomes visible to scripts once it is also listed in datetime_scope
// below.
DT_FN(kYear, year, "year", "Year", "The year if it was specified, or `{none}` for times without a date.")
DT_FN(kMonth, month, "month", "Month", "The month if it was specified, or `{none}` for times without a date.")
DT_FN(kWeekday, weekday, "weekday", "Weekday", "The weekday (counting Monday as 1) or `{none}` for times without a date.")
DT_FN(kDay, day, "day", "Day", "The day if it was specified, or `{none}` for times without a date.")
DT_FN(kHour, hour, "hour", "Hour", "The hour if it was specified, or `{none}` for dates without a time.")
DT_FN(kMinute, minute, "minute", "Minute", "The minute if it was specified, or `{none}` for dates without a time.")
DT_FN(kSecond, second, "second", "Second", "The second if it was specified, or `{none}` for dates without a time.")
DT_FN(kOrdinal, ordinal, "ordinal", "Ordinal", "The ordinal (day of the year), or `{none}` for times without a date.")
#undef DT_FN

// ---- Durations.

diag::StrResult<Duration> duration_construct(int64_t seconds, int64_t minutes, int64_t hours, int64_t days,
                                             int64_t weeks) {
  // The five values are all 64-bit integers, so a swapped pair would compile unnoticed; the order
  // has to follow duration::construct.
  auto d = duration::construct(seconds, minutes, hours, days, weeks);
  // The sum fails only by overflowing 64 bits, so a single message is enough.
  if (!d) return diag::fail_message("duration is too large");
  return *d;
}
// With every unit left out, the call gives a duration of zero. Units may be negative, as the sum
// places no limit on their sign.
constexpr NativeParam kDurationParams[] = {
    native::named("seconds", "The number of seconds.", zero), native::named("minutes", "The number of minutes.", zero),
    native::named("hours", "The number of hours.", zero),     native::named("days", "The number of days.", zero),
    native::named("weeks", "The number of weeks.", zero),
};
// These methods give the whole span in one unit, not one part of it: 5400 seconds are 90 minutes
// and also 1.5 hours. The results are floating point, so very long spans are rounded.
double seconds(Duration self) { return duration::total_seconds(self); }
double minutes(Duration self) { return duration::total_seconds(self) / 60; }
double hours(Duration self) { return duration::total_seconds(self) / 3600; }
double days(Duration self) { return duration::total_seconds(self) / 86400; }
double weeks(Duration self) { return duration::total_seconds(self) / 604800; }

// The counterpart of DT_FN for durations, with a float as the return type and no none case, since
// every duration can be expressed in each unit.
#define DUR_FN(id, fn, script, title_, docs_)                                                                      \
  LANYX_NATIVE(id, fn, kSelf, .file = "foundations/duration", .name = script, .title = title_, .docs = docs_,    \
               .qualified_name = "duration::" script, .build_returns = float_out);

LANYX_NATIVE(kDurationF, duration_construct, kDurationParams, .file = "foundations/duration", .name = "duration",
             .title = "Construct", .docs = "Creates a new duration.", .qualified_name = "duration",
             .build_returns = duration_out);
DUR_FN(kSeconds, seconds, "seconds", "Seconds", "The duration expressed in seconds.")
DUR_FN(kMinutes, minutes, "minutes", "Minutes", "The duration expressed in minutes.")
DUR_FN(kHours, hours, "hours", "Hours", "The duration expressed in hours.")
DUR_FN(kDays, days, "days", "Days", "The duration expressed in days.")
DUR_FN(kWeeks, weeks, "weeks", "Weeks", "The duration expressed in weeks.")
#undef DUR_FN

}  // namespace

// Hands out the address of the constructor's registration, which lives in the unnamed namespace
// above and cannot be named from other files.
const NativeFuncData* datetime_constructor() { return &kConstructF; }
const NativeFuncData* duration_constructor() { return &kDurationF; }

// Defines what scripts find under the `datetime` type: `today`, `display` and the component
// methods.
void datetime_scope(Scope& s) {
  for (const NativeFuncData* f : {&kTodayF, &kDisplayF, &kYear, &kMonth, &kWeekday, &kDay, &kHour, &kMinute, &kSecond,
                                  &kOrdinal}) {
    s.define(f);
  }
}

void duration_scope(Scope& s) {
  // The constructor is left out here too; duration_constructor() provides it.
  for (const NativeFuncData* f : {&kSeconds, &kMinutes, &kHours, &kDays, &kWeeks}) s.define(f);
}

}  // namespace lanyx_library::foundations
