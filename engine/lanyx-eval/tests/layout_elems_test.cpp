// The layout elements as scripts see them: construction, field values and
// error texts through source snippets, and set rules read back through the
// style chain they produce (a context expression, or an element's fields
// with styles).
#include <gtest/gtest.h>

#include "lanyx_eval/eval.hpp"
#include "lanyx_library/foundations/args.hpp"
#include "lanyx_library/foundations/context.hpp"
#include "lanyx_library/foundations/context_elem.hpp"
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/library.hpp"

namespace lanyx_eval {
namespace {

namespace fd = lanyx_library::foundations;
using lanyx_syntax::Span;
using lanyx_syntax::SyntaxMode;

// Values and errors share `expected`, so a case does not say which of the two it wants. `v(1)`
// passes on its error text because `eval` returns that text where a repr would stand, with any
// hints after " | ".
struct Case {
  const char* source;
  const char* expected;  // the value's repr, or the first error's message
};

// A repr on one line: the lines of a long one joined as a short one is.
std::string flat(std::string_view repr) {
  std::string out;
  // Takes "(\n  a,\n  b,\n)" to "(a, b)": the break after "(" vanishes with its indent, the one
  // after "a," becomes a space, and the one before ")" drops the trailing comma. A repr without
  // line breaks is copied as it is, so `([a],)` keeps its comma.
  for (size_t i = 0; i < repr.size(); ++i) {
    if (repr[i] != '\n') {
      out += repr[i];
      continue;
    }
    while (i + 1 < repr.size() && repr[i + 1] == ' ') ++i;
    // The bounds check matters for a break at the very end of the text, which has no next
    // character and counts as not closing.
    bool closing = i + 1 < repr.size() && repr[i + 1] == ')';
    if (closing && !out.empty() && out.back() == ',') out.pop_back();
    if (!closing && !out.empty() && out.back() == ',') out += ' ';
  }
  return out;
}

// Runs code snippets and hands back strings or counts to compare. One engine serves every snippet
// run through the same object, but each snippet starts from an empty scope, so a `let` in one is
// not visible in the next.
class Snippets {
 public:
  Snippets() {
    // Static, so the library is built on the first construction and then shared. The engine keeps
    // just a pointer to it, so it has to outlive every `Snippets`; a plain local would be gone
    // when the constructor returns.
    static const lanyx_library::LazyLibrary library(lanyx_library::LibraryBuilder(routines()).build());
    engine_.library = &library;
  }

  // The repr of the snippet's value, or its first error.
  std::string eval(std::string_view text) {
    // Code mode lets a snippet start with a call such as `h(1cm)`, without the hash that markup
    // would need. The detached span gives errors no place in a file, which is fine here because
    // only messages and hints are compared.
    auto v = eval_string(engine_, text, Span::detached(), SyntaxMode::Code, fd::Scope());
    if (!v) return message(v.error());
    return flat(v->repr().view());
  }

  // The snippet gives content wrapped in the styles of its set rules: a
  // context expression is called with those styles, an element has `field`
  // read with them.
  std::string styled(std::string_view text, std::string_view field = {}) {
    auto v = eval_string(engine_, text, Span::detached(), SyntaxMode::Code, fd::Scope());
    if (!v) return message(v.error());
    // A snippet that gives something else comes back as this text with its repr, so the failed
    // comparison shows what was produced.
    if (!v->is(fd::Kind::Content)) return "not content: " + v->repr().to_string();
    std::vector<fd::Styles> lists;
    fd::Content c = v->as_content();
    // Peels the style layers from the outside in until it reaches the context expression or
    // element they wrap. With no set rule the loop does not run and `lists` stays empty.
    while (c.is<fd::StyledElem>()) {
      // The styles are copied out because `c` moves on to the child below, while the chains built
      // later still need them. `lists` must not change once the first chain is made from it.
      lists.push_back(c.payload<fd::StyledElem>().styles);
      // The child is copied before `c` is assigned: it lives inside the payload of `c`, which
      // replacing `c` may release while the assignment still reads from it.
      fd::Content child = c.payload<fd::StyledElem>().child;
      c = child;
    }
    // Outermost first, each link borrowing the one before.
    std::vector<fd::StyleChain> chains;
    // Room for the empty root and one link per list, so two lists need three slots. Without it a
    // `push_back` could reallocate the vector and leave earlier links pointing at freed storage.
    chains.reserve(lists.size() + 1);
    // The empty root is the whole chain when the snippet has no set rule, and that is how cases
    // such as `context (h.weak, v.weak)` read the defaults.
    chains.emplace_back();
    for (const fd::Styles& s : lists) chains.push_back(chains.back().chain(s));
    const fd::StyleChain& chain = chains.back();
    // Evaluating a context expression does not run its body, so its function is called here with
    // the collected styles. Errors in the body, such as the one for `page.paper`, therefore arrive
    // through `shown` and not through `v`.
    if (c.is<fd::ContextElem>()) {
      fd::Context ctx(std::nullopt, &chain);
      auto shown = c.payload<fd::ContextElem>().func.call_impl(engine_, fd::TrackedContext(ctx), fd::Args());
      if (!shown) return message(shown.error());
      return flat(shown->repr().view());
    }
    // Only names the element has as fields get an id. Shorthand arguments such as `factor` of
    // `scale` have none and give "no field factor", which the tests use to show that a shorthand
    // is not stored.
    auto id = fd::field_id(c.elem(), field);
    if (!id) return "no field " + std::string(field);
    // Reads the element's own value together with the chain, so the result shows how the two
    // combine. With `set box(inset: (x: 2pt))` around `box(inset: (top: 1pt))`, it has left and
    // right from the rule and top from the element.
    auto got = c.elem().vtable().fields[*id].get_with_styles(c, chain);
    return got ? flat(got->repr().view()) : "nothing";
  }

