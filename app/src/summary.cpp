/*
 * Turns a loaded message archive into the summary of an import: one row per conversation, totals
 * and a few warnings in plain words. summarize first counts messages per conversation, then builds
 * the rows while tracking the earliest and latest dates, sorts them, and adds up the totals from
 * the sorted rows. The warnings come last because they draw on those totals and on the archive's
 * accounting. The time zone is passed through and changes no date here.
 */
#include "corvane_app/summary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "corvane_app/names.hpp"
#include "corvane_app/words.hpp"

namespace corvane_app::import {

namespace {

using cv_core::UtcInstant;

// The caller supplies both word forms; zero takes the plural, as in "0 messages".
std::string counted(uint64_t n, const char* one, const char* many) {
  return n == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}", n, many);
}

// Flattens two levels of absence, no stamp and a stamp without a UTC time, into one empty value.
std::optional<UtcInstant> utc_of(const std::optional<cv_model::Stamp>& stamp) {
  if (!stamp || !stamp->utc) return std::nullopt;
  return stamp->utc;
}

}  // namespace

api::ImportSummary summarize(const cv_model::Archive& archive, std::string_view timezone) {
  using Tag = cv_model::MessageKind::Tag;
  std::unordered_map<cv_model::ConversationId, uint64_t> counts;
  for (const auto& m : archive.messages) {
    // Reactions and group events don't count as messages, and a message without a conversation has
    // no row to count toward.
    if (!m.conversation || m.kind.tag == Tag::Reaction || m.kind.tag == Tag::GroupEvent) continue;
    ++counts[*m.conversation];
  }

  struct Keyed {
    api::ConversationRow row;
    // The date of the last message, kept beside the row because the row itself holds dates as
    // text.
    std::optional<UtcInstant> key;
  };
  std::vector<Keyed> rows;
  rows.reserve(archive.conversations.size());
  std::optional<UtcInstant> earliest, latest;
  for (const auto& [id, c] : archive.conversations) {
    api::ConversationRow row;
    row.id = id.value;
    row.name = names::conversation_name(archive.handles, c);
    std::vector<std::string> addresses;
    for (auto hid : c.participants) {
      auto h = archive.handles.find(hid);
      if (h == archive.handles.end()) continue;
      // Addresses are cleaned to one line first, so one made up of blanks turns empty and leaves
      // no stray separator in the detail text.
      std::string address = words::one_line(h->second.address);
      if (!address.empty()) addresses.push_back(std::move(address));
    }
    if (!addresses.empty()) {
      for (size_t i = 0; i < addresses.size(); ++i)
        row.detail += (i ? " \u00b7 " : "") + addresses[i];
    } else if (!c.is_group) {
      row.detail = words::one_line(c.chat_identifier);
    }
    row.is_group = c.is_group;
    switch (cv_model::Transport::from_service(c.service_name).value) {
      case cv_model::Transport::iMessage:
        row.service = "iMessage";
        break;
      case cv_model::Transport::SMS:
        row.service = "SMS";
        break;
      case cv_model::Transport::RCS:
        row.service = "RCS";
        break;
      default:
        break;
    }
    // A conversation with nothing counted has no entry in counts, and its row keeps the default
    // count.
    if (auto it = counts.find(id); it != counts.end()) row.message_count = it->second;
    auto first = utc_of(c.first);
    auto last = utc_of(c.last);
    if (first) {
      row.first = words::rfc3339(*first);
      if (!earliest || *first < *earliest) earliest = first;
    }
    if (last) {
      row.last = words::rfc3339(*last);
      if (!latest || *latest < *last) latest = last;
    }
    rows.push_back({std::move(row), last});
  }
  // Newest conversation first, undated ones at the end, equal dates by ascending id. Comparing
  // presence before value keeps the ordering consistent, which std::sort requires.
  std::sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key.has_value() != b.key.has_value()) return a.key.has_value();
    if (a.key && *a.key != *b.key) return *b.key < *a.key;
    return a.row.id < b.row.id;
  });

  api::ImportSummary summary;
  summary.conversations.reserve(rows.size());
  for (auto& k : rows) {
    // Totals add up the rows, so a message whose conversation is not in the archive is left out of
    // them. The count is read before the row is moved away.
    summary.totals.messages += k.row.message_count;
    summary.conversations.push_back(std::move(k.row));
  }
  const auto& acc = archive.accounting;
  summary.totals.conversations = summary.conversations.size();
  summary.totals.attachments_present = acc.attachments_present;
  // Attachments that were never downloaded count as missing too: 2 missing and 1 not downloaded
  // are reported as 3.
  summary.totals.attachments_missing = acc.attachments_missing + acc.attachments_not_downloaded;
  if (earliest) summary.totals.earliest = words::rfc3339(*earliest);
  if (latest) summary.totals.latest = words::rfc3339(*latest);
  summary.timezone = std::string(timezone);

  auto& warnings = summary.warnings;
  if (uint64_t n = summary.totals.attachments_missing; n >= 1) {
    warnings.push_back(fmt::format("{} {} not on this Mac and will be listed as missing.",
                                   counted(n, "attachment", "attachments"), n == 1 ? "is" : "are"));
  }
  auto problem = acc.by_class.find(cv_model::RecordClass::MessageDecodeProblem);
  if (problem != acc.by_class.end() && problem->second >= 1) {
    uint64_t n = problem->second;
    warnings.push_back(fmt::format(
        "{} {} text that couldn't be fully read. They are included and marked in the export.",
        counted(n, "message", "messages"), n == 1 ? "has" : "have"));
  }
  uint64_t classified = 0;
  for (const auto& [cls, n] : acc.by_class) classified += n;
  // Each source row should fall into exactly one class. With 100 source rows and classes of 90 and
  // 9 the sum is 99, so the warning appears even if unexplained is 0.
  if (acc.unexplained != 0 || classified != acc.source_message_rows) {
    warnings.push_back(
        "A few messages couldn't be sorted into the usual kinds. The export summary file lists "
        "them.");
  } else if (!acc.warnings.empty()) {
    warnings.push_back(
        "Some messages refer to others that aren't on this Mac, such as a reply to a deleted "
        "message. They are exported as they are.");
  }
  // Trims from the end, so the order of the blocks above is also their priority when another
  // warning is added.
  if (warnings.size() > 3) warnings.resize(3);
  return summary;
}

}  // namespace corvane_app::import
