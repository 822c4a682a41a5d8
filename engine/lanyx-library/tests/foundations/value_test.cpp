#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/value.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;

TEST(ValueStorage, CopiesShareAndWritesCopyFirst) {
  Value a = Arr({I(1), S("a string longer than fifteen bytes")});
  Value b = a;
  EXPECT_TRUE(ptr_eq(a.as_array(), b.as_array()));
  b.as_array_mut().push_back(I(3));
  EXPECT_EQ(a.as_array().size(), 2u);
  EXPECT_EQ(b.as_array().size(), 3u);

  Value s = S("shared text that lives on the heap");
  Value t = s;
  t.as_str_mut().append("!");
  EXPECT_EQ(s.as_str().view(), "shared text that lives on the heap");

  Value d = Dct({{"a", I(1)}});
  Value e = d;
  e.as_dict_mut().insert(Str("b"), I(2));
  EXPECT_EQ(d.as_dict().size(), 1u);
}

TEST(ValueStorage, MovedFromIsNone) {
  Value a = S("x");
  Value b = std::move(a);
  EXPECT_TRUE(a.is_none());  // NOLINT: the moved-from state is part of the contract
  EXPECT_EQ(b.as_str().view(), "x");
}

// `x = (x,)` in a loop: dropping, hashing, comparing and writing it must not
// recurse once per level. Run on a small stack, where a walk that recursed
// would overflow long before the deepest level.
TEST(ValueStorage, DeepNestingNeedsNoStack) {
  on_small_stack([] {
    constexpr int kDepth = 200000;
    auto build = [](int innermost) {
      Value x = I(innermost);
      for (int i = 0; i < kDepth; ++i) x = Arr({std::move(x)});
      return x;
    };
    Value a = build(0);
    Value b = build(0);
    Value c = build(1);
    EXPECT_TRUE(ops::equal(a, b));
    lanyx_utils::hash::StableHasher h1, h2;
    a.hash_into(h1);
    b.hash_into(h2);
    EXPECT_EQ(h1.finish128(), h2.finish128());
    auto ord = ops::compare(a, c);
    ASSERT_TRUE(ord.ok());
    EXPECT_EQ(*ord, std::strong_ordering::less);
    std::string d = a.debug();
    EXPECT_EQ(d.size(), 2 * size_t(kDepth) + 1);
    EXPECT_EQ(d.substr(0, 3), "[[[");
    EXPECT_EQ(d.substr(kDepth - 1, 3), "[0]");
  });
}

// The text of a nested array indents every level, so its size grows with the
// square of the depth (a few megabytes here); it is assembled without
// recursion, as lines whose indentation is counted, not copied.
TEST(ValueStorage, NestedReprIsAssembledWithoutRecursion) {
  on_small_stack([] {
    constexpr int kDepth = 2000;
    Value x = I(0);
    for (int i = 0; i < kDepth; ++i) x = Arr({std::move(x)});
    std::string r = x.repr().to_string();
    EXPECT_EQ(r.substr(0, 9), "(\n  (\n   ");
    EXPECT_EQ(r.substr(r.size() - 3), ",\n)");
    // The innermost levels fit on one line: 17 of them make 52 bytes.
    std::string inner = "0";
    for (int i = 0; i < 17; ++i) inner = "(" + inner + ",)";
    EXPECT_NE(r.find(std::string(2 * (kDepth - 17), ' ') + inner + ",\n"), std::string::npos);
  });
  Value small = Arr({Arr({I(1)})});
  EXPECT_EQ(small.repr().view(), "((1,),)");
}

TEST(ValueDebug, CollectionsOnOneLineOrIndentedFourSpacesALevel) {
  Value v = Arr({I(1), Arr({}), Dct({{"k", S("v")}})});
  EXPECT_EQ(v.debug(), "[1, [], {\"k\": \"v\"}]");
  EXPECT_EQ(v.debug(true), "[\n    1,\n    [],\n    {\n        \"k\": \"v\",\n    },\n]");
  Value version = Arr({Value::version(Version{1, 2})});
  EXPECT_EQ(version.debug(true), "[\n    Version([\n        1,\n        2,\n    ]),\n]");
}

TEST(ValueType, EachKindHasItsRecord) {
  EXPECT_EQ(I(1).ty(), Type(&types::kInt));
  EXPECT_EQ(S("a").ty().long_name(), "string");
  EXPECT_EQ(Rl(50, 1).ty().long_name(), "relative length");
  EXPECT_EQ(Value::type(I(1).ty()).ty(), Type(&types::kType));
  EXPECT_EQ(types::all().size(), 39u);
  EXPECT_EQ(types::kSpot.long_name, "spot colorant");
  EXPECT_FALSE(Type(&types::kInt) == Type(&types::kFloat));
}

TEST(ValueScope, TypesAndNativeFunctionsCarryScopes) {
  const Scope* s = Value::type(Type(&types::kInt)).scope();
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->get("max"), nullptr);
  EXPECT_NE(s->get("from-bytes"), nullptr);
  EXPECT_EQ(I(1).scope(), nullptr);
  // A with-bound native function answers with the scope of what it wraps.
  Func inner = Func::native(types::kInt.constructor());
  Func bound = Func::shared(Func::Kind::With, Arc<Opaque>(Arc<WithBound>::make(inner, Args{})));
  EXPECT_EQ(Value::func(bound).scope(), Value::func(inner).scope());
}

TEST(ValueDisplay, NumbersAsTextOthersAsCode) {
  auto text_of = [](Value v) {
    Content c = std::move(v).display();
    auto t = c.elem().vtable().fields[*field_id(c.elem(), "text")].get(c);
    return std::string(c.elem().name()) + ":" + (t && t->is(Kind::Str) ? t->as_str().to_string() : "");
  };
  EXPECT_EQ(text_of(I(-5)), "text:\u22125");
  EXPECT_EQ(text_of(F(1.0)), "text:1");
  EXPECT_EQ(text_of(F(-0.0)), "text:0");
  EXPECT_EQ(text_of(D("-2.5")), "text:\u22122.5");
  EXPECT_EQ(text_of(S("hi")), "text:hi");
  EXPECT_EQ(text_of(B(true)), "raw:true");
  EXPECT_EQ(text_of(Pt(1)), "raw:1pt");
  Content none = Value().display();
  ASSERT_TRUE(none.is<SequenceElem>());
  EXPECT_TRUE(none.payload<SequenceElem>().children.empty());
  Content raw = B(false).display();
  EXPECT_EQ(content::field_access(raw, "lang")->as_str().view(), "lnxc");
}

}  // namespace
}  // namespace lanyx_library::foundations
