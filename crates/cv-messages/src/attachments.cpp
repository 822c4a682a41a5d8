#include "cv_messages/attachments.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cv_messages/cells.hpp"
#include "cv_messages/columns.hpp"
#include "cv_messages/cv_messages.hpp"
#include "cv_messages/observe.hpp"
#include "cv_model/text.hpp"
#include "row_text.hpp"

namespace cv_messages::attachments {

namespace {

std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool has_dotdot(const std::vector<std::string_view>& comps) {
  return std::find(comps.begin(), comps.end(), "..") != comps.end();
}

// The components with "." dropped and each ".." taking away the one before
// it, or none when a ".." would climb above the first component.
std::optional<std::vector<std::string_view>> lexically_within(
    const std::vector<std::string_view>& comps) {
  std::vector<std::string_view> out;
  for (std::string_view c : comps) {
    if (c == ".") continue;
    if (c == "..") {
      if (out.empty()) return std::nullopt;
      out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  return out;
}

std::string_view strip_leading_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

std::string join(std::string_view base, std::string_view rel) {
  std::string out(base);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (rel.empty()) return out;
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(rel);
  return out;
}

std::string join_components(const std::vector<std::string_view>& comps, size_t from) {
  std::string out;
  for (size_t i = from; i < comps.size(); ++i) {
    if (i > from) out.push_back('/');
    out.append(comps[i]);
  }
  return out;
}

// The components of S after Library/Messages inside the default Messages
// folder, or none when S does not point into it.
std::optional<std::vector<std::string_view>> inside_messages(
    std::string_view s, const std::optional<std::string>& home) {
  std::vector<std::string_view> comps;
  size_t skip = 0;
  if (s.substr(0, 2) == "~/") {
    comps = components(strip_leading_slashes(s.substr(2)));
  } else {
    if (!home) return std::nullopt;
    // Both must be absolute (or both relative) for one to begin with the other.
    if (s.empty() || home->empty() || (s.front() == '/') != (home->front() == '/'))
      return std::nullopt;
    auto hc = components(*home);
    comps = components(s);
    if (comps.size() < hc.size() || !std::equal(hc.begin(), hc.end(), comps.begin()))
      return std::nullopt;
    skip = hc.size();
  }
  if (comps.size() < skip + 2 || comps[skip] != "Library" || comps[skip + 1] != "Messages")
    return std::nullopt;
  return std::vector<std::string_view>(comps.begin() + static_cast<ptrdiff_t>(skip + 2),
                                       comps.end());
}

cv_model::FileStatus status_of(std::optional<Probe> check, std::optional<int64_t> transfer_state,
                               bool has_stored_path) {
  using cv_model::FileStatus;
  if (check == Probe::Found) return FileStatus::Present;
  const bool absent = check == Probe::Absent;
  if (transfer_state && *transfer_state != 5) {
    if (absent) return FileStatus::NotDownloaded;
    return has_stored_path ? FileStatus::Unknown : FileStatus::NotDownloaded;
  }
  // A finished transfer (5), or no usable state: a file that is gone is missing.
  return absent ? FileStatus::Missing : FileStatus::Unknown;
}

}  // namespace

std::optional<std::string> resolve_path(std::string_view s, const std::optional<std::string>& home,
                                        const std::optional<std::string>& messages_dir) {
  // The system would read such a path only up to the NUL: "/etc/passwd\0.jpg"
  // names /etc/passwd.
  if (s.find('\0') != std::string_view::npos) return std::nullopt;
  // A ".." is resolved by the text alone, and the path is kept only when it
  // stays inside the Messages folder all the way (what is read afterwards is
  // the resolved path, so a link on the way cannot lead it out).
  if (messages_dir) {
    if (auto part = inside_messages(s, home)) {
      if (!has_dotdot(*part)) return join(*messages_dir, join_components(*part, 0));
      auto within = lexically_within(*part);
      if (!within) return std::nullopt;
      return join(*messages_dir, join_components(*within, 0));
    }
  }
  std::string p;
  if (s.substr(0, 2) == "~/") {
    if (!home) return std::nullopt;
    p = join(*home, strip_leading_slashes(s.substr(2)));
  } else if (!s.empty() && s.front() == '/') {
    p = std::string(s);
  } else {
    return std::nullopt;
  }
  auto comps = components(p);
  if (!has_dotdot(comps)) return p;
  std::optional<std::string> folder = messages_dir;
  if (!folder && home) folder = join(*home, "Library/Messages");
  if (!folder || folder->empty() || folder->front() != '/') return std::nullopt;
  auto folder_comps = components(*folder);
  if (has_dotdot(folder_comps) || comps.size() < folder_comps.size() ||
      !std::equal(folder_comps.begin(), folder_comps.end(), comps.begin()))
    return std::nullopt;
  auto within = lexically_within(std::vector<std::string_view>(
      comps.begin() + static_cast<ptrdiff_t>(folder_comps.size()), comps.end()));
  if (!within) return std::nullopt;
  return join(*folder, join_components(*within, 0));
}

Probe probe_from_errno(int err) {
  return (err == ENOENT || err == ENOTDIR) ? Probe::Absent : Probe::Failed;
}

Probe probe_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return probe_from_errno(errno);
  return S_ISREG(st.st_mode) ? Probe::Found : Probe::Absent;
}

namespace {

// realpath(3); on failure none, with its errno in `err`.
std::optional<std::string> resolve_real(const std::string& path, int& err) {
  err = 0;
  if (path.find('\0') != std::string::npos) {
    err = EINVAL;
    return std::nullopt;
  }
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) {
    err = errno;
    return std::nullopt;
  }
  std::string out(r);
  std::free(r);
  return out;
}

}  // namespace

std::optional<std::string> real_path(const std::string& path) {
  int err = 0;
  return resolve_real(path, err);
}

bool lies_within(std::string_view path, std::string_view folder) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  if (path.substr(0, folder.size()) != folder) return false;
  return folder.back() == '/' || path[folder.size()] == '/';
}

