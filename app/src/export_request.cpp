// Decoding and validating an export request.
#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_set>

#include "corvane_app/export.hpp"
#include "corvane_app/import_workflow.hpp"
#include "corvane_app/words.hpp"
#include "fs_util.hpp"

namespace corvane_app::export_ {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The order is a contract: a name's position is the index that field() switches on, and also the
// element's place when the request arrives as an array.
constexpr const char* kFields[6] = {"conversationIds", "from",      "to",
                                    "timezone",        "outputDir", "includeAttachments"};

// Names a JSON value for an error text: 3 gives "integer `3`" and true gives "boolean `true`".
// Arrays and objects are named by kind only, without their contents.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<uint64_t>());
    case json::value_t::number_float:
      // dump keeps the fraction, so 2.0 is shown as "2.0" and cannot be mistaken for an integer.
      return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string:
      return fmt::format("string {}", v.dump());
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// For the number 5 where text was wanted: "invalid type: integer `5`, expected a string".
std::string invalid(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

using Problem = cv_core::Result<void, std::string>;

// Checks one value and stores it in the member for that index. After a failure out may be partly
// filled, for instance with the ids before a bad one, so callers must drop it.
Problem field(ExportRequest& out, size_t index, const json& v) {
  switch (index) {
    case 0: {
      if (!v.is_array()) return fail_text(invalid(v, "a sequence"));
      for (const auto& item : v) {
        // The parser keeps negative integers signed and the others unsigned, hence two accepting
        // branches.
        if (item.is_number_integer() && !item.is_number_unsigned()) {
          out.conversation_ids.push_back(item.get<int64_t>());
        } else if (item.is_number_unsigned() &&
                   item.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())) {
          out.conversation_ids.push_back(static_cast<int64_t>(item.get<uint64_t>()));
        } else if (item.is_number_unsigned()) {
          // A whole number above the int64_t maximum has the right type but not a usable value, so
          // it gets "invalid value"; 1.5 or "7" falls to the branch below as "invalid type".
          return fail_text(fmt::format("invalid value: {}, expected i64", describe(item)));
        } else {
          return fail_text(invalid(item, "i64"));
        }
      }
      return {};
    }
    case 1:
    case 2: {
      auto& slot = index == 1 ? out.from : out.to;
      // null means no limit on that side, the same as leaving the key out.
      if (v.is_null()) {
        slot.reset();
      } else if (v.is_string()) {
        slot = v.get<std::string>();
      } else {
        return fail_text(invalid(v, "a string"));
      }
      return {};
    }
    case 3:
    case 4:
      if (!v.is_string()) return fail_text(invalid(v, "a string"));
      (index == 3 ? out.timezone : out.output_dir) = v.get<std::string>();
      return {};
    default:
      if (!v.is_boolean()) return fail_text(invalid(v, "a boolean"));
      out.include_attachments = v.get<bool>();
      return {};
  }
}

// Year-month-day as the front end's date inputs write them ("2025-03-07");
// one- or two-digit months and days are read too.
std::optional<Day> parse_day(const std::string& text, std::string& problem) {
  // The cursor is shared by both lambdas, so the chained condition below depends on running left
  // to right and stopping at the first failure. "2025-3-7" reads as 2025, 3, 7; in "2025-123-01"
  // the month takes "12" and the dash test then meets "3" and fails.
  size_t i = 0;
  auto number = [&](size_t max_digits, int& out) {
    size_t start = i;
    out = 0;
    while (i < text.size() && i - start < max_digits && text[i] >= '0' && text[i] <= '9')
      out = out * 10 + (text[i++] - '0');
    return i > start;
  };
  auto dash = [&] { return i < text.size() && text[i++] == '-'; };
  int year = 0, month = 0, day = 0;
  if (!number(4, year) || !dash() || !number(2, month) || !dash() || !number(2, day)) {
    problem = "input is not a date of the form YYYY-MM-DD";
    return std::nullopt;
  }
  // The day takes at most two digits, so "2025-03-071" ends up here with "1" left over.
  if (i != text.size()) {
    problem = "trailing input after the date";
    return std::nullopt;
  }
  date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                           date::day{static_cast<unsigned>(day)}};
  // Checks against the real calendar: 2025-02-30 and month 13 have the right form but fail here.
  if (!ymd.ok()) {
    problem = "input is out of range";
    return std::nullopt;
  }
  return Day{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

std::string day_text(const Day& d) {
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

const char* kDatesSentence = "Those dates couldn't be used. Choose the dates again.";

// Compares whole components, so "/a/Messages2" is not under "/a/Messages", while a folder does
// count as being under itself. The test is purely textual and follows no links, so callers resolve
// both paths first.
bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto p = path.lexically_normal();
  auto q = prefix.lexically_normal();
  auto pi = p.begin();
  for (auto qi = q.begin(); qi != q.end(); ++qi) {
    if (qi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *qi) return false;
    ++pi;
  }
  return true;
}

}  // namespace

// Accepts an object with named fields or an array with the six values in kFields order. The first
// problem found is returned as text.
cv_core::Result<ExportRequest, std::string> decode_request(std::string_view text) {
  // Repeated keys vanish in an ordinary parse; spot them while parsing.
  std::set<std::string> top_keys;
  std::optional<std::string> duplicate;
  json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      // insert reports whether the key is new; only the first repetition is remembered. Depth 1 is
      // the request's own members.
      if (!top_keys.insert(parsed.get<std::string>()).second && !duplicate)
        duplicate = parsed.get<std::string>();
    }
    return true;
  };
  json value = json::parse(text, watch, false);
  if (value.is_discarded()) return fail_text(std::string("the request is not valid JSON"));
  ExportRequest out;
  if (value.is_array()) {
    // By position nothing can be left out: an open "from" or "to" has to be null there.
    if (value.size() != 6)
      return fail_text(fmt::format(
          "invalid length {}, expected struct ExportRequest with 6 elements", value.size()));
    for (size_t i = 0; i < 6; ++i) {
      auto ok = field(out, i, value[i]);
      if (!ok.ok()) return fail_text(ok.error());
    }
    return out;
  }
  if (!value.is_object()) return fail_text(invalid(value, "struct ExportRequest"));
  // Checked before any field, because value now holds only the last copy of the repeated key.
  if (duplicate) return fail_text(fmt::format("duplicate field `{}`", *duplicate));
  // Walks kFields and not the input, so errors come in that fixed order and unknown keys are
  // ignored.
  for (size_t i = 0; i < 6; ++i) {
    auto it = value.find(kFields[i]);
    if (it == value.end()) {
      if (i == 1 || i == 2) continue;  // "from" and "to" may be left out
      return fail_text(fmt::format("missing field `{}`", kFields[i]));
    }
    auto ok = field(out, i, *it);
    if (!ok.ok()) return fail_text(ok.error());
  }
  return out;
}

