// Documents compiled the way these tests write them: a body under a page
// set-up, in DejaVu Sans at 10pt, with the engine's own library and stages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lanyx/compile.hpp"

namespace lanyx::test_support {

// Compiles `#set page(<page>)`, the text set-up and then `body`.
Warned<PagedDocument> compile_body(const std::string& page, const std::string& body,
                                   CacheUse caches = CacheUse::LaterCompiles);

// The diagnostics' messages, in order.
std::vector<std::string> messages(const diag::Diagnostics& d);

// Every page as a line "page N" and then its text runs.
std::string page_runs(const PagedDocument& doc);

// A word of a text run as it is drawn: its page (from 1) and the box its
// glyphs advance over, from 0.7 of the text's size above the baseline down
// to the baseline, in points of the page; and whether a footnote entry holds
// it. Words are what lies between spaces of a run. `room_left` and
// `room_right` bound the room the frames around the word leave it across:
// a word wider than its cell or its column runs past them.
struct PlacedWord {
  size_t page;
  std::string text;
  double left, top, right, bottom;
  bool in_entry;
  double room_left = -1e300, room_right = 1e300;
};
std::vector<PlacedWord> placed_words(const PagedDocument& doc);

// A compile as the tests compare it: the pages as `show` prints them, or the
// messages and hints of the errors; the warnings' messages either way.
struct Printed {
  std::string pages;
  std::vector<std::string> errors;
  std::vector<std::string> hints;
  std::vector<std::string> warnings;
};
Printed print(const Warned<PagedDocument>& r, const std::function<std::string(const PagedDocument&)>& show);

// A named source and the pages it prints as.
struct Case {
  const char* name;
  const char* source;
  const char* pages;
};

// Expects `out` to have no errors and the pages of `c`.
void expect_pages(const Case& c, const Printed& out);

}  // namespace lanyx::test_support
