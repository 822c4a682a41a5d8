// The rows of messages.csv: one per message, 24 cells, and the counts an
// export keeps while it writes them.
//
// Rows are built from the archive alone and never fail: missing data gives an
// empty cell, "unknown" or a placeholder text. Cells come back unguarded; the
// writer passes each data cell through `safe_cell`. Pure functions over an
// archive that nobody changes meanwhile; any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv_model/archive.hpp"

namespace cv_export_csv {

class DisplayZone;  // cells.hpp

inline constexpr size_t kMessageColumnCount = 24;
using MessageRow = std::array<std::string, kMessageColumnCount>;

// The header record, in column order.
extern const std::array<std::string_view, kMessageColumnCount> kMessageColumns;

// The one reason the spreadsheet skips a message for.
inline constexpr std::string_view kSkipUndated =
    "no sent timestamp, so not placeable in the date range";

// Reactions by the id of their own message row, each with the guid of the
// message that holds it (the reaction's target).
class ReactionIndex {
 public:
  struct Entry {
    cv_model::Reaction reaction;
    std::string target_guid;
  };

  // Every reaction of every message, in archive order; a reaction id seen a
  // second time replaces the earlier entry.
  static ReactionIndex build(const cv_model::Archive& archive);

  const Entry* find(cv_model::MessageId id) const;

 private:
  std::unordered_map<cv_model::MessageId, Entry> entries_;
};

// The reaction column's label: "love", "laugh-removed", "emoji:👍", "unknown:2007", ...
std::string reaction_label(const cv_model::Reaction& reaction);

// The 24 cells of one message, unguarded. `zone` is the resolved display zone
// of `options` (pass none only when the name is unknown: local dates stay empty).
MessageRow build_row(const cv_model::Archive& archive, const cv_model::ExportOptions& options,
                     const ReactionIndex& reactions, const cv_model::Message& message);
MessageRow build_row(const cv_model::Archive& archive, const cv_model::ExportOptions& options,
                     const DisplayZone* zone, const ReactionIndex& reactions,
                     const cv_model::Message& message);

// Every message of the archive, ascending by (sent.raw, id), a stable order.
std::vector<const cv_model::Message*> chronological(const cv_model::Archive& archive);

// Adds 1 to the count of `reason` in `counts.skipped`.
void add_skip(cv_model::ExportCounts& counts, std::string_view reason);

}  // namespace cv_export_csv
