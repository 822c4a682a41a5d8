// The compile pipeline: one evaluation, then up to five layouts until the
// introspection answers layout relied on hold on the document it made.
#include "lanyx/compile.hpp"

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <unordered_set>

#include "lanyx_eval/eval.hpp"
#include "lanyx_layout/introspect.hpp"
#include "lanyx_layout/pages.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/introspection/convergence.hpp"
#include "lanyx_library/introspection/introspector.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/memo.hpp"
#include "lanyx_utils/panic.hpp"
#include "lanyx_utils/stack.hpp"

namespace lanyx {

using diag::Diagnostics;
using diag::FileError;
using diag::SourceDiagnostic;
using lanyx_library::Route;
using lanyx_library::TrackedSink;
using lanyx_library::TrackedTraced;
using lanyx_library::TrackedWorld;
using lanyx_library::introspection::EmptyIntrospector;
using lanyx_library::introspection::Introspector;
using lanyx_library::introspection::IntrospectorCall;
using lanyx_syntax::FileId;
namespace fnd = lanyx_library::foundations;

namespace {

constexpr size_t kMaxAttempts = 5;
constexpr const char* kAttemptNames[kMaxAttempts] = {"iter (1)", "iter (2)", "iter (3)", "iter (4)", "iter (5)"};
std::atomic<size_t> introspectors_made_again{0};

}  // namespace

namespace {
Diagnostics analyze(TrackedWorld world, std::span<const Introspector* const> introspectors,
                    const std::vector<Sink::Record>& records) {
  return lanyx_library::introspection::analyze(world, introspectors, records);
}
}  // namespace

const Stages& default_stages() {
  static const Stages stages{
      .eval = &lanyx_eval::eval, .layout_document = &lanyx_layout::pages::layout_document, .analyze = &analyze};
  return stages;
}

Diagnostics deduplicate(Diagnostics diagnostics) {
  std::unordered_set<lanyx_utils::u128, lanyx_utils::U128Hash> seen;
  std::erase_if(diagnostics,
                [&](const SourceDiagnostic& d) { return !seen.insert(lanyx_library::warning_key(d)).second; });
  return diagnostics;
}

Diagnostics hint_invalid_main_file(TrackedWorld world, const FileError& error, FileId main) {
  SourceDiagnostic d = SourceDiagnostic::error(lanyx_syntax::Span::detached(), error.display());
  if (error.kind != FileError::Kind::InvalidUtf8) return {std::move(d)};
  const lanyx_syntax::RootedPath& path = main.path();
  auto ext = path.path.extension();
  if (ext && *ext == "lnx") return {std::move(d)};
  if (!ext)
    d.hint("a file without an extension is not usually a Lanyx file");
  else
    d.hint(fmt::format("a file with the `.{}` extension is not usually a Lanyx file", *ext));
  auto sibling = FileId::make(lanyx_syntax::RootedPath(path.root, path.path.with_extension("lnx")));
  if (sibling && lanyx_library::world_source(world, *sibling))
    d.hint("check if you meant to use the `.lnx` extension instead");
  return {std::move(d)};
}

namespace {

// The characters drawn as missing-glyph boxes, by the font whose box shows
// them: one warning for each font, with their number and the first few.
void warn_missing_glyphs(const PagedDocument& doc, TrackedSink sink) {
  namespace lay = lanyx_library::layout;
  namespace txt = lanyx_library::text;
  struct Missing {
    txt::FontInstance font;
    size_t count = 0;
    std::vector<std::string> first;
    lanyx_syntax::Span span = lanyx_syntax::Span::detached();
  };
  std::vector<Missing> fonts;
  std::function<void(const lay::Frame&)> walk = [&](const lay::Frame& frame) {
    for (const auto& [pos, item] : frame.items()) {
      (void)pos;
      if (const auto* g = std::get_if<lay::GroupItem>(&item.v)) {
        walk(g->frame);
        continue;
      }
      const auto* t = std::get_if<txt::TextItem>(&item.v);
      if (!t) continue;
      for (const auto& glyph : t->glyphs) {
        if (glyph.id != 0 || glyph.range_end <= glyph.range_start || glyph.range_end > t->text.size()) continue;
        Missing* m = nullptr;
        for (auto& f : fonts)
          if (f.font == t->font) m = &f;
        if (!m) {
          m = &fonts.emplace_back(Missing{t->font, 0, {}, glyph.span});
        }
        ++m->count;
        std::string c(t->text.view().substr(glyph.range_start, glyph.range_end - glyph.range_start));
        if (m->first.size() < 5 && std::find(m->first.begin(), m->first.end(), c) == m->first.end())
          m->first.push_back(std::move(c));
      }
    }
  };
  for (const auto& page : doc.pages()) walk(page.frame);
  for (const auto& m : fonts) {
    std::string list;
    for (const auto& c : m.first) {
      if (!list.empty()) list += ", ";
      list += c;
      list += " (";
      bool first_cp = true;
      for (size_t i = 0; i < c.size();) {
        unsigned char b = static_cast<unsigned char>(c[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        char32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
        for (size_t k = 1; k < n && i + k < c.size(); ++k)
          cp = (cp << 6) | (static_cast<unsigned char>(c[i + k]) & 0x3F);
        list += fmt::format("{}U+{:04X}", first_cp ? "" : " ", uint32_t(cp));
        first_cp = false;
        i += n;
      }
      list += ")";
    }
    if (m.count > m.first.size()) list += ", …";
    std::string what = m.count == 1 ? "1 character could not" : fmt::format("{} characters could not", m.count);
    lanyx_library::sink_warn(sink, SourceDiagnostic::warning(m.span, what + " be shown in any font: " + list));
  }
}

// Starts every worker of the pool before the document asks for memory. The
// pool starts its workers one from another, on their own threads, where a
// worker that cannot start (no memory left for its stack) throws past every
// fault boundary and ends the process. Started here, while the compile holds
// nothing yet, the workers its layout and the export use are running
// already, and they stay while the calling thread uses the pool. Each task
// waits a little for the others, so that every worker is asked for, but not
// long for a pool busy elsewhere.
void start_pool_workers() {
  const size_t workers = size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
  if (workers <= 1) return;
  std::atomic<size_t> arrived{0};
  tbb::parallel_for(
      size_t(0), workers,
      [&](size_t) {
        arrived.fetch_add(1, std::memory_order_relaxed);
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (arrived.load(std::memory_order_relaxed) < workers && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
      },
      tbb::simple_partitioner());
}

}  // namespace

diag::SourceResult<PagedDocument> compile_impl(TrackedWorld world, TrackedTraced traced, TrackedSink sink,
                                               const Stages& stages, CacheUse caches) {
  const lanyx_library::LazyLibrary& library = lanyx_library::world_library(world);

  // Layout's style chain: the paged target on top of the library's styles.
  fnd::Styles target = fnd::styles::single(fnd::Style(
      fnd::Property::make(fnd::TargetElem::elem(), uint8_t(fnd::TargetElem::Field::target), fnd::Target::Paged)));
  fnd::StyleChain base(library->styles);
  fnd::StyleChain styles = base.chain(target);

  FileId main = lanyx_library::world_main(world);
  auto source = lanyx_library::world_source(world, main);
  if (!source) return diag::fail(hint_invalid_main_file(world, source.error(), main));

  // Evaluation asks no introspection questions: it sees the empty one.
  Engine eval_engine(world, library, lanyx_library::TrackedIntrospector(EmptyIntrospector::instance()), traced, sink,
                     Route());
  auto module = stages.eval(eval_engine, *library, *source);
  if (!module) return diag::fail(std::move(module.error()));
  fnd::Content content = std::move(*module).into_content();
  const bool one_off = caches == CacheUse::ThisCompile;

  // The introspectors of earlier attempts: the next attempt reads the last,
  // the convergence analysis all of them (a one-off compile lets the older
  // ones go and makes them again for the analysis, below). Their pages are
  // no longer needed.
  std::vector<std::shared_ptr<const lanyx_layout::introspect::PagedIntrospector>> history;
  auto index_again = [&](const Introspector& against) {
    // What the attempt reported was reported the first time.
    lanyx_utils::memo::ImmutableConstraint<IntrospectorCall> recording;
    Sink discarded;
    Route root;
    Engine engine(world, library, lanyx_library::TrackedIntrospector(against, &recording), traced,
                  TrackedSink(discarded), root);
    auto document = stages.layout_document(engine, content, styles);
    if (!document) lanyx_utils::panic("an attempt laid out again to index it failed");
    return document->introspector_ptr();
  };
  std::optional<PagedDocument> done;
  // However the attempts end, a later compile finds the caches keeping their
  // entries.
  struct KeepOnHit {
    bool taking;
    ~KeepOnHit() {
      if (!taking) return;
      lanyx_utils::memo::keep_on_hit();
      lanyx_layout::pages::when_pages_laid_out({});
      lanyx_layout::pages::when_bodies_laid_out({});
      lanyx_layout::pages::free_unsettled_pages(false);
      lanyx_layout::pages::memoise_nested_layouts(true);
      lanyx_layout::pages::memoise_document_layouts(true);
      lanyx_eval::memoise_closure_calls(true);
    }
  } keeping{one_off};
  if (one_off) {
    lanyx_eval::drop_evaluation_caches();
    lanyx_eval::memoise_closure_calls(false);
    lanyx_layout::pages::take_paragraphs_on_hit();
    lanyx_layout::pages::memoise_nested_layouts(false);
    lanyx_layout::pages::memoise_document_layouts(false);
  }
  while (!done) {
    auto attempt_scope = lanyx_timing::scope(kAttemptNames[history.size()]);
    const Introspector& against =
        history.empty() ? static_cast<const Introspector&>(EmptyIntrospector::instance()) : *history.back();
    lanyx_utils::memo::ImmutableConstraint<IntrospectorCall> recording;
    Sink subsink;
    // Only the last attempt's records are analysed, and only when it does not
    // settle either; a long document makes them by the hundred thousand.
    if (history.size() + 1 < kMaxAttempts) subsink.let_introspections_go();
    Route attempt_root;
    Engine engine(world, library, lanyx_library::TrackedIntrospector(against, &recording), traced, TrackedSink(subsink),
                  attempt_root);
    if (one_off) {
      // Indexing the pages is an attempt's peak. By then its closures and
      // page-level layouts are spent whatever follows (the next attempt would
      // have them dropped, see below), and so, once blocks are taken, are the
      // blocks the attempt passed over.
      bool taking_blocks = !history.empty();
      // The index this attempt laid out against is read by no later attempt,
      // and by the analysis of a compile that does not settle only, which
      // indexes it again (below); the last attempt keeps it for that. It goes
      // before this attempt's pages are indexed.
      bool releasing = !history.empty() && history.size() + 1 < kMaxAttempts;
      lanyx_layout::pages::when_pages_laid_out([taking_blocks, releasing, &history] {
        if (releasing) history.back().reset();
        lanyx_eval::drop_evaluation_caches();
        lanyx_layout::pages::drop_superseded_layouts();
        if (taking_blocks) lanyx_layout::pages::drop_block_layouts();
        lanyx_utils::memo::wait_for_eviction();
      });
      // Once its bodies are laid out, an attempt that took the blocks over
      // has found all it will: what is left of them (the blocks inside the
      // ones it found whole) would only add to the headers and footers laid
      // out next, the attempt's peak.
      std::function<void()> bodies_done;
      if (taking_blocks) {
        bodies_done = [] {
          lanyx_layout::pages::drop_block_layouts();
          lanyx_utils::memo::wait_for_eviction();
        };
      }
      lanyx_layout::pages::when_bodies_laid_out(std::move(bodies_done));
      // An attempt whose pages show it cannot settle needs them only to
      // index them; the last attempt's pages are the document whatever they
      // are.
      lanyx_layout::pages::free_unsettled_pages(history.size() + 1 < kMaxAttempts);
    }
    auto document = stages.layout_document(engine, content, styles);
    if (!document) return diag::fail(std::move(document.error()));

    bool converged;
    {
      auto check_scope = lanyx_timing::scope("check stabilized");
      converged = recording.validate(document->introspector());
    }
    // Pages go only where an answer the layout relied on differs from what
    // they answer, and the same answer fails the validation.
    if (converged && document->pages_freed()) lanyx_utils::panic("a settled document lost its pages to its index");
    if (converged) {
      lanyx_library::sink_extend(sink, subsink);
      done = std::move(*document);
    } else if (history.size() + 1 < kMaxAttempts) {
      history.push_back(document->introspector_ptr());
      if (one_off) {
        // The closures this attempt's layout called (show rules, context
        // blocks) are cached with what they asked of its introspector; those
        // that asked cannot match the next attempt and would stay until the
        // end, beside their successors. The next attempt calls them afresh.
        lanyx_eval::drop_evaluation_caches();
        lanyx_layout::pages::drop_superseded_layouts();
        // The blocks the next attempt finds cached it takes over for good.
        lanyx_layout::pages::take_layouts_on_hit();
      }
    } else {
      // The indexes let go on the way are made again, each by laying out
      // its attempt against the one before: laid out against the same
      // answers, an attempt makes the same pages.
      lanyx_layout::pages::when_pages_laid_out({});
      lanyx_layout::pages::when_bodies_laid_out({});
      lanyx_layout::pages::free_unsettled_pages(false);
      for (size_t i = 0; i < history.size(); ++i) {
        if (history[i]) continue;
        const Introspector& before =
            i == 0 ? static_cast<const Introspector&>(EmptyIntrospector::instance()) : *history[i - 1];
        history[i] = index_again(before);
        introspectors_made_again.fetch_add(1, std::memory_order_relaxed);
      }
      std::array<const Introspector*, kMaxAttempts + 1> introspectors{};
      introspectors[0] = &EmptyIntrospector::instance();
      for (size_t i = 0; i < history.size(); ++i) introspectors[i + 1] = history[i].get();
      introspectors[kMaxAttempts] = &document->introspector();
      Diagnostics unstable = stages.analyze(world, introspectors, subsink.introspections());
      lanyx_library::sink_extend(sink, subsink);
      for (auto& w : unstable) lanyx_library::sink_warn(sink, std::move(w));
      done = std::move(*document);
    }
  }

  Diagnostics delayed = sink.untracked_mut().take_delayed();
  if (!delayed.empty()) return diag::fail(std::move(delayed));
  warn_missing_glyphs(*done, sink);
  return std::move(*done);
}

size_t introspectors_indexed_again() { return introspectors_made_again.load(std::memory_order_relaxed); }

Warned<PagedDocument> compile(const World& world, const Stages& stages, CacheUse caches) {
  auto compile_scope = lanyx_timing::scope("compile");
  Sink sink;
  lanyx_library::Traced traced;
  std::optional<diag::SourceResult<PagedDocument>> output;
  auto failed = [&](const lanyx_utils::EngineFault& error) {
    auto fault = SourceDiagnostic::error(lanyx_syntax::Span::detached(), error.message);
    if (!error.hint.empty()) fault.hint(error.hint);
    output.emplace(diag::fail(Diagnostics{std::move(fault)}));
  };
  // On the calling thread, whose use of the pool keeps its workers running
  // for the export that follows; the compile's own thread ends with it.
  if (auto started = lanyx_utils::guard_engine(start_pool_workers); !started) {
    failed(started.error());
  } else {
    lanyx_utils::stack::run_on_large_stack([&] {
      auto guarded = lanyx_utils::guard_engine(
          [&] { return compile_impl(TrackedWorld(world), TrackedTraced(traced), TrackedSink(sink), stages, caches); });
      if (guarded) {
        output.emplace(std::move(*guarded));
      } else {
        failed(guarded.error());
      }
    });
  }
  if (!*output) *output = diag::fail(deduplicate(std::move(output->error())));
  return {std::move(*output), std::move(sink).warnings()};
}

}  // namespace lanyx
