// Citation styles: where a style comes from (`CslSource`: a built-in style
// by name, or a CSL file as path or bytes) and the loaded style (`CslStyle`).
//
// A loaded style is an immutable, shared record with an identity hash made
// once, when it is made: built-in styles and styles parsed from data hash
// under different tags, so a file never equals a built-in style. Loading a
// built-in style is memoised on its number and parsing data on the bytes'
// content hash, so each distinct file is parsed once while its cache entry
// lives however many set rules and elements name it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/derived.hpp"
#include "lanyx_library/loading/loading.hpp"

namespace lanyx_csl {
class Style;
}

namespace lanyx_library {
class Engine;
}

namespace lanyx_library::model::bibliography {

using u128 = unsigned __int128;

// A handle on one of the 80 built-in styles of the processor's archive, by
// its number in archive order.
class BuiltinStyle {
 public:
  explicit constexpr BuiltinStyle(size_t index) : index_(index) {}
  // The style one of whose names is exactly `name`.
  static std::optional<BuiltinStyle> by_name(std::string_view name);
  size_t index() const { return index_; }
  // The full name first, then the aliases.
  std::vector<std::string_view> names() const;
  const std::string& title() const;
  friend bool operator==(const BuiltinStyle&, const BuiltinStyle&) = default;

 private:
  size_t index_;
};

struct CslSource {
  struct Named {
    BuiltinStyle style;
    // Present when the script used an old name of the style.
    std::optional<std::string> deprecation;
    friend bool operator==(const Named&, const Named&) = default;
  };
  std::variant<Named, loading::DataSource> v;

  bool is_named() const { return v.index() == 0; }
  const Named& named() const { return std::get<0>(v); }
  const loading::DataSource& data() const { return std::get<1>(v); }

  friend bool operator==(const CslSource& a, const CslSource& b);
  template <class H>
  void hash_into(H& h) const {
    h.write_discriminant(v.index());
    if (is_named()) {
      h.write_usize(named().style.index());
      h.write_u8(named().deprecation ? 1 : 0);
      if (named().deprecation) h.write_str(*named().deprecation);
    } else {
      data().hash_into(h);
    }
  }
};

// The last name of a built-in style ("apa", "mla-8", or the full name of a
// style without aliases); a file source gives its path or bytes unchanged.
foundations::Value into_value(const CslSource& s);

class CslStyle;
// The style value the `style` fields hold: the source as cast, and the
// style loaded from it.
using StyleValue = foundations::Derived<CslSource, CslStyle>;

class CslStyle {
 public:
  // Memoised on the style.
  static CslStyle from_archived(BuiltinStyle style);
  // Memoised on the bytes' content hash; a failure is kept as the result.
  static diag::Result<CslStyle, loading::LoadError> from_data(const foundations::Bytes& bytes);
  // Loads a source where the script names it: an old style name warns at
  // its span (on every load; the sink keeps one warning per span), a file
  // is read through the world and a broken one reported inside it.
  static diag::SourceResult<StyleValue> load(Engine& engine, const lanyx_syntax::Spanned<CslSource>& source);

  u128 hash() const { return hash_; }
  const lanyx_csl::Style& style() const { return *style_; }

  friend bool operator==(const CslStyle& a, const CslStyle& b) { return a.style_ == b.style_ || a.hash_ == b.hash_; }
  template <class H>
  void hash_into(H& h) const {
    h.write_u128(hash());
  }

 private:
  CslStyle(u128 hash, std::shared_ptr<const lanyx_csl::Style> style) : hash_(hash), style_(std::move(style)) {}
  u128 hash_;
  std::shared_ptr<const lanyx_csl::Style> style_;
};

// The error text when a style defines no bibliography.
std::string style_unsuitable(const CslSource& source);

// Every (name, description) pair of the built-in styles, in archive order:
// the title for a full name, "A short alias of `...`" for an alias. Built
// once and kept for the process.
const std::vector<std::pair<std::string, std::string>>& archived_style_names();

foundations::Value into_value(const StyleValue& s);

}  // namespace lanyx_library::model::bibliography

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(model::bibliography::CslSource);
template <>
struct Cast<model::bibliography::StyleValue> {
  static CastInfo input() { return Cast<model::bibliography::CslSource>::input(); }
  static bool castable(const Value& v) { return Cast<model::bibliography::CslSource>::castable(v); }
  // Without an engine: built-in styles and bytes load here, a path cannot.
  static HintedResult<model::bibliography::StyleValue> from_value(Value v);
};
std::string debug_text(const model::bibliography::CslSource& s);
std::string debug_text(const model::bibliography::CslStyle& s);
std::string debug_text(const model::bibliography::StyleValue& s);
}  // namespace lanyx_library::foundations
