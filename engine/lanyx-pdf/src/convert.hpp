// The state of one export run and of one frame walk, shared by the
// converters of pages, frames, text, shapes, paints and links.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lanyx_library/introspection/element_introspector.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/text/font/instance.hpp"
#include "lanyx_pdf/pdf.hpp"
#include "lanyx_pdf_writer/document.hpp"
#include "lanyx_pdf_writer/font.hpp"
#include "tags/tags.hpp"

namespace lanyx_pdf::convert {

namespace layout = lanyx_library::layout;
namespace visualize = lanyx_library::visualize;
namespace text = lanyx_library::text;
namespace w = lanyx_pdf_writer;
using lanyx_library::layout::Abs;
using lanyx_library::layout::Transform;
using Diags = std::vector<SourceDiagnostic>;
using Status = lanyx_base::Result<void, Diags>;

// Document page index -> PDF page index, for exported pages only.
struct PageIndexMap {
  std::unordered_map<size_t, uint32_t> map;
  size_t skipped = 0;
  std::optional<uint32_t> get(size_t doc_index) const {
    auto it = map.find(doc_index);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

struct FontKeyHash {
  size_t operator()(const text::FontInstance& f) const;
};

// A page's text run readied for drawing, with the item it was readied from.
struct ReadyText {
  const text::TextItem* item = nullptr;
  w::ReadyGlyphs run;
};

// The text runs of a frame and the frames of its groups, in the order the
// frame walk meets them; runs inside tiling cells are left to the walk.
// Safe to call from any thread.
std::vector<ReadyText> ready_texts(const layout::Frame& frame);

struct GlobalContext {
  const ExportDocument& document;
  const PdfOptions& options;
  w::Document& writer;
  std::unordered_map<text::FontInstance, std::shared_ptr<w::Font>, FontKeyHash> pdf_fonts;
  std::unordered_map<uint64_t, text::FontInstance> font_instances;
  std::unordered_set<uint64_t> drawn_image_spans;
  // The writer's image (by its hash) -> the span of its first drawing, for
  // problems the writer finds with it while finishing.
  std::unordered_map<unsigned __int128, uint64_t, lanyx_utils::U128Hash> first_image_spans;
  std::unordered_map<lanyx_library::introspection::Location, w::NamedDest, lanyx_library::introspection::LocationHash>
      named_destinations;
  PageIndexMap page_index_map;
  tags::Tags tags;
  // The last text run's font and its writer font: runs mostly follow one in
  // the same font, which then needs no lookup in `pdf_fonts`.
  std::optional<text::FontInstance> last_font;
  std::shared_ptr<w::Font> last_pdf_font;
  // The storage of a text run's writer glyphs, kept for the next run.
  std::vector<w::Glyph> glyph_buffer;
  // The readied runs of the page being drawn and the next one to come up;
  // a run is drawn when its own item comes up, the walk draws the others.
  const std::vector<ReadyText>* ready = nullptr;
  size_t ready_next = 0;
  // The writer stops of each gradient drawn so far, by the hash of what they
  // follow from (the stops, their space, whether the gradient is conic): a
  // gradient filling many shapes (or the glyphs of many runs), or the same
  // stops at other angles and centres, have their stops chosen once. They
  // depend neither on the box a gradient is drawn in nor on its geometry.
  struct GradientStops {
    lanyx_library::foundations::Gradient gradient;
    std::shared_ptr<const std::vector<w::Stop>> stops;
  };
  std::unordered_map<unsigned __int128, std::vector<GradientStops>, lanyx_utils::U128Hash> gradient_stops{};
  // The keys of `gradient_stops` in the order their entries came, and how
  // many stops the entries hold, so that the oldest go past a bound.
  std::deque<unsigned __int128> gradient_order{};
  size_t gradient_stops_kept = 0;
  bool tagging() const { return options.tagged && !tags.in_tiling; }
};

// The geometric state of the walk.
struct State {
  Transform transform = Transform::identity();
  Transform container_transform = Transform::identity();
  layout::Size container_size;
};

struct LinkAnnotation {
  std::vector<w::Rect> rects;
  std::optional<std::string> alt;
  w::LinkTarget target;
  std::optional<uint32_t> tagged_id;
  lanyx_syntax::Span span;
};

constexpr uint32_t kNoGroup = 0xFFFFFFFFu;

struct FrameContext {
  std::optional<uint32_t> page_index;
  std::vector<State> states;
  // Insertion-ordered: tag-group id -> annotations.
  std::vector<std::pair<uint32_t, std::vector<LinkAnnotation>>> link_annotations;

  FrameContext(std::optional<uint32_t> page, layout::Size container) : page_index(page) {
    states.push_back(State{Transform::identity(), Transform::identity(), container});
  }
  State& state() { return states.back(); }
  void push() { states.push_back(states.back()); }
  void pop() {
    if (!states.empty()) states.pop_back();
  }
  void pre_concat(const Transform& t) { states.back().transform = states.back().transform.pre_concat(t); }
};

void push_link_annotation(FrameContext& fc, uint32_t group, LinkAnnotation a);

// What the tag replay needs of the walk to open artifacts.
tags::DrawEnv draw_env(const FrameContext& fc, const GlobalContext& gc);
// Whether the walk keeps bounding boxes: only tagged PDF/UA exports do, so
// other exports skip measuring what they draw.
bool keeps_bbox(const FrameContext& fc, const GlobalContext& gc);
// Extends the innermost bounding-box context by the box from (0, 0) to
// `max` under the current transform; only PDF/UA exports keep boxes.
void extend_bbox(FrameContext& fc, GlobalContext& gc, layout::Point min, layout::Point max);

// Points as 32-bit floats; a length that is not a number counts as 0.
float pt(Abs a);
w::Transform to_writer(const Transform& t);
w::Point to_writer(layout::Point p);

Status handle_frame(FrameContext& fc, const layout::Frame& frame, const layout::Sides<Abs>& bleed,
                    const std::optional<visualize::Paint>& fill, w::Surface& surface, GlobalContext& gc);
Status handle_text(FrameContext& fc, const text::TextItem& item, w::Surface& surface, GlobalContext& gc);
Status handle_shape(FrameContext& fc, const visualize::Shape& shape, w::Surface& surface, GlobalContext& gc,
                    lanyx_syntax::Span span, w::ArtifactType artifact);
// Draws an image item at the current transform; raster images that the
// writer cannot take fail with "failed to process image ({})".
Status handle_image(GlobalContext& gc, FrameContext& fc, const visualize::Image& image, layout::Size size,
                    w::Surface& surface, lanyx_syntax::Span span);
Status handle_link(FrameContext& fc, GlobalContext& gc, const lanyx_library::model::Destination& dest,
                   layout::Size size);
void convert_path(const visualize::Curve& curve, w::PathBuilder& builder);

// The writer paint of an engine paint with its opacity byte.
struct ConvertedPaint {
  w::Paint paint;
  uint8_t opacity = 255;
};
std::pair<w::Color, uint8_t> convert_process_solid(const visualize::ProcessColor& c);
std::pair<w::Color, uint8_t> convert_solid(const visualize::Color& c);
lanyx_base::Result<ConvertedPaint, Diags> convert_paint(GlobalContext& gc, const visualize::Paint& paint, bool on_text,
                                                        w::Surface& surface, const State& state,
                                                        const visualize::Shape* shape, bool is_stroke);
lanyx_base::Result<w::Stroke, Diags> convert_stroke(GlobalContext& gc, const visualize::FixedStroke& stroke,
                                                    bool on_text, w::Surface& surface, const State& state,
                                                    const visualize::Shape* shape);

std::optional<w::XyzDest> pos_to_xyz(const PageIndexMap& map, const lanyx_library::introspection::PagedPosition& pos);

}  // namespace lanyx_pdf::convert

namespace lanyx_pdf::convert {
// Whether data is a compressed archive, audio or video file.
bool already_compressed(std::string_view data);
Status attach_files(GlobalContext& gc);
// What the export queries of a document's index: its headings (the outline
// and named destinations) and its attachments.
lanyx_library::foundations::Selector heading_selector();
lanyx_library::foundations::Selector attachment_selector();
// Registers a destination for the first heading of every label.
void collect_named_destinations(GlobalContext& gc);
}  // namespace lanyx_pdf::convert
