// The library builder: the global scope in its documented binding order.
//
// Groups are bound one after another, each under its documentation category.
// A group whose definitions are not built yet has its place below, marked
// "GROUP:"; the issue that builds the group binds it there, so the order of
// the global scope holds as groups arrive.
#include "lanyx_library/library.hpp"

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/calc.hpp"
#include "lanyx_library/foundations/foundation.hpp"
#include "lanyx_library/foundations/func.hpp"
#include "lanyx_library/foundations/plugin.hpp"
#include "lanyx_library/foundations/recipe.hpp"
#include "lanyx_library/foundations/style.hpp"
#include "lanyx_library/foundations/symbol_table.hpp"
#include "lanyx_library/foundations/target.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/introspection.hpp"
#include "lanyx_library/layout/layout.hpp"
#include "lanyx_library/layout/values.hpp"
#include "lanyx_library/loading/loading.hpp"
#include "lanyx_library/math/math.hpp"
#include "lanyx_library/model/model.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_library/text/case.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_library/text/linebreak.hpp"
#include "lanyx_library/text/lorem.hpp"
#include "lanyx_library/text/raw.hpp"
#include "lanyx_library/text/smartquote.hpp"
#include "lanyx_library/visualize/color.hpp"
#include "lanyx_library/visualize/color_script.hpp"
#include "lanyx_library/visualize/curve.hpp"
#include "lanyx_library/visualize/image_elem.hpp"
#include "lanyx_library/visualize/line.hpp"
#include "lanyx_library/visualize/polygon.hpp"
#include "lanyx_library/visualize/shape_elems.hpp"

