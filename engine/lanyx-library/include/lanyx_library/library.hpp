// The standard library value and its builder.
//
// A `Library` is what a script starts with: the global module (every binding
// of the global scope), the math module, the default styles (empty when
// built), the native show-rule map, the `std` binding (the global module as a
// value), the enabled features, and the routines table it was built with. It
// is built once per transcript, never changed afterwards, shared read-only
// between threads and always used inside a `LazyHash`, whose cached hash is
// what memoisation sees of it. The routines reference does not enter the
// hash.
//
// `LibraryBuilder` binds the groups of the global scope in their documented
// order, each under its documentation category; see library.cpp for the order
// and the place where each group is bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "lanyx_library/foundations/module.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/styles.hpp"
#include "lanyx_utils/bitset.hpp"
#include "lanyx_utils/hash.hpp"

namespace lanyx_library {

struct Routines;

namespace foundations {
class NativeRuleMap;
struct SymbolEntry;
}

// Library features, by number: bit n of the inline word for n below 64, the
// growable set (holding n - 64) above.
class Features {
 public:
  static constexpr size_t kHtml = 0;         // the `html` module
  static constexpr size_t kAsset = 1;        // the model's `asset`
  static constexpr size_t kA11yExtras = 2;   // the `pdf` module's accessibility extras

  void set(size_t feature);
  bool has(size_t feature) const;
  uint64_t inline_word() const { return word_; }
  const lanyx_utils::bitset::BitSet& more() const { return more_; }

  template <class H>
  void hash_into(H& h) const {
    h.write_u64(word_);
    auto words = more_.words();
    h.write_usize(words.size());
    for (uint64_t w : words) h.write_u64(w);
  }

 private:
  uint64_t word_ = 0;
  lanyx_utils::bitset::BitSet more_;
};

struct Library {
  Library(foundations::Module global, foundations::Module math, foundations::Binding std_binding,
          const Routines* routines = nullptr);

  foundations::Module global;
  foundations::Module math;
  foundations::Styles styles;
  std::shared_ptr<const foundations::NativeRuleMap> rules;
  foundations::Binding std;
  Features features;
  // Not hashed: the table the library reaches evaluation, realization and
  // layout through.
  const Routines* routines = nullptr;

  // Global module, math module, styles, native rules, `std`, features.
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};

// Binds every entry of a symbol-table module in the scope under its own
// name (with the entry's deprecation note); the math module uses it too.
void extend_scope_from_symbol_module(foundations::Scope& scope,
                                     std::span<const foundations::SymbolEntry> entries);

class LibraryBuilder {
 public:
  explicit LibraryBuilder(const Routines& routines) : routines_(&routines) {}
  LibraryBuilder& with_features(Features f) {
    features_ = std::move(f);
    return *this;
  }
  LibraryBuilder& with_inputs(foundations::Dict inputs);

  Library build();

 private:
  const Routines* routines_;
  Features features_;
  std::optional<foundations::Value> inputs_;  // a dictionary
};

// A library as the world hands it out.
using LazyLibrary = lanyx_utils::hash::LazyHash<Library>;

}  // namespace lanyx_library
