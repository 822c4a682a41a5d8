// Text: glyph runs in their writer fonts, each engine font instance
// converted once per export and once per process.

#include "convert.hpp"
#include "errors.hpp"
#include "lanyx_timing/timing.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_pdf::convert {

size_t FontKeyHash::operator()(const text::FontInstance& f) const {
  return static_cast<size_t>(lanyx_utils::hash::hash128(f));
}

namespace {

// A converted font or the error that refused it; failures are cached too.
struct BuiltFont {
  std::shared_ptr<w::Font> font;
  std::optional<SourceDiagnostic> error;
};

BuiltFont build_font_impl(const text::FontInstance& inst) {
  const auto& font = inst.font();
  // The writer shares the engine's bytes: a copy of the value is one more
  // owner of the same buffer.
  auto owner = std::make_shared<lanyx_library::foundations::Bytes>(font.data());
  auto view = owner->view();
  std::vector<std::pair<uint32_t, float>> coords;
  for (const auto& [tag, value] : inst.variations().pairs) coords.emplace_back(tag.number(), value);
  auto wf = w::Font::create(w::SharedBytes(owner, view.data(), view.size()), font.index(), std::move(coords));
  if (!wf) {
    return {nullptr, SourceDiagnostic::error(lanyx_library::diag::DiagSpan(lanyx_syntax::Span::detached()),
                                             "failed to process " + display_font(&inst))};
  }
  return {std::move(wf), std::nullopt};
}

BuiltFont build_font(const text::FontInstance& inst) {
  static lanyx_utils::memo::Cache<BuiltFont, const text::FontInstance&> cache("pdf build_font");
  return cache.call(build_font_impl, inst);
}

// The engine's glyphs of a run as the writer's.
void writer_glyphs(const text::TextItem& item, std::vector<w::Glyph>& out) {
  out.clear();
  out.reserve(item.glyphs.size());
  for (const auto& g : item.glyphs) {
    w::Glyph wg;
    wg.id = g.id;
    wg.start = g.range_start;
    // Ranges are 16-bit: one cluster longer than that ends at the limit,
    // which then stands for the end of the item's text.
    wg.end = g.range_end == 0xFFFF && item.text.size() > 0xFFFF ? static_cast<uint32_t>(item.text.size()) : g.range_end;
    wg.x_advance = static_cast<float>(g.x_advance.get());
    wg.x_offset = static_cast<float>(g.x_offset.get());
    wg.y_advance = static_cast<float>(g.y_advance.get());
    wg.y_offset = static_cast<float>(g.y_offset.get());
    wg.location = g.span.raw();
    out.push_back(wg);
  }
}

struct ReadyWalk {
  std::vector<ReadyText> out;
  std::vector<w::Glyph> glyphs;
  // Runs mostly follow one in the same font.
  std::optional<text::FontInstance> font;
  std::shared_ptr<w::Font> pdf_font;
  // What the page's runs listed so far, by writer font.
  std::vector<std::pair<const w::Font*, w::GlyphsListed>> listed;
  w::GlyphsListed* font_listed = nullptr;

  void frame(const layout::Frame& f) {
    for (const auto& [pos, item] : f.items()) {
      (void)pos;
      if (const auto* g = std::get_if<layout::GroupItem>(&item.v)) {
        frame(g->frame);
      } else if (const auto* t = std::get_if<text::TextItem>(&item.v)) {
        run(*t);
      }
    }
  }

  void run(const text::TextItem& item) {
    if (!font || !(*font == item.font)) {
      // A font that fails is reported by the walk.
      pdf_font = build_font(item.font).font;
      font = item.font;
      font_listed = nullptr;
      for (auto& [f, l] : listed) {
        if (f == pdf_font.get()) font_listed = &l;
      }
      if (!font_listed && pdf_font) font_listed = &listed.emplace_back(pdf_font.get(), w::GlyphsListed()).second;
    }
    if (!pdf_font) return;
    writer_glyphs(item, glyphs);
    out.push_back(
        {&item, w::Surface::ready_glyphs({0, 0}, glyphs, pdf_font, item.text.view(), pt(item.size()), font_listed)});
  }
};

}  // namespace

std::vector<ReadyText> ready_texts(const layout::Frame& frame) {
  ReadyWalk walk;
  walk.frame(frame);
  return std::move(walk.out);
}

Status handle_text(FrameContext& fc, const text::TextItem& item, w::Surface& surface, GlobalContext& gc) {
  auto scope = lanyx_timing::scope("handle text");
  std::shared_ptr<w::Font> font;
  if (gc.last_font && *gc.last_font == item.font) {
    font = gc.last_pdf_font;
  } else if (auto it = gc.pdf_fonts.find(item.font); it != gc.pdf_fonts.end()) {
    font = it->second;
    gc.last_font = item.font;
    gc.last_pdf_font = font;
  } else {
    BuiltFont built = build_font(item.font);
    if (!built.font) return lanyx_base::fail(Diags{*built.error});
    font = built.font;
    gc.pdf_fonts.emplace(item.font, font);
    gc.font_instances.emplace(font->id(), item.font);
    gc.last_font = item.font;
    gc.last_pdf_font = font;
  }
  auto fill = convert_paint(gc, item.fill(), true, surface, fc.state(), nullptr, false);
  if (!fill.ok()) return lanyx_base::fail(std::move(fill).error());
  std::optional<w::Stroke> stroke;
  if (item.stroke()) {
    auto s = convert_stroke(gc, *item.stroke(), true, surface, fc.state(), nullptr);
    if (!s.ok()) return lanyx_base::fail(std::move(s).error());
    stroke = std::move(s).value();
  }
  float size = pt(item.size());
  // The run readied ahead for this item, if any and in the same font.
  const w::ReadyGlyphs* ready = nullptr;
  if (gc.ready && gc.ready_next < gc.ready->size() && (*gc.ready)[gc.ready_next].item == &item) {
    const w::ReadyGlyphs& r = (*gc.ready)[gc.ready_next++].run;
    if (r.ready && r.font == font) {
      ready = &r;
    } else if (r.ready && r.font) {
      // Readied in another writer font than the one the document uses: the
      // page's later runs in that font leave out what this one listed.
      gc.ready = nullptr;
    }
  }
  std::vector<w::Glyph> glyphs = std::move(gc.glyph_buffer);
  if (!ready) writer_glyphs(item, glyphs);
  // In tagged output the run is a span of its group, with its attributes
  // and, when the group's differs, its language.
  bool marked = false;
  if (gc.tagging()) {
    // Measuring a run means the outlines of all its glyphs: done only
    // where the box is kept.
    if (keeps_bbox(fc, gc)) {
      auto [min, max] = item.bbox();
      extend_bbox(fc, gc, min, max);
    }
    marked = tags::record_text(gc.tags, surface, item, gc.options.standards.pdf_ua);
  }
  surface.push_transform(to_writer(fc.state().transform));
  surface.set_fill(w::Fill{std::move(fill->paint), static_cast<float>(fill->opacity) / 255.f, w::FillRule::NonZero});
  surface.set_stroke(std::move(stroke));
  if (ready)
    surface.draw_ready(*ready);
  else
    surface.draw_glyphs({0, 0}, glyphs, font, item.text.view(), size);
  gc.glyph_buffer = std::move(glyphs);
  surface.pop();
  if (marked) surface.end_marked();
  return {};
}

}  // namespace lanyx_pdf::convert
