// The `arguments` type: its constructor, its methods and the key of `at`.
#include "lanyx_library/foundations/args_type.hpp"

#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

CastInfo Cast<ArgumentKey>::input() { return CastInfo::type(types::kInt) + CastInfo::type(types::kStr); }
// Must accept the same values as `from_value` below, since it is the test made before a cast.
bool Cast<ArgumentKey>::castable(const Value& v) {
  return v.is(Kind::Int) || Cast<Str>::castable(v);
}
HintedResult<ArgumentKey> Cast<ArgumentKey>::from_value(Value v) {
  // Integers are tried before strings, and the result records which of the two the key is.
  // `args_at` chooses its search by that.
  if (v.is(Kind::Int)) return ArgumentKey::index_of(v.as_int());
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from_value(std::move(v));
    if (!s) return diag::fail(std::move(s).error());
    return ArgumentKey::named(std::move(*s));
  }
  return input().error(v);
}

// Used when a lookup fails without a default. An index is printed as the script gave it, negative
// or not; a name is shown in its repr form.
std::string missing_key_no_default(const ArgumentKey& key) {
  if (key.is_index) {
    return "no positional argument at index " + std::to_string(key.index) + " and no default value was specified";
  }
  return "no named argument " + repr_str(key.name.view()) + " and no default value was specified";
}

// Looks up by position from the front, by position from the back, or by name. An integer key
// counts positional arguments only, so named ones in between do not shift it.
diag::StrResult<Value> args_at(const Args& args, const ArgumentKey& key, std::optional<Value> default_value) {
  const auto& items = args.items;
  if (key.is_index && key.index >= 0) {
    int64_t seen = 0;
    for (const Arg& a : items) {
      // The short-circuit keeps named arguments from advancing `seen`, which is compared before it
      // is raised. For `(1, a: 2, 3)` and key 1, the value 1 raises `seen` to 1, `a` is passed
      // over, and 3 matches.
      if (a.is_positional() && seen++ == key.index) return a.value;
    }
  } else if (key.is_index) {
    int64_t seen = 0;
    for (size_t i = items.size(); i-- > 0;) {
      // Here `seen` is lowered before the comparison, so the last positional argument is -1. For
      // `(1, a: 2, 3)`, key -1 gives 3 and key -2 gives 1. A key beyond the front falls through to
      // the default.
      if (items[i].is_positional() && --seen == key.index) return items[i].value;
    }
  } else {
    // Runs backwards so that the last argument with a repeated name is the one returned.
    for (size_t i = items.size(); i-- > 0;) {
      if (items[i].name && *items[i].name == key.name) return items[i].value;
    }
  }
  // Reached by all three searches when nothing matched. The default is returned as given, even if
  // it is none.
  if (default_value) return std::move(*default_value);
  return missing_key_no_default(key);
}

// Tests the value of each argument, named or positional, and copies the accepted ones with their
// names and spans. The new list itself has a detached span. The first failing call ends the whole
// filter.
SourceResult<Args> args_filter(Args self, Engine& engine, TrackedContext context, const Func& test) {
  Args out(Span::detached());
  for (const Arg& item : self.items) {
    auto r = test.call(engine, context, item.value);
    if (!r) return diag::fail(std::move(r).error());
    // The result must be a boolean already; nothing is converted. The error points at the test
    // function, since that is what returned the wrong type.
    if (!r->is(Kind::Bool)) return diag::at(test.span(), Cast<bool>::error(*r));
    if (r->as_bool()) out.items.push_back(item);
  }
  return out;
}

// Yields exactly one argument for each input argument, in the same order, unless a call fails.
SourceResult<Args> args_map(Args self, Engine& engine, TrackedContext context, const Func& mapper) {
  Args out(Span::detached());
  out.items.reserve(self.items.size());
  for (const Arg& item : self.items) {
    auto r = mapper.call(engine, context, item.value);
    if (!r) return diag::fail(std::move(r).error());
    // Name and argument span are carried over, while the value's span is detached because the
    // mapper computed the value and it has no place in the source.
    out.items.push_back(Arg{item.span, item.name, std::move(*r), Span::detached()});
  }
  return out;
}

