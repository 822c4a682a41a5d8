/*
 * Tests how names are bound and found. The first tests take a single scope and its bindings:
 * order, categories, deprecation and capture. The later ones stack block scopes on top of a small
 * library and follow a lookup from the innermost block outwards, ending in the library or in an
 * error with hints. Errors and values are flattened to strings, so one comparison covers a message
 * together with its hints.
 */
#include "lanyx_library/foundations/scope.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/library.hpp"
#include "lanyx_utils/panic.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;
using scope::CaptureSource;
using scope::Deprecation;
using scope::Scopes;

// Lists the keys in iteration order, which makes the position of a binding visible.
std::vector<std::string> names(const Scope& s) {
  std::vector<std::string> out;
  for (const auto& e : s) out.push_back(e.key.to_string());
  return out;
}
std::string hinted(const diag::HintedString& h) {
  std::string out = h.message();
  for (const auto& x : h.hints()) out += " | " + x;
  return out;
}
// The sink forwards into `h`, so the digest has to be taken from `h` after the scope has been
// written.
u128 digest(const Scope& s) {
  lanyx_utils::hash::StableHasher h;
  lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> sink(h);
  s.hash(sink);
  return h.finish128();
}

// Binding `a` again replaces its value with 3 but leaves it ahead of `b`; it isn't moved to the
// end.
TEST(ScopeBind, RebindingKeepsThePositionAndReplacesTheValue) {
  Scope s;
  s.bind(Str("a"), Binding::detached(I(1)));
  s.bind(Str("b"), Binding::detached(I(2)));
  s.bind(Str("a"), Binding::detached(I(3)));
  EXPECT_EQ(names(s), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.get("a")->read().as_int(), 3);
  EXPECT_EQ(s.debug(), "Scope {\"a\": 3, \"b\": 2}");
  EXPECT_EQ(Scope().debug(), "Scope {}");

  // The order takes part in the hash; so does the native flag.
  Scope t;
  // Holds the same pairs as `s` in reverse order, so a differing digest can come only from the
  // order.
  t.bind(Str("b"), Binding::detached(I(2)));
  t.bind(Str("a"), Binding::detached(I(3)));
  EXPECT_NE(digest(s), digest(t));
  EXPECT_NE(digest(Scope()), digest(Scope::new_native()));
}

// The category is a state of the scope that is stamped on each definition as it is made. Setting
// it doesn't reach back to `x`, and clearing it doesn't take it away from `y`.
TEST(ScopeDefine, CategoriesApplyFromWhenTheyAreSet) {
  Scope s;
  s.define("x", I(0));
  s.set_category(DefinitionCategory::Layout);
  s.define("y", I(1));
  s.clear_category();
  s.define("z", I(2));
  EXPECT_EQ(s.get("x")->category(), std::nullopt);
  EXPECT_EQ(s.get("y")->category(), DefinitionCategory::Layout);
  EXPECT_EQ(s.get("z")->category(), std::nullopt);
  EXPECT_TRUE(s.get("y")->span().is_detached());
}

// The deprecation travels with a captured copy, so a closure's read warns as well. Reads aren't
// deduplicated: two of them give two equal warnings.
TEST(BindingDeprecation, WarnsOnEveryReadAlsoWhenCaptured) {
  Binding b = Binding::detached(I(1));
  b.set_deprecation(Deprecation{"`x` is deprecated", "0.16"});
  std::vector<std::string> warnings;
  WarnSink sink = [&](diag::HintedString h) { warnings.push_back(hinted(h)); };
  EXPECT_EQ(b.read_with_warning(sink).as_int(), 1);
  Binding captured = b.capture(CaptureSource::ByFunction);
  captured.read_with_warning(sink);
  EXPECT_EQ(warnings, (std::vector<std::string>{"`x` is deprecated | it will be removed in Lanyx 0.16",
                                                "`x` is deprecated | it will be removed in Lanyx 0.16"}));
  // A plain read must stay silent, so the count remains 2.
  b.read();
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_TRUE((Deprecation{"gone", std::nullopt}.warning().hints().empty()));
}

// The original can be changed; its captures can't. The capture source picks the wording of the
// error, while span and category are carried over from the original.
TEST(BindingCapture, CapturedBindingsAreReadOnly) {
  Binding b(I(1), Span::from_raw(5));
  b.set_category(DefinitionCategory::Math);
  ASSERT_TRUE(b.value_mut());
  Binding f = b.capture(CaptureSource::ByFunction);
  Binding c = b.capture(CaptureSource::ByContext);
  EXPECT_EQ(f.value_mut().error(), "variables from outside the function are read-only and cannot be modified");
  EXPECT_EQ(c.value_mut().error(),
            "variables from outside the context expression are read-only and cannot be modified");
  EXPECT_EQ(f.span().raw(), 5u);
  EXPECT_EQ(f.category(), DefinitionCategory::Math);
}

