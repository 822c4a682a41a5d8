/*
 * Reads a package manifest from TOML text into typed structs and checks the result against a
 * requested package. Parsing builds the whole TOML table first, then hands the known sections to
 * one reader each. The small read helpers check a value's type and throw on a mismatch, and parse
 * turns that into an error result, so readers need no error plumbing. Unknown keys at the top
 * level and in the package and template sections are collected instead of rejected. Validation is
 * a separate step that works on a parsed manifest.
 */
#include "lanyx_syntax/manifest.hpp"

#include <toml++/toml.h>

#include <sstream>

#include "lanyx_base/number_text.hpp"
#include "lanyx_utils/version.hpp"

namespace lanyx_syntax {
namespace {

// Reading stops at the first error, which travels as this exception inside
// this file only.
struct ReadError {
  std::string message;
};

// Describes the value that was found, for the first half of a type error. The dereferenced
// optionals cannot be empty, because each case has already established the type.
std::string unexpected_text(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string: {
      std::string out = "string \"";
      out += *n.value<std::string>();
      return out + "\"";
    }
    case toml::node_type::integer: return "integer `" + std::to_string(*n.value<int64_t>()) + "`";
    case toml::node_type::floating_point: {
      // Every digit, and a '.' whatever the process locale: the user's
      // locale must not change what a message says.
      std::string text = lanyx_base::format_double(*n.value<double>());
      // Digits alone would read like an integer, so "3" becomes "3.0". Text with an exponent, or a
      // word such as "inf", contains other characters and stays as it is.
      if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case toml::node_type::boolean: return std::string("boolean `") + (*n.value<bool>() ? "true" : "false") + "`";
    case toml::node_type::array: return "sequence";
    case toml::node_type::table: return "map";
    // Dates, times and combined date-times all share this wording.
    default: return "datetime";
  }
}

[[noreturn]] void invalid_type(const toml::node& n, std::string_view expected) {
  throw ReadError{"invalid type: " + unexpected_text(n) + ", expected " + std::string(expected)};
}

std::string read_string(const toml::node& n) {
  if (!n.is_string()) invalid_type(n, "a string");
  return *n.value<std::string>();
}

// An item of the wrong type is reported by read_string, so the message then says "a string" and
// not "a sequence".
std::vector<std::string> read_strings(const toml::node& n) {
  if (!n.is_array()) invalid_type(n, "a sequence");
  std::vector<std::string> out;
  for (const auto& item : *n.as_array()) out.push_back(read_string(item));
  return out;
}

// The reference points into the parsed document and is valid only while that table lives.
const toml::table& read_table(const toml::node& n, std::string_view expected) {
  if (!n.is_table()) invalid_type(n, expected);
  return *n.as_table();
}

// Bridges the two error styles: a failed Result becomes a ReadError, so version parsing can be
// used inline in the readers.
template <typename T>
T parsed(lanyx_base::Result<T, std::string> r) {
  if (!r.ok()) throw ReadError{std::move(r).error()};
  return std::move(r).value();
}

[[noreturn]] void missing(std::string_view field) {
  throw ReadError{"missing field `" + std::string(field) + "`"};
}

PackageInfo read_package(const toml::table& t) {
  PackageInfo info;
  // The flags record presence, because an empty string is a legal value and could not show that a
  // field was absent.
  bool has_name = false, has_version = false, has_entry = false;
  for (const auto& [key, value] : t) {
    std::string_view k = key.str();
    if (k == "name") { info.name = read_string(value); has_name = true; }
    else if (k == "version") { info.version = parsed(PackageVersion::from_str(read_string(value))); has_version = true; }
    else if (k == "entrypoint") { info.entrypoint = read_string(value); has_entry = true; }
    else if (k == "authors") info.authors = read_strings(value);
    else if (k == "license") info.license = read_string(value);
    else if (k == "description") info.description = read_string(value);
    else if (k == "homepage") info.homepage = read_string(value);
    else if (k == "repository") info.repository = read_string(value);
    else if (k == "keywords") info.keywords = read_strings(value);
    else if (k == "categories") info.categories = read_strings(value);
    else if (k == "disciplines") info.disciplines = read_strings(value);
    else if (k == "compiler") info.compiler = parsed(VersionBound::from_str(read_string(value)));
    else if (k == "exclude") info.exclude = read_strings(value);
    else info.unknown_fields.insert(std::string(k));
  }
  // These checks run after the loop, so a wrongly typed field is reported before a missing one.
  // Among missing fields the order is name, version, entrypoint.
  if (!has_name) missing("name");
  if (!has_version) missing("version");
  if (!has_entry) missing("entrypoint");
  return info;
}

// Follows the same scheme as read_package, with path and entrypoint required.
TemplateInfo read_template(const toml::table& t) {
  TemplateInfo info;
  bool has_path = false, has_entry = false;
  for (const auto& [key, value] : t) {
    std::string_view k = key.str();
    if (k == "path") { info.path = read_string(value); has_path = true; }
    else if (k == "entrypoint") { info.entrypoint = read_string(value); has_entry = true; }
    else if (k == "thumbnail") info.thumbnail = read_string(value);
    else info.unknown_fields.insert(std::string(k));
  }
  if (!has_path) missing("path");
  if (!has_entry) missing("entrypoint");
  return info;
}

// Each entry must itself be a table. It is stored as TOML text written out again from the parsed
// values, so comments and layout of the source are not preserved.
ToolInfo read_tool(const toml::table& t) {
  ToolInfo info;
  for (const auto& [key, value] : t) {
    const toml::table& section = read_table(value, "a map");
    std::ostringstream text;
    text << toml::toml_formatter(section);
    info.sections.emplace(std::string(key.str()), text.str());
  }
  return info;
}

}  // namespace

lanyx_base::Result<PackageManifest, std::string> PackageManifest::parse(std::string_view text) {
  try {
    // Syntax errors surface here, before any field is looked at.
    toml::table root = toml::parse(text);
    PackageManifest manifest;
    bool has_package = false;
    for (const auto& [key, value] : root) {
      std::string_view k = key.str();
      if (k == "package") {
        // The expected text ends up in the message, as in "invalid type: sequence, expected struct
        // PackageInfo".
        manifest.package = read_package(read_table(value, "struct PackageInfo"));
        has_package = true;
      } else if (k == "template") {
        manifest.template_ = read_template(read_table(value, "struct TemplateInfo"));
      } else if (k == "tool") {
        manifest.tool = read_tool(read_table(value, "struct ToolInfo"));
      } else {
        manifest.unknown_fields.insert(std::string(k));
      }
    }
    if (!has_package) missing("package");
    return manifest;
  } catch (const ReadError& e) {
    return lanyx_base::Unexpected<std::string>{e.message};
  } catch (const toml::parse_error& e) {
    return lanyx_base::Unexpected<std::string>{std::string(e.description())};
  }
}

// Reports only the first problem, in the order name, version, engine version. An absent compiler
// bound accepts every engine version.
lanyx_base::Result<void, std::string> PackageManifest::validate(const PackageSpec& spec) const {
  if (package.name != spec.name)
    return lanyx_base::Unexpected<std::string>{"package manifest contains mismatched name `" + package.name + "`"};
  if (package.version != spec.version)
    return lanyx_base::Unexpected<std::string>{"package manifest contains mismatched version " +
                                            package.version.to_string()};
  if (package.compiler) {
    auto engine = lanyx_utils::version::version();
    PackageVersion current{engine.major, engine.minor, engine.patch};
    if (!meets(current, *package.compiler))
      return lanyx_base::Unexpected<std::string>{"package requires Lanyx " + package.compiler->to_string() +
                                              " or newer (current version is " + current.to_string() + ")"};
  }
  return {};
}

}  // namespace lanyx_syntax
