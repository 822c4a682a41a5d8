// Drawing: paths, colours, paints, strokes, marked content and the surface
// that turns them into a content stream.
//
// Coordinates on a surface have their origin at the top left with y growing
// downwards, in points; the surface writes the flip to PDF's y-up space once,
// at the start of each page. A surface belongs to one page (or one tiling
// cell) of one document and is used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lanyx_pdf_writer {

class Font;
class Image;
class PdfPage;
struct DocState;

struct Point {
  float x = 0, y = 0;
};
struct Rect {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// An affine matrix (sx, ky, kx, sy, tx, ty): x' = sx·x + kx·y + tx,
// y' = ky·x + sy·y + ty.
struct Transform {
  float sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;
  static Transform identity() { return {}; }
  static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
  static Transform scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
  // This after `o`: `o` acts on a point first.
  Transform pre_concat(const Transform& o) const;
  Point apply(Point p) const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

enum class FillRule : uint8_t { NonZero, EvenOdd };

struct PathSegment {
  enum Kind : uint8_t { Move, Line, Cubic, Close } kind;
  Point p1, p2, p3;  // Move and Line use p1; Cubic all three
};

struct Path {
  std::vector<PathSegment> segments;
  Rect bounds;
  // The path mapped by a transform, or nothing when its bounds stop being
  // finite.
  std::optional<Path> transform(const Transform& t) const;
};

class PathBuilder {
 public:
  // A move right after a move replaces it.
  void move_to(Point p);
  void line_to(Point p);
  void cubic_to(Point c1, Point c2, Point p);
  void close();
  void push_rect(Rect r);
  size_t len() const { return segs_.size(); }
  bool last_is_move() const { return !segs_.empty() && segs_.back().kind == PathSegment::Move; }
  bool last_is_close() const { return !segs_.empty() && segs_.back().kind == PathSegment::Close; }
  // A path when the builder holds more than one segment and the bounds of
  // its points are finite.
  std::optional<Path> finish() const;

 private:
  std::vector<PathSegment> segs_;
  Point start_;
};

// Colours, as the writer takes them; how they are written (device or ICC
// based) follows the document's settings.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
struct Gray {
  uint8_t g = 0;
  friend bool operator==(const Gray&, const Gray&) = default;
};
struct Cmyk {
  uint8_t c = 0, m = 0, y = 0, k = 0;
  friend bool operator==(const Cmyk&, const Cmyk&) = default;
};
using ProcessColor = std::variant<Rgb, Gray, Cmyk>;
struct Separation {
  enum class Colorant : uint8_t { None, All, Named } colorant = Colorant::None;
  std::string name;  // for a named ink
  ProcessColor alternate;
  uint8_t tint = 255;
  friend bool operator==(const Separation&, const Separation&) = default;
};
using Color = std::variant<Rgb, Gray, Cmyk, Separation>;

struct Stop {
  Color color;
  float offset = 0;
  float opacity = 1;
};
struct LinearShading {
  float x1 = 0, y1 = 0, x2 = 1, y2 = 0;
  Transform transform;
  std::vector<Stop> stops;
  bool anti_alias = true;
};
struct RadialShading {
  float fx = 0, fy = 0, fr = 0, cx = 0, cy = 0, cr = 1;
  Transform transform;
  std::vector<Stop> stops;
  bool anti_alias = true;
};
// A conic sweep around a centre, angles in degrees.
struct SweepShading {
  float cx = 0, cy = 0, start_angle = 0, end_angle = 360;
  Transform transform;
  std::vector<Stop> stops;
  bool anti_alias = true;
};

// The content of one tiling cell, finished on a sub-surface.
struct PatternContent;
struct Pattern {
  std::shared_ptr<const PatternContent> content;
  Transform transform;
  float width = 0, height = 0;
};

using Paint = std::variant<Color, LinearShading, RadialShading, SweepShading, Pattern>;

struct Fill {
  Paint paint;
  float opacity = 1;
  FillRule rule = FillRule::NonZero;
};

enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };
struct Dash {
  std::vector<float> array;
  float offset = 0;
};
struct Stroke {
  Paint paint;
  float width = 1;
  float miter_limit = 4;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  float opacity = 1;
  std::optional<Dash> dash;
};

// One glyph of a run: sizes in em, the run's text range in UTF-8 bytes, and
// the location the writer attaches to errors about it. Glyphs of one cluster
// share its range; a glyph with an empty range in a run with text continues
// a cluster whose text a glyph of an earlier run carries.
struct Glyph {
  uint32_t id = 0;
  uint32_t start = 0, end = 0;
  float x_advance = 0, x_offset = 0, y_advance = 0, y_offset = 0;
  uint64_t location = 0;
};

// The glyphs [first, end) of a run that stand for one text together.
struct GlyphCluster {
  enum class Kind : uint8_t {
    // The glyphs show `text`, carried by the first one.
    Text,
    // The glyphs continue a cluster of an earlier run.
    Continued,
    // The glyphs stand for no text at all.
    Unmapped,
  };
  uint32_t first = 0, end = 0;
  Kind kind = Kind::Text;
  // Whether the text is given as the actual text of a marked span around
  // the glyphs, not through the font's mapping of its first glyph.
  bool actual = false;
  bool notdef = false;
  std::string_view text;
  uint64_t location = 0;
};

// A run of glyphs readied for drawing away from any surface: its text
// showing operators and what the document is to learn of its glyphs.
// Readying touches no document, so runs can be readied on any thread while
// pages are drawn; drawing a readied run writes the same bytes as drawing
// its glyphs. Runs of fonts with colour glyphs are not readied (`ready` is
// false): which Type 3 font shows a colour glyph depends on every run drawn
// before. The texts are views into the run's text, which must outlive it.
struct ReadyGlyphs {
  bool ready = false;
  std::shared_ptr<Font> font;
  Point origin;
  float size = 0;
  // The sum of the advances at the size, for the run's area.
  float advance = 0;
  // From the first text matrix to the last TJ array, with actual texts
  // only where the run alone calls for them.
  std::string ops;
  size_t max_array = 0;
  // The run's clusters, and its glyphs for writing the operators again when
  // the font's mapping, known only when drawn, asks for more actual texts.
  std::vector<GlyphCluster> clusters;
  std::vector<Glyph> drawn;
  // Every glyph of the run once, in order of first appearance.
  std::vector<uint32_t> glyphs;
};

// The glyphs of one font that runs readied so far have listed (their
// first text, the glyph itself), for runs drawn one after another in the
// same order: a later run lists only what the earlier ones did not.
class GlyphsListed {
 public:
  // Whether the glyph is listed for the first time under `kind` (0 its
  // text, 1 the glyph).
  bool first(uint32_t glyph, int kind);

