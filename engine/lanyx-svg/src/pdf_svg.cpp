/*
 * Runs `mutool draw` on one page and collects the SVG it prints, under one deadline and a byte
 * limit. `pdf_page_to_svg` writes the PDF to an unnamed file, connects that file and a pipe to the
 * child, reads until end of file and then waits for the exit status. File, pipe ends and child
 * each have an owning object, so an early return closes the descriptors and kills and reaps the
 * child. The process-wide limits are held in two atomics and reach the renderer only as an
 * argument.
 */
#include "lanyx_svg/pdf_svg.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace lanyx_svg {

namespace {

using Clock = std::chrono::steady_clock;
lanyx_base::Unexpected<std::string> pdf_fail(std::string why) { return {std::move(why)}; }

std::string errno_text(int err) { return std::strerror(err); }

// The PDF for the renderer, in a file without a name in any folder: an
// anonymous memory file, or where there is none a private temporary file
// removed right after it is created. The renderer reads it as its
// descriptor 3, so nothing is left behind however either process ends.
class PrivateTempFile {
 public:
  PrivateTempFile() = default;
  PrivateTempFile(const PrivateTempFile&) = delete;
  PrivateTempFile& operator=(const PrivateTempFile&) = delete;
  ~PrivateTempFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  lanyx_base::Result<void, std::string> create() {
#if defined(__linux__)
    // If this fails, for instance on a kernel without the call, the temporary file below is tried
    // instead.
    fd_ = ::memfd_create("lanyx-page", MFD_CLOEXEC);
    if (fd_ >= 0) return {};
#endif
    // Under a fresh random name: never an existing file and never through
    // a symbolic link someone placed there.
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
      uint64_t tag = (uint64_t(rd()) << 32) ^ rd();
      char name[40];
      // The name takes 11 + 16 + 4 characters and a terminator, 32 of the 40 bytes.
      std::snprintf(name, sizeof name, "lanyx-page-%016llx.pdf", static_cast<unsigned long long>(tag));
      std::string path = (dir / name).string();
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::unlink(path.c_str());
        // Unlinking took away only the name; the data lives until the last descriptor for it is
        // closed.
        fd_ = fd;
        return {};
      }
      // Only a taken name is worth another draw; other errors, such as a missing permission, would
      // just repeat.
      if (errno != EEXIST) return pdf_fail("cannot create a temporary file (" + errno_text(errno) + ")");
    }
    return pdf_fail(std::string("cannot create a temporary file (every name tried exists)"));
  }

  lanyx_base::Result<void, std::string> write_all(std::span<const uint8_t> data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      // A write may take only part of the data, so the loop goes on with the remainder. A return
      // of 0 sets no errno, hence EIO for the message.
      if (n <= 0) return pdf_fail("cannot write the temporary file (" + errno_text(n < 0 ? errno : EIO) + ")");
      data = data.subspan(size_t(n));
    }
    // A duplicated descriptor shares this offset, which stands at the end after writing; the
    // rewind lets a reader that starts there see the whole PDF.
    if (::lseek(fd_, 0, SEEK_SET) != 0) return pdf_fail("cannot write the temporary file (" + errno_text(errno) + ")");
    return {};
  }

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&a_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&a_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &a_; }

 private:
  posix_spawn_file_actions_t a_;
};

// The renderer's process: killed and reaped if still running when the value
// goes, so no path leaves it behind.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A positive pid_ means a process not yet reaped. The kill comes before the wait, which would
  // otherwise last as long as the renderer does.
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  void set(pid_t pid) { pid_ = pid; }
  pid_t pid() const { return pid_; }
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  // Waits for the process to end; its wait status.
  int reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process, which a later kill would then hit.
    pid_ = -1;
    return status;
  }
  // The wait status if the process has ended, without waiting.
  std::optional<int> try_reap() {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child is still running; pid_ is kept so that it can still be
    // killed.
    if (r == 0) return std::nullopt;
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
};

struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    // Makes a second reset do nothing, so a pipe end closed early is not closed again by the
    // destructor.
    fd = -1;
  }
};

// 30000 ms reads "30 s", 1500 ms stays "1500 ms".
std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

