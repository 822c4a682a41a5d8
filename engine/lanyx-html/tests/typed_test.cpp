// Typed attribute values, the typed element functions and the module.
#include "lanyx_html/typed.hpp"

#include <gtest/gtest.h>

#include "lanyx/compile.hpp"
#include "lanyx_html/html.hpp"
#include "lanyx_html_testing/html_tree.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/library.hpp"

namespace lanyx_html::typed {
namespace {

using namespace lanyx_library::foundations;
using testing::eval_repr;

// "=text", "(omitted)", or "error: message" and "hint: ..." lines.
std::string cast_text(const char* elem, const char* attr, const char* value) {
  // Looks the element up in the HTML vocabulary by name, then its attribute, to get at the
  // declared type that drives the cast.
  const auto* e = lanyx_assets::html::find_elem(elem);
  // A misspelt row gives this text, which then fails the comparison, instead of a null
  // dereference. The element has to be tested first.
  if (!e || !e->get_attr(attr)) return "no such attribute";
  // Values are written as Lanyx expressions and evaluated, so "\"list\"" is a string while "auto"
  // is the keyword.
  auto v = testing::eval_value(std::string("#let x = ") + value);
  // Errors from evaluating the value itself are returned as they are, before any cast is tried.
  if (!v) return testing::errors_text(v.error());
  auto r = cast(e->get_attr(attr)->ty, *v);
  if (!r) {
    std::string out = "error: " + r.error().message();
    for (const auto& h : r.error().hints()) out += "\nhint: " + h;
    return out;
  }
  // The cast can succeed without a value, meaning that the attribute is left out. That differs
  // from an empty value: a true `checked` gives "=", a false one "(omitted)".
  return *r ? "=" + **r : "(omitted)";
}

// Each row sends one value through one attribute's type. Elements and attributes serve here as
// handles for reaching a certain type.
TEST(HtmlAttrTypes, EveryKindOfType) {
  struct Row {
    const char* elem;
    const char* attr;
    const char* value;
    const char* expected;
  };
  // The type decides what a value means: `none` becomes "none", an empty string or "undefined"
  // depending on the attribute, and true becomes "true", "yes" or "on". Arrays are joined by the
  // attribute's separator, a space for `class` and a comma for `accept`, so an item containing
  // that separator is refused. Durations are split into units with zero units left out: 90 minutes
  // give "1h 30m", while a zero duration still gives "0s".
  const Row rows[] = {
      // presence
      {"input", "checked", "true", "="},
      {"input", "checked", "false", "(omitted)"},
      {"input", "checked", "1", "error: expected boolean, found integer"},
      // none, none-empty, none-undefined, auto (as union members)
      {"div", "aria-autocomplete", "none", "=none"},
      {"div", "aria-autocomplete", "\"list\"", "=list"},
      {"div", "lang", "none", "="},
      {"div", "lang", "\"en\"", "=en"},
      {"div", "aria-expanded", "none", "=undefined"},
      {"div", "aria-expanded", "true", "=true"},
      {"div", "dir", "auto", "=auto"},
      // true-false, yes-no, on-off
      {"div", "draggable", "false", "=false"},
      {"div", "translate", "true", "=yes"},
      {"div", "autocorrect", "false", "=off"},
      {"form", "autocomplete", "true", "=on"},
      // horizontal direction
      {"div", "dir", "rtl", "=rtl"},
      {"div", "dir", "ttb", "error: direction must be horizontal"},
      // string and character
      {"div", "id", "\"a<b\"", "=a<b"},
      {"div", "accesskey", "\"k\"", "=k"},
      {"div", "accesskey", "(\"k\", \"l\")", "=k l"},
      {"div", "accesskey", "\"kl\"", "error: expected exactly one character"},
      // integers and floats
      {"div", "tabindex", "-1", "=-1"},
      {"img", "width", "10", "=10"},
      {"img", "width", "-1", "error: number must be at least zero"},
      {"td", "colspan", "0", "error: number must be positive"},
      {"meter", "value", "0.25", "=0.25"},
      {"meter", "value", "3", "=3"},
      {"meter", "value", "1e20", "=100000000000000000000"},
      {"input", "step", "0", "error: number must be positive"},
      {"input", "step", "\"any\"", "=any"},
      {"input", "step", "0.5", "=0.5"},
      // date-time and duration
      {"del", "datetime", "datetime(year: 2024, month: 5, day: 1)", "=2024-05-01"},
      {"time", "datetime", "datetime(year: 2024, month: 5, day: 1, hour: 10, minute: 30, second: 0)",
       "=2024-05-01T10:30"},
      {"time", "datetime", "datetime(hour: 9, minute: 5, second: 7)", "=09:05:07"},
      {"time", "datetime", "duration(minutes: 90)", "=1h 30m"},
      {"time", "datetime", "duration(seconds: 0)", "=0s"},
      {"time", "datetime", "duration(weeks: 1, seconds: 2)", "=1w 2s"},
      {"time", "datetime", "duration(minutes: -90)", "error: duration must not be negative"},
      {"del", "datetime", "duration(minutes: 1)", "error: expected datetime, found duration"},
      // colour
      {"link", "color", "rgb(255, 0, 0)", "=#ff0000"},
      // icon sizes
      {"link", "sizes", "((16, 16), (32, 32))", "=16x16 32x32"},
      {"link", "sizes", "((1, 2, 3),)",
       "error: array must contain exactly two items\nhint: the first item determines the value for the X axis "
       "and the second item the value for the Y axis"},
      // image candidates
      {"img", "srcset", "((src: \"a.png\", width: 100),)", "=a.png 100w"},
      {"img", "srcset", "((src: \"a.png\", density: 2),)", "=a.png 2x"},
      {"img", "srcset", "((src: \"a.png\"), (src: \"b.png\", width: 2))", "=a.png, b.png 2w"},
      {"img", "srcset", "()", "="},
      {"img", "srcset", "((src: \"a.png\", width: 1, density: 2),)",
       "error: cannot specify both `width` and `density`"},
      {"img", "srcset", "((src: \"\"),)", "error: `src` must not be empty"},
      {"img", "srcset", "((src: \"a,\"),)", "error: `src` must not start or end with a comma"},
      {"img", "srcset", "((width: 1),)", "error: dictionary does not contain key \"src\""},
      // source sizes
      {"img", "sizes", "((condition: \"max-width: 600px\", size: 10em),)", "=(max-width: 600px) 10em"},
      {"img", "sizes", "((condition: \"a\", size: \"10vw\"),)",
       "error: expected length, found string\nhint: CSS lengths that are not expressible as Lanyx lengths are "
       "not yet supported\nhint: you can use `html.elem` to create a raw attribute"},
      // keyword sets, unions and lists
      {"button", "type", "\"reset\"", "=reset"},
      {"ol", "type", "\"I\"", "=I"},
      {"a", "target", "\"_blank\"", "=_blank"},
      {"a", "target", "\"frame1\"", "=frame1"},
      {"div", "hidden", "\"until-found\"", "=until-found"},
      {"div", "class", "(\"a\", \"b\")", "=a b"},
      {"div", "class", "\"a b\"", "=a b"},
      {"div", "class", "(\"a b\",)",
       "error: array item may not contain a space\nhint: the array attribute will be encoded as a "
       "space-separated string"},
      {"input", "accept", "(\"image/png\", \".jpg\")", "=image/png, .jpg"},
      {"area", "coords", "(1, 2.5)", "=1, 2.5"},
      {"area", "coords", "1", "error: expected array, found integer"},
      {"a", "rel", "(\"nofollow\", \"noopener\")", "=nofollow noopener"},
      {"input", "value", "1.5", "=1.5"},
      {"input", "value", "(\"a\", \"b\")", "=a, b"},
      {"input", "value", "(\"a,b\",)",
       "error: array item may not contain a comma\nhint: the array attribute will be encoded as a "
       "comma-separated string"},
  };
  for (const Row& r : rows) {
    // Streams the element, attribute and value, as the expected text alone would not identify the
    // row.
    EXPECT_EQ(cast_text(r.elem, r.attr, r.value), r.expected) << r.elem << " " << r.attr << " " << r.value;
  }
}

// The text after "expected" is put together from the members of the type, in their order, with
// "or" before the last.
TEST(HtmlAttrTypes, RefusalsNameWhatIsAccepted) {
  // A string is an acceptable kind of value here and just not the right one, so the message stops
  // after the list. An integer for `target` is the wrong kind, which adds "found integer".
  EXPECT_EQ(cast_text("div", "hidden", "\"x\""), "error: expected boolean or \"until-found\"");
  EXPECT_EQ(cast_text("button", "type", "\"x\""), "error: expected \"submit\", \"reset\", or \"button\"");
  EXPECT_EQ(cast_text("a", "target", "1"),
            "error: expected \"_blank\", \"_self\", \"_parent\", \"_top\", or string, found integer");
}

// Checks the function records built from the vocabulary: their number and order, their titles, and
// how their parameters are laid out.
TEST(HtmlTypedFuncs, RecordsFollowTheVocabulary) {
  auto fs = funcs();
  ASSERT_EQ(fs.size(), 112u);
  EXPECT_EQ(fs[0]->name, "a");
  EXPECT_EQ(fs[111]->name, "wbr");
  for (const NativeFuncData* f : fs) {
    // ASSERT, because the next line reads the first keyword.
    ASSERT_EQ(f->keywords.size(), 1u);
    EXPECT_EQ(f->keywords[0], "typed-html");
  }
  auto by_name = [&](std::string_view n) {
    for (const NativeFuncData* f : fs) {
      if (f->name == n) return f;
    }
    // Keeps the return type a plain pointer. A name that is not found yields the record of `a`,
    // which then fails the checks made on its title or parameters.
    return fs[0];
  };
  EXPECT_EQ(by_name("h1")->title, "H1");
  EXPECT_EQ(by_name("datalist")->title, "Datalist");
  // Own attributes, the 76 globals, then the body.
  const auto& a = by_name("a")->params();
  // Fixes the offsets used below: own attributes at 0 to 7, globals at 8 to 83 and the body at 84.
  ASSERT_EQ(a.size(), 8u + 76u + 1u);
  EXPECT_EQ(a[0].name, "download");
  EXPECT_EQ(a[7].name, "type");
  EXPECT_EQ(a[8].name, "accesskey");
  EXPECT_EQ(a[83].name, "writingsuggestions");
  // Attributes can be passed by name alone and may be left out. The body is the reverse in how it
  // is passed, by position alone, but is optional as well.
  EXPECT_TRUE(a[0].named && !a[0].positional && !a[0].required);
  EXPECT_EQ(a[84].name, "body");
  EXPECT_TRUE(a[84].positional && !a[84].named && !a[84].required);
  EXPECT_EQ(a[84].docs, "The contents of the HTML element.");
  // Exactly the globals: `br` has no attributes of its own, and as an element without content it
  // has no body parameter either.
  EXPECT_EQ(by_name("br")->params().size(), 76u);
  const auto& script = by_name("script")->params();
  EXPECT_EQ(script.back().docs, "The text content of the HTML element.");
  // The body of `script` is typed as a string instead of content, which is what makes a markup
  // body an error in the raw text test below.
  EXPECT_EQ(script.back().input, CastInfo::type(types::kStr));
}

// Goes through evaluated code, so argument parsing, casting and the building of the element are
// checked together.
TEST(HtmlTypedFuncs, CallsMakeElements) {
  EXPECT_EQ(eval_repr("#let x = html.img(src: \"a\", alt: \"b\").attrs"), "(src: \"a\", alt: \"b\")");
  EXPECT_EQ(eval_repr("#let x = html.img(src: \"a\").has(\"body\")"), "false");
  // A trailing block is passed as a positional argument, and `img` has no parameter to receive it.
  EXPECT_EQ(eval_repr("#let x = html.img(src: \"a\")[b]"), "error: unexpected argument\n");
  EXPECT_EQ(eval_repr("#let x = html.a(href: \"x\", target: \"_blank\").attrs"), "(href: \"x\", target: \"_blank\")");
  // Both bad arguments are reported in one go: the error for `target` does not stop the parsing of
  // `href` and `rel` after it.
  EXPECT_EQ(eval_repr("#let x = html.a(target: 1, href: \"x\", rel: 2)"),
            "error: expected \"_blank\", \"_self\", \"_parent\", \"_top\", or string, found integer\n"
            "error: expected array, \"alternate\", \"canonical\", \"author\", \"bookmark\", \"dns-prefetch\", "
            "\"expect\", \"external\", \"help\", \"icon\", \"manifest\", \"modulepreload\", \"license\", "
            "\"next\", \"nofollow\", \"noopener\", \"noreferrer\", \"opener\", \"pingback\", \"preconnect\", "
            "\"prefetch\", \"preload\", \"prev\", \"privacy-policy\", \"search\", \"stylesheet\", \"tag\", or "
            "\"terms-of-service\", found integer\n");
  EXPECT_EQ(eval_repr("#let x = html.div(foo: 1)"), "error: unexpected argument: foo\n");
  // A false presence attribute casts to nothing, and with no other argument the `attrs` field
  // stays unset instead of holding an empty dictionary.
  EXPECT_EQ(eval_repr("#let x = html.div(hidden: false).has(\"attrs\")"), "false");
  EXPECT_EQ(eval_repr("#let x = html.p().body"), "none");
  EXPECT_EQ(eval_repr("#let x = html.p[a].body"), "[a]");
}

TEST(HtmlTypedFuncs, RawTextBodies) {
  // The string becomes text content unchanged; the `<` is neither parsed as markup nor escaped at
  // this stage.
  EXPECT_EQ(eval_repr("#let x = html.script(\"a < b\").body"), "[a < b]");
  EXPECT_EQ(eval_repr("#let x = html.script().body"), "none");
  EXPECT_EQ(eval_repr("#let x = html.script[a]"), "error: expected string, found content\n");
  // The search ignores case, as HTML does for tag names. Such a text would end the element early
  // in the written page.
  EXPECT_EQ(eval_repr("#let x = html.script(\"x</SCRIPT>\")"),
            "error: the body of `script` may not contain `</script`\n");
  // The closing bracket is not needed for a match: `</style` alone is refused.
  EXPECT_EQ(eval_repr("#let x = html.style(\"p {} </style\")"),
            "error: the body of `style` may not contain `</style`\n");
  // What counts is the element's own closing tag, so `</script>` is ordinary text inside `style`.
  EXPECT_EQ(eval_repr("#let x = html.style(\"</script>\").body"), "[</script>]");
}

// The scope must hold the two hand-written bindings and the 112 typed functions, 114 in all.
TEST(HtmlModule, BindsElemFrameAndTheTypedFunctions) {
  Module m = lanyx_html::module();
  EXPECT_EQ(m.name(), "html");
  std::vector<std::string> names;
  for (const auto& entry : m.scope()) names.push_back(entry.key.to_string());
  ASSERT_EQ(names.size(), 114u);
  // Iteration follows the order of definition, not the alphabet: `elem` and `frame` come before
  // `a`.
  EXPECT_EQ(names[0], "elem");
  EXPECT_EQ(names[1], "frame");
  EXPECT_EQ(names[2], "a");
  EXPECT_EQ(names[113], "wbr");
}

TEST(HtmlModule, LibraryBindsItOnlyWithTheFeature) {
  // Copies the names into strings, since the libraries passed in below are temporaries that are
  // gone once the call's full expression ends.
  auto globals = [](const lanyx_library::Library& lib) {
    std::vector<std::string> names;
    for (const auto& entry : lib.global.scope()) names.push_back(entry.key.to_string());
    return names;
  };
  lanyx_library::Features html;
  html.set(lanyx_library::Features::kHtml);
  auto with = globals(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).with_features(html).build());
  auto pdf = std::find(with.begin(), with.end(), "pdf");
  // Both checks have to stop the test: moving past the end or reading there would be undefined.
  ASSERT_NE(pdf, with.end());
  ASSERT_NE(pdf + 1, with.end());
  // The position is fixed as well as the presence: `html` is bound directly after `pdf`.
  EXPECT_EQ(*(pdf + 1), "html");
  auto without = globals(lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build());
  EXPECT_EQ(std::find(without.begin(), without.end(), "html"), without.end());
  // The routines are filled in whether or not the feature is on. The feature decides just whether
  // the library binds the module under a global name.
  EXPECT_NE(lanyx::ROUTINES().html_module, nullptr);
  EXPECT_NE(lanyx::ROUTINES().html_mathml_body, nullptr);
  EXPECT_NE(lanyx::ROUTINES().html_span_filled, nullptr);
}

}  // namespace
}  // namespace lanyx_html::typed
