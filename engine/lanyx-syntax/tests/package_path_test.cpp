// Package specifications, versions and bounds; rooted and virtual paths.
#include <gtest/gtest.h>

#include "lanyx_syntax/chars.hpp"
#include "lanyx_syntax/package.hpp"
#include "lanyx_syntax/path.hpp"

namespace lanyx_syntax {
namespace {

TEST(PackageSpec, ParsesAndPrints) {
  auto spec = PackageSpec::from_str("@shelf/widget:1.2.3");
  // Fatal, since the lines below read through the result.
  ASSERT_TRUE(spec.ok());
  EXPECT_EQ(spec->namespace_, "shelf");
  EXPECT_EQ(spec->name, "widget");
  EXPECT_EQ(spec->version, (PackageVersion{1, 2, 3}));
  EXPECT_EQ(spec->to_string(), "@shelf/widget:1.2.3");
}

TEST(PackageSpec, Errors) {
  // The parts are checked from left to right, so the message names the first one at fault. An
  // empty part counts as missing, not as invalid. The first slash ends the namespace, which leaves
  // `a/b` as a name that is then refused. A version error keeps the wording of PackageVersion.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "package specification must start with '@'"},
      {"shelf/widget:1.0.0", "package specification must start with '@'"},
      {"@/widget:1.0.0", "package specification is missing namespace"},
      {"@shelf", "package specification is missing name"},
      {"@shelf/:1.0.0", "package specification is missing name"},
      {"@shelf/widget", "package specification is missing version"},
      {"@shelf/widget:", "package specification is missing version"},
      {"@1x/widget:1.0.0", "`1x` is not a valid package namespace"},
      {"@shelf/a/b:1.0.0", "`a/b` is not a valid package name"},
      {"@shelf/widget:1.2", "version number is missing patch version"},
  };
  for (const auto& [text, message] : cases) {
    auto r = PackageSpec::from_str(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message) << text;
  }
}

TEST(PackageVersion, ParsesWithTheDocumentedMessages) {
  // An empty component in the middle counts as missing, but one after a third dot is already a
  // fourth component, even when empty. Components are 32 bits wide: 4294967295 is the largest
  // accepted and 4294967296 is refused.
  const std::pair<std::string_view, std::string_view> errors[] = {
      {"1.2", "version number is missing patch version"},
      {"1..3", "version number is missing minor version"},
      {"1.2.3.4", "version number has unexpected fourth component: `4`"},
      {"1.2.3.", "version number has unexpected fourth component: ``"},
      {"1.2.x", "`x` is not a valid patch version"},
      {"4294967296.0.0", "`4294967296` is not a valid major version"},
      {"-1.0.0", "`-1` is not a valid major version"},
  };
  for (const auto& [text, message] : errors) {
    auto r = PackageVersion::from_str(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), message) << text;
  }
  // A leading plus sign is accepted in a component, a minus sign is not.
  EXPECT_EQ(*PackageVersion::from_str("1.2.+3"), (PackageVersion{1, 2, 3}));
  EXPECT_EQ(*PackageVersion::from_str("4294967295.0.0"), (PackageVersion{4294967295u, 0, 0}));
}

TEST(VersionBound, ParsesComparesAndPrints) {
  for (std::string_view text : {"0", "0.15", "0.15.1"})
    EXPECT_EQ(VersionBound::from_str(text)->to_string(), text);
  // A component left out is remembered as absent and not read as zero; printing and comparing
  // depend on that.
  EXPECT_FALSE(VersionBound::from_str("0.15")->patch);
  // An empty component is invalid in a bound, where the same gap in a full version is reported as
  // missing.
  EXPECT_EQ(VersionBound::from_str("0.").error(), "`` is not a valid minor version bound");
  EXPECT_EQ(VersionBound::from_str("").error(), "`` is not a valid major version bound");
  EXPECT_EQ(VersionBound::from_str("1.2.3.4").error(), "version bound has unexpected fourth component: `4`");

  // Components are compared from the major one down, as far as the bound gives them. `0.15` is met
  // by 0.15.1 because no patch is asked for, and `0.14.9` is met because the minor version decides
  // before the 9 is looked at.
  PackageVersion v{0, 15, 1};
  for (std::string_view met : {"0", "0.15", "0.15.1", "0.14.9"})
    EXPECT_TRUE(meets(v, *VersionBound::from_str(met))) << met;
  for (std::string_view unmet : {"0.16", "0.15.2", "1"})
    EXPECT_FALSE(meets(v, *VersionBound::from_str(unmet))) << unmet;
}

// Folds result and error into one string, so paths that normalise and paths that are refused fit
// into the same table.
std::string path(std::string_view text) {
  auto p = VirtualPath::from_str(text);
  return p.ok() ? p->as_str() : "error: " + std::string(message(p.error()));
}

