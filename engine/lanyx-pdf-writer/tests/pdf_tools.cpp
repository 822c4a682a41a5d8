#include "pdf_tools.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace pdf_tools {

std::string write_temp(const std::vector<uint8_t>& bytes, const std::string& suffix) {
  static std::atomic<int> counter{0};
  std::string path =
      "/tmp/lanyx-pdf-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + suffix;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

Run run(const std::string& command) {
  Run r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

Run run_on(const std::vector<uint8_t>& bytes, const std::string& cmd, const std::string& tail) {
  std::string path = write_temp(bytes);
  Run r = run(cmd + " '" + path + "'" + tail);
  std::remove(path.c_str());
  return r;
}

namespace {
Run on_file(const std::vector<uint8_t>& bytes, const std::string& cmd,
            const std::string& tail = "") {
  return run_on(bytes, cmd, tail);
}
}  // namespace

Run qpdf_check(const std::vector<uint8_t>& bytes) { return on_file(bytes, "qpdf --check"); }
std::string pdftotext(const std::vector<uint8_t>& bytes) {
  return on_file(bytes, "pdftotext -enc UTF-8", " -").out;
}
std::string pdffonts(const std::vector<uint8_t>& bytes) { return on_file(bytes, "pdffonts").out; }
std::string struct_text(const std::vector<uint8_t>& bytes) {
  return on_file(bytes, "pdfinfo -struct-text").out;
}
std::string qdf(const std::vector<uint8_t>& bytes) {
  return on_file(bytes, "qpdf --qdf --object-streams=disable", " -").out;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace pdf_tools
