// Package manifests: schema, reader errors and validation.
#include "lanyx_syntax/manifest.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "lanyx_utils/version.hpp"

namespace lanyx_syntax {
namespace {

// Name and version must agree with the specification used in
// ValidateAgainstTheImportedSpecification, where this text is expected to pass.
constexpr std::string_view kMinimal = R"(
[package]
name = "widget"
version = "1.2.3"
entrypoint = "lib.lnx"
)";

TEST(Manifest, MinimalManifestGetsDefaults) {
  auto m = PackageManifest::parse(kMinimal);
  // Fatal, because the lines below reach through the result, which holds no manifest after a
  // failure.
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->package.name, "widget");
  EXPECT_EQ(m->package.version, (PackageVersion{1, 2, 3}));
  EXPECT_TRUE(m->package.authors.empty());
  EXPECT_FALSE(m->package.license);
  EXPECT_FALSE(m->package.compiler);
  EXPECT_FALSE(m->template_);
  EXPECT_TRUE(m->tool.sections.empty());
  EXPECT_TRUE(m->unknown_fields.empty());
  EXPECT_TRUE(m->package.unknown_fields.empty());
}

// Unlisted keys do not make the reader fail; they are recorded at the level where they stand.
// `mood` belongs to the package and `extra` to the manifest, while tables under `tool` have a
// place of their own and do not count as unknown.
TEST(Manifest, FullManifestAndUnlistedKeys) {
  auto m = PackageManifest::parse(R"(
[package]
name = "widget"
version = "1.2.3"
entrypoint = "lib.lnx"
authors = ["A", "B"]
compiler = "0.15"
mood = "cheerful"

[template]
path = "t"
entrypoint = "main.lnx"

[tool.pack]
level = 3

[extra]
x = 1
)");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->package.authors, (std::vector<std::string>{"A", "B"}));
  // The bound prints with the two components it was given, without a zero filled in for the patch.
  EXPECT_EQ(m->package.compiler->to_string(), "0.15");
  EXPECT_EQ(m->package.unknown_fields, (std::set<std::string>{"mood"}));
  EXPECT_EQ(m->template_->entrypoint, "main.lnx");
  EXPECT_EQ(m->tool.sections.count("pack"), 1u);
  EXPECT_EQ(m->unknown_fields, (std::set<std::string>{"extra"}));
}

TEST(Manifest, ReaderErrors) {
  // Errors of the version and bound parsers come through with their own wording, with nothing
  // added about the key. For type errors the message names what was found, and for strings and
  // integers also its value.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[other]\nx = 1", "missing field `package`"},
      {"[package]\nname = \"w\"\nversion = \"1.0.0\"", "missing field `entrypoint`"},
      {"[package]\nname = \"w\"\nversion = \"1.0\"\nentrypoint = \"x\"", "version number is missing patch version"},
      {"package = \"w\"", "invalid type: string \"w\", expected struct PackageInfo"},
      {"package = [1]", "invalid type: sequence, expected struct PackageInfo"},
      {"[package]\nname = 5\nversion = \"1.0.0\"\nentrypoint = \"x\"", "invalid type: integer `5`, expected a string"},
      {"[package]\nname = \"w\"\nversion = \"1.0.0\"\nentrypoint = \"x\"\ncompiler = \"1.x\"", "`x` is not a valid minor version bound"},
  };
  for (const auto& [text, message] : cases) {
    auto m = PackageManifest::parse(text);
    ASSERT_FALSE(m.ok()) << text;
    EXPECT_EQ(m.error(), message) << text;
  }
  // Broken syntax has to fail as well, but its wording is left open.
  EXPECT_FALSE(PackageManifest::parse("[package").ok());
}

// The window shell runs under the user's locale; a float named in a message
// keeps every digit and its '.' under a German one.
TEST(Manifest, FloatInAMessageIgnoresTheLocale) {
  // Throws if the German locale is not installed, so the test needs it on the machine.
  std::locale saved = std::locale::global(std::locale("de_DE.UTF-8"));
  // Copied into a string because a later setlocale() call may overwrite the text behind the
  // returned pointer.
  std::string c_saved = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  auto m = PackageManifest::parse("[package]\nname = 1.23456789\nversion = \"1.0.0\"\nentrypoint = \"x\"");
  auto whole = PackageManifest::parse("[package]\nname = 2.0\nversion = \"1.0.0\"\nentrypoint = \"x\"");
  std::setlocale(LC_ALL, c_saved.c_str());
  // Installing a named C++ locale also sets the C locale, so this call has to stay after the
  // setlocale() above.
  std::locale::global(saved);
  // The checks wait until the locale is restored: a failing ASSERT returns at once and would leave
  // later tests running under the German one.
  ASSERT_FALSE(m.ok());
  // Default stream formatting would round to six digits and use the German comma, giving 1,23457.
  EXPECT_EQ(m.error(), "invalid type: floating point `1.23456789`, expected a string");
  ASSERT_FALSE(whole.ok());
  // The `.0` stays, so a whole float cannot be mistaken for an integer in the message.
  EXPECT_EQ(whole.error(), "invalid type: floating point `2.0`, expected a string");
}

TEST(Manifest, ValidateAgainstTheImportedSpecification) {
  auto spec = *PackageSpec::from_str("@shelf/widget:1.2.3");
  EXPECT_TRUE(PackageManifest::parse(kMinimal)->validate(spec).ok());

  // Builds a manifest that can differ from kMinimal in one value at a time, so each error below
  // has a single cause. An empty `compiler` leaves the key out; otherwise it is appended last and
  // still belongs to [package], since no other table is opened.
  auto with = [](std::string_view name, std::string_view version, std::string_view compiler) {
    std::string text = "[package]\nname = \"" + std::string(name) + "\"\nversion = \"" + std::string(version) +
                       "\"\nentrypoint = \"lib.lnx\"\n";
    if (!compiler.empty()) text += "compiler = \"" + std::string(compiler) + "\"\n";
    return *PackageManifest::parse(text);
  };
  EXPECT_EQ(with("Widget", "1.2.3", "").validate(spec).error(), "package manifest contains mismatched name `Widget`");
  EXPECT_EQ(with("widget", "1.2.4", "").validate(spec).error(), "package manifest contains mismatched version 1.2.4");
  // Taken from the engine itself, so the expected message and the bound below follow a change of
  // version.
  std::string engine(lanyx_utils::version::kLanyxVersionText);
  EXPECT_EQ(with("widget", "1.2.3", "99").validate(spec).error(),
            "package requires Lanyx 99 or newer (current version is " + engine + ")");
  // A bound equal to the running version is met: "or newer" includes the version named.
  EXPECT_TRUE(with("widget", "1.2.3", engine).validate(spec).ok());
}

}  // namespace
}  // namespace lanyx_syntax
