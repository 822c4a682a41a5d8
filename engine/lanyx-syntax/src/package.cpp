/*
 * Parses package versions, version bounds and full specifications such as `@ns/name:1.2.3`, prints
 * them back, and tests a version against a bound. Text is cut at the dots and each piece goes
 * through one strict number parser; a specification peels off namespace and name, then hands the
 * rest to the version parser. Failures come back as message strings, and the order of the checks
 * decides which one is seen when several pieces are bad.
 */
#include "lanyx_syntax/package.hpp"

#include <vector>

#include "lanyx_syntax/chars.hpp"

namespace lanyx_syntax {
namespace {
lanyx_base::Unexpected<std::string> fail_msg(std::string m) { return {std::move(m)}; }
}  // namespace
namespace {

// Keeps empty pieces and returns at least one: `1..2` gives `1`, an empty piece and `2`, and empty
// text gives one empty piece. The views point into text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Digits only, after one optional leading "+"; at most 2^32 - 1.
std::optional<uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // Checking after each digit keeps v below 2^32 before the next multiplication, so the 64-bit
    // value cannot wrap however long the input is.
    if (v > 0xFFFF'FFFF) return std::nullopt;
  }
  return uint32_t(v);
}

constexpr const char* kComponents[] = {"major", "minor", "patch"};

}  // namespace

lanyx_base::Result<PackageVersion, std::string> PackageVersion::from_str(std::string_view text) {
  auto parts = split_dots(text);
  uint32_t values[3] = {0, 0, 0};
  for (size_t i = 0; i < 3; i++) {
    // An absent and an empty component get the same message: `1.2` lacks its patch and `1..3` its
    // minor.
    if (i >= parts.size() || parts[i].empty())
      return fail_msg(std::string("version number is missing ") + kComponents[i] + " version");
    auto v = parse_u32(parts[i]);
    if (!v)
      return fail_msg("`" + std::string(parts[i]) + "` is not a valid " + kComponents[i] +
                           " version");
    values[i] = *v;
  }
  if (parts.size() > 3)
    return fail_msg("version number has unexpected fourth component: `" +
                         std::string(parts[3]) + "`");
  return PackageVersion{values[0], values[1], values[2]};
}

std::string PackageVersion::to_string() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Absent trailing components stay unset rather than zero, so to_string() gives `1.2` back and not
// `1.2.0`. A component that is present but empty is an error: `1.` fails on its minor.
lanyx_base::Result<VersionBound, std::string> VersionBound::from_str(std::string_view text) {
  auto parts = split_dots(text);
  std::optional<uint32_t> values[3];
  for (size_t i = 0; i < 3 && i < parts.size(); i++) {
    auto v = parse_u32(parts[i]);
    if (!v)
      return fail_msg("`" + std::string(parts[i]) + "` is not a valid " + kComponents[i] +
                           " version bound");
    values[i] = v;
  }
  if (!values[0]) return fail_msg(std::string("version bound is missing major version"));
  if (parts.size() > 3)
    return fail_msg("version bound has unexpected fourth component: `" +
                         std::string(parts[3]) + "`");
  return VersionBound{*values[0], values[1], values[2]};
}

std::string VersionBound::to_string() const {
  std::string out = std::to_string(major);
  if (minor) out += "." + std::to_string(*minor);
  if (patch) out += "." + std::to_string(*patch);
  return out;
}

// Lower-bound test, decided at the first component that differs: 2.0.0 meets `1.5` on the major
// alone, and 1.4.9 fails it on the minor. Reaching an unset component means the earlier ones were
// equal, which is enough.
bool meets(const PackageVersion& v, const VersionBound& b) {
  if (v.major != b.major) return v.major > b.major;
  if (!b.minor) return true;
  if (v.minor != *b.minor) return v.minor > *b.minor;
  if (!b.patch) return true;
  return v.patch >= *b.patch;
}

lanyx_base::Result<PackageSpec, std::string> PackageSpec::from_str(std::string_view text) {
  if (text.empty() || text[0] != '@')
    return fail_msg(std::string("package specification must start with '@'"));
  std::string_view rest = text.substr(1);
  size_t slash = rest.find('/');
  // Without a slash this takes everything, so `@ns` passes as a namespace and fails below for its
  // missing name.
  std::string_view ns = rest.substr(0, slash);
  if (ns.empty()) return fail_msg(std::string("package specification is missing namespace"));
  if (!is_ident(ns))
    return fail_msg("`" + std::string(ns) + "` is not a valid package namespace");
  std::string_view name;
  std::string_view after;
  bool has_colon = false;
  if (slash != std::string_view::npos) {
    std::string_view tail = rest.substr(slash + 1);
    size_t colon = tail.find(':');
    name = tail.substr(0, colon);
    if (colon != std::string_view::npos) {
      has_colon = true;
      after = tail.substr(colon + 1);
    }
  }
  if (name.empty()) return fail_msg(std::string("package specification is missing name"));
  if (!is_ident(name)) return fail_msg("`" + std::string(name) + "` is not a valid package name");
  if (!has_colon || after.empty())
    return fail_msg(std::string("package specification is missing version"));
  auto version = PackageVersion::from_str(after);
  if (!version.ok()) return fail_msg(std::move(version).error());
  return PackageSpec{std::string(ns), std::string(name), *version};
}

std::string PackageSpec::to_string() const {
  return "@" + namespace_ + "/" + name + ":" + version.to_string();
}

}  // namespace lanyx_syntax
