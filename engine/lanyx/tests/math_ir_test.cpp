// The math item tree of equations written in markup: each row is an
// equation and its tree as `lanyx_testing::dump` prints it, one table for
// each stage (the resolver's elements, the class and spacing pass, rows and
// alignment, delimiters, attachments, fractions, tables, decorations).
#include <gtest/gtest.h>

#include <deque>

#include "lanyx/compile.hpp"
#include "lanyx_eval/eval.hpp"
#include "lanyx_library/foundations/element_impl.hpp"
#include "lanyx_library/foundations/leaf_elems.hpp"
#include "lanyx_library/foundations/sequence.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/math/equation.hpp"
#include "lanyx_library/math/ir/resolve.hpp"
#include "lanyx_syntax/chars.hpp"
#include "lanyx_testing/math_ir_dump.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::math::ir {

// An HTML element with a MathML tag stands in here for the HTML target's
// own: the resolver only asks the routine whether content is one.
#define LANYX_MATHML_PROBE_FIELDS(F, E) \
  F(E, POSITIONAL_SETTABLE, body, "body", std::optional<::lanyx_library::foundations::Content>, std::nullopt, "Body.")
// The payload has one field, an optional body that is empty unless set. The field list is expanded
// inside the struct and again in the definition below it, so a change to the probe's fields is
// made in the list and reaches both.
struct MathmlProbeElem {
  LANYX_ELEMENT_PAYLOAD(MathmlProbeElem, LANYX_MATHML_PROBE_FIELDS)
};
LANYX_ELEMENT_DEFINE(MathmlProbeElem, LANYX_MATHML_PROBE_FIELDS)
LANYX_ELEMENT_VTABLE(MathmlProbeElem, .name = "mprobe", .title = "MathML probe", .docs = "A test element.",
                     .file = __FILE__, .type_name = "MathmlProbeElem");

namespace {

using foundations::Content;
using foundations::Styles;
using lanyx_syntax::Span;

// The two optionals answer two questions. The outer one is empty when the content is no MathML
// element; the inner one is empty when it is one but has no body. A symbol gives an empty outer
// optional, while a probe without a body gives a filled outer one holding an empty inner one. Keep
// both levels, or the two cases look the same to the caller.
std::optional<std::optional<Content>> probe_mathml(const Content& c, const StyleChain& styles) {
  // This check comes first because the next line reads the payload as a MathmlProbeElem.
  if (!c.is<MathmlProbeElem>()) return std::nullopt;
  // The body is read through the style chain, so a value given by a set rule counts as well as one
  // set on the element. The result becomes the inner optional, so an empty body still reports a
  // MathML element.
  return c.payload<MathmlProbeElem>().get_body(styles);
}

// Builds the routine table at the first call and keeps it until the program ends, so the returned
// reference stays valid for each Math that builds a library from it. Being local to the function,
// the table does not depend on the order in which globals are initialised.
const Routines& test_routines() {
  static const Routines r = [] {
    // Works on a copy of the table, so only libraries built from this one see the probe.
    Routines out = lanyx::ROUTINES();
    // The one entry that is replaced; the other routines are the ones the compiler itself uses.
    out.html_mathml_body = probe_mathml;
    return out;
  }();
  return r;
}

// What one run produced, as plain text that outlives the engine and the arenas it came from. A
// failed run leaves `dump` empty and fills `error`; a successful one does the reverse.
struct Resolved {
  std::string dump;
  // The first message only, even if several errors were reported. An empty string stands for
  // success, which is what the tests compare against.
  std::string error;
  // The messages in the sink when the equation had been resolved. They are copied on failure too,
  // but stay empty when evaluation fails or no equation is found, since `resolve` is not reached
  // then.
  std::vector<std::string> warnings;
};

// Takes markup to a dumped tree in three steps: `run` evaluates it, `find` picks the first
// equation and records the styles around it, and `resolve` adds the equation's own styles and
// calls the resolver. Warnings and style links build up in the object, so the tests make a new one
// for each equation they check. Content built by hand can skip the first two steps and go straight
// to `resolve`.
class Math {
 public:
  // The engine is taken from `world_`, so `world_` has to be declared before `engine_`: members
  // are initialised in the order of their declaration, not in the order of this list.
  Math() : world_(LibraryBuilder(test_routines()).build()), engine_(world_.engine()) {
    // The engine's route is extended from `outer_`, which is a member rather than a local here so
    // that it lasts as long as the engine that refers to it.
    engine_.route = Route::extend(lanyx_utils::memo::Tracked<Route>(outer_));
  }

  // The tree of the first equation of `markup`, under the styles of the set
  // rules around it and the equation's own show-set styles.
  Resolved run(std::string_view markup) {
    // The markup is evaluated as a string with an empty scope of its own. The detached span ties
    // it to no place in a source file, which is enough here because only messages are compared.
    auto value = lanyx_eval::eval_string(engine_, markup, Span::detached(), lanyx_syntax::SyntaxMode::Markup,
                                         foundations::Scope());
    // An evaluation error is reported in the same field as a resolver error, so a row of a table
    // can expect either without saying which stage failed.
    if (!value) return {"", value.error().front().message, {}};
    // The search starts with an empty chain, and `find` adds the set rules it passes. `eq` points
    // into the evaluated content instead of copying it, so `value` has to stay alive until
    // `resolve` has returned.
    const Content* eq = find(value->as_content(), StyleChain());
    // Markup without an equation counts as an error. Otherwise a mistyped row would show up only
    // as an empty dump.
    if (!eq) return {"", "no equation", {}};
    return resolve(*eq);
  }

  // Resolves one equation under `outer` if it is given, else under the styles `find` left in
  // `chain_` (an empty chain if `find` has not run). `eq` has to be an element with the ShowSet
  // capability, as its table is used directly below. The order matters: the show-set styles are
  // computed from the base chain, then linked on top of it, and only that longer chain goes to the
  // resolver.
  Resolved resolve(const Content& eq, const StyleChain* outer = nullptr) {
    const StyleChain& base = outer ? *outer : chain_;
    // The capability lookup gives an untyped pointer, so the cast must name the type that belongs
    // to the `ShowSet` key.
    const auto* ops =
        static_cast<const foundations::ShowSetOps*>(foundations::capability(eq.elem(), foundations::caps::ShowSet));
    // The styles are stored in a deque because the chain made from them refers to them. Adding at
    // the end of a deque leaves references to its other elements valid, whereas a vector could
    // move them.
    const Styles& shown = styles_.emplace_back(ops->show_set(eq, base));
    const StyleChain& styles = links_.emplace_back(base.chain(shown));
    // The arenas end with this call, so the tree is turned into text before returning instead of
    // being handed out.
    realize::Arenas arenas;
    auto item = resolve_equation(eq, engine_, introspection::Locator::root(), arenas, styles);
    Resolved out;
    // Copied before the error check, so a failing equation keeps its warnings too. Nothing in this
    // class clears the sink, so a second equation on the same object could list the warnings of
    // the first again.
    for (const auto& w : world_.sink().warnings_list()) out.warnings.push_back(w.message);
    if (!item) {
      out.error = item.error().front().message;
      return out;
    }
    out.dump = lanyx_testing::dump(*item);
    return out;
  }

