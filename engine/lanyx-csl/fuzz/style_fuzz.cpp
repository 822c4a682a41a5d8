// Fuzz entry for the style parser: any bytes end in a style or in one error
// with a position; a parsed style also renders a citation of a fixed entry.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/style.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanyx_csl;
  auto r = parse_style(std::string_view(reinterpret_cast<const char*>(data), size));
  if (auto* e = std::get_if<ParseError>(&r)) {
    if (e->message.empty() || e->line < 0 || e->column < 0) __builtin_trap();
    return 0;
  }
  const Style& style = std::get<Style>(r);
  Entry entry;
  entry.key = "k";
  entry.type = "book";
  Name n;
  n.family = "Doe";
  n.given = "Jane";
  entry.names["author"] = {n};
  entry.ordinary["title"] = RichText::plain("Title");
  Date d;
  DateParts p;
  p.year = 2000;
  p.has_year = true;
  d.start = p;
  entry.dates["issued"] = d;
  Driver driver;
  CitationItem item;
  item.entry = &entry;
  driver.citation({{item}, &style, std::nullopt, builtin_locales(), std::nullopt});
  driver.finish({&style, std::nullopt, builtin_locales()});
  return 0;
}
