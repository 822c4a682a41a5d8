// Display patterns of dates and times: a bracketed format-description
// language (`[year]-[month repr:short]-[day]`), parsed into items and
// formatted with English month and weekday names.
#include <fmt/format.h>

#include "lanyx_library/foundations/datetime.hpp"

namespace lanyx_library::foundations::datetime {

// One node of a parsed pattern. The parser builds these nodes and the formatter walks them; which
// of the fields below carry meaning depends on the kind.
struct DisplayPattern::Item {
  enum class Kind : uint8_t { Literal, Component, Optional, First };
  // The parser's literal() relies on this default and sets only the text.
  Kind kind = Kind::Literal;
  std::string text;  // the literal, or the component's name
  std::vector<std::pair<std::string, std::string>> modifiers;
  // The bracketed bodies of `optional`, which has exactly one, or of `first`, which has at least
  // one.
  std::vector<std::vector<Item>> nested;

  // If a modifier was written twice, the first one wins. The view returned points into this item
  // or into the fallback, so it must not outlive them.
  std::string_view modifier(std::string_view key, std::string_view fallback) const {
    for (const auto& [k, v] : modifiers) {
      if (k == key) return v;
    }
    return fallback;
  }
};

// The special members are defined here because Item is complete from this point on. Copies share
// the parsed list through its shared pointer, so copying a pattern does not parse it again.
DisplayPattern::DisplayPattern() = default;
DisplayPattern::DisplayPattern(const DisplayPattern&) = default;
DisplayPattern::DisplayPattern(DisplayPattern&&) noexcept = default;
// Taking the argument by value lets one operator serve both copy and move assignment, and makes
// assigning a pattern to itself harmless.
DisplayPattern& DisplayPattern::operator=(DisplayPattern o) {
  text_ = std::move(o.text_);
  items_ = std::move(o.items_);
  return *this;
}
DisplayPattern::~DisplayPattern() = default;

namespace {

using Item = DisplayPattern::Item;

// One row of the component table: what the parser checks a bracketed component against.
struct ComponentSpec {
  std::string_view name;
  // Each modifier with its accepted values; an empty list accepts any.
  std::vector<std::pair<std::string_view, std::vector<std::string_view>>> modifiers;
  // The name of a modifier that must be present, or empty when none is needed.
  std::string_view required = {};
};

const std::vector<std::string_view> kPadding = {"zero", "space", "none"};
const std::vector<std::string_view> kBool = {"true", "false"};

const std::vector<ComponentSpec>& specs() {
  static const std::vector<ComponentSpec> s = {
      {"day", {{"padding", kPadding}}},
      {"month", {{"padding", kPadding}, {"repr", {"numerical", "long", "short"}}, {"case_sensitive", kBool}}},
      {"ordinal", {{"padding", kPadding}}},
      {"weekday", {{"repr", {"long", "short", "sunday", "monday"}}, {"one_indexed", kBool}, {"case_sensitive", kBool}}},
      {"week_number", {{"padding", kPadding}, {"repr", {"iso", "ISO", "sunday", "monday"}}}},
      {"year",
       {{"padding", kPadding}, {"repr", {"full", "century", "last_two"}}, {"base", {"calendar", "iso_week"}},
        {"sign", {"automatic", "mandatory"}}}},
      {"hour", {{"padding", kPadding}, {"repr", {"24", "12"}}}},
      {"minute", {{"padding", kPadding}}},
      {"period", {{"case", {"lower", "upper"}}, {"case_sensitive", kBool}}},
      {"second", {{"padding", kPadding}}},
      {"subsecond", {{"digits", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "one_or_more"}}}},
      {"offset_hour", {{"sign", {"automatic", "mandatory"}}, {"padding", kPadding}}},
      {"offset_minute", {{"padding", kPadding}}},
      {"offset_second", {{"padding", kPadding}}},
      {"ignore", {{"count", {}}}, "count"},
      {"unix_timestamp",
       {{"precision", {"second", "millisecond", "microsecond", "nanosecond"}}, {"sign", {"automatic", "mandatory"}}}},
      {"end", {}},
  };
  return s;
}

// A recursive parser: items() reads a run of text and components, component() reads one bracket
// and calls items() again for nested bodies. Both advance the same position, and the first failure
// sets the error and unwinds. The text is held as a view and must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  // Items up to the end, or up to the `]` that closes a nested description.
  bool items(std::vector<Item>& out, bool nested) {
    while (pos_ < t_.size()) {
      char c = t_[pos_];
      if (c == '[') {
        Item item;
        if (!component(item)) return false;
        out.push_back(std::move(item));
      } else if (c == '\\') {
        if (pos_ + 1 >= t_.size()) return fail(fmt::format("expected valid escape sequence at index {}", pos_));
        char e = t_[pos_ + 1];
        // Just these three characters have a special meaning, so no others can be escaped.
        if (e != '[' && e != ']' && e != '\\') {
          return fail(fmt::format("expected valid escape sequence at index {}", pos_ + 1));
        }
        literal(out, std::string(1, e));
        pos_ += 2;
      } else if (c == ']') {
        // The bracket is left unread, so that component() can tell a closed body from text that
        // ran out. At the top level there is nothing to close, and the bracket is ordinary text.
        if (nested) return true;
        literal(out, "]");
        ++pos_;
      } else {
        // Takes all plain text up to the next special character in one step. The current character
        // is not special, so the position moves forward by at least one.
        size_t end = t_.find_first_of("[\\]", pos_);
        if (end == std::string_view::npos) end = t_.size();
        literal(out, std::string(t_.substr(pos_, end - pos_)));
        pos_ = end;
      }
    }
    // A nested body that hits the end of the text also returns true; the caller notices from the
    // position that the bracket is missing.
    return true;
  }

