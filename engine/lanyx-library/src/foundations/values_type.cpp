// The `bytes`, `version`, `label` and `symbol` types: constructors and methods.
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/symbol.hpp"
#include "script_casts.hpp"

namespace lanyx_library::foundations {

namespace {
// What `bytes` converts.
struct ToBytes {
  Bytes b;
};
// One argument of `version`: a component or a list of them.
struct VersionComponents {
  std::vector<uint32_t> v;
};
// One argument of `symbol`: a modifier text and a value.
struct VariantArg {
  Str modifiers;
  Str value;
};
}  // namespace

template <>
struct Cast<ToBytes> {
  static CastInfo input() {
    return CastInfo::type(types::kStr) + CastInfo::type(types::kArray) + CastInfo::type(types::kBytes);
  }
  // Looks at the kind alone. An array holding a text is castable here and still fails in
  // `from_value`, where the items are checked.
  static bool castable(const Value& v) { return Cast<Str>::castable(v) || v.is(Kind::Array) || v.is(Kind::Bytes); }
  static HintedResult<ToBytes> from_value(Value v) {
    if (v.is(Kind::Bytes)) return ToBytes{v.as_bytes()};
    // `value()` relies on the `castable` test just before it, so the two must stay together.
    if (Cast<Str>::castable(v)) return ToBytes{Bytes::wrap(Cast<Str>::from_value(std::move(v)).value())};
    if (!v.is(Kind::Array)) return lanyx_base::fail(input().error(v));
    std::vector<uint8_t> out;
    out.reserve(v.as_array().size());
    for (const Value& item : v.as_array()) {
      // Items must already be integers; a text inside the array is not converted, and the error
      // speaks of the item instead of the whole array.
      if (!item.is(Kind::Int)) return lanyx_base::fail(Cast<int64_t>::input().error(item));
      int64_t n = item.as_int();
      // Checked before narrowing: 255 is kept, while 256 would otherwise wrap to 0 and -1 to 255.
      // One bad item fails the whole conversion.
      if (n < 0 || n > 255) return lanyx_base::fail(HintedString("number must be between 0 and 255"));
      out.push_back(uint8_t(n));
    }
    return ToBytes{Bytes::from(std::move(out))};
  }
};

template <>
struct Cast<VersionComponents> {
  static CastInfo input() { return CastInfo::type(types::kInt) + CastInfo::type(types::kArray); }
  static bool castable(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Array); }
  static HintedResult<VersionComponents> from_value(Value v) {
    VersionComponents out;
    if (v.is(Kind::Int)) {
      // The component's range is left to the `uint32_t` cast, whose error is passed on unchanged.
      auto c = Cast<uint32_t>::from_value(std::move(v));
      if (!c) return lanyx_base::fail(std::move(c).error());
      out.v.push_back(*c);
      return out;
    }
    if (!v.is(Kind::Array)) return lanyx_base::fail(input().error(v));
    // Items go to the `uint32_t` cast and not back to this one, so flattening reaches one level
    // deep. An empty array gives no components and is no error.
    for (const Value& item : v.as_array()) {
      auto c = Cast<uint32_t>::from_value(item);
      if (!c) return lanyx_base::fail(std::move(c).error());
      out.v.push_back(*c);
    }
    return out;
  }
};

template <>
struct Cast<VariantArg> {
  static CastInfo input() { return CastInfo::type(types::kStr) + CastInfo::type(types::kArray); }
  static bool castable(const Value& v) { return Cast<Str>::castable(v) || v.is(Kind::Array); }
  static HintedResult<VariantArg> from_value(Value v) {
    // A plain text is the variant without modifiers: "x" becomes an empty modifier text and the
    // value "x".
    if (Cast<Str>::castable(v)) return VariantArg{Str(), Cast<Str>::from_value(std::move(v)).value()};
    if (!v.is(Kind::Array)) return lanyx_base::fail(input().error(v));
    // `a` refers into `v`, so `v` must not be moved from while the entries are read.
    const Array& a = v.as_array();
    // The order is modifiers, then value: ("bold", "x") gives modifiers "bold" and value "x". One
    // or three entries are refused before any entry is read, which keeps `a[0]` and `a[1]` in
    // range.
    if (a.size() != 2) return lanyx_base::fail(HintedString("variant array must contain exactly two entries"));
    auto mods = Cast<Str>::from_value(a[0]);
    if (!mods) return lanyx_base::fail(std::move(mods).error());
    auto value = Cast<Str>::from_value(a[1]);
    if (!value) return lanyx_base::fail(std::move(value).error());
    return VariantArg{std::move(*mods), std::move(*value)};
  }
};

