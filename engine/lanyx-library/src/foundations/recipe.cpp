// Recipes and transformations: casts, hashes and debug forms.
#include "lanyx_library/foundations/recipe.hpp"

#include <fmt/format.h>

#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

diag::HintedResult<Transformation> Transformation::from_value(Value v) {
  switch (v.kind()) {
    case foundations::Kind::None:
    case foundations::Kind::Symbol:
    case foundations::Kind::Str:
    case foundations::Kind::Content: {
      auto c = Cast<Content>::from_value(std::move(v));
      if (!c) return std::move(c).error();
      return Transformation::content(std::move(*c));
    }
    case foundations::Kind::Func:
    case foundations::Kind::Type: {
      auto f = Cast<Func>::from_value(std::move(v));
      if (!f) return std::move(f).error();
      return Transformation::func(std::move(*f));
    }
    default:
      return (CastInfo::type(types::kContent) + CastInfo::type(types::kFunc)).error(v);
  }
}

std::string Transformation::debug() const {
  switch (kind()) {
    case Kind::Content: return the_content().debug();
    case Kind::Func: return Value::func(the_func()).debug();
    case Kind::Style: return styles::debug(the_styles());
  }
  return {};
}

void Transformation::hash_into(DynSink& h) const {
  h.write_usize(v_.index());
  switch (kind()) {
    case Kind::Content: the_content().hash_dyn(h); break;
    case Kind::Func: hash_func(the_func(), h); break;
    case Kind::Style: styles::hash_into(the_styles(), h); break;
  }
}

std::string Recipe::debug() const {
  std::string out = "Show(";
  if (selector_) out += selector_->debug() + ", ";
  return out + transform_.debug() + ")";
}

void Recipe::hash_into(DynSink& h) const {
  h.write_usize(selector_ ? 1 : 0);
  if (selector_) selector_->hash_into(h);
  transform_.hash_into(h);
  h.write_u64(span_.raw());
  h.write_u8(at_root_);
}

}  // namespace lanyx_library::foundations
