// The errors of everything that touches the user's Messages database, and the
// rules that sort a failure into "not found", "access denied" or something
// else.
//
// Callers choose their user-facing sentence by the variant, so which variant a
// failure becomes is part of the contract. Display texts are technical; the
// probe composes the sentences a user reads. Refused access is recognised by
// the rule in cv_core/access.hpp, shared with the Contacts reader.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "cv_core/sqlite.hpp"

namespace cv_source_mac {

// The kinds of I/O failure the rules tell apart.
enum class IoKind { NotFound, PermissionDenied, InvalidInput, Other };

// An I/O failure: an operating-system error, or one this library makes.
struct IoError {
  IoKind kind = IoKind::Other;
  std::string text;  // "{description} (os error N)" for a system error, else the message
  int os_code = 0;   // the errno, 0 for errors of our own

  // From an errno value; the kind follows the number.
  static IoError from_errno(int code);
  static IoError own(IoKind kind, std::string text) { return IoError{kind, std::move(text), 0}; }
  friend bool operator==(const IoError&, const IoError&) = default;
};

// The four variants of a failure.
struct NotFound {
  std::filesystem::path path;
};
struct AccessDenied {
  std::filesystem::path path;
  std::string detail;  // the text of the underlying I/O or SQLite error
};
struct SqliteFailure {
  cv_core::sqlite::SqlError error;
};
struct IoFailure {
  IoError error;
};

class Error {
 public:
  enum class Kind { NotFound, AccessDenied, Sqlite, Io };

  // An empty I/O failure; results need a default value.
  Error() : v_(IoFailure{}) {}
  Error(NotFound v) : v_(std::move(v)) {}
  Error(AccessDenied v) : v_(std::move(v)) {}
  Error(SqliteFailure v) : v_(std::move(v)) {}
  Error(IoFailure v) : v_(std::move(v)) {}
  static Error io(IoError e) { return IoFailure{std::move(e)}; }
  static Error sqlite(cv_core::sqlite::SqlError e) { return SqliteFailure{std::move(e)}; }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&v_);
  }

  // "database not found at {path}", "access denied reading {path}: {detail}.
  // Full Disk Access is probably not granted to this app.", "sqlite error:
  // {text}" or "io error: {text}".
  std::string display() const;

 private:
  std::variant<NotFound, AccessDenied, SqliteFailure, IoFailure> v_;
};

// A path as shown in texts: its bytes, with invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The text of an SQLite error: its message, or the description of its result
// code when it has none.
std::string sqlite_text(const cv_core::sqlite::SqlError& e);

// Opens a file for reading and closes it; 0 on success, else the errno. The
// seam through which the CANTOPEN rule asks the system.
using OpenCheck = std::function<int(const std::filesystem::path&)>;
int system_open_check(const std::filesystem::path& path);

Error classify_io(const std::filesystem::path& path, const IoError& e);
Error classify_sqlite(const std::filesystem::path& path, const cv_core::sqlite::SqlError& e,
                      const OpenCheck& open_check = system_open_check);

}  // namespace cv_source_mac
