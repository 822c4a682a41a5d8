// The attachment entries of the transcript: each id becomes a line that names
// the attachment and says why no picture is shown, or a picture entry.
#include <fmt/format.h>

#include "builder.hpp"

namespace cv_export_pdf::build {

namespace {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string size_text(const std::optional<uint64_t>& size) {
  if (!size) return "size unknown";
  double kb = static_cast<double>(*size) / 1000.0;
  if (kb < 999.95) return fmt::format("{:.1f} KB", kb);
  return fmt::format("{:.1f} MB", static_cast<double>(*size) / 1000000.0);
}

bool is_picture(const cv_model::Attachment& a) {
  static constexpr std::string_view kMime[] = {
      "image/jpeg", "image/jpg",  "image/png",           "image/gif",          "image/webp",
      "image/heic", "image/heif", "image/heic-sequence", "image/heif-sequence"};
  static constexpr std::string_view kUti[] = {
      "public.jpeg", "public.png",  "com.compuserve.gif", "org.webmproject.webp",
      "public.heic", "public.heif", "public.heics"};
  static constexpr std::string_view kExt[] = {"jpg",  "jpeg", "png",  "gif",
                                              "webp", "heic", "heif", "heics"};
  auto any = [](const auto& list, const std::string& v) {
    for (auto x : list) {
      if (x == v) return true;
    }
    return false;
  };
  if (a.mime_type && any(kMime, lower_ascii(*a.mime_type))) return true;
  if (a.uti && any(kUti, lower_ascii(*a.uti))) return true;
  const std::optional<std::string>& name = a.transfer_name ? a.transfer_name : a.filename;
  if (name) {
    auto dot = name->rfind('.');
    if (dot != std::string::npos && any(kExt, lower_ascii(name->substr(dot + 1)))) return true;
  }
  return false;
}

}  // namespace

std::vector<view::AttachmentView> Builder::attachment_views(
    const std::vector<cv_model::AttachmentId>& ids) {
  std::vector<view::AttachmentView> out;
  for (auto id : ids) {
    auto it = archive.attachments.find(id);
    if (it == archive.attachments.end()) {
      warnings.push_back(
          fmt::format("attachment {} is referenced but not in the archive", id.value));
      out.push_back(
          view::LineAttachment{rich(fmt::format("[attachment missing: attachment {}]", id.value))});
      continue;
    }
    const cv_model::Attachment& a = it->second;
    const std::string prefix = a.hidden ? "[hidden attachment] " : "";
    const std::string name = a.display_name();
    const std::string caption =
        fmt::format("{}{} \u00b7 {}", prefix, name, size_text(a.total_bytes));
    auto status_line = [&](std::string_view status) {
      return view::LineAttachment{rich(fmt::format("{} \u00b7 {}", caption, status))};
    };
    switch (a.status) {
      case cv_model::FileStatus::Missing:
        out.push_back(
            view::LineAttachment{rich(fmt::format("{}[attachment missing: {}]", prefix, name))});
        continue;
      case cv_model::FileStatus::NotDownloaded:
        out.push_back(status_line("not downloaded"));
        continue;
      case cv_model::FileStatus::Unknown:
        out.push_back(status_line("file status unknown"));
        continue;
      case cv_model::FileStatus::Present:
        break;
    }
    if (!a.path || !is_picture(a)) {
      out.push_back(view::LineAttachment{rich(caption)});
      continue;
    }
    // Stand-in until the thumbnail maker is here: a picture is listed by its
    // caption, as if it had no preview.
    out.push_back(view::LineAttachment{rich(caption)});
  }
  return out;
}

}  // namespace cv_export_pdf::build
