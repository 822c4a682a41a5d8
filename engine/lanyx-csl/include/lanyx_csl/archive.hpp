// The archive of 80 built-in styles, in a fixed order, with their names
// (full name first, then aliases) and titles. Styles are parsed once, on first
// use, under a once-guard, and then only read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lanyx_csl/style.hpp"

namespace lanyx_csl {

class BuiltinStyle {
 public:
  static constexpr size_t kCount = 80;
  static std::span<const BuiltinStyle> all();
  static std::optional<BuiltinStyle> by_name(std::string_view name);

  size_t index() const { return index_; }
  std::span<const std::string_view> names() const;
  const std::string& title() const;
  const Style& style() const;
  // The bytes of the embedded file.
  std::string_view text() const;
  // The file the style was embedded from, for the record.
  std::string_view file_name() const;

  bool operator==(const BuiltinStyle&) const = default;
  explicit constexpr BuiltinStyle(size_t index) : index_(index) {}

 private:
  size_t index_;
};

}  // namespace lanyx_csl