 private:
  // Searches depth first and returns the first equation in reading order, or null. It looks only
  // into sequences and styled content, so an equation inside another element, such as a block, is
  // not found. The result points into `c`. As a side effect, `chain_` becomes the chain that
  // applies at the equation, which `resolve` uses by default.
  const Content* find(const Content& c, const StyleChain& styles) {
    if (c.is<EquationElem>()) {
      // Set only on success, so branches searched in vain leave no trace here. This copies the
      // last link alone; the links and styles behind it are still referred to and have to stay
      // alive.
      chain_ = styles;
      return &c;
    }
    // Children share the chain of their sequence. A set rule reaches its later siblings because
    // they are wrapped in styled content, which the branch below handles.
    if (c.is<foundations::SequenceElem>()) {
      for (const Content& child : c.payload<foundations::SequenceElem>().children) {
        if (const Content* eq = find(child, styles)) return eq;
      }
    }
    if (c.is<foundations::StyledElem>()) {
      const auto& s = c.payload<foundations::StyledElem>();
      // Two links are stored. The inner call runs first and keeps a copy of the parent chain, as
      // `styles` may be the temporary that `run` passes in; the outer call then stores the child
      // link, which refers to that copy. Linking straight to `styles` would leave the chain
      // pointing at an object that is gone when `resolve` reads it. The reference from the inner
      // call survives the outer one because the container is a deque.
      const StyleChain& inner = links_.emplace_back(links_.emplace_back(styles).chain(s.styles));
      return find(s.child, inner);
    }
    return nullptr;
  }

  // Declared first because the engine is made from it, and so destroyed last, after everything
  // that may refer to it.
  lanyx_testing::TestWorld world_;
  // The start of the engine's route. Its place before `engine_` means it is destroyed after it.
  Route outer_;
  Engine engine_;
  // The chain at the equation found last. It is empty until `find` succeeds.
  StyleChain chain_;
  // Owns the show-set styles that the chains made in `resolve` refer to; it grows by one entry for
  // each call.
  std::deque<Styles> styles_;
  // Owns the links that `find` and `resolve` create. Keep this a deque, or another container whose
  // elements stay in place as it grows, since later links refer to earlier ones.
  std::deque<StyleChain> links_;
};

// An equation and its tree, or (without a tree) the error it fails with;
// with a tree, the warning it gives, if any.
struct Case {
  // Whole markup, dollar signs included, so that a row can put set rules before its equation.
  const char* source;
  // A raw string that opens with a line break, so the tree can start in the first column of the
  // next line; `expect_dumps` adds the same break to the actual dump. Null marks a row that
  // expects an error.
  const char* dump;
  // Has two roles, chosen by `dump`: the expected error when `dump` is null, else the one expected
  // warning. Left out beside a tree, it demands that there are no warnings. A row without a tree
  // has to give it.
  const char* message = nullptr;
};

// Runs each row on its own and labels failures with the row's source, so one failing row does not
// stop or hide the others.
void expect_dumps(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A new world for each row, so neither warnings nor styles pass from one equation to the next.
    Math math;
    Resolved r = math.run(c.source);
    // A row that expects an error is done after its message has been compared; its tree and
    // warnings are not looked at.
    if (!c.dump) {
      EXPECT_EQ(r.error, c.message) << c.source;
      continue;
    }
    EXPECT_EQ(r.error, "") << c.source;
    EXPECT_EQ("\n" + r.dump, c.dump) << c.source;
    // The whole list is compared, so an unexpected extra warning fails the row just as a missing
    // one does. With no message, the expected list stays empty.
    std::vector<std::string> warnings;
    if (c.message) warnings.push_back(c.message);
    EXPECT_EQ(r.warnings, warnings) << c.source;
  }
}

// Every element the resolver handles itself, the math alphabets, and the
// automatic stretch request of large operators in display size.
TEST(MathIrResolver, EachElementBecomesItsItem) {
  // In the dumps D, T, S and SS are the display, text, script and second script sizes. A lone item
  // stands by itself, while several, or none, make a Group. Some rows differ in one detail only:
  // "12.5" is a number, but a second dot or a dot alone makes text; a sum has limits in display
  // size and an integral has none; the `y=` request appears on them under `display` but not in
  // text size. Fractional and relative spacing and a lone zero-width joiner leave no item, and a
  // single `&` leaves no mark.
  expect_dumps({
      {R"~($$)~", R"~(
Group T
)~"},
      {R"~($x$)~", R"~(
Glyph alphabetic T "𝑥"
)~"},
      {R"~($a b$)~", R"~(
Group T
  Glyph alphabetic T "𝑎"
  Glyph alphabetic T "𝑏"
)~"},
      {R"~($a & b$)~", R"~(
Group T
  Glyph alphabetic T "𝑎"
  Glyph alphabetic T "𝑏"
)~"},
      {R"~($a \ b$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
  row
    Glyph alphabetic T "𝑏"
)~"},
      {R"~($"12.5"$)~", R"~(
Number T "12.5"
)~"},
      {R"~($"1.2.3"$)~", R"~(
Text alphabetic T spaced "1.2.3"
)~"},
      {R"~($"."$)~", R"~(
Text alphabetic T spaced "."
)~"},
      {R"~($"ab)~"
       "\n"
       R"~(cd"$)~",
       R"~(
Multiline T axis
  row
    Text alphabetic T spaced "ab"
  row
    Text alphabetic T spaced "cd"
)~"},
      {R"~($#h(1fr)$)~", R"~(
Group T
)~"},
      {R"~($a #h(50%) b$)~", R"~(
Group T
  Glyph alphabetic T "𝑎"
  Glyph alphabetic T "𝑏"
)~"},
      {R"~($#h(1em, weak: true)$)~", R"~(
Spacing 0pt+1em weak
)~"},
      {R"~($#symbol("\u{200d}")$)~", R"~(
Group T
)~"},
      {R"~($op("lim", limits: #true)$)~", R"~(
Text large T limits=display spaced "lim"
)~"},
      {R"~($lim$)~", R"~(
Text large T limits=display spaced "lim"
)~"},
      {R"~($overline(x)$)~", R"~(
Line alphabetic T over
  body: Glyph alphabetic T cramped "𝑥"
)~"},
      {R"~($#box[b]$)~", R"~(
Box T spaced
)~"},
      {R"~($#place[p]$)~", R"~(
Group T
  Tag
  External T spaced transparent
  Tag
)~"},
      {R"~($#text("plain")$)~", R"~(
Text alphabetic T spaced "plain"
)~"},
      {R"~($display(x_a, cramped: #true)$)~", R"~(
Scripts alphabetic D cramped
  base: Glyph alphabetic D cramped "𝑥"
  br: Glyph alphabetic S cramped "𝑎"
)~"},
      {R"~($sum$)~", R"~(
Glyph large T limits=display "∑"
)~"},
      {R"~($display(sum)$)~", R"~(
Glyph large D limits=display "∑" y=[100%+0pt]
)~"},
      {R"~($display(integral)$)~", R"~(
Glyph large D "∫" y=[100%+0pt]
)~"},
      {R"~($=$)~", R"~(
Glyph relation T limits=always "="
)~"},
      {R"~($bold(A) cal(B) scr(B) frak(C) bb(R) sans(x) mono(1) upright(x) italic(1)$)~", R"~(
Group T
  Glyph alphabetic T "𝑨"
  Glyph alphabetic T "ℬ︀"
  Glyph alphabetic T "ℬ︁"
  Glyph alphabetic T "ℭ"
  Glyph alphabetic T "ℝ"
  Glyph alphabetic T "𝗑"
  Number T "𝟷"
  Glyph alphabetic T "x"
  Number T "1"
)~"},
  });
}

