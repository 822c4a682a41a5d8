// The attachment entries of a message, a reaction or an event: the preview
// maker decides what each id shows; its texts pass through the preflight here
// and its warnings join the builder's in the order they arose.
#include "builder.hpp"

namespace cv_export_pdf::build {

std::vector<view::AttachmentView> Builder::attachment_views(const std::vector<cv_model::AttachmentId>& ids) {
  if (ids.empty()) return {};
  std::vector<attachments::Entry> entries = attachments::preview(archive, ids, previews);
  for (auto& w : previews.warnings) warnings.push_back(std::move(w));
  previews.warnings.clear();
  std::vector<view::AttachmentView> out;
  out.reserve(entries.size());
  for (auto& entry : entries) {
    if (auto* image = std::get_if<attachments::ImageEntry>(&entry)) {
      out.push_back(view::ImageAttachment{std::move(image->path), image->w, image->h, rich(image->caption),
                                          std::move(image->alt)});
    } else {
      out.push_back(view::LineAttachment{rich(std::get<attachments::LineEntry>(entry).text)});
    }
  }
  return out;
}

}  // namespace cv_export_pdf::build
