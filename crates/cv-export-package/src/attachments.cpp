#include "cv_export_package/attachments.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>
#include <variant>
#include <vector>

#include "cv_core/os_error.hpp"
#include "cv_core/unique_fd.hpp"
#include "cv_export_csv/cells.hpp"
#include "cv_export_csv/selection.hpp"
#include "output_file.hpp"

namespace cv_export_package::attachments {

namespace fs = std::filesystem;

namespace {

// The extension of a path's last component: after its last ".", unless that
// is the component's first character; none for "..", "." or no component.
std::optional<std::string_view> extension_of(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool usable_extension(std::string_view ext) {
  if (ext.empty() || ext.size() > 16) return false;
  return std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// The source could not be opened because a link, or something that is not a
// folder, stands where the import found a folder or the file: the path no
// longer leads to a file inside the folder the import read.
struct Outside {};

// Folders on the way are opened only to look further down, which needs no
// right to list them.
#if defined(O_PATH)
constexpr int kWalkFlag = O_PATH;
#elif defined(O_SEARCH)
constexpr int kWalkFlag = O_SEARCH;
#else
constexpr int kWalkFlag = O_RDONLY;
#endif

// Opens the file at the absolute path `from` walking down from the root one
// component at a time without following a link anywhere, so that the file
// opened is the one at that very path. The import checked that the path, with
// every link resolved, lies inside the Messages folder; refusing links here
// keeps that check true when a component was swapped for a link since.
// Without blocking, so a FIFO swapped in is refused instead of read.
cv_core::Result<int, std::variant<Outside, cv_core::Error>> open_without_links(
    const fs::path& from) {
  using Failure = std::variant<Outside, cv_core::Error>;
  auto failed = [](int code) -> Failure {
    if (code == ELOOP || code == EMLINK) return Outside{};
    return detail::os_error(code);
  };
  const std::string& text = from.native();
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
    return cv_core::fail(Failure(Outside{}));
  cv_core::UniqueFd dir;
  do {
    dir.reset(::open("/", kWalkFlag | O_DIRECTORY | O_CLOEXEC));
  } while (!dir.ok() && errno == EINTR);
  if (!dir.ok()) return cv_core::fail(failed(errno));
  std::vector<std::string> parts;
  for (const auto& part : from.relative_path()) {
    const std::string& name = part.native();
    if (name.empty() || name == ".") continue;
    // A resolved path holds no "..": one here cannot be trusted to stay inside.
    if (name == "..") return cv_core::fail(Failure(Outside{}));
    parts.push_back(name);
  }
  if (parts.empty()) return cv_core::fail(Failure(Outside{}));
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const int flags = last ? O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY
                           : kWalkFlag | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY;
    int fd;
    do {
      fd = ::openat(dir.get(), parts[i].c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int code = errno;
      // A link where a folder was is refused as "not a folder" by some systems.
      struct stat st {};
      if (code == ENOTDIR &&
          ::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        return cv_core::fail(Failure(Outside{}));
      return cv_core::fail(failed(code));
    }
    dir.reset(fd);
  }
  return dir.release();
}

// Copies contents and permission bits of a regular file, replacing the file
// `to` of `folder`. The source is opened once and checked on the open handle;
// the copy is written under a temporary name in the folder held and renamed
// onto `to` only when complete.
cv_core::Result<std::monostate, std::variant<Outside, cv_core::Error>> copy_regular_file(
    const fs::path& from, const cv_core::HeldFolder& folder, const std::string& to) {
  using Failure = std::variant<Outside, cv_core::Error>;
  auto error = [](cv_core::Error e) { return cv_core::fail(Failure(std::move(e))); };
  CV_TRY(int opened, open_without_links(from));
  cv_core::UniqueFd in(opened);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return error(detail::os_error());
  if (!S_ISREG(st.st_mode)) return error(cv_core::Error("not a regular file"));

  auto made = detail::create_temporary(folder, to, 0600);
  if (!made.ok()) return error(std::move(made).error());
  cv_core::UniqueFd out = std::move(made->first);
  const std::string temp = made->second;

  auto copy = [&]() -> cv_core::Status {
    if (::fchmod(out.get(), st.st_mode & 0777) != 0) return cv_core::fail(detail::os_error());
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return cv_core::fail(detail::os_error());
      }
      if (n == 0) break;
      CV_TRY_VOID(detail::write_all(out.get(), buffer.data(), static_cast<size_t>(n)));
    }
    CV_TRY_VOID(detail::sync_fd(out.get()));
    if (::close(out.release()) != 0 && errno != EINTR) return cv_core::fail(detail::os_error());
    if (int err = folder.rename(temp, to); err != 0) return cv_core::fail(detail::os_error(err));
    return {};
  };
  auto status = copy();
  if (!status.ok()) {
    // A half-written copy would look like a good one; the index says it failed.
    out.reset();
    folder.remove_file(temp);
    return error(std::move(status).error());
  }
  return std::monostate{};
}

std::string error_text(const cv_core::Error& e) { return e.display(); }

}  // namespace

std::string copy_name(const cv_model::Attachment& attachment) {
  const std::optional<std::string>* candidates[] = {&attachment.path, &attachment.filename,
                                                    &attachment.transfer_name};
  for (const auto* candidate : candidates) {
    if (!*candidate) continue;
    auto ext = extension_of(**candidate);
    if (!ext || !usable_extension(*ext)) continue;
    std::string lower(*ext);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return attachment.id.to_string() + "." + lower;
  }
  return attachment.id.to_string();
}

cv_core::Status write_index(const cv_core::HeldFolder& folder, const std::vector<IndexRow>& rows) {
  const fs::path path = folder.path() / kIndexCsv;
  static constexpr std::string_view kHeader[] = {
      "id", "guid", "original_name", "mime", "bytes", "status", "message_id", "exported_file"};
  auto write = [&]() -> cv_core::Status {
    CV_TRY(auto file, detail::OutputFile::create(folder, kIndexCsv));
    std::string record;
    cv_export_csv::append_record(record, std::span<const std::string_view>(kHeader));
    CV_TRY_VOID(file.write(record));
    for (const IndexRow& row : rows) {
      IndexRow guarded;
      for (size_t i = 0; i < row.size(); ++i) guarded[i] = cv_export_csv::safe_cell(row[i]);
      record.clear();
      cv_export_csv::append_record(record, std::span<const std::string>(guarded));
      CV_TRY_VOID(file.write(record));
    }
    return file.finish();
  };
  auto status = write();
  if (!status.ok())
    return cv_core::fail(std::move(status).error().context("could not write " + shown(path)));
  return {};
}

cv_core::Result<Summary> export_attachments(const cv_model::Archive& archive,
                                            const ExportSelection& selection,
                                            const cv_core::HeldFolder& export_folder,
                                            const Progress& progress) {
  // 1. Which attachments the messages in scope refer to, and from which messages.
  std::map<cv_model::AttachmentId, std::vector<cv_model::MessageId>> references;
  for (const auto& m : archive.messages) {
    if (cv_export_csv::scope_of(m, selection) != cv_export_csv::Scope::InScope) continue;
    for (const auto& id : m.attachments) references[id].push_back(m.id);
  }
  for (auto& [id, messages] : references) {
    std::sort(messages.begin(), messages.end());
    messages.erase(std::unique(messages.begin(), messages.end()), messages.end());
  }

  // 2. The folder, even when nothing will be copied: made in the export
  // folder held and used through its own descriptor from here on.
  auto made = export_folder.make_folder(kFolder, 0777);
  if (!made.ok()) {
    return cv_core::fail(detail::os_error(made.error())
                             .context("could not create " + shown(export_folder.path() / kFolder)));
  }
  const cv_core::HeldFolder folder = std::move(made).value();

  Summary summary;
  summary.referenced = references.size();
  const uint64_t total = summary.referenced;
  if (progress) progress(0, total);

  std::vector<IndexRow> rows;
  // Present at the import, now reached only through a link: like the files
  // the import found outside the folder, missing.
  std::vector<int64_t> outside;
  uint64_t done = 0;
  for (const auto& [id, messages] : references) {
    IndexRow base;
    base[0] = id.to_string();
    std::string status;
    std::string exported;
    auto it = archive.attachments.find(id);
    if (it == archive.attachments.end()) {
      summary.unknown += 1;
      summary.warnings.push_back(fmt::format(
          "attachment {} is referenced by a message but has no attachment row", id.value));
      status = "unknown";
    } else {
      const cv_model::Attachment& att = it->second;
      base[1] = att.guid;
      base[2] = att.transfer_name.value_or("");
      base[3] = att.mime_type.value_or("");
      if (att.total_bytes) base[4] = std::to_string(*att.total_bytes);
      switch (att.status) {
        case cv_model::FileStatus::Missing:
          summary.missing += 1;
          status = "missing";
          break;
        case cv_model::FileStatus::NotDownloaded:
          summary.not_downloaded += 1;
          status = "not_downloaded";
          break;
        case cv_model::FileStatus::Unknown:
          summary.unknown += 1;
          status = "unknown";
          break;
        case cv_model::FileStatus::Present:
          if (!att.path) {
            summary.copy_failed += 1;
            summary.warnings.push_back(
                fmt::format("attachment {} is marked present but has no resolved path", id.value));
            status = "copy_failed";
            break;
          }
          const std::string name = copy_name(att);
          auto copied = copy_regular_file(*att.path, folder, name);
          if (copied.ok()) {
            summary.copied += 1;
            status = "copied";
            exported = std::string(kFolder) + "/" + name;
          } else if (const auto* e = std::get_if<cv_core::Error>(&copied.error())) {
            summary.copy_failed += 1;
            summary.warnings.push_back(
                fmt::format("attachment {}: copy failed: {}", id.value, error_text(*e)));
            status = "copy_failed";
          } else {
            summary.missing += 1;
            outside.push_back(id.value);
            status = "missing";
          }
          break;
      }
    }
    base[5] = status;
    base[7] = exported;
    for (const auto& message : messages) {
      IndexRow row = base;
      row[6] = message.to_string();
      rows.push_back(std::move(row));
    }
    ++done;
    if (progress) progress(done, total);
  }

  if (!outside.empty()) {
    // Worded as the reader words the files it found outside at the import.
    constexpr size_t kShown = 20;
    std::vector<int64_t> shown_ids(outside.begin(),
                                   outside.begin() + std::min(outside.size(), kShown));
    std::string tail =
        outside.size() > kShown ? fmt::format(", and {} more", outside.size() - kShown) : "";
    summary.warnings.push_back(fmt::format(
        "{} attachments whose file lies outside the Messages folder being read; status missing "
        "(ROWIDs {}{})",
        outside.size(), fmt::join(shown_ids, ", "), tail));
  }

  auto synced = detail::sync_dir(folder);
  if (!synced.ok())
    return cv_core::fail(
        std::move(synced).error().context("could not write " + shown(folder.path())));
  CV_TRY_VOID(write_index(export_folder, rows));
  return summary;
}

}  // namespace cv_export_package::attachments
