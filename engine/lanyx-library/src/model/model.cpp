// The model's global bindings, in their documented order.
#include "lanyx_library/model/model.hpp"

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/model/bibliography.hpp"
#include "lanyx_library/model/cite.hpp"
#include "lanyx_library/model/document.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/model/figure.hpp"
#include "lanyx_library/model/footnote.hpp"
#include "lanyx_library/model/heading.hpp"
#include "lanyx_library/model/link.hpp"
#include "lanyx_library/model/list.hpp"
#include "lanyx_library/model/numbering.hpp"
#include "lanyx_library/model/outline.hpp"
#include "lanyx_library/model/par.hpp"
#include "lanyx_library/model/quote.hpp"
#include "lanyx_library/model/reference.hpp"
#include "lanyx_library/model/table.hpp"

namespace lanyx_library::model {

namespace {
// Registers the document model's elements and the numbering function as names in the global scope.
// A small helper wraps an element's vtable in a function value, and define calls it for one
// element after another in a fixed sequence. The scope's category is set before the first
// definition and cleared after the last, so the whole run lies between those two calls.
void element(foundations::Scope& s, std::string_view name,
             const foundations::ContentVtable& vtable) {
  // Only the vtable's address is handed over. The const reference would also accept a temporary,
  // whose address would dangle after the call, so pass lasting objects such as the VTABLE members
  // below.
  s.define(name, foundations::Value::func(foundations::Func::element(&vtable)));
}
}  // namespace

void define(foundations::Scope& global, const Features& features) {
  global.set_category(foundations::DefinitionCategory::Model);
  element(global, "document", DocumentElem::VTABLE);
  // Without the feature the name is not defined here at all, rather than bound to something that
  // fails when called.
  if (features.has(Features::kAsset)) element(global, "asset", AssetElem::VTABLE);
  element(global, "par", ParElem::VTABLE);
  element(global, "parbreak", ParbreakElem::VTABLE);
  element(global, "strong", StrongElem::VTABLE);
  element(global, "emph", EmphElem::VTABLE);
  element(global, "list", ListElem::VTABLE);
  element(global, "enum", EnumElem::VTABLE);
  element(global, "terms", TermsElem::VTABLE);
  element(global, "link", LinkElem::VTABLE);
  element(global, "title", TitleElem::VTABLE);
  element(global, "heading", HeadingElem::VTABLE);
  element(global, "divider", DividerElem::VTABLE);
  element(global, "figure", FigureElem::VTABLE);
  element(global, "quote", QuoteElem::VTABLE);
  element(global, "footnote", FootnoteElem::VTABLE);
  element(global, "outline", OutlineElem::VTABLE);
  element(global, "ref", RefElem::VTABLE);
  element(global, "cite", cite::CiteElem::VTABLE);
  element(global, "bibliography", bibliography::BibliographyElem::VTABLE);
  element(global, "table", TableElem::VTABLE);
  global.define(numbering_function());
  // Has to follow the last definition; a define placed after it would fall outside the Model
  // category.
  global.clear_category();
}

}  // namespace lanyx_library::model
