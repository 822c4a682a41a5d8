// Runs test code in a child process of its own mount namespace, so that it
// can mount file systems (a tmpfs, a bind mount) that the rest of the system
// never sees.
#pragma once

#include <functional>

namespace cv_testkit {

// The exit code `kNoMountNamespace` when no such namespace can be made here.
inline constexpr int kNoMountNamespace = 77;

// Forks; the child enters a new mount namespace (a user namespace too when not
// run as root, mapping this user to itself), makes every mount private to it,
// runs `body` and exits with its result (20 when it throws). The child's exit
// code, `kNoMountNamespace` when the namespace or the body's own mounts were
// refused (the body returns it for a mount it cannot make), 1 when the child
// did not exit normally.
int in_mount_namespace(const std::function<int()>& body);

}  // namespace cv_testkit
