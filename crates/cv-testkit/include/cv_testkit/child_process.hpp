// A program run as a child process for tests that need a whole process (one
// killed with SIGKILL, one holding a lock while another looks), its standard
// output read line by line. The child inherits the environment and standard
// error. A child still running when the object goes is killed and reaped.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace cv_testkit {

class ChildProcess {
 public:
  // Starts argv[0] with the arguments that follow; throws when it cannot.
  explicit ChildProcess(std::vector<std::string> argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of its output without its line feed; empty at the end.
  std::string line();

  void kill();

  struct Ended {
    std::vector<std::string> lines;  // what it wrote after the lines read before
    int status = 0;                  // as waitpid gives it
  };
  // Reads the rest of its output and waits for it to end.
  Ended finish();

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

}  // namespace cv_testkit