// A plus or minus after an operand is binary with medium spaces; at the
// start, after an operator, punctuation, explicit spacing or a line break it
// stays a prefix sign.
TEST(MathIrPass, VaryOperatorsAreBinaryOnlyAfterAnOperand) {
  // `l=` and `r=` are the spaces to each side, in eighteenths of an em: 3 is thin, 4 medium and 5
  // thick. In `b - a` the minus follows an operand, so it becomes binary and gets 4/18 on both
  // sides, while `char=vary` still shows the class of its character. In the other rows it stays
  // `vary` and has no space. The relation in `= -a` keeps its own 5/18 to the right, so a sign
  // does not take away the space of what precedes it.
  expect_dumps({
      {R"~($-a$)~", R"~(
Group T
  Glyph vary T "−"
  Glyph alphabetic T "𝑎"
)~"},
      {R"~($b - a$)~", R"~(
Group T
  Glyph alphabetic T "𝑏"
  Glyph binary T l=4/18 r=4/18 "−" char=vary
  Glyph alphabetic T "𝑎"
)~"},
      {R"~($(-a)$)~", R"~(
Fenced T balanced
  open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
  body: Group T
    Glyph vary T "−"
    Glyph alphabetic T "𝑎"
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($= -a$)~", R"~(
Group T
  Glyph relation T r=5/18 limits=always "="
  Glyph vary T "−"
  Glyph alphabetic T "𝑎"
)~"},
      {R"~($, -a$)~", R"~(
Group T
  Glyph punctuation T r=3/18 ","
  Glyph vary T "−"
  Glyph alphabetic T "𝑎"
)~"},
      {R"~($a \ -b$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
  row
    Group T
      Glyph vary T "−"
      Glyph alphabetic T "𝑏"
)~"},
      {R"~($#h(1em) -a$)~", R"~(
Group T
  Spacing 0pt+1em
  Glyph vary T "−"
  Glyph alphabetic T "𝑎"
)~"},
  });
}

// The pairwise rule, in text and script sizes; explicit spaces survive only
// next to spaced items (text, boxes).
TEST(MathIrPass, AutomaticSpacingAndSurvivingSpaces) {
  // A gap comes from the pair, not from one item. In `x + = y` the plus has 4/18 on its left but
  // nothing on its right, and the gap before the relation is the relation's own 5/18. A large
  // operator has 3/18 before a letter and nothing before a fence. In script size the relation in
  // `x_(a = b)` has no space at all. A typed space is kept between two texts or beside a box, but
  // dropped in `1 2` and `a b`.
  expect_dumps({
      {R"~($a = b$)~", R"~(
Group T
  Glyph alphabetic T "𝑎"
  Glyph relation T l=5/18 r=5/18 limits=always "="
  Glyph alphabetic T "𝑏"
)~"},
      {R"~($x_(a = b)$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  br: Group S cramped
    Glyph alphabetic S cramped "𝑎"
    Glyph relation S cramped limits=always "="
    Glyph alphabetic S cramped "𝑏"
)~"},
      {R"~($x + = y$)~", R"~(
Group T
  Glyph alphabetic T "𝑥"
  Glyph binary T l=4/18 "+" char=vary
  Glyph relation T l=5/18 r=5/18 limits=always "="
  Glyph alphabetic T "𝑦"
)~"},
      {R"~($f(x), y$)~", R"~(
Group T
  Glyph alphabetic T "𝑓"
  Fenced T balanced
    open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
    body: Group T
      Glyph alphabetic T "𝑥"
    close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
  Glyph punctuation T r=3/18 ","
  Glyph alphabetic T "𝑦"
)~"},
      {R"~($display(sum (x))$)~", R"~(
Group T
  Glyph large D limits=display "∑" y=[100%+0pt]
  Fenced D balanced
    open: Glyph opening D "(" y=[100%+0pt sf=0.1 x]
    body: Group D
      Glyph alphabetic D "𝑥"
    close: Glyph closing D ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($display(sum x)$)~", R"~(
Group T
  Glyph large D r=3/18 limits=display "∑" y=[100%+0pt]
  Glyph alphabetic D "𝑥"
)~"},
      {R"~($"ab" "cd"$)~", R"~(
Group T
  Text alphabetic T spaced "ab"
  Space
  Text alphabetic T spaced "cd"
)~"},
      {R"~($1 2$)~", R"~(
Group T
  Number T "1"
  Number T "2"
)~"},
      {R"~($#box[b] x$)~", R"~(
Group T
  Box T spaced
  Space
  Glyph alphabetic T "𝑥"
)~"},
      {R"~($a b$)~", R"~(
Group T
  Glyph alphabetic T "𝑎"
  Glyph alphabetic T "𝑏"
)~"},
  });
}

// Neighbouring weak spacings keep the larger; one at either end of a run,
// with only tags and placed content beside it, goes.
TEST(MathIrPass, WeakSpacingCollapses) {
  // At the default text size 1em is 11pt, so it beats 2pt whichever comes first. In the second row
  // the larger spacing comes last in the source but is printed before the placed content: the
  // survivor takes the place of the first. Tags and placed content do not shield a weak spacing at
  // the start of a run. The last row is the counterpart, a spacing that is not weak and stays as
  // written.
  expect_dumps({
      {R"~($a #h(1em, weak: true) #h(2pt, weak: true) b$)~", R"~(
Group T
  Glyph alphabetic T "𝑎"
  Spacing 0pt+1em weak
  Glyph alphabetic T "𝑏"
)~"},
      {R"~($a #h(2pt, weak: true) #place[p] #h(1em, weak: true) b$)~", R"~(
Group T
  Glyph alphabetic T "𝑎"
  Spacing 0pt+1em weak
  Tag
  External T spaced transparent
  Tag
  Glyph alphabetic T "𝑏"
)~"},
      {R"~($#h(1em, weak: true) a$)~", R"~(
Glyph alphabetic T "𝑎"
)~"},
      {R"~($#place[p] #h(1em, weak: true) a$)~", R"~(
Group T
  Tag
  External T spaced transparent
  Tag
  Glyph alphabetic T "𝑎"
)~"},
      {R"~($a #h(1em, weak: true)$)~", R"~(
Glyph alphabetic T "𝑎"
)~"},
      {R"~($a #h(1em) b$)~", R"~(
Group T
  Glyph alphabetic T "𝑎"
  Spacing 0pt+1em
  Glyph alphabetic T "𝑏"
)~"},
  });
}

// Rows at line breaks (a trailing one makes no row), segments at alignment
// points padded to equal counts, and the left space of an operator that
// opens an odd segment suppressed.
TEST(MathIrRows, LineBreaksAndAlignmentPoints) {
  // Segments count from 0, so the second and fourth are odd. In `a & b & = c & = d` the third
  // segment keeps the left space of its relation and the fourth is marked `no-l`; the value
  // `l=5/18` stays in the tree beside the mark. Placed content before the operator does not stop
  // this, but an explicit `#h(1em)` does: that relation has no left space to begin with and gets
  // no mark. A shorter row is filled with empty groups, so `z` under `x &= y` gets one.
  expect_dumps({
      {R"~($a \ $)~", R"~(
Glyph alphabetic T "𝑎"
)~"},
      {R"~($a \ \ $)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
  row
    Group T
)~"},
      {R"~($a &= b \ c &= d$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
    & Group T
      Glyph relation T l=5/18 r=5/18 limits=always no-l "="
      Glyph alphabetic T "𝑏"
  row
    Glyph alphabetic T "𝑐"
    & Group T
      Glyph relation T l=5/18 r=5/18 limits=always no-l "="
      Glyph alphabetic T "𝑑"
)~"},
      {R"~($& a \ b$)~", R"~(
Multiline T
  row
    Group T
    & Glyph alphabetic T "𝑎"
  row
    Glyph alphabetic T "𝑏"
    & Group T
)~"},
      {R"~($x &= y \ z$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑥"
    & Group T
      Glyph relation T l=5/18 r=5/18 limits=always no-l "="
      Glyph alphabetic T "𝑦"
  row
    Glyph alphabetic T "𝑧"
    & Group T
)~"},
      {R"~($x =& y \ z$)~", R"~(
Multiline T
  row
    Group T
      Glyph alphabetic T "𝑥"
      Glyph relation T l=5/18 r=5/18 limits=always "="
    & Glyph alphabetic T "𝑦"
  row
    Glyph alphabetic T "𝑧"
    & Group T
)~"},
      {R"~($a & b & = c & = d \ e$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
    & Glyph alphabetic T "𝑏"
    & Group T
      Glyph relation T l=5/18 r=5/18 limits=always "="
      Glyph alphabetic T "𝑐"
    & Group T
      Glyph relation T l=5/18 r=5/18 limits=always no-l "="
      Glyph alphabetic T "𝑑"
  row
    Glyph alphabetic T "𝑒"
    & Group T
    & Group T
    & Group T
)~"},
      {R"~($a & b & c & = d \ e$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
    & Glyph alphabetic T "𝑏"
    & Glyph alphabetic T "𝑐"
    & Group T
      Glyph relation T l=5/18 r=5/18 limits=always no-l "="
      Glyph alphabetic T "𝑑"
  row
    Glyph alphabetic T "𝑒"
    & Group T
    & Group T
    & Group T
)~"},
      {R"~($a & #place[p] = b \ c$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
    & Group T
      Tag
      External T spaced transparent
      Tag
      Glyph relation T l=5/18 r=5/18 limits=always no-l "="
      Glyph alphabetic T "𝑏"
  row
    Glyph alphabetic T "𝑐"
    & Group T
)~"},
      {R"~($a & #h(1em) = b \ c$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
    & Group T
      Spacing 0pt+1em
      Glyph relation T r=5/18 limits=always "="
      Glyph alphabetic T "𝑏"
  row
    Glyph alphabetic T "𝑐"
    & Group T
)~"},
      {R"~($a & b \ c$)~", R"~(
Multiline T
  row
    Glyph alphabetic T "𝑎"
    & Glyph alphabetic T "𝑏"
  row
    Glyph alphabetic T "𝑐"
    & Group T
)~"},
  });
}

// Fences of `lr` with their stretch requests, `mid` inside and outside,
// shared sizing across rows, nested sizes, `stretch` composed and `class`.
TEST(MathIrDelimiters, LrMidStretchAndClass) {
  // `shared=0/2` and `shared=1/2` mark the pieces of one fence cut by a line break or an alignment
  // point: the opening delimiter is on the first, the closing one on the last, and both are to be
  // sized together. With nested `lr` the outer size applies, so 200% inside a plain `lr` ends as
  // 100%. Nested `stretch` multiplies instead: 200% inside and 50% outside request 100%. Weak
  // spacing next to a delimiter goes, but between `a` and `b` it stays. The size of 1e308em, times
  // 11pt, exceeds the range of a double and must end in an error.
  expect_dumps({
      {R"~($lr((a))$)~", R"~(
Fenced T balanced
  open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
  body: Group T
    Glyph alphabetic T "𝑎"
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($lr(|a|)$)~", R"~(
Fenced T balanced
  open: Glyph opening T "|" char=fence y=[100%+0pt sf=0.1 x]
  body: Group T
    Glyph alphabetic T "𝑎"
  close: Glyph closing T "|" char=fence y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($lr(a \))$)~", R"~(
Fenced T balanced
  body: Group T
    Glyph alphabetic T "𝑎"
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($lr()$)~", R"~(
Fenced T balanced
  body: Group T
)~"},
      {R"~($lr(\( )$)~", R"~(
Glyph opening T "(" y=[0%+0pt sf=0.1 x]
)~"},
      {R"~($lr((a mid(|) b))$)~", R"~(
Fenced T balanced
  open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
  body: Group T
    Glyph alphabetic T "𝑎"
    Glyph relation T l=5/18 r=5/18 "|" char=fence mid-stretched y=[100%+0pt sf=0.1 x]
    Glyph alphabetic T "𝑏"
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($mid(|)$)~", R"~(
Glyph relation T "|" char=fence mid
)~"},
      {R"~($lr((a \ b))$)~", R"~(
Multiline T
  row
    Fenced T balanced shared=0/2
      open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
      body: Glyph alphabetic T "𝑎"
  row
    Fenced T balanced shared=1/2
      body: Glyph alphabetic T "𝑏"
      close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($lr((a & b))$)~", R"~(
Group T
  Fenced T balanced shared=0/2
    open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
    body: Glyph alphabetic T "𝑎"
  Fenced T balanced shared=1/2
    body: Glyph alphabetic T "𝑏"
    close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($lr(( #h(1em, weak: true) a #h(1em, weak: true) b #h(1em, weak: true) ))$)~", R"~(
Fenced T balanced
  open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
  body: Group T
    Glyph alphabetic T "𝑎"
    Spacing 0pt+1em weak
    Glyph alphabetic T "𝑏"
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($lr(lr((a), size: #200%))$)~", R"~(
Fenced T balanced
  open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
  body: Group T
    Glyph alphabetic T "𝑎"
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($lr(lr((a)), size: #200%)$)~", R"~(
Fenced T balanced
  open: Glyph opening T "(" y=[200%+0pt sf=0.1 req=200%+0pt+0em x]
  body: Group T
    Glyph alphabetic T "𝑎"
  close: Glyph closing T ")" y=[200%+0pt sf=0.1 req=200%+0pt+0em x]
)~"},
      {R"~($lr((a,))$)~", R"~(
Fenced T balanced
  open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
  body: Group T
    Glyph alphabetic T "𝑎"
    Glyph punctuation T r=3/18 ","
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($lr((a,), size: #1e308%)$)~", nullptr, "the size of the delimiters is too large to be laid out"},
      {R"~($stretch(arrow.r)$)~", R"~(
Glyph relation T limits=always "→" x=[100%+0pt x] y=[100%+0pt x]
)~"},
      {R"~($stretch(stretch(arrow.r, size: #200%), size: #50%)$)~", R"~(
Glyph relation T limits=always "→" x=[200%+0pt o=50%+0pt req=100%+0pt+0em x] y=[200%+0pt o=50%+0pt req=100%+0pt+0em x]
)~"},
      {R"~($stretch(a, size: #1e308em)$)~", nullptr, "the stretch size is too large to be laid out"},
      {R"~($display(class("large", a))$)~", R"~(
Glyph large D limits=display "𝑎" y=[100%+0pt]
)~"},
      {R"~($display(class("large", stretch(a)))$)~", R"~(
Glyph large D limits=display "𝑎" x=[100%+0pt x] y=[100%+0pt x]
)~"},
      {R"~($class("relation", a)$)~", R"~(
Glyph relation T limits=always "𝑎"
)~"},
      {R"~($class("binary", a)$)~", R"~(
Glyph binary T "𝑎"
)~"},
  });
}

// Attachments to the side or as limits, merged across nested levels, and
// primes as prime characters (one to four) or counted.
TEST(MathIrAttach, ScriptsLimitsAndPrimes) {
  // `tr` and `br` are the slots beside the base, `t` and `b` those above and below it. Nested
  // attachments merge only while their slots are free: a top and then a bottom share one item, but
  // a second top makes an outer item around the first. A nested equation does not prevent the
  // merge, whereas parentheses do, as they make a fence the base. `limits=display` sends scripts
  // above and below in display size only. Primes share the top slot with a superscript, and from
  // five on they are kept as a count.
  expect_dumps({
      {R"~($attach(attach(x, t: a), b: b)$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Glyph alphabetic S "𝑎"
  br: Glyph alphabetic S cramped "𝑏"
)~"},
      {R"~($attach(attach(x, t: a), t: c)$)~", R"~(
Scripts alphabetic T
  base: Scripts alphabetic T
    base: Glyph alphabetic T "𝑥"
    tr: Glyph alphabetic S "𝑎"
  tr: Glyph alphabetic S "𝑐"
)~"},
      {R"~($x^a_b$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Glyph alphabetic S "𝑎"
  br: Glyph alphabetic S cramped "𝑏"
)~"},
      {R"~($limits(x)^a_b$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T limits=always "𝑥"
  t: Glyph alphabetic S "𝑎"
  b: Glyph alphabetic S cramped "𝑏"
)~"},
      {R"~($sum_a^b$)~", R"~(
Scripts large T
  base: Glyph large T limits=display "∑"
  tr: Glyph alphabetic S "𝑏"
  br: Glyph alphabetic S cramped "𝑎"
)~"},
      {R"~($display(sum_a^b)$)~", R"~(
Scripts large D
  base: Glyph large D limits=display "∑" y=[100%+0pt]
  t: Glyph alphabetic S "𝑏"
  b: Glyph alphabetic S cramped "𝑎"
)~"},
      {R"~($display(integral_a^b)$)~", R"~(
Scripts large D
  base: Glyph large D "∫" y=[100%+0pt]
  tr: Glyph alphabetic S "𝑏"
  br: Glyph alphabetic S cramped "𝑎"
)~"},
      {R"~($limits(x, inline: #false)^a$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T limits=display "𝑥"
  tr: Glyph alphabetic S "𝑎"
)~"},
      {R"~($display(limits(x, inline: #false)^a)$)~", R"~(
Scripts alphabetic D
  base: Glyph alphabetic D limits=display "𝑥"
  t: Glyph alphabetic S "𝑎"
)~"},
      {R"~($display(scripts(sum)^a)$)~", R"~(
Scripts large D
  base: Glyph large D "∑" y=[100%+0pt]
  tr: Glyph alphabetic S "𝑎"
)~"},
      {R"~($x'^a$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Group S
    Glyph normal S "′"
    Glyph alphabetic S "𝑎"
)~"},
      {R"~($(x^a)'$)~", R"~(
Scripts T
  base: Fenced T balanced
    open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
    body: Group T
      Scripts alphabetic T
        base: Glyph alphabetic T "𝑥"
        tr: Glyph alphabetic S "𝑎"
    close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
  tr: Glyph normal S "′"
)~"},
      {R"~($#math.primes(0)$)~", R"~(
Primes T 0
)~"},
      {R"~($x'$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Glyph normal S "′"
)~"},
      {R"~($x''$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Glyph normal S "″"
)~"},
      {R"~($x'''$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Glyph normal S "‴"
)~"},
      {R"~($x''''$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Glyph normal S "⁗"
)~"},
      {R"~($x'''''$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Primes S 5
)~"},
      {R"~($x''''''$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Primes S 6
)~"},
      {R"~($attach(#math.equation($x^a$), b: c)$)~", R"~(
Scripts alphabetic T
  base: Glyph alphabetic T "𝑥"
  tr: Glyph alphabetic S "𝑎"
  br: Glyph alphabetic S cramped "𝑐"
)~"},
      {R"~($attach(h', t: a)$)~", R"~(
Scripts normal T
  base: Glyph normal T "ℎ"
  tr: Group S
    Glyph normal S "′"
    Glyph alphabetic S "𝑎"
)~"},
  });
}

// The three fraction forms, the sizes of their parts, restored parentheses
// and binomials with several lower parts.
TEST(MathIrFrac, FractionsAndBinomials) {
  // The parts are one size below the fraction, so nesting in display size goes D, T, S, and the
  // denominators are cramped. A binomial is a fraction without `line` in parentheses, its lower
  // parts joined by commas. The default form drops the parentheses of `(a+b)/c`, as its bar groups
  // the terms; the horizontal form needs them back, and `frac((a+b), c)` checks that they are not
  // doubled. The slash there has explicit zero spaces, so it gets none of the usual 4/18 of a
  // binary operator.
  expect_dumps({
      {R"~($a/b$)~", R"~(
Fraction T side=0.1 line
  num: Glyph alphabetic S "𝑎"
  den: Glyph alphabetic S cramped "𝑏"
)~"},
      {R"~($display(frac(a, b))$)~", R"~(
Fraction D side=0.1 line
  num: Glyph alphabetic T "𝑎"
  den: Glyph alphabetic T cramped "𝑏"
)~"},
      {R"~($display(frac(frac(a, b), c))$)~", R"~(
Fraction D side=0.1 line
  num: Fraction T side=0.1 line
    num: Glyph alphabetic S "𝑎"
    den: Glyph alphabetic S cramped "𝑏"
  den: Glyph alphabetic T cramped "𝑐"
)~"},
      {R"~($binom(n, k)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
  body: Fraction T side=0.1
    num: Glyph alphabetic S "𝑛"
    den: Glyph alphabetic S cramped "𝑘"
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($binom(n, a, b, c)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
  body: Fraction T side=0.1
    num: Glyph alphabetic S "𝑛"
    den: Group S cramped
      Glyph alphabetic S cramped "𝑎"
      Glyph punctuation S cramped ","
      Glyph alphabetic S cramped "𝑏"
      Glyph punctuation S cramped ","
      Glyph alphabetic S cramped "𝑐"
  close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~($frac(a, b, style: "skewed")$)~", R"~(
SkewedFraction T
  num: Glyph alphabetic S "𝑎"
  den: Glyph alphabetic S cramped "𝑏"
  slash: Glyph binary T "⁄" y=[100%+0pt sf=0.1 x]
)~"},
      {R"~(#set math.frac(style: "horizontal"))~"
       "\n"
       R"~($(a+b)/c$)~",
       R"~(
Group T
  Fenced T balanced
    open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
    body: Group T
      Glyph alphabetic T "𝑎"
      Glyph binary T l=4/18 r=4/18 "+" char=vary
      Glyph alphabetic T "𝑏"
    close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
  Glyph binary T l=0 r=0 "/" char=normal
  Glyph alphabetic T "𝑐"
)~"},
      {R"~(#set math.frac(style: "horizontal"))~"
       "\n"
       R"~($frac((a+b), c)$)~",
       R"~(
Group T
  Fenced T balanced
    open: Glyph opening T "(" y=[100%+0pt sf=0.1 x]
    body: Group T
      Glyph alphabetic T "𝑎"
      Glyph binary T l=4/18 r=4/18 "+" char=vary
      Glyph alphabetic T "𝑏"
    close: Glyph closing T ")" y=[100%+0pt sf=0.1 x]
  Glyph binary T l=0 r=0 "/" char=normal
  Glyph alphabetic T "𝑐"
)~"},
      {R"~($(a+b)/c$)~", R"~(
Fraction T side=0.1 line
  num: Group S
    Glyph alphabetic S "𝑎"
    Glyph binary S "+" char=vary
    Glyph alphabetic S "𝑏"
  den: Glyph alphabetic S cramped "𝑐"
)~"},
  });
}

// Tables with their gaps, alignment, delimiters, padded segments and the
// augmentation offsets at and past the edges; line breaks in cells warn.
TEST(MathIrTable, MatricesVectorsAndCases) {
  // With an em of 11pt, the default gaps of 5.5pt and 2.2pt are 0.5em and 0.2em. Line offsets run
  // from minus the count to the count: with two rows 2 and -2 pass, 3 and -3 fail, and with no
  // columns only 0 passes. A plain number for `augment` means a vertical line. Segments are padded
  // for each column: beside `e & f & g` the cell `c` gets two empty ones, but `a & b` gets none. A
  // line break in a cell is dropped with a warning whose last word differs between the three
  // elements.
  expect_dumps({
      {R"~($mat(a, b; c, d)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
      cell
        Glyph alphabetic S cramped "𝑏"
    row
      cell
        Glyph alphabetic S cramped "𝑐"
      cell
        Glyph alphabetic S cramped "𝑑"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($display(mat(a))$)~", R"~(
Fenced D
  open: Glyph opening D "(" y=[110%+0pt sf=0.1 x]
  body: Table D align=center alt=right gap=(0%+5.5pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic T cramped "𝑎"
  close: Glyph closing D ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(delim: #none, a)$)~", R"~(
Fenced T
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
)~"},
      {R"~($mat(delim: "[", a, b)$)~", R"~(
Fenced T
  open: Glyph opening T "[" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
      cell
        Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T "]" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($vec(a, b)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+0pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
    row
      cell
        Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($cases(a, b)$)~", R"~(
Fenced T
  open: Glyph opening T "{" y=[110%+0pt sf=0.1 x]
  body: Table T align=start alt=none gap=(0%+0pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
    row
      cell
        Glyph alphabetic S cramped "𝑏"
)~"},
      {R"~($cases(reverse: #true, a, b)$)~", R"~(
Fenced T
  body: Table T align=start alt=none gap=(0%+0pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
    row
      cell
        Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T "}" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(align: #right, a, b)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=end alt=right gap=(0%+5.5pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
      cell
        Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(a & b, c; d, e & f & g)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
        & Glyph alphabetic S cramped "𝑏"
      cell
        Glyph alphabetic S cramped "𝑐"
        & Group S cramped
        & Group S cramped
    row
      cell
        Glyph alphabetic S cramped "𝑑"
        & Group S cramped
      cell
        Glyph alphabetic S cramped "𝑒"
        & Glyph alphabetic S cramped "𝑓"
        & Glyph alphabetic S cramped "𝑔"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(a &= b, c & + d & + e)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
        & Group S cramped
          Glyph relation S cramped limits=always no-l "="
          Glyph alphabetic S cramped "𝑏"
      cell
        Glyph alphabetic S cramped "𝑐"
        & Group S cramped
          Glyph binary S cramped no-l "+" char=vary
          Glyph alphabetic S cramped "𝑑"
        & Group S cramped
          Glyph binary S cramped "+" char=vary
          Glyph alphabetic S cramped "𝑒"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(augment: #(hline: 2), a; b)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt) augment=h(2,)v()
    row
      cell
        Glyph alphabetic S cramped "𝑎"
    row
      cell
        Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(augment: #(hline: 3), a; b)$)~", nullptr,
       "cannot draw a horizontal line at offset 3 in a matrix with 2 rows"},
      {R"~($mat(augment: #(hline: -2), a; b)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt) augment=h(-2,)v()
    row
      cell
        Glyph alphabetic S cramped "𝑎"
    row
      cell
        Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(augment: #(hline: -3), a; b)$)~", nullptr,
       "cannot draw a horizontal line at offset -3 in a matrix with 2 rows"},
      {R"~($mat(augment: #(vline: 2), a, b)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt) augment=h()v(2,)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
      cell
        Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(augment: #(vline: 3), a, b)$)~", nullptr,
       "cannot draw a vertical line at offset 3 in a matrix with 2 columns"},
      {R"~($mat(augment: #(vline: -3), a, b)$)~", nullptr,
       "cannot draw a vertical line at offset -3 in a matrix with 2 columns"},
      {R"~($mat(augment: #(hline: (0, 1), vline: -1, stroke: 2pt), a, b; c, d)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt) augment=h(0,1,)v(-1,)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
      cell
        Glyph alphabetic S cramped "𝑏"
    row
      cell
        Glyph alphabetic S cramped "𝑐"
      cell
        Glyph alphabetic S cramped "𝑑"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(augment: #0)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt) augment=h()v(0,)
    row
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($mat(augment: #1)$)~", nullptr, "cannot draw a vertical line at offset 1 in a matrix with 0 columns"},
      {R"~($mat(augment: #(-1))$)~", nullptr, "cannot draw a vertical line at offset -1 in a matrix with 0 columns"},
      {R"~($mat(a \ b)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+5.5pt, 0%+2.2pt)
    row
      cell
        Group S cramped
          Glyph alphabetic S cramped "𝑎"
          Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~",
       "linebreaks are ignored in cells"},
      {R"~($vec(a \ b)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+0pt, 0%+2.2pt)
    row
      cell
        Group S cramped
          Glyph alphabetic S cramped "𝑎"
          Glyph alphabetic S cramped "𝑏"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~",
       "linebreaks are ignored in elements"},
      {R"~($cases(a \ b)$)~", R"~(
Fenced T
  open: Glyph opening T "{" y=[110%+0pt sf=0.1 x]
  body: Table T align=start alt=none gap=(0%+0pt, 0%+2.2pt)
    row
      cell
        Group S cramped
          Glyph alphabetic S cramped "𝑎"
          Glyph alphabetic S cramped "𝑏"
)~",
       "linebreaks are ignored in branches"},
      {R"~($mat(row-gap: #1e308em, a)$)~", nullptr, "the gap is too large to be laid out"},
      {R"~($mat(column-gap: #1em, row-gap: #10%, a)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+11pt, 10%+0pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
      {R"~($vec(gap: #1em, a)$)~", R"~(
Fenced T
  open: Glyph opening T "(" y=[110%+0pt sf=0.1 x]
  body: Table T align=center alt=right gap=(0%+0pt, 0%+11pt)
    row
      cell
        Glyph alphabetic S cramped "𝑎"
  close: Glyph closing T ")" y=[110%+0pt sf=0.1 x]
)~"},
  });
}

// Radicals, top and bottom accents with dotless bases, cancel lines and all
// ten under/over elements, annotated ones as scripts.
TEST(MathIrDecorations, RootsAccentsCancelAndUnderOver) {
  // The index of a root is in second script size whether the root is in text or display size. Top
  // accents cramp their base and ask for its dotless form with `feat=dtls`; bottom ones do
  // neither. Braces and the like are accents marked `exact`, without the `sf=0.5` of ordinary
  // ones. The default cancel length adds 3.3pt, 0.3 of the 11pt em, and a length given by the user
  // replaces all of it. `cross` with `inverted` prints only `cross`, since the two lines of a
  // cross already cover both directions.
  expect_dumps({
      {R"~($sqrt(x)$)~", R"~(
Radical T
  radicand: Glyph alphabetic T cramped "𝑥"
  sign: Glyph opening T "√" y=[100%+0pt x]
)~"},
      {R"~($root(3, x)$)~", R"~(
Radical T
  radicand: Glyph alphabetic T cramped "𝑥"
  sign: Glyph opening T "√" y=[100%+0pt x]
  index: Number SS cramped "3"
)~"},
      {R"~($display(root(3, x))$)~", R"~(
Radical D
  radicand: Glyph alphabetic D cramped "𝑥"
  sign: Glyph opening D "√" y=[100%+0pt x]
  index: Number SS cramped "3"
)~"},
      {R"~($sqrt(a \ b)$)~", R"~(
Radical T
  radicand: Multiline T cramped axis
    row
      Glyph alphabetic T cramped "𝑎"
    row
      Glyph alphabetic T cramped "𝑏"
  sign: Glyph opening T "√" y=[100%+0pt x]
)~"},
      {R"~($hat(i)$)~", R"~(
Accent alphabetic T dotless
  base: Glyph alphabetic T cramped "𝑖" feat=dtls
  accent: Glyph diacritic T "̂" x=[100%+0pt sf=0.5 x]
)~"},
      {R"~($accent(x, \u{0332})$)~", R"~(
Accent alphabetic T bottom dotless
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "̲" x=[100%+0pt sf=0.5 x]
)~"},
      {R"~($accent(x, \u{23DF})$)~", R"~(
Accent alphabetic T bottom dotless
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "⏟" char=normal x=[100%+0pt sf=0.5 x]
)~"},
      {R"~($accent(i, hat, dotless: #false)$)~", R"~(
Accent alphabetic T
  base: Glyph alphabetic T cramped "𝑖"
  accent: Glyph diacritic T "̂" x=[100%+0pt sf=0.5 x]
)~"},
      {R"~($accent(x, hat, size: #50%)$)~", R"~(
Accent alphabetic T dotless
  base: Glyph alphabetic T cramped "𝑥" feat=dtls
  accent: Glyph diacritic T "̂" x=[50%+0pt sf=0.5 x]
)~"},
      {R"~($accent(x, hat, size: #1em)$)~", R"~(
Accent alphabetic T dotless
  base: Glyph alphabetic T cramped "𝑥" feat=dtls
  accent: Glyph diacritic T "̂" x=[0%+11pt sf=0.5 x]
)~"},
      {R"~($cancel(x)$)~", R"~(
Cancel alphabetic T length=100%+3.3pt stroke=0.55pt
  body: Glyph alphabetic T "𝑥"
)~"},
      {R"~($cancel(x, cross: #true, inverted: #true)$)~", R"~(
Cancel alphabetic T length=100%+3.3pt stroke=0.55pt cross
  body: Glyph alphabetic T "𝑥"
)~"},
      {R"~($cancel(x, inverted: #true)$)~", R"~(
Cancel alphabetic T length=100%+3.3pt stroke=0.55pt inverted
  body: Glyph alphabetic T "𝑥"
)~"},
      {R"~($cancel(=)$)~", R"~(
Cancel relation T length=100%+3.3pt stroke=0.55pt
  body: Glyph relation T limits=always "="
)~"},
      {R"~($cancel(x, length: #200%, stroke: #1pt)$)~", R"~(
Cancel alphabetic T length=200%+0pt stroke=1pt
  body: Glyph alphabetic T "𝑥"
)~"},
      {R"~($cancel(x, length: #1e308em)$)~", nullptr, "the cancel length is too large to be laid out"},
      {R"~($underline(x)$)~", R"~(
Line alphabetic T under
  body: Glyph alphabetic T "𝑥"
)~"},
      {R"~($overline(x)$)~", R"~(
Line alphabetic T over
  body: Glyph alphabetic T cramped "𝑥"
)~"},
      {R"~($overbrace(x)$)~", R"~(
Accent alphabetic T exact
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "⏞" char=normal x=[100%+0pt x]
)~"},
      {R"~($underbrace(x)$)~", R"~(
Accent alphabetic T bottom exact
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "⏟" char=normal x=[100%+0pt x]
)~"},
      {R"~($underbrace(x, a)$)~", R"~(
Scripts alphabetic T
  base: Accent alphabetic T bottom exact
    base: Glyph alphabetic T "𝑥"
    accent: Glyph diacritic T "⏟" char=normal x=[100%+0pt x]
  b: Glyph alphabetic S cramped "𝑎"
)~"},
      {R"~($overbrace(x, a)$)~", R"~(
Scripts alphabetic T
  base: Accent alphabetic T exact
    base: Glyph alphabetic T "𝑥"
    accent: Glyph diacritic T "⏞" char=normal x=[100%+0pt x]
  t: Glyph alphabetic S "𝑎"
)~"},
      {R"~($overbracket(x)$)~", R"~(
Accent alphabetic T exact
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "⎴" char=normal x=[100%+0pt x]
)~"},
      {R"~($underbracket(x, a)$)~", R"~(
Scripts alphabetic T
  base: Accent alphabetic T bottom exact
    base: Glyph alphabetic T "𝑥"
    accent: Glyph diacritic T "⎵" char=normal x=[100%+0pt x]
  b: Glyph alphabetic S cramped "𝑎"
)~"},
      {R"~($overparen(x)$)~", R"~(
Accent alphabetic T exact
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "⏜" char=normal x=[100%+0pt x]
)~"},
      {R"~($underparen(x)$)~", R"~(
Accent alphabetic T bottom exact
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "⏝" char=normal x=[100%+0pt x]
)~"},
      {R"~($overshell(x)$)~", R"~(
Accent alphabetic T exact
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "⏠" char=normal x=[100%+0pt x]
)~"},
      {R"~($undershell(x)$)~", R"~(
Accent alphabetic T bottom exact
  base: Glyph alphabetic T "𝑥"
  accent: Glyph diacritic T "⏡" char=normal x=[100%+0pt x]
)~"},
  });
}

// Content nested by a script ends with an error naming the limit, not with
// an exhausted stack; the merge of nested attachments stays linear.
TEST(MathIr, NestingIsBounded) {
  // Each turn of the loop wraps the previous content in a new equation, so the nesting is made by
  // evaluation and not by deeply nested source text. That way the limit checked is the equation's,
  // not one on the syntax.
  Math math;
  Resolved r = math.run("#let x = $a$\n#for i in range(100000) { x = $attach(#x, t: b)$ }\n#x");
  EXPECT_EQ(r.error, "equation is nested too deeply (the limit is 256 levels)");
  // Below the limit the same loop resolves: bottoms given at every level
  // stay on their own level, one scripts item inside the other.
  Math shallow;
  // The 200 levels are within the limit of 256. A bottom at every level is what keeps them apart:
  // with the slot already taken, no level can merge into the next, so this goes through real
  // depth.
  Resolved ok = shallow.run("#let x = $a$\n#for i in range(200) { x = $attach(#x, b: c)$ }\n#x");
  EXPECT_EQ(ok.error, "");
  // Searching backwards from position 0 can match only at the start, so this checks that the dump
  // begins with a scripts item without comparing the whole tree.
  EXPECT_EQ(ok.dump.rfind("Scripts", 0), 0u);
}

// Odd clusters through every alphabet: each glyph stays one grapheme, the
// styled form where it is one, else the plain cluster.
TEST(MathIr, OddClustersStayOneGraphemeInEveryAlphabet) {
  // The doubled backslashes put a single one into the markup, so these are escapes that the
  // markup's own string parser decodes, not characters in this file.
  const char* clusters[] = {
      "\\u{1F468}\\u{200D}\\u{1F469}\\u{200D}\\u{1F467}",  // a family joined by zero-width joiners
      "\\u{1F1E9}\\u{1F1EA}",                              // a flag of two regional indicators
      "\\u{1100}\\u{1161}\\u{11A8}",                       // Hangul jamo forming one syllable
      "e\\u{301}\\u{302}\\u{303}\\u{304}",                 // stacked combining marks
      "A\\u{FE00}",                                        // a letter with a variation selector
  };
  // Each of these wraps `bold` in the source below, so each cluster goes through two nested style
  // functions: 5 clusters times 10 alphabets make 50 equations.
  const char* alphabets[] = {"upright", "bold", "italic", "serif", "sans", "cal", "scr", "frak", "mono", "bb"};
  for (const char* c : clusters) {
    for (const char* a : alphabets) {
      std::string src = std::string("$") + a + "(bold(#symbol(\"" + c + "\")))$";
      Math math;
      Resolved r = math.run(src);
      // An assertion that ends the test, as the steps below take the dump apart and need it to
      // hold a glyph.
      ASSERT_EQ(r.error, "") << src;
      // The glyph's text is what stands between the first two quotes. In `Glyph alphabetic T "x"`
      // they are at 19 and 21, so the length is 21 - 19 - 1 = 1. This relies on none of the
      // clusters containing a quote.
      size_t q = r.dump.find('"');
      ASSERT_NE(q, std::string::npos) << src << "\n" << r.dump;
      std::string text = r.dump.substr(q + 1, r.dump.find('"', q + 1) - q - 1);
      // Both lengths are in bytes. If the first grapheme is as long as the whole text, nothing
      // follows it, so styling has not split the cluster.
      EXPECT_EQ(lanyx_syntax::first_grapheme_len(text), text.size()) << src << "\n" << r.dump;
      // Needed besides the length check, which sees only the first quoted text: a cluster split
      // into several glyphs would appear as a group, and its first glyph alone could still pass.
      EXPECT_EQ(r.dump.find("Group"), std::string::npos) << "one glyph: " << src << "\n" << r.dump;
    }
  }
}

// An HTML element with a MathML tag: resolved with its body for HTML
// output, kept without one for paged output.
TEST(MathIr, MathmlElementsKeepTheirBodyForHtml) {
  // The equation is built by hand instead of from markup, so there is nothing for `run` to
  // evaluate and `resolve` is called directly. The probe is packed as the equation's body, and the
  // same content serves both targets.
  MathmlProbeElem probe;
  probe.body.set(std::optional<Content>(foundations::SymbolElem::packed(Str("y"))));
  EquationElem eq;
  eq.body = std::move(probe).pack();
  Content equation = std::move(eq).pack();
  for (auto target : {foundations::Target::Paged, foundations::Target::Html}) {
    Styles s;
    // The target is an ordinary style property, so it is set like a set rule around the equation
    // would, by the element's table and the index of its field.
    foundations::styles::set(s, foundations::TargetElem::VTABLE, uint8_t(foundations::TargetElem::Field::target),
                             target);
    // The chain refers to `s`, so both are locals of the loop body and outlast the call to
    // `resolve`.
    StyleChain chain(s);
    Math math;
    // The outer chain is passed explicitly because `find` has not run here, so the chain kept in
    // the object is empty and carries no target.
    Resolved r = math.resolve(equation, &chain);
    EXPECT_EQ(r.error, "");
    // The letter comes out as the italic math form of `y`, which shows that the body went through
    // the resolver like other content and was not just stored. For paged output the item is still
    // there, but without a body line.
    EXPECT_EQ(r.dump,
              target == foundations::Target::Html ? "Mathml T\n  body: Glyph alphabetic T \"𝑦\"\n" : "Mathml T\n");
  }
}

}  // namespace
}  // namespace lanyx_library::math::ir
