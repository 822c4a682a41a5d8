// Shared attribute checks for the style and locale parsers.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "style_ast.hpp"
#include "xml.hpp"

namespace lanyx_csl::detail {

struct ParseFail {
  ParseError error;
};

[[noreturn]] void fail_at(const XmlNode& node, std::string message);

// Refuses any attribute of `node` that is in none of the lists.
void check_attrs(const XmlNode& node, std::initializer_list<std::initializer_list<std::string_view>> allowed);
// The value of a required attribute.
const std::string& required(const XmlNode& node, std::string_view key);
// The value of an attribute that must be one of `values`, if present.
std::optional<std::string> one_of(const XmlNode& node, std::string_view key,
                                  std::initializer_list<std::string_view> values);
std::optional<bool> boolean_attr(const XmlNode& node, std::string_view key);
std::optional<int> int_attr(const XmlNode& node, std::string_view key);

extern const std::initializer_list<std::string_view> kFormattingAttrs;
extern const std::initializer_list<std::string_view> kAffixAttrs;
extern const std::initializer_list<std::string_view> kNameOptionAttrs;

void read_common(const XmlNode& node, Common& out);
void read_formatting(const XmlNode& node, FormatSpec& out);
TextCase read_text_case(const XmlNode& node);
void read_name_options(const XmlNode& node, NameOptions& out);
void read_date_part(const XmlNode& node, DatePartSpec& out, bool in_locale);

}  // namespace lanyx_csl::detail
