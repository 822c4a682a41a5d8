/*
 * Wraps a rooted path as a dynamic value and turns strings into rooted paths. A string is joined
 * to the directory of the file it appears in and keeps that file's root, so it stays within the
 * same project or package, while a path value is already resolved and passes through unchanged.
 * The casts accept either form from user values, and the constructor at the end runs the same
 * resolution and reports failures at the argument's span. Bundle paths are separate: they start
 * from an empty root instead of a file and must name at least one component.
 */
#include "lanyx_library/foundations/path.hpp"

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

namespace {

constexpr uint64_t kPathTypeTag = 0x50617468;  // a per-type word for the hash

class PathObject final : public Bounds {
 public:
  explicit PathObject(RootedPath p) : path_(std::move(p)) {}
  const RootedPath& path() const { return path_; }

  std::string debug() const override { return "Path(" + rooted_debug(path_) + ")"; }
  Str repr() const override { return Str("path(" + repr_str(path_.path.as_str()) + ")"); }
  // The address of `kIdentity` marks the type, and its value is not used. The check here and in
  // `as_path` has to come before the `static_cast`, which verifies nothing itself.
  const void* type_identity() const override { return &kIdentity; }
  bool dyn_eq(const Bounds& other) const override {
    return other.type_identity() == &kIdentity && static_cast<const PathObject&>(other).path_ == path_;
  }
  Type dyn_ty() const override { return Type(&types::kPath); }
  void dyn_hash(DynSink& h) const override {
    // The tag goes in first, so the path's own hash input is preceded by a word for its type.
    // Equality compares `path_` and the hash is fed from it too, so equal paths feed equal input.
    h.write_u64(kPathTypeTag);
    PathOrStr{path_}.hash_into(h);
  }

  // A package file's spec directly followed by its path; a project file's path.
  static std::string rooted_debug(const RootedPath& p) {
    if (const auto* spec = std::get_if<lanyx_syntax::PackageSpec>(&p.root)) return spec->to_string() + p.path.debug();
    return p.path.debug();
  }

  static inline const char kIdentity = 0;

