// The order of a message's attachments: the ones its body places (by a file
// transfer guid on a run) first, in the order of their first place in the
// text, then the rest, each group by AttachmentId.
#pragma once

#include <map>
#include <vector>

#include "cv_model/archive.hpp"

namespace cv_messages::runs {

void order_attachments(std::vector<cv_model::AttachmentId>& ids,
                       const std::vector<cv_model::TextRun>& runs,
                       const std::map<cv_model::AttachmentId, cv_model::Attachment>& attachments);

}  // namespace cv_messages::runs
