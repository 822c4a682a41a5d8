// Compiles and exports a generated document of 2,000 inline and 500
// numbered display equations (every math construct, with varied letters and
// indices, about 100 A4 pages) set in New Computer Modern Math, and writes
// the same document as a LaTeX file for lualatex to compare with. Prints the
// wall time and the peak resident memory of the first (cold) compile and
// export, then of a recompile with warm caches. A plain program, since cold
// happens once a process.
//
// Usage: lanyx_equation_bench [output folder (default: the working one)]
// It writes equations.tex and equations-lanyx.pdf there.
#include <tbb/global_control.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx/compile.hpp"
#include "lanyx_pdf/paged.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/peak_memory.hpp"

namespace {

constexpr int kDisplay = 500;
constexpr int kInlinePerDisplay = 4;
constexpr const char* kMathFonts = LANYX_MATH_FONT_CACHE;

// One formula in both notations.
struct Formula {
  std::string lanyx, latex;
};

const char* const kLetters[] = {"a", "b", "c", "x", "y", "z", "u", "v", "w", "p", "q", "r", "s", "t"};

// Formula `n` of the construct `n % 12`, with letters and an index that vary
// with `n`; multiline formulas only for display equations.
Formula formula(int n, bool display) {
  std::string l = kLetters[n % 14], m = kLetters[(n / 3 + 5) % 14], k = kLetters[(n / 7 + 9) % 14];
  std::string i = std::to_string(n % 97 + 1);
  int construct = n % (display ? 12 : 11);
  switch (construct) {
    case 0:
      return {"frac(" + l + " + " + i + ", " + m + ")", "\\frac{" + l + " + " + i + "}{" + m + "}"};
    case 1:
      return {l + "_(" + m + "_" + i + ")^(" + k + "^2)", l + "_{" + m + "_{" + i + "}}^{" + k + "^{2}}"};
    case 2:
      return {"root(3, " + l + " + " + i + ")", "\\sqrt[3]{" + l + " + " + i + "}"};
    case 3:
      return {"sum_(" + k + " = 0)^" + i + " " + l + "_" + k,
              "\\sum_{" + k + " = 0}^{" + i + "} " + l + "_{" + k + "}"};
    case 4:
      return {"lr(( frac(" + l + ", " + m + " + " + i + ") ))",
              "\\left( \\frac{" + l + "}{" + m + " + " + i + "} \\right)"};
    case 5:
      return {"mat(" + l + ", " + i + "; " + m + ", " + k + "; augment: #1)",
              "\\left(\\begin{array}{c|c} " + l + " & " + i + " \\\\ " + m + " & " + k + " \\end{array}\\right)"};
    case 6:
      return {"cases(" + l + " &\"if \" " + m + " > " + i + ", 0 &\"else\")",
              "\\begin{cases} " + l + " & \\text{if } " + m + " > " + i + " \\\\ 0 & \\text{else} \\end{cases}"};
    case 7:
      return {"hat(" + l + ") + tilde(" + m + ")", "\\hat{" + l + "} + \\tilde{" + m + "}"};
    case 8:
      return {"overbrace(" + l + " + " + m + ", " + i + ")", "\\overbrace{" + l + " + " + m + "}^{" + i + "}"};
    case 9:
      return {l + "'(" + m + ") + " + k + "''", l + "'(" + m + ") + " + k + "''"};
    case 10:
      return {"cancel(" + l + " + " + i + ")", "\\cancel{" + l + " + " + i + "}"};
    default:
      return {l + " &= " + m + " + " + i + " \\\n  &= " + k,
              "\\begin{aligned} " + l + " &= " + m + " + " + i + " \\\\ &= " + k + " \\end{aligned}"};
  }
}

const char* const kWords[] = {"consider", "the",   "value", "where",   "holds",    "so",   "that",  "follows",
                              "from",     "above", "with",  "bound",   "given",    "each", "term",  "and",
                              "thus",     "we",    "find",  "clearly", "estimate", "for",  "every", "case"};

std::string words(int seed, int count) {
  std::string out;
  for (int w = 0; w < count; ++w) out += std::string(w ? " " : "") + kWords[(seed * 5 + w * 7) % 24];
  return out;
}

struct Sources {
  std::string lanyx, latex;
};

Sources sources() {
  Sources s;
  s.lanyx =
      "#set page(paper: \"a4\", margin: 2.5cm)\n"
      "#set text(font: \"New Computer Modern\", size: 11pt)\n"
      "#set par(justify: true)\n"
      "#set math.equation(numbering: \"(1)\")\n"
      "#show math.equation: set text(font: \"New Computer Modern Math\")\n\n";
  s.latex = std::string(
                "\\documentclass[11pt,a4paper]{article}\n"
                "\\usepackage[margin=2.5cm]{geometry}\n"
                "\\usepackage{amsmath}\n"
                "\\usepackage{cancel}\n"
                "\\usepackage{unicode-math}\n"
                "\\setmainfont{NewCM10-Book.otf}[Path=") +
            kMathFonts + "/]\n\\setmathfont{NewCMMath-Book.otf}[Path=" + kMathFonts +
            "/]\n"
            "\\begin{document}\n\n";
  int inline_n = 0;
  for (int d = 0; d < kDisplay; ++d) {
    std::string lanyx_par, latex_par;
    for (int k = 0; k < kInlinePerDisplay; ++k, ++inline_n) {
      Formula f = formula(inline_n, false);
      std::string text = words(inline_n, 12 + inline_n % 5);
      lanyx_par += text + " $" + f.lanyx + "$ ";
      latex_par += text + " $" + f.latex + "$ ";
    }
    std::string tail = words(d, 24) + ".";
    Formula f = formula(d, true);
    s.lanyx += lanyx_par + tail + "\n$ " + f.lanyx + " $\n\n";
    s.latex += latex_par + tail + "\n\\begin{equation}\n" + f.latex + "\n\\end{equation}\n\n";
  }
  s.latex += "\\end{document}\n";
  return s;
}

// One compile and export; false (with a message) when either failed.
bool run(const lanyx_testing::TestWorld& world, const char* what, std::vector<uint8_t>* bytes) {
  auto start = std::chrono::steady_clock::now();
  auto compiled = lanyx::compile(world);
  if (!compiled.output) {
    std::fprintf(stderr, "the document did not compile: %s\n", compiled.output.error().front().message.c_str());
    return false;
  }
  auto compile_done = std::chrono::steady_clock::now();
  auto exported = lanyx_pdf::pdf(*compiled.output, lanyx_pdf::PdfOptions{});
  if (!exported.ok()) {
    std::fprintf(stderr, "the document did not export: %s\n", exported.error().front().message.c_str());
    return false;
  }
  auto end = std::chrono::steady_clock::now();
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  std::printf("%-5s %8.1f ms (compile %.1f ms, export %.1f ms), %zu pages, %zu warnings, peak %.1f MiB\n", what,
              ms(start, end), ms(start, compile_done), ms(compile_done, end), compiled.output->pages().size(),
              compiled.warnings.size(), lanyx_utils::peak_rss_mib());
  *bytes = std::move(exported).value();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    bool help = std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h";
    std::fputs("usage: lanyx_equation_bench [OUT_DIR]\n", help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::string folder = argc > 1 ? argv[1] : ".";
  // The targets are set for an eight-core machine.
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 8);
  Sources s = sources();
  std::ofstream(folder + "/equations.tex") << s.latex;

  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  world.add_font_path(std::string(kMathFonts) + "/NewCM10-Book.otf");
  world.add_font_path(std::string(kMathFonts) + "/NewCMMath-Book.otf");
  world.add_source("/main.lnx", s.lanyx);
  std::vector<uint8_t> bytes;
  if (!run(world, "cold", &bytes)) return 1;
  if (!run(world, "warm", &bytes)) return 1;
  std::ofstream(folder + "/equations-lanyx.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return 0;
}
