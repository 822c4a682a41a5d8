/*
 * Tells a refusal of access apart from other failures, using errno values, phrases in a message
 * and SQLite result codes.
 */
#include "cv_core/access.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>

#include "cv_core/ascii.hpp"

namespace cv_core::access {

bool is_refusal_errno(int err) { return err == EACCES || err == EPERM; }

bool mentions_refusal(std::string_view text) {
  for (std::string_view phrase : REFUSAL_PHRASES)
    if (ascii::icontains(text, phrase)) return true;
  return false;
}

int open_errno(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

bool sqlite_refused(int code, std::string_view text, const std::function<int()>& open_errno) {
  if (code == SQLITE_PERM || code == SQLITE_AUTH) return true;
  if (mentions_refusal(text)) return true;
  // SQLITE_CANTOPEN has causes other than a refusal, so only here is the callback asked for an
  // errno. `code` must be a primary code: extended ones match none of these.
  return code == SQLITE_CANTOPEN && is_refusal_errno(open_errno());
}

}  // namespace cv_core::access
