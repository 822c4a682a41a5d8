/*
 * Checks how a module prints and looks up members, what makes two modules equal, and that copies
 * share their contents until one is changed.
 */
#include "lanyx_library/foundations/module.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

Scope one_binding() {
  Scope s;
  s.define("x", I(1));
  return s;
}

TEST(Modules, ReprAndMemberErrors) {
  Module calc(Str("calc"), one_binding());
  EXPECT_EQ(calc.repr(), "<module calc>");
  EXPECT_EQ(Module::anonymous(Scope()).repr(), "<module>");
  EXPECT_EQ((*calc.member("x", nullptr))->as_int(), 1);
  EXPECT_EQ(calc.member("y", nullptr).error(), "module `calc` does not contain `y`");
  EXPECT_EQ(Module::anonymous(Scope()).member("y", nullptr).error(), "module does not contain `y`");
}

TEST(Modules, EqualityIsTheNameAndTheSharedPart) {
  Module a(Str("m"), one_binding());
  Module b(Str("m"), one_binding());
  Module copy = a;
  // Name and bindings match, but each was built on its own and they share nothing; `copy` shares
  // its contents with `a`.
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == copy);
  EXPECT_TRUE(ops::equal(Value::module(a), Value::module(copy)));
}

TEST(Modules, ChangingAShareCopiesItFirst) {
  Module a(Str("m"), one_binding());
  Module copy = a;
  // The first setter must split `a` from `copy`, or the text and file id would show up in both.
  a.set_content(leaf::text(Str("hi")));
  a.set_file(lanyx_syntax::FileId::from_raw(3));
  EXPECT_FALSE(a == copy);
  std::string empty = Value::content(Content::empty()).repr().to_string();
  EXPECT_EQ(Value::content(copy.content()).repr().to_string(), empty);
  EXPECT_FALSE(copy.file());
  EXPECT_EQ(a.file()->raw(), 3);
  // This moves out of `copy`, so it has to be the last use of it.
  EXPECT_EQ(Value::content(std::move(copy).into_content()).repr().to_string(), empty);
  EXPECT_NE(Value::content(a.content()).repr().to_string(), empty);
}

}  // namespace
}  // namespace lanyx_library::foundations
