// Package specifications (@namespace/name:1.2.3), package versions and
// minimum-version bounds: parsing with the user-facing messages, text forms,
// hashing and the "at least" comparison. Plain values.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lanyx_base/result.hpp"

namespace lanyx_syntax {

struct PackageVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t patch = 0;

  static lanyx_base::Result<PackageVersion, std::string> from_str(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const PackageVersion&, const PackageVersion&) = default;
  friend auto operator<=>(const PackageVersion&, const PackageVersion&) = default;

  template <typename H>
  void hash_into(H& h) const {
    h.write_u32(major);
    h.write_u32(minor);
    h.write_u32(patch);
  }
};

// One to three components; a patch only ever with a minor.
struct VersionBound {
  uint32_t major = 0;
  std::optional<uint32_t> minor;
  std::optional<uint32_t> patch;

  static lanyx_base::Result<VersionBound, std::string> from_str(std::string_view text);
  std::string to_string() const;
  friend bool operator==(const VersionBound&, const VersionBound&) = default;
};

// Whether `v` is at least `bound`, ignoring the components the bound lacks.
bool meets(const PackageVersion& v, const VersionBound& bound);

struct PackageSpec {
  std::string namespace_;
  std::string name;
  PackageVersion version;

  static lanyx_base::Result<PackageSpec, std::string> from_str(std::string_view text);
  // "@namespace/name:1.2.3" (display and debug text alike).
  std::string to_string() const;
  friend bool operator==(const PackageSpec&, const PackageSpec&) = default;

  template <typename H>
  void hash_into(H& h) const {
    h.write_str(namespace_);
    h.write_str(name);
    version.hash_into(h);
  }
};

}  // namespace lanyx_syntax
