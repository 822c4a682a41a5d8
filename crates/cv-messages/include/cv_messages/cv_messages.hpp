// The archive reader: turns an open, read-only snapshot of the Messages
// database into one complete `cv_model::Archive`.
//
// `read_archive` reads the tables in a fixed order (layout, handles, chats and
// joins, attachments, message rows), builds, orders and links the messages and
// accounts for every row. It never fails on an odd row: what does not fit is
// built as well as it can be, marked, and reported in the accounting's
// warnings. It fails only when a query fails or the snapshot has no `message`
// table, with an error whose outermost context names the phase ("reading
// handles", "counting messages", ...). The connection is only read and stays
// open; the call keeps no state and runs on the caller's thread.
#pragma once

#include <optional>
#include <string>

#include "cv_core/result.hpp"
#include "cv_model/archive.hpp"

namespace cv_core::sqlite {
class Connection;
}

namespace cv_messages {

struct ReadOptions {
  // Home folder for stored paths beginning with "~/"; HOME when absent.
  std::optional<std::string> home;
  // The Messages folder being read when it is not the default one: stored
  // paths into the default Messages folder are moved under it.
  std::optional<std::string> messages_dir;
  // Examine each attachment's file to set its status.
  bool check_files = true;
  // Keep every message row's cells in `Message::raw`.
  bool keep_raw = false;
};

cv_core::Result<cv_model::Archive> read_archive(cv_core::sqlite::Connection& db,
                                                const cv_model::SchemaInfo& schema,
                                                cv_model::SourceInfo source,
                                                const ReadOptions& options);

}  // namespace cv_messages