  std::string error;

 private:
  bool fail(std::string msg) {
    error = std::move(msg);
    return false;
  }
  // Merges neighbouring text, so `a\[b` becomes a single literal `a[b` instead of three items.
  static void literal(std::vector<Item>& out, std::string text) {
    if (!out.empty() && out.back().kind == Item::Kind::Literal) {
      out.back().text += text;
      return;
    }
    Item item;
    item.text = std::move(text);
    out.push_back(std::move(item));
  }
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Expects the position at an opening bracket and, on success, leaves it just after the matching
  // closing one.
  bool component(Item& item) {
    size_t open = pos_++;
    auto unclosed = [&] { return fail(fmt::format("missing closing bracket for bracket at index {}", open)); };
    size_t name_at = pos_;
    while (pos_ < t_.size() && !space(t_[pos_]) && t_[pos_] != ']' && t_[pos_] != '[') ++pos_;
    std::string_view name = t_.substr(name_at, pos_ - name_at);
    // Tested before the empty name, so a lone `[` at the end of the text is reported as unclosed,
    // not as a missing name.
    if (pos_ >= t_.size()) return unclosed();
    // Blanks end a name, so `[ day]` fails here just as `[]` does.
    if (name.empty()) return fail(fmt::format("expected component name at index {}", name_at));
    bool nesting = name == "optional" || name == "first";
    const ComponentSpec* spec = nullptr;
    if (!nesting) {
      for (const auto& s : specs()) {
        if (s.name == name) spec = &s;
      }
      if (!spec) return fail(fmt::format("invalid component name '{}' at index {}", name, name_at));
    }
    item.kind = name == "optional" ? Item::Kind::Optional : name == "first" ? Item::Kind::First : Item::Kind::Component;
    item.text = std::string(name);
    while (true) {
      while (pos_ < t_.size() && space(t_[pos_])) ++pos_;
      if (pos_ >= t_.size()) return unclosed();
      if (t_[pos_] == ']') {
        ++pos_;
        break;
      }
      if (t_[pos_] == '[') {
        if (!nesting) return fail(fmt::format("nested format descriptions are not supported in {} at index {}", name, pos_));
        size_t nested_open = pos_++;
        std::vector<Item> body;
        if (!items(body, true)) return false;
        if (pos_ >= t_.size()) return fail(fmt::format("missing closing bracket for bracket at index {}", nested_open));
        ++pos_;
        // `optional` takes one body, while `first` may list several alternatives.
        if (item.kind == Item::Kind::Optional && !item.nested.empty()) {
          return fail(fmt::format("a second format description is not supported in optional at index {}", nested_open));
        }
        item.nested.push_back(std::move(body));
        continue;
      }
      size_t mod_at = pos_;
      while (pos_ < t_.size() && !space(t_[pos_]) && t_[pos_] != ']' && t_[pos_] != '[') ++pos_;
      std::string_view mod = t_.substr(mod_at, pos_ - mod_at);
      size_t colon = mod.find(':');
      auto invalid = [&] { return fail(fmt::format("invalid modifier '{}' at index {}", mod, mod_at)); };
      // A modifier has the form key:value, as in repr:short. `optional` and `first` take none, so
      // any bare word after them ends here; this test also keeps spec from being used while it is
      // null.
      if (colon == std::string_view::npos || nesting) return invalid();
      std::string_view key = mod.substr(0, colon), value = mod.substr(colon + 1);
      // An unknown key leaves this false and is reported in the same way as a bad value.
      bool ok = false;
      for (const auto& [k, values] : spec->modifiers) {
        if (k != key) continue;
        if (values.empty()) {
          // Without a value list the modifier must be a whole number of one or more digits:
          // count:3 passes, while an empty value or count:-1 does not.
          ok = !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
        } else {
          for (auto v : values) ok = ok || v == value;
        }
      }
      if (!ok) return invalid();
      // Key and value are copied into strings because the items outlive the pattern text they were
      // cut from.
      item.modifiers.emplace_back(std::string(key), std::string(value));
    }
    // The position is already past the closing bracket, so one less points at the bracket itself.
    if (nesting && item.nested.empty()) return fail(fmt::format("expected format description at index {}", pos_ - 1));
    if (spec && !spec->required.empty() && item.modifier(spec->required, "").empty()) {
      return fail(fmt::format("missing required modifier {} for component at index {}", spec->required, open));
    }
    return true;
  }

