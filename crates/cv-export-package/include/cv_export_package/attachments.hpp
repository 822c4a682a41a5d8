// Attachment copies and attachment-index.csv.
//
// `export_attachments` copies each available file that an in-scope message refers to
// once into the folder "attachments" of the export folder, named by its id
// and extension (12.heic), and writes attachment-index.csv with one row per
// pair of attachment and referring message. Trouble with one file is counted,
// warned about and marked in the index; only failing to create the folder or
// to write the index fails the call. Copies are made only from regular files
// (a FIFO or a device would block the export), and every copy and the index
// are on stable storage when the call succeeds. The folder "attachments" is
// made in the export folder held and used through its own descriptor; one
// that is there already is taken only when it is a folder of this user's,
// never a link.
//
// Runs on the export's worker thread, one attachment after another; the
// progress callback is called on that thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cv_core/held_folder.hpp"
#include "cv_core/result.hpp"
#include "cv_export_package/selection.hpp"
#include "cv_model/archive.hpp"

namespace cv_export_package::attachments {

inline constexpr const char* kFolder = "attachments";
inline constexpr const char* kIndexCsv = "attachment-index.csv";

struct Summary {
  std::vector<std::string> warnings;  // one per problem, in processing order
  uint64_t referenced = 0;            // distinct attachments referred to in scope
  uint64_t copied = 0;
  uint64_t missing = 0;
  uint64_t not_downloaded = 0;
  uint64_t unknown = 0;      // status Unknown, or no attachment row
  uint64_t copy_failed = 0;  // present without a path, or the copy failed

  friend bool operator==(const Summary&, const Summary&) = default;
};

// id, guid, original_name, mime, bytes, status, message_id, exported_file.
using IndexRow = std::array<std::string, 8>;

// Called with (0, total) before the first copy and (n, total) after the n-th
// attachment.
using Progress = std::function<void(uint64_t done, uint64_t total)>;

cv_core::Result<Summary> export_attachments(const cv_model::Archive& archive,
                                            const ExportSelection& selection,
                                            const cv_core::HeldFolder& export_folder,
                                            const Progress& progress);
// Writes attachment-index.csv into `folder`: the header and the rows (each
// cell guarded), and syncs the file.
cv_core::Status write_index(const cv_core::HeldFolder& folder, const std::vector<IndexRow>& rows);

// The copy's file name: "{id}.{ext}" with the first usable extension of the
// resolved path, the stored filename and the transfer name (1 to 16 ASCII
// letters or digits, lowercased), else "{id}".
std::string copy_name(const cv_model::Attachment& attachment);

}  // namespace cv_export_package::attachments
