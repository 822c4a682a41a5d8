// Lists, enumerations and term lists compiled end to end. Pages are 200 x
// 200 with margins of 10 (bodies start at (10,10), 180 wide), text is DejaVu
// Sans at 10pt. Each page is printed as its text runs with absolute
// positions (the run's left edge and baseline), in points rounded to 0.01;
// each expectation is worked out in the comment above it.
#include <gtest/gtest.h>

#include "documents.hpp"

namespace lanyx {
namespace {

using test_support::Case;

void run_list_case(const Case& c) {
  test_support::expect_pages(
      c, test_support::print(test_support::compile_body("width: 200pt, height: 200pt, margin: 10pt", c.source),
                             test_support::page_runs));
}

// A line of 10pt text is 7.6 tall from its top to its baseline; tight items
// are a leading (6.5) apart, so their baselines are 14.1 apart. The default
// markers are "•" and "‣" (5.9 wide) and "–" (5); bodies start a
// body-indent (5) after the marker column.
TEST(Lists, BulletListsNestWithTheirMarkersAndIndents) {
  const Case cases[] = {
      // Each level's body column starts 10.9 (or 10 for "–") further in; the
      // fourth level takes the first marker again.
      {"three deep", "- a\n- b\n  - c\n    - d\n      - e\n",
       "page 1\n"
       "(10,17.6) •\n(20.9,17.6) a\n"
       "(10,31.7) •\n(20.9,31.7) b\n"
       "(20.9,45.79) ‣\n(31.8,45.79) c\n"
       "(31.8,59.89) –\n(41.8,59.89) d\n"
       "(41.8,73.99) •\n(52.7,73.99) e\n"},
      // Wide: items are a paragraph spacing (12) apart, so 19.6 between
      // baselines, and the paragraph after keeps its spacing too.
      {"wide", "#list(tight: false)[a][b]\nafter",
       "page 1\n"
       "(10,17.6) •\n(20.9,17.6) a\n"
       "(10,37.2) •\n(20.9,37.2) b\n"
       "(10,56.79) after\n"},
      // A tight list sits a leading below the paragraph before it.
      {"after a paragraph", "para\n- a\n- b\n\npara",
       "page 1\n"
       "(10,17.6) para\n"
       "(10,31.7) •\n(20.9,31.7) a\n"
       "(10,45.79) •\n(20.9,45.79) b\n"
       "(10,65.39) para\n"},
      // The transcript's revision lists: 0.3em (3) before the list and
      // between its items, markers 4 in.
      {"spacing and indent", "#set list(spacing: 0.3em, indent: 4pt)\npara\n- a\n- b",
       "page 1\n"
       "(10,17.6) para\n"
       "(14,28.2) •\n(24.9,28.2) a\n"
       "(14,38.79) •\n(24.9,38.79) b\n"},
      // A 20pt marker is 15.2 tall above its baseline: the body moves down by
      // 7.6 to share it, and the next item starts 15.2 + 6.5 lower.
      {"large marker", "#set list(marker: text(size: 20pt)[•])\n- a\n- b",
       "page 1\n"
       "(10,25.2) •\n(26.8,25.2) a\n"
       "(10,46.89) •\n(26.8,46.89) b\n"},
      // Centred on the 30pt body: (30 - 7.6) / 2 from the top.
      {"vertical marker alignment", "#set list(marker-align: horizon)\n#list[#block(height: 30pt, width: 10pt)]",
       "page 1\n(10,28.8) •\n"},
      // A body 40pt tall breaks across the 40pt page bodies: the marker stays
      // with its first part, the next item follows the second.
      {"across pages", "#set page(height: 60pt)\n- a\n- b\n- c #v(30pt) c2\n- d\n- e",
       "page 1\n"
       "(10,17.6) •\n(20.9,17.6) a\n"
       "(10,31.7) •\n(20.9,31.7) b\n"
       "(10,45.79) •\n(20.9,45.79) c\n"
       "page 2\n"
       "(20.9,17.6) c2\n"
       "(10,31.7) •\n(20.9,31.7) d\n"
       "(10,45.79) •\n(20.9,45.79) e\n"},
      // In a 12pt box the marker column gets only what the body indent
      // leaves (7): the wide marker ends there and overflows to the left.
      {"marker wider than the room", "#box(width: 12pt, list(marker: [MMMMM])[a])",
       "page 1\n(-26.14,17.6) MMMMM\n(22,17.6) a\n"},
      // The body's block does not fit below the two paragraphs, so the
      // body's first part holds only tags: the marker goes with the block.
      {"body starting on the next page", "#set page(height: 60pt)\nx\n\nx\n- #block(height: 30pt, breakable: false)[y]",
       "page 1\n(10,17.6) x\n(10,37.2) x\npage 2\n(10,17.6) •\n(20.9,17.6) y\n"},
      // Right to left: the marker column ends at the right edge (190), the
      // body column (169.1 wide) starts at the left and aligns its text right.
      {"right to left", "#set text(dir: rtl)\n- a\n- b",
       "page 1\n"
       "(184.1,17.6) •\n(172.97,17.6) a\n"
       "(184.1,31.7) •\n(172.75,31.7) b\n"},
  };
  for (const Case& c : cases) run_list_case(c);
}

TEST(Lists, EnumerationsNumberTheirItems) {
  const Case cases[] = {
      // "10." (15.9) sets the marker column; "9." (9.54) ends where it ends.
      {"aligned numbers", "#enum(start: 9)[a][b]\n",
       "page 1\n"
       "(16.36,17.6) 9.\n(30.9,17.6) a\n"
       "(10,31.7) 10.\n(30.9,31.7) b\n"},
      // "1.a)": the top level counts with digits, the nested one with
      // letters; with `full` the nested number shows its parent's. An item's
      // own number carries on, and `reversed` counts down from the count.
      {"patterns",
       "#set enum(numbering: \"1.a)\")\n+ a\n  + b\n  + c\n"
       "#enum(enum.item(5)[d #enum(full: true)[e]], [f])\n"
       "#enum(reversed: true)[x][y][z]",
       "page 1\n"
       "(10,17.6) 1)\n(25.26,17.6) a\n"
       "(25.48,31.7) a)\n(40.51,31.7) b\n"
       "(25.26,45.79) b)\n(40.51,45.79) c\n"
       "(10,65.39) 5)\n(25.26,65.39) d\n"
       "(25.26,79.49) 5.a)\n(49.83,79.49) e\n"
       "(10,93.59) 6)\n(25.26,93.59) f\n"
       "(10,113.18) 3)\n(25.26,113.18) x\n"
       "(10,127.28) 2)\n(25.26,127.28) y\n"
       "(10,141.38) 1)\n(25.26,141.38) z\n"},
  };
  for (const Case& c : cases) run_list_case(c);
}

TEST(Lists, TermListsHangTheirDescriptions) {
  // Terms are shown plainly here, so that only the list's own layout shows.
  const Case cases[] = {
      // The term starts at the indent (0), the separator is 6 wide, and the
      // description's next line hangs at 2em (20).
      {"hanging", "#show strong: it => it.body\n/ Term: description that is long enough to wrap\n/ B: c\n",
       "page 1\n"
       "(10,17.6) Term\n(40.24,17.6) description that is long\n"
       "(30,31.7) enough to wrap\n"
       "(10,45.79) B\n(22.86,45.79) c\n"},
      // Right to left, the pad and the pull-back are on the right: the line
      // ends at the body's right edge (190). Its Latin text stays in reading
      // order, so "d" is the rightmost run.
      {"right to left", "#set text(dir: rtl)\n#show strong: it => it.body\n/ T: d",
       "page 1\n(171.54,17.6) T\n(183.65,17.6) d\n"},
  };
  for (const Case& c : cases) run_list_case(c);
}

}  // namespace
}  // namespace lanyx