namespace lanyx_library {

using foundations::Binding;
using foundations::DefinitionCategory;
using foundations::Module;
using foundations::Scope;
using foundations::Value;
using lanyx_utils::Str;
namespace types = foundations::types;

// ---- Features.

void Features::set(size_t feature) {
  // Bits of a 64-bit word hold features 0 to 63, and a larger number goes into the set `more_`
  // with 64 taken off. Feature 3 sets bit value 8, while feature 70 is stored as 6. The bound
  // matters because shifting a 64-bit value by 64 or more is undefined.
  if (feature < 64)
    word_ |= uint64_t(1) << feature;
  else
    more_.insert(feature - 64);
}

// Must split at 64 and subtract 64 exactly as `set` does, or a stored feature would not be found
// again.
bool Features::has(size_t feature) const {
  return feature < 64 ? (word_ >> feature) & 1 : more_.contains(feature - 64);
}

// ---- The library.

Library::Library(Module g, Module m, Binding s, const Routines* r)
    : global(std::move(g)),
      math(std::move(m)),
      rules(std::make_shared<const foundations::NativeRuleMap>()),
      std(std::move(s)),
      routines(r) {}

// Feeds the hash in a fixed order. Every list is preceded by its length and every optional part by
// a presence byte, so that neighbouring parts cannot run together and give two different libraries
// the same input. `routines` takes no part. Rules are hashed by memory address, so the result is
// only comparable within one process run.
void Library::hash_into(lanyx_utils::hash::DynSink& h) const {
  global.hash(h);
  math.hash(h);
  // Styles contribute their own 128-bit hashes, in list order, so reordering them changes the
  // library's hash.
  const auto& list = foundations::styles::list(styles);
  h.write_usize(list.size());
  for (const auto& style : list) h.write_u128(style.hash());
  // Rules by identity: the element, the target, then the rule's element and
  // function.
  auto entries = rules->entries();
  h.write_usize(entries.size());
  for (const auto& [target, rule] : entries) {
    h.write_u64(uint64_t(reinterpret_cast<uintptr_t>(&rule.elem.vtable())));
    h.write_usize(size_t(target));
    h.write_u64(uint64_t(reinterpret_cast<uintptr_t>(&rule.elem.vtable())));
    h.write_u64(uint64_t(reinterpret_cast<uintptr_t>(rule.fn)));
  }
  std.read().hash(h);
  // The capture source is read only when the mode is captured; the flag byte before it keeps the
  // two cases apart.
  h.write_u8(std.mode().captured ? 1 : 0);
  if (std.mode().captured) h.write_u8(uint8_t(std.mode().source));
  h.write_u64(std.span().raw());
  h.write_u8(std.category() ? 1 : 0);
  if (std.category()) h.write_u8(uint8_t(*std.category()));
  const auto* d = std.deprecation();
  h.write_u8(d ? 1 : 0);
  // Both levels are optional: a binding may have no deprecation, and a deprecation may have no
  // version in which the binding goes away. Each level writes its own 0 or 1 first.
  if (d) {
    h.write_str(d->message);
    h.write_u8(d->removed_in ? 1 : 0);
    if (d->removed_in) h.write_str(*d->removed_in);
  }
  features.hash_into(h);
}

// ---- Symbols.

void extend_scope_from_symbol_module(Scope& scope,
                                     std::span<const foundations::SymbolEntry> entries) {
  // `define` returns the new binding, which is how a deprecation can be attached afterwards. An
  // empty message in the table means the symbol is not deprecated; otherwise the message is set
  // with no removal version.
  for (const auto& entry : entries) {
    Binding& b = scope.define(entry.name, Value::symbol(entry.symbol()));
    if (!entry.deprecation.empty()) b.set_deprecation({entry.deprecation, std::nullopt});
  }
}

namespace {

// A module of the symbol table: a plain scope whose entries have no
// category (only the module's own global binding has one).
Module symbol_module(const char* name, std::span<const foundations::SymbolEntry> entries) {
  Scope s;
  extend_scope_from_symbol_module(s, entries);
  return Module(Str(name), std::move(s));
}

// ---- The groups, in binding order.

void define_foundations(Scope& s, foundations::Dict inputs) {
  // The category is state of the scope and applies to the definitions that follow, so it has to be
  // set before the first one and replaced or cleared before the next group.
  s.set_category(DefinitionCategory::Foundations);
  // The order of this list is the order in which the types enter the scope.
  for (const auto* t :
       {&types::kBool,     &types::kInt,     &types::kFloat,  &types::kStr,      &types::kLabel,
        &types::kBytes,    &types::kContent, &types::kArray,  &types::kDict,     &types::kFunc,
        &types::kArgs,     &types::kType,    &types::kModule, &types::kRegex,    &types::kSelector,
        &types::kDatetime, &types::kDecimal, &types::kSymbol, &types::kDuration, &types::kVersion,
        &types::kPath}) {
    s.define(t);
  }
  s.define(foundations::repr_function());
  s.define(foundations::panic_function());
  s.define(foundations::assert_function());
  s.define(foundations::eval_function());
  s.define(foundations::plugin_function());
  s.define(foundations::target_function());
  s.define("calc", Value::module(foundations::calc::module()));
  // Consumes `inputs`, which end up in the `sys` module alone.
  s.define("sys", Value::module(foundations::sys::module(std::move(inputs))));
}

// Sets no category at this level: when `model::define` starts, the one from `define_foundations`
// is still current.
void define_model(Scope& s, const Features& features) { model::define(s, features); }

void define_text(Scope& s) {
  s.set_category(DefinitionCategory::Text);
  s.define("text", Value::func(foundations::Func::element(&text::TextElem::VTABLE)));
  s.define("linebreak",
           Value::func(foundations::Func::element(&text::linebreak::LinebreakElem::VTABLE)));
  // Takes the vtable by reference so that `&vt` is the address of the element's own static
  // `VTABLE` and not of a local copy that would die with the call.
  auto elem = [&](std::string_view name, const foundations::ContentVtable& vt) {
    s.define(name, Value::func(foundations::Func::element(&vt)));
  };
  elem("smartquote", text::SmartQuoteElem::VTABLE);
  elem("sub", text::SubElem::VTABLE);
  elem("super", text::SuperElem::VTABLE);
  elem("underline", text::UnderlineElem::VTABLE);
  elem("overline", text::OverlineElem::VTABLE);
  elem("strike", text::StrikeElem::VTABLE);
  elem("highlight", text::HighlightElem::VTABLE);
  elem("smallcaps", text::SmallcapsElem::VTABLE);
  elem("raw", text::RawElem::VTABLE);
  s.define(text::lower_func());
  s.define(text::upper_func());
  s.define(text::lorem_func());
}

void define_visualize(Scope& s) {
  s.set_category(DefinitionCategory::Visualize);
  for (const auto* t : {&types::kColor, &types::kGradient, &types::kTiling, &types::kStroke})
    s.define(t);
  // GROUP: visualize binds its elements `image`, `line`, `rect`, `square`,
  // `ellipse`, `circle`, `polygon`, `curve` here.
  s.define("image", Value::func(foundations::Func::element(&visualize::ImageElem::VTABLE)));
  s.define("line", Value::func(foundations::Func::element(&visualize::LineElem::VTABLE)));
  s.define("rect", Value::func(foundations::Func::element(&visualize::RectElem::VTABLE)));
  s.define("square", Value::func(foundations::Func::element(&visualize::SquareElem::VTABLE)));
  s.define("ellipse", Value::func(foundations::Func::element(&visualize::EllipseElem::VTABLE)));
  s.define("circle", Value::func(foundations::Func::element(&visualize::CircleElem::VTABLE)));
  s.define("polygon", Value::func(foundations::Func::element(&visualize::PolygonElem::VTABLE)));
  s.define("curve", Value::func(foundations::Func::element(&visualize::CurveElem::VTABLE)));
}

void define_introspection(Scope& s) { introspection::define(s); }

void define_data_loading(Scope& s) {
  // Has to come before `loading::define`, which is handed only the scope and so picks up the
  // category from it.
  s.set_category(DefinitionCategory::DataLoading);
  loading::define(s);
}

void define_symbols(Scope& s) {
  // Applies to the two module bindings `emoji` and `sym`. The symbols inside them are defined in
  // scopes of their own, which this call does not touch.
  s.set_category(DefinitionCategory::Symbols);
  s.define("emoji", Value::module(symbol_module("emoji", foundations::emoji_table())));
  s.define("sym", Value::module(symbol_module("sym", foundations::sym_table())));
}

// The prelude's named colours, in the prelude's own order (the colour
// model's table lists white before silver); the values are the colour model's.
void define_prelude_colors(Scope& s) {
  static constexpr std::string_view kOrder[] = {
      "black",  "gray",    "silver", "white", "navy",   "blue",   "aqua",  "teal",  "eastern",
      "purple", "fuchsia", "maroon", "red",   "orange", "yellow", "olive", "green", "lime"};
  // The outer loop runs over the names so that `kOrder` decides the binding order, and the table
  // is searched again for each name. A name the table lacks is skipped without an error, and a
  // table colour that is not named in `kOrder` is not bound, so a new colour has to be added to
  // both.
  for (std::string_view name : kOrder) {
    for (const auto& c : visualize::named_colors()) {
      if (c.name == name) s.define(c.name, Value::color(visualize::Color(c.color)));
    }
  }
}

void define_prelude(Scope& s) {
  define_prelude_colors(s);
  visualize::define_color_constructors(s);
  // Reuses the value bound as `range` in the array type's scope, so the global and the method are
  // one function. The lookup is dereferenced unchecked: the array scope must define `range`.
  s.define("range", types::kArray.scope().get("range")->read());
  layout::define_direction_values(s);
  layout::define_alignment_values(s);
}

}  // namespace

// Keeps the dictionary wrapped as a value until `build`. A second call replaces the inputs of the
// first, and returning the builder allows chaining.
LibraryBuilder& LibraryBuilder::with_inputs(foundations::Dict inputs) {
  inputs_ = Value::dict(std::move(inputs));
  return *this;
}

// Fills one scope group by group, wraps it as the global module, and assembles the library from
// it. `routines_` is dereferenced here and must be set. `features_` is moved out in the last step,
// so every group that depends on a feature has to be defined before that.
Library LibraryBuilder::build() {
  // Built once and used twice: a copy is bound as `math` in the global scope, and the original
  // moves into the library.
  Module math = math::module();
  // Without `with_inputs`, `sys` is built from an empty dictionary.
  foundations::Dict inputs = inputs_ ? inputs_->as_dict() : foundations::Dict();

  Scope global = Scope::new_native();
  define_foundations(global, std::move(inputs));
  define_model(global, features_);
  define_text(global);
  // Ends the text category, which would otherwise still be current when `layout::define` begins.
  global.clear_category();
  layout::define(global);
  define_visualize(global);
  define_introspection(global);
  define_data_loading(global);
  define_symbols(global);

  // Without this, the modules and the prelude below would be filed under the symbols category.
  global.clear_category();
  global.define("math", Value::module(math));
  global.define("pdf", Value::module(pdf::module(features_)));
  // Both conditions are needed: the feature must be switched on, and the routines must supply a
  // function that builds the module. If either is absent, `html` is simply not a global name.
  if (features_.has(Features::kHtml) && routines_->html_module) {
    global.define("html", Value::module(routines_->html_module()));
  }
  define_prelude(global);

  Module global_module(Str("global"), std::move(global));
  // `std` holds a copy of the finished global module and is detached, which means it is not itself
  // an entry of the global scope. The copy must be made before the next statement moves
  // `global_module` away.
  Binding std_binding = Binding::detached(Value::module(global_module));
  Library lib(std::move(global_module), std::move(math), std::move(std_binding), routines_);
  // When the routines provide no rules, the library keeps the empty map its constructor made, so
  // `rules` is never null for `hash_into`.
  if (routines_->native_rules)
    lib.rules = std::make_shared<const foundations::NativeRuleMap>(routines_->native_rules());
  lib.features = std::move(features_);
  return lib;
}

}  // namespace lanyx_library
