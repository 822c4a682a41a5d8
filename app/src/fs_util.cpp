/*
 * Wraps POSIX file calls so that a system error comes back as an errno value, false or an empty
 * optional, and turns arbitrary bytes into UTF-8 or into shortened log text. The UTF-8 functions
 * share one decoder that checks a single sequence at a time. Both log helpers cut the raw bytes
 * first and append how many were dropped. No state is kept between calls.
 */
#include "fs_util.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace corvane_app::detail {

namespace fs = std::filesystem;

// Recurses towards the root until it meets a folder that exists, then creates the missing ones on
// the way back; folders already there keep their mode. For "/a/b/c" with only "/a" present, it
// makes "/a/b" and then "/a/b/c".
int make_dirs(const fs::path& dir, mode_t mode) {
  if (dir.empty()) return ENOENT;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  fs::path parent = dir.parent_path();
  // "/" is its own parent, so the second test stops the recursion there; a bare relative name such
  // as "x" has an empty parent.
  if (!parent.empty() && parent != dir) {
    if (int err = make_dirs(parent, mode)) return err;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return errno;
  // Another thread may have made it, or it may be a file that appeared meanwhile.
  if (::stat(dir.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int read_file(const fs::path& file, std::string& out) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  out.clear();
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

int write_file_synced(const fs::path& file, std::string_view bytes) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop resumes at `done`: if 10 bytes are
    // wanted and 4 are taken, the next call offers the 6 from offset 4.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) {
      ::close(fd);
      return EIO;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  if (::close(fd) != 0) return errno;
  return 0;
}

int sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

bool is_directory(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0 when it is not one.
size_t utf8_sequence(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  // C0 and C1 could only start overlong forms, and bytes above F4 only values past U+10FFFF, so
  // none of them starts a sequence.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for E2 82 AC, `cp` goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Well-formed bits can still be an overlong form (E0 80 80), a surrogate (ED A0 80) or a value
  // past the last code point (F4 90 80 80).
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t n = utf8_sequence(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a good sequence right after a bad byte survives; a cut-off
      // E2 82 at the end yields two replacement characters.
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string lossy_text(const fs::path& path) { return lossy_utf8(path.native()); }

namespace {

// How much of `text` a log line keeps: at most `kQuotedLimit` bytes, not
// ending inside a UTF-8 sequence.
size_t kept_length(std::string_view text) {
  if (text.size() <= kQuotedLimit) return text.size();
  // The byte at `keep` is the first one dropped, so the loop steps back while it is a continuation
  // byte. With 300 bytes and a three-byte character at offsets 255 to 257, `keep` goes from 256 to
  // 255 and 45 bytes are cut.
  size_t keep = kQuotedLimit;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return keep;
}

std::string cut_marker(size_t cut) {
  return cut == 0 ? std::string() : " (+" + std::to_string(cut) + " bytes cut)";
}

}  // namespace

std::string clipped(std::string_view text) {
  size_t keep = kept_length(text);
  return std::string(text.substr(0, keep)) + cut_marker(text.size() - keep);
}

std::string quoted(std::string_view whole) {
  const size_t keep = kept_length(whole);
  std::string_view text = whole.substr(0, keep);
  std::string out = "\"";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  out += cut_marker(whole.size() - keep);
  return out;
}

namespace {

// The views point into `p`, which must outlive the result. "/a//b/" gives "/", "a", "b"; "./a/./b"
// gives ".", "a", "b".
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  bool absolute = !p.empty() && p.front() == '/';
  if (absolute) out.push_back("/");
  bool first = true;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view part = p.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    // A leading "." of a relative path is kept; every other one is dropped.
    if (part != "." || (first && !absolute)) out.push_back(part);
    first = false;
  }
  return out;
}

}  // namespace

bool same_components(const fs::path& a, const fs::path& b) {
  return components(a.native()) == components(b.native());
}

std::optional<fs::path> real_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  fs::path out(resolved);
  ::free(resolved);
  return out;
}

}  // namespace corvane_app::detail
