// The `message_summary_info` property list of a message row: the edit
// history of an edited message and whether any part of it was unsent.
//
// `parse_summary_info` reads binary ("bplist00") and XML property lists. Only
// an unreadable list or a top level that is not a dictionary is an error;
// everything below the top level that does not fit is passed over. Pure: no
// I/O, no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cv_core/result.hpp"
#include "cv_model/archive.hpp"

namespace cv_messages::summary {

struct SummaryInfo {
  // Earlier versions under "ec", parts in part-key order (numbers first).
  std::vector<cv_model::EditRevision> edits;
  // Every key of the top-level dictionary, in stored order.
  std::vector<std::string> keys;
  // Elements of the array under "rp"; 0 when absent or not an array.
  uint64_t retracted_part_count = 0;
  // Revisions whose text was held as data that could not be decoded.
  uint64_t undecoded_text_count = 0;
};

// The error text is the property-list reader's own description, or
// "root is not a dictionary".
cv_core::Result<SummaryInfo, std::string> parse_summary_info(std::span<const uint8_t> bytes);

// The instant of an edit date as stored: values above 1e12 are taken as
// nanoseconds; only dates after 2001-01-01 and before 2100-01-01 convert.
std::optional<cv_core::UtcInstant> edit_date_utc(double value);

}  // namespace cv_messages::summary
