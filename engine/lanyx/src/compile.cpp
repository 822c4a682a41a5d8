// The compile pipeline: one evaluation, then up to five layouts until the
// introspection answers layout relied on hold on the document it made.
#include "lanyx/compile.hpp"

#include <fmt/format.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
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

// The pool's workers known to be running: a worker counts itself the first
// time it joins a readying of the pool, and no longer when its thread ends
// (the pool ends its workers when nothing uses it any more). A thread key's
// destructor, not a thread-local object's, which would take memory to
// register on a thread that may find none.
std::atomic<size_t> running_workers{0};

void count_running_worker() {
  static const std::optional<pthread_key_t> key = []() -> std::optional<pthread_key_t> {
    pthread_key_t k;
    if (pthread_key_create(&k, [](void*) { running_workers.fetch_sub(1, std::memory_order_relaxed); }) != 0)
      return std::nullopt;
    return k;
  }();
  if (!key || pthread_getspecific(*key)) return;
  if (pthread_setspecific(*key, &running_workers) == 0) running_workers.fetch_add(1, std::memory_order_relaxed);
}

// How long a readying waits for the workers to arrive. The first waits long,
// only as a safety valve for a machine so loaded that the pool's workers
// start seconds late; later ones find them running, or (the pool busy with
// another compile) do not wait long for them. Either way a worker that has
// not arrived is never started by this compile: the pool is held to those
// that did.
constexpr auto kFirstWait = std::chrono::seconds(10);
constexpr auto kLaterWait = std::chrono::milliseconds(20);
std::atomic<bool> waited_first{false};

// Beside its stack, what starting a worker maps: the stack's guard and the
// thread's own data (the pool's, the allocator's).
constexpr size_t kWorkerOverhead = size_t(4) << 20;

// The address space left under the process's limit of it, or none when it
// has no limit (where the platform cannot tell what it has mapped, none
// is left, so that no worker is started that may not fit).
std::optional<size_t> address_space_left() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  size_t mapped = SIZE_MAX;
#if defined(__linux__)
  // Read without the C library's buffers, which may find no memory.
  if (int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char text[64] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n > 0) {
      size_t pages = 0;
      auto [end, ec] = std::from_chars(text, text + n, pages);
      if (ec == std::errc() && end != text) mapped = pages * size_t(sysconf(_SC_PAGESIZE));
    }
  }
#endif
  return mapped < limit.rlim_cur ? size_t(limit.rlim_cur) - mapped : 0;
}

// Runs a task for each of the `workers` workers and the calling thread: each
// waits, until `until`, for all the others or for that many workers to be
// running (some of them may be another compile's), so that no thread takes
// two and every worker is asked for.
void meet_workers(size_t workers, std::chrono::steady_clock::time_point until) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<size_t> arrived{0};
  tbb::parallel_for(
      size_t(0), workers + 1,
      [&](size_t) {
        if (std::this_thread::get_id() != caller) count_running_worker();
        arrived.fetch_add(1, std::memory_order_relaxed);
        while (arrived.load(std::memory_order_relaxed) <= workers &&
               running_workers.load(std::memory_order_relaxed) < workers &&
               std::chrono::steady_clock::now() < until && !tbb::is_current_task_group_canceling())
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

namespace {

// Readyings of the pool one at a time, and the hold one of them left behind.
std::mutex pool_lock;
// A hold that outlived its readying because the workers it keeps from
// starting did not fit when it went (lifting it starts them at once, the
// pool still asking for them); the next readying takes it over. With it the
// pool's threads as they were without it. Never destroyed: the program's
// end would lift it.
struct Standing {
  std::shared_ptr<void> hold;
  size_t threads = 0;
};
Standing& standing() {
  static Standing* const kept = new Standing;
  return *kept;
}

// How many more workers fit in the address space left beside the compile's
// own stack, or none for no limit.
std::optional<size_t> workers_that_fit() {
  std::optional<size_t> left = address_space_left();
  if (!left) return std::nullopt;
  size_t per_worker = tbb::global_control::active_value(tbb::global_control::thread_stack_size) + kWorkerOverhead;
  size_t room = *left > lanyx_utils::stack::kCompileStackBytes ? *left - lanyx_utils::stack::kCompileStackBytes : 0;
  return room / per_worker;
}

// Whether all of `wanted` workers run or fit, beside the `running` ones.
bool all_fit(size_t running, size_t wanted) {
  if (running >= wanted) return true;
  std::optional<size_t> fit = workers_that_fit();
  return !fit || running + *fit >= wanted;
}

}  // namespace

ReadyPool::ReadyPool() noexcept {
  std::lock_guard guard(pool_lock);
  cap_ = std::move(standing().hold);
  threads_ = cap_ ? standing().threads
                  : std::min<size_t>(size_t(std::max(1, tbb::this_task_arena::max_concurrency())),
                                     tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
  const size_t wanted = threads_ > 1 ? threads_ - 1 : 0;
  workers_ = wanted;
  size_t running = running_workers.load(std::memory_order_relaxed);
  // Those still to start must fit.
  size_t allowed = wanted;
  if (running < wanted) {
    if (std::optional<size_t> fit = workers_that_fit()) allowed = std::min(wanted, running + *fit);
  }
  hold_to(allowed);
  if (fault_ || running >= allowed) return;
  auto until = std::chrono::steady_clock::now() + (waited_first.exchange(true) ? kLaterWait : kFirstWait);
  try {
    meet_workers(allowed, until);
  } catch (...) {
    // A worker the calling thread could not start: those running stay.
  }
  running = running_workers.load(std::memory_order_relaxed);
  if (running < allowed) hold_to(running);
}

ReadyPool::~ReadyPool() {
  if (!cap_) return;
  std::lock_guard guard(pool_lock);
  if (standing().hold || all_fit(running_workers.load(std::memory_order_relaxed), threads_ > 1 ? threads_ - 1 : 0))
    return;
  standing() = {std::move(cap_), threads_};
}

void ReadyPool::hold_to(size_t workers) {
  workers_ = std::min(workers_, workers);
  if (workers_ + 1 >= threads_) {
    cap_.reset();
    return;
  }
  try {
    // The new hold is made before the old one goes.
    cap_ = std::make_shared<tbb::global_control>(tbb::global_control::max_allowed_parallelism, workers_ + 1);
  } catch (...) {
    fault_ = lanyx_utils::current_engine_fault();
  }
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
  ReadyPool pool;
  if (pool.fault()) {
    failed(*pool.fault());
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
