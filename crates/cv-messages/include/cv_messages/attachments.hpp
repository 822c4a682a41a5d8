// The `attachment` table and `message_attachment_join`: the attachment
// records, where each file lies on this Mac and whether it is there, and the
// attachments of each message.
//
// Stored paths are written as on the Mac that received them, usually under
// "~/Library/Messages". They are resolved against the home folder, moved under
// a Messages folder the user chose instead of the default one, and refused
// when they hold a ".." component or a NUL byte. Files are only examined
// (links resolved, then metadata) when the read asks for it, and a file whose
// real path lies outside the Messages folder being read is never present, so
// a crafted database cannot make the export copy any other file the user can
// read.
// Nothing here fails except the three queries (SQLite's errors, no context).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cv_core/result.hpp"
#include "cv_model/archive.hpp"

namespace cv_core::sqlite {
class Connection;
}

namespace cv_messages {
struct ReadOptions;
namespace columns {
class Columns;
}

namespace attachments {

struct AttachmentLoad {
  std::vector<int64_t> check_failed;  // file could not be examined (not "not found")
  std::vector<int64_t> unsafe_paths;  // no safe location for the stored path
  // The file is there but lies outside the Messages folder being read
  // (absolute, "~/" elsewhere, or through a link that leaves it): missing.
  std::vector<int64_t> outside_folder;
  // Message ROWID to its attachments, ascending and unique, only attachments
  // of `attachments`.
  std::unordered_map<int64_t, std::vector<cv_model::AttachmentId>> by_message;
  std::map<cv_model::AttachmentId, cv_model::Attachment> attachments;
  uint64_t source_rows = 0;     // rows of the attachment table
  uint64_t dangling_joins = 0;  // join rows naming an attachment not in the table
};

cv_core::Result<AttachmentLoad> load_attachments(cv_core::sqlite::Connection& db,
                                                 const columns::Columns& cols,
                                                 const cv_model::SchemaInfo& schema,
                                                 const ReadOptions& options,
                                                 cv_model::Observations& observations);

// Where a stored path lies on this Mac, or none when no safe location can be
// derived (a ".." component, a relative path, "~/" without a home folder).
std::optional<std::string> resolve_path(std::string_view stored,
                                        const std::optional<std::string>& home,
                                        const std::optional<std::string>& messages_dir);

enum class Probe { Found, Absent, Failed, Outside };
// Found for a regular file; Absent for anything else that exists, a path that
// does not exist or a parent that is not a folder; Failed otherwise.
Probe probe_file(const std::string& path);
// How a failed metadata read sorts, by its errno.
Probe probe_from_errno(int err);

// `path` with every link and relative part resolved, or none.
std::optional<std::string> real_path(const std::string& path);
// Whether `path` lies below `folder` (both absolute, without links).
bool lies_within(std::string_view path, std::string_view folder);

struct FileCheck {
  Probe probe = Probe::Absent;
  std::optional<std::string> real;  // the file's real path, when Found
};
// `probe_file` on the real path, after links are resolved; Outside for a file
// whose real path does not lie within `real_folder` (or when there is none).
FileCheck check_file(const std::string& path, const std::optional<std::string>& real_folder);

}  // namespace attachments
}  // namespace cv_messages
