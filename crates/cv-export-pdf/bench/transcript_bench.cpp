// Renders transcripts that read like real chats (see synthetic_transcript.hpp)
// of 1,000, 10,000, 20,000 and 50,000 messages end to end (view model,
// compile, PDF), each in a process of its own (a single size in this one) so that its peak memory is its
// own, and prints pages, wall time, CPU time and peak resident memory.
// Afterwards it checks, through the text the engine laid out, that every
// message's header is in the document, in order.
//
//   cv_export_pdf_bench [--huge] [--out DIR] [SIZE...]
//   cv_export_pdf_bench --marks [COUNT...]
//   cv_export_pdf_bench --tex DIR [SIZE...]
//   cv_export_pdf_bench --phases [SIZE...]
//   cv_export_pdf_bench --budget MB PER_PAGE [SIZE...]
//
// --huge adds the 200,000-message transcript; --out writes each PDF to
// DIR/transcript-SIZE.pdf; sizes given replace the default list. --marks
// renders instead one message of "a", COUNT combining acute accents and
// " tail" (2,000, 10,000 and 50,000 by default): one grapheme cluster as long
// as a message can make it. --tex writes instead DIR/transcript-SIZE.tex, the
// same messages as a plain LaTeX document for pdflatex to compare with
// (pdflatex_series.sh): Latin text only, so characters outside Latin-1 become
// "?" and emoji are left out. --phases records the engine's timing scopes
// through the render and prints, for the main steps, how long they took
// from first start to last end, the time spent in them on all threads and
// on how many threads: where the render runs on one core and where on many.
// --budget fails a size whose render peaks above MB plus PER_PAGE for each
// of its pages (CTest runs it at 10,000 messages): peak memory, unlike time,
// is the same from run to run and machine to machine.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cv_export_pdf/build.hpp"
#include "cv_export_pdf/fonts.hpp"
#include "cv_export_pdf/glyphs.hpp"
#include "cv_export_pdf/transcript.hpp"
#include "cv_export_pdf/world.hpp"
#include "cv_testkit/archive_builder.hpp"
#include "embedded.hpp"
#include "lanyx/compile.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_timing/timing.hpp"
#include "synthetic_transcript.hpp"

namespace {

using namespace cv_export_pdf;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Text as compared: no white space and no bidirectional controls, which the
// engine keeps or drops at item boundaries as the line needs.
std::string squeezed(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\n' || c == '\t') continue;
    // U+2066..U+2069 (isolates), U+200E/U+200F (marks): E2 81 A6..A9, E2 80 8E/8F.
    if (c == 0xE2 && i + 2 < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[i + 1]), d = static_cast<unsigned char>(s[i + 2]);
      if ((b == 0x81 && d >= 0xA6 && d <= 0xA9) || (b == 0x80 && (d == 0x8E || d == 0x8F))) {
        i += 2;
        continue;
      }
    }
    out += char(c);
  }
  return out;
}

void collect_text(const lanyx_library::layout::Frame& frame, std::string& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v))
      collect_text(g->frame, out);
    else if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v))
      out += t->text.view();
  }
}

// Lays the transcript out once more and looks for each message header in the
// engine's own text; the number of headers not found in order.
size_t missing_headers(const cv_model::Archive& archive, const cv_model::ExportOptions& options, const PdfOptions& pdf,
                       size_t& headers) {
  const auto& fonts = fonts::LANYX_FONTS();
  auto built = build::build(archive, {}, options, pdf, glyphs::Preflight(glyphs::char_maps(fonts::COVERAGE())));
  std::vector<std::string> wanted;
  for (const auto& group : built.doc.groups)
    for (const auto& item : group.items)
      if (const auto* m = std::get_if<view::MessageView>(&item)) {
        std::string h;
        for (const auto& span : m->header)
          for (const auto& seg : span.g) h += seg.text;
        wanted.push_back(squeezed(h));
      }
  headers = wanted.size();
  std::string json = view::to_json(built.doc);
  std::vector<world::DataFile> files;
  files.emplace_back("/data.json", std::vector<uint8_t>(json.begin(), json.end()));
  auto w = world::TranscriptWorld::assemble(embedded::template_text(), std::move(files), *fonts);
  if (!w) {
    std::fprintf(stderr, "world: %s\n", w.error().c_str());
    return wanted.size();
  }
  // A one-off compile, as the render's: one that kept its caches would hold
  // more than the render did, and a heap profile of this program would show
  // the check's peak instead of the render's.
  auto compiled = lanyx::compile(*w, lanyx::default_stages(), lanyx::CacheUse::ThisCompile);
  if (!compiled.output) {
    std::fprintf(stderr, "the second layout failed\n");
    return wanted.size();
  }
  std::string text;
  for (const auto& page : (*compiled.output).pages()) collect_text(page.frame, text);
  text = squeezed(text);
  size_t at = 0, missing = 0;
  for (const auto& h : wanted) {
    size_t found = text.find(h, at);
    if (found == std::string::npos) {
      if (missing < 5) std::fprintf(stderr, "header not found: %s\n", h.c_str());
      ++missing;
      continue;
    }
    at = found + h.size();
  }
  return missing;
}

