// Rooted and virtual paths: how the engine names files without ever seeing
// the real file system. A `VirtualPath` is absolute and normalised ("/a/b");
// a `RootedPath` pairs it with its root (the project, or a package). Rooted
// paths are the keys file ids are interned for. Plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lanyx_base/result.hpp"
#include "lanyx_syntax/package.hpp"

namespace lanyx_syntax {

enum class PathError : uint8_t { Escapes = 0, Backslash = 1 };
std::string_view message(PathError e);     // "path escapes project root", ...
std::string_view debug_name(PathError e);  // "Escapes", "Backslash"

// A path component that cannot become a component of a real path.
struct RealizeError {
  std::string component;
  // "path contains invalid component `\"...\"`"
  std::string message() const;
};

// The text as a quoted, escaped string literal (the debug form of a text).
std::string debug_quote(std::string_view text);

class VirtualPath {
 public:
  VirtualPath() : text_("/") {}
  // The path a text denotes, resolved from the root.
  static lanyx_base::Result<VirtualPath, PathError> from_str(std::string_view text);
  // `text` resolved against this path taken as a directory.
  lanyx_base::Result<VirtualPath, PathError> join(std::string_view text) const;

  const std::string& as_str() const { return text_; }
  bool is_root() const { return text_ == "/"; }
  std::optional<VirtualPath> parent() const;
  std::optional<std::string_view> file_name() const;
  std::optional<std::string_view> file_stem() const;
  std::optional<std::string_view> extension() const;
  // The file name replaced by stem + "." + extension; the root is unchanged.
  // An extension holding "/" or a backslash is a programming error.
  VirtualPath with_extension(std::string_view extension) const;
  // The relative text that leads from the directory `base` to this path.
  std::string relative_from(const VirtualPath& base) const;
  std::string debug() const { return debug_quote(text_); }

  friend bool operator==(const VirtualPath&, const VirtualPath&) = default;
  template <typename H>
  void hash_into(H& h) const { h.write_str(text_); }

 private:
  explicit VirtualPath(std::string text) : text_(std::move(text)) {}
  static lanyx_base::Result<VirtualPath, PathError> build(std::string start, std::string_view text);
  std::string text_;
};

// The stable hash of an optional virtual path: a machine word 0 or 1, then
// the text for a path.
template <typename H>
void hash_optional_path(H& h, const std::optional<VirtualPath>& p) {
  h.write_u64(p ? 1 : 0);
  if (p) p->hash_into(h);
}

struct ProjectRoot {
  friend bool operator==(const ProjectRoot&, const ProjectRoot&) = default;
};
using PathRoot = std::variant<ProjectRoot, PackageSpec>;

struct RootedPath {
  PathRoot root;
  VirtualPath path;

  RootedPath() = default;
  RootedPath(PathRoot r, VirtualPath p) : root(std::move(r)), path(std::move(p)) {}
  const PackageSpec* package() const { return std::get_if<PackageSpec>(&root); }
  // The path's debug text, after the package specification for packages.
  std::string debug() const;
  friend bool operator==(const RootedPath&, const RootedPath&) = default;

  template <typename H>
  void hash_into(H& h) const {
    h.write_u64(root.index());
    if (auto* spec = package()) spec->hash_into(h);
    path.hash_into(h);
  }
};

}  // namespace lanyx_syntax