  std::string_view t_;
  size_t pos_ = 0;
};

// Indexed by month minus 1. The short form is cut from the first three letters, so no second table
// is needed.
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Insufficient means the value lacks the part asked for; Invalid means the component cannot be
// printed at all. display() turns them into different messages.
enum class Failure { None, Insufficient, Invalid };

// Pads to a minimum width and does not shorten longer numbers. The sign is set aside and not
// counted: -5 at width 2 becomes "-05" with zeros.
std::string padded(int64_t n, int width, std::string_view padding) {
  if (padding == "none") return std::to_string(n);
  std::string digits = std::to_string(n < 0 ? -n : n);
  char fill = padding == "space" ? ' ' : '0';
  if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), fill);
  return n < 0 ? "-" + digits : digits;
}

// The ISO week-based year and week of a date.
std::pair<int32_t, uint32_t> iso_week(const Datetime& d) {
  int64_t days = d.days();
  uint32_t wd = d.weekday();  // 1..7
  // An ISO week belongs to the year that contains its Thursday. 2021-01-01 is a Friday, so its
  // Thursday is 2020-12-31, day 366, giving week 365 / 7 + 1 = 53 of 2020.
  int64_t thursday = days - int64_t(wd) + 4;
  auto th = shift(*Datetime::from_ymd(1970, 1, 1), Duration{thursday * 86400, 0});
  // Near the limits of the supported years the Thursday may have no date; the date's own year and
  // week 1 are used then.
  int32_t y = th ? th->year() : d.year();
  uint32_t week = th ? (th->ordinal() - 1) / 7 + 1 : 1;
  return {y, week};
}

// Walks the parsed items and appends to the output, stopping at the first component that cannot be
// shown. It keeps a reference to the value, which must stay alive while it runs.
class Formatter {
 public:
  explicit Formatter(const Datetime& d) : d_(d) {}
  Failure failure = Failure::None;
  std::string bad_component;