// Drops repeats and keeps the order of first appearance: 7, 3, 7 becomes 7, 3.
std::vector<cv_model::ConversationId> chosen_conversations(const std::vector<int64_t>& ids) {
  std::vector<cv_model::ConversationId> out;
  std::unordered_set<int64_t> seen;
  for (int64_t id : ids)
    if (seen.insert(id).second) out.emplace_back(id);
  return out;
}

// Finds the first instant of a local calendar day. Midnight may not exist where clocks jump
// forward, so later hours are tried in turn: with 00:00 to 01:00 skipped, the day starts at 01:00.
std::optional<cv_core::UtcInstant> day_start(const Day& day, std::string_view zone_name) {
  using namespace std::chrono;
  const date::time_zone* zone = nullptr;
  try {
    zone = date::locate_zone(zone_name);
  } catch (const std::exception&) {
    zone = date::locate_zone("UTC");
  }
  date::local_days local{date::year{day.year} / date::month{day.month} / date::day{day.day}};
  for (int h = 0; h < 24; ++h) {
    date::local_seconds at = local + hours(h);
    auto info = zone->get_info(at);
    if (info.result == date::local_info::nonexistent) continue;
    // UTC is local time minus the offset: midnight at -5 hours is 05:00 UTC.
    auto first = at.time_since_epoch() - info.first.offset;
    auto utc = first;
    if (info.result == date::local_info::ambiguous) {
      auto second = at.time_since_epoch() - info.second.offset;
      // When clocks go back the same local time occurs twice; the earlier one is taken so that no
      // part of the day is lost.
      utc = std::min(first, second);
    }
    return cv_core::UtcInstant::from_unix(duration_cast<seconds>(utc).count());
  }
  // Reached only if none of the 24 hours exists, as when a zone skips a whole date; midnight UTC
  // of that date is used instead.
  return cv_core::UtcInstant::from_civil(day.year, day.month, day.day);
}

// The end is exclusive: it is the start of the day after "to", so the whole last day is included
// whatever its length. A "to" of 2025-03-31 gives the start of 2025-04-01. A missing day leaves
// its side open.
cv_core::Result<std::pair<std::optional<cv_core::UtcInstant>, std::optional<cv_core::UtcInstant>>,
                AppError>
