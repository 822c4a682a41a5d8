// Gradients and paints as scripts use them: the constructors with their
// checks, stop processing, sampling, sharp and repeated forms, source text
// and the paint casts.
#include <gtest/gtest.h>

#include "../foundations/support.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/visualize/color_script.hpp"
#include "lanyx_library/visualize/gradient.hpp"
#include "lanyx_library/visualize/paint.hpp"

namespace lanyx_library::visualize {
namespace {

using foundations::Str;
using foundations::Value;
using foundations::types::kColor;
using foundations::types::kGradient;
using namespace foundations::testing;
using Named = std::vector<std::pair<Str, Value>>;

// Calls the gradient and paint functions natively with script values and compares printed results
// or error texts. Small builders make colours, ratios and stops; grad runs a function and flattens
// its text, while make runs one and returns the value, so calls nest: a gradient from make becomes
// the first argument of a further grad. Many gradients mix in luma, where grey stops keep round
// numbers through conversion and sampling. An error's message and hints are joined by bars, so one
// string pins both. Where the source position of an error matters, the arguments are built by hand
// with a span.
Value color_fn(std::string_view name) { return kColor.scope().get(name)->read(); }
// Takes a percentage from 0 to 100 and scales it to the unit range, so gray(50) stores 0.5 and
// prints as luma(50%).
Value gray(double pct) { return Value::color(ProcessColor::luma(float(pct / 100.0))); }
Value red() { return kColor.scope().get("red")->read(); }
Value blue() { return kColor.scope().get("blue")->read(); }
Value make_hsl(double hue) { return Value::color(ProcessColor::hsl(float(hue), 0.5f, 0.5f)); }
// A stop with an explicit offset is a two-entry array, colour first and ratio second. A bare
// colour is a stop whose offset is left to the constructor.
Value at(Value c, double pct) { return Arr({std::move(c), Pct(pct)}); }

// The text of a call's result, long arrays on one line.
std::string grad(std::string_view fn, std::vector<Value> pos, Named named = {}) {
  // One pass folds a multi-line array onto one line: an opening bracket, then a and b on indented
  // lines with trailing commas, then the closing bracket, becomes (a, b). Error texts without line
  // breaks pass through unchanged.
  std::string t = call(kGradient, fn, std::move(pos), std::move(named)), out;
  for (size_t i = 0; i < t.size(); ++i) {
    // A break and its indentation shrink to one space after a comma, and to nothing after an
    // opening bracket or before a closing one.
    if (t[i] == '\n') {
      while (i + 1 < t.size() && t[i + 1] == ' ') ++i;
      if (i + 1 < t.size() && t[i + 1] != ')' && out.back() == ',') out += ' ';
      continue;
    }
    // The comma after the last entry is dropped only when the closing bracket starts a line of its
    // own. In a one-line array such as (a,) the previous character is no line break, so the comma
    // stays.
    if (t[i] == ')' && !out.empty() && out.back() == ',' && i > 0 && t[i - 1] == '\n') out.pop_back();
    out += t[i];
  }
  return out;
}
// Returns the value itself, for use as an argument of a later call. A refused call fails the
// expectation with its error text and yields none, so the test carries on instead of dereferencing
// an error.
Value make(std::string_view fn, std::vector<Value> pos, Named named = {}) {
  Engine engine;
  const auto* f = kGradient.scope().get(fn)->read().as_func().native_data();
  auto r = call_native(engine, *f, make_args(std::move(pos), std::move(named)));
  EXPECT_TRUE(r) << foundations::testing::text(r);
  return r ? *r : Value();
}
// Puts the space argument ahead of the caller's own named arguments, which follow in their given
// order. With luma as the space, grey stops need no lossy conversion and expected values can be
// worked out by hand.
Named luma_space(Named more = {}) {
  more.insert(more.begin(), {Str("space"), color_fn("luma")});
  return more;
}

TEST(GradientConstruct, ChecksInTheirOrder) {
  // One stop and no stop at all give the same message.
  const std::string two = "a gradient must have at least two stops | try filling the shape with a single color instead";
  EXPECT_EQ(grad("linear", {red()}), two);
  EXPECT_EQ(grad("radial", {}), two);
  // Linear checks the stops before leftovers; the others refuse leftovers first.
  EXPECT_EQ(grad("linear", {red()}, {{Str("x"), I(1)}}), two);
  // The single stop is wrong here too, so the message shows which of the two checks ran first.
  EXPECT_EQ(grad("conic", {red()}, {{Str("x"), I(1)}}), "unexpected argument: x");
  EXPECT_EQ(grad("radial", {red()}, {{Str("x"), I(1)}}), "unexpected argument: x");
  // Giving both angle and dir uses up the angle; dir is then left over and refused like an unknown
  // name.
  EXPECT_EQ(grad("linear", {red(), blue()}, {{Str("angle"), Deg(45)}, {Str("dir"), layout::into_value(layout::Dir::TTB)}}),
            "unexpected argument: dir");
  // Equal radii pass the check on sizes and fail the later one on the circles. That is why a
  // radius of 0% reports the focal circle rather than the focal radius.
  EXPECT_EQ(grad("radial", {red(), blue()}, {{Str("radius"), Pct(0)}}),
            "the focal circle must be inside of the end circle | try using a focal center of `auto` instead");
  // 60% exceeds the default end radius and fails the size check. The next case, 50%, merely equals
  // it and so gets the message about the circles.
  EXPECT_EQ(grad("radial", {red(), blue()}, {{Str("focal-radius"), Pct(60)}}),
            "the focal radius must be smaller than the end radius | try using a focal radius of `0%` instead");
  EXPECT_EQ(grad("radial", {red(), blue()}, {{Str("focal-radius"), Pct(50)}}),
            "the focal circle must be inside of the end circle | try using a focal center of `auto` instead");
  // Taking the centre as (50%, 50%), the focal centre lies 25% away from it. A radius of 25% only
  // touches that point and is refused, while the 30% of the next case encloses it.
  EXPECT_EQ(grad("radial", {red(), blue()}, {{Str("focal-center"), Arr({Pct(50), Pct(25)})}, {Str("radius"), Pct(25)}}),
            "the focal circle must be inside of the end circle | try using a focal center of `auto` instead");
  EXPECT_NE(grad("radial", {red(), blue()}, {{Str("focal-center"), Arr({Pct(50), Pct(25)})}, {Str("radius"), Pct(30)}})
                .find("gradient.radial("),
            std::string::npos);
  EXPECT_EQ(grad("radial", {red(), blue()}, {{Str("focal-center"), I(5)}}), "expected array or auto, found integer");
  // The keyword is matched with its case.
  EXPECT_EQ(grad("linear", {red(), blue()}, {{Str("relative"), S("Self")}}),
            "expected \"self\", \"parent\", or auto");
  // Stops are all cast before the call gives up, so two bad ones yield two errors, in argument
  // order.
  EXPECT_EQ(grad("linear", {red(), I(1), S("x")}),
            "expected color or array, found integer ; expected color or array, found string");
}

TEST(GradientConstruct, ReadsBackItsFields) {
  // A direction is stored as an angle, here 270deg for bottom to top.
  Value g = make("linear", {red(), blue()}, {{Str("dir"), layout::into_value(layout::Dir::BTT)}});
  EXPECT_EQ(grad("angle", {g}), "270deg");
  // The angle reads back as written; 400deg is not reduced to 40deg.
  EXPECT_EQ(grad("angle", {make("linear", {red(), blue()}, {{Str("angle"), Deg(400)}})}), "400deg");
  EXPECT_EQ(grad("relative", {g}), "auto");
  // A property the gradient's kind does not have reads as none instead of raising an error.
  EXPECT_EQ(grad("radius", {g}), "none");
  EXPECT_EQ(grad("center", {g}), "none");
  EXPECT_TRUE(make("kind", {g}) == kGradient.scope().get("linear")->read());
  EXPECT_TRUE(make("space", {g}) == color_fn("oklab"));
  // Stops come back converted into the space.
  EXPECT_EQ(grad("stops", {make("linear", {red(), blue()}, luma_space())}), "((luma(54.02%), 0%), (luma(45.53%), 100%))");
  // Centres outside the 0% to 100% range and radii above 100% are accepted. With no focal centre
  // given it follows the centre, which the next expectation reads back.
  Value r = make("radial", {red(), blue()}, {{Str("center"), Arr({Pct(150), Pct(-20)})}, {Str("radius"), Pct(200)},
                                             {Str("relative"), S("parent")}});
  EXPECT_EQ(grad("focal-center", {r}), "(150%, -20%)");
  EXPECT_EQ(grad("relative", {r}), "\"parent\"");
  EXPECT_EQ(grad("angle", {r}), "none");
}

TEST(GradientStops, ProcessedAsWritten) {
  // Runs stops through a linear gradient and reads them back, which shows the offsets the
  // constructor assigned.
  auto stops = [](std::vector<Value> pos) { return grad("stops", {make("linear", std::move(pos), luma_space())}); };
  // Without offsets, stops are spread evenly from 0% to 100%: the three of them land at 0/2, 1/2
  // and 2/2.
  EXPECT_EQ(stops({gray(0), gray(50), gray(100)}), "((luma(0%), 0%), (luma(50%), 50%), (luma(100%), 100%))");
  // Two stops may share an offset, which makes a hard edge; both are kept in the order written.
  EXPECT_EQ(stops({at(gray(0), 0), at(gray(10), 50), at(gray(20), 50), at(gray(30), 100)}),
            "((luma(0%), 0%), (luma(10%), 50%), (luma(20%), 50%), (luma(30%), 100%))");
  EXPECT_EQ(grad("linear", {at(red(), 0), blue(), at(red(), 100)}),
            "either all stops must have an offset or none of them can | try adding an offset to all stops");
  // The third stop lacks an offset as well, but the step back from 50% to 20% comes earlier in the
  // list and is what gets reported.
  EXPECT_EQ(grad("linear", {at(red(), 50), at(blue(), 20), red()}), "offsets must be in monotonic order");
  EXPECT_EQ(grad("linear", {at(red(), 0), at(blue(), 150)}), "offset must be between 0 and 1");
  EXPECT_EQ(grad("linear", {at(red(), 10), at(blue(), 100)}),
            "first stop must have an offset of 0 | try setting this stop to `0%`");
  EXPECT_EQ(grad("linear", {at(red(), 0), at(blue(), 90)}),
            "last stop must have an offset of 100% | try setting this stop to `100%`");
  EXPECT_EQ(grad("linear", {Arr({red()}), blue()}), "a color stop must contain exactly two entries");
  // The entries are cast by position, so swapping colour and ratio is a type error and not a
  // reordering.
  EXPECT_EQ(grad("linear", {Arr({Pct(10), red()}), blue()}), "expected color, found ratio");
  EXPECT_EQ(grad("linear", {Arr({red(), Deg(45)}), blue()}), "expected ratio, found angle");

  // Spot colours of one colorant interpolate in it; a process colour in an
  // explicit colorant space is refused with the space named.
  Engine engine;
  // The constructor takes a name and a fallback colour. The resulting colorant serves below both
  // as the source of tints and as an explicit mixing space.
  Value ink = *call_native(engine, *foundations::types::kSpot.constructor(), make_args({S("Reflex"), blue()}));
  auto tint = [&](double pct) {
    return *call_native(engine, *foundations::types::kSpot.scope().get("tint")->read().as_func().native_data(),
                        make_args({ink, Pct(pct)}));
  };
  // With no space given, two tints of one colorant choose that colorant as the space. Adding a
  // process colour, as in the next case, falls back to oklab.
  EXPECT_TRUE(make("space", {make("linear", {tint(10), tint(90)})}) == ink);
  EXPECT_TRUE(make("space", {make("linear", {tint(10), red()})}) == color_fn("oklab"));
  // A span that is not detached, so that a hint pointing at the space argument can be told from
  // one without a position.
  lanyx_syntax::Span written = lanyx_syntax::Span::from_raw(uint64_t(5) << 48 | 3);
  foundations::Args args = make_args({tint(10), red()});
  args.items.push_back(foundations::Arg{written, Str("space"), ink, written});
  EXPECT_EQ(foundations::testing::text(call_native(engine, *kGradient.scope().get("linear")->read().as_func().native_data(), std::move(args))),
            "cannot convert process color to spot colorant space"
            " | process color cannot be expressed in spot colorant `\"Reflex\"`"
            " | try converting the spot color to the process space instead"
            " | gradient color mixing space specified here");
  // That last hint points at the space argument.
  foundations::Args again = make_args({tint(10), red()});
  // The first argument list was moved into its call, so the same call needs a fresh one.
  again.items.push_back(foundations::Arg{written, Str("space"), ink, written});
  auto refused =
      call_native(engine, *kGradient.scope().get("linear")->read().as_func().native_data(), std::move(again));
  ASSERT_FALSE(refused);
  // Stops the test before the hints are indexed if their number is off.
  ASSERT_EQ(refused.error()[0].hints.size(), 3u);
  EXPECT_EQ(refused.error()[0].hints[2].span, diag::DiagSpan(written));
  EXPECT_TRUE(refused.error()[0].hints[0].span.span.is_detached());
}

TEST(GradientSample, BetweenNeighbouringStops) {
  // Black to white in luma makes each sample equal its position: 50% gives luma(50%).
  Value g = make("linear", {gray(0), gray(100)}, luma_space());
  const std::vector<std::pair<Value, std::string>> cases = {
      {Pct(0), "luma(0%)"},    {Pct(100), "luma(100%)"}, {Pct(50), "luma(50%)"},  {Pct(150), "luma(100%)"},
      {Pct(-20), "luma(0%)"},  {Deg(90), "luma(25%)"},   {Deg(-90), "luma(75%)"}, {Deg(180), "luma(50%)"},
      {Deg(720), "luma(0%)"},
  };
  // Ratios are clamped to the ends, so 150% reads as 100%. Angles wrap around a full turn instead:
  // -90deg is 270/360, or 75%, and 720deg comes back to 0%.
  for (const auto& [t, want] : cases) EXPECT_EQ(grad("sample", {g, t}), want) << t.repr().to_string();
  Value edge = make("linear", {at(gray(10), 0), at(gray(20), 50), at(gray(30), 50), at(gray(100), 100)}, luma_space());
  // Exactly on a hard edge the earlier of the two stops wins.
  EXPECT_EQ(grad("sample", {edge, Pct(50)}), "luma(20%)");
  // 60% is a fifth of the way from the second stop at 50% to the end: 30 + 0.2 * 70 = 44.
  EXPECT_EQ(grad("sample", {edge, Pct(60)}), "luma(44%)");
  Value first = make("linear", {at(gray(10), 0), at(gray(20), 0), at(gray(100), 100)}, luma_space());
  // At the very start the later of the stops at 0% wins, unlike an edge further in.
  EXPECT_EQ(grad("sample", {first, Pct(0)}), "luma(20%)");
  Named hsl = {{Str("space"), color_fn("hsl")}};
  Value hues = make("linear", {make_hsl(300), make_hsl(60)}, hsl);
  // Hue takes the shorter way round: from 300deg to 60deg through 0deg is 120 degrees, whose
  // middle is 0deg. Plain averaging would give 180deg.
  EXPECT_EQ(grad("sample", {hues, Pct(50)}), "color.hsl(0deg, 50%, 50%)");
  EXPECT_EQ(grad("samples", {g, Pct(0), Pct(50), Pct(100)}), "(luma(0%), luma(50%), luma(100%))");
  EXPECT_EQ(grad("samples", {g}), "()");
  EXPECT_EQ(grad("sample", {g}), "missing argument: t");
  EXPECT_EQ(grad("sample", {g, S("x")}), "expected ratio or angle, found string");
  EXPECT_EQ(grad("sample", {g, Pct(1), Pct(2)}), "unexpected argument");
}

TEST(GradientDerived, SharpAndRepeat) {
  Value g = make("linear", {gray(0), gray(100)}, luma_space());
  // Each step holds one colour from its start to its end, hence two stops per step. The colours
  // are sampled at 0% and 100%, so the first and last steps show the end colours.
  EXPECT_EQ(grad("stops", {make("sharp", {g, I(2)})}), "((luma(0%), 0%), (luma(0%), 50%), (luma(100%), 50%), (luma(100%), 100%))");
  // Smoothness opens the edge at 50% into a ramp 5% wide, half of 20% of the 50% step, centred on
  // the old edge.
  EXPECT_EQ(grad("stops", {make("sharp", {g, I(2)}, {{Str("smoothness"), Pct(20)}})}),
            "((luma(0%), 0%), (luma(0%), 47.5%), (luma(100%), 52.5%), (luma(100%), 100%))");
  EXPECT_EQ(grad("sharp", {g, I(1)}), "sharp gradients must have at least two stops");
  EXPECT_EQ(grad("sharp", {g, I(2)}, {{Str("smoothness"), Pct(101)}}), "smoothness must be between 0 and 1");
  EXPECT_EQ(grad("sharp", {g, I(-1)}), "number must be at least zero");
  // Each copy is squeezed into half the range. The second starts again at 50%, where two different
  // colours meet in a hard edge.
  EXPECT_EQ(grad("stops", {make("repeat", {g, I(2)})}), "((luma(0%), 0%), (luma(100%), 50%), (luma(0%), 50%), (luma(100%), 100%))");
  // The mirrored second copy runs backwards and begins with the colour the first ended on. The two
  // equal stops at 50% merge, leaving three.
  EXPECT_EQ(grad("stops", {make("repeat", {g, I(2)}, {{Str("mirror"), B(true)}})}),
            "((luma(0%), 0%), (luma(100%), 50%), (luma(0%), 100%))");
  EXPECT_EQ(grad("repeat", {g, I(0)}), "must repeat at least once");
  // The kind, geometry and space stay; a sharp gradient is not anti-aliased.
  Value c = make("conic", {gray(0), gray(100)}, luma_space({{Str("angle"), Deg(30)}}));
  EXPECT_EQ(make("sharp", {c, I(3)}).debug().find("anti_alias: false") != std::string::npos, true);
  EXPECT_EQ(grad("angle", {make("repeat", {c, I(3)})}), "30deg");
}

// Stops are merged only when they draw alike: a grey that differs in alpha
// alone keeps its own stops, so the edge stays hard.
TEST(GradientDerived, TransparentGreysKeepTheirStops) {
  // Same luma as the other stop but fully transparent, so a comparison that ignored alpha would
  // take the two for one colour.
  Value clear = Value::color(ProcessColor::luma(0.f, 0.f));
  Value g = make("linear", {gray(0), clear}, luma_space());
  EXPECT_EQ(grad("stops", {make("sharp", {g, I(2)})}),
            "((luma(0%), 0%), (luma(0%), 50%), (luma(0%, 0%), 50%), (luma(0%, 0%), 100%))");
  EXPECT_EQ(grad("stops", {make("repeat", {g, I(2)})}),
            "((luma(0%), 0%), (luma(0%, 0%), 50%), (luma(0%), 50%), (luma(0%, 0%), 100%))");
  // Stops that draw alike still merge: the two at the edge become one.
  Value same = make("linear", {gray(0), gray(0)}, luma_space());
  EXPECT_EQ(grad("stops", {make("sharp", {same, I(2)})}), "((luma(0%), 0%), (luma(0%), 50%), (luma(0%), 100%))");
}

// Counts whose stop list would pass what a gradient may hold are refused at
// their argument before anything is made, and so are constructors given
// more stops than that.
TEST(GradientDerived, CountsBeyondTheStopLimitAreErrors) {
  // The limit on repetitions depends on the stops already there: 4096 / 2 = 2048 for this
  // gradient, and 4096 / 3 = 1365 rounded down for the three-stop one. For sharp it is 2048 steps
  // at two stops each.
  Value g = make("linear", {gray(0), gray(100)}, luma_space());
  Value three = make("linear", {gray(0), gray(50), gray(100)}, luma_space());
  lanyx_syntax::Span written = lanyx_syntax::Span::from_raw(uint64_t(5) << 48 | 7);
  // Besides the counts at and just past each limit there are huge ones. 4000000000 still fits an
  // unsigned 32-bit integer, but twice that does not, so the limit must hold without a wrapped
  // product.
  struct Case {
    const char* method;
    Value self;
    int64_t count;
    const char* message;  // empty: accepted
  } cases[] = {
      {"sharp", g, 100000000000, "number of steps must be at most 2048"},
      {"sharp", g, 2000000, "number of steps must be at most 2048"},
      {"sharp", g, 2049, "number of steps must be at most 2048"},
      {"sharp", g, 2048, ""},
      {"repeat", g, 4000000000,
       "number of repetitions must be at most 2048 (a gradient may have at most 4096 stops, and this one has 2)"},
      {"repeat", g, 33554432,
       "number of repetitions must be at most 2048 (a gradient may have at most 4096 stops, and this one has 2)"},
      {"repeat", g, 16777216,
       "number of repetitions must be at most 2048 (a gradient may have at most 4096 stops, and this one has 2)"},
      {"repeat", g, 2049,
       "number of repetitions must be at most 2048 (a gradient may have at most 4096 stops, and this one has 2)"},
      {"repeat", g, 2048, ""},
      {"repeat", three, 1366,
       "number of repetitions must be at most 1365 (a gradient may have at most 4096 stops, and this one has 3)"},
      {"repeat", three, 1365, ""},
  };
  for (const Case& c : cases) {
    Engine engine;
    foundations::Args args = make_args({c.self});
    // The count is a positional argument carrying the known span, which the error has to point at.
    args.items.push_back(foundations::Arg{written, std::nullopt, I(c.count), written});
    auto r = call_native(engine, *kGradient.scope().get(c.method)->read().as_func().native_data(), std::move(args));
    // An accepted case has no error to inspect, so it must leave the loop body here.
    if (!*c.message) {
      EXPECT_TRUE(r) << c.method << " " << c.count;
      continue;
    }
    ASSERT_FALSE(r) << c.method << " " << c.count;
    EXPECT_EQ(r.error()[0].message, c.message);
    EXPECT_EQ(r.error()[0].span, diag::DiagSpan(written)) << c.method << " " << c.count;
  }
  // A gradient at the limit derives no gradient beyond it.
  Value full = make("repeat", {g, I(2048)});
  EXPECT_EQ(grad("repeat", {full, I(2)}),
            "number of repetitions must be at most 1 (a gradient may have at most 4096 stops, and this one has 4096)");
  // The size of a sharp gradient follows from its steps and not from its source, so even a full
  // source may be sharpened with 2048 steps. A result starting with a bracket is the list of stops
  // and not an error.
  EXPECT_EQ(grad("stops", {make("sharp", {full, I(2048)})}).substr(0, 1), "(");

  // One stop too many. Each round checks the refusal, removes one stop to check that 4096 pass,
  // and puts it back for the next kind.
  std::vector<Value> stops(4097, gray(50));
  for (const char* kind : {"linear", "radial", "conic"}) {
    EXPECT_EQ(grad(kind, stops), "a gradient must have at most 4096 stops") << kind;
    stops.pop_back();
    EXPECT_EQ(grad(kind, stops).find("gradient."), 0u) << kind;
    stops.push_back(gray(50));
  }
}

TEST(GradientText, SourceAndDebug) {
  const std::vector<std::pair<Value, std::string>> cases = {
      {make("linear", {gray(0), gray(100)}, luma_space()),
       "gradient.linear(space: luma, (luma(0%), 0%), (luma(100%), 100%))"},
      {make("linear", {gray(0), gray(50), gray(100)},
            luma_space({{Str("dir"), layout::into_value(layout::Dir::TTB)}, {Str("relative"), S("parent")}})),
       "gradient.linear(dir: ttb, space: luma, relative: \"parent\", (luma(0%), 0%), (luma(50%), 50%), (luma(100%), "
       "100%))"},
      {make("linear", {gray(0), gray(100)}, luma_space({{Str("angle"), Deg(45)}})),
       "gradient.linear(angle: 45deg, space: luma, (luma(0%), 0%), (luma(100%), 100%))"},
      {make("linear", {gray(0), gray(100)}, luma_space({{Str("angle"), Deg(-90)}})),
       "gradient.linear(dir: btt, space: luma, (luma(0%), 0%), (luma(100%), 100%))"},
      {make("linear", {gray(0), gray(100)}, luma_space({{Str("angle"), Deg(360)}})),
       "gradient.linear(space: luma, (luma(0%), 0%), (luma(100%), 100%))"},
      {make("radial", {gray(0), gray(100)},
            luma_space({{Str("center"), Arr({Pct(25), Pct(75)})}, {Str("radius"), Pct(30)}, {Str("focal-radius"), Pct(10)}})),
       "gradient.radial(center: (25%, 75%), radius: 30%, focal-radius: 10%, space: luma, (luma(0%), 0%), (luma(100%), "
       "100%))"},
      {make("conic", {gray(0), gray(100)},
            luma_space({{Str("angle"), Deg(90)}, {Str("center"), Arr({Pct(10), Pct(20)})}, {Str("relative"), S("self")}})),
       "gradient.conic(angle: 90deg, center: (10%, 20%), space: luma, relative: \"self\", (luma(0%), 0%), "
       "(luma(100%), 100%))"},
      {make("conic", {gray(0), gray(100)}, luma_space({{Str("angle"), Deg(-90)}})),
       "gradient.conic(angle: -90deg, space: luma, (luma(0%), 0%), (luma(100%), 100%))"},
  };
  // Arguments at their defaults are left out of the source text. A linear angle along an axis
  // prints as a direction, so -90deg becomes btt and 360deg, the default direction, vanishes; a
  // conic angle stays an angle.
  for (const auto& [g, want] : cases) EXPECT_EQ(g.repr().to_string(), want);
  Value plain = make("linear", {gray(0), gray(100)});
  // 24 is the length of the expected prefix; the stops after it are not compared.
  EXPECT_EQ(plain.debug().substr(0, 24), "LinearGradient { stops: ");
  EXPECT_NE(plain.debug().find("angle: 0.0deg, space: Process(Oklab), relative: Auto, anti_alias: true }"),
            std::string::npos);
}

TEST(Paints, CastCompareHashAndPlace) {
  using foundations::Cast;
  Value g = make("linear", {red(), blue()});
  // Casting wraps the gradient value in a paint, and into_value gives back an equal value.
  auto p = Cast<Paint>::from_value(g);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->into_value() == g);
  EXPECT_EQ(Cast<Paint>::from_value(S("x")).error().message(), "expected color, gradient, or tiling, found string");
  EXPECT_EQ(Cast<Paint>::from_value(Value()).error().message(), "expected color, gradient, or tiling, found none");
  // The star unwraps the cast's result, leaving an empty optional: none is a valid input here,
  // whereas the plain paint cast refuses it.
  EXPECT_FALSE(*Cast<std::optional<Paint>>::from_value(Value()));
  EXPECT_EQ(Cast<Smart<Paint>>::from_value(Value()).error().message(),
            "expected color, gradient, tiling, or auto, found none");
  EXPECT_EQ(Cast<std::optional<Paint>>::from_value(Value::auto_()).error().message(),
            "expected color, gradient, tiling, or none, found auto");
  // In the combined type auto stays distinct from none.
  EXPECT_TRUE(Cast<Smart<std::optional<Paint>>>::from_value(Value::auto_())->is_auto());