// LaTeX for one piece of text: its special characters escaped, what the
// base fonts cannot set replaced.
std::string tex(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    n = std::min(n, s.size() - i);
    if (n == 1) {
      switch (c) {
        case '\\':
          out += "\\textbackslash{}";
          break;
        case '{':
        case '}':
        case '$':
        case '&':
        case '#':
        case '_':
        case '%':
          out += '\\';
          out += char(c);
          break;
        case '^':
          out += "\\^{}";
          break;
        case '~':
          out += "\\~{}";
          break;
        case '<':
          out += "\\textless{}";
          break;
        case '>':
          out += "\\textgreater{}";
          break;
        case '\n':
          out += ' ';
          break;
        default:
          out += char(c);
      }
    } else {
      char32_t cp = n == 2   ? ((c & 0x1F) << 6) | (s[i + 1] & 0x3F)
                    : n == 3 ? ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)
                             : 0x10000;
      if (cp == 0x2026)
        out += "\\ldots{}";
      else if (cp == 0x2019 || cp == 0x2018)
        out += '\'';
      else if (cp == 0x201C || cp == 0x201D)
        out += '"';
      else if (cp == 0x2013 || cp == 0x2014 || cp == 0x2022 || cp == 0x00B7)
        out += "--";
      else if (cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7)
        out.append(s.substr(i, n));  // accented Latin letters: inputenc sets them
      else if (cp >= 0x0590 && cp <= 0x06FF)
        out += '?';
      else if (cp < 0x2000)
        out += ' ';
      // emoji, joiners, variation selectors and marks: nothing
    }
    i += n;
  }
  return out;
}

std::string tex(const glyphs::Segs& segs) {
  std::string out;
  for (const auto& seg : segs) out += tex(seg.text);
  return out;
}

std::string tex(const std::vector<view::Span>& spans) {
  std::string out;
  for (const auto& span : spans) out += tex(span.g);
  return out;
}

