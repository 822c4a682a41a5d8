// The document pass: writer settings, the pages in order, attached files,
// outline and metadata, and the finishing step.

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>

#include "convert.hpp"
#include "errors.hpp"
#include "lanyx_pdf/metadata.hpp"
#include "lanyx_pdf/outline.hpp"
#include "lanyx_pdf/page.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/panic.hpp"
#include "lanyx_utils/version.hpp"

namespace lanyx_pdf {

bool page_selected(const std::optional<std::vector<PageRange>>& ranges, uint64_t number) {
  if (!ranges) return true;
  for (const auto& r : *ranges) {
    if (r.contains(number)) return true;
  }
  return false;
}

namespace convert {

namespace {

SourceDiagnostic plain_error(std::string message) {
  return SourceDiagnostic::error(lanyx_library::diag::DiagSpan(lanyx_syntax::Span::detached()), std::move(message));
}

SourceDiagnostic internal(std::string_view message) {
  auto h = lanyx_library::diag::internal_error(message, __FILE__, __LINE__, 0);
  return lanyx_library::diag::at(lanyx_syntax::Span::detached(), h).front();
}

w::Settings writer_settings(const PdfOptions& o) {
  w::Settings s;
  s.standards = o.standards;
  s.tagged = o.tagged;
  s.xmp_metadata = true;
  s.no_device_cs = true;
  s.pretty = o.pretty;
  s.ascii_compatible = o.pretty;
  s.compress_content_streams = !o.pretty;
  return s;
}

float finite_or_zero(double v) { return std::isnan(v) ? 0.f : static_cast<float>(v); }

// The largest side of a page a PDF holds, in points: a media box is
// written in reals, which a PDF holds up to the largest float. Past 200
// inches some readers cut the page; layout warns of that at the page rule.
constexpr double kMaxPageSide = std::numeric_limits<float>::max();

// The first place in the page that comes from the source, in paint order:
// what an error of the page as a whole points at. Detached when none does.
lanyx_syntax::Span first_span(const layout::Frame& page) {
  std::vector<const layout::Frame*> todo{&page};
  while (!todo.empty()) {
    const layout::Frame* frame = todo.back();
    todo.pop_back();
    std::vector<const layout::Frame*> groups;
    for (const auto& [pos, item] : frame->items()) {
      lanyx_syntax::Span span = lanyx_syntax::Span::detached();
      if (const auto* g = std::get_if<layout::GroupItem>(&item.v)) {
        groups.push_back(&g->frame);
      } else if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
        if (t->glyphs.size() > 0) span = t->glyphs[0].span;
      } else if (const auto* sh = std::get_if<layout::ShapeItem>(&item.v)) {
        span = sh->span;
      } else if (const auto* im = std::get_if<layout::ImageItem>(&item.v)) {
        span = im->span;
      }
      if (!span.is_detached()) return span;
    }
    // Groups in paint order: the first one is taken next.
    todo.insert(todo.end(), groups.rbegin(), groups.rend());
  }
  return lanyx_syntax::Span::detached();
}

SourceDiagnostic page_too_large(const ExportPage& page) {
  lanyx_syntax::Span span = first_span(page.frame);
  if (span.is_detached()) span = page.span;
  auto d = SourceDiagnostic::error(lanyx_library::diag::DiagSpan(span), "page is too large for a PDF");
  d.hint("a PDF holds no page side past 3.4e38pt");
  return d;
}

bool rtl(const lanyx_library::text::Lang& lang) {
  static const char* codes[] = {"ar", "dv", "fa", "he", "ks", "pa", "ps", "sd", "ug", "ur", "yi"};
  for (const char* c : codes) {
    if (lang.as_str() == c) return true;
  }
  return false;
}

// The text runs of the exported pages, readied on the thread pool a few
// pages ahead of the drawing. Readying is most of the work of a text run and
// depends on nothing drawn before it, while the drawing files runs into the
// document's fonts and structure in page order. The pages kept ready are
// few, so the export holds little more than a page's runs per worker.
class ReadyPages {
 public:
  ReadyPages(const std::vector<ExportPage>& pages, std::vector<size_t> order)
      : pages_(pages), order_(std::move(order)), slots_(order_.size()) {
    for (auto& slot : slots_) slot = std::make_unique<Slot>();
    ahead_ = 2 * static_cast<size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  }
  ReadyPages(const ReadyPages&) = delete;
  ReadyPages& operator=(const ReadyPages&) = delete;
  ~ReadyPages() {
    cancelled_.store(true, std::memory_order_relaxed);
    group_.wait();
  }

  // The runs of the k-th exported page, readied here if no worker has
  // started on them; the following pages are handed to the workers.
  const std::vector<ReadyText>& take(size_t k) {
    for (; launched_ < std::min(slots_.size(), k + 1 + ahead_); ++launched_) {
      size_t i = launched_;
      group_.run([this, i] {
        if (!cancelled_.load(std::memory_order_relaxed)) ready(i);
      });
    }
    Slot& slot = *slots_[k];
    if (!ready(k)) {
      while (slot.state.load(std::memory_order_acquire) != kDone) slot.state.wait(kBusy, std::memory_order_acquire);
    }
    return slot.runs;
  }