FileCheck check_file(const std::string& path, const std::optional<std::string>& real_folder) {
  FileCheck out;
  int err = 0;
  auto resolved = resolve_real(path, err);
  if (!resolved) {
    out.probe = probe_from_errno(err);
    return out;
  }
  std::string real = std::move(*resolved);
  // Links are resolved first, so a link inside the folder that leads out of
  // it is judged by where it leads.
  if (!real_folder || !lies_within(real, *real_folder)) {
    out.probe = Probe::Outside;
    return out;
  }
  out.probe = probe_file(real);
  if (out.probe == Probe::Found) out.real = std::move(real);
  return out;
}

cv_core::Result<AttachmentLoad> load_attachments(cv_core::sqlite::Connection& db,
                                                 const columns::Columns& cols,
                                                 const cv_model::SchemaInfo& schema,
                                                 const ReadOptions& options,
                                                 cv_model::Observations& observations) {
  AttachmentLoad load;
  if (!cols.has_table("attachment")) return load;
  CV_TRY(load.source_rows, cells::count_rows(db, "attachment"));

  std::optional<std::string> home = options.home;
  if (!home) {
    const char* env = std::getenv("HOME");
    if (env && *env) home = std::string(env);
  }

  // The folder every copied file must lie in: the chosen folder of a copied
  // or backup source, else the home folder's own Messages folder. Stored
  // paths may be absolute or climb out through links; only this folder's
  // files are the user's attachments.
  std::optional<std::string> messages_folder = options.messages_dir;
  if (!messages_folder && home) messages_folder = join(*home, "Library/Messages");
  std::optional<std::string> real_folder;
  if (options.check_files && messages_folder) real_folder = real_path(*messages_folder);

  std::vector<std::string_view> wanted = {"ROWID",     "guid", "filename",    "transfer_name",
                                          "mime_type", "uti",  "total_bytes", "transfer_state"};
  if (schema.has_is_sticker) wanted.push_back("is_sticker");
  if (schema.has_hide_attachment) wanted.push_back("hide_attachment");
  CV_TRY(auto rows, cells::select_rows(db, "attachment", cols.present("attachment", wanted)));

  for (const auto& row : rows) {
    // Observations count every row, also one that gives no record.
    if (row.holds("transfer_state")) {
      auto ts = row.integer("transfer_state");
      observe::count(observations.attachment_transfer_states,
                     ts ? std::to_string(*ts) : std::string("NULL"));
    }
    if (auto uti = detail::non_blank_text(row, "uti"))
      observe::count(observations.attachment_utis, observe::guarded(*uti));
    if (auto mime = detail::non_blank_text(row, "mime_type"))
      observe::count(observations.attachment_mime_types, observe::guarded(*mime));

    auto id = row.integer("ROWID");
    if (!id) continue;

    cv_model::Attachment a;
    a.id = cv_model::AttachmentId(*id);
    a.filename = detail::non_blank_text(row, "filename");

    std::optional<Probe> check;  // none: not checked
    std::optional<std::string> resolved;
    if (a.filename && options.check_files) {
      resolved = resolve_path(*a.filename, home, options.messages_dir);
      if (!resolved) {
        load.unsafe_paths.push_back(*id);
      } else {
        FileCheck file = check_file(*resolved, real_folder);
        check = file.probe;
        resolved = std::move(file.real);
        if (check == Probe::Failed) load.check_failed.push_back(*id);
        if (check == Probe::Outside) load.outside_folder.push_back(*id);
      }
    }
    a.status = check == Probe::Outside
                   ? cv_model::FileStatus::Missing
                   : status_of(check, row.integer("transfer_state"), a.filename.has_value());
    if (a.status == cv_model::FileStatus::Present) a.path = resolved;

    a.guid = detail::text_or_empty(row, "guid");
    a.transfer_name = detail::non_blank_text(row, "transfer_name");
    a.mime_type = detail::non_blank_text(row, "mime_type");
    a.uti = detail::non_blank_text(row, "uti");
    if (auto tb = row.integer("total_bytes"); tb && *tb >= 0)
      a.total_bytes = static_cast<uint64_t>(*tb);
    auto sticker = row.integer("is_sticker");
    a.is_sticker = sticker && *sticker != 0;
    auto hidden = row.integer("hide_attachment");
    a.hidden = hidden && *hidden != 0;
    load.attachments.insert_or_assign(a.id, std::move(a));
  }

  if (cols.has("message_attachment_join", "message_id") &&
      cols.has("message_attachment_join", "attachment_id")) {
    CV_TRY(auto joins,
           cells::select_rows(db, "message_attachment_join", {"message_id", "attachment_id"}));
    for (const auto& j : joins) {
      auto m = j.integer("message_id");
      auto at = j.integer("attachment_id");
      if (!m || !at) continue;
      cv_model::AttachmentId aid(*at);
      if (load.attachments.count(aid))
        load.by_message[*m].push_back(aid);
      else
        ++load.dangling_joins;
    }
    for (auto& [m, list] : load.by_message) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
  }
  return load;
}

}  // namespace cv_messages::attachments
