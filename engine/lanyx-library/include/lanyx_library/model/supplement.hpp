// A supplement: the word references put before a number ("Section 2").
//
// stand-in: the least that headings need of the references' supplement type;
// figures, tables and references replace it with theirs when they land.
#pragma once

#include <string>
#include <variant>

#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/context.hpp"

namespace lanyx_library::model {

struct Supplement {
  std::variant<foundations::Content, foundations::Func> v;
  // Content as is; a function called with the referenced element.
  diag::SourceResult<foundations::Content> resolve(Engine& engine,
                                                   const foundations::StyleChain& styles,
                                                   const foundations::Content& target) const;
  friend bool operator==(const Supplement& a, const Supplement& b);
  void hash_into(lanyx_utils::hash::DynSink& h) const;
};
foundations::Value into_value(const Supplement& s);
std::string debug_text(const Supplement& s);

}  // namespace lanyx_library::model

namespace lanyx_library::foundations {
template <>
struct Cast<model::Supplement> {
  static CastInfo input();
  static bool castable(const Value& v);
  static diag::HintedResult<model::Supplement> from_value(Value v);
};
}  // namespace lanyx_library::foundations
