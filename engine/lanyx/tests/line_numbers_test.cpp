// Line numbers of page bodies compiled end to end. Pages are 200 x 120 with
// margins of 40 (bodies start at (40,40), 120 wide and 40 tall: three lines), text is DejaVu Sans
// at 10pt, so the default clearance is 0.75em = 7.5 (0.026 x 200pt = 5.2 is below it). Each page is
// printed as its text runs with absolute positions (the run's left edge and baseline), in points
// rounded to 0.01.
#include <gtest/gtest.h>

#include "documents.hpp"

namespace lanyx {
namespace {

std::string compile_numbered(const std::string& body) {
  auto r = test_support::compile_body("width: 200pt, height: 120pt, margin: 40pt", body);
  if (!r.output) return "error: " + r.output.error().front().message;
  return test_support::page_runs(*r.output);
}

// The text of four lines: two fit each page (the third would be a widow).
constexpr const char* kFour = "aaa bb cc ddd ee ff ggg hh ii jjj kk ll mmm nn oo pp qqq rr ss ttt uu vv www xx";

TEST(LineNumbers, NumberTheLinesOfPageBodiesInTheMargin) {
  struct Case {
    const char* name;
    std::string source;
    const char* want;
  };
  const Case cases[] = {
      // "1" (6.36 wide) ends 7.5 before the text: at 40 - 7.5 - 6.36.
      {"default", "#set par.line(numbering: \"1\")\naaa bb cc ddd ee ff ggg hh ii jjj kk ll mmm nn oo",
       "page 1\n"
       "(40,47.6) aaa bb cc ddd ee ff ggg\n(40,61.7) hh ii jjj kk ll mmm nn\n(40,75.79) oo\n"
       "(26.14,47.6) 1\n(26.14,61.7) 2\n(26.14,75.79) 3\n"},
      // Counting on across pages; numbers face the text, so each page's
      // numbers end at 32.5 ("iii" 8.34 wide, "iv" 8.7).
      {"document scope", std::string("#set par.line(numbering: \"i\")\n") + kFour,
       "page 1\n"
       "(40,47.6) aaa bb cc ddd ee ff ggg\n(40,61.7) hh ii jjj kk ll mmm nn\n"
       "(29.72,47.6) i\n(26.94,61.7) ii\n"
       "page 2\n"
       "(40,47.6) oo pp qqq rr ss ttt uu\n(40,61.7) vv www xx\n"
       "(24.17,47.6) iii\n(23.8,61.7) iv\n"},
      // Restarting on every page.
      {"page scope", std::string("#set par.line(numbering: \"i\", numbering-scope: \"page\")\n") + kFour,
       "page 1\n"
       "(40,47.6) aaa bb cc ddd ee ff ggg\n(40,61.7) hh ii jjj kk ll mmm nn\n"
       "(29.72,47.6) i\n(26.94,61.7) ii\n"
       "page 2\n"
       "(40,47.6) oo pp qqq rr ss ttt uu\n(40,61.7) vv www xx\n"
       "(29.72,47.6) i\n(26.94,61.7) ii\n"},
      // Left-aligned in their column, which is as wide as "ii" (5.56).
      {"alignment", "#set par.line(numbering: \"i\", number-align: left)\naaa bb cc ddd ee ff ggg hh ii jjj",
       "page 1\n"
       "(40,47.6) aaa bb cc ddd ee ff ggg\n(40,61.7) hh ii jjj\n"
       "(26.94,47.6) i\n(26.94,61.7) ii\n"},
      // In the right margin, 2 after the text's 120: at 162, facing it.
      {"right margin", "#set par.line(numbering: \"1\", number-margin: right, number-clearance: 2pt)\naaa\n\nbbb",
       "page 1\n(40,47.6) aaa\n(40,67.2) bbb\n(162,47.6) 1\n(162,67.2) 2\n"},
      // Two columns of 57.6 with a gutter of 4.8: the last column's numbers go
      // to the end side whatever the margin says.
      {"columns", "#set page(columns: 2)\n#set par.line(numbering: \"1\")\naaa #colbreak() bbb",
       "page 1\n(40,47.6) aaa\n(26.14,47.6) 1\n(102.4,47.6) bbb\n(167.5,47.6) 2\n"},
      // Lines 5.6 apart are closer than a number is tall (7.6): every
      // second one shares the number above.
      {"close lines",
       "#set par.line(numbering: \"1\")\n#set par(leading: -2pt)\naaa bb cc ddd ee ff ggg hh ii "
       "jjj kk ll mmm nn oo",
       "page 1\n"
       "(40,47.6) aaa bb cc ddd ee ff ggg\n(40,53.2) hh ii jjj kk ll mmm nn\n(40,58.79) oo\n"
       "(26.14,47.6) 1\n(26.14,58.79) 2\n"},
      // Containers number nothing themselves; their lines are numbered by
      // the page body they end up in.
      {"block", "#set par.line(numbering: \"1\")\n#block[aaa]", "page 1\n(40,47.6) aaa\n(26.14,47.6) 1\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(compile_numbered(c.source), c.want) << c.name;
}

}  // namespace
}  // namespace lanyx
