/*
 * Turns laid-out pages into text by recursion: the document overload writes a heading per page and
 * hands that page's frame to the frame overload, which writes a line per item and calls itself for
 * a group's inner frame. Every length goes through one formatter, so a position and a size of the
 * same amount read alike. An item of a kind without a branch still leaves its position on a line.
 */
#include "describe.hpp"

#include <fmt/format.h>

#include "lanyx_library/introspection/tag.hpp"

namespace lanyx_layout::testing {

namespace layout = lanyx_library::layout;

namespace {
std::string pt(layout::Abs a) {
  std::string s = fmt::format("{:.2f}", a.to_pt());
  // A tiny negative such as -0.001 rounds to "-0.00", which would end up as "-0" and differ from a
  // plain zero.
  if (s == "-0.00") s = "0.00";
  // Trailing zeros say nothing.
  while (s.back() == '0') s.pop_back();
  // The point stops the loop above, so 100.00 becomes "100." and then "100", never "1"; 45.50 is
  // already "45.5".
  if (s.back() == '.') s.pop_back();
  return s;
}
}  // namespace

std::string size_text(layout::Size s) { return pt(s.x) + "x" + pt(s.y); }

std::string describe(const layout::Frame& frame, int indent) {
  std::string out;
  std::string pad(size_t(indent) * 2, ' ');
  for (const auto& [pos, item] : frame.items()) {
    out += pad + "(" + pt(pos.x) + "," + pt(pos.y) + ") ";
    if (const auto* g = std::get_if<layout::GroupItem>(&item.v)) {
      out += "group " + size_text(g->frame.size());
      if (g->parent()) out += " parent";
      out += "\n" + describe(g->frame, indent + 1);
      // The nested text ends its own lines, so the newline at the bottom of the loop must be
      // skipped.
      continue;
    }
    if (const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v)) {
      out += "text \"" + std::string(t->text.view()) + "\"";
    } else if (std::holds_alternative<layout::ShapeItem>(item.v)) {
      out += "shape";
    } else if (const auto* i = std::get_if<layout::ImageItem>(&item.v)) {
      out += "image " + size_text(i->size);
    } else if (const auto* l = std::get_if<layout::LinkItem>(&item.v)) {
      out += "link " + size_text(l->size);
    } else if (const auto* tag = std::get_if<lanyx_library::introspection::Tag>(&item.v)) {
      if (tag->kind == lanyx_library::introspection::Tag::Kind::Start) {
        out += "start " + std::string(tag->elem.elem().name());
      } else {
        out += "end";
      }
    }
    out += "\n";
  }
  return out;
}

std::string describe(const document::PagedDocument& doc) {
  std::string out;
  for (size_t i = 0; i < doc.pages().size(); ++i) {
    const auto& page = doc.pages()[i];
    // The first number is the place in the document, the second the number stored in the page; the
    // two may differ.
    out += fmt::format("page {} #{} {}\n", i + 1, page.number, size_text(page.frame.size()));
    out += describe(page.frame);
  }
  return out;
}

}  // namespace lanyx_layout::testing
