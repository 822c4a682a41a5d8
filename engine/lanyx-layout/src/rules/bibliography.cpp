// The bibliography rules: bibliographies as a grid of labels and entries (when
// the style labels its entries) or as blocks with an optional hanging indent;
// citation groups as their rendered text; and the light and indented parts of
// rendered entries.
#include "lanyx_library/model/bibliography.hpp"

#include "common.hpp"
#include "families.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/grid_tracks.hpp"
#include "lanyx_library/layout/pad.hpp"
#include "lanyx_library/layout/spacing.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/works.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_utils/panic.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
namespace bib = lanyx_library::model::bibliography;
namespace pdf = lanyx_library::pdf;
namespace tx = lanyx_library::text;

// The hanging indent of author-date entries and the gap between labels and
// entries.
constexpr double kHangingIndentEm = 1.5;
constexpr double kLabelGapEm = 0.65;

using RelLength = lay::Rel<Length>;
// A length relative to the font size alone: the ratio is zero, so the width of the region plays no
// part.
RelLength bib_ems(double v) { return RelLength{Ratio::zero(), Length::ems(v)}; }

Content bib_tagged(Content body, pdf::MarkerKind::Tag tag, bool flag = false) {
  return pdf::PdfMarkerTag::make(std::move(body), pdf::MarkerKind{tag, flag});
}

Content entry_cell(Content body) {
  lay::GridCell cell;
  cell.body = std::move(body);
  return std::move(cell).pack();
}

// Puts the title first, if there is one, then the rendered entries as one tagged part, either a
// grid or a run of blocks. A failure to generate the works or to render this bibliography is
// returned before anything is built.
SourceResult<Content> bibliography_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  std::vector<Content> parts;
  if (auto title = bib::BibliographyElem::realize_title(elem, styles)) parts.push_back(std::move(*title));

  auto works = bib::Works::generate(engine, elem.span());
  if (!works) return diag::fail(std::move(works).error());
  auto loc = elem.location();
  // The location is the key under which the works are asked for this bibliography's entries, so
  // there is nothing to render without it.
  if (!loc) lanyx_utils::panic("a bibliography reached its rule without a location");
  auto rendered = (*works)->bibliography(*loc, elem.span());
  if (!rendered) return diag::fail(std::move(rendered).error());
  const auto& entries = (*rendered)->entries;

  // One entry with a prefix is enough to put the whole bibliography in the grid.
  bool prefixed = std::any_of(entries.begin(), entries.end(), [](const bib::RenderedEntry& e) { return e.prefix; });
  if (prefixed) {
    std::vector<lay::GridChild> cells;
    for (const auto& entry : entries) {
      // An entry without a prefix still gets an empty label cell. Cells fill the two columns in
      // order, so a missing one would shift each later label and entry by a column: three entries
      // must give six cells.
      Content prefix = entry.prefix ? *entry.prefix : Content();
      // The entry's location goes on the label, the first cell of its row, and is set before the
      // tag wraps it. The body cell below gets none, so a location is attached once per entry.
      prefix.set_location(entry.location);
      cells.push_back(
          {lay::GridChild::Kind::Item, entry_cell(bib_tagged(std::move(prefix), pdf::MarkerKind::Tag::ListItemLabel))});
      cells.push_back({lay::GridChild::Kind::Item, entry_cell(bib_tagged(entry.body, pdf::MarkerKind::Tag::BibEntry))});
    }
    lay::GridElem grid;
    grid.columns.set(lay::TrackSizings::repeat_auto(2));
    lay::Sizing column_gap = lay::Sizing::rel(bib_ems(kLabelGapEm));
    grid.column_gutter.set(lay::TrackSizings(std::span<const lay::Sizing>(&column_gap, 1)));
    // Rows are as far apart as paragraphs are under the styles in force, so changing paragraph
    // spacing also changes the grid.
    lay::Sizing row_gap = lay::Sizing::rel(RelLength{Ratio::zero(), lanyx_library::model::ParElem::spacing_in(styles)});
    grid.row_gutter.set(lay::TrackSizings(std::span<const lay::Sizing>(&row_gap, 1)));
    grid.children = std::move(cells);
    // The flag is true for the labelled form here and false for the block form below.
    parts.push_back(bib_tagged(std::move(grid).pack().spanned(elem.span()), pdf::MarkerKind::Tag::Bibliography, true));
  } else {
    std::vector<Content> blocks;
    Dir dir = text_dir(styles);
    for (const auto& entry : entries) {
      // A copy, because the entries are read through a const reference and setting the location
      // changes the content. With no label to carry it, the location sits on the body itself.
      Content body = entry.body;
      body.set_location(entry.location);
      body = bib_tagged(std::move(body), pdf::MarkerKind::Tag::BibEntry);
      lay::BlockElem block;
      // Two opposite amounts make the hanging indent. The inset moves the whole block in by 1.5em,
      // and the space of -1.5em ahead of the body pulls the first line back out: it starts at 1.5
      // - 1.5 = 0em, while the following lines stay at 1.5em. Both must use the same constant, or
      // the first line misses the block's edge.
      if ((*rendered)->hanging_indent) {
        lay::HElem back;
        back.amount = lay::Spacing::rel(bib_ems(-kHangingIndentEm));
        block.body.set(lay::BlockBody{fnd::content::add(std::move(back).pack(), std::move(body))});
        lay::Sides<std::optional<RelLength>> inset;
        std::optional<RelLength> in = bib_ems(kHangingIndentEm);
        // The inset belongs on the side where a line starts, which depends on the text direction;
        // the negative space acts at that same start.
        switch (dir) {
          case Dir::LTR:
            inset.left = in;
            break;
          case Dir::RTL:
            inset.right = in;
            break;
          case Dir::TTB:
            inset.top = in;
            break;
          case Dir::BTT:
            inset.bottom = in;
            break;
        }
        block.inset.set(inset);
      } else {
        block.body.set(lay::BlockBody{std::move(body)});
      }
      blocks.push_back(std::move(block).pack());
    }
    parts.push_back(bib_tagged(fnd::content::sequence(std::move(blocks)), pdf::MarkerKind::Tag::Bibliography, false));
  }
  return fnd::content::sequence(std::move(parts));
}

