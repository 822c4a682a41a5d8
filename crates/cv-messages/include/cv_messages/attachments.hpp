// The `attachment` table and `message_attachment_join`: the attachment
// records, where each file lies on this Mac and whether it is there, and the
// attachments of each message.
//
// Stored paths are written as on the Mac that received them, usually under
// "~/Library/Messages". They are resolved against the home folder, moved under
// a Messages folder the user chose instead of the default one, and refused
// when they hold a ".." component, so a crafted database cannot point the
// reader (or a later copy of the files) outside the folders it names. Files
// are only examined (metadata, links followed) when the read asks for it.
// Nothing here fails except the three queries (SQLite's errors, no context).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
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

enum class Probe { Found, Absent, Failed };
// Found for a regular file; Absent for anything else that exists, a path that
// does not exist or a parent that is not a folder; Failed otherwise.
Probe probe_file(const std::string& path);
// How a failed metadata read sorts, by its errno.
Probe probe_from_errno(int err);

}  // namespace attachments
}  // namespace cv_messages
