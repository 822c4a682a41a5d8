/*
 * Compiles short test documents with the real stages and flattens the results into plain values
 * that tests can compare. A body gets a fixed page and font set-up, and the resulting pages can be
 * printed as text runs or broken into words with boxes. Both walks start from each page's frame
 * and turn positions relative to a parent into positions on the page. Errors and warnings are
 * reduced to their messages.
 */
#include "documents.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "lanyx_testing/test_world.hpp"
#include "text_runs.hpp"

namespace lanyx::test_support {

Warned<PagedDocument> compile_body(const std::string& page, const std::string& body, CacheUse caches) {
  lanyx_testing::TestWorld world(lanyx_library::LibraryBuilder(ROUTINES()).build());
  world.add_font_path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // The set-up precedes the body, so set rules in the body can override it.
  world.add_source("/main.lnx", "#set page(" + page + ")\n#set text(font: \"DejaVu Sans\", size: 10pt)\n" + body);
  return compile(world, default_stages(), caches);
}

std::vector<std::string> messages(const diag::Diagnostics& d) {
  std::vector<std::string> out;
  for (const auto& x : d) out.push_back(x.message);
  return out;
}

std::string page_runs(const PagedDocument& doc) {
  std::string text;
  for (size_t i = 0; i < doc.pages().size(); ++i) {
    text += fmt::format("page {}\n", i + 1);
    runs(doc.pages()[i].frame, 0, 0, text);
  }
  return text;
}

namespace {

// `room` is what the frames around `frame` leave across; a frame of no
// width, or one wholly outside that room, leaves it as it was.
void place_words(const lanyx_library::layout::Frame& frame, size_t page, double dx, double dy, bool entry,
                 std::pair<double, double> room, std::vector<PlacedWord>& out) {
  for (const auto& [pos, item] : frame.items()) {
    double x = dx + pos.x.to_pt(), y = dy + pos.y.to_pt();
    if (const auto* g = std::get_if<lanyx_library::layout::GroupItem>(&item.v)) {
      std::pair<double, double> inner = room;
      double width = g->frame.width().to_pt();
      // Room only narrows on the way down. In a room from 10 to 90, a group at 20 that is 100 wide
      // leaves 20 to 90.
      if (width > 0 && std::max(room.first, x) < std::min(room.second, x + width))
        inner = {std::max(room.first, x), std::min(room.second, x + width)};
      // Once inside an entry, everything nested deeper counts as inside it too.
      place_words(g->frame, page, x, y, entry || (g->parent() && g->parent()->flag == 1), inner, out);
      continue;
    }
    const auto* t = std::get_if<lanyx_library::text::TextItem>(&item.v);
    if (!t) continue;
    std::string_view text = t->text.view();
    double size = t->size().to_pt(), at = x;
    // Each glyph's advance goes to the word its characters start in.
    std::vector<std::pair<double, double>> spans(text.size(), {1e300, -1e300});
    for (const auto& glyph : t->glyphs) {
      double advance = glyph.x_advance.at(t->size()).to_pt();
      // A glyph that starts outside the text belongs to no word, but its advance still moves the
      // ones after it.
      if (glyph.range_start < spans.size()) {
        auto& s = spans[glyph.range_start];
        s = {std::min(s.first, at), std::max(s.second, at + advance)};
      }
      at += advance;
    }
    for (size_t i = 0; i < text.size();) {
      if (text[i] == ' ') {
        ++i;
        continue;
      }
      size_t end = text.find(' ', i);
      if (end == std::string_view::npos) end = text.size();
      double left = 1e300, right = -1e300;
      // Bytes where no glyph starts keep their inverted span and do not affect the result, so a
      // ligature or a multi-byte character counts once.
      for (size_t c = i; c < end; ++c) left = std::min(left, spans[c].first), right = std::max(right, spans[c].second);
      // No glyph starts in this word; it gets an empty box at the end of the run instead of the
      // huge sentinels.
      if (left > right) left = right = at;
      out.push_back({page, std::string(text.substr(i, end - i)), left, y - 0.7 * size, right, y, entry, room.first,
                     room.second});
      i = end;
    }
  }
}

}  // namespace

std::vector<PlacedWord> placed_words(const PagedDocument& doc) {
  std::vector<PlacedWord> out;
  for (size_t i = 0; i < doc.pages().size(); ++i) place_words(doc.pages()[i].frame, i + 1, 0, 0, false, {-1e300, 1e300}, out);
  return out;
}

Printed print(const Warned<PagedDocument>& r, const std::function<std::string(const PagedDocument&)>& show) {
  Printed p;
  if (r.output) {
    p.pages = show(*r.output);
  } else {
    // Hints of all errors go into one list, so which error a hint came from is not kept.
    p.errors = messages(r.output.error());
    for (const auto& e : r.output.error())
      for (const auto& h : e.hints) p.hints.push_back(h.v);
  }
  p.warnings = messages(r.warnings);
  return p;
}

void expect_pages(const Case& c, const Printed& out) {
  EXPECT_TRUE(out.errors.empty()) << c.name << ": " << (out.errors.empty() ? "" : out.errors[0]);
  EXPECT_EQ(out.pages, c.pages) << c.name;
}

}  // namespace lanyx::test_support
