#include "cv_testkit/mount_namespace.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace cv_testkit {

namespace {

// Ends the child straight through the kernel: the sanitizers' checks at exit
// would report the parent's threads, which a forked child never has.
[[noreturn]] void end_child(int code) {
  ::syscall(SYS_exit_group, code);
  ::_exit(code);
}

}  // namespace

int in_mount_namespace(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return kNoMountNamespace;
  if (pid == 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) end_child(kNoMountNamespace);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
      std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      end_child(kNoMountNamespace);
    int code = 20;
    try {
      code = body();
    } catch (...) {
    }
    end_child(code);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
  return WEXITSTATUS(status);
}

}  // namespace cv_testkit
