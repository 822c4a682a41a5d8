// The conversation list and the preview of a conversation's newest messages.
//
// The list copies the rows that the import prepared. The preview words every
// text the front end shows of a message (sender, event sentence, reply quote,
// reaction labels, attachment kinds, receipts) from the one `Loaded` it took
// at its start, touching only that conversation's messages through the
// indexes. Neither changes anything or holds a lock while it works.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane_app/loaded.hpp"
#include "corvane_app/records.hpp"

namespace corvane_app::preview {

// The most messages one preview returns.
inline constexpr int64_t kMaxPreview = 500;

// The body text without U+FFFC and trimmed; nothing when that leaves nothing.
std::optional<std::string> visible_text(const cv_model::Message& message);

// The entry of one attachment; nothing for a hidden one.
std::optional<api::PreviewAttachment> attachment_info(
    const std::map<cv_model::AttachmentId, cv_model::Attachment>& attachments,
    cv_model::AttachmentId id);

// The newest `limit` messages (1 for 0 or less, at most 500) of a conversation,
// oldest first; fails when the archive has no such conversation.
AppResult<std::vector<api::PreviewMessage>> preview(const Loaded& loaded, int64_t id,
                                                    int64_t limit);

}  // namespace corvane_app::preview
