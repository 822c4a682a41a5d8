// Running out of memory in a compile or an export, for real: a child process
// whose address space is limited compiles or exports a document that needs
// more, and ends with the error that says so, never an abort.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pdf_tools.hpp"

namespace {

struct ProbeRun {
  int status = 0;
  std::string out;
};

// The probe on `source`, with `megabytes` more address space from the start
// of `step` than the process holds then, and every thread it starts
// `delay_ms` late.
ProbeRun probe(const std::string& step, int megabytes, const std::string& source, int delay_ms = 0) {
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
    if (delay_ms > 0) setenv("LANYX_PROBE_THREAD_DELAY_MS", std::to_string(delay_ms).c_str(), 1);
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
// smallest exports and the largest fails. Under limits too tight for the
// stacks of the pool's workers, the pool runs with those that fit; with its
// workers starting late, as on a loaded machine, the compile waits for them
// before it takes memory.
TEST(OutOfMemory, CompileAndExportEndWithTheReason) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a limit of the address space";
#endif
  struct Case {
    const char* step;
    int megabytes;
    std::string source;  // {} stands for the size
    std::vector<int> sizes;
    int delay_ms = 0;
  };
  // A long text, and then pages that the pool lays out: its workers must be
  // running before the text takes the memory they would need.
  const std::string text_then_pages = "#let s = \"x\" * {}\n#s.len()\n#for i in range(20) [#pagebreak() x]";
  const std::vector<int> text_sizes = {1000, 150000000, 250000000, 350000000, 600000000};
  std::vector<Case> cases = {
      {"compile", 1024, text_then_pages, text_sizes},
      {"compile", 1024, text_then_pages, text_sizes, 150},
      // Each box its own gradient of many stops: the compile holds their
      // stops, the export writes each out.
      {"export", 300,
       "#for i in range({}) { box(width: 10pt, height: 10pt, fill: gradient.radial(red, "
       "color.rgb(0, calc.rem(i, 256), calc.quo(i, 256))).repeat(2048)) }",
       {3, 1000}},
  };
  // Limits from far below what the stacks of the pool's workers and the
  // compile's own take (about 700 MB) to just below it, on time and late.
  for (int megabytes : {48, 160, 320, 480, 640}) {
    for (int delay_ms : {0, 100}) {
      cases.push_back(
          {"compile", megabytes, text_then_pages, {1000, megabytes << 18, std::min(megabytes << 21, 1000000000)}, delay_ms});
    }
  }
  const std::string out_of_memory = ": out of memory | the document needs more memory than is available\n";
  // The workers of an export, by its limit: its threads starting late take
  // none from it, as the compile waits for them.
  std::map<int, std::string> workers_on_time;
  for (const Case& c : cases) {
    for (int size : c.sizes) {
      std::string source = c.source;
      source.replace(source.find("{}"), 2, std::to_string(size));
      ProbeRun run = probe(c.step, c.megabytes, source, c.delay_ms);
      std::string what = std::string(c.step) + " of " + std::to_string(size) + " under " +
                         std::to_string(c.megabytes) + " MB, threads " + std::to_string(c.delay_ms) +
                         " ms late: " + described(run);
      ASSERT_TRUE(WIFEXITED(run.status)) << what;
      if (size == c.sizes.front()) {
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << what;
        EXPECT_EQ(run.out.rfind("exported ", 0), 0u) << what;
        std::string workers = run.out.substr(run.out.find(", ") + 2);
        if (c.step == std::string("compile") && c.delay_ms == 0) workers_on_time.emplace(c.megabytes, workers);
        if (c.delay_ms > 0 && workers_on_time.count(c.megabytes)) {
          EXPECT_EQ(workers, workers_on_time[c.megabytes]) << what;
        }
      } else if (size == c.sizes.back() || WEXITSTATUS(run.status) != 0) {
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << what;
        EXPECT_EQ(run.out, c.step + out_of_memory) << what;
      }
    }
  }
}

}  // namespace