  // Separately built equal gradients are equal and hash alike; placement counts.
  Value twin = make("linear", {red(), blue()});
  Paint a = *p, b = *Cast<Paint>::from_value(twin);
  EXPECT_TRUE(a == b);
  // The paint writes through the adapter into h, so the digest must be taken from h after
  // hash_into has run.
  auto hash = [](const Paint& x) {
    lanyx_utils::hash::StableHasher h;
    lanyx_utils::hash::DynSinkOf<lanyx_utils::hash::StableHasher> d(h);
    x.hash_into(d);
    return h.finish128();
  };
  EXPECT_EQ(hash(a), hash(b));
  // Returns a changed copy. The original gradient still reads auto afterwards, while the copy
  // reads parent.
  Paint parent = a.parent_relative();
  EXPECT_FALSE(parent == a);
  EXPECT_NE(hash(parent), hash(a));
  EXPECT_EQ(grad("relative", {parent.into_value()}), "\"parent\"");
  EXPECT_EQ(grad("relative", {g}), "auto");
  Paint solid = *Cast<Paint>::from_value(red());
  // A solid colour has no placement, so the call leaves it equal to itself.
  EXPECT_TRUE(solid.parent_relative() == solid);
  // The variant comes first in a paint's hash.
  lanyx_utils::hash::StableHasher bare;
  red().as_color().hash_into(bare);
  EXPECT_NE(hash(solid), bare.finish128());
}

}  // namespace
}  // namespace lanyx_library::visualize
