/*
 * Runs a program with its standard output on a pipe that the parent reads line by line. The
 * constructor spawns it, and finish reads the remaining output, reaps the child and sets pid_ to
 * -1. After that, kill and the destructor do nothing.
 */
#include "cv_testkit/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace cv_testkit {

ChildProcess::ChildProcess(std::vector<std::string> args) {
  if (args.empty()) throw std::invalid_argument("ChildProcess: no program");
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The program must be given as a path, since posix_spawn does not search PATH.
  int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    pid_ = -1;
    throw std::runtime_error("posix_spawn " + args[0]);
  }
  out_ = ::fdopen(out[0], "r");
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    finish();
  }
}

std::string ChildProcess::line() {
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t n = ::getline(&buf, &cap, out_);
  std::string text = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  std::free(buf);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void ChildProcess::kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// Reads before waiting: a child blocked on a full pipe would never exit, and waitpid would not
// return.
ChildProcess::Ended ChildProcess::finish() {
  Ended ended;
  for (std::string l = line(); !l.empty(); l = line()) ended.lines.push_back(l);
  ::fclose(out_);
  out_ = nullptr;
  ::waitpid(pid_, &ended.status, 0);
  pid_ = -1;
  return ended;
}

}  // namespace cv_testkit
