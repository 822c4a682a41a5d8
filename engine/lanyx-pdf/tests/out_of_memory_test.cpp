// Running out of memory in a compile or an export, for real: a child process
// whose address space is limited compiles or exports a document that needs
// more, and ends with the error that says so, never an abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdf_tools.hpp"

namespace {

struct ProbeRun {
  int status = 0;
  std::string out;
};

// The probe on `source`, with `megabytes` more address space from the start
// of `step` than the process holds then.
ProbeRun probe(const std::string& step, int megabytes, const std::string& source) {
  std::string file = pdf_tools::write_temp({source.begin(), source.end()}, ".lnx");
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, "no pipe"};
  std::string mb = std::to_string(megabytes);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execl(LANYX_MEMORY_PROBE, LANYX_MEMORY_PROBE, step.c_str(), mb.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  ProbeRun run;
  char buf[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) run.out.append(buf, size_t(n));
  close(pipe_fds[0]);
  waitpid(pid, &run.status, 0);
  std::remove(file.c_str());
  return run;
}

std::string described(const ProbeRun& run) {
  std::string how = WIFSIGNALED(run.status) ? "killed by signal " + std::to_string(WTERMSIG(run.status))
                                            : "exit " + std::to_string(WEXITSTATUS(run.status));
  return how + ": " + run.out;
}

// Each step given documents from one that needs little to one that needs
// far more than its limit, so that memory runs out at different points of
// it: each exports or fails with the reason, never ends on a signal; the
// smallest exports and the largest fails.
TEST(OutOfMemory, CompileAndExportEndWithTheReason) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a limit of the address space";
#endif
  struct Case {
    const char* step;
    int megabytes;
    std::string source;  // {} stands for the size
    std::vector<int> sizes;
  };
  const Case cases[] = {
      // A long text, and then pages that the pool lays out: its workers must
      // be running before the text takes the memory they would need.
      {"compile", 1024, "#let s = \"x\" * {}\n#s.len()\n#for i in range(20) [#pagebreak() x]",
       {1000, 150000000, 250000000, 350000000, 600000000}},
      // Each box its own gradient of many stops: the compile holds their
      // stops, the export writes each out.
      {"export", 300,
       "#for i in range({}) { box(width: 10pt, height: 10pt, fill: gradient.radial(red, "
       "color.rgb(0, calc.rem(i, 256), calc.quo(i, 256))).repeat(2048)) }",
       {3, 1000}},
  };
  const std::string out_of_memory = ": out of memory | the document needs more memory than is available\n";
  for (const Case& c : cases) {
    for (int size : c.sizes) {
      std::string source = c.source;
      source.replace(source.find("{}"), 2, std::to_string(size));
      ProbeRun run = probe(c.step, c.megabytes, source);
      std::string what = std::string(c.step) + " of " + std::to_string(size) + ": " + described(run);
      ASSERT_TRUE(WIFEXITED(run.status)) << what;
      if (size == c.sizes.front()) {
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << what;
        EXPECT_EQ(run.out.rfind("exported ", 0), 0u) << what;
      } else if (size == c.sizes.back() || WEXITSTATUS(run.status) != 0) {
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << what;
        EXPECT_EQ(run.out, c.step + out_of_memory) << what;
      }
    }
  }
}

}  // namespace
