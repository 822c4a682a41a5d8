// Sources and the line index.
//
// A `Source` is one parsed file: its id, its numbered lossless tree and its
// line index (which owns the text). It is immutable once made and shared by
// reference count; its 128-bit hash is computed once, on first use, and
// may be requested from any thread. `Lines` maps byte offsets to lines and
// columns (and UTF-16 indices) and back; it is also used on its own for the
// text of data files.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_syntax/file_id.hpp"
#include "lanyx_syntax/node.hpp"
#include "lanyx_syntax/span.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_syntax {

struct LineStart {
  size_t byte = 0;
  size_t utf16 = 0;
  friend bool operator==(const LineStart&, const LineStart&) = default;
};

// The line starts of a text: (0, 0), then one after every line break
// (LF, VT, FF, CR, NEL, U+2028, U+2029; CR LF counts once).
std::vector<LineStart> lines(std::string_view text);

class Lines {
 public:
  explicit Lines(std::string text);
  const std::string& text() const { return data_->text; }
  size_t len_lines() const { return data_->starts.size(); }
  const LineStart& line_start(size_t line) const { return data_->starts[line]; }
  const std::vector<LineStart>& starts() const { return data_->starts; }
  // None beyond the end of the text; the offset equal to its length is on
  // the last line.
  std::optional<size_t> byte_to_line(size_t byte) const;
  // Characters from the line start; none off a character boundary.
  std::optional<size_t> byte_to_column(size_t byte) const;
  std::optional<size_t> line_column_to_byte(size_t line, size_t column) const;

 private:
  struct Data {
    std::vector<LineStart> starts;
    std::string text;
  };
  std::shared_ptr<const Data> data_;
};

class Source {
 public:
  // Parses `text` as markup and numbers the tree for `id`.
  Source(FileId id, std::string text);

  FileId id() const { return data_->get().id; }
  const std::string& text() const { return data_->get().lines.text(); }
  const SyntaxNode& root() const { return data_->get().root; }
  const Lines& lines() const { return data_->get().lines; }
  // The byte range of the node numbered `number`, with an optional sub-range.
  std::optional<Range> range(uint64_t number, std::optional<SubRange> sub = std::nullopt) const;
  // The cached 128-bit hash: file id, root node with spans, text.
  lanyx_utils::u128 hash() const { return data_->hash(); }

  template <typename H>
  void hash_into(H& h) const {
    h.write_u128(hash());
  }

 private:
  struct Repr {
    FileId id;
    SyntaxNode root;
    Lines lines;
    template <typename H>
    void hash_into(H& h) const {
      id.hash_into(h);
      root.hash_into(h);
      h.write_str(lines.text());
    }
    friend bool operator==(const Repr& a, const Repr& b) {
      return a.id == b.id && a.lines.text() == b.lines.text();
    }
  };
  std::shared_ptr<const lanyx_utils::hash::LazyHash<Repr>> data_;
};

}  // namespace lanyx_syntax
