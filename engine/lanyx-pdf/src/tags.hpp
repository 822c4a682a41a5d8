// Tagged PDF: groups built from the tag markers of all pages before any page
// is drawn, replayed while drawing, and resolved into the writer's
// structure tree at the end.
//
// The builder records one event per tagged marker: the group that is current
// after it. The drawing walks the same markers in the same order, so it
// knows at every marker which group it enters or leaves, and files each
// drawn piece of content under the current group.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/introspection/element_introspector.hpp"
#include "lanyx_library/introspection/tag.hpp"
#include "lanyx_library/layout/frame.hpp"
#include "lanyx_library/pdf/table_cell_kind.hpp"
#include "lanyx_library/text/lang.hpp"
#include "lanyx_pdf_writer/document.hpp"

namespace lanyx_pdf::tags {

namespace w = lanyx_pdf_writer;
using lanyx_library::diag::SourceDiagnostic;
using Diags = std::vector<SourceDiagnostic>;

constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Locale {
  lanyx_library::text::Lang lang;
  std::optional<lanyx_library::text::Region> region;
  friend bool operator==(const Locale&, const Locale&) = default;
  std::string rfc_3066() const;
};

enum class GroupKind : uint8_t {
  Root,
  Artifact,
  List,
  ListItemLabel,
  ListItemBody,
  TermsItemLabel,
  TermsItemBody,
  BibEntry,
  Formula,
  Link,
  Par,
  Standard,
  Table,
  TableCell,
};

// A group's child: a subgroup, a marked-content sequence, or an annotation
// (by its identifier cell).
struct Child {
  enum class Kind : uint8_t { Group, Leaf, Annotation } kind;
  uint32_t id = 0;
  w::MarkedId leaf;
};

struct Group {
  std::vector<Child> children;
  GroupKind kind = GroupKind::Root;
  lanyx_syntax::Span span;
  uint32_t parent = kNone;
  bool weak = false;
  lanyx_library::foundations::Content elem;
  w::ArtifactType artifact = w::ArtifactType::Other;
  std::optional<Locale> lang;
  w::Tag tag;  // Standard groups
  // List groups: item labels and bodies in order, paired at resolution.
  std::vector<std::pair<uint32_t, bool>> items;  // (group, is_label)
  w::TagAttr numbering;
  // Table and cell groups: the index of their table's context.
  uint32_t table = kNone;
};

// A cell placed in its table: where it starts, how far it spans, what it
// is and the group its content was drawn into.
struct TableCellEntry {
  uint32_t group = 0;
  uint64_t x = 0, y = 0, colspan = 1, rowspan = 1;
  lanyx_library::pdf::TableCellKind kind;
};

// The cells of one table, arranged into rows when the tree is resolved.
struct TableCtx {
  uint32_t group = 0;
  lanyx_library::foundations::Content elem;
  std::vector<TableCellEntry> cells;
};

struct OpenArtifact {
  uint32_t group;
  w::ArtifactTag tag;
};

// One open scope of the drawing.
struct TraversalState {
  std::optional<OpenArtifact> artifact;
};

struct Tags {
  std::vector<uint32_t> events{0};
  size_t event_cursor = 0;
  std::vector<TraversalState> traversal{TraversalState{}};
  std::vector<Group> groups;
  std::vector<TableCtx> tables;
  bool in_tiling = false;
  std::vector<std::optional<w::AnnotId>> annotation_cells;
  Diags errors;

  uint32_t current() const { return events[event_cursor]; }
};

// Builds the groups and events from every page's frame (tagged output), or
// just the root (untagged); the root takes the document's language.
lanyx_base::Result<Tags, Diags> build(const std::vector<const lanyx_library::layout::Frame*>& pages,
                                      bool tagged, bool pdf_ua, std::optional<Locale> lang);

// The drawing meets a tagged marker: it enters or leaves a group, opening
// or closing the marked content of artifacts. `page_box` is the page's size
// in points for boxed background artifacts.
void on_marker(Tags& t, w::Surface& surface);
// The artifact of the current scope, when its marked content is open.
const OpenArtifact* open_artifact(const Tags& t);
// The artifact to open for a group, by the version's rules.
w::ArtifactTag artifact_tag(const Group& g, w::PdfVersion version,
                            std::optional<std::pair<float, float>> page_box);

// The structure tree of the resolved groups, and the document language.
struct Resolved {
  w::TagTree tree;
  std::optional<Locale> lang;
};
// Structure errors (under PDF/UA, messages starting with `validators`) join
// the tag state's errors.
Resolved resolve(Tags& t, bool pdf_ua, std::string validators);

}  // namespace lanyx_pdf::tags
