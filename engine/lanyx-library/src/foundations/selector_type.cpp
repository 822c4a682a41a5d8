// The selector type's constructor and its methods `or`, `and`, `before`,
// `after` and `within`.
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

namespace {

// Exposes selectors to scripts as a constructor function and five methods. Each entry pairs a
// small C++ function with a parameter table and documentation through `LANYX_NATIVE`;
// `selector_constructor` hands out the first and `selector_scope` defines the other five. The
// method functions contain no matching logic: they take arguments already cast to `Selector` or
// `LocatableSelector` and forward them to the static builders of `Selector`.
constexpr std::string_view kFile = "foundations/selector";

// The work lies in casting the argument to `Selector`; by the time the body runs, a bad value has
// been refused, so it only passes the result through.
Selector construct(Selector target) { return target; }

// Puts `self` first and keeps the order of `others`, so `a.or(b, c)` gives [a, b, c]; with no
// further arguments the list holds `self` alone.
std::vector<Selector> joined(Selector self, std::vector<Selector> others) {
  std::vector<Selector> list;
  list.reserve(others.size() + 1);
  list.push_back(std::move(self));
  for (Selector& s : others) list.push_back(std::move(s));
  return list;
}
// The trailing underscore is needed because `or` and `and` are operator tokens in C++.
Selector or_(Selector self, std::vector<Selector> others) { return Selector::or_(joined(std::move(self), std::move(others))); }
Selector and_(Selector self, std::vector<Selector> others) {
  return Selector::and_(joined(std::move(self), std::move(others)));
}
// `self` may be a plain selector such as a regex, while `end` has to be locatable: passing the
// string "abc" for it fails with "text is not locatable" before this body runs.
Selector before(Selector self, LocatableSelector end, bool inclusive) {
  return Selector::before(std::move(self), std::move(end.selector), inclusive);
}
Selector after(Selector self, LocatableSelector start, bool inclusive) {
  return Selector::after(std::move(self), std::move(start.selector), inclusive);
}
Selector within(Selector self, LocatableSelector ancestor) {
  return Selector::within(std::move(self), std::move(ancestor.selector));
}

CastInfo selector_out() { return CastInfo::type(types::kSelector); }
// Default for `inclusive`, given to the parameter tables as a function pointer; `before` and
// `after` share it, so a change here alters both.
Value yes() { return Value::boolean(true); }

constexpr NativeParam kConstruct[] = {native::required(
    "target", "Can be an element function like a `heading` or `figure`, a `{<label>}`\n"
              "or a more complex selector like `{heading.where(level: 1)}`.")};
// Serves both `or_` and `and_`, whose signatures match. The variadic entry arrives as the vector
// `others`, which is empty when only `self` is given.
constexpr NativeParam kJoin[] = {
    native::required("self", ""),
    native::variadic("others", "The other selectors to match on."),
};
// The entries follow the parameter order of `before`: self, end, inclusive. Only `inclusive` is
// named and has a default.
constexpr NativeParam kBefore[] = {
    native::required("self", ""),
    native::required("end", "The original selection will end at the first match of `end`."),
    native::named("inclusive",
                  "Whether `end` itself should match or not. This is only relevant if both\n"
                  "selectors match the same type of element. Defaults to `{true}`.",
                  &yes),
};
constexpr NativeParam kAfter[] = {
    native::required("self", ""),
    native::required("start", "The original selection will start at the first match of `start`."),
    native::named("inclusive",
                  "Whether `start` itself should match or not. This is only relevant if both\n"
                  "selectors match the same type of element. Defaults to `{true}`.",
                  &yes),
};
constexpr NativeParam kWithin[] = {
    native::required("self", ""),
    native::required("ancestor",
                     "Only matches of `self` that are descendants of an element matching\n"
                     "`ancestor` are included. An element is not its own ancestor."),
};

}  // namespace

LANYX_NATIVE(kConstructFn, construct, kConstruct, .file = kFile, .name = "selector", .title = "Construct",
             .docs = "Turns a value into a selector. The following values are accepted:\n"
                     "- An element function like a `heading` or `figure`.\n"
                     "- A `{<label>}`.\n"
                     "- A more complex selector like `{heading.where(level: 1)}`.",
             .qualified_name = "Selector::construct", .build_returns = selector_out);
LANYX_NATIVE(kOrFn, or_, kJoin, .file = kFile, .name = "or", .title = "Or",
             .docs = "Selects all elements that match this or any of the other selectors.",
             .qualified_name = "Selector::or", .build_returns = selector_out);
LANYX_NATIVE(kAndFn, and_, kJoin, .file = kFile, .name = "and", .title = "And",
             .docs = "Selects all elements that match this and all of the other selectors.",
             .qualified_name = "Selector::and", .build_returns = selector_out);
LANYX_NATIVE(kBeforeFn, before, kBefore, .file = kFile, .name = "before", .title = "Before",
             .docs = "Returns a modified selector that will only match elements that occur before the\n"
                     "first match of `end`.\n\n"
                     "This selector is currently only supported with introspection functions, not\n"
                     "in show rules.",
             .qualified_name = "Selector::before", .build_returns = selector_out);
LANYX_NATIVE(kAfterFn, after, kAfter, .file = kFile, .name = "after", .title = "After",
             .docs = "Returns a modified selector that will only match elements that occur after the\n"
                     "first match of `start`.\n\n"
                     "This selector is currently only supported with introspection functions, not\n"
                     "in show rules.",
             .qualified_name = "Selector::after", .build_returns = selector_out);
LANYX_NATIVE(kWithinFn, within, kWithin, .file = kFile, .name = "within", .title = "Within",
             .docs = "Returns a modified selector that will only match elements that are descendants\n"
                     "of an element matching `ancestor`.\n\n"
                     "This selector is currently only supported with introspection functions, not\n"
                     "in show rules.\n\n"
                     "```example\n#show list: it => {\n  show selector(strong).within(list): set text(red)\n"
                     "  it\n}\n```\n\n"
                     "```example\n#context query(heading.within(here())).len()\n```",
             .qualified_name = "Selector::within", .build_returns = selector_out);

// Kept apart from `selector_scope`: the constructor is not defined as a method in the scope. The
// pointer refers to a namespace-level object and stays valid for the whole run.
const NativeFuncData* selector_constructor() { return &kConstructFn; }
// A new method needs its C++ function, its parameter table, its `LANYX_NATIVE` entry and a line
// here.
void selector_scope(Scope& s) {
  s.define(&kOrFn);
  s.define(&kAndFn);
  s.define(&kBeforeFn);
  s.define(&kAfterFn);
  s.define(&kWithinFn);
}

}  // namespace lanyx_library::foundations
