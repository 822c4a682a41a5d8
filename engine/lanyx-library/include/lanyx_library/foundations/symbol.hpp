// `Symbol`: one grapheme cluster that may come in named variants.
//
// A symbol is a static text, a static list of variants from the symbol
// table, or a shared record of a variant list with the modifiers applied so
// far (`sym.arrow.r.long`). Whenever it is shown, the variant with the fewest
// modifiers among those holding every applied one is used, the earliest of
// equals. Static symbols copy freely; a modified record is shared through an
// atomic count and never changed while shared.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/shared.hpp"
#include "lanyx_syntax/span.hpp"
#include "lanyx_utils/str.hpp"

namespace lanyx_library::foundations {

using lanyx_utils::Str;

// A variant of the symbol table: dot-joined modifiers ("" is the empty set),
// the text, and a deprecation message ("" for none).
struct SymbolVariant {
  std::string_view modifiers;
  std::string_view text;
  std::string_view deprecation;
};
struct OwnedVariant {
  Str modifiers;
  Str text;
  std::optional<Str> deprecation;
};
class SymbolModified : public Shared {
 public:
  bool static_list = true;
  std::span<const SymbolVariant> list_static;
  std::vector<OwnedVariant> list_owned;
  Str modifiers;
  bool deprecated = false;
  size_t size() const { return static_list ? list_static.size() : list_owned.size(); }
  OwnedVariant variant(size_t i) const;
  std::string_view modifiers_at(size_t i) const {
    return static_list ? list_static[i].modifiers : list_owned[i].modifiers.view();
  }
  std::string_view text_at(size_t i) const { return static_list ? list_static[i].text : list_owned[i].text.view(); }
  std::string_view deprecation_at(size_t i) const {
    if (static_list) return list_static[i].deprecation;
    return list_owned[i].deprecation ? list_owned[i].deprecation->view() : std::string_view();
  }
};

class Symbol {
 public:
  enum class Repr : uint8_t { Single, List, Modified };
  static Symbol single(std::string_view static_text);
  static Symbol list(std::span<const SymbolVariant> variants);
  static Symbol modified(Arc<SymbolModified> rec);
  // A one-variant symbol of a character made at run time.
  static Symbol runtime_char(char32_t c);
  Symbol(const Symbol& o);
  Symbol(Symbol&& o) noexcept;
  Symbol& operator=(Symbol o) noexcept;
  ~Symbol();
  Repr repr_kind() const { return kind_; }
  std::string_view single_text() const { return {static_cast<const char*>(p_), n_}; }
  std::span<const SymbolVariant> static_list() const { return {static_cast<const SymbolVariant*>(p_), n_}; }
  const SymbolModified& record() const { return *static_cast<const SymbolModified*>(p_); }
  Arc<SymbolModified> record_handle() const;
  // The text the applied modifiers select best; allocates nothing for texts
  // of up to 15 bytes.
  Str get() const;
  // Applies one modifier; "unknown symbol modifier" when no variant has all
  // applied ones. A deprecated variant reached the first time along a chain
  // calls `warn` with its message.
  diag::StrResult<Symbol> add_modifier(std::string_view name, const std::function<void(std::string)>& warn) const;
  std::string repr() const;
  friend bool operator==(const Symbol& a, const Symbol& b);

 private:
  Symbol() = default;
  Repr kind_ = Repr::Single;
  const void* p_ = nullptr;
  size_t n_ = 0;
};

namespace symbol {

// One constructor argument: a modifier text and a value, with the span of
// the argument.
struct VariantArg {
  Str modifiers;
  Str value;
  lanyx_syntax::Span span;
};
// The constructor's checks; every problem of the call is reported.
diag::SourceResult<Symbol> construct(lanyx_syntax::Span call, std::vector<VariantArg> variants);

}  // namespace symbol
}  // namespace lanyx_library::foundations
