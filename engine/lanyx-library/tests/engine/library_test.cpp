/*
 * Pins down what a built library contains: the names in the global and math scopes, their order
 * and categories, and the parts that depend on features or inputs. Each test builds a library from
 * a set of routines, reads bindings back through the scopes and compares them with a fixed list or
 * a symbol table. Scopes keep the order of binding, so many checks are about positions and not
 * just presence.
 */
#include "lanyx_library/library.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/symbol_table.hpp"
#include "lanyx_testing/test_world.hpp"
#include "lanyx_utils/version.hpp"

namespace lanyx_library {
namespace {

using foundations::DefinitionCategory;
using foundations::Module;
using foundations::Value;
using lanyx_testing::empty_routines;

// Marks a name that carries no category. It lies outside the numbers used for real ones, which
// start at 0.
constexpr int kNone = -1;

// The documented global scope, in binding order, with each name's category.
struct Expected {
  const char* name;
  // The number of a DefinitionCategory, or kNone. The test casts it back to the enum, so
  // renumbering the enum changes the meaning of these rows.
  int category;
};
// The test compares the whole sequence, so a name added to the library needs a row here at the
// same position, and a moved one has to move here too.
const Expected kGlobal[] = {
    // foundations
    {"bool", 0},
    {"int", 0},
    {"float", 0},
    {"str", 0},
    {"label", 0},
    {"bytes", 0},
    {"content", 0},
    {"array", 0},
    {"dictionary", 0},
    {"function", 0},
    {"arguments", 0},
    {"type", 0},
    {"module", 0},
    {"regex", 0},
    {"selector", 0},
    {"datetime", 0},
    {"decimal", 0},
    {"symbol", 0},
    {"duration", 0},
    {"version", 0},
    {"path", 0},
    {"repr", 0},
    {"panic", 0},
    {"assert", 0},
    {"eval", 0},
    {"plugin", 0},
    {"target", 0},
    {"calc", 0},
    {"sys", 0},
    // model
    {"document", 5},
    {"par", 5},
    {"parbreak", 5},
    {"strong", 5},
    {"emph", 5},
    {"list", 5},
    {"enum", 5},
    {"terms", 5},
    {"link", 5},
    {"title", 5},
    {"heading", 5},
    {"divider", 5},
    {"figure", 5},
    {"quote", 5},
    {"footnote", 5},
    {"outline", 5},
    {"ref", 5},
    {"cite", 5},
    {"bibliography", 5},
    {"table", 5},
    {"numbering", 5},
    // text
    {"text", 7},
    {"linebreak", 7},
    {"smartquote", 7},
    {"sub", 7},
    {"super", 7},
    {"underline", 7},
    {"overline", 7},
    {"strike", 7},
    {"highlight", 7},
    {"smallcaps", 7},
    {"raw", 7},
    {"lower", 7},
    {"upper", 7},
    {"lorem", 7},
    // layout
    {"length", 2},
    {"angle", 2},
    {"ratio", 2},
    {"relative", 2},
    {"fraction", 2},
    {"direction", 2},
    {"alignment", 2},
    {"page", 2},
    {"pagebreak", 2},
    {"v", 2},
    {"h", 2},
    {"box", 2},
    {"block", 2},
    {"stack", 2},
    {"grid", 2},
    {"columns", 2},
    {"colbreak", 2},
    {"place", 2},
    {"align", 2},
    {"pad", 2},
    {"repeat", 2},
    {"move", 2},
    {"scale", 2},
    {"rotate", 2},
    {"skew", 2},
    {"hide", 2},
    {"measure", 2},
    {"layout", 2},
    // visualize
    {"color", 8},
    {"gradient", 8},
    {"tiling", 8},
    {"stroke", 8},
    {"image", 8},
    {"line", 8},
    {"rect", 8},
    {"square", 8},
    {"ellipse", 8},
    {"circle", 8},
    {"polygon", 8},
    {"curve", 8},
    // introspection
    {"location", 1},
    {"counter", 1},
    {"state", 1},
    {"metadata", 1},
    {"here", 1},
    {"query", 1},
    {"locate", 1},
    // data loading
    {"read", 3},
    {"csv", 3},
    {"json", 3},
    {"toml", 3},
    {"yaml", 3},
    {"cbor", 3},
    {"xml", 3},
    // symbols
    {"emoji", 6},
    {"sym", 6},
    // modules, then the prelude
    {"math", kNone},
    {"pdf", kNone},
    {"black", kNone},
    {"gray", kNone},
    {"silver", kNone},
    {"white", kNone},
    {"navy", kNone},
    {"blue", kNone},
    {"aqua", kNone},
    {"teal", kNone},
    {"eastern", kNone},
    {"purple", kNone},
    {"fuchsia", kNone},
    {"maroon", kNone},
    {"red", kNone},
    {"orange", kNone},
    {"yellow", kNone},
    {"olive", kNone},
    {"green", kNone},
    {"lime", kNone},
    {"luma", kNone},
    {"oklab", kNone},
    {"oklch", kNone},
    {"rgb", kNone},
    {"cmyk", kNone},
    {"range", kNone},
    {"ltr", kNone},
    {"rtl", kNone},
    {"ttb", kNone},
    {"btt", kNone},
    {"start", kNone},
    {"left", kNone},
    {"center", kNone},
    {"right", kNone},
    {"end", kNone},
    {"top", kNone},
    {"horizon", kNone},
    {"bottom", kNone},
};

// Folds a name and its category into one string, such as "bool:0" or "math:none", so that a
// mismatch prints both and a single vector comparison covers names, categories and order.
std::string describe(const std::string& name, std::optional<DefinitionCategory> c) {
  return name + ":" + (c ? std::to_string(int(*c)) : std::string("none"));
}

TEST(LibraryBuilder, TheGlobalScopeBindsTheDocumentedNamesInOrder) {
  Library lib = LibraryBuilder(empty_routines()).build();
  std::vector<std::string> want, got;
  for (const auto& e : kGlobal) {
    // kNone has to become an empty optional before the cast, since -1 is not a category.
    want.push_back(
        describe(e.name, e.category == kNone ? std::nullopt : std::optional(DefinitionCategory(e.category))));
  }
  for (const auto& entry : lib.global.scope()) got.push_back(describe(entry.key.to_string(), entry.value.category()));
  EXPECT_EQ(got, want);
  EXPECT_EQ(lib.global.name(), "global");
  EXPECT_EQ(lib.math.name(), "math");
  // The std binding leads to the global module itself, which keeps a global name reachable when a
  // document shadows it.
  EXPECT_EQ(lib.std.read(), Value::module(lib.global));
  EXPECT_FALSE(lib.std.category());
  // Compares addresses: the library refers to the routines it was given and does not hold a copy,
  // so they must outlive it.
  EXPECT_EQ(lib.routines, &empty_routines());
}

TEST(LibraryBuilder, AssetIsBoundOnlyWithItsFeature) {
  Library plain = LibraryBuilder(empty_routines()).build();
  // Looking up a name that is not bound gives a null pointer, not an error.
  EXPECT_EQ(plain.global.scope().get("asset"), nullptr);
  Features f;
  f.set(Features::kAsset);
  Library with = LibraryBuilder(empty_routines()).with_features(f).build();
  std::vector<std::string> names;
  for (const auto& entry : with.global.scope()) names.push_back(entry.key.to_string());
  // Finds the neighbour by name, so the check survives names being added further up.
  auto at = std::find(names.begin(), names.end(), "document");
  ASSERT_NE(at, names.end());
  // The next line reads one past the found name, which is valid only if that name is not the last.
  ASSERT_NE(at + 1, names.end());
  EXPECT_EQ(*(at + 1), "asset");
  EXPECT_EQ(with.global.scope().get("asset")->category(), DefinitionCategory::Model);
}

TEST(LibraryBuilder, SysHoldsTheVersionAndTheInputs) {
  Library plain = LibraryBuilder(empty_routines()).build();
  const Module& sys = plain.global.scope().get("sys")->read().as_module();
  // Without inputs the binding still exists and holds an empty dictionary, so documents can query
  // it unconditionally.
  EXPECT_EQ(sys.scope().get("inputs")->read(), Value::dict({}));
  auto v = lanyx_utils::version::version();
  // Compared in its printed form, where a version of 1.2.3 reads "version(1, 2, 3)".
  EXPECT_EQ(
      sys.scope().get("version")->read().repr().to_string(),
      "version(" + std::to_string(v.major) + ", " + std::to_string(v.minor) + ", " + std::to_string(v.patch) + ")");

  foundations::Dict inputs;
  inputs.insert(lanyx_utils::Str("name"), Value::str(lanyx_utils::Str("x")));
  Library with = LibraryBuilder(empty_routines()).with_inputs(inputs).build();
  const Module& sys2 = with.global.scope().get("sys")->read().as_module();
  EXPECT_EQ(sys2.scope().get("inputs")->read(), Value::dict(inputs));
}

TEST(LibraryBuilder, SymbolModulesAndTheMathScope) {
  Library lib = LibraryBuilder(empty_routines()).build();
  auto sym = foundations::sym_table();
  const auto& sym_scope = lib.global.scope().get("sym")->read().as_module().scope();
  // Equal sizes mean that no two table entries share a name, since a second binding of a name
  // would not add to the scope. ASSERT, because the checks below look entries up by name.
  ASSERT_EQ(sym_scope.size(), sym.size());
  EXPECT_EQ(lib.global.scope().get("emoji")->read().as_module().scope().size(), foundations::emoji_table().size());
  // A deprecated symbol carries its message and no removal version.
  size_t deprecated = 0;
  for (const auto& e : sym) {
    if (e.deprecation.empty()) continue;
    const auto* d = sym_scope.get(e.name)->deprecation();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->message, e.deprecation);
    EXPECT_FALSE(d->removed_in);
    ++deprecated;
  }
  // Makes sure that the loop found something to check; with no deprecated entry it would pass
  // without testing anything.
  EXPECT_GT(deprecated, 0u);
  // Only the modules' global bindings carry the symbols category; their own
  // scopes are plain ones.
  EXPECT_EQ(lib.global.scope().get("sym")->category(), DefinitionCategory::Symbols);
  EXPECT_FALSE(sym_scope.get(sym[0].name)->category());
  EXPECT_FALSE(sym_scope.is_native());
  // The math scope ends with every `sym` entry, in order, category math.
  const auto& math = lib.math.scope();
  // Guards the unsigned subtraction below, which would wrap around if the math scope were smaller
  // than the table.
  ASSERT_GE(math.size(), sym.size());
  size_t i = 0;
  for (const auto& entry : math) {
    // The difference of the sizes is the number of names that math binds itself. With 96 of those,
    // the entry at index 96 is compared with sym[0], the next with sym[1], and so on to the end.
    if (i >= math.size() - sym.size()) {
      EXPECT_EQ(entry.key.to_string(), sym[i - (math.size() - sym.size())].name);
      EXPECT_EQ(entry.value.category(), DefinitionCategory::Math);
    }
    ++i;
  }
}

// The math module binds its elements, functions, operators and spacings
// first, in a fixed order, and no symbol shadows them.
TEST(LibraryBuilder, MathModuleBindsItsOwnNamesBeforeTheSymbols) {
  Library lib = LibraryBuilder(empty_routines()).build();
  const auto& math = lib.math.scope();
  std::vector<std::string> names;
  for (const auto& entry : math) names.push_back(entry.key.to_string());
  const std::vector<std::string> expected = {
      "equation",  "text",       "lr",        "mid",        "attach",    "stretch",      "scripts",     "limits",
      "accent",    "underline",  "overline",  "underbrace", "overbrace", "underbracket", "overbracket", "underparen",
      "overparen", "undershell", "overshell", "cancel",     "frac",      "binom",        "vec",         "mat",
      "cases",     "root",       "class",     "op",         "primes",    "abs",          "norm",        "round",
      "sqrt",      "upright",    "bold",      "italic",     "serif",     "sans",         "scr",         "cal",
      "frak",      "mono",       "bb",        "display",    "inline",    "script",       "sscript",     "arccos",
      "arcsin",    "arctan",     "arg",       "cos",        "cosh",      "cot",          "coth",        "csc",
      "csch",      "ctg",        "deg",       "det",        "dim",       "exp",          "gcd",         "lcm",
      "hom",       "id",         "im",        "inf",        "ker",       "lg",           "lim",         "liminf",
      "limsup",    "ln",         "log",       "max",        "min",       "mod",          "Pr",          "sec",
      "sech",      "sin",        "sinc",      "sinh",       "sup",       "tan",          "tanh",        "tg",
      "tr",        "dif",        "Dif",       "thin",       "med",       "thick",        "quad",        "wide"};
  // The prefix taken on the next line would run past the end of a shorter list.
  ASSERT_GE(names.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
  // Each resolves by its bare name in math and through the global `math`.
  foundations::scope::Scopes scopes(&lib);
  // The math module as documents reach it, by way of the global scope instead of the library's own
  // field.
  const auto& global_math = lib.global.scope().get("math")->read().as_module().scope();
  for (const std::string& name : expected) {
    // The lookup yields a pointer to a binding and is compared by address, so it must find the
    // very binding in the math scope and not an equal one elsewhere. Through the global module
    // only the values are compared.
    auto found = scopes.get_in_math(name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(*found, math.get(name)) << name;
    ASSERT_NE(global_math.get(name), nullptr) << name;
    EXPECT_EQ(global_math.get(name)->read(), math.get(name)->read()) << name;
  }
  // The symbols follow, and none of them replaced one of the names above.
  EXPECT_EQ(names.size(), expected.size() + foundations::sym_table().size());
  // Samples both sides: sqrt and overline must still be functions after the symbols were added,
  // while floor and ceil come from the symbol table.
  for (const char* name : {"sqrt", "overline", "floor", "ceil"}) {
    const auto* b = math.get(name);
    if (std::string_view(name) == "floor" || std::string_view(name) == "ceil") {
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->read().kind(), foundations::Kind::Symbol) << name;
    } else {
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->read().kind(), foundations::Kind::Func) << name;
    }
  }
}

// An empty native scope is enough, because the tests only ask whether and where the module is
// bound.
foundations::Module test_html_module() { return Module(lanyx_utils::Str("html"), foundations::Scope::new_native()); }

TEST(LibraryBuilder, FeaturesDecideTheHtmlModuleAndEnterTheHash) {
  // The html module comes from the routines, but having one is not sufficient. The plain library
  // below uses the same routines without the feature and must not bind it.
  Routines with_html{.html_module = test_html_module};
  auto names = [](const Library& lib) {
    std::vector<std::string> out;
    for (const auto& e : lib.global.scope()) out.push_back(e.key.to_string());
    return out;
  };
  Library plain = LibraryBuilder(with_html).build();
  EXPECT_EQ(plain.global.scope().get("html"), nullptr);

  Features html;
  html.set(Features::kHtml);
  // Flags are plain indices, so one without a named constant can be set too.
  html.set(70);  // beyond the inline word
  EXPECT_TRUE(html.has(70));
  // Setting a high index must not make an unset low one read as set.
  EXPECT_FALSE(html.has(1));
  Library lib = LibraryBuilder(with_html).with_features(html).build();
  auto n = names(lib);
  auto math = std::find(n.begin(), n.end(), "math");
  ASSERT_NE(math, n.end());
  EXPECT_EQ(*(math + 1), "pdf");
  // The optional module goes between pdf and the first prelude name, so the neighbours on both
  // sides are checked and the rest of the order stays as it is without the feature.
  EXPECT_EQ(*(math + 2), "html");
  EXPECT_EQ(*(math + 3), "black");
  EXPECT_FALSE(lib.global.scope().get("html")->category());

  // Same settings, same hash; features enter it.
  using lanyx_utils::hash::LazyHash;
  // The first two libraries are built separately from the same settings, so equal hashes show that
  // nothing particular to one build enters the hash. Results cached under it can then be shared
  // between such builds.
  LazyHash<Library> a(LibraryBuilder(empty_routines()).build());
  LazyHash<Library> b(LibraryBuilder(empty_routines()).build());
  LazyHash<Library> c(LibraryBuilder(with_html).with_features(html).build());
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a.hash(), c.hash());
}

}  // namespace
}  // namespace lanyx_library
