// Tagged PDF: groups built from the tag markers of all pages before any page
// is drawn, replayed while drawing, and resolved into the writer's
// structure tree at the end.
//
// The builder records one event per tagged marker (two per group item that
// names a logical parent): the group that is current after it. The drawing
// walks the same markers in the same order, so it knows at every marker
// which group it enters or leaves, and files each drawn piece of content
// under the current group. Where markers of different elements interleave
// (a paragraph break inside a strong run), the builder splits one side into
// continuations and records breaks: events at which the drawing closes and
// reopens several groups at once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lanyx_base/block_vec.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/introspection/element_introspector.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/pdf/table_cell_kind.hpp"
#include "lanyx_library/text/item.hpp"
#include "lanyx_library/text/lang.hpp"
#include "lanyx_library/visualize/paint.hpp"
#include "lanyx_library/visualize/stroke.hpp"
#include "lanyx_pdf_writer/document.hpp"

namespace lanyx_pdf::tags {

namespace w = lanyx_pdf_writer;
namespace fnd = lanyx_library::foundations;
namespace intro = lanyx_library::introspection;
namespace layout = lanyx_library::layout;
using lanyx_library::diag::SourceDiagnostic;
using Diags = std::vector<SourceDiagnostic>;
using lanyx_syntax::Span;

// All bits set: no group, no context.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// An arena whose push returns the new element's id; ids are never reused. A
// long document has hundreds of thousands of groups, so the list grows in
// blocks instead of moving, in the middle of the export.
template <class T>
struct IdVec : lanyx_base::BlockVec<T> {
  uint32_t push(T v) { return static_cast<uint32_t>(lanyx_base::BlockVec<T>::push(std::move(v))); }
};

using lanyx_library::text::Locale;

enum class GroupKind : uint8_t {
  Root,
  Artifact,
  LogicalParent,
  LogicalChild,
  Outline,
  OutlineEntry,
  Table,
  TableCell,
  Grid,
  GridCell,
  List,
  ListItemLabel,
  ListItemBody,
  TermsItemLabel,
  TermsItemBody,
  BibEntry,
  FigureWrapper,
  Figure,
  FigureCaption,
  Image,
  Formula,
  Link,
  CodeBlock,
  CodeBlockLine,
  Par,
  TextAttr,
  Transparent,
  Standard,
};

// Kinds skipped when looking for a group's structural ancestor.
bool is_transparent(GroupKind k);
// Kinds whose group records the language of its content.
bool carries_lang(GroupKind k);

enum class TextAttrKind : uint8_t { Strong, Emph, Super, Sub, Highlight, Underline, Overline, Strike };

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A solid paint as RGB bytes (a spot colour by its fallback lightened by
// 1 - tint); none for gradients and tilings.
std::optional<Rgb> solid_rgb(const lanyx_library::visualize::Paint& paint);
// "[r g b]" with components in 0..1, as PDF attributes write colours.
std::string rgb_syntax(const Rgb& c);

enum class DecoKind : uint8_t { Underline, Overline, Strike };

struct ResolvedTextDeco {
  std::optional<float> thickness;
  std::optional<Rgb> color;
  DecoKind kind = DecoKind::Underline;
  friend bool operator==(const ResolvedTextDeco&, const ResolvedTextDeco&) = default;
};

// What one drawn run records of the text attributes around it.
struct ResolvedTextAttrs {
  std::optional<ResolvedTextDeco> decoration;
  std::optional<std::pair<float, float>> script;  // size, baseline shift (upwards), points
  bool highlight = false;
  std::optional<Rgb> highlight_color;
  bool strong = false;
  bool emph = false;
  bool any() const { return decoration || script || highlight || strong || emph; }
  // Floats compare exactly, so not-a-number never matches.
  bool same(const ResolvedTextAttrs& o) const;
};

// Drawn runs in a row that share their text attributes.
struct TextRun {
  std::vector<w::MarkedId> ids;
  ResolvedTextAttrs attrs;
};

// One entry of a group's children. A long document has hundreds of
// thousands, nearly all subgroups and plain runs; the few runs with text
// attributes keep theirs apart, in the groups' list of text runs.
struct GroupChild {
  enum class Kind : uint8_t { Group, Leaf, Annotation, Text } kind = Kind::Leaf;
  uint32_t id = 0;   // Group: the subgroup; Annotation: its cell; Text: its run
  w::MarkedId leaf;  // Leaf

  static GroupChild group(uint32_t id) { return {Kind::Group, id, {}}; }
  static GroupChild marked(w::MarkedId m) { return {Kind::Leaf, 0, m}; }
  static GroupChild annotation(uint32_t cell) { return {Kind::Annotation, cell, {}}; }
  static GroupChild text(uint32_t run) { return {Kind::Text, run, {}}; }
};
static_assert(sizeof(GroupChild) == 16);

// A long document has one for nearly every element it locates, all alive
// while the tree is made: the members go from the widest down, so that no
// padding sits between them.
struct Group {
  std::vector<GroupChild> children;
  Span span = Span::detached();
  // The kind's data; which members matter depends on the kind.
  fnd::Content elem;
  uint32_t parent = kNone;
  uint32_t ctx = kNone;             // the kind's context (outline, table, grid, list, figure)
  uint32_t bbox = kNone;            // bounding-box context
  uint32_t tag = kNone;             // TagStorage index (Standard, TableCell)
  uint32_t logical_parent = kNone;  // LogicalChild
  uint32_t label = kNone;           // TermsItemBody
  std::optional<Locale> lang;
  GroupKind kind = GroupKind::Root;
  bool weak = false;
  w::ArtifactType artifact = w::ArtifactType::Other;
  TextAttrKind attr = TextAttrKind::Strong;
  bool inherit = false;  // LogicalChild
  bool alt_given = false;  // Link: an annotation of the link carries its alternate text
};
static_assert(sizeof(Group) <= 96);

// Tags waiting for their groups; each is taken out exactly once.
struct TagStorage {
  std::vector<std::optional<w::Tag>> tags;
  uint32_t push(w::Tag t) {
    tags.push_back(std::move(t));
    return static_cast<uint32_t>(tags.size() - 1);
  }
  uint32_t push(w::TagKind k) {
    w::Tag t;
    t.kind = k;
    return push(std::move(t));
  }
  w::Tag& at(uint32_t i);
  w::Tag take(uint32_t i);
};

struct LocatedGroup {
  uint32_t id = 0;
  bool multiple = false;
};

struct Groups {
  IdVec<Group> list;
  IdVec<TextRun> texts;
  TagStorage tags;
  std::unordered_map<intro::Location, LocatedGroup, intro::LocationHash> located;

  Group& operator[](uint32_t id) { return list[id]; }
  const Group& operator[](uint32_t id) const { return list[id]; }

  void push_group(uint32_t parent, uint32_t child) { list[parent].children.push_back(GroupChild::group(child)); }
  void push_groups(uint32_t parent, const std::vector<uint32_t>& ids);
  void prepend_groups(uint32_t parent, const std::vector<uint32_t>& ids);
  // A Standard group for a new tag of type `k`, appended to `parent`.
  uint32_t push_tag(uint32_t parent, w::TagKind k);
  uint32_t new_located(intro::Location loc, uint32_t parent, Span span, Group g);
  // The weak continuation of a group being split, under `parent`.
  uint32_t break_group(uint32_t id, uint32_t parent);
  // The nearest ancestor (starting at the parent) that is not transparent.
  uint32_t structural_ancestor(uint32_t id) const;
};

struct Breakable {
  uint8_t cls = 0;       // 0 never, 1 unless PDF/UA, 2 always
  uint8_t priority = 0;  // the higher one is split
};
Breakable breakable(const Groups& groups, const Group& g);

// Records one drawn run in a group.
void push_text(Groups& groups, Group& g, const ResolvedTextAttrs& attrs, w::MarkedId id);

// ---- Contexts of structures that markers alone cannot tag.

struct ListCtx {
  bool label_pending = false;
  uint32_t item = 0;
  const char* numbering = "None";
};

struct OutlineCtx {
  std::vector<uint32_t> stack;  // the nested TOC groups open below the outline
};

struct FigureCtx {
  enum class State : uint8_t { Figure, Division, None };
  fnd::Content elem;
  std::vector<uint32_t> captions;
  uint32_t group = 0;
  State state = State::Division;
};

struct BBoxCtx {
  struct Rect {
    uint32_t page = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // engine units, y downwards
  };
  std::optional<Rect> rect;
  bool multi_page = false;
  // Widens the box by points already in page coordinates (engine units).
  void extend(uint32_t page, const std::array<layout::Point, 4>& corners);
  std::optional<w::TagBBox> to_writer() const;
};

// One position of a grid's or table's cell matrix.
template <class T>
struct GridEntry {
  enum class Kind : uint8_t { Missing, Spanned, Cell } kind = Kind::Missing;
  size_t spanned_by = 0;
  uint64_t rowspan = 1, colspan = 1, x = 0, y = 0;
  uint32_t group = 0;
  T data{};
};

struct NoData {};

struct GridCtx {
  std::vector<GridEntry<NoData>> entries;
  uint64_t cols = 0;
  uint32_t group = 0;
  std::vector<uint32_t> unplaced;  // cells of unknown position, in closing order
};

struct TableCellData {
  lanyx_library::pdf::TableCellKind kind;
  uint32_t tag = 0;
  // Borders top, right, bottom, left: the stroke's attributes in points
  // and RGB, with the priority it was given by the cell grid.
  struct Border {
    bool present = false;
    float thickness = 0;
    std::optional<Rgb> color;
    bool dashed = false;
    uint8_t priority = 0;
  };
  std::array<Border, 4> borders;
  std::optional<Rgb> fill;
};

struct TableCtx {
  uint32_t group = 0;
  uint32_t id = 0;
  fnd::Content elem;
  // Per real row: kind of row (header level or 0 for body, -1 footer).
  struct RowKind {
    lanyx_library::pdf::TableCellKind::Kind kind = lanyx_library::pdf::TableCellKind::Kind::Data;
    uint32_t level = 1;
    size_t header = kNone;  // which header the row belongs to
  };
  std::vector<RowKind> rows;
  uint64_t cols = 0;
  std::vector<GridEntry<TableCellData>> entries;
  std::optional<float> border_thickness;
  std::optional<Rgb> border_color;
  std::vector<uint32_t> unplaced;  // cells of unknown position, in closing order
};

struct Ctx {
  IdVec<TableCtx> tables;
  IdVec<GridCtx> grids;
  IdVec<FigureCtx> figures;
  std::vector<ListCtx> lists;
  IdVec<OutlineCtx> outlines;
  IdVec<BBoxCtx> bboxes;
  uint32_t new_bbox() { return bboxes.push({}); }
};

// List items: each label and body ends up in an LI under the list.
void list_push_label(Ctx& ctx, Groups& groups, uint32_t list, uint32_t label);
void list_push_body(Ctx& ctx, Groups& groups, uint32_t list, uint32_t body);
void list_push_bib_entry(Ctx& ctx, Groups& groups, uint32_t list, uint32_t entry);
// Outline entries nest in TOC groups by level.
void outline_insert(Ctx& ctx, Groups& groups, uint32_t outline, uint32_t entry);
GridCtx grid_new(uint32_t group, const fnd::Content& grid);
void grid_insert(GridCtx& ctx, const fnd::Content& cell, uint32_t group);
TableCtx table_new(uint32_t group, uint32_t id, const fnd::Content& table);
void table_insert(TableCtx& ctx, const fnd::Content& cell, uint32_t tag, uint32_t group);
// After the drawing: the figure's tag state and its captions' place, the
// rows and header references of tables, the cells of grids.
void complete_figure(Ctx& ctx, Groups& groups, uint32_t figure);
void complete_table(Ctx& ctx, Groups& groups, uint32_t table);
void complete_grid(Ctx& ctx, Groups& groups, uint32_t grid);
std::optional<w::Tag> figure_tag(const FigureCtx& f);
w::Tag table_tag(const TableCtx& t);
std::string table_cell_id(uint32_t table, uint64_t x, uint64_t y);

// ---- The drawing's view of the tag state.

struct TextAttrs {
  std::vector<std::pair<uint32_t, TextAttrKind>> attrs;  // outermost first
  unsigned __int128 cache_key = 0;
  std::optional<ResolvedTextAttrs> resolved;
};

struct OpenArtifact {
  uint32_t group;
  w::ArtifactTag tag;
};

// One open scope of the drawing.
struct TraversalState {
  TextAttrs text_attrs;
  std::vector<uint32_t> bbox_ids;
  std::optional<OpenArtifact> artifact;
};

struct Break {
  uint32_t position = 0;
  uint16_t close = 0;
  uint16_t reopen = 0;
};

// What the drawing needs to choose an artifact's marked content: the PDF
// version and the page's size in points (none in tilings).
struct DrawEnv {
  w::PdfVersion version = w::PdfVersion::Pdf17;
  std::optional<std::pair<float, float>> page_box;
};

struct Tags {
  std::vector<uint32_t> events{0};
  size_t event_cursor = 0;
  std::vector<Break> breaks;
  size_t break_cursor = 0;
  std::vector<std::pair<uint32_t, uint32_t>> exits;
  size_t exit_cursor = 0;
  std::vector<TraversalState> traversal{TraversalState{}};
  Groups groups;
  Ctx ctx;
  std::unordered_map<intro::Location, std::vector<uint32_t>, intro::LocationHash> logical_children;
  bool in_tiling = false;
  std::vector<std::optional<w::AnnotId>> annotation_cells;
  Diags errors;
  // The last text run's font and its hash: runs mostly follow one in the
  // same font, which then needs no hashing again.
  std::optional<lanyx_library::text::FontInstance> hashed_font;
  unsigned __int128 hashed_font_hash = 0;

  uint32_t current() const { return events[event_cursor]; }
};

// Builds the groups and events from every page's frame (tagged output), or
// just the root (untagged); the root takes the document's language.
lanyx_base::Result<Tags, Diags> build(const std::vector<const layout::Frame*>& pages, bool tagged, bool pdf_ua,
                                      const std::string& validators, std::optional<Locale> lang);

// Called by the drawing when group `id` ends; returns the group that
// becomes current.
uint32_t close_group(Tags& t, w::Surface& surface, uint32_t id);

// The drawing meets a tagged marker.
void on_marker(Tags& t, w::Surface& surface, const DrawEnv& env, bool start);
// The drawing meets a group item that names a logical parent: before
// drawing its frame, and after (`exit_group_item`).
void enter_group_item(Tags& t, w::Surface& surface, const DrawEnv& env);
void exit_group_item(Tags& t, w::Surface& surface);
// The artifact of the current scope, when its marked content is open.
const OpenArtifact* open_artifact(const Tags& t);
// The artifact to open for a group, by the version's rules.
w::ArtifactTag artifact_tag(const Group& g, const DrawEnv& env);

// Extends the innermost bounding-box context by four corners in page
// coordinates (engine units); only PDF/UA exports keep boxes.
void extend_bbox(Tags& t, std::optional<uint32_t> page, const std::array<layout::Point, 4>& corners);
// Records a text run in the current group: resolves its attributes and
// starts its span marked content, which the caller ends (false: the run is
// part of an open artifact and gets no span).
bool record_text(Tags& t, w::Surface& surface, const lanyx_library::text::TextItem& item, bool pdf_ua);

// The decoration a run gets from one more underline, overline or strike.
void compute_deco(std::optional<ResolvedTextDeco>& deco, std::optional<SourceDiagnostic>& error, bool pdf_ua,
                  const fnd::Content& elem, DecoKind kind,
                  const std::optional<lanyx_library::visualize::Stroke<layout::Length>>& stroke, layout::Abs size,
                  Span* set_by);

// After the drawing: completes figures, tables and grids.
void complete_contexts(Tags& t);

// The structure tree of the resolved groups, and the document language.
struct Resolved {
  w::TagTree tree;
  std::optional<Locale> lang;
};
// Structure errors (under PDF/UA, messages starting with `validators`) join
// the tag state's errors.
Resolved resolve(Tags& t, bool pdf_ua, std::string validators);

}  // namespace lanyx_pdf::tags
