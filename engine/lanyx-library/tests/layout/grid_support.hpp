// Grids and tables from source text: a snippet of code is evaluated with the
// full library, and its grid or table is resolved under the styles that the
// snippet's set rules put around it. Results are rendered as short texts:
// a value's repr, the diagnostics as "line:col: message" plus "hint: ..."
// lines, and a resolved grid slot by slot.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lanyx_eval/eval.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/grid.hpp"
#include "lanyx_library/layout/grid_cells.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::layout::grid_testing {

namespace fd = foundations;
using lanyx_syntax::Source;

inline const Library& full_library() {
  static const Library lib = LibraryBuilder(lanyx_eval::routines()).build();
  return lib;
}

class Snippet {
 public:
  // `code` is the body of a code block; `other` is the text of "/other.lnx";
  // `files` are further files of the world as (rooted path, bytes).
  explicit Snippet(const std::string& code, const std::string& other = "",
                   const std::vector<std::pair<std::string, std::string>>& files = {})
      : world_(full_library()),
        text_("#let result = {\n" + code + "\n}"),
        source_(lanyx_testing::TestWorld::id("/main.lnx"), text_) {
    world_.add_source(source_.id(), text_);
    if (!other.empty()) world_.add_source("/other.lnx", other);
    for (const auto& [path, bytes] : files) world_.add_file(path, bytes);
    engine_ = std::make_unique<Engine>(world_.engine());
    auto module = lanyx_eval::eval(*engine_, **engine_->library, source_);
    if (!module) {
      errors_ = render(module.error());
      return;
    }
    value_ = module->scope().get("result")->read();
  }

  bool ok() const { return errors_.empty(); }
  const std::vector<std::string>& errors() const { return errors_; }
  const fd::Value& value() const { return value_; }
  std::string repr() const {
    return ok() ? value_.repr().to_string() : "error: " + errors_.front();
  }

  // The resolved grid of the snippet's grid or table, or its errors.
  lanyx_base::Result<grid::CellGrid, std::vector<std::string>> resolve() {
    if (!ok()) return lanyx_base::fail(errors_);
    fd::Content c = value_.as_content();
    std::vector<fd::Styles> layers;
    while (true) {
      if (c.is<fd::StyledElem>()) {
        layers.push_back(c.payload<fd::StyledElem>().styles);
        c = fd::Content(c.payload<fd::StyledElem>().child);
      } else if (c.is<fd::SequenceElem>()) {
        c = fd::Content(c.payload<fd::SequenceElem>().children.back());
      } else {
        break;
      }
    }
    // Keep the style lists alive as long as the chain that reads them.
    styles_ = std::move(layers);
    // Each link points at the one outside it: they need stable addresses.
    chains_.clear();
    chains_.reserve(styles_.size() + 1);
    chains_.emplace_back();
    for (const fd::Styles& s : styles_) chains_.push_back(chains_.back().chain(s));
    const fd::StyleChain& chain = chains_.back();
    auto r = c.is<model::TableElem>() ? grid::table_to_cellgrid(c, *engine_, chain)
                                      : grid::grid_to_cellgrid(c, *engine_, chain);
    if (!r) return lanyx_base::fail(render(r.error()));
    return std::move(*r);
  }

 private:
  std::string position(const diag::DiagSpan& span) const {
    auto id = span.span.id();
    if (!id) return "?:?";
    auto source = world_.source(*id);
    if (!source) return "?:?";
    auto range = source->range(span.span.number());
    if (!range) return "?:?";
    size_t line = *source->lines().byte_to_line(range->start);
    size_t column = *source->lines().byte_to_column(range->start);
    std::string at =
        std::to_string(*id == source_.id() ? line : line + 1) + ":" + std::to_string(column + 1);
    return *id == source_.id() ? at : id->path().path.as_str() + ":" + at;
  }

  std::vector<std::string> render(const diag::Diagnostics& ds) const {
    std::vector<std::string> out;
    for (const auto& d : ds) {
      out.push_back(position(d.span) + ": " + d.message);
      for (const auto& h : d.hints) out.push_back("hint: " + h.v);
      for (const auto& t : d.trace) out.push_back("trace: " + t.v.text.value_or("?"));
    }
    return out;
  }

  lanyx_testing::TestWorld world_;
  std::string text_;
  Source source_;
  std::unique_ptr<Engine> engine_;
  fd::Value value_;
  std::vector<std::string> errors_;
  std::vector<fd::Styles> styles_;
  std::vector<fd::StyleChain> chains_;
};

// The body of a resolved cell's element as plain text, "·" when empty.
template <class E>
std::string body_text(const fd::Content& cell) {
  std::string t = fd::content::plain_text(cell.payload<E>().body);
  return t.empty() ? "·" : t;
}

// The slots row by row: a cell as its body (with "xN"/"yN" for spans past
// one), a merged slot as "<" followed by its parent's slot index.
inline std::string layout_of(const grid::CellGrid& g) {
  size_t c = g.has_gutter ? g.cols.size() / 2 + 1 : g.cols.size();
  std::string out;
  for (size_t i = 0; i < g.entries.size(); ++i) {
    if (i && i % c == 0)
      out += " / ";
    else if (i)
      out += " ";
    if (const auto* m = std::get_if<grid::Merged>(&g.entries[i])) {
      out += "<" + std::to_string(m->parent);
      continue;
    }
    const auto& cell = std::get<grid::Cell>(g.entries[i]);
    out += cell.body.is<model::TableCell>() ? body_text<model::TableCell>(cell.body)
                                            : body_text<GridCell>(cell.body);
    if (cell.colspan > 1) out += "x" + std::to_string(cell.colspan);
    if (cell.rowspan > 1) out += "y" + std::to_string(cell.rowspan);
  }
  return out;
}

inline const grid::Cell& cell_at(const grid::CellGrid& g, size_t slot) {
  return std::get<grid::Cell>(g.entries[slot]);
}

}  // namespace lanyx_library::layout::grid_testing
