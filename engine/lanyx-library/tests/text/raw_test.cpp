// Raw text: preparing lines (tabs, line breaks, spans), the built-in theme,
// and highlighting the engine's own languages, printed compactly: one line
// per raw line, "number/count: pieces", each piece its text in brackets,
// prefixed by "*" (strong), "_" (emph), "u" (underline), followed by its
// colour when it has one and "+offset" when it starts inside the line.
#include "lanyx_library/text/raw.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/model/emph.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/visualize/color.hpp"

namespace lanyx_library::text {
namespace {

using foundations::SequenceElem;
using foundations::StyledElem;

std::string piece(const Content& c, const StyleChain& chain, std::string prefix) {
  if (c.is<SequenceElem>()) {
    std::string out;
    for (const Content& child : c.payload<SequenceElem>().children)
      out += piece(child, chain, prefix);
    return out;
  }
  if (c.is<StyledElem>()) {
    const auto& s = c.payload<StyledElem>();
    StyleChain inner = chain.chain(s.styles);
    return piece(s.child, inner, prefix);
  }
  if (c.is<model::StrongElem>())
    return piece(c.payload<model::StrongElem>().body, chain, prefix + "*");
  if (c.is<model::EmphElem>()) return piece(c.payload<model::EmphElem>().body, chain, prefix + "_");
  if (c.is<UnderlineElem>()) return piece(c.payload<UnderlineElem>().body, chain, prefix + "u");
  if (!c.is<TextElem>()) return "?";
  std::string out = prefix + "[" + std::string(c.payload<TextElem>().text.view()) + "]";
  visualize::Paint fill = TextElem::fill_in(chain);
  if (!(fill == default_fill())) out += std::get<foundations::Color>(fill.paint).to_hex();
  if (size_t off = TextElem::span_offset_in(chain)) out += "+" + std::to_string(off);
  return out;
}

std::string describe(const std::vector<Content>& lines) {
  std::string out;
  for (const Content& l : lines) {
    const auto& line = l.payload<RawLine>();
    out += std::to_string(line.number) + "/" + std::to_string(line.count) + ": " +
           piece(line.body, StyleChain(), "") + "\n";
  }
  return out;
}

Content raw(std::string text, std::optional<std::string> lang) {
  RawElem e;
  e.text = RawContent{Str(text)};
  if (lang) e.lang.set(Str(*lang));
  return std::move(e).pack();
}

std::string highlighted(std::string text, std::optional<std::string> lang) {
  return describe(highlight(raw(std::move(text), std::move(lang)), StyleChain()));
}

TEST(RawLines, TabsExpandToStopsPerLine) {
  struct Row {
    const char* in;
    uint64_t size;
    const char* out;
  };
  const Row rows[] = {
      {"ab\tc", 4, "ab  c"},
      {"\tx", 4, "    x"},
      {"abcd\tx", 4, "abcd    x"},
      {"a\tb", 0, "ab"},
      {"ab\r\n\tc", 4, "ab\r\n    c"},
      {"e\u0301\tx", 4, "e\u0301   x"},
      {"a\tb", 2, "a b"},
      {"\tb", 2, "  b"},
  };
  for (const Row& r : rows) EXPECT_EQ(expand_tabs(r.in, r.size), r.out) << r.in;
}

TEST(RawLines, PlainLanguagesGiveTheirLinesUnstyled) {
  EXPECT_EQ(highlighted("", std::nullopt), "1/1: []\n");
  EXPECT_EQ(highlighted("x\n", "python"), "1/2: [x]\n2/2: []\n");
  EXPECT_EQ(highlighted("a\r\nb", "unknown"), "1/2: [a]\n2/2: [b]\n");
}

TEST(RawLines, MarkupLinesKeepTheirSpansUnlessATabRejoinsThem) {
  auto span = [](uint64_t n) { return Span::from_number(lanyx_syntax::FileId::from_raw(1), n); };
  RawElem e;
  e.text =
      RawContent{std::vector<std::pair<Str, Span>>{{Str("a"), span(10)}, {Str("b"), span(12)}}};
  Content plain = std::move(e).pack();
  auto lines = highlight(plain, StyleChain());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].span(), span(12));
  RawElem t;
  t.text =
      RawContent{std::vector<std::pair<Str, Span>>{{Str("\ta"), span(10)}, {Str("b"), span(12)}}};
  Content tabbed = std::move(t).pack().spanned(span(8));
  lines = highlight(tabbed, StyleChain());
  EXPECT_EQ(lines[0].payload<RawLine>().text.view(), "  a");
  EXPECT_EQ(lines[1].span(), span(8));
}

TEST(RawTheme, MoreSpecificItemsWin) {
  EXPECT_EQ(raw_theme_style({"comment.line.lanyx"}).foreground,
            (std::array<uint8_t, 4>{0x74, 0x74, 0x7c, 255}));
  EXPECT_EQ(raw_theme_style({"markup.heading.lanyx"}).font_style, 1 | 2);
  EXPECT_EQ(raw_theme_style({"markup.heading.rst"}).font_style, 1);
  EXPECT_EQ(raw_theme_style({"keyword.operator.math.lanyx"}).foreground,
            (std::array<uint8_t, 4>{0x1d, 0x6c, 0x76, 255}));
  EXPECT_EQ(raw_theme_style({"meta.mapping.key.json", "string.quoted.double.json"}).foreground,
            (std::array<uint8_t, 4>{0x4b, 0x69, 0xc6, 255}));
  EXPECT_EQ(raw_theme_style({"string.quoted.double.json"}).foreground,
            (std::array<uint8_t, 4>{0x19, 0x88, 0x10, 255}));
  EXPECT_EQ(raw_theme_style({"source.unknown"}), PieceStyle{});
}

TEST(RawHighlight, EnginesOwnLanguages) {
  // Markup: a heading (bold and underlined by the most specific item) over
  // a line of strong text and a comment. The line break's leaf leaves an
  // empty piece at the end of the first line and the start of the second.
  EXPECT_EQ(highlighted("= Hi\n*b* // c", "LNX"),
            "1/2: u*[=]u*[ ]+1u*[Hi]+2[]+4\n"
            "2/2: []*[*]*[b]+1*[*]+2[ ]+3[// c]#74747c+4\n");
  // Code: the keyword and the operator in red, the number as a constant.
  EXPECT_EQ(highlighted("let x = 1", "lnxc"),
            "1/1: [let]#d73948[ ]+3[x]+4[ ]+5[=]#d73948+6[ ]+7[1]#b60157+8\n");
  // Math: the attachment's operator.
  EXPECT_EQ(highlighted("x^2", "lnxm"), "1/1: [x][^]#1d6c76+1[2]+2\n");
  // Without a language the same text stays plain.
  EXPECT_EQ(highlighted("let x = 1", std::nullopt), "1/1: [let x = 1]\n");
}

}  // namespace
}  // namespace lanyx_library::text
