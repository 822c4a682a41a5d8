/*
 * Checks how Result and Error carry values and failures between functions. Small helpers pass an
 * error upwards, once unchanged through the CV_TRY macros and once with a context text added by
 * hand. The remaining tests cover move-only values, implicit conversion from an error, and the
 * order of contexts.
 */
#include "lanyx_base/result.hpp"

#include <gtest/gtest.h>

#include <memory>

using lanyx_base::Error;
using lanyx_base::Result;

namespace {

Result<int> parse_positive(int v) {
  if (v <= 0) return lanyx_base::fail("not positive");
  return v;
}

Result<int> doubled(int v) {
  CV_TRY(int x, parse_positive(v));
  return x * 2;
}

lanyx_base::Status check_both(int a, int b) {
  CV_TRY_VOID(parse_positive(a));
  auto r = parse_positive(b);
  // Moving `r` picks the rvalue overloads of error() and context(), so the error is moved along
  // and not copied.
  if (!r) return lanyx_base::fail(std::move(r).error().context("second value"));
  return {};
}

}  // namespace

TEST(Result, CarriesValueOrErrorAndPropagates) {
  EXPECT_EQ(*doubled(4), 8);
  auto bad = doubled(-1);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "not positive");
  EXPECT_TRUE(check_both(1, 2).ok());
  EXPECT_EQ(check_both(-1, 2).error().display(), "not positive");
  EXPECT_EQ(check_both(1, -2).error().display(), "second value: not positive");
}

TEST(Result, MoveOnlyValues) {
  Result<std::unique_ptr<int>> r = std::make_unique<int>(7);
  ASSERT_TRUE(r.ok());
  // value() on an rvalue gives an rvalue, which a unique_ptr needs since it cannot be copied.
  auto p = std::move(r).value();
  EXPECT_EQ(*p, 7);
}

// An error converts on its own only where it cannot be taken for a value: a
// string returned into a string result must stay a value.
TEST(Result, ErrorConvertsImplicitlyOnlyWhenUnambiguous) {
  auto parse = [](int v) -> Result<int, std::string> {
    if (v < 0) return std::string("negative");
    return v;
  };
  EXPECT_EQ(*parse(3), 3);
  EXPECT_EQ(parse(-3).error(), "negative");

  // With both types strings, the implicit error constructor is ruled out by its constraint, and
  // the string becomes the value.
  auto echo = [](std::string s) -> Result<std::string, std::string> { return s; };
  ASSERT_TRUE(echo("kept").ok());
  EXPECT_EQ(*echo("kept"), "kept");
}

TEST(Error, ContextChainShowsOutermostFirst) {
  Error e("disk I/O error");
  e.context("reading handles").context("reading messages");
  EXPECT_EQ(e.display(), "reading messages: reading handles: disk I/O error");
  EXPECT_EQ(e.chain(), (std::vector<std::string>{"reading messages", "reading handles",
                                                 "disk I/O error"}));
}