namespace {

constexpr std::string_view kFile = "foundations/args";

// The whole list, unchecked: the constructor keeps what it was given.
Args construct(Args& args) { return args.take(); }
// Counts named arguments too, so it can exceed the length of `pos`.
int64_t len(Args self) { return int64_t(self.items.size()); }
diag::StrResult<Value> at(Args self, ArgumentKey key, std::optional<Value> default_value) {
  return args_at(self, key, std::move(default_value));
}
Array pos(Args self) { return self.to_pos(); }
Dict named(Args self) { return self.to_named(); }
// Native functions receive the engine and context first; this and `map` only reorder the
// parameters for the shared cores above.
SourceResult<Args> filter(Engine& engine, TrackedContext context, Args self, Func test) {
  return args_filter(std::move(self), engine, context, test);
}
SourceResult<Args> map(Engine& engine, TrackedContext context, Args self, Func mapper) {
  return args_map(std::move(self), engine, context, mapper);
}

// Small functions rather than constants, because the descriptors below take `build_returns` as a
// function.
CastInfo args_type() { return CastInfo::type(types::kArgs); }
CastInfo int_type() { return CastInfo::type(types::kInt); }
CastInfo array_type() { return CastInfo::type(types::kArray); }
CastInfo dict_type() { return CastInfo::type(types::kDict); }

// Declared as one variadic parameter that accepts every value, but `construct` receives the raw
// list, so named arguments are kept as well.
constexpr NativeParam kConstructParams[] = {
    native::variadic("arguments", "The arguments to construct.").with_input(&Cast<Value>::input),
};
constexpr NativeParam kSelf[] = {native::required("self", "")};
// The entries follow the script-visible parameters of `at` in order. `default` is passed by name,
// which keeps it apart from the key.
constexpr NativeParam kAtParams[] = {
    native::required("self", ""),
    native::required("key", "The index or name of the argument to get."),
    native::named("default", "A default value to return if the key is invalid."),
};
constexpr NativeParam kFilterParams[] = {
    native::required("self", ""),
    native::required("test", "The function to apply to each value. Must return a boolean."),
};
constexpr NativeParam kMapParams[] = {
    native::required("self", ""),
    native::required("mapper", "The function to apply to each value."),
};

// Not part of `args_scope`: it is handed out through `args_constructor` and is what a call of the
// type itself runs.
LANYX_NATIVE(kConstruct, construct, kConstructParams, .file = kFile, .name = "arguments", .title = "Construct",
             .docs = "Construct spreadable arguments in place.\n\nThis function behaves like "
                     "`{let args(..args) = args}`.\n\n```example\n#let args = arguments(stroke: red, inset: 1pt, "
                     "[Body])\n#box(..args)\n```",
             .qualified_name = "Args::construct", .build_returns = args_type);
LANYX_NATIVE(kLen, len, kSelf, .file = kFile, .name = "len", .title = "Length",
             .docs = "The number of arguments, positional or named.", .qualified_name = "Args::len",
             .build_returns = int_type);
// The only descriptor here without `build_returns`, as the result is whatever value the argument
// or the default holds.
LANYX_NATIVE(kAt, at, kAtParams, .file = kFile, .name = "at", .title = "At",
             .docs = "Returns the positional argument at the specified index, or the named argument with the "
                     "specified name.\n\nIf the key is an [integer]($int), this is equivalent to first calling "
                     "[`pos`]($arguments.pos) and then [`array.at`]. If it is a [string]($str), this is "
                     "equivalent to first calling [`named`]($arguments.named) and then [`dictionary.at`].\n\n"
                     "Named arguments can also be accessed with field syntax: `args.name`.",
             .qualified_name = "Args::at");
LANYX_NATIVE(kPos, pos, kSelf, .file = kFile, .name = "pos", .title = "Positional",
             .docs = "Returns the captured positional arguments as an array.", .qualified_name = "Args::to_pos",
             .build_returns = array_type);
LANYX_NATIVE(kNamed, named, kSelf, .file = kFile, .name = "named", .title = "Named",
             .docs = "Returns the captured named arguments as a dictionary.", .qualified_name = "Args::to_named",
             .build_returns = dict_type);
LANYX_NATIVE(kFilter, filter, kFilterParams, .file = kFile, .name = "filter", .title = "Filter",
             .docs = "Produces a new arguments with only the arguments from the original for which the given "
                     "function returns true.\n\n```example\n#let f(..args) = args.filter(x => x > 0)\n"
                     "#f(-1, a: 0, b: 1, 2)\n```",
             .qualified_name = "Args::filter", .build_returns = args_type);
LANYX_NATIVE(kMap, map, kMapParams, .file = kFile, .name = "map", .title = "Map",
             .docs = "Produces a new arguments by transforming each value in the original arguments with the "
                     "given function.\n\n```example\n#let f(..args) = args.map(x => x + 1)\n#f(0, a: 1, 2)\n```",
             .qualified_name = "Args::map", .build_returns = args_type);

}  // namespace

// The descriptor has static storage, so the pointer stays valid for the whole program.
const NativeFuncData* args_constructor() { return &kConstruct; }

// The order of the list is the order in which the methods enter the scope. A new method needs its
// descriptor added here to be reachable.
void args_scope(Scope& s) {
  for (const NativeFuncData* f : {&kLen, &kAt, &kPos, &kNamed, &kFilter, &kMap}) s.define(f);
}

}  // namespace lanyx_library::foundations
