// Prints, for every embedded hyphenation language, how long the first
// hyphenation of a word takes in this process (the dictionary is built on
// first use), beside how long libhyphen takes to load the pattern file the
// dictionary was compiled from. Run by hand; never part of the tests.
#include <hyphen.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "hyphen_sources.hpp"
#include "inline_impl.hpp"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::puts("usage: lanyx_hyphen_first_use_bench");
    return 0;
  }
  if (argc != 1) {
    std::fputs("usage: lanyx_hyphen_first_use_bench\n", stderr);
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("%-4s %16s %20s\n", "lang", "first use (ms)", "libhyphen load (ms)");
  double worst = 0;
  for (const HyphenSource& source : kHyphenSources) {
    lanyx_library::text::Lang lang;
    lang.code = {uint8_t(source.code[0]), uint8_t(source.code[1]), ' '};
    lang.len = 2;
    // Words outside a dictionary's charset get no points, but the first
    // call builds the dictionary all the same.
    auto start = Clock::now();
    auto points = lanyx_layout::inline_::hyphenate_word(lang, "Silbentrennungsmuster");
    double first = ms(Clock::now() - start);
    start = Clock::now();
    HyphenDict* dict = hnj_hyphen_load(source.path);
    double load = ms(Clock::now() - start);
    hnj_hyphen_free(dict);
    std::printf("%-4s %16.2f %20.2f   (%zu points)\n", source.code, first, load, points.size());
    if (first > worst) worst = first;
  }
  std::printf("slowest first use: %.2f ms\n", worst);
  return 0;
}
