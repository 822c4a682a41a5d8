#include "cv_export_pdf/render.hpp"

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <thread>

#include "cv_export_pdf/fonts.hpp"
#include "cv_export_pdf/world.hpp"
#include "embedded.hpp"
#include "lanyx/compile.hpp"
#include "lanyx_pdf/paged.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"

namespace cv_export_pdf {

namespace {

lanyx_base::Unexpected<lanyx_base::Error> error(std::string message) { return {lanyx_base::Error(std::move(message))}; }

std::string trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

struct Guarded {
  std::vector<uint8_t> pdf;
  uint64_t pages = 0;
  std::vector<std::string> warnings;
};

using Compiled = std::optional<lanyx::Warned<lanyx::PagedDocument>>;

// What a render leaves behind (the laid-out document of a long transcript
// holds hundreds of thousands of frames) is taken apart on a thread of its
// own, so that the transcript is handed back without waiting for that. The
// next render, and the program's end, wait for it first: renders never
// overlap their cleanup, and nothing is freed after the fonts it uses.
class Leftovers {
 public:
  static Leftovers& instance() {
    static Leftovers leftovers;
    return leftovers;
  }
  void wait() {
    std::lock_guard guard(lock_);
    if (thread_.joinable()) thread_.join();
  }
  void free_later(std::shared_ptr<void> garbage) {
    std::lock_guard guard(lock_);
    if (thread_.joinable()) thread_.join();
    try {
      thread_ = std::thread([g = std::move(garbage)]() mutable { g.reset(); });
    } catch (const std::system_error&) {
      // Without a thread the caller frees it when `garbage` goes.
    }
  }
  ~Leftovers() { wait(); }

 private:
  std::mutex lock_;
  std::thread thread_;
};

cv_core::Result<Guarded> compile_and_export(const world::TranscriptWorld& world, const cv_model::ExportOptions& options,
                                            const PdfOptions& pdf_options, Compiled& compiled) {
  // The pool's workers the compile starts are all the export uses: none
  // starts once the document holds its memory.
  lanyx::ReadyPool pool;
  {
    auto timing = lanyx_timing::scope("compile");
    // No later compile reuses this one's caches: they are dropped below.
    compiled.emplace(lanyx::compile(world, lanyx::default_stages(), lanyx::CacheUse::ThisCompile));
  }
  Guarded out;
  for (const auto& warning : compiled->warnings) out.warnings.push_back("lanyx: " + world.describe({warning}));
  if (!compiled->output) {
    auto errors = lanyx::deduplicate(compiled->output.error());
    return error("lanyx could not lay out the transcript: " + world.describe(errors));
  }
  lanyx::PagedDocument& document = *compiled->output;
  // The document owns its pages; the layouts cached on the way to it serve no
  // later step of this render, and dropping them now keeps them from adding
  // up with the export's own memory. They are freed while the export runs.
  lanyx_utils::memo::evict_in_background(0);
  out.pages = document.pages().size();
  // The export takes the pages over and frees each once it is written.
  auto pdf = lanyx_pdf::pdf(std::move(document), engine_pdf_options(options, pdf_options));
  if (!pdf) return error("PDF export failed: " + world.describe(pdf.error()));
  out.pdf = std::move(*pdf);
  return out;
}

}  // namespace

lanyx_pdf::PdfOptions engine_pdf_options(const cv_model::ExportOptions& options, const PdfOptions& pdf_options) {
  lanyx_pdf::PdfOptions o;
  std::string id = trim(pdf_options.export_id);
  if (!id.empty()) o.ident = "corvane-export-" + id;
  o.creator.kind = lanyx_pdf::Creator::Kind::Custom;
  o.creator.text = options.app_name + " " + options.app_version;
  o.standards.pdf_ua = false;
  o.standards.pdf_a.reset();
  o.standards.version = lanyx_pdf::PdfVersion::Pdf17;
  o.tagged = true;
  o.document_root = true;
  o.pretty = false;
  return o;
}

cv_core::Result<Rendered> render_view(BuiltView view, const cv_model::ExportOptions& options,
                                      const PdfOptions& pdf_options) {
  return render_view(std::move(view), options, pdf_options, embedded::template_text());
}

cv_core::Result<Rendered> render_view(BuiltView view, const cv_model::ExportOptions& options,
                                      const PdfOptions& pdf_options, std::string_view template_text) {
  const auto& fonts = fonts::LANYX_FONTS();
  Leftovers::instance().wait();
  if (!fonts) return error(fmt::format("bundled font {} could not be parsed", fonts.error()));

  std::vector<world::DataFile> files;
  files.reserve(view.previews.size() + 1);
  for (auto& preview : view.previews) files.emplace_back(std::move(preview.path), std::move(preview.bytes));
  // The data file always comes last.
  files.emplace_back("/data.json", std::vector<uint8_t>(view.json.begin(), view.json.end()));
  std::string().swap(view.json);
  // On the heap from the start: the cleanup thread takes it as it is.
  auto world = std::make_shared<cv_core::Result<world::TranscriptWorld, std::string>>(
      world::TranscriptWorld::assemble(template_text, std::move(files), *fonts));
  if (!*world) return error(world->error());

  std::optional<cv_core::Result<Guarded>> guarded;
  auto compiled = std::make_shared<Compiled>();
  try {
    guarded.emplace(compile_and_export(**world, options, pdf_options, *compiled));
  } catch (...) {
    // The compile has its own fault boundary; this one covers the export.
  }
  // No memoised layout outlives the render, whatever its outcome. Dropping
  // them takes memory of its own (the lists of what goes), which a render
  // that ran out may not find; what is left then goes before the world.
  bool evicted = false;
  try {
    lanyx_utils::memo::evict(0);
    evicted = true;
  } catch (...) {
  }
  // Members go in reverse order: the document first, then the world its
  // sources and fonts came from.
  struct Garbage {
    std::shared_ptr<cv_core::Result<world::TranscriptWorld, std::string>> world;
    std::shared_ptr<Compiled> compiled;
    bool evict_first = false;
    ~Garbage() {
      if (!evict_first) return;
      try {
        lanyx_utils::memo::evict(0);
      } catch (...) {
      }
    }
  };
  auto garbage = std::make_shared<Garbage>();
  garbage->evict_first = !evicted;
  garbage->world = std::move(world);
  garbage->compiled = std::move(compiled);
  Leftovers::instance().free_later(std::move(garbage));
  if (!guarded) return error("the PDF engine panicked while rendering this transcript");
  if (!*guarded) return lanyx_base::Unexpected<lanyx_base::Error>{guarded->error()};

  Rendered rendered;
  rendered.pdf = std::move((*guarded)->pdf);
  rendered.report.missing_glyphs = std::move(view.missing_glyphs);
  rendered.report.warnings = std::move(view.warnings);
  for (auto& w : (*guarded)->warnings) rendered.report.warnings.push_back(std::move(w));
  rendered.report.counts = std::move(view.counts);
  rendered.report.pages = (*guarded)->pages;
  return rendered;
}

}  // namespace cv_export_pdf
