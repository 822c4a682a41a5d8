/*
 * Checks how path strings and already resolved paths become rooted paths under project, package
 * and bundle roots. A relative string starts at the folder of the file using it, one with a
 * leading slash at that file's root, while a resolved path keeps the root it has. Failures are
 * compared as message plus hints in one text, so a lost or reordered hint fails as well.
 */
#include "lanyx_library/foundations/path.hpp"

#include <gtest/gtest.h>

#include "lanyx_utils/hash.hpp"
#include "support.hpp"

namespace lanyx_library::foundations {
namespace {

using namespace testing;
using lanyx_syntax::PackageSpec;
using lanyx_syntax::ProjectRoot;

// Both results are dereferenced unchecked, so pass only valid virtual paths.
FileId project_file(std::string_view p) { return *FileId::make(RootedPath(ProjectRoot{}, *VirtualPath::from_str(p))); }
FileId package_file(std::string_view p) {
  return *FileId::make(RootedPath(*PackageSpec::from_str("@preview/pkg:1.2.3"), *VirtualPath::from_str(p)));
}

// The resolved virtual path, or the message and hints joined by " | ".
std::string resolved(std::string_view s, FileId within) {
  auto r = PathOrStr{Str(s)}.resolve(within);
  // The text leaves out the root, so a package path and a project path can look alike here; the
  // root needs its own check.
  if (r) return r->path.as_str();
  std::string out = r.error().message();
  for (const auto& h : r.error().hints()) out += " | " + h;
  return out;
}

TEST(PathResolve, RelativeRootedAndRefused) {
  // Two depths are needed: from /chapters/one.lnx the first ".." reaches the root and is allowed,
  // the second would leave it and is refused.
  FileId main = project_file("/main.lnx"), one = project_file("/chapters/one.lnx");
  // Only the project case hints at `--root`, since that argument does not move a package root.
  // Doubled and trailing slashes vanish.
  const std::tuple<std::string_view, FileId, std::string_view> cases[] = {
      {"data.json", main, "/data.json"},
      {"./data.json", main, "/data.json"},
      {"/data.json", main, "/data.json"},
      {"../img/a.png", one, "/img/a.png"},
      {"/img/a.png", one, "/img/a.png"},
      {"img//a.png/", one, "/chapters/img/a.png"},
      {"", one, "/chapters"},
      {"../../secret.txt", one,
       "path `\"../../secret.txt\"` would escape the project root | cannot access files outside of the project sandbox | "
       "you can adjust the project root with the `--root` argument"},
      {"../x", package_file("/lib.lnx"),
       "path `\"../x\"` would escape the package root | cannot access files outside of the package sandbox"},
      {"a\\b.png", main,
       "path must not contain a backslash | use forward slashes instead: `\"a/b.png\"` | in earlier Lanyx versions, "
       "backslashes indicated path separators on Windows | this behavior is no longer supported as it is not portable"},
  };
  for (const auto& [s, within, want] : cases) EXPECT_EQ(resolved(s, within), want) << s;
  // A package file resolves into its package.
  auto in_package = PathOrStr{Str("data.json")}.resolve(package_file("/lib.lnx"));
  EXPECT_TRUE(std::holds_alternative<PackageSpec>(in_package->root));
  // The string itself would resolve; the error comes from having no file to resolve it against.
  EXPECT_EQ(PathOrStr{Str("x")}.resolve_if_some(std::nullopt).error().message(), "cannot access file system from here");
}

TEST(PathValue, ResolvedOnceAndShownByItsVirtualPath) {
  RootedPath made = *PathOrStr{Str("x.json")}.resolve(project_file("/main.lnx"));
  Value v = path_value(made);
  EXPECT_EQ(v.repr().view(), "path(\"/x.json\")");
  EXPECT_EQ(v.ty().name(), "path");
  // Handed to a package file, it keeps its project root.
  auto passed = Cast<PathOrStr>::from_value(v)->resolve(package_file("/lib.lnx"));
  // Compares root and path, so taking the package's root would fail here.
  EXPECT_TRUE(*passed == made);
  EXPECT_TRUE(v == path_value(made));
  EXPECT_FALSE(v == path_value(*PathOrStr{Str("y.json")}.resolve(project_file("/main.lnx"))));
  EXPECT_EQ(Cast<PathOrStr>::from_value(I(1)).error().message(), "expected path or string, found integer");
  EXPECT_EQ(Cast<RootedPath>::from_value(S("x")).error().message(), "expected path, found string");
  // A string and a path with the same text hash differently.
  auto digest = [](const PathOrStr& p) {
    lanyx_utils::hash::StableHasher h;
    p.hash_into(h);
    return h.finish128();
  };
  // The two must not share a hash: the string depends on the file that resolves it, the path no
  // longer does.
  EXPECT_NE(digest(PathOrStr{Str("/x.json")}), digest(PathOrStr{made}));
}

TEST(BundlePath, ParsedFromTheBundleRoot) {
  auto parsed = [](std::string_view s) {
    auto r = BundlePath::parse(s);
    if (r) return r->path.as_str();
    std::string out = r.error().message();
    for (const auto& h : r.error().hints()) out += " | " + h;
    return out;
  };
  EXPECT_EQ(parsed("a/b.html"), "/a/b.html");
  EXPECT_EQ(parsed("/a/b.html"), "/a/b.html");
  // "a/.." enters a folder and leaves it again, so like "/" it ends at the root and names no file.
  for (std::string_view root : {"", "/", ".", "a/.."}) EXPECT_EQ(parsed(root), "path must have at least one component");
  // No hints follow here, unlike an escape from a project or package.
  EXPECT_EQ(parsed("../x.html"), "path `\"../x.html\"` would escape the bundle root");
  EXPECT_EQ(parsed("a\\b"), "path must not contain a backslash | use forward slashes instead: `\"a/b\"`");
}

}  // namespace
}  // namespace lanyx_library::foundations