// A library with `f` in its global scope, `pi` and `f` in its math scope.
struct Lib {
  Library lib;
  // `std` needs the finished global module, so it starts out as none and is filled in once
  // `lib.global` exists.
  Lib() : lib{make_global(), make_math(), Binding::detached(Value())} {
    lib.std = Binding::detached(Value::module(lib.global));
  }
  static Module make_global() {
    Scope s = Scope::new_native();
    s.define("f", S("global f"));
    s.define("g", S("global g"));
    return Module(Str("global"), std::move(s));
  }
  // `f` is defined here and in the global scope with different strings, so a test can see which of
  // the two a lookup reached.
  static Module make_math() {
    Scope s = Scope::new_native();
    s.define("pi", S("math pi"));
    s.define("f", S("math f"));
    return Module(Str("math"), std::move(s));
  }
};

// A hit is printed as the repr of its value, so strings appear in quotes; a miss is printed as its
// message with hints.
std::string got(const diag::HintedResult<const Binding*>& r) {
  if (!r) return hinted(r.error());
  return (*r)->read().repr().to_string();
}

// A lookup goes from the current block through the outer ones to the library. Leaving the block
// drops its scope, so `x` goes back from 2 to 1.
TEST(ScopesLookup, InnerScopesHideOuterOnesAndTheLibrary) {
  Lib l;
  Scopes s(&l.lib);
  s.top.define("x", I(1));
  s.enter_block();
  s.top.define("x", I(2));
  EXPECT_EQ(got(s.get("x")), "2");
  EXPECT_EQ(got(s.get("g")), "\"global g\"");
  // Shadowing needs both sides: the name must be in the library and also bound by the user. `g`
  // counts only after the block defines it, and `x` doesn't count because the library has no `x`.
  EXPECT_FALSE(s.check_std_shadowed("g"));
  s.top.define("g", I(3));
  EXPECT_EQ(got(s.get("g")), "3");
  EXPECT_TRUE(s.check_std_shadowed("g"));
  EXPECT_FALSE(s.check_std_shadowed("x"));
  EXPECT_EQ(got(s.get("std")), "<module global>");
  s.leave_block();
  EXPECT_EQ(got(s.get("x")), "1");
  // The outermost scope can't be left; a call without a matching `enter_block` throws.
  EXPECT_THROW(s.leave_block(), lanyx_utils::InternalError);

  // Without a library, std is unknown.
  Scopes bare(nullptr);
  EXPECT_EQ(got(bare.get("std")), "unknown variable: std");
}

// Library names are found but refused as constants, which is a different error from an unknown
// name. `std` is refused in the same way when there is no library at all.
TEST(ScopesLookup, AssignmentReachesOnlyUserScopes) {
  Lib l;
  Scopes s(&l.lib);
  s.top.define("x", I(1));
  ASSERT_TRUE(s.get_mut("x"));
  EXPECT_EQ(hinted(s.get_mut("f").error()), "cannot mutate a constant: f");
  EXPECT_EQ(hinted(s.get_mut("std").error()), "cannot mutate a constant: std");
  EXPECT_EQ(hinted(Scopes(nullptr).get_mut("std").error()), "cannot mutate a constant: std");
  EXPECT_EQ(hinted(s.get_mut("nope").error()), "unknown variable: nope");
}

TEST(ScopesLookup, MathUsesTheMathScopeWithItsHints) {
  Lib l;
  Scopes s(&l.lib);
  EXPECT_EQ(got(s.get_in_math("f")), "\"math f\"");
  EXPECT_EQ(got(s.get_in_math("pi")), "\"math pi\"");
  // `g` exists only in the global scope. Math lookup doesn't fall back to it, but uses the find to
  // suggest `#g` and `std.g`.
  EXPECT_EQ(got(s.get_in_math("g")),
            "unknown variable: g | `g` is not available directly in math, but is in the standard library | to "
            "access `g` in code mode you can add a hash: `#g` | or access `g` in math mode by using the `std` "
            "module: `std.g`");
  EXPECT_EQ(got(s.get_in_math("true")),
            "unknown variable: true | if you meant to use a literal, try adding a hash before it: `#true`");
  // The letters are split by character and not by byte: `ç` takes two bytes in UTF-8 and must stay
  // whole in `a b ç`.
  EXPECT_EQ(got(s.get_in_math("abç")),
            "unknown variable: abç | if you meant to display multiple letters as is, try adding spaces between "
            "each letter: `a b ç` | or if you meant to display this as text, try placing it in quotes: `\"abç\"`");
  // The hint about spaces around a minus sign belongs to code mode and must not appear for a math
  // lookup.
  EXPECT_EQ(got(s.get_in_math("a-b")).find("subtraction"), std::string::npos);
}

// The wording follows the number of minus signs: one in `a-b`, several in `a-b-c`. A name without
// a minus gets no hint.
TEST(ScopesLookup, SubtractionHintForNamesWithMinus) {
  EXPECT_EQ(hinted(scope::unknown_variable("a-b")),
            "unknown variable: a-b | if you meant to use subtraction, try adding spaces around the minus sign: `a - b`");
  EXPECT_EQ(hinted(scope::unknown_variable("a-b-c")),
            "unknown variable: a-b-c | if you meant to use subtraction, try adding spaces around the minus signs: "
            "`a - b - c`");
  EXPECT_EQ(hinted(scope::unknown_variable("ab")), "unknown variable: ab");
}

}  // namespace
}  // namespace lanyx_library::foundations
