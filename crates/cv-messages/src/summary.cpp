/*
 * Turns the property list of a message's summary info into its key names, its edit revisions and a
 * count of retracted parts. The list is parsed first, then the edits under "ec" are walked part by
 * part, with text taken as stored or decoded through decode_body. Only an unreadable list or a
 * root that is no dictionary is an error; entries of an unexpected kind are passed over.
 */
#include "cv_messages/summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "cv_model/text.hpp"
#include "plist.hpp"
#include "typedstream_seam.hpp"

namespace cv_messages::summary {

namespace {

using plist::Value;

// Numbered parts first, in numeric order; then the other keys bytewise.
using PartSortKey = std::tuple<int, uint64_t, std::string>;

std::optional<uint64_t> parse_unsigned(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t acc = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap: after 1844674407370955161 a final 5 still
    // fits, while a 6 makes the limit 1844674407370955160 and is refused.
    if (acc > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    acc = acc * 10 + d;
  }
  return acc;
}

// Puts "10" after "2", as numbers. Keys such as "2" and "02" tie, and the stable sort then leaves
// them in stored order.
PartSortKey part_sort_key(const std::string& key) {
  if (auto n = parse_unsigned(cv_model::text::trim(key))) return {0, *n, std::string()};
  return {1, 0, key};
}

std::optional<double> date_value(const Value* d) {
  if (!d) return std::nullopt;
  switch (d->kind) {
    case Value::Kind::Date:
    case Value::Kind::Real:
      return d->real;
    case Value::Kind::Integer: {
      const __int128 v = d->integer;
      // Integers below the signed or above the unsigned 64-bit range give no date.
      if (v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max())
        return static_cast<double>(static_cast<int64_t>(v));
      if (v >= 0 && v <= static_cast<__int128>(std::numeric_limits<uint64_t>::max()))
        return static_cast<double>(static_cast<uint64_t>(v));
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

bool is_nested_plist(const std::vector<uint8_t>& data) {
  return data.size() >= 6 && std::memcmp(data.data(), "bplist", 6) == 0;
}

}  // namespace

std::optional<cv_core::UtcInstant> edit_date_utc(double v) {
  // Values above 1e12 are taken as nanoseconds: 7e17 becomes 700,000,000 seconds. Read as seconds
  // they would be far past the upper bound anyway. NaN fails the range test too, since the test is
  // written as a negation.
  if (v > 1e12) v /= 1e9;
  // 3,124,137,600 seconds after 2001-01-01 is 2100-01-01.
  if (!(v > 0 && v < 3124137600.0)) return std::nullopt;
  double whole = std::trunc(v);
  double nanos = std::round((v - whole) * 1e9);
  // A fraction of 0.9999999999 rounds to 1e9, a full second, so it is held at 999,999,999 rather
  // than carried.
  nanos = std::clamp(nanos, 0.0, 999999999.0);
  return cv_core::UtcInstant::from_unix(
      cv_core::kAppleEpochUnixSeconds + static_cast<int64_t>(whole), static_cast<uint32_t>(nanos));
}

cv_core::Result<SummaryInfo, std::string> parse_summary_info(std::span<const uint8_t> bytes) {
  auto parsed = plist::parse(bytes);
  if (!parsed.ok()) return cv_core::Unexpected<std::string>{std::move(parsed).error()};
  const Value& root = *parsed;
  if (root.kind != Value::Kind::Dict)
    return cv_core::Unexpected<std::string>{"root is not a dictionary"};

  SummaryInfo info;
  for (const auto& [k, v] : root.dict) info.keys.push_back(k);

  const Value* ec = root.find("ec");
  if (ec && ec->kind == Value::Kind::Dict && !ec->dict.empty()) {
    std::vector<const Value::Entry*> parts;
    for (const auto& entry : ec->dict) parts.push_back(&entry);
    std::stable_sort(parts.begin(), parts.end(), [](const auto* a, const auto* b) {
      return part_sort_key(a->key) < part_sort_key(b->key);
    });
    for (const auto* part : parts) {
      if (part->value.kind != Value::Kind::Array) continue;
      for (const Value& element : part->value.array) {
        if (element.kind != Value::Kind::Dict) continue;
        std::optional<std::string> text;
        if (const Value* t = element.find("t")) {
          if (t->kind == Value::Kind::String) {
            text = t->string;
          } else if (t->kind == Value::Kind::Data) {
            // A property list nested in the text is not an attributed string.
            if (is_nested_plist(t->data)) {
              ++info.undecoded_text_count;
            } else if (auto decoded = detail::decode_body(t->data); decoded.ok()) {
              text = std::move(decoded->text);
            } else {
              ++info.undecoded_text_count;
            }
          }
        }
        std::optional<double> date = date_value(element.find("d"));
        // An element whose text failed to decode is kept if it has a date and dropped otherwise,
        // but is counted in both cases.
        if (!text && !date) continue;
        cv_model::EditRevision rev;
        rev.text = std::move(text);
        rev.date_raw = date;
        // The raw date stays even when it is out of range and gives no UTC time.
        if (date) rev.date_utc = edit_date_utc(*date);
        info.edits.push_back(std::move(rev));
      }
    }
  }

  if (const Value* rp = root.find("rp"); rp && rp->kind == Value::Kind::Array)
    info.retracted_part_count = rp->array.size();
  return info;
}

}  // namespace cv_messages::summary