 private:
  std::vector<uint8_t> bits_;
  std::vector<std::pair<uint32_t, int>> large_;
};

// Artifact types, in the writer's order.
enum class ArtifactType : uint8_t {
  Header,
  Footer,
  Watermark,
  PageNum,
  LineNum,
  Redaction,
  Bates,
  Pagination,
  Layout,
  Page,
  Background,
  Other,
};

struct ArtifactTag {
  ArtifactType type = ArtifactType::Other;
  // Width and height of the box at the origin, in points.
  std::optional<std::pair<float, float>> bbox;
};
struct SpanTag {
  std::optional<std::string> lang;
  std::optional<std::string> alt;
};
using ContentTag = std::variant<ArtifactTag, SpanTag>;

// A marked-content sequence of the structure tree: page index and MCID.
struct MarkedId {
  uint32_t page = 0;
  int32_t mcid = 0;
  friend bool operator==(const MarkedId&, const MarkedId&) = default;
};

class Surface {
 public:
  Surface(Surface&&) noexcept;
  Surface& operator=(Surface&&) noexcept;
  ~Surface();

  void push_transform(const Transform& t);
  void push_clip_path(const Path& path, FillRule rule);
  // Blends what is drawn next with what lies beneath, by a PDF blend mode
  // name ("Multiply", "Screen", ...), until the matching pop.
  void push_blend_mode(const std::string& mode);
  // Pops the last pushed transform or clip.
  void pop();

  void set_fill(std::optional<Fill> fill);
  void set_stroke(std::optional<Stroke> stroke);
  void draw_path(const Path& path);
  // Draws a shaped run at an origin (its baseline), with the current fill
  // and stroke.
  void draw_glyphs(Point origin, std::span<const Glyph> glyphs, const std::shared_ptr<Font>& font,
                   std::string_view text, float size);
  // Readies a run for `draw_ready`; thread-safe. With `listed`, the run
  // leaves out what earlier runs of the font listed there: those runs must
  // then be drawn before it, on the same document.
  static ReadyGlyphs ready_glyphs(Point origin, std::span<const Glyph> glyphs, const std::shared_ptr<Font>& font,
                                  std::string_view text, float size, GlyphsListed* listed = nullptr);
  // Draws a readied run as `draw_glyphs` draws its glyphs.
  void draw_ready(const ReadyGlyphs& run);
  // Paints the whole current clip, as far as `area` (in the current space)
  // reaches, with a paint at an opacity; gradients are painted directly
  // rather than as patterns, so they keep to the space in force.
  void paint_clip(const Paint& paint, float opacity, const Rect& area);
  // Paints the clip with the fill colour in force where the surface's
  // content is used: in a glyph program, the colour of the text.
  void paint_clip_in_current_color(float opacity, const Rect& area);
  // A sub-surface for content that `draw_group` draws. Its solid colours
  // are written in device spaces (allowed beside the sRGB output intent of
  // PDF/A): mupdf, built without colour management, fails on a named ICC
  // based space inside a form of a Type 3 glyph and leaves the glyph out.
  Surface group_surface();
  // Draws the content of a finished sub-surface, begun in the current
  // space, as an isolated transparency group over `area`. With `mask`
  // (another such content), the group shows only as far as the mask's
  // opacity reaches, or with `invert`, only where the mask is transparent.
  void draw_group(const std::shared_ptr<const PatternContent>& content, const Rect& area,
                  const std::shared_ptr<const PatternContent>& mask = nullptr, bool invert = false);
  // Draws an image into the box from (0, 0) to (width, height).
  void draw_image(const std::shared_ptr<Image>& image, float width, float height);
  // Draws a page of another PDF file into the box from (0, 0) to (width,
  // height), turned as the page is displayed and stretched to fill the box.
  void draw_pdf_page(const std::shared_ptr<const PdfPage>& page, float width, float height);

  // Starts marked content. A span returns its identifier in the structure
  // tree; an artifact returns none. Only page surfaces of tagged documents
  // give identifiers.
  std::optional<MarkedId> start_marked(const ContentTag& tag);
  void end_marked();

  // The location attached to problems found in what is drawn while it is set.
  void set_location(uint64_t location);
  void reset_location();

  // A surface for the content of a tiling cell, with its own resources.
  Surface sub_surface();
  // Finishes a sub-surface into pattern content.
  std::shared_ptr<const PatternContent> finish_pattern();

  struct Impl;

 private:
  friend class Page;
  friend class Document;
  explicit Surface(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lanyx_pdf_writer
