// Package manifests (`lanyx.toml`): reading the TOML schema into a record
// and checking it against the package specification that was imported.
// Reading fails with the first error; unlisted keys are accepted and their
// names recorded. Plain values; the TOML reader stays inside the library.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_syntax/package.hpp"

namespace lanyx_syntax {

struct PackageInfo {
  std::string name;
  PackageVersion version;
  std::string entrypoint;
  std::vector<std::string> authors;
  std::optional<std::string> license;
  std::optional<std::string> description;
  std::optional<std::string> homepage;
  std::optional<std::string> repository;
  std::vector<std::string> keywords;
  std::vector<std::string> categories;
  std::vector<std::string> disciplines;
  std::optional<VersionBound> compiler;
  std::vector<std::string> exclude;
  std::set<std::string> unknown_fields;
};

struct TemplateInfo {
  std::string path;
  std::string entrypoint;
  std::optional<std::string> thumbnail;
  std::set<std::string> unknown_fields;
};

// Each `[tool.<name>]` table, kept as its TOML text, ordered by name.
struct ToolInfo {
  std::map<std::string, std::string> sections;
};

struct PackageManifest {
  PackageInfo package;
  std::optional<TemplateInfo> template_;
  ToolInfo tool;
  std::set<std::string> unknown_fields;

  // Reads the text of a `lanyx.toml`; the error is the reader's message.
  static lanyx_base::Result<PackageManifest, std::string> parse(std::string_view toml);
  // Checks name, version and the minimum engine version against `spec`.
  lanyx_base::Result<void, std::string> validate(const PackageSpec& spec) const;
};

}  // namespace lanyx_syntax
