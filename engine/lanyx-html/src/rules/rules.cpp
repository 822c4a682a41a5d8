// The HTML rule table, in registration order.
#include "lanyx_html/rules.hpp"

#include "common.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/model/bibliography.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/figure.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/outline.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/quote.hpp"
#include "lanyx_library/model/reference.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/text/deco.hpp"
#include "lanyx_library/text/raw.hpp"
#include "lanyx_library/text/shift.hpp"
#include "lanyx_library/text/smallcaps.hpp"
#include "lanyx_library/visualize/image_elem.hpp"

namespace lanyx_html::rules {

namespace model = lanyx_library::model;
namespace tx = lanyx_library::text;
namespace bib = lanyx_library::model::bibliography;
using fnd::Target;

// Fills the map with the native rules, one per element type and target. A new HTML rule takes
// effect by getting a row here; a rule function that is merely defined is not reached through the
// map.
void register_rules(fnd::NativeRuleMap& map) {
  // Pairs an element type, identified by its vtable, with the function that shows it. The type is
  // local because nothing outside this function needs it.
  struct Row {
    // Held by reference, so the row names the element's static vtable itself and does not copy it.
    const fnd::ContentVtable& elem;
    RuleFn fn;
  };
  // Some rows depend on each other. footnote_rule emits a FootnoteMarker, which needs its own row
  // to vanish; table_rule leaves TableCell content inside its `td` elements for table_cell_rule;
  // direct_link_rule returns a LinkElem, which link_rule then shows.
  const Row html[] = {
      {model::ParElem::VTABLE, &par_rule},
      {model::StrongElem::VTABLE, &strong_rule},
      {model::EmphElem::VTABLE, &emph_rule},
      {model::ListElem::VTABLE, &list_rule},
      {model::EnumElem::VTABLE, &enum_rule},
      {model::TermsElem::VTABLE, &terms_rule},
      {model::LinkElem::VTABLE, &link_rule},
      {model::DirectLinkElem::VTABLE, &direct_link_rule},
      {model::DividerElem::VTABLE, &divider_rule},
      {model::TitleElem::VTABLE, &title_rule},
      {model::HeadingElem::VTABLE, &heading_rule},
      {model::FigureElem::VTABLE, &figure_rule},
      {model::FigureCaption::VTABLE, &figure_caption_rule},
      {model::QuoteElem::VTABLE, &quote_rule},
      {model::FootnoteElem::VTABLE, &footnote_rule},
      {model::FootnoteMarker::VTABLE, &footnote_marker_rule},
      {model::FootnoteContainer::VTABLE, &footnote_container_rule},
      {model::FootnoteEntry::VTABLE, &footnote_entry_rule},
      {model::OutlineElem::VTABLE, &outline_rule},
      {model::OutlineEntry::VTABLE, &outline_entry_rule},
      {model::RefElem::VTABLE, &ref_rule},
      {lanyx_library::model::cite::CiteGroup::VTABLE, &cite_group_rule},
      {bib::BibliographyElem::VTABLE, &bibliography_rule},
      {bib::CslLightElem::VTABLE, &csl_light_rule},
      {bib::CslIndentElem::VTABLE, &csl_indent_rule},
      {model::TableElem::VTABLE, &table_rule},
      {model::TableCell::VTABLE, &table_cell_rule},
      {tx::SubElem::VTABLE, &sub_rule},
      {tx::SuperElem::VTABLE, &super_rule},
      {tx::UnderlineElem::VTABLE, &underline_rule},
      {tx::OverlineElem::VTABLE, &overline_rule},
      {tx::StrikeElem::VTABLE, &strike_rule},
      {tx::HighlightElem::VTABLE, &highlight_rule},
      {tx::SmallcapsElem::VTABLE, &smallcaps_rule},
      {tx::RawElem::VTABLE, &raw_rule},
      {tx::RawLine::VTABLE, &raw_line_rule},
      {lanyx_library::visualize::ImageElem::VTABLE, &image_rule},
      {lanyx_library::math::EquationElem::VTABLE, &equation_rule},
  };
  // The table holds rows for the HTML target alone, so the target is given once here and not in
  // each row.
  for (const Row& r : html) map.add(Target::Html, fnd::Element(r.elem), r.fn);
  // The one rule for paged output sits outside the table because it has a different target. It
  // lets a frame element shown in paged output pass its body through.
  map.add(Target::Paged, FrameElem::VTABLE, &frame_rule);
}

}  // namespace lanyx_html::rules
