#include "cv_source_mac/error.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

#include "cv_core/os_error.hpp"

namespace cv_source_mac {

IoError IoError::from_errno(int code) {
  IoKind kind = IoKind::Other;
  if (code == ENOENT)
    kind = IoKind::NotFound;
  else if (code == EACCES || code == EPERM)
    kind = IoKind::PermissionDenied;
  else if (code == EINVAL || code == ENAMETOOLONG)
    kind = IoKind::InvalidInput;
  return IoError{kind, cv_core::os_error_text(code), code};
}

std::string display_path(const std::filesystem::path& path) {
  const std::string& s = path.native();
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t min = 0;
    if (c < 0x80)
      len = 1;
    else if (c >= 0xC2 && c <= 0xDF)
      len = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, min = 0x10000;
    bool ok = len > 0 && i + len <= s.size();
    if (ok && len > 1) {
      uint32_t cp = c & (0xFF >> (len + 1));
      for (size_t k = 1; k < len && ok; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    }
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string sqlite_text(const cv_core::sqlite::SqlError& e) {
  if (!e.message.empty()) return e.message;
  return cv_core::sqlite::result_text(e.extended_code ? e.extended_code : e.code);
}

std::string Error::display() const {
  switch (kind()) {
    case Kind::NotFound:
      return "database not found at " + display_path(std::get<NotFound>(v_).path);
    case Kind::AccessDenied: {
      const auto& a = std::get<AccessDenied>(v_);
      return "access denied reading " + display_path(a.path) + ": " + a.detail +
             ". Full Disk Access is probably not granted to this app.";
    }
    case Kind::Sqlite:
      return "sqlite error: " + sqlite_text(std::get<SqliteFailure>(v_).error);
    case Kind::Io:
      return "io error: " + std::get<IoFailure>(v_).error.text;
  }
  return {};
}

int system_open_check(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

Error classify_io(const std::filesystem::path& path, const IoError& e) {
  switch (e.kind) {
    case IoKind::NotFound:
      return NotFound{path};
    case IoKind::PermissionDenied:
      return AccessDenied{path, e.text};
    default:
      return Error::io(e);
  }
}

namespace {

bool mentions_refusal(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view phrase : PERMISSION_PHRASES)
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

}  // namespace

Error classify_sqlite(const std::filesystem::path& path, const cv_core::sqlite::SqlError& e,
                      const OpenCheck& open_check) {
  std::string detail = sqlite_text(e);
  if (e.code == SQLITE_PERM || e.code == SQLITE_AUTH) return AccessDenied{path, detail};
  if (mentions_refusal(detail)) return AccessDenied{path, detail};
  if (e.code == SQLITE_CANTOPEN) {
    // SQLite says only that it could not open; ask the system whether that
    // was a refusal (on macOS, missing Full Disk Access looks like this).
    int err = open_check(path);
    if (err == EACCES || err == EPERM) return AccessDenied{path, detail};
  }
  return Error::sqlite(e);
}

}  // namespace cv_source_mac
