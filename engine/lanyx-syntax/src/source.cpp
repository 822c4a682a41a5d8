/*
 * Holds a source text together with its parsed, numbered tree and a table of line starts. The
 * table is built in one pass over the text, and the conversions between bytes, lines and columns
 * search it instead of rescanning from the top. Lines and columns count from zero, and columns
 * count decoded characters, not bytes.
 */
#include "lanyx_syntax/source.hpp"

#include <algorithm>
#include <stdexcept>

#include "lanyx_syntax/chars.hpp"
#include "lanyx_syntax/linked.hpp"
#include "lanyx_syntax/parser.hpp"
#include "lanyx_timing/timing.hpp"

namespace lanyx_syntax {

std::vector<LineStart> lines(std::string_view text) {
  std::vector<LineStart> out{{0, 0}};
  size_t utf16 = 0;
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode_at(text, i);
    i += d.len;
    // Characters from U+10000 up take two UTF-16 units.
    utf16 += d.c >= 0x10000 ? 2 : 1;
    if (is_newline(d.c)) {
      // `\r\n` is one line break, so the next line starts after both: `a\r\nb` gives starts {0,0}
      // and {3,3}.
      if (d.c == '\r' && i < text.size() && text[i] == '\n') {
        i++;
        utf16++;
      }
      out.push_back({i, utf16});
    }
  }
  return out;
}

Lines::Lines(std::string text) {
  auto data = std::make_shared<Data>();
  data->starts = lanyx_syntax::lines(text);
  data->text = std::move(text);
  data_ = std::move(data);
}

std::optional<size_t> Lines::byte_to_line(size_t byte) const {
  if (byte > text().size()) return std::nullopt;
  const auto& s = data_->starts;
  // Finds the first line starting after `byte`; the one before it holds the byte. The first start
  // is 0, so the subtraction can't underflow.
  auto it = std::upper_bound(s.begin(), s.end(), byte,
                             [](size_t b, const LineStart& l) { return b < l.byte; });
  return size_t(it - s.begin()) - 1;
}

std::optional<size_t> Lines::byte_to_column(size_t byte) const {
  auto line = byte_to_line(byte);
  if (!line) return std::nullopt;
  size_t start = data_->starts[*line].byte;
  const std::string& t = text();
  if (!is_char_boundary(t, start) || !is_char_boundary(t, byte)) return std::nullopt;
  size_t count = 0;
  for (size_t i = start; i < byte;) {
    i += decode_at(t, i).len;
    count++;
  }
  return count;
}

std::optional<size_t> Lines::line_column_to_byte(size_t line, size_t column) const {
  const auto& s = data_->starts;
  if (line >= s.size()) return std::nullopt;
  size_t pos = s[line].byte;
  size_t end = line + 1 < s.size() ? s[line + 1].byte : text().size();
  // Walks characters up to the line's end, line break included; a column past that gives nothing.
  for (size_t c = 0; c < column; c++) {
    if (pos >= end) return std::nullopt;
    pos += decode_at(text(), pos).len;
  }
  return pos;
}

Source::Source(FileId id, std::string text) {
  auto scope = lanyx_timing::scope("create source");
  // Parse before `text` is moved into `Lines` below.
  SyntaxNode root = parse(text);
  if (root.is_inner()) {
    auto numbered = root.numberize(id, std::nullopt, Range{Span::kFullStart, Span::kFullEnd});
    if (!numbered.ok()) throw std::logic_error("a fresh tree is always numberable");
  } else {
    root.set_span(Span::from_number(id, (uint64_t(1) << 46) + 1));
  }
  data_ = std::make_shared<const lanyx_utils::hash::LazyHash<Repr>>(
      Repr{id, std::move(root), Lines(std::move(text))});
}

std::optional<Range> Source::range(uint64_t number, std::optional<SubRange> sub) const {
  LinkedNode linked(root());
  auto node = linked.find_number(number);
  if (!node) return std::nullopt;
  uint64_t start = node->offset();
  // The sub-range counts from the node's start: 2..5 in a node at offset 10 gives 12..15.
  if (sub) return Range{start + sub->start(), start + sub->end()};
  return Range{start, start + node->get().len()};
}

}  // namespace lanyx_syntax
