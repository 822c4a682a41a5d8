// Paths that scripts give: a string as written, or a `path` value that was
// resolved once, in the file that made it, and is passed on unchanged.
//
// A string resolves against the file it is written in: a relative one against
// that file's directory, one with a leading slash against the file's project
// or package root. No path leaves its root, and a backslash is refused. The
// `path` type holds one rooted path; its repr shows the virtual path only.
// Bundle paths name output files inside a bundle. All of these are plain
// values; nothing here reads a file.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_syntax/file_id.hpp"
#include "lanyx_syntax/path.hpp"

namespace lanyx_library::foundations {

using lanyx_syntax::FileId;
using lanyx_syntax::RootedPath;
using lanyx_syntax::VirtualPath;

// A `path` value.
Value path_value(RootedPath path);
// The rooted path of a `path` value, or nullptr for any other value.
const RootedPath* as_path(const Value& v);

// A path argument before resolution.
struct PathOrStr {
  std::variant<RootedPath, Str> v;

  bool is_path() const { return v.index() == 0; }
  const RootedPath& path() const { return std::get<0>(v); }
  const Str& str() const { return std::get<1>(v); }

  // Resolved against the file `within` (the path value unchanged).
  HintedResult<RootedPath> resolve(FileId within) const;
  // As `resolve`; a missing file (a detached span) cannot reach files.
  HintedResult<RootedPath> resolve_if_some(std::optional<FileId> within) const;

  Value into_value() const;
  // "Path(...)" or "Str(...)".
  std::string debug() const;
  friend bool operator==(const PathOrStr&, const PathOrStr&) = default;

  // Variant index, then the string or the root and the virtual path.
  template <class H>
  void hash_into(H& h) const {
    h.write_isize(int64_t(v.index()));
    if (!is_path()) {
      h.write_str(str().view());
      return;
    }
    const RootedPath& p = path();
    h.write_isize(int64_t(p.root.index()));
    if (const auto* spec = std::get_if<lanyx_syntax::PackageSpec>(&p.root)) spec->hash_into(h);
    p.path.hash_into(h);
  }
};

LANYX_DECLARE_CAST(PathOrStr);
LANYX_DECLARE_CAST(RootedPath);

// The path of an output file inside a bundle: at least one segment.
struct BundlePath {
  VirtualPath path;

  static HintedResult<BundlePath> make(VirtualPath path);
  static HintedResult<BundlePath> parse(std::string_view s);
  // "BundlePath(\"/a/b.html\")".
  std::string debug() const;
  friend bool operator==(const BundlePath&, const BundlePath&) = default;
};

LANYX_DECLARE_CAST(BundlePath);

}  // namespace lanyx_library::foundations
