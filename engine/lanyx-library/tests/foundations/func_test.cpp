/*
 * Checks function values of four kinds: native functions, element functions, closures and
 * functions with bound arguments. Closures are built from small hand-made syntax nodes whose
 * bodies never run, because the routine installed here answers with the arguments it was given.
 * The call tests can therefore read argument order and duplicates straight from the result. Tests
 * that call a closure need a world with that routine, while native and element functions run on a
 * bare engine. The later tests cover the `with` method and the selectors made by `where`.
 */
#include "lanyx_library/library.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_library/foundations/func.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/args_type.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_timing/timing.hpp"
#include "probe_elem.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {
using namespace testing;
using lanyx_syntax::SyntaxKind;
using lanyx_syntax::SyntaxNode;

// The closure routine of these tests (the evaluator's stands elsewhere): it
// answers with the arguments it was given, as a repr of an arguments value.
SourceResult<Value> echo_closure(const Func&, const Closure&, Engine&, TrackedContext, Args args, bool) {
  // The answer is a string holding the repr, so the expected texts below have a second pair of
  // quotes around it.
  return Value::str(Value::args(std::move(args)).repr());
}
const Routines kRoutines{.eval_closure = echo_closure};

// The captured value is stored under the name c, so two closures can share their syntax and differ
// only in what they captured.
Func closure(SyntaxNode node, Closure::NodeTag tag = Closure::NodeTag::ClosureExpr, Value captured = Value()) {
  Scope s;
  s.define("c", std::move(captured));
  return Func::shared(Func::Kind::Closure, Arc<Closure>::make(tag, std::move(node), std::vector<Value>{}, s, 0),
                      Span::from_raw(40));
}
// The leading identifier is what gives the closure its name. There are no parameters or body,
// which is enough because the tests only look up the name, compare the closure or hash it.
SyntaxNode named_closure(std::string name) {
  return SyntaxNode::inner(SyntaxKind::Closure, {SyntaxNode::leaf(SyntaxKind::Ident, std::move(name)),
                                                 SyntaxNode::leaf(SyntaxKind::Arrow, "=>")});
}
// With a parameter list where the name would stand, the closure has no name.
SyntaxNode anonymous_closure() {
  return SyntaxNode::inner(SyntaxKind::Closure, {SyntaxNode::inner(SyntaxKind::Params, {}),
                                                 SyntaxNode::leaf(SyntaxKind::Arrow, "=>")});
}

// The function is static because callers receive a reference to it.
const Func& repr_fn() {
  static const Func f = Func::native(repr_function());
  return f;
}
// Binds arguments without going through the `with` method, which has its own test. Each use adds
// one layer around f.
Func bound(Func f, std::vector<Value> pos, std::vector<std::pair<Str, Value>> named = {}) {
  return with_args(std::move(f), make_args(std::move(pos), std::move(named)));
}

// Hashes the function as a value, so the digest includes its span, which equality ignores.
u128 digest(const Func& f) {
  lanyx_utils::hash::StableHasher h;
  Value::func(f).hash_stable(h);
  return h.finish128();
}

TEST(FuncNames, ThroughWithLayersAndClosureSyntax) {
  Func twice = bound(bound(repr_fn(), {}), {});
  // The name is looked up through both layers, but the repr below does not use it: a bound
  // function prints like an anonymous one. Only the debug text shows the inner name.
  EXPECT_EQ(*twice.name(), "repr");
  EXPECT_EQ(Value::func(twice).repr().to_string(), "(..) => ..");
  EXPECT_EQ(Value::func(twice).debug(), "Func(repr)");

  Func named = closure(named_closure("double"));
  EXPECT_EQ(*named.name(), "double");
  EXPECT_EQ(Value::func(named).repr().to_string(), "double");
  Func anon = closure(anonymous_closure());
  EXPECT_FALSE(anon.name());
  EXPECT_EQ(Value::func(anon).repr().to_string(), "(..) => ..");
  EXPECT_EQ(Value::func(anon).debug(), "Func(..)");
  // A context expression is never named, even when its body is an identifier.
  EXPECT_FALSE(closure(SyntaxNode::leaf(SyntaxKind::Ident, "x"), Closure::NodeTag::ContextExpr).name());
  EXPECT_FALSE(closure(named_closure("f"), Closure::NodeTag::ContextExpr).name());
}