  bool run(const std::vector<Item>& items, std::string& out) {
    for (const Item& item : items) {
      switch (item.kind) {
        case Item::Kind::Literal: out += item.text; break;
        case Item::Kind::Optional:
          // The body is printed like any other text, and a failure inside it fails the whole
          // pattern.
          if (!run(item.nested[0], out)) return false;
          break;
        case Item::Kind::First:
          // The first alternative is used without trying the rest. It exists, because the parser
          // refuses an empty `first`.
          if (!run(item.nested[0], out)) return false;
          break;
        case Item::Kind::Component:
          if (!component(item, out)) return false;
          break;
      }
    }
    return true;
  }

 private:
  bool need_date() {
    if (d_.has_date()) return true;
    failure = Failure::Insufficient;
    return false;
  }
  bool need_time() {
    if (d_.has_time()) return true;
    failure = Failure::Insufficient;
    return false;
  }

  bool component(const Item& c, std::string& out) {
    const std::string& name = c.text;
    std::string_view pad = c.modifier("padding", "zero");
    if (name == "end") return true;
    // This component parses successfully but has nothing to print, so it is refused here by name.
    if (name == "ignore") {
      failure = Failure::Invalid;
      bad_component = name;
      return false;
    }
    if (name == "offset_hour" || name == "offset_minute" || name == "offset_second" || name == "unix_timestamp") {
      failure = Failure::Insufficient;  // the value has no offset
      return false;
    }
    if (name == "day") {
      if (!need_date()) return false;
      out += padded(d_.day(), 2, pad);
    } else if (name == "month") {
      if (!need_date()) return false;
      std::string_view repr = c.modifier("repr", "numerical");
      if (repr == "numerical") {
        out += padded(d_.month(), 2, pad);
      } else {
        std::string_view m = kMonths[d_.month() - 1];
        out += repr == "long" ? m : m.substr(0, 3);
      }
    } else if (name == "ordinal") {
      if (!need_date()) return false;
      out += padded(d_.ordinal(), 3, pad);
    } else if (name == "weekday") {
      if (!need_date()) return false;
      std::string_view repr = c.modifier("repr", "long");
      uint32_t wd = d_.weekday();  // Monday 1
      // Affects just the two numeric forms, `sunday` and `monday`; names ignore it.
      bool one = c.modifier("one_indexed", "true") == "true";
      if (repr == "long") {
        out += kWeekdays[wd - 1];
      } else if (repr == "short") {
        out += std::string_view(kWeekdays[wd - 1]).substr(0, 3);
      } else if (repr == "monday") {
        out += std::to_string(wd - 1 + (one ? 1 : 0));
      } else {
        // Sunday is 7 in ISO numbering, and the remainder moves it to 0, ahead of Monday. Counted
        // from 1, Sunday prints 1 and Saturday 7.
        out += std::to_string(wd % 7 + (one ? 1 : 0));
      }
    } else if (name == "week_number") {
      if (!need_date()) return false;
      std::string_view repr = c.modifier("repr", "iso");
      uint32_t yday = d_.ordinal() - 1, wd = d_.weekday();
      // The two simple counts start week 1 at the year's first Sunday or Monday, and days before
      // it fall in week 0. For Friday 2021-01-01 the Sunday count is (0 + 7 - 5) / 7 = 0, and for
      // Sunday 2021-01-03 it is (2 + 7 - 0) / 7 = 1.
      uint32_t week = repr == "sunday"   ? (yday + 7 - wd % 7) / 7
                      : repr == "monday" ? (yday + 7 - (wd - 1)) / 7
                                         : iso_week(d_).second;
      out += padded(week, 2, pad);
    } else if (name == "year") {
      if (!need_date()) return false;
      // The two bases differ around New Year: 2021-01-01 prints 2020 with base:iso_week.
      int32_t y = c.modifier("base", "calendar") == "iso_week" ? iso_week(d_).first : d_.year();
      std::string_view repr = c.modifier("repr", "full");
      bool mandatory = c.modifier("sign", "automatic") == "mandatory";
      // The sign is written separately, so the shortened forms work on the magnitude: 2024 gives
      // 24 for last_two and 20 for century.
      int64_t shown = y < 0 ? -int64_t(y) : y;
      int width = 4;
      if (repr == "last_two") {
        shown %= 100;
        width = 2;
      } else if (repr == "century") {
        shown /= 100;
        width = 2;
      }
      if (y < 0) out += '-';
      else if (mandatory) out += '+';
      out += padded(shown, width, pad);
    } else if (name == "hour") {
      if (!need_time()) return false;
      uint32_t h = d_.hour();
      // On the 12-hour clock midnight and noon both print as 12, and 13 becomes 1.
      if (c.modifier("repr", "24") == "12") h = h % 12 == 0 ? 12 : h % 12;
      out += padded(h, 2, pad);
    } else if (name == "period") {
      if (!need_time()) return false;
      bool pm = d_.hour() >= 12;
      bool upper = c.modifier("case", "upper") == "upper";
      out += pm ? (upper ? "PM" : "pm") : (upper ? "AM" : "am");
    } else if (name == "minute") {
      if (!need_time()) return false;
      out += padded(d_.minute(), 2, pad);
    } else if (name == "second") {
      if (!need_time()) return false;
      out += padded(d_.second(), 2, pad);
    } else if (name == "subsecond") {
      if (!need_time()) return false;
      // Leading zeros must be kept, since these are decimal places: 5000000 nanoseconds are
      // "005000000", which one_or_more trims to "005".
      std::string digits = fmt::format("{:09}", d_.nanosecond());
      std::string_view n = c.modifier("digits", "one_or_more");
      if (n == "one_or_more") {
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      } else {
        // Cuts the digits without rounding, so 129000000 nanoseconds with digits:2 print as "12".
        digits.resize(size_t(n[0] - '0'));
      }
      out += digits;
    }
    return true;
  }

