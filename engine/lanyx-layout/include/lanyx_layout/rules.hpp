// The paged show rules: how every element with a built-in paged presentation
// reaches its layout.
//
// A paged rule is a plain function (element, engine, style chain) ->
// content. It never sees regions or a locator and never returns frames: it
// restyles the element's body, builds other elements from its fields, returns
// the element's own realized output, or wraps the element in a `block` whose
// body is a native callback that lays the element out once the flow reaches
// it with regions. Wrapper blocks leave every other block field unset, so
// `block` set rules apply to them.
//
// `register_rules` fills the paged half of the library's native rule map; the
// routines table calls it once while the library is built, after the map's
// own entries and before the HTML target's. The map is read-only afterwards
// and rules keep no state, so any thread may run them.
//
// Adding a family of rules: write the rules in one .cpp of `src/rules/` (or
// beside the family's layouter), give the file one function
// `void register_<family>(NativeRuleMap& map)` that adds its entries with
// `map.add(Target::Paged, Elem::VTABLE, &rule)`, declare it in
// `src/rules/families.hpp` and call it from `register_rules` in
// `src/rules/rules.cpp`. Wrapper blocks are built with the helpers of
// `src/rules/wrap.hpp`. Registering an element twice for one target is an
// internal error that names the element.
#pragma once

#include "lanyx_library/foundations/recipe.hpp"

namespace lanyx_layout::rules {

// Adds every paged rule of this library to `map`, family by family.
void register_rules(lanyx_library::foundations::NativeRuleMap& map);

}  // namespace lanyx_layout::rules