  // The number of style properties the snippet's outermost set rules made.
  size_t style_count(std::string_view text) {
    auto v = eval_string(engine_, text, Span::detached(), SyntaxMode::Code, fd::Scope());
    // Zero stands for an error, for a value that is not content and for content without styles
    // around it alike.
    if (!v || !v->is(fd::Kind::Content) || !v->as_content().is<fd::StyledElem>()) return 0;
    // Counts properties, not rules: the single rule `set scale(50%)` counts as two, for `x` and
    // `y`. Styles nested further inside are not added.
    return v->as_content().payload<fd::StyledElem>().styles.size();
  }

  // For tests that must see the whole list of errors, since `eval` passes on just the first.
  lanyx_library::Engine& engine() { return engine_; }

  void check(std::span<const Case> cases) {
    // EXPECT, not ASSERT, so one failing case does not hide the ones after it; the source is
    // printed to tell which case failed.
    for (const Case& c : cases) EXPECT_EQ(eval(c.source), c.expected) << c.source;
  }
  void check_styled(std::span<const Case> cases) {
    // No field name is passed, so the snippets given here must end in a context expression. An
    // element would end in "no field " and fail.
    for (const Case& c : cases) EXPECT_EQ(styled(c.source), c.expected) << c.source;
  }

 private:
  // Needs at least one diagnostic and drops those after the first. Hints are appended in order, as
  // in "the argument `amount` is positional | try removing `amount:`".
  static std::string message(const lanyx_library::diag::Diagnostics& d) {
    std::string out = d.front().message;
    for (const auto& h : d.front().hints) out += " | " + h.v;
    return out;
  }
  lanyx_library::Engine engine_;
};

TEST(SpacingElements, AmountsReadBackByKindAndCastsFail) {
  Snippets run;
  // An amount keeps the simplest kind that holds it: `h(1cm)` reads back as 28.35pt (72 / 2.54),
  // `h(30%)` as a plain ratio and `h(0%)` as 0pt. The `box` fields further down differ, with 2pt
  // read back as "0% + 2pt".
  const Case cases[] = {
      {"h(1cm).amount", "28.35pt"},
      {"h(30%).amount", "30%"},
      {"h(50% + 1em).amount", "50% + 1em"},
      {"h(2fr).amount", "2fr"},
      {"h(0%).amount", "0pt"},
      {"v(1pt, weak: true).fields()", "(amount: 1pt, weak: true)"},
      {"h(\"x\")", "expected relative length or fraction, found string"},
      {"v(1)", "expected relative length or fraction, found integer"},
      {"h()", "missing argument: amount"},
      {"v(amount: 1pt)", "the argument `amount` is positional | try removing `amount:`"},
      {"h(1pt, weak: 1)", "expected boolean, found integer"},
      {"v(1pt).has(\"attach\")", "false"},
  };
  run.check(cases);
  const Case styled[] = {
      {"context (h.weak, v.weak)", "(false, false)"},
      {"{ set v(weak: true); context v.weak }", "true"},
  };
  run.check_styled(styled);
  // Every set rule on `v` stores `attach` false as well.
  EXPECT_EQ(run.style_count("{ set v(); [a] }"), 1u);
  // One property for `weak` plus the stored `attach` makes two. The same rule on `h` stores `weak`
  // alone.
  EXPECT_EQ(run.style_count("{ set v(weak: true); [a] }"), 2u);
  EXPECT_EQ(run.style_count("{ set h(weak: true); [a] }"), 1u);
}

TEST(BoxElement, FieldsCastsAndFolding) {
  Snippets run;
  // A width may be a fraction but a height may not, and the error texts list the accepted kinds
  // accordingly. A baseline given as a dictionary keeps just the parts it names, so `(:)` reads
  // back empty.
  const Case cases[] = {
      {"box(width: 1fr).width", "1fr"},
      {"box(width: 2pt).width", "0% + 2pt"},
      {"box(width: \"a\")", "expected auto, relative length, or fraction, found string"},
      {"box(height: 1fr)", "expected relative length or auto, found fraction"},
      {"box(baseline: 40%).baseline", "(shift: 40% + 0pt)"},
      {"box(baseline: bottom).baseline", "(at: bottom)"},
      {"box(baseline: (at: bottom, shift: 10pt)).baseline", "(at: bottom, shift: 0% + 10pt)"},
      {"box(baseline: (:)).baseline", "(:)"},
      {"box(baseline: (at: top, foo: 1pt))", "unexpected key \"foo\", valid keys are \"at\" and \"shift\""},
      {"box(baseline: 1)", "expected alignment, auto, relative length, or dictionary, found integer"},
      {"box(1, [a])", "unexpected argument"},
      {"box(none).body", "none"},
      {"box(\"x\").body", "[x]"},
      {"box(inset: (x: 1pt)).inset", "(left: 0% + 1pt, right: 0% + 1pt)"},
      {"box(stroke: 0.4pt + red, [a]).stroke", "0.4pt + rgb(\"#ff4136\")"},
      {"box(stroke: (bottom: 0.5pt + red), [a]).stroke", "(bottom: 0.5pt + rgb(\"#ff4136\"))"},
      {"box(stroke: none, [a]).stroke", "none"},
      {"box(stroke: (thickness: 2pt), [a]).stroke", "2pt"},
      {"box(fill: 1)", "expected color, gradient, tiling, or none, found integer"},
      {"box(clip: 1)", "expected boolean, found integer"},
  };
  run.check(cases);
  EXPECT_EQ(run.styled("box[a]", "spacing"), "no field spacing");
  // The last case shows that baselines replace each other whole: the inner 2pt leaves nothing of
  // the outer `bottom`. Insets and strokes, checked below, combine side by side instead.
  const Case styled[] = {
      {"context (box.width, box.height, box.baseline, box.fill, box.inset, box.clip, box.body)",
       "(auto, auto, (at: auto, shift: 0% + 0pt), none, (:), false, none)"},
      {"{ set box(inset: (x: 2pt)); context box.inset }", "(left: 0% + 2pt, right: 0% + 2pt)"},
      {"{ set box(baseline: bottom); set box(baseline: 2pt); context box.baseline }", "(shift: 0% + 2pt)"},
  };
  run.check_styled(styled);
  EXPECT_EQ(run.styled("{ set box(inset: (x: 2pt)); box(inset: (top: 1pt))[a] }", "inset"),
            "(left: 0% + 2pt, top: 0% + 1pt, right: 0% + 2pt)");
  // The rule's single stroke counts for all four sides, and the element's `left: none` overrides
  // the left one alone. An explicit `none` is a value here, not an unset side.
  EXPECT_EQ(run.styled("{ set box(stroke: red); box(stroke: (left: none))[a] }", "stroke"),
            "(left: none, top: rgb(\"#ff4136\"), right: rgb(\"#ff4136\"), bottom: rgb(\"#ff4136\"))");
}

TEST(BlockElement, SpacingShorthandBodiesAndFolding) {
  Snippets run;
  // `spacing` fills `above` and `below` where they are not named: 5pt with `below: 1pt` gives 5pt
  // above and 1pt below. A bad `spacing` is an error even when `above` is given.
  const Case cases[] = {
      {"block(spacing: 5pt).fields()", "(above: 5pt, below: 5pt)"},
      {"block(spacing: 5pt, below: 1pt).fields()", "(above: 5pt, below: 1pt)"},
      {"block(above: 2pt).fields()", "(above: 2pt)"},
      {"block(spacing: \"x\", above: 1pt)", "expected relative length, fraction, or auto, found string"},
      {"block(above: 1fr).above", "1fr"},
      {"block(spacing: auto).fields()", "(above: auto, below: auto)"},
      {"block(width: 1fr)", "expected relative length or auto, found fraction"},
      {"block(height: 1fr).height", "1fr"},
      {"block(width: 50%).width", "50% + 0pt"},
      {"block(none).body", "none"},
      {"block().has(\"body\")", "false"},
      {"block(2, [a])", "unexpected argument"},
      {"block(breakable: 1)", "expected boolean, found integer"},
  };
  run.check(cases);
  // The shorthand is spent on `above` and `below` during construction, so it cannot be read back.
  // The set rule below likewise makes two properties.
  EXPECT_EQ(run.eval("block(spacing: 5pt)[a].spacing"), "block does not have field \"spacing\"");
  const Case styled[] = {
      {"context (block.width, block.height, block.breakable, block.clip, block.sticky, block.fill, "
       "block.above, "
       "block.below, block.body)",
       "(auto, auto, true, false, false, none, auto, auto, none)"},
      {"{ set block(sticky: true); context block.sticky }", "true"},
  };
  run.check_styled(styled);
  EXPECT_EQ(run.style_count("{ set block(spacing: 1em); [a] }"), 2u);
  // An explicit `false` on the element wins over the rule's `true`, although it equals the
  // default; only an unset field falls back to the styles.
  EXPECT_EQ(run.styled("{ set block(sticky: true); block(sticky: false)[a] }", "sticky"), "false");
  EXPECT_EQ(run.styled("{ set block(inset: (left: 7pt)); block(inset: (y: 2pt))[a] }", "inset"),
            "(left: 0% + 7pt, top: 0% + 2pt, bottom: 0% + 2pt)");
  EXPECT_EQ(run.styled("{ set block(stroke: (bottom: 0.5pt)); block(stroke: (left: 1.5pt))[a] }", "stroke"),
            "(left: 1.5pt, bottom: 0.5pt)");
}

TEST(PlaceElement, AlignmentScopeAndFlush) {
  Snippets run;
  // The alignment and the body are told apart by kind, so either may come first. Offsets given as
  // plain lengths read back as relative ones, 1pt as "0% + 1pt".
  const Case cases[] = {
      {"place([a], top).alignment", "top"},
      {"place(auto, [a]).alignment", "auto"},
      {"place(scope: \"page\", [a])", "expected \"column\" or \"parent\""},
      {"place(float: 1, [a])", "expected boolean, found integer"},
      {"place()", "missing argument: body"},
      {"place.flush()", "flush()"},
      {"place.flush(1)", "unexpected argument"},
      {"place(dx: 1pt, [a]).dx", "0% + 1pt"},
      // Placed elements are located, but locatable selectors pass them over.
      {"query(place)", "place is not locatable"},
  };
  run.check(cases);
  const Case styled[] = {
      {"context (place.alignment, place.scope, place.float, place.clearance, place.dx, place.dy)",
       "(start, \"column\", false, 1.5em, 0% + 0pt, 0% + 0pt)"},
      {"{ set place(bottom, float: true); context (place.alignment, place.float) }", "(bottom, true)"},
  };
  run.check_styled(styled);
}

TEST(PageElement, PaperWidthHeightAndRuns) {
  Snippets run;
  // A paper name is turned into a width and a height, and a named `width` replaces its half: "a4"
  // with 10cm gives 283.46pt by 841.89pt. The name itself is not kept, which is why `page.paper`
  // fails.
  const Case styled[] = {
      {"{ set page(\"a5\"); context (page.width, page.height) }", "(419.53pt, 595.28pt)"},
      {"{ set page(paper: \"a5\"); context (page.width, page.height) }", "(419.53pt, 595.28pt)"},
      {"{ set page(\"a4\", width: 10cm); context (page.width, page.height) }", "(283.46pt, 841.89pt)"},
      {"{ set page(paper: \"us-letter\"); context page.height }", "792pt"},
      {"context (page.width, page.height, page.flipped, page.margin, page.bleed, page.binding, "
       "page.columns, "
       "page.number-align, page.header-ascent, page.footer-descent, page.fill, page.supplement, "
       "page.header, "
       "page.footer, page.numbering, page.background, page.foreground)",
       "(595.28pt, 841.89pt, false, auto, (:), auto, 1, center + bottom, 30% + 0pt, 30% + 0pt, "
       "auto, auto, auto, "
       "auto, none, none, none)"},
      {"{ set page(binding: right); context page.binding }", "right"},
      {"{ set page(number-align: right); context page.number-align }", "right"},
      {"{ set page(numbering: \"1\"); context page.numbering }", "\"1\""},
      {"context page.paper", "function `page` does not contain field `paper`"},
  };
  run.check_styled(styled);
  // Width auto alone adds no height.
  EXPECT_EQ(run.style_count("{ set page(width: auto); [a] }"), 1u);
  EXPECT_EQ(run.style_count("{ set page(\"a4\"); [a] }"), 2u);
  // A positional string is taken as the paper if it names one, and otherwise as the body. So
  // `page("a4")` lacks a body while `page("hello")` has one, and a set rule, which takes no body,
  // rejects "letter" as a leftover. Called directly, `page` puts its body between weak page
  // breaks.
  const Case cases[] = {
      {"{ set page(\"letter\") }", "unexpected argument"},
      {"{ set page(paper: \"a5\", \"a4\") }", "unexpected argument"},
      {"page(\"a4\")", "missing argument: body"},
      {"page(margin: 1cm, [x])",
       "styled(child: sequence(pagebreak(weak: true), flush(), [x], pagebreak(weak: "
       "true)), ..)"},
      {"page(\"hello\")", "sequence(pagebreak(weak: true), flush(), [hello], pagebreak(weak: true))"},
      {"page([x], \"a5\")",
       "styled(child: sequence(pagebreak(weak: true), flush(), [x], pagebreak(weak: "
       "true)), ..)"},
      {"page(width: 50%, [x])", "expected length or auto, found ratio"},
      {"page(columns: 0, [x])", "number must be positive"},
      {"page(binding: start, [x])", "must be `left` or `right`"},
      {"page(binding: 1, [x])", "expected alignment or auto, found integer"},
      {"page(number-align: horizon, [x])", "expected `top` or `bottom`, found horizon"},
      {"page(number-align: center + horizon, [x])", "expected `top` or `bottom`, found horizon"},
      {"page(header-ascent: auto, [x])", "expected relative length, found auto"},
  };
  run.check(cases);
  // A paper that is not a name lists every name and has no "found" part.
  for (const char* bad :
       {"page(paper: \"letter\", [x])", "page(paper: \"A4\", [x])", "page(paper: \"fr-carre\", [x])"}) {
    // Only the two ends of the long list are compared, so names may be added in the middle without
    // touching the test. "A4" is refused, so the match is case-sensitive.
    std::string msg = run.eval(bad);
    EXPECT_TRUE(msg.starts_with("expected \"a0\", \"a1\", \"a2\"")) << msg;
    EXPECT_TRUE(msg.ends_with(", or \"presentation-4-3\"")) << msg;
  }
  // A value of the wrong kind does get the "found" part, unlike a string that is no paper name.
  EXPECT_TRUE(run.eval("page(paper: 4, [x])").ends_with(", or \"presentation-4-3\", found integer"));
}

TEST(PageElement, MarginsCastFoldAndReadBack) {
  Snippets run;
  // The more specific key wins whatever the order: `rest: 1cm, x: 2cm` gives 28.35pt at top and
  // bottom and 56.69pt at left and right. Margins combine across set rules but bleed does not:
  // after `bleed: 1pt`, a rule with just `top: 2pt` leaves only the top.
  const Case styled[] = {
      {"{ set page(margin: 2cm); context page.margin }", "0% + 56.69pt"},
      {"{ set page(margin: (rest: auto)); context page.margin }", "auto"},
      {"{ set page(margin: (x: 1cm)); context page.margin }", "(left: 0% + 28.35pt, right: 0% + 28.35pt)"},
      {"{ set page(margin: (inside: 2cm)); context page.margin }", "(inside: 0% + 56.69pt)"},
      {"{ set page(margin: (inside: 1cm, outside: 2cm, y: 3mm)); context page.margin }",
       "(top: 0% + 8.5pt, bottom: 0% + 8.5pt, inside: 0% + 28.35pt, outside: 0% + 56.69pt)"},
      {"{ set page(margin: (rest: 1cm, x: 2cm)); context page.margin }",
       "(top: 0% + 28.35pt, bottom: 0% + 28.35pt, left: 0% + 56.69pt, right: 0% + 56.69pt)"},
      {"{ set page(margin: (y: auto, rest: 5mm)); context page.margin }",
       "(top: auto, bottom: auto, left: 0% + 14.17pt, right: 0% + 14.17pt)"},
      {"{ set page(margin: (:)); context page.margin }", "(:)"},
      // Outer sides fill unset inner ones; an auto between is passed over;
      // an auto innermost hides everything outside.
      {"{ set page(margin: 2cm); set page(margin: (top: 1cm)); context page.margin }",
       "(top: 0% + 28.35pt, bottom: 0% + 56.69pt, left: 0% + 56.69pt, right: 0% + 56.69pt)"},
      {"{ set page(margin: 2cm); set page(margin: auto); set page(margin: (top: 1cm)); context "
       "page.margin }",
       "(top: 0% + 28.35pt, bottom: 0% + 56.69pt, left: 0% + 56.69pt, right: 0% + 56.69pt)"},
      {"{ set page(margin: 2cm); set page(margin: (top: 1cm)); set page(margin: auto); context "
       "page.margin }",
       "auto"},
      {"{ set page(margin: (inside: 1cm)); set page(margin: (top: 1cm)); context page.margin }",
       "(top: 0% + 28.35pt, left: 0% + 28.35pt)"},
      {"{ set page(bleed: 1pt); set page(bleed: (top: 2pt)); context page.bleed }", "(top: 0% + 2pt)"},
  };
  run.check_styled(styled);
  // Mixing `inside` with `left` is reported ahead of an unknown key, as the second case has both
  // mistakes and gives the first message. Bleed refuses `auto`, as a whole and for a single side.
  const Case cases[] = {
      {"page(margin: (inside: 1cm, left: 1cm), [x])",
       "`inside` and `outside` are mutually exclusive with `left` and `right`"},
      {"page(margin: (inside: 1cm, left: 1cm, foo: 1), [x])",
       "`inside` and `outside` are mutually exclusive with `left` and `right`"},
      {"page(margin: (top: 1cm, foo: 1cm), [x])",
       "unexpected key \"foo\", valid keys are \"left\", \"top\", \"right\", \"bottom\", "
       "\"outside\", \"inside\", "
       "\"x\", \"y\", and \"rest\""},
      {"page(margin: \"1cm\", [x])", "expected relative length, auto, or dictionary, found string"},
      {"page(bleed: auto, [x])", "expected relative length or dictionary, found auto"},
      {"page(margin: (top: \"x\"), [x])", "expected relative length or auto, found string"},
      {"page(bleed: (top: auto), [x])", "expected relative length, found auto"},
  };
  run.check(cases);
}

TEST(PagebreakElement, FieldsAndSetRules) {
  Snippets run;
  const Case cases[] = {
      {"pagebreak().fields()", "(:)"},
      {"pagebreak(to: \"odd\").to", "\"odd\""},
      {"pagebreak(to: none).to", "none"},
      {"pagebreak(to: \"Odd\")", "expected \"even\", \"odd\", or none"},
      {"pagebreak(to: 1)", "expected \"even\", \"odd\", or none, found integer"},
      {"pagebreak(true)", "unexpected argument"},
  };
  run.check(cases);
  EXPECT_EQ(run.styled("context (pagebreak.weak, pagebreak.to)"), "(false, none)");
  // `none` written on the element overrides the rule, while the plain `pagebreak()` in the next
  // check takes "even" from it.
  EXPECT_EQ(run.styled("{ set pagebreak(to: \"even\"); pagebreak(to: none) }", "to"), "none");
  EXPECT_EQ(run.styled("{ set pagebreak(to: \"even\"); pagebreak() }", "to"), "\"even\"");
  EXPECT_EQ(run.style_count("{ set pagebreak(weak: true); [a] }"), 1u);
}

TEST(StackElement, ChildrenDirectionAndSpacing) {
  Snippets run;
  // Children keep their kind and order: a fraction stays a fraction, a string is accepted as
  // content and `none` turns into empty content instead of being dropped.
  const Case cases[] = {
      {"stack().children", "()"},
      {"stack(1fr, [a], 2fr).children", "(1fr, [a], 2fr)"},
      {"stack(none, 10pt).children", "([], 10pt)"},
      {"stack(dir: ltr, spacing: 3pt, [a]).fields()", "(dir: ltr, spacing: 3pt, children: ([a],))"},
      {"stack(1)", "expected relative length, fraction, or content, found integer"},
      {"stack(dir: \"x\")", "expected direction, found string"},
      {"stack(spacing: \"x\")", "expected relative length, fraction, or none, found string"},
      {"stack(spacing: none).spacing", "none"},
  };
  run.check(cases);
  EXPECT_EQ(run.styled("context (stack.dir, stack.spacing)"), "(ttb, none)");
  EXPECT_EQ(run.styled("{ set stack(spacing: 2pt); set stack(spacing: none); context stack.spacing }"), "none");
}

TEST(StackElement, EveryBadChildIsReported) {
  Snippets run;
  // Calls `eval_string` directly to reach the full error list. Of the four arguments 1 and 2.5 are
  // bad, giving two errors in argument order, the float second.
  auto v = eval_string(run.engine(), "stack(1, [a], \"b\", 2.5)", Span::detached(), SyntaxMode::Code, fd::Scope());
  ASSERT_FALSE(v);
  // ASSERT, because the next line indexes the second error and must not run if there are fewer.
  ASSERT_EQ(v.error().size(), 2u);
  EXPECT_EQ(v.error()[1].message, "expected relative length, fraction, or content, found float");
}

TEST(PadElement, ShorthandsFillTheSides) {
  Snippets run;
  // A side wins over `x` and `y`, these over `rest`, and `rest` over the positional amount. So
  // `pad(10pt, x: 5pt, left: 1pt, [a])` gives left 1pt, right 5pt, top and bottom 10pt. Beside
  // `rest: 4pt` the positional 8pt is accepted but has no effect. A second length before the body
  // is taken for the body and fails as such.
  const Case cases[] = {
      {"pad([a]).fields()", "(body: [a])"},
      {"pad(10pt, [a]).fields()", "(left: 0% + 10pt, top: 0% + 10pt, right: 0% + 10pt, bottom: 0% + 10pt, body: [a])"},
      {"pad(10pt, x: 5pt, left: 1pt, [a]).fields()",
       "(left: 0% + 1pt, top: 0% + 10pt, right: 0% + 5pt, bottom: 0% + 10pt, body: [a])"},
      {"pad(rest: 4pt, 8pt, [a]).fields()",
       "(left: 0% + 4pt, top: 0% + 4pt, right: 0% + 4pt, bottom: 0% + 4pt, body: [a])"},
      {"pad(x: 16pt, [a]).fields()", "(left: 0% + 16pt, right: 0% + 16pt, body: [a])"},
      {"pad([a], 10pt).top", "0% + 10pt"},
      {"pad(10pt, 20pt, [a])", "expected content, found length"},
      {"pad([a], 10pt, 20pt)", "unexpected argument"},
      {"pad(left: \"x\", [a])", "expected relative length, found string"},
      {"pad()", "missing argument: body"},
  };
  run.check(cases);
  EXPECT_EQ(run.styled("pad[a]", "x"), "no field x");
  EXPECT_EQ(run.styled("context (pad.left, pad.bottom)"), "(0% + 0pt, 0% + 0pt)");
  // `y` becomes top and bottom, hence two properties; the bare amount below sets four sides.
  EXPECT_EQ(run.style_count("{ set pad(y: 2pt); [a] }"), 2u);
  EXPECT_EQ(run.style_count("{ set pad(3pt); [a] }"), 4u);
}

TEST(ColumnsElement, CountGutterAndBreaks) {
  Snippets run;
  // An integer is taken as the count wherever it stands and must be at least 1. A float is not a
  // count, so 2.5 is tried as the body and the error asks for content.
  const Case cases[] = {
      {"columns([a], 3).count", "3"},
      {"columns(0, [a])", "number must be positive"},
      {"columns(-1, [a])", "number must be positive"},
      {"columns(2.5, [a])", "expected content, found float"},
      {"columns(gutter: 8pt, [a]).gutter", "0% + 8pt"},
      {"columns()", "missing argument: body"},
      {"colbreak().fields()", "(:)"},
      {"colbreak(weak: true).weak", "true"},
      {"colbreak(weak: 1)", "expected boolean, found integer"},
      {"colbreak(1)", "unexpected argument"},
  };
  run.check(cases);
  EXPECT_EQ(run.styled("context (columns.count, columns.gutter, colbreak.weak)"), "(2, 4% + 0pt, false)");
  EXPECT_EQ(run.style_count("{ set columns(3); [a] }"), 1u);
}

TEST(RepeatElement, GapAndJustify) {
  Snippets run;
  // The gap has to be a pure length: a ratio is refused, and so is a sum that contains one. A bare
  // number also gets a hint, which follows the message after " | ".
  const Case cases[] = {
      {"repeat(gap: 1em, [a]).gap", "1em"},
      {"repeat(gap: 50%, [a])", "expected length, found ratio"},
      {"repeat(gap: 50% + 1pt, [a])", "expected length, found relative length"},
      {"repeat(gap: 1, [a])", "expected length, found integer | a length needs a unit - did you mean 1pt?"},
      {"repeat(justify: 1, [a])", "expected boolean, found integer"},
      {"repeat()", "missing argument: body"},
      {"repeat(1)", "expected content, found integer"},
  };
  run.check(cases);
  EXPECT_EQ(run.styled("context (repeat.gap, repeat.justify)"), "(0pt, true)");
  EXPECT_EQ(run.style_count("{ set repeat(justify: false); [a] }"), 1u);
}

TEST(TransformElements, FactorsAnglesAndOrigins) {
  Snippets run;
  // The positional factor fills `x` and `y`, and a named axis overrides it: `scale(50%, x: 20%,
  // [a])` gives 20% and 50%. Without it, an axis that is not named stays out of `fields()`.
  const Case cases[] = {
      {"scale(50%, [a]).fields()", "(x: 50%, y: 50%, body: [a])"},
      {"scale(50%, x: 20%, [a]).fields()", "(x: 20%, y: 50%, body: [a])"},
      {"scale(x: 20%, [a]).fields()", "(x: 20%, body: [a])"},
      {"scale([a], 2cm).fields()", "(x: 56.69pt, y: 56.69pt, body: [a])"},
      {"scale(x: auto, y: auto, [a]).fields()", "(x: auto, y: auto, body: [a])"},
      {"scale(x: 50% + 1pt, [a])", "expected ratio, length, or auto, found relative length"},
      {"scale(x: 1.5em, [a]).x", "1.5em"},
      {"scale(50%)", "missing argument: body"},
      {"rotate(45deg)", "missing argument: body"},
      {"rotate([a], 45deg).angle", "45deg"},
      {"rotate(origin: 1, [a])", "expected alignment, found integer"},
      {"move(dx: 10%, [a]).dx", "10% + 0pt"},
      {"move(dy: 1deg, [a])", "expected relative length, found angle"},
      {"skew(ax: 10deg, [a]).fields()", "(ax: 10deg, body: [a])"},
      {"skew(ax: 1pt, [a])", "expected angle, found length"},
  };
  run.check(cases);
  EXPECT_EQ(run.styled("scale[a]", "factor"), "no field factor");
  EXPECT_EQ(run.styled("context (move.dx, rotate.angle, rotate.reflow, scale.x, scale.y, "
                       "rotate.origin, skew.ay)"),
            "(0% + 0pt, 0deg, false, 100%, 100%, center + horizon, 0deg)");
  // Origins combine by axis. The rule's `left` takes the horizontal axis and the default `horizon`
  // stays; an element's `top` is then added to the rule's `left`, while `bottom + right` replaces
  // both axes.
  EXPECT_EQ(run.styled("{ set rotate(origin: left); rotate([a]) }", "origin"), "left + horizon");
  EXPECT_EQ(run.styled("{ set rotate(origin: left); rotate(origin: bottom + right, [a]) }", "origin"),
            "right + bottom");
  EXPECT_EQ(run.styled("{ set rotate(origin: left); rotate(origin: top, [a]) }", "origin"), "left + top");
  EXPECT_EQ(run.style_count("{ set scale(50%); [a] }"), 2u);
}

TEST(HideLayoutMeasure, ArgumentsAndContext) {
  Snippets run;
  // `measure` checks its arguments before it asks for a context: a bad width or a missing body
  // gives its own error, and only the valid call gets as far as the context message.
  const Case cases[] = {
      {"hide()", "missing argument: body"},
      {"hide([a]).body", "[a]"},
      {"layout(1)", "expected function, found integer"},
      {"layout()", "missing argument: func"},
      {"layout(x => x, 1)", "unexpected argument"},
      {"type(layout(x => x))", "content"},
      {"measure([a])",
       "can only be used when context is known | try wrapping this in a `context` expression | the "
       "`context` "
       "expression should wrap everything that depends on this function"},
      {"measure(width: 50%, [a])", "expected length or auto, found ratio"},
      {"measure()", "missing argument: content"},
  };
  run.check(cases);
  // `hide` has nothing a set rule could store, so the empty rule leaves no properties, and a body
  // passed to it is a leftover argument.
  EXPECT_EQ(run.style_count("{ set hide(); [a] }"), 0u);
  EXPECT_EQ(run.eval("{ set hide([a]) }"), "unexpected argument");
}

}  // namespace
}  // namespace lanyx_eval