  const Datetime& d_;
};

}  // namespace

// Checks the whole pattern up front, so names and modifiers need no further checks while
// formatting. The error is written on failure and left alone otherwise.
std::optional<DisplayPattern> DisplayPattern::parse(std::string_view text, std::string* error) {
  Parser p(text);
  std::vector<Item> items;
  if (!p.items(items, false)) {
    *error = p.error;
    return std::nullopt;
  }
  DisplayPattern out;
  out.text_ = std::string(text);
  // The list is const and shared, so copies of the pattern can use it together.
  out.items_ = std::make_shared<const std::vector<Item>>(std::move(items));
  return out;
}

// Formats a value with the given pattern, or with a default chosen by its kind when the pointer is
// null. Asking a plain date for `[hour]` fails with the insufficient-information message.
std::optional<std::string> display(const Datetime& d, const DisplayPattern* pattern, std::string* error) {
  // Declared outside the branch because the pattern pointer may refer to it until formatting is
  // done.
  std::optional<DisplayPattern> fallback;
  if (!pattern) {
    std::string ignored;
    const char* text = d.kind == Datetime::Kind::Date   ? "[year]-[month]-[day]"
                       : d.kind == Datetime::Kind::Time ? "[hour]:[minute]:[second]"
                                                        : "[year]-[month]-[day] [hour]:[minute]:[second]";
    fallback = DisplayPattern::parse(text, &ignored);
    pattern = &*fallback;
  }
  Formatter f(d);
  std::string out;
  out.reserve(pattern->text().size() + 8);
  // On failure the output may already hold the items before the bad one; it is dropped and just
  // the error is passed on.
  if (!f.run(pattern->items(), out)) {
    *error = f.failure == Failure::Insufficient ? "failed to format datetime (insufficient information)"
                                                : fmt::format("invalid component '{}'", f.bad_component);
    return std::nullopt;
  }
  return out;
}

}  // namespace lanyx_library::foundations::datetime
