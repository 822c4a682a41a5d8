/*
 * Parses markup mixing several constructs and checks that its text survives unchanged.
 */
#include <gtest/gtest.h>

#include "lanyx_syntax/parser.hpp"

using namespace lanyx_syntax;

TEST(Smoke, RoundTrips) {
  std::string text = "= Hi\n*bold* _em_ #let x = 1; $a_b^2/c$ #f(x)[body] `raw`";
  EXPECT_EQ(parse(text).full_text(), text);
}