namespace {

// The constexpr tables below name these functions instead of holding a `CastInfo`, so the
// description is built when the function is called.
CastInfo any_type() { return CastInfo::any(); }
CastInfo int_out() { return CastInfo::type(types::kInt); }
CastInfo bytes_out() { return CastInfo::type(types::kBytes); }
CastInfo version_out() { return CastInfo::type(types::kVersion); }
CastInfo label_out() { return CastInfo::type(types::kLabel); }
CastInfo symbol_out() { return CastInfo::type(types::kSymbol); }

// ---- Bytes.

Bytes bytes_construct(ToBytes value) { return std::move(value.b); }
int64_t bytes_len(Bytes self) { return int64_t(self.size()); }
diag::StrResult<Value> bytes_at(Bytes self, int64_t index, std::optional<Value> default_value) {
  if (auto b = bytes::at(self, index)) return Value::integer(*b);
  // Tests whether a default was passed, not what it is, so an explicit none is returned as the
  // result and does not lead to the error.
  if (default_value) return std::move(*default_value);
  return bytes::out_of_bounds_no_default(index, self.size());
}
// `end` is optional twice: the outer level is empty when the argument is left out, the inner one
// when it is passed without a number.
diag::StrResult<Bytes> bytes_slice(Bytes self, int64_t start, std::optional<std::optional<int64_t>> end,
                                   std::optional<int64_t> count) {
  std::string error;
  // Both empty forms of `end` become `nullopt`, so the slice helper does not tell them apart.
  // `count` is handed on as it came, and a clash between the two is for the helper to report
  // through `error`.
  auto r = bytes::slice(self, start, end ? *end : std::nullopt, count, &error);
  if (!r) return diag::fail_message(error);
  return std::move(*r);
}

constexpr NativeParam kBytesCtor[] = {native::required("value", "The value that should be converted to bytes.")};
// Shared by methods that take nothing besides the value they are called on.
constexpr NativeParam kSelf[] = {native::required("self", "")};
// The default accepts any type, as `bytes_at` takes it as a `Value`; it need not be a byte or an
// integer.
constexpr NativeParam kBytesAt[] = {
    native::required("self", ""), native::required("index", "The index at which to retrieve the byte."),
    native::named("default", "A default value to return if the index is out of bounds.").with_input(any_type)};
// The entries stand in the order of the parameters of `bytes_slice`, and `end` and `count` are
// optional in both places.
constexpr NativeParam kBytesSlice[] = {
    native::required("self", ""), native::required("start", "The start index (inclusive)."),
    native::optional("end", "The end index (exclusive). If omitted, the whole slice until the end\nis extracted."),
    native::named("count",
                  "The number of items to extract. This is equivalent to passing\n`start + count` as the `end` "
                  "position. Mutually exclusive with\n`end`.")};

LANYX_NATIVE(kBytesConstruct, bytes_construct, kBytesCtor, .file = "foundations/bytes", .name = "bytes",
             .title = "Construct", .docs = "Converts a value to bytes.", .qualified_name = "bytes",
             .build_returns = bytes_out);
LANYX_NATIVE(kBytesLen, bytes_len, kSelf, .file = "foundations/bytes", .name = "len", .title = "Length",
             .docs = "The length in bytes.", .qualified_name = "bytes::len", .build_returns = int_out);
// No return type is described here, since the result is either the byte as an integer or a default
// of any type.
LANYX_NATIVE(kBytesAtF, bytes_at, kBytesAt, .file = "foundations/bytes", .name = "at", .title = "At",
             .docs = "Returns the byte at the specified index. Returns the default value if the index is out of "
                     "bounds or fails with an error if no default value was specified.",
             .qualified_name = "bytes::at");
LANYX_NATIVE(kBytesSliceF, bytes_slice, kBytesSlice, .file = "foundations/bytes", .name = "slice", .title = "Slice",
             .docs = "Extracts a subslice of the bytes. Fails with an error if the start or end index is out of "
                     "bounds.",
             .qualified_name = "bytes::slice", .build_returns = bytes_out);

// ---- Versions.

Value version_construct(std::vector<VersionComponents> components) {
  // Arguments are joined in call order: 1 and (2, 3) arrive as [1] and [2, 3] and give version
  // 1.2.3. No arguments give an empty version.
  Version out;
  for (auto& c : components) {
    for (uint32_t n : c.v) out.push_back(n);
  }
  return Value::version(std::move(out));
}
// Past the end a version reads as zeros, but before its start it fails. For 1.4, index 1 gives 4
// and index 5 gives 0; index -1 becomes -1 + 2 = 1 and gives 4, while -3 becomes -1 and is an
// error.
diag::StrResult<int64_t> version_at(Version self, int64_t index) {
  size_t len = self.size();
  // The conversion to unsigned comes after the sign test, so a negative index cannot turn into a
  // huge one here.
  if (index >= 0) return uint64_t(index) < len ? int64_t(self[size_t(index)]) : int64_t(0);
  int64_t pos;
  // `pos` must be known to be non-negative before it is converted to `size_t` below. It is also
  // less than `len`, because `index` is negative at this point.
  if (__builtin_add_overflow(index, int64_t(len), &pos) || pos < 0) {
    return diag::fail_message(fmt::format("component index out of bounds (index: {}, len: {})", index, len));
  }
  return int64_t(self[size_t(pos)]);
}
constexpr NativeParam kVersionCtor[] = {
    native::variadic("components", "The components of the version (array arguments are flattened)")};
constexpr NativeParam kVersionAt[] = {
    native::required("self", ""),
    native::required("index", "The index at which to retrieve the component. If negative, indexes from the back of "
                              "the explicitly given components.")};

LANYX_NATIVE(kVersionConstruct, version_construct, kVersionCtor, .file = "foundations/version", .name = "version",
             .title = "Construct", .docs = "Creates a new version.", .qualified_name = "version",
             .build_returns = version_out);
LANYX_NATIVE(kVersionAtF, version_at, kVersionAt, .file = "foundations/version", .name = "at", .title = "At",
             .docs = "Retrieves a component of a version.", .qualified_name = "version::at", .build_returns = int_out);

// ---- Labels.

diag::StrResult<Value> label_construct(Str name) {
  // Refused before interning, so no label with an empty name comes from this constructor.
  if (name.empty()) return diag::fail_message("label name must not be empty");
  return Value::label(Label::intern(name));
}
constexpr NativeParam kLabelCtor[] = {native::required(
    "name",
    "The name of the label. Unlike the bracket syntax, this constructor accepts any non-empty string, including "
    "names with special characters.")};
LANYX_NATIVE(kLabelConstruct, label_construct, kLabelCtor, .file = "foundations/label", .name = "label",
             .title = "Label", .docs = "Creates a label from a string.", .qualified_name = "label",
             .build_returns = label_out);

// ---- Symbols.

diag::SourceResult<Symbol> symbol_construct(Span call, std::vector<Spanned<VariantArg>> variants) {
  std::vector<symbol::VariantArg> list;
  list.reserve(variants.size());
  // The span of each argument travels with its variant, next to the span of the whole call, so an
  // error can point at one variant. The texts are moved out, which leaves `variants` spent.
  for (auto& v : variants) list.push_back({std::move(v.v.modifiers), std::move(v.v.value), v.span});
  return symbol::construct(call, std::move(list));
}
constexpr NativeParam kSymbolCtor[] = {native::variadic(
    "variants",
    "The variants of the symbol. Can be a just a string consisting of a single character for the modifierless "
    "variant or an array with two strings specifying the modifiers and the symbol. Individual modifiers should be "
    "separated by dots. When displaying a symbol, Lanyx selects the first from the variants that have all attached "
    "modifiers and the minimum number of other modifiers.")};
LANYX_NATIVE(kSymbolConstruct, symbol_construct, kSymbolCtor, .file = "foundations/symbol", .name = "symbol",
             .title = "Symbol", .docs = "Create a custom symbol with modifiers.", .qualified_name = "symbol",
             .build_returns = symbol_out);

}  // namespace

// The descriptors above sit in an unnamed namespace, so other sources reach them through these
// functions. The pointers stay valid for the whole run.
const NativeFuncData* bytes_constructor() { return &kBytesConstruct; }
const NativeFuncData* version_constructor() { return &kVersionConstruct; }
const NativeFuncData* label_constructor() { return &kLabelConstruct; }
const NativeFuncData* symbol_constructor() { return &kSymbolConstruct; }

// Adds the methods only; the constructor is handed out separately by `bytes_constructor`. A new
// method needs its descriptor added to this list to be found in the scope.
void bytes_scope(Scope& s) {
  for (const NativeFuncData* f : {&kBytesLen, &kBytesAtF, &kBytesSliceF}) s.define(f);
}
void version_scope(Scope& s) { s.define(&kVersionAtF); }

}  // namespace lanyx_library::foundations
