// The outline rules: an outline becomes its title heading followed by its
// entries; an entry becomes one linked, indented line of prefix, body, fill
// and page number, with a spoken description of the link for the PDF.
#include "lanyx_library/model/outline.hpp"

#include "common.hpp"
#include "families.hpp"
#include "lanyx_library/layout/container.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/quote.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_library/text/smartquote.hpp"

namespace lanyx_layout::rules {

namespace {

using diag::SourceResult;
using lanyx_library::foundations::Target;
namespace model = lanyx_library::model;
namespace pdf = lanyx_library::pdf;

// The gap between an entry's prefix and its body.
constexpr double kPrefixGapEm = 0.5;

SourceResult<Content> outline_rule(const Content& elem, Engine& engine, const StyleChain& styles) {
  auto title = model::realize_title(elem, styles);
  auto entries = model::realize_flat(elem, engine, styles);
  if (!entries) return diag::fail(std::move(entries).error());
  Content body = fnd::content::sequence(std::move(*entries));
  Content tagged = pdf::PdfMarkerTag::make(std::move(body), pdf::MarkerKind{});
  if (!title) return tagged;
  return fnd::content::sequence({std::move(*title), std::move(tagged)});
}

// `P "B" page N`: prefix, quoted body and page number as plain text, in the
// text language's words and marks.
std::string entry_alt(const std::optional<Content>& prefix, const Content& body,
                      const Content& page, const StyleChain& styles) {
  auto marks = lanyx_library::text::SmartQuotes::get_in(styles);
  std::string out = prefix ? fnd::content::plain_text(*prefix) : std::string();
  out += " ";
  out += marks.double_open;
  out += fnd::content::plain_text(body);
  out += marks.double_close;
  out += " ";
  out += lay::PageElem::local_name_in(styles).view();
  out += " ";
  out += fnd::content::plain_text(page);
  return out;
}

SourceResult<Content> outline_entry_rule(const Content& elem, Engine& engine,
                                         const StyleChain& styles) {
  const auto& entry = elem.payload<model::OutlineEntry>();
  lanyx_syntax::Span span = elem.span();
  auto prefix = entry.prefix(engine, styles, span);
  if (!prefix) return diag::fail(std::move(prefix).error());
  auto ops = entry.outlinable();
  if (!ops) return diag::fail(diag::at(span, ops.error()));
  Content body = (*ops)->body(entry.element);
  auto page = entry.page(engine, styles, span);
  if (!page) return diag::fail(std::move(page).error());
  std::string alt = entry_alt(*prefix, body, *page, styles);
  auto inner = entry.build_inner(styles, body, *page);
  if (!inner) return diag::fail(std::move(inner).error());

  Content line;
  // Equations are listed by number and body only, without indentation.
  if (entry.element.is<lanyx_library::math::EquationElem>()) {
    line = lay::BlockElem::packed(
        fnd::content::sequence({prefix->value_or(Content::empty()), std::move(*inner)}));
  } else {
    auto indented = entry.indented(engine, styles, span, *prefix, std::move(*inner),
                                   Length{Abs(), lay::Em::of(kPrefixGapEm)});
    if (!indented) return diag::fail(std::move(indented).error());
    line = std::move(*indented);
  }
  auto location = entry.element_location();
  if (!location) return diag::fail(diag::at(span, location.error()));
  return fnd::content::linked(std::move(line), model::Destination{*location}, fnd::Str(alt));
}

}  // namespace

void register_outlines(NativeRuleMap& map) {
  map.add(Target::Paged, model::OutlineElem::VTABLE, &outline_rule);
  map.add(Target::Paged, model::OutlineEntry::VTABLE, &outline_entry_rule);
}

}  // namespace lanyx_layout::rules
