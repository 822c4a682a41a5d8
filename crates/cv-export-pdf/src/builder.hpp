// The working state of one transcript build, shared by the builder, the
// message view and the attachment entries. Lives for one call of `build`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cv_export_csv/cells.hpp"
#include "cv_export_pdf/build.hpp"

namespace cv_export_pdf::build {

// What building any item reads and none changes: filled before the items
// are built, then read by every thread that builds them.
struct Index {
  std::unordered_map<cv_model::MessageId, const cv_model::Message*> by_id;
  std::unordered_map<std::string_view, const cv_model::Message*> by_guid;  // of the archive's guids
  std::unordered_set<cv_model::MessageId> selected;
  std::optional<cv_export_csv::DisplayZone> zone;  // none: the name is unknown, times in UTC
};

// The build's working state. Message blocks may be built by further builders
// on other threads, over the same index with forks of the preflight; what
// those change (tally, warnings, shown reaction rows, counts) is joined into
// the first builder's in item order.
class Builder {
 public:
  Builder(const cv_model::Archive& archive, const cv_model::ExportOptions& options, float thumbnail_size,
          glyphs::Preflight preflight, const Index& index);

  const cv_model::Archive& archive;
  const cv_model::ExportOptions& options;
  const Index& index;
  glyphs::Preflight preflight;
  attachments::Previews previews;  // thumbnail size, preview files, pending warnings
  std::vector<std::string> warnings;
  cv_model::ExportCounts counts;
  std::unordered_set<cv_model::MessageId> shown_reaction_rows;

  // The text through the preflight.
  view::Segs rich(std::string_view text) { return preflight.rich(text); }

  view::MessageView message_view(const cv_model::Message& message);
  std::vector<view::AttachmentView> attachment_views(
      const std::vector<cv_model::AttachmentId>& ids);
  view::Section section(std::string_view heading,
                        const std::vector<std::pair<std::string, std::string>>& rows);
  // Counts each id as referenced, and as present when its file is there.
  void count_attachments(const std::vector<cv_model::AttachmentId>& ids);

  // The sender's label, followed by " ({address})" when it has a different address.
  std::string person(const cv_model::Sender& sender, const cv_model::Message* message) const;
  static std::string person(const cv_model::Archive& archive,
                            const cv_model::ExportOptions& options, const cv_model::Sender& sender,
                            const cv_model::Message* message);
  static std::optional<std::string> address(const cv_model::Archive& archive, bool show,
                                            const cv_model::Sender& sender,
                                            const cv_model::Message* message);

  // "14:05:09 CET", or "time unknown" without an instant.
  std::string time_label(const cv_model::Stamp& sent) const;
  // "2025-03-03 14:05:09 CET".
  std::string datetime(const cv_core::UtcInstant& at) const;
  // The local day number of `at`, and the label of a day: "Monday, March 3, 2025".
  int64_t local_day(const cv_core::UtcInstant& at) const;
  std::string day_label(int64_t day) const;
  const cv_model::Message* find_message(cv_model::MessageId id) const;
  // Whether the message block of `m` makes previews (of its own attachments
  // or those of a reaction row): those share one numbering over the
  // transcript, so such blocks are built in order on the first builder.
  bool makes_previews(const cv_model::Message& m) const;
};

}  // namespace cv_export_pdf::build
