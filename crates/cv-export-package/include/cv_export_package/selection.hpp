// What an export covers, and how the export's writers show paths in errors.
//
// Pure functions; any thread. `shown` reads the environment variable HOME.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv_export_csv/selection.hpp"
#include "cv_model/archive.hpp"

namespace cv_export_package {

// The record lives beside the row scope rule, which every writer shares.
using cv_export_csv::ExportSelection;

// The chosen ids as given (repeats kept), or, when none were chosen, every
// conversation id of the archive in ascending order.
std::vector<cv_model::ConversationId> effective_conversations(const cv_model::Archive& archive,
                                                              const ExportSelection& selection);

// A path for an error text: "~/" for the home folder's part, invalid UTF-8
// shown as U+FFFD, and control and bidirectional formatting characters
// replaced by U+FFFD so that a file name cannot break or reorder the line.
std::string shown(const std::filesystem::path& path);
// The same with the home folder given (absent or empty: no "~/" form).
std::string shown(const std::filesystem::path& path, std::optional<std::string_view> home);

}  // namespace cv_export_package