// The transcript as a LaTeX document: a title page, then per message its
// header in bold, the reply it answers, the body, its attachment lines,
// edits and reactions, and the day headings between.
int write_tex(int messages, const std::string& dir) {
  auto archive = synthetic::transcript(messages);
  cv_model::ExportOptions options;
  options.app_name = "Corvane";
  options.app_version = "1.0.0";
  PdfOptions pdf;
  pdf.export_id = "BENCH";
  auto built = build::build(archive, {}, options, pdf, glyphs::Preflight(glyphs::char_maps(fonts::COVERAGE())));
  std::string path = dir + "/transcript-" + std::to_string(messages) + ".tex";
  std::ofstream out(path, std::ios::binary);
  out << "\\documentclass[10pt]{article}\n\\usepackage[utf8]{inputenc}\n"
         "\\setlength{\\parindent}{0pt}\n\\setlength{\\parskip}{4pt}\n"
         "\\begin{document}\n\\title{"
      << tex(built.doc.cover.title) << "}\n\\date{" << tex(built.doc.cover.subtitle) << "}\n\\maketitle\n";
  for (const auto& group : built.doc.groups) {
    if (group.heading) out << "\\section*{" << tex(group.heading->name) << "}\n" << tex(group.heading->line) << "\n\n";
    for (const auto& item : group.items) {
      if (const auto* day = std::get_if<view::DayItem>(&item)) {
        out << "\\begin{center}\\textbf{" << tex(day->label) << "}\\end{center}\n";
      } else if (const auto* e = std::get_if<view::EventItem>(&item)) {
        out << "{\\small\\itshape " << tex(e->time) << " " << tex(e->text) << "}\n\n";
      } else if (const auto* m = std::get_if<view::MessageView>(&item)) {
        out << "\\textbf{" << tex(m->header) << "} {\\small " << tex(m->meta) << "}\\\\\n";
        if (m->reply) {
          out << "{\\small " << tex(m->reply->head);
          if (m->reply->quote) out << " \\emph{" << tex(*m->reply->quote) << "}";
          out << "}\\\\\n";
        }
        out << tex(m->body);
        for (const auto& a : m->attachments)
          if (const auto* line = std::get_if<view::LineAttachment>(&a))
            out << "\\\\\n{\\small " << tex(line->text) << "}";
        if (m->edits) {
          out << "\\\\\n{\\small " << tex(m->edits->head);
          for (const auto& r : m->edits->revisions) out << "\\\\\n" << tex(r);
          out << "}";
        }
        if (m->unsent) out << "\\\\\n{\\small " << tex(*m->unsent) << "}";
        for (const auto& r : m->reactions) out << "\\\\\n{\\small " << tex(r.line) << "}";
        out << "\n\n";
      }
    }
  }
  out << "\\end{document}\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}

// The main steps of the recorded render: span from first start to last end,
// time summed over all threads (outermost scopes only), threads seen.
void print_phases() {
  struct Step {
    double first = 1e300, last = 0, busy = 0;
    std::set<uint64_t> threads;
  };
  const char* names[] = {
      "eval",     "iter (1)", "iter (2)",         "iter (3)",         "iter (4)", "iter (5)",         "realize",
      "page run", "prefill",  "introspect pages", "check stabilized", "pdf",      "convert document", "finish export"};
  std::map<std::string, Step> steps;
  for (const char* n : names) steps[n];
  // Per thread, the open scopes of each name, so that nested ones count once.
  std::map<std::pair<uint64_t, std::string>, std::vector<double>> open;
  for (const auto& e : lanyx_timing::recorded_events()) {
    auto it = steps.find(e.name);
    if (it == steps.end()) continue;
    double t = double(e.seconds) + double(e.nanoseconds) / 1e9;
    auto& stack = open[{e.thread_id, e.name}];
    if (e.kind == lanyx_timing::EventKind::Start) {
      stack.push_back(t);
      it->second.first = std::min(it->second.first, t);
      it->second.threads.insert(e.thread_id);
    } else if (!stack.empty()) {
      double start = stack.back();
      stack.pop_back();
      if (stack.empty()) it->second.busy += t - start;
      it->second.last = std::max(it->second.last, t);
    }
  }
  double origin = 1e300;
  for (const auto& [name, step] : steps) origin = std::min(origin, step.first);
  for (const char* n : names) {
    const Step& step = steps[n];
    if (step.threads.empty()) continue;
    std::printf("  %-18s from %6.2f s to %6.2f s  busy %7.2f s on %zu threads\n", n, step.first - origin,
                step.last - origin, step.busy, step.threads.size());
  }
}

// The most a render may peak at, in MB: a base and so much a page.
struct Budget {
  double base = 0;
  double per_page = 0;
};

int run_one(int messages, const std::string& out_dir, bool phases, std::optional<Budget> budget) {
  auto archive = synthetic::transcript(messages);
  cv_model::ExportOptions options;
  options.app_name = "Corvane";
  options.app_version = "1.0.0";
  PdfOptions pdf;
  pdf.export_id = "BENCH";
  pdf.thumbnail_size = 144;

  double wall = 0, cpu = 0, peak_mb = 0;
  uint64_t pages = 0, reactions = 0;
  size_t reaction_warnings = 0;
  {
    double cpu0 = cpu_seconds();
    auto wall0 = std::chrono::steady_clock::now();
    lanyx_timing::ENABLED.store(phases);
    auto rendered = render_transcript(archive, {}, options, pdf);
    lanyx_timing::ENABLED.store(false);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu = cpu_seconds() - cpu0;
    if (!rendered) {
      std::fprintf(stderr, "%d messages: %s\n", messages, rendered.error().display().c_str());
      return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    peak_mb = double(usage.ru_maxrss) / 1024.0;
    for (const auto& w : rendered->report.warnings)
      if (w.find("reaction row") != std::string::npos) ++reaction_warnings;
    if (!out_dir.empty()) {
      std::string path = out_dir + "/transcript-" + std::to_string(messages) + ".pdf";
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(rendered->pdf.data()), std::streamsize(rendered->pdf.size()));
    }
    pages = rendered->report.pages;
    reactions = rendered->report.counts.reactions_exported;
  }

  size_t headers = 0;
  size_t missing = missing_headers(archive, options, pdf, headers);
  std::printf(
      "%8d messages  %6llu pages  wall %8.2f s  cpu %8.2f s  peak %8.1f MB  reactions %llu  "
      "warnings %zu  headers %zu/%zu\n",
      messages, static_cast<unsigned long long>(pages), wall, cpu, peak_mb, static_cast<unsigned long long>(reactions),
      reaction_warnings, headers - missing, headers);
  if (phases) print_phases();
  bool within = true;
  if (budget) {
    double allowed = budget->base + budget->per_page * double(pages);
    within = peak_mb <= allowed;
    std::printf("%8d messages  peak %.1f MB %s the budget of %.1f MB (%.1f MB and %.2f MB a page)\n", messages,
                peak_mb, within ? "within" : "PAST", allowed, budget->base, budget->per_page);
  }
  std::fflush(stdout);
  return missing == 0 && reaction_warnings == 0 && within ? 0 : 1;
}

// One message holding a single cluster of `marks` combining marks.
int run_marks(int marks) {
  cv_testkit::ArchiveBuilder b;
  b.handle(1, "+15550001", "Ann");
  auto& c = b.conversation(10, {}, {1});
  c.service_name = "iMessage";
  c.message_count = 1;
  auto at = cv_testkit::utc(2024, 1, 1, 8);
  std::string text = "a";
  for (int i = 0; i < marks; ++i) text += "\xCC\x81";
  text += " tail";
  b.message(1000, 10, at, text).guid = "m1000";
  b.base().source.snapshot_taken_at = at;
  auto archive = b.build();
  cv_model::ExportOptions options;
  options.app_name = "Corvane";
  options.app_version = "1.0.0";
  PdfOptions pdf;
  pdf.export_id = "BENCH";
  double cpu0 = cpu_seconds();
  auto wall0 = std::chrono::steady_clock::now();
  auto rendered = render_transcript(archive, {}, options, pdf);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  double cpu = cpu_seconds() - cpu0;
  if (!rendered) {
    std::fprintf(stderr, "%d marks: %s\n", marks, rendered.error().display().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%8d marks  wall %8.3f s  cpu %8.3f s  peak %8.1f MB\n", marks, wall, cpu,
              double(usage.ru_maxrss) / 1024.0);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  bool huge = false, marks = false, phases = false;
  std::optional<Budget> budget;
  std::string out_dir, tex_dir;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--huge"))
      huge = true;
    else if (!std::strcmp(argv[i], "--tex") && i + 1 < argc)
      tex_dir = argv[++i];
    else if (!std::strcmp(argv[i], "--marks"))
      marks = true;
    else if (!std::strcmp(argv[i], "--phases"))
      phases = true;
    else if (!std::strcmp(argv[i], "--budget") && i + 2 < argc && std::atof(argv[i + 1]) > 0 &&
             std::atof(argv[i + 2]) >= 0) {
      budget = Budget{std::atof(argv[i + 1]), std::atof(argv[i + 2])};
      i += 2;
    }
    else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
      out_dir = argv[++i];
    else if (argv[i][0] != '-' && std::atoi(argv[i]) > 0)
      sizes.push_back(std::atoi(argv[i]));
    else {
      bool help = !std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h");
      std::fputs("usage: cv_export_pdf_bench [--huge] [--marks] [--phases] [--out DIR] "
                 "[--tex DIR] [--budget MB PER_PAGE] [SIZE...]\n",
                 help ? stdout : stderr);
      return help ? 0 : 2;
    }
  }
  if (sizes.empty()) sizes = marks ? std::vector<int>{2000, 10000, 50000} : std::vector<int>{1000, 10000, 20000, 50000};
  if (huge && !marks) sizes.push_back(200000);
  if (!tex_dir.empty()) {
    int failed = 0;
    for (int n : sizes)
      if (n > 0) failed += write_tex(n, tex_dir);
    return failed ? 1 : 0;
  }
  std::printf("%ld CPUs online\n", sysconf(_SC_NPROCESSORS_ONLN));
  std::fflush(stdout);  // not printed again by each child
  // One size needs no process of its own, and a heap profiler that follows
  // no forks sees the render.
  if (sizes.size() == 1 && sizes[0] > 0) return marks ? run_marks(sizes[0]) : run_one(sizes[0], out_dir, phases, budget);
  int failed = 0;
  for (int n : sizes) {
    if (n <= 0) continue;
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) _exit(marks ? run_marks(n) : run_one(n, out_dir, phases, budget));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%d messages: failed\n", n);
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
