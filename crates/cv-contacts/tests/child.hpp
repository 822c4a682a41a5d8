// Runs a piece of a test in a forked child, optionally as an unprivileged
// user, and hands back what it printed. CI runs as root, which permission
// bits do not refuse; a child that drops to "nobody" meets real refusals.
// A child is also where HOME may be changed without touching other tests.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace cv_contacts_test {

struct ChildOutcome {
  std::optional<std::string> output;  // absent when the child could not run
  std::string why_not;
};

inline ChildOutcome run_in_child(const std::function<std::string()>& body,
                                 bool unprivileged = false) {
  int fds[2];
  if (::pipe(fds) != 0) return {std::nullopt, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid < 0) return {std::nullopt, "fork failed"};
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
         ::setresuid(65534, 65534, 65534) != 0)) {
      out =
          "\x01"
          "cannot drop to an unprivileged user";
    } else {
      out = body();
    }
    for (size_t at = 0; at < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return {std::nullopt, "the child crashed"};
  if (out.starts_with('\x01')) return {std::nullopt, out.substr(1)};
  return {out, {}};
}

}  // namespace cv_contacts_test
