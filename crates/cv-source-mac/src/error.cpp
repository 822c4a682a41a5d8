#include "cv_source_mac/error.hpp"

#include <cerrno>

#include "cv_core/access.hpp"
#include "cv_core/os_error.hpp"
#include "cv_core/utf8.hpp"

namespace cv_source_mac {

IoError IoError::from_errno(int code) {
  IoKind kind = IoKind::Other;
  if (code == ENOENT)
    kind = IoKind::NotFound;
  else if (cv_core::access::is_refusal_errno(code))
    kind = IoKind::PermissionDenied;
  else if (code == EINVAL || code == ENAMETOOLONG)
    kind = IoKind::InvalidInput;
  return IoError{kind, cv_core::os_error_text(code), code};
}

std::string display_path(const std::filesystem::path& path) {
  // Unlike the lossy reading of database text, a broken sequence is replaced
  // byte by byte.
  std::string_view s = path.native();
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    cv_core::utf8::Sequence seq = cv_core::utf8::next(s);
    if (seq.valid) {
      out.append(s.substr(0, seq.length));
      s.remove_prefix(seq.length);
    } else {
      out += "\xEF\xBF\xBD";
      s.remove_prefix(1);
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
  return cv_core::access::open_errno(path);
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

Error classify_sqlite(const std::filesystem::path& path, const cv_core::sqlite::SqlError& e,
                      const OpenCheck& open_check) {
  std::string detail = sqlite_text(e);
  if (cv_core::access::sqlite_refused(e.code, detail, [&] { return open_check(path); }))
    return AccessDenied{path, detail};
  return Error::sqlite(e);
}

}  // namespace cv_source_mac