std::string size_text(size_t bytes) {
  if (bytes % (size_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string status_text(int status) {
  if (WIFSIGNALED(status)) return "the renderer crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
  return "the renderer failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

bool set_cloexec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

std::atomic<int64_t> g_web_pdf_ms{kWebPdfSeconds * 1000};
std::atomic<size_t> g_web_pdf_bytes{kMaxWebSvgBytes};

}  // namespace

lanyx_base::Result<std::string, std::string> pdf_page_to_svg(std::span<const uint8_t> pdf, size_t page_index,
                                                             const PdfSvgLimits& limits) {
  // Taken before the PDF is written, so the setup counts against the limit too; a steady clock
  // ignores changes of the wall time.
  const Clock::time_point deadline = Clock::now() + limits.time;
  const std::string too_slow = "the renderer took longer than " + limit_text(limits.time);

  PrivateTempFile file;
  if (auto made = file.create(); !made) return pdf_fail(std::move(made).error());
  if (auto written = file.write_all(pdf); !written) return pdf_fail(std::move(written).error());

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return pdf_fail("cannot start the renderer (" + errno_text(errno) + ")");
  Fd out_read, out_write;
  out_read.fd = pipe_fds[0];
  out_write.fd = pipe_fds[1];
  // The child needs the write end only as its descriptor 1. A further copy inherited by any
  // process would hold back the end of file the read loop waits for.
  if (!set_cloexec(out_read.fd) || !set_cloexec(out_write.fd))
    return pdf_fail("cannot start the renderer (" + errno_text(errno) + ")");

  SpawnActions actions;
  int prepared = posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (prepared == 0) prepared = posix_spawn_file_actions_adddup2(actions.get(), out_write.fd, 1);
  if (prepared == 0) prepared = posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  if (prepared == 0) prepared = posix_spawn_file_actions_adddup2(actions.get(), file.fd(), 3);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors opened elsewhere without close-on-exec stay with us.
  if (prepared == 0) prepared = posix_spawn_file_actions_addclosefrom_np(actions.get(), 4);
#endif
  // The spawn functions return their error number instead of setting errno.
  if (prepared != 0) return pdf_fail("cannot start the renderer (" + errno_text(prepared) + ")");

  // mutool counts pages from 1, so index 0 becomes "1".
  std::string page = std::to_string(page_index + 1);
#if defined(__linux__)
  std::string input = "/proc/self/fd/3";
#else
  std::string input = "/dev/fd/3";
#endif
  std::vector<std::string> args = {"mutool", "draw", "-q", "-F", "svg", "-o", "-", input, page};
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn; the
  // null after them ends the list.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Declared after the file and the pipe, so destroyed first: on an early return the process is
  // gone before they are closed.
  Child child;
  pid_t pid = -1;
  int spawned = ::posix_spawnp(&pid, "mutool", actions.get(), nullptr, argv.data(), environ);
  if (spawned != 0) return pdf_fail("cannot start the renderer mutool (" + errno_text(spawned) + ")");
  child.set(pid);
  // While the parent holds a write end, the pipe never reports end of file, and the loop would run
  // into the deadline even after a good exit.
  out_write.reset();

  std::string svg;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than 1 ms left already counts as too slow.
    if (left.count() <= 0) return pdf_fail(too_slow);
    pollfd p{out_read.fd, POLLIN, 0};
    // Waits at most a second at a time, which also keeps the value within int; a timeout only
    // leads back to the deadline check.
    int ready = ::poll(&p, 1, int(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return pdf_fail("cannot read from the renderer (" + errno_text(errno) + ")");
    if (ready == 0) continue;
    ssize_t n = ::read(out_read.fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return pdf_fail("cannot read from the renderer (" + errno_text(errno) + ")");
    // Poll also wakes when the writer hangs up; read then returns 0 once the pipe is drained.
    if (n == 0) break;
    // Checked before appending, so `svg` never exceeds the limit but may reach it: with a limit of
    // 100 and 90 held, 10 more bytes pass and 11 fail.
    if (svg.size() + size_t(n) > limits.bytes)
      return pdf_fail("the renderer's SVG is larger than " + size_text(limits.bytes));
    svg.append(buf, size_t(n));
  }
  out_read.reset();

  // Standard output is closed; the process may still linger, and gets the
  // rest of its time to end.
  std::optional<int> status;
  // Polled because waitpid has no time limit of its own.
  while (!(status = child.try_reap())) {
    if (Clock::now() >= deadline) return pdf_fail(too_slow);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The status comes before the emptiness test, so a crash is reported as one and any partial SVG
  // is dropped.
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return pdf_fail(status_text(*status));
  if (svg.empty()) return pdf_fail(std::string("the renderer gave no SVG"));
  return svg;
}

PdfSvgLimits web_pdf_limits() {
  return PdfSvgLimits{std::chrono::milliseconds(g_web_pdf_ms.load(std::memory_order_relaxed)),
                      g_web_pdf_bytes.load(std::memory_order_relaxed)};
}

// Affects later `web_pdf_limits` calls; a conversion under way keeps the limits it was given.
void set_web_pdf_limits(const PdfSvgLimits& limits) {
  g_web_pdf_ms.store(limits.time.count(), std::memory_order_relaxed);
  g_web_pdf_bytes.store(limits.bytes, std::memory_order_relaxed);
}

}  // namespace lanyx_svg