TEST(FuncEquality, KindPartsCompareAndSpansOnlyHash) {
  Func a = repr_fn();
  // Only the span differs from a. The two compare equal yet hash apart, so a digest must not be
  // used to decide that two functions are unequal.
  Func b = a.spanned(Span::from_raw(9));
  EXPECT_TRUE(ops::equal(Value::func(a), Value::func(b)));
  EXPECT_NE(digest(a), digest(b));
  EXPECT_FALSE(ops::equal(Value::func(a), Value::func(Func::native(type_function()))));

  // Two closures built alike are distinct objects, equal by their hashes.
  Func c1 = closure(named_closure("f"), Closure::NodeTag::ClosureExpr, I(1));
  Func c2 = closure(named_closure("f"), Closure::NodeTag::ClosureExpr, I(1));
  // The syntax matches c1 and c2; the captured 2 in place of 1 is enough to make the closure
  // unequal.
  Func c3 = closure(named_closure("f"), Closure::NodeTag::ClosureExpr, I(2));
  EXPECT_NE(c1.object(), c2.object());
  EXPECT_TRUE(ops::equal(Value::func(c1), Value::func(c2)));
  EXPECT_FALSE(ops::equal(Value::func(c1), Value::func(c3)));

  // With-bound functions: the inner function and the arguments as lists.
  EXPECT_TRUE(ops::equal(Value::func(bound(a, {I(1)}, {{Str("k"), I(2)}})),
                         Value::func(bound(b, {I(1)}, {{Str("k"), I(2)}}))));
  EXPECT_FALSE(ops::equal(Value::func(bound(a, {I(1)})), Value::func(bound(a, {I(2)}))));
}

TEST(FuncScope, WithBoundBuiltinsReachTheirScopeClosuresHaveNone) {
  // Comparing addresses shows that the layer hands out the builtin's own scope and not a copy.
  EXPECT_EQ(bound(repr_fn(), {}).scope(), &repr_function()->scope());
  EXPECT_EQ(closure(anonymous_closure()).scope(), nullptr);
}

TEST(FuncCall, WithBoundArgumentsComeFirstLayerByLayer) {
  lanyx_testing::TestWorld world(LibraryBuilder(kRoutines).build());
  Engine engine = world.engine();
  static const Context nowhere;
  Func f = closure(anonymous_closure());
  Func one = bound(f, {I(1)}, {{Str("k"), I(1)}});
  // The layer closest to the closure comes first, so the call yields 1 and k: 1, then 2, then 3
  // and k: 3 from the call itself. Both values of k are passed on, and choosing between them is
  // left to the callee.
  Func two = bound(one, {I(2)});
  auto r = two.call_impl(engine, TrackedContext(nowhere), make_args({I(3)}, {{Str("k"), I(3)}}));
  EXPECT_EQ(text(r), "\"arguments(1, k: 1, 2, 3, k: 3)\"");

  // A native callee sees the named argument twice; the last one counts.
  Func two_bound = bound(Func::native(type_function()), {}, {{Str("value"), I(1)}});
  // The function takes value by position only. The 2 fills that parameter, and the bound argument
  // named value is left over and refused.
  EXPECT_EQ(text(two_bound.call_impl(engine, TrackedContext(nowhere), make_args({I(2)}))),
            "unexpected argument: value");
}

TEST(FuncCall, OpensAFuncCallTimingScopeOnlyWhileTimingIsOn) {
  Engine engine;
  static const Context nowhere;
  // Counts the start and end events of function calls at one span. Filtering by span keeps out
  // events recorded by other calls, so the span must be used nowhere else.
  auto calls_of = [](uint64_t span) {
    int starts = 0, ends = 0;
    for (const auto& e : lanyx_timing::recorded_events()) {
      if (std::string_view(e.name) != "func call" || e.span != span) continue;
      (e.kind == lanyx_timing::EventKind::Start ? starts : ends) += 1;
    }
    return std::pair(starts, ends);
  };
  Func f = repr_fn().spanned(Span::from_raw(4711));
  (void)f.call_impl(engine, TrackedContext(nowhere), make_args({I(1)}));
  EXPECT_EQ(calls_of(4711), std::pair(0, 0));

  // The switch is global, so it is turned off again before the check, and no later test records
  // events by accident.
  lanyx_timing::ENABLED.store(true);
  // A failing call closes its scope too.
  (void)f.call_impl(engine, TrackedContext(nowhere), make_args({I(1)}));
  (void)f.call_impl(engine, TrackedContext(nowhere), make_args({}));
  lanyx_timing::ENABLED.store(false);
  // One successful and one failing call give two starts and two ends; a missing end would mean
  // that the error path left its scope open.
  EXPECT_EQ(calls_of(4711), std::pair(2, 2));
}

TEST(FuncCall, DetachedCallSpansPointAtTheWrappedFunction) {
  Engine engine;
  static const Context nowhere;
  Func f = bound(repr_fn().spanned(Span::from_raw(33)), {});
  // The arguments have no span of their own, so the error falls back to span 33, found on the
  // function beneath the bound layer.
  auto r = f.call_impl(engine, TrackedContext(nowhere), Args(Span::detached()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].message, "missing argument: value");
  EXPECT_EQ(r.error()[0].span.span.raw(), 33u);
}

