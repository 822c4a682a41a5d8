/*
 * Keeps project paths as normalized text that starts with `/` and has no trailing slash except in
 * the root itself. Text from outside goes through `build`, which cuts it at slashes and applies
 * each piece to a growing path, so `.` and `..` are resolved on entry and stepping above the root
 * is an error. The accessors rely on that form: they search for the last slash and dot without
 * checking the shape again. The views they return point into the path object's own text.
 */
#include "lanyx_syntax/path.hpp"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "lanyx_syntax/chars.hpp"

namespace lanyx_syntax {

std::string_view message(PathError e) {
  return e == PathError::Escapes ? "path escapes project root" : "path contains backslash";
}
std::string_view debug_name(PathError e) {
  return e == PathError::Escapes ? "Escapes" : "Backslash";
}

std::string RealizeError::message() const {
  return "path contains invalid component `" + debug_quote(component) + "`";
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    Decoded d = decode_at(text, i);
    switch (d.c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (d.c < 0x20 || d.c == 0x7F || (d.c >= 0x80 && d.c < 0xA0)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(d.c));
          out += buf;
        } else {
          out.append(text.substr(i, d.len));
        }
    }
    i += d.len;
  }
  out += '"';
  return out;
}

namespace {

enum class Component { Root, Current, Parent, Normal };

// Applies one piece to `path`, which must be in normalized form on entry and is left so on
// success.
lanyx_base::Result<void, PathError> push_component(std::string& path, Component c,
                                                std::string_view segment) {
  switch (c) {
    case Component::Root: path = "/"; break;
    case Component::Current: break;
    case Component::Parent: {
      // The root has no parent, so from `/` the text `a/../../b` fails at its second `..`, before
      // `b` is looked at.
      if (path == "/") return lanyx_base::fail(PathError::Escapes);
      size_t slash = path.rfind('/');
      // Keeps the leading slash when the last segment goes: `/a/b` has its last slash at 2 and
      // shrinks to `/a`, while `/a` has it at 0 and shrinks to `/`.
      path.resize(slash == 0 ? 1 : slash);
      break;
    }
    case Component::Normal:
      if (path != "/") path += '/';
      path += segment;
      break;
  }
  return {};
}

}  // namespace

lanyx_base::Result<VirtualPath, PathError> VirtualPath::build(std::string path,
                                                           std::string_view text) {
  // Counts pieces, because an empty piece means the root only in first place.
  size_t index = 0;
  size_t start = 0;
  while (true) {
    size_t slash = text.find('/', start);
    std::string_view piece =
        text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    Component c;
    // A leading slash restarts at the root, so joining `/x` drops the base. Empty pieces from
    // `a//b`, a trailing slash or wholly empty text change nothing.
    if (piece.empty()) c = (index == 0 && !text.empty()) ? Component::Root : Component::Current;
    else if (piece == ".") c = Component::Current;
    else if (piece == "..") c = Component::Parent;
    else if (piece.find('\\') != std::string_view::npos) return lanyx_base::fail(PathError::Backslash);
    else c = Component::Normal;
    auto r = push_component(path, c, piece);
    if (!r.ok()) return lanyx_base::fail(r.error());
    if (slash == std::string_view::npos) break;
    start = slash + 1;
    index++;
  }
  return VirtualPath(std::move(path));
}

lanyx_base::Result<VirtualPath, PathError> VirtualPath::from_str(std::string_view text) {
  return build("/", text);
}

// The base is treated as a directory: `/a/b` joined with `../c` gives `/a/c`.
lanyx_base::Result<VirtualPath, PathError> VirtualPath::join(std::string_view text) const {
  return build(text_, text);
}

std::optional<VirtualPath> VirtualPath::parent() const {
  if (is_root()) return std::nullopt;
  size_t slash = text_.rfind('/');
  return VirtualPath(text_.substr(0, slash == 0 ? 1 : slash));
}

std::optional<std::string_view> VirtualPath::file_name() const {
  if (is_root()) return std::nullopt;
  return std::string_view(text_).substr(text_.rfind('/') + 1);
}

namespace {
struct StemExt {
  std::string_view stem;
  std::optional<std::string_view> ext;
};
// Splits at the last dot: `a.tar.gz` gives `a.tar` and `gz`. A name whose only dot comes first,
// such as `.config`, is all stem, and `a.` has an extension that is present but empty.
StemExt split_name(std::string_view f) {
  size_t dot = f.rfind('.');
  if (dot == std::string_view::npos) return {f, std::nullopt};
  std::string_view before = f.substr(0, dot);
  if (before.empty()) return {f, std::nullopt};
  return {before, f.substr(dot + 1)};
}
}  // namespace

std::optional<std::string_view> VirtualPath::file_stem() const {
  auto f = file_name();
  if (!f) return std::nullopt;
  return split_name(*f).stem;
}

std::optional<std::string_view> VirtualPath::extension() const {
  auto f = file_name();
  if (!f) return std::nullopt;
  return split_name(*f).ext;
}

// Replaces only the last extension, so `/b.tar.gz` with `x` becomes `/b.tar.x`. The root has no
// name to change and comes back as it is.
VirtualPath VirtualPath::with_extension(std::string_view ext) const {
  auto stem = file_stem();
  if (!stem) return *this;
  std::string name = std::string(*stem) + "." + std::string(ext);
  // A separator in the extension would break the one-segment name, so it throws.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    throw std::logic_error("extension is invalid");
  std::string out = parent()->text_;
  if (out != "/") out += '/';
  out += name;
  return VirtualPath(std::move(out));
}

std::string VirtualPath::relative_from(const VirtualPath& base) const {
  // Starts at 1 to skip the leading slash; the root therefore yields no segments.
  auto segments = [](const std::string& p) {
    std::vector<std::string_view> out;
    std::string_view s(p);
    size_t start = 1;
    while (start < s.size()) {
      size_t slash = s.find('/', start);
      if (slash == std::string_view::npos) slash = s.size();
      out.push_back(s.substr(start, slash - start));
      start = slash + 1;
    }
    return out;
  };
  auto a = segments(text_);
  auto b = segments(base.text_);
  std::vector<std::string_view> comps;
  size_t i = 0, j = 0;
  while (true) {
    bool ha = i < a.size(), hb = j < b.size();
    if (!ha && !hb) break;
    if (ha && !hb) {
      for (; i < a.size(); i++) comps.push_back(a[i]);
      break;
    }
    if (!ha && hb) {
      comps.push_back("..");
      j++;
      continue;
    }
    if (comps.empty() && a[i] == b[j]) {
      i++;
      j++;
      continue;
    }
    // At the first difference, climb out of what is left of the base, then descend: `/a/b/c` from
    // `/a/d` gives `../b/c`. Equal paths give an empty string.
    for (; j < b.size(); j++) comps.push_back("..");
    for (; i < a.size(); i++) comps.push_back(a[i]);
    break;
  }
  std::string out;
  for (size_t k = 0; k < comps.size(); k++) {
    if (k) out += '/';
    out += comps[k];
  }
  return out;
}

std::string RootedPath::debug() const {
  if (auto* spec = package()) return spec->to_string() + path.debug();
  return path.debug();
}

}  // namespace lanyx_syntax