day_bounds(const std::optional<Day>& from, const std::optional<Day>& to, std::string_view zone) {
  std::pair<std::optional<cv_core::UtcInstant>, std::optional<cv_core::UtcInstant>> out;
  if (from) {
    out.first = day_start(*from, zone);
    if (!out.first)
      return cv_core::fail(
          AppError(kDatesSentence, fmt::format("no start of {}", day_text(*from))));
  }
  if (to) {
    // Adding the day on the serial day count carries over month and year ends, and leap days as
    // well.
    date::year_month_day next{
        date::sys_days{date::year{to->year} / date::month{to->month} / date::day{to->day}} +
        date::days{1}};
    int year = static_cast<int>(next.year());
    std::optional<cv_core::UtcInstant> end;
    // 9999-12-31 would need the year 10000, so end stays empty and the request is refused below.
    if (year <= 9999)
      end = day_start(
          Day{year, static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day())}, zone);
    if (!end)
      return cv_core::fail(AppError(kDatesSentence, fmt::format("no day after {}", day_text(*to))));
    out.second = end;
  }
  return out;
}

// Turns the raw request into a Plan; the first failing check decides the error. Each AppError
// pairs a sentence for the user with a detail for the log.
AppResult<Plan> validate(const cv_model::Archive& archive, const ExportRequest& request,
                         const ExportContext& context) {
  Plan plan;
  plan.chosen = chosen_conversations(request.conversation_ids);
  if (plan.chosen.empty()) {
    return cv_core::fail(AppError("Choose at least one conversation to export.",
                                  "export asked for no conversations"));
  }
  // The export later looks these ids up with at(), which throws for an unknown one, so each must
  // be found here first.
  for (auto id : plan.chosen) {
    if (!archive.conversations.count(id)) {
      return cv_core::fail(AppError(
          "One of the chosen conversations isn't available any more. Read your messages again "
          "from the start.",
          fmt::format("export asked for unknown conversation {}", id.value)));
    }
  }

  std::string zone = words::encode_utf8(words::trim(words::decode_utf8(request.timezone)));
  // An unknown zone does not fail the export: times fall back to UTC, and the flag makes the
  // result carry a warning about it.
  if (import::known_zone(zone)) {
    plan.zone = zone;
  } else {
    plan.zone = "UTC";
    plan.zone_unknown = true;
  }

  auto read_day = [](const std::optional<std::string>& given,
                     std::optional<Day>& out) -> AppResult<void> {
    // An absent or blank date leaves out empty, which means no limit on that side.
    if (!given) return {};
    std::string trimmed = words::encode_utf8(words::trim(words::decode_utf8(*given)));
    if (trimmed.empty()) return {};
    std::string problem;
    out = parse_day(trimmed, problem);
    if (!out)
      return cv_core::fail(
          AppError(kDatesSentence, fmt::format("date {}: {}", detail::quoted(trimmed), problem)));
    return {};
  };
  CV_TRY_VOID(read_day(request.from, plan.from_day));
  CV_TRY_VOID(read_day(request.to, plan.to_day));
  // Equal days pass and select that single day.
  if (plan.from_day && plan.to_day && *plan.to_day < *plan.from_day) {
    return cv_core::fail(AppError(
        "The start date is after the end date. Choose the dates again.",
        fmt::format("from {} is after to {}", day_text(*plan.from_day), day_text(*plan.to_day))));
  }
  // Uses the plan's zone, not the requested text, so the bounds match the zone the export
  // displays.
  CV_TRY(auto bounds, day_bounds(plan.from_day, plan.to_day, plan.zone));
  plan.from_utc = bounds.first;
  plan.to_utc = bounds.second;

  const std::string& dir = request.output_dir;
  // The empty test must come first, since front() on an empty string is undefined. Relative paths
  // are refused as well.
  if (dir.empty() || dir.front() != '/' || !detail::is_directory(dir)) {
    return cv_core::fail(
        AppError("That folder can't be used. Choose another folder for the export.",
                 fmt::format("output folder {} is not a folder", detail::quoted(dir))));
  }
  // Links are resolved before the comparison below, so an output folder that reaches the Messages
  // folder through a link is recognized too.
  plan.output_root = export_::canonical(dir);
  if (context.messages_folder) {
    fs::path messages = export_::canonical(*context.messages_folder);
    if (starts_with_components(plan.output_root, messages)) {
      return cv_core::fail(AppError(
          "Corvane never saves inside the Messages folder. Choose another folder for the export.",
          "output folder is inside ~/Library/Messages"));
    }
  }
  return plan;
}

// When the path cannot be resolved it is returned as given, so callers always get a path but not
// necessarily a resolved one.
fs::path canonical(const fs::path& path) { return detail::real_path(path).value_or(path); }

}  // namespace corvane_app::export_