TEST(FuncCall, LibraryCallsTurnCountsIntoIntegersOrFloats) {
  lanyx_testing::TestWorld world(LibraryBuilder(kRoutines).build());
  Engine engine = world.engine();
  static const Context nowhere;
  Func f = closure(anonymous_closure());
  // 2^63 is one more than the largest int64_t and becomes a float, while 2^63 - 1 still fits and
  // stays an exact integer.
  uint64_t counts[] = {uint64_t(1) << 63, (uint64_t(1) << 63) - 1};
  EXPECT_EQ(text(f.call(engine, TrackedContext(nowhere), std::span<const uint64_t>(counts))),
            "\"arguments(9.223372036854776e18, 9223372036854775807)\"");
  EXPECT_EQ(text(f.call(engine, TrackedContext(nowhere), size_t(1), size_t(2))), "\"arguments(1, 2)\"");
}

TEST(FuncWith, TheMethodStoresEverythingAfterTheReceiver) {
  Engine engine;
  const Scope& fs = types::kFunc.scope();
  ASSERT_TRUE(fs.is_native());
  // The method is fetched from the scope of the function type and called as a plain native
  // function, so the receiver is passed as its first positional argument.
  const Func& with = fs.get("with")->read().as_func();
  // `with` on `repr`, then a call with nothing: repr of the stored 5.
  auto w = call_native(engine, *with.native_data(), make_args({Value::func(repr_fn()), I(5)}));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->as_func().kind(), Func::Kind::With);
  static const Context nowhere;
  EXPECT_EQ(text(w->as_func().call_impl(engine, TrackedContext(nowhere), make_args({}))), "\"5\"");
  // Without arguments it behaves like the receiver.
  auto plain = call_native(engine, *with.native_data(), make_args({Value::func(repr_fn())}));
  EXPECT_EQ(text(plain->as_func().call_impl(engine, TrackedContext(nowhere), make_args({I(7)}))), "\"7\"");
  EXPECT_EQ(text(call_native(engine, *with.native_data(), make_args({}))), "missing argument: self");
  // A type stands for its constructor.
  auto t = call_native(engine, *with.native_data(), make_args({Value::type(Type(&types::kInt)), S("12")}));
  // The result has no quotes: the bound string "12" went through the integer constructor and came
  // back as a number.
  EXPECT_EQ(text(t->as_func().call_impl(engine, TrackedContext(nowhere), make_args({}))), "12");
}

}  // namespace
}  // namespace lanyx_library::foundations

namespace lanyx_library::foundations {
namespace {
using namespace testing;

TEST(FuncWhere, FieldsOfElementFunctionsOnly) {
  Func probe = Func::element(&ProbeElem::VTABLE);
  // The arguments are passed as an lvalue so that the items where_selector leaves behind can be
  // counted afterwards. An error is returned as its message alone.
  auto run = [](Func f, std::vector<std::pair<Str, Value>> named, std::vector<Value> pos = {}) {
    Args a = make_args(std::move(pos), std::move(named));
    auto s = where_selector(std::move(f), a);
    std::string out = s ? "ok" : s.error();
    if (s) out += " filters=" + std::to_string(s->filters()->size()) + " left=" + std::to_string(a.items.size());
    return out;
  };
  EXPECT_EQ(run(probe, {{Str("level"), I(2)}}), "ok filters=1 left=0");
  EXPECT_EQ(run(probe, {}), "ok filters=0 left=0");
  // Named arguments become filters and are removed from the list. The positional 5 stays for the
  // caller to deal with.
  EXPECT_EQ(run(probe, {{Str("label"), I(1)}}, {I(5)}), "ok filters=1 left=1");
  // Two names are unknown, but only the first in argument order is reported.
  EXPECT_EQ(run(probe, {{Str("level"), I(2)}, {Str("nope"), I(1)}, {Str("bad"), I(1)}}),
            "element `probe` does not have field `nope`");
  EXPECT_EQ(run(Func::native(repr_function()), {}), "`where()` can only be called on element functions");
  // Even an empty bound layer stops an element function from counting as one here, although names
  // and scopes are looked up through such layers.
  EXPECT_EQ(run(with_args(probe, make_args({})), {}), "`where()` can only be called on element functions");
  Args a = make_args({}, {{Str("label"), I(1)}});
  EXPECT_EQ(where_selector(probe, a)->filters()->front().id, 255);
}

TEST(FuncCall, ElementFunctionsConstructAndRefuseUnknownNames) {
  Engine engine;
  static const Context nowhere;
  Func probe = Func::element(&ProbeElem::VTABLE);
  EXPECT_TRUE(probe.call_impl(engine, TrackedContext(nowhere), make_args({S("body")})));
  // The same body constructs fine above, so the error comes from the unknown name alone.
  EXPECT_EQ(text(probe.call_impl(engine, TrackedContext(nowhere), make_args({S("body")}, {{Str("zzz"), I(1)}}))),
            "unexpected argument: zzz");
}

}  // namespace
}  // namespace lanyx_library::foundations