  // Frees the runs of a drawn page.
  void release(size_t k) { std::vector<ReadyText>().swap(slots_[k]->runs); }

 private:
  static constexpr int kWaiting = 0, kBusy = 1, kDone = 2;
  struct Slot {
    std::atomic<int> state{kWaiting};
    std::vector<ReadyText> runs;
  };

  // Readies the k-th page unless someone else has started on it.
  bool ready(size_t k) {
    Slot& slot = *slots_[k];
    int expected = kWaiting;
    if (!slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acq_rel)) return false;
    try {
      slot.runs = ready_texts(pages_[order_[k]].frame);
    } catch (...) {
      // The walk draws a page without readied runs just the same.
      slot.runs.clear();
    }
    slot.state.store(kDone, std::memory_order_release);
    slot.state.notify_all();
    return true;
  }

  const std::vector<ExportPage>& pages_;
  std::vector<size_t> order_;
  std::vector<std::unique_ptr<Slot>> slots_;
  size_t ahead_ = 0;
  size_t launched_ = 0;
  std::atomic<bool> cancelled_{false};
  tbb::task_group group_;
};

}  // namespace

// `owned`, when given, is `doc` itself, handed over by a caller that needs
// its pages no more: each page's frame goes once the page is written, the
// last step that reads it.
PdfResult convert(const ExportDocument& doc, const PdfOptions& options, ExportDocument* owned) {
  auto scope = lanyx_timing::scope("convert document");
  w::Document writer(writer_settings(options));
  GlobalContext gc{doc, options, writer, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};

  uint32_t next = 0;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (page_selected(options.page_ranges, i + 1))
      gc.page_index_map.map.emplace(i, next++);
    else
      ++gc.page_index_map.skipped;
  }

  collect_named_destinations(gc);

  if (options.tagged && options.page_ranges) {
    return lanyx_base::fail(Diags{plain_error("cannot enable tagged PDF and export a page range")});
  }
  {
    std::vector<const layout::Frame*> frames;
    for (const auto& p : doc.pages) frames.push_back(&p.frame);
    std::optional<tags::Locale> lang;
    if (doc.info.lang) lang = tags::Locale{*doc.info.lang, doc.info.region};
    auto built = tags::build(frames, options.tagged, options.standards.pdf_ua,
                             to_comma_list(w::StandardSet{options.standards.pdf_a, options.standards.pdf_ua}), lang);
    if (!built.ok()) return lanyx_base::fail(std::move(built).error());
    gc.tags = std::move(built).value();
  }

  std::vector<size_t> exported;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (gc.page_index_map.get(i)) exported.push_back(i);
  }
  ReadyPages ready(doc.pages, exported);
  for (size_t k = 0; k < exported.size(); ++k) {
    size_t i = exported[k];
    uint32_t index = *gc.page_index_map.get(i);
    const ExportPage& page = doc.pages[i];
    const auto& b = page.bleed;
    float wd = std::max(finite_or_zero((b.left + page.frame.width() + b.right).to_pt()), 3.f);
    float ht = std::max(finite_or_zero((b.top + page.frame.height() + b.bottom).to_pt()), 3.f);
    constexpr float kMax = std::numeric_limits<float>::max();
    if (!(wd <= kMaxPageSide) || !(ht <= kMaxPageSide)) return lanyx_base::fail(Diags{page_too_large(page)});
    w::PageSettings ps;
    ps.media_box = {0, 0, wd, ht};
    if (b.left.get() != 0 || b.top.get() != 0 || b.right.get() != 0 || b.bottom.get() != 0) {
      float l = pt(b.left), t = pt(b.top);
      float r = l + pt(page.frame.width()), btm = t + pt(page.frame.height());
      bool ok = std::isfinite(l) && std::isfinite(t) && std::isfinite(r) && std::isfinite(btm) && l <= r && t <= btm &&
                (r - l) < kMax && (btm - t) < kMax;
      if (ok) ps.trim_box = w::Rect{l, t, r, btm};
    }
    if (page.numbering) ps.label = page::generate_label(*page.numbering, page.number);
    if (!ps.label && gc.page_index_map.skipped > 0 && i + 1 <= 4294967295ull) {
      ps.label = w::PageLabel{w::NumberingStyle::Arabic, std::nullopt, static_cast<uint32_t>(i + 1)};
    }
    w::Page wp = writer.start_page(ps);
    FrameContext fc(index, layout::Size(page.frame.width() + b.left + b.right, page.frame.height() + b.top + b.bottom));
    // A fill left on auto and a fill of none both draw no background.
    std::optional<visualize::Paint> fill;
    if (page.fill && *page.fill) fill = **page.fill;
    // An artifact still open from the previous page continues here.
    if (options.tagged) {
      if (const auto* a = tags::open_artifact(gc.tags)) wp.surface().start_marked(a->tag);
    }
    gc.ready = &ready.take(k);
    gc.ready_next = 0;
    Status drawn = handle_frame(fc, page.frame, b, fill, wp.surface(), gc);
    gc.ready = nullptr;
    ready.release(k);
    if (owned) owned->pages[i].frame = layout::Frame();
    // An artifact still open at the page's end continues on the next page.
    if (options.tagged && tags::open_artifact(gc.tags)) wp.surface().end_marked();
    if (!drawn.ok()) return lanyx_base::fail(std::move(drawn).error());
    for (auto& [group, annots] : fc.link_annotations) {
      (void)group;
      for (auto& a : annots) {
        w::LinkAnnotation la;
        la.rects = a.rects;
        la.quads = a.rects.size() > 1;
        la.target = a.target;
        la.alt = a.alt;
        la.location = a.span.raw();
        if (a.tagged_id) {
          gc.tags.annotation_cells[*a.tagged_id] = wp.add_tagged_annotation(std::move(la));
        } else {
          wp.add_annotation(std::move(la));
        }
      }
    }
    wp.finish();
  }

  if (Status attached = attach_files(gc); !attached.ok()) return lanyx_base::fail(std::move(attached).error());

  if (gc.tags.event_cursor + 1 != gc.tags.events.size() || gc.tags.break_cursor != gc.tags.breaks.size() ||
      gc.tags.exit_cursor != gc.tags.exits.size()) {
    return lanyx_base::fail(Diags{internal("tree traversal didn't complete properly")});
  }
  std::optional<tags::Locale> doc_lang = gc.tags.groups[0].lang;
  if (options.tagged) {
    tags::complete_contexts(gc.tags);
    tags::Resolved resolved =
        tags::resolve(gc.tags, options.standards.pdf_ua,
                      to_comma_list(w::StandardSet{options.standards.pdf_a, options.standards.pdf_ua}));
    // Every accessibility error of the run is reported together.
    if (!gc.tags.errors.empty()) return lanyx_base::fail(std::move(gc.tags.errors));
    doc_lang = resolved.lang;
    if (options.document_root) {
      w::TagGroup document;
      document.tag.kind = w::TagKind::Document;
      document.children = std::move(resolved.tree.children);
      resolved.tree.children = {};
      resolved.tree.children.push_back(std::move(document));
    }
    writer.set_tag_tree(std::move(resolved.tree));
    // Nothing reads the tag records once their tree is resolved. Freed here,
    // they do not add up with the file the writer assembles next, the
    // export's largest step: for a long document both are tens of megabytes.
    gc.tags = tags::Tags();
  }

  writer.set_outline(outline::convert_list(outline::heading_tree(doc, options), doc, gc.page_index_map));

  w::Metadata m;
  if (!doc.info.keywords.empty()) m.keywords = doc.info.keywords;
  if (!doc.info.author.empty()) m.authors = doc.info.author;
  m.language = doc_lang ? doc_lang->rfc_3066() : std::string("en");
  switch (options.creator.kind) {
    case Creator::Kind::None:
      break;
    case Creator::Kind::Auto:
      m.creator = "Lanyx " + std::string(lanyx_utils::version::version().text);
      break;
    case Creator::Kind::Custom:
      m.creator = options.creator.text;
      break;
  }
  m.title = doc.info.title;
  m.description = doc.info.description;
  m.document_id = options.ident;
  m.creation_date = metadata::creation_date(doc, options);
  m.text_direction = doc_lang && rtl(doc_lang->lang) ? w::TextDirection::RightToLeft : w::TextDirection::LeftToRight;
  writer.set_metadata(std::move(m));

  auto finish_scope = lanyx_timing::scope("finish export");
  auto bytes = writer.finish();
  if (!bytes.ok()) return lanyx_base::fail(finish_errors(gc, bytes.error()));
  return std::move(bytes).value();
}

}  // namespace convert

namespace {

// The export's own fault boundary, as the compile has one: whatever escapes
// the conversion (running out of memory on a document that asks for much,
// above all) is an error with its reason, never the end of the process.
PdfResult guarded(const std::function<PdfResult()>& body) {
  auto done = lanyx_utils::guard_engine(body);
  if (done) return std::move(*done);
  auto fault = SourceDiagnostic::error(lanyx_syntax::Span::detached(), done.error().message);
  if (!done.error().hint.empty()) fault.hint(done.error().hint);
  return lanyx_base::fail(convert::Diags{std::move(fault)});
}

}  // namespace

PdfResult pdf(const ExportDocument& document, const PdfOptions& options) {
  auto scope = lanyx_timing::scope("pdf");
  return guarded([&] { return convert::convert(document, options, nullptr); });
}

PdfResult pdf(ExportDocument&& document, const PdfOptions& options) {
  auto scope = lanyx_timing::scope("pdf");
  return guarded([&] { return convert::convert(document, options, &document); });
}

}  // namespace lanyx_pdf
