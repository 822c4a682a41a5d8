// Types and the registry of the 39 built-in types.
//
// Each built-in type has one static record in constant data: its names, its
// documentation, an optional constructor and a lazily built scope of
// definitions. A `Type` is a handle to a record and compares by identity. The
// lazy parts are built once behind a one-time guard, from any thread.
#pragma once

#include <mutex>
#include <span>
#include <string_view>

#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::foundations {

struct NativeTypeRecord {
  constexpr NativeTypeRecord(std::string_view name_, std::string_view long_name_, std::string_view title_,
                             std::string_view docs_, std::string_view file_, std::string_view type_name_,
                             std::span<const std::string_view> keywords_ = {},
                             const NativeFuncData* (*constructor_)() = nullptr, void (*build_scope_)(Scope&) = nullptr)
      : name(name_), long_name(long_name_), title(title_), docs(docs_), file(file_), type_name(type_name_),
        keywords(keywords_), constructor(constructor_), build_scope(build_scope_) {}

  std::string_view name;
  std::string_view long_name;
  std::string_view title;
  std::string_view docs;
  std::string_view file;
  std::string_view type_name;
  std::span<const std::string_view> keywords;
  // The constructor's record, or nullptr; asked once.
  const NativeFuncData* (*constructor)() = nullptr;
  // Fills the scope of definitions; nullptr for an empty scope.
  void (*build_scope)(Scope&) = nullptr;

  const Scope& scope() const;

  mutable std::once_flag scope_once;
  mutable Scope* scope_cell = nullptr;
};

namespace types {
// In the order of the value kinds, then the types of boxed objects.
extern const NativeTypeRecord kNone, kAuto, kBool, kInt, kFloat, kLength, kAngle, kRatio, kRelative,
    kFraction, kColor, kGradient, kTiling, kSymbol, kVersion, kStr, kBytes, kLabel, kDatetime, kDecimal,
    kDuration, kContent, kStyles, kArray, kDict, kFunc, kArgs, kType, kModule, kDirection, kAlignment,
    kRegex, kSelector, kPath, kState, kCounter, kLocation, kSpot, kStroke;

// All 39 records in registry order.
std::span<const NativeTypeRecord* const> all();
// The type of values of a kind (not for `Kind::Dyn`).
Type of(Kind k);
}  // namespace types


}  // namespace lanyx_library::foundations
