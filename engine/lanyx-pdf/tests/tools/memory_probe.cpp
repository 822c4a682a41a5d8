// For the tests of running out of memory: compiles a document and exports
// it to PDF with the address space limited, from the start of one step, to
// what the process holds then and a given number of megabytes more. Prints
// the step that failed and its errors ("compile: message | hint"), or
// "exported", the size and the pool's workers it had beside the calling
// thread; exits 1 after an error, 0 after an export.
//
//   lanyx_memory_probe compile|export MEGABYTES FILE.lnx
//
// With LANYX_PROBE_THREAD_DELAY_MS in its environment, every thread the
// process starts starts that many milliseconds late: the pool's workers, which
// start one another, arrive as late as on a heavily loaded machine.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "lanyx/compile.hpp"
#include "lanyx_pdf/paged.hpp"
#include "lanyx_testing/test_world.hpp"

namespace {

constexpr const char* kUsage = "usage: lanyx_memory_probe compile|export MEGABYTES FILE.lnx\n";

[[noreturn]] void usage() {
  std::fputs(kUsage, stderr);
  std::exit(2);
}

// The address space the process has mapped, in bytes, or 0.
size_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return size_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
  }
  return 0;
}

bool limit(size_t megabytes) {
  size_t now = mapped_bytes();
  if (now == 0) return false;
  rlimit r{};
  r.rlim_cur = r.rlim_max = rlim_t(now + (megabytes << 20));
  return setrlimit(RLIMIT_AS, &r) == 0;
}

template <class Diagnostics>
int failed(const char* step, const Diagnostics& errors) {
  for (const auto& d : errors) {
    std::string line = std::string(step) + ": " + d.message;
    for (const auto& h : d.hints) line += " | " + h.v;
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
  return 1;
}

}  // namespace

// The program's definition, which the dynamic linker binds the pool's calls
// to as well as the program's own.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  static const long delay_ms = [] {
    const char* text = std::getenv("LANYX_PROBE_THREAD_DELAY_MS");
    return text ? std::strtol(text, nullptr, 10) : 0L;
  }();
  if (!next) return EAGAIN;
  if (delay_ms > 0) {
    timespec pause{delay_ms / 1000, (delay_ms % 1000) * 1000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return next(thread, attr, start, arg);
}

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4) usage();
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-') usage();
  std::string_view step = argv[1];
  if (step != "compile" && step != "export") usage();
  char* end = nullptr;
  size_t megabytes = std::strtoull(argv[2], &end, 10);
  if (*end || megabytes == 0) usage();
  std::ifstream in(argv[3]);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 2;
  }
  std::stringstream source;
  source << in.rdbuf();

  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  world.add_source("/main.lnx", source.str());
  if (step == "compile" && !limit(megabytes)) return 3;
  // The pool is readied once for the compile and the export, as a caller
  // that exports does.
  lanyx::ReadyPool pool;
  auto doc = lanyx::compile(world);
  if (!doc.output) return failed("compile", doc.output.error());
  if (step == "export" && !limit(megabytes)) return 3;
  lanyx_pdf::PdfOptions options;
  auto pdf = lanyx_pdf::pdf(*doc.output, options);
  if (!pdf) return failed("export", pdf.error());
  std::printf("exported %zu bytes, %zu workers\n", pdf->size(), pool.workers());
  return 0;
}
