// The leaf elements the value model makes.
#include "lanyx_library/foundations/leaf_elems.hpp"

#include "lanyx_library/foundations/element_impl.hpp"

#include <unicode/utf8.h>

namespace lanyx_library::foundations {

namespace {
// Defines the symbol element, with its plain-text capability and its repr, and gives short
// builders for leaf content. Both packed overloads meet in the one taking a Str, and the functions
// in leaf forward to the element types so callers need not name them.
template <class E>
void text_of(const Content& c, std::string& out) {
  out += c.payload<E>().text.view();
}
constexpr PlainTextOps kSymbolPlain{&text_of<SymbolElem>};
constexpr CapabilityEntry kSymbolCaps[] = {{&caps::PlainText, &kSymbolPlain}};

// A symbol shows as its text in brackets, unescaped, like markup holding it.
Str repr_symbol(const Content& c) { return Str("[" + c.payload<SymbolElem>().text.to_string() + "]"); }
}  // namespace

LANYX_ELEMENT_DEFINE(SymbolElem, LANYX_SYMBOL_ELEM_FIELDS)
LANYX_ELEMENT_VTABLE(SymbolElem, .name = "symbol", .title = "Symbol", .docs = "A single character.",
                     .file = __FILE__, .type_name = "SymbolElem", .capabilities = kSymbolCaps,
                     .repr = &repr_symbol);

Content SymbolElem::packed(Str text) { return SymbolElem{std::move(text)}.pack(); }
Content SymbolElem::packed(char32_t c) {
  // Four bytes is the longest UTF-8 form. The macro checks neither room nor validity, so c must be
  // a valid code point; U+00E9 gives n = 2.
  char buf[4];
  int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, UChar32(c));
  return packed(Str(std::string_view(buf, size_t(n))));
}

namespace leaf {
Content text(Str s) { return TextElem::packed(std::move(s)); }
Content symbol(Str s) { return SymbolElem::packed(std::move(s)); }
Content raw_inline_code(Str t) { return text::raw_inline_code(std::move(t)); }
}  // namespace leaf

}  // namespace lanyx_library::foundations
