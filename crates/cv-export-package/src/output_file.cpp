#include "output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "cv_core/os_error.hpp"

namespace cv_export_package::detail {

namespace {
constexpr size_t kBufferSize = 8192;
}

cv_core::Error os_error() { return os_error(errno); }
cv_core::Error os_error(int code) { return cv_core::Error(cv_core::os_error_text(code)); }

cv_core::Result<std::pair<int, std::filesystem::path>> create_temporary(
    const std::filesystem::path& path, mode_t mode) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const std::string name = path.filename().native();
  for (int attempt = 0;; ++attempt) {
    char part[17];
    std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(random()));
    std::filesystem::path temp = dir / ("." + name + "." + part + ".partial");
    int fd;
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return std::make_pair(fd, std::move(temp));
    if (errno != EEXIST || attempt == 16) return cv_core::fail(os_error());
  }
}

cv_core::Result<OutputFile> OutputFile::create(const std::filesystem::path& path, mode_t mode) {
  CV_TRY(auto made, create_temporary(path, mode));
  return OutputFile(made.first, path, std::move(made.second));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      buffer_(std::move(other.buffer_)) {
  other.fd_ = -1;
  other.temp_.clear();
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

cv_core::Status OutputFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) {
    CV_TRY_VOID(write_all(fd_, buffer_.data(), buffer_.size()));
    buffer_.clear();
    if (bytes.size() >= kBufferSize) return write_all(fd_, bytes.data(), bytes.size());
  }
  buffer_.append(bytes);
  return {};
}

cv_core::Status OutputFile::finish() {
  CV_TRY_VOID(write_all(fd_, buffer_.data(), buffer_.size()));
  buffer_.clear();
  CV_TRY_VOID(sync_fd(fd_));
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return cv_core::fail(os_error());
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) return cv_core::fail(os_error());
  temp_.clear();
  return sync_dir(path_.has_parent_path() ? path_.parent_path() : std::filesystem::path("."));
}

cv_core::Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return cv_core::fail(os_error());
    }
    if (n == 0) return cv_core::fail(cv_core::Error("the file accepted no bytes"));
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

cv_core::Status sync_fd(int fd) {
  int rc;
#ifdef F_FULLFSYNC
  do {
    rc = ::fcntl(fd, F_FULLFSYNC);
  } while (rc != 0 && errno == EINTR);
#else
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
#endif
  if (rc != 0) return cv_core::fail(os_error());
  return {};
}

cv_core::Status sync_dir(const std::filesystem::path& dir) {
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return cv_core::fail(os_error());
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  int code = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; their entries are as durable as they get.
  if (rc != 0 && code != EINVAL && code != ENOTSUP) return cv_core::fail(os_error(code));
  return {};
}

}  // namespace cv_export_package::detail