TEST(VirtualPath, NormalisesFromTheRoot) {
  // Relative input is read from the root, so `a/b` and `/a/b` are the same path. `..` removes the
  // component before it, and having none left to remove is an error instead of stopping at the
  // root.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/"},
      {"/", "/"},
      {"a//b/./c/", "/a/b/c"},
      {"a/b", "/a/b"},
      {"a/../b", "/b"},
      {"../x", "error: path escapes project root"},
      {"a/b\\c", "error: path contains backslash"},
      {"é/ü", "/é/ü"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(path(text), expected) << text;
}

TEST(VirtualPath, JoinsParentsNamesAndExtensions) {
  VirtualPath ab = *VirtualPath::from_str("/a/b");
  // The path joined to is treated as a directory: `..` removes `b` itself. A leading slash starts
  // again from the root, and an empty text changes nothing.
  EXPECT_EQ(ab.join("../c")->as_str(), "/a/c");
  EXPECT_EQ(ab.join("/c")->as_str(), "/c");
  EXPECT_EQ(ab.join("")->as_str(), "/a/b");
  EXPECT_EQ(ab.join("c")->as_str(), "/a/b/c");
  // The first two steps up use up `b` and `a`, and the third would leave the root.
  EXPECT_EQ(ab.join("../../..").error(), PathError::Escapes);

  EXPECT_EQ(VirtualPath::from_str("/a")->parent()->as_str(), "/");
  // A default path is the root, which has no parent and no name to split.
  VirtualPath root;
  EXPECT_FALSE(root.parent());
  EXPECT_FALSE(root.file_name());
  EXPECT_FALSE(root.file_stem());
  EXPECT_FALSE(root.extension());

  // The last dot splits the name, except when it is the first character. A trailing dot gives an
  // empty extension, which differs from having none, so `ext` is optional.
  struct Name { std::string_view file, stem; std::optional<std::string_view> ext; };
  for (const auto& n : {Name{"report.tar.gz", "report.tar", "gz"}, Name{".hidden", ".hidden", std::nullopt},
                        Name{"notes", "notes", std::nullopt}, Name{"memo.", "memo", ""}}) {
    VirtualPath p = *VirtualPath::from_str("/d/" + std::string(n.file));
    EXPECT_EQ(p.file_stem(), n.stem) << n.file;
    EXPECT_EQ(p.extension(), n.ext) << n.file;
  }

  EXPECT_EQ(VirtualPath::from_str("/doc/main.txt")->with_extension("pdf").as_str(), "/doc/main.pdf");
  EXPECT_EQ(VirtualPath::from_str("/doc/archive")->with_extension("pdf").as_str(), "/doc/archive.pdf");
  // Without a file name there is nothing to put an extension on, so the root stays as it is.
  EXPECT_EQ(root.with_extension("pdf").as_str(), "/");
  // A slash would turn the extension into a further component, so it is refused as a programming
  // mistake.
  EXPECT_THROW(VirtualPath::from_str("/a")->with_extension("x/y"), std::logic_error);
}

TEST(VirtualPath, RelativeFrom) {
  auto rel = [](std::string_view p, std::string_view base) {
    return VirtualPath::from_str(p)->relative_from(*VirtualPath::from_str(base));
  };
  EXPECT_EQ(rel("/a/b/c", "/a"), "b/c");
  // The shared part is `/a`. Two steps up leave `c` and `b`, then `x` follows; the base's last
  // component counts as a directory.
  EXPECT_EQ(rel("/a/x", "/a/b/c"), "../../x");
  EXPECT_EQ(rel("/a", "/a/b"), "..");
  // Equal paths give an empty text, not a dot.
  EXPECT_EQ(rel("/a/b", "/a/b"), "");
  EXPECT_EQ(rel("/x", "/"), "x");
}

TEST(RootedPath, RootsTellEqualTextsApart) {
  // The same virtual path goes under both roots, so the inequality can come from the root alone.
  VirtualPath p = *VirtualPath::from_str("/lib.lnx");
  RootedPath in_project(ProjectRoot{}, p);
  RootedPath in_package(*PackageSpec::from_str("@shelf/widget:1.2.3"), p);
  EXPECT_NE(in_project, in_package);
  EXPECT_EQ(in_project.debug(), "\"/lib.lnx\"");
  EXPECT_EQ(in_package.debug(), "@shelf/widget:1.2.3\"/lib.lnx\"");
  EXPECT_EQ(VirtualPath::from_str("/a\"b")->debug(), "\"/a\\\"b\"");
  EXPECT_EQ(RealizeError{"con"}.message(), "path contains invalid component `\"con\"`");
  EXPECT_EQ(debug_name(PathError::Backslash), "Backslash");
}

TEST(CharClasses, IdentifiersAndLines) {
  EXPECT_FALSE(is_ident(""));
  EXPECT_FALSE(is_ident("-a"));
  // A hyphen may continue an identifier but not start one; an underscore may do both.
  EXPECT_TRUE(is_ident("a-b"));
  EXPECT_TRUE(is_ident("_x"));
  EXPECT_FALSE(is_ident("1x"));
  // CR LF counts as one break. A final line break leaves an empty last line, and empty text is
  // still one line, so the result has at least one entry here.
  auto lines = split_newlines("a\r\nb\n");
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b", ""}));
  EXPECT_EQ(split_newlines(""), (std::vector<std::string_view>{""}));
}

}  // namespace
}  // namespace lanyx_syntax
