/*
 * Writes files under a temporary name and gives them their final name only once complete. A caller
 * goes through create, any number of write calls and then finish, which alone flushes the last
 * buffered bytes and renames. An object destroyed before the rename removes its temporary file.
 */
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

cv_core::Result<std::pair<cv_core::UniqueFd, std::string>> create_temporary(
    const cv_core::HeldFolder& folder, const std::string& name, mode_t mode) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  // Only a name collision is retried, with a fresh random part, up to 17 tries in all; other
  // errors fail at once.
  for (int attempt = 0;; ++attempt) {
    char part[17];
    std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(random()));
    std::string temp = "." + name + "." + part + ".partial";
    auto fd = folder.create_file(temp, mode);
    if (fd.ok()) return std::make_pair(std::move(fd).value(), std::move(temp));
    if (fd.error() != EEXIST || attempt == 16) return cv_core::fail(os_error(fd.error()));
  }
}

cv_core::Result<OutputFile> OutputFile::create(const cv_core::HeldFolder& folder,
                                               const std::string& name, mode_t mode) {
  auto held = folder.again();
  if (!held.ok()) return cv_core::fail(os_error(held.error()));
  CV_TRY(auto made, create_temporary(*held, name, mode));
  return OutputFile(std::move(made.first), std::move(held).value(), name, std::move(made.second));
}

OutputFile::~OutputFile() {
  fd_.reset();
  if (!temp_.empty() && folder_.ok()) folder_.remove_file(temp_);
}

cv_core::Status OutputFile::write(std::string_view bytes) {
  // With 8000 bytes buffered, a 300-byte piece would exceed 8192, so the 8000 go out first and the
  // 300 start a new buffer. Emptying the buffer before a large direct write keeps the bytes in
  // order.
  if (buffer_.size() + bytes.size() > kBufferSize) {
    CV_TRY_VOID(write_all(fd_.get(), buffer_.data(), buffer_.size()));
    buffer_.clear();
    if (bytes.size() >= kBufferSize) return write_all(fd_.get(), bytes.data(), bytes.size());
  }
  buffer_.append(bytes);
  return {};
}

cv_core::Status OutputFile::finish() {
  CV_TRY_VOID(write_all(fd_.get(), buffer_.data(), buffer_.size()));
  buffer_.clear();
  CV_TRY_VOID(sync_fd(fd_.get()));
  // Releasing first keeps the destructor from closing the descriptor again. The contents are
  // synced before the rename, so the final name never points at unsynced data.
  if (::close(fd_.release()) != 0 && errno != EINTR) return cv_core::fail(os_error());
  if (int err = folder_.rename(temp_, name_); err != 0) return cv_core::fail(os_error(err));
  // Cleared before the folder sync: if that fails, the renamed file stays.
  temp_.clear();
  return sync_dir(folder_);
}

cv_core::Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return cv_core::fail(os_error());
    }
    // Without this check a zero return would loop forever.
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
    // On macOS a plain fsync may leave data in the drive's cache.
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

cv_core::Status sync_dir(const cv_core::HeldFolder& dir) {
  if (int err = dir.sync(); err != 0) return cv_core::fail(os_error(err));
  return {};
}

}  // namespace cv_export_package::detail
