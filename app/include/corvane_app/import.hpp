// The private copy of the Messages database: its files and their removal.
//
// An import copies chat.db to `snapshots/current.db` in the app data folder
// (through `current.db.partial`). The copy holds the user's whole message
// history, so it is deleted at every start, quit and relaunch.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cv_core/result.hpp"

namespace corvane_app::import {

inline constexpr std::string_view kSnapshotFolder = "snapshots";
inline constexpr std::string_view kSnapshotBase = "current.db";
// The eight files of the copy, in the order they are deleted.
inline constexpr std::array<std::string_view, 8> kSnapshotSuffixes = {
    "", "-journal", "-wal", "-shm", ".partial", ".partial-journal", ".partial-wal", ".partial-shm"};

// Deletes the files of the copy under `data_dir` (only files; the folder
// stays) and returns how many were deleted. A missing file is skipped; any
// other failure ends the call with its error text and the later files are not
// tried.
cv_core::Result<uint64_t, std::string> remove_snapshot(const std::filesystem::path& data_dir);

}  // namespace corvane_app::import
