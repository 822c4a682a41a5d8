// The content type's script methods: `func`, `has`, `at`, `fields`, `location`.
#include "lanyx_library/foundations/element.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/introspection/location.hpp"

namespace lanyx_library::foundations {

namespace {

constexpr std::string_view kFile = "foundations/content";

// The address taken is that of the element's table, not of anything inside `self`, which is a
// by-value argument and gone after the return.
Func func(Content self) { return Func::element(&self.elem().vtable()); }
// The qualified name is needed here and in the wrappers below, which share their names with the
// functions they forward to. The view borrows from `field` and is good only for the duration of
// the call.
bool has(Content self, Str field) { return content::has(self, field.view()); }
// Without a default, a missing field comes back as an error message; with one, the call returns
// that value instead.
diag::StrResult<Value> at(Content self, Str field, std::optional<Value> default_value) {
  return content::at(self, field.view(), std::move(default_value));
}
Dict fields(Content self) { return content::fields(self); }
Value location(Content self) {
  auto loc = self.location();
  // Content that was never given a location yields an empty value, which is the none half of
  // `location_or_none`.
  return loc ? introspection::location_value(*loc) : Value();
}

// These builders state what the wrappers return to scripts, so a wrapper whose return type changes
// needs its builder changed with it.
CastInfo func_out() { return CastInfo::type(types::kFunc); }
CastInfo bool_out() { return CastInfo::type(types::kBool); }
CastInfo dict_out() { return CastInfo::type(types::kDict); }
CastInfo location_or_none() { return CastInfo::type(types::kLocation) + CastInfo::type(types::kNone); }

// Shared by the three methods that take nothing but the content itself. Each parameter table lists
// its entries in the order of the C++ arguments.
constexpr NativeParam kSelf[] = {native::required("self", "")};
constexpr NativeParam kHas[] = {
    native::required("self", ""),
    native::required("field", "The field to look for."),
};
constexpr NativeParam kAt[] = {
    native::required("self", ""),
    native::required("field", "The field to access."),
    native::named("default", "A default value to return if the field does not exist."),
};

}  // namespace

LANYX_NATIVE(kFuncFn, func, kSelf, .file = kFile, .name = "func", .title = "Func",
             .docs = "The content's element function. This function can be used to create the element\n"
                     "contained in this content. It can be used in set and show rules for the\n"
                     "element. Can be compared with global functions to check whether you have a\n"
                     "specific kind of element.",
             .qualified_name = "Content::func", .build_returns = func_out);
LANYX_NATIVE(kHasFn, has, kHas, .file = kFile, .name = "has", .title = "Has",
             .docs = "Whether the content has the specified field.", .qualified_name = "Content::has",
             .build_returns = bool_out);
// A field can hold a value of any kind, so no return type is declared here, unlike for the other
// four methods.
LANYX_NATIVE(kAtFn, at, kAt, .file = kFile, .name = "at", .title = "At",
             .docs = "Access the specified field on the content. Returns the default value if\n"
                     "the field does not exist or fails with an error if no default value was\n"
                     "specified.",
             .qualified_name = "Content::at");
LANYX_NATIVE(kFieldsFn, fields, kSelf, .file = kFile, .name = "fields", .title = "Fields",
             .docs = "Returns the fields of this content.", .qualified_name = "Content::fields",
             .build_returns = dict_out);
LANYX_NATIVE(kLocationFn, location, kSelf, .file = kFile, .name = "location", .title = "Location",
             .docs = "The location of the content. This is only available on content returned by\n"
                     "query or provided by a show rule, for other content it will be `{none}`.",
             .qualified_name = "Content::location", .build_returns = location_or_none);

// A definition above does not reach the scope by itself: a new method needs its own line here as
// well.
void content_scope(Scope& s) {
  s.define(&kFuncFn);
  s.define(&kHasFn);
  s.define(&kAtFn);
  s.define(&kFieldsFn);
  s.define(&kLocationFn);
}

}  // namespace lanyx_library::foundations
