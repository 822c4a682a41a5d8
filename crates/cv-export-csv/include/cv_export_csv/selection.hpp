// What an export covers, and which messages of an archive fall inside it.
//
// Every writer of an export (the spreadsheet, the attachment copy, the
// transcript, the report) reads the same `ExportSelection`, so that a message
// is either in all of the outputs or in none. Pure functions; any thread.
#pragma once

#include <optional>
#include <vector>

#include "cv_core/instant.hpp"
#include "cv_model/archive.hpp"
#include "cv_model/ids.hpp"

namespace cv_export_csv {

struct ExportSelection {
  // The chosen conversations; empty means every conversation of the archive.
  std::vector<cv_model::ConversationId> conversations;
  std::optional<cv_core::UtcInstant> from;  // inclusive start; absent = open
  std::optional<cv_core::UtcInstant> to;    // exclusive end; absent = open
};

enum class Scope {
  InScope,     // gets a row
  OutOfScope,  // passed over silently
  Undated,     // in a chosen conversation, but without a sent date while a bound is set
};

// A message needs a conversation that the selection chooses, and a sent date
// inside the range; without a sent date it is inside only an unbounded range.
Scope scope_of(const cv_model::Message& message, const ExportSelection& selection);

}  // namespace cv_export_csv