SourceResult<Content> cite_group_rule(const Content& elem, Engine& engine, const StyleChain&) {
  return lanyx_library::model::cite::realize_group(elem, engine);
}

SourceResult<Content> csl_light_rule(const Content& elem, Engine&, const StyleChain&) {
  fnd::Styles s;
  // A delta rather than a fixed weight, so the part is lighter than the text around it whatever
  // weight that has: 400 becomes 300.
  tx::TextElem::set_weight_delta(s, tx::WeightDelta{-100});
  return fnd::content::styled_with_map(elem.payload<bib::CslLightElem>().body, std::move(s));
}

SourceResult<Content> csl_indent_rule(const Content& elem, Engine&, const StyleChain&) {
  // No side is set here, so the amount of padding is left to the pad element's own defaults and
  // styles.
  lay::PadElem pad;
  pad.body = elem.payload<bib::CslIndentElem>().body;
  return std::move(pad).pack();
}

}  // namespace

// Each rule is entered for the paged target under the vtable of its element. A rule reads its
// payload as that element's type, so the two must be kept paired.
void register_bibliography(NativeRuleMap& map) {
  map.add(Target::Paged, bib::BibliographyElem::VTABLE, &bibliography_rule);
  map.add(Target::Paged, lanyx_library::model::cite::CiteGroup::VTABLE, &cite_group_rule);
  map.add(Target::Paged, bib::CslLightElem::VTABLE, &csl_light_rule);
  map.add(Target::Paged, bib::CslIndentElem::VTABLE, &csl_indent_rule);
}

}  // namespace lanyx_layout::rules
