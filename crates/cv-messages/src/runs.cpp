/*
 * Sorts attachment ids by where the text runs first mention them, matching a run's transfer GUID
 * to the attachment's own. Ids that no run mentions, or that have no attachment record, follow in
 * ascending order.
 */
#include "cv_messages/runs.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace cv_messages::runs {

void order_attachments(std::vector<cv_model::AttachmentId>& ids,
                       const std::vector<cv_model::TextRun>& runs,
                       const std::map<cv_model::AttachmentId, cv_model::Attachment>& attachments) {
  std::unordered_map<std::string, uint64_t> first_place;
  for (const auto& run : runs) {
    if (!run.file_transfer_guid) continue;
    auto [it, inserted] = first_place.emplace(*run.file_transfer_guid, run.start);
    // A GUID may occur in several runs: starts 9 and 4 give 4, whatever the run order.
    if (!inserted) it->second = std::min(it->second, run.start);
  }
  // With no placed attachment the ids keep their incoming order; sorting would put them in id
  // order instead.
  if (first_place.empty() || ids.size() < 2) return;

  // (not placed, place, id): placed ones first, absent place before present.
  auto key = [&](cv_model::AttachmentId id) {
    if (auto a = attachments.find(id); a != attachments.end()) {
      if (auto p = first_place.find(a->second.guid); p != first_place.end())
        return std::tuple(false, std::optional<uint64_t>(p->second), id);
    }
    return std::tuple(true, std::optional<uint64_t>(), id);
  };
  std::stable_sort(ids.begin(), ids.end(), [&](cv_model::AttachmentId a, cv_model::AttachmentId b) {
    return key(a) < key(b);
  });
}

}  // namespace cv_messages::runs