 private:
  RootedPath path_;
};

bool is_package(const RootedPath& p) { return std::holds_alternative<lanyx_syntax::PackageSpec>(p.root); }

std::string with_forward_slashes(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace

Value path_value(RootedPath path) { return Value::dyn(Arc<Bounds>(Arc<PathObject>::make(std::move(path)))); }

// Returns null for anything but a path value. The pointer refers into the object held by `v`, so
// it must not be kept after that object is gone; the casts below copy the path out.
const RootedPath* as_path(const Value& v) {
  if (!v.is(Kind::Dyn) || v.as_dyn()->type_identity() != &PathObject::kIdentity) return nullptr;
  return &static_cast<const PathObject&>(*v.as_dyn()).path();
}

// A path value ignores `within`. For a string "b.png" in a file at `chapters/a`, the base is
// `chapters` and the result is `chapters/b.png` under the same root.
HintedResult<RootedPath> PathOrStr::resolve(FileId within) const {
  if (is_path()) return path();
  const RootedPath& file = within.path();
  // A file path without a parent falls back to the empty path, which is the root.
  VirtualPath base = file.path.parent().value_or(VirtualPath());
  auto joined = base.join(str().view());
  if (joined) return RootedPath(file.root, std::move(*joined));
  std::string_view root = is_package(file) ? "package" : "project";
  if (joined.error() == lanyx_syntax::PathError::Backslash) {
    HintedString e("path must not contain a backslash");
    // The corrected spelling, such as `img/b.png` for `img\b.png`, is only a suggestion; the path
    // itself is still rejected.
    e.with_hint("use forward slashes instead: `" + repr_str(with_forward_slashes(str().view())) + "`");
    e.with_hint("in earlier Lanyx versions, backslashes indicated path separators on Windows");
    e.with_hint("this behavior is no longer supported as it is not portable");
    return e;
  }
  HintedString e("path `" + repr_str(str().view()) + "` would escape the " + std::string(root) + " root");
  e.with_hint("cannot access files outside of the " + std::string(root) + " sandbox");
  // Offered only for project files, since the message for a package concerns the package's own
  // root.
  if (!is_package(file)) e.with_hint("you can adjust the project root with the `--root` argument");
  return e;
}

// The missing file is checked first, so even an already resolved path value fails without one.
HintedResult<RootedPath> PathOrStr::resolve_if_some(std::optional<FileId> within) const {
  if (!within) return HintedString("cannot access file system from here");
  return resolve(*within);
}

Value PathOrStr::into_value() const { return is_path() ? path_value(path()) : Value::str(str()); }

std::string PathOrStr::debug() const {
  if (is_path()) return "Path(" + PathObject::rooted_debug(path()) + ")";
  return "Str(" + repr_str(str().view()) + ")";
}

CastInfo Cast<PathOrStr>::input() { return CastInfo::type(types::kPath) + CastInfo::type(types::kStr); }
bool Cast<PathOrStr>::castable(const Value& v) {
  // Symbols are accepted as well and are read as their text in `from_value`, though `input` lists
  // only paths and strings.
  return as_path(v) || v.is(Kind::Str) || v.is(Kind::Symbol);
}
HintedResult<PathOrStr> Cast<PathOrStr>::from_value(Value v) {
  if (const RootedPath* p = as_path(v)) return PathOrStr{*p};
  if (v.is(Kind::Str)) return PathOrStr{v.as_str()};
  if (v.is(Kind::Symbol)) return PathOrStr{v.as_symbol().get()};
  return input().error(v);
}

CastInfo Cast<RootedPath>::input() { return CastInfo::type(types::kPath); }
bool Cast<RootedPath>::castable(const Value& v) { return as_path(v) != nullptr; }
HintedResult<RootedPath> Cast<RootedPath>::from_value(Value v) {
  if (const RootedPath* p = as_path(v)) return *p;
  return input().error(v);
}

// Refuses a path that is the root itself, which has no component to name a file. `parse` ends here
// too, so text that joins to the root gets this error.
HintedResult<BundlePath> BundlePath::make(VirtualPath path) {
  if (path.is_root()) return HintedString("path must have at least one component");
  return BundlePath{std::move(path)};
}

HintedResult<BundlePath> BundlePath::parse(std::string_view s) {
  // Joining onto an empty path makes the bundle root the base, so the result does not depend on
  // which file holds the string.
  auto parsed = VirtualPath().join(s);
  if (!parsed) {
    if (parsed.error() == lanyx_syntax::PathError::Backslash) {
      HintedString e("path must not contain a backslash");
      e.with_hint("use forward slashes instead: `" + repr_str(with_forward_slashes(s)) + "`");
      return e;
    }
    return HintedString("path `" + repr_str(s) + "` would escape the bundle root");
  }
  return make(std::move(*parsed));
}

std::string BundlePath::debug() const { return "BundlePath(" + path.debug() + ")"; }

CastInfo Cast<BundlePath>::input() { return CastInfo::type(types::kStr); }
bool Cast<BundlePath>::castable(const Value& v) { return v.is(Kind::Str) || v.is(Kind::Symbol); }
HintedResult<BundlePath> Cast<BundlePath>::from_value(Value v) {
  if (v.is(Kind::Str)) return BundlePath::parse(v.as_str().view());
  if (v.is(Kind::Symbol)) return BundlePath::parse(v.as_symbol().get().view());
  return input().error(v);
}

namespace {

diag::SourceResult<Value> construct(lanyx_syntax::Spanned<PathOrStr> path) {
  // The span supplies the file that the string is resolved against, so the same text can give
  // different paths in different files. A span without a file yields the file system error.
  auto resolved = path.v.resolve_if_some(path.span.id());
  if (!resolved) return diag::at(path.span, resolved.error());
  return path_value(std::move(*resolved));
}

constexpr NativeParam kPathParams[] = {
    native::required("path", "A path string or a `path` value."),
};

}  // namespace

LANYX_NATIVE(kPathConstructor, construct, kPathParams, .file = "foundations/path", .name = "path", .title = "Construct",
             .docs = "Resolves a path string against the file it is written in.", .qualified_name = "path");

const NativeFuncData* path_constructor() { return &kPathConstructor; }

}  // namespace lanyx_library::foundations
