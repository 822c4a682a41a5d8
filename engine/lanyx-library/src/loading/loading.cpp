// Data sources, loading through the world, and the script functions `read`,
// `json`, `csv`, `yaml`, `toml`, `cbor` and `xml` with their encoders.
#include "lanyx_library/loading/loading.hpp"

#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/native.hpp"
#include "lanyx_library/foundations/repr.hpp"
#include "lanyx_library/foundations/scope.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"
#include "lanyx_library/loading/codecs.hpp"

namespace lanyx_library::foundations {

// Lists the accepted types for error messages; from_value falls back on it when the value is
// neither bytes nor something PathOrStr takes.
CastInfo Cast<loading::DataSource>::input() {
  return CastInfo::type(types::kPath) + CastInfo::type(types::kStr) + CastInfo::type(types::kBytes);
}
bool Cast<loading::DataSource>::castable(const Value& v) { return Cast<PathOrStr>::castable(v) || v.is(Kind::Bytes); }
// Bytes are taken as the data itself, while a string is taken as a path. To pass JSON text
// directly, a script therefore has to turn it into bytes first.
HintedResult<loading::DataSource> Cast<loading::DataSource>::from_value(Value v) {
  if (v.is(Kind::Bytes)) return loading::DataSource{v.as_bytes()};
  if (Cast<PathOrStr>::castable(v)) {
    auto p = Cast<PathOrStr>::from_value(std::move(v));
    if (!p) return diag::fail(std::move(p).error());
    return loading::DataSource{std::move(*p)};
  }
  return input().error(v);
}

}  // namespace lanyx_library::foundations

namespace lanyx_library::loading {

using diag::SourceResult;
using foundations::Cast;
using foundations::CastInfo;
using foundations::HintedResult;
using foundations::HintedString;
using foundations::Kind;
using foundations::NativeParam;
using foundations::Str;
using lanyx_syntax::Spanned;
namespace native = foundations::native;
namespace types = foundations::types;

// The reverse of the cast above: gives back the path or the bytes the source was made from.
Value DataSource::into_value() const { return is_path() ? path().into_value() : Value::bytes(bytes()); }

std::string DataSource::debug() const {
  if (is_path()) return "Path(" + path().debug() + ")";
  return "Bytes(" + Value::bytes(bytes()).debug() + ")";
}

// Turns a source into bytes plus what is needed to place later errors. Raw bytes skip the world
// and carry no file id. A path is resolved, made into a file id and read, and a failure at any of
// these steps is reported at the source argument's span.
SourceResult<Loaded> load(const Spanned<DataSource>& source, const TrackedWorld& world) {
  if (!source.v.is_path()) return Loaded{std::nullopt, source.span, source.v.bytes()};
  const PathOrStr& p = source.v.path();
  // The id of the file that holds the span is passed along, so that the path can be resolved in
  // relation to the file the argument was written in.
  auto resolved = p.resolve_if_some(source.span.id());
  if (!resolved) return diag::at(source.span, resolved.error());
  auto id = lanyx_syntax::FileId::make(*resolved);
  if (!id) return diag::Diagnostics{diag::SourceDiagnostic::error(source.span, id.error().display())};
  auto bytes = world_file(world, *id);
  if (!bytes) {
    diag::SourceDiagnostic d = diag::SourceDiagnostic::error(source.span, bytes.error().display());
    // Only a source written as a string can get the hint, and only after the read has failed; the
    // prefix alone does not cause an error.
    if (!p.is_path()) {
      std::string_view s = p.str().view();
      if (s.starts_with("http://") || s.starts_with("https://")) d.hint("network access is not supported");
    }
    return diag::Diagnostics{std::move(d)};
  }
  return Loaded{*id, source.span, std::move(*bytes)};
}

namespace {

// Translates the decoders' position type into the one used for reports, kind by kind. None leaves
// the switch and shares the return at the end.
diag::ReportTextPos report_pos(const TextPos& p) {
  switch (p.kind) {
    case TextPos::Kind::Range:
      return diag::ReportTextPos::range(p.start, p.end);
    case TextPos::Kind::LineCol:
      return diag::ReportTextPos::line_col({p.line, p.col});
    case TextPos::Kind::RangeLineCol:
      return diag::ReportTextPos::full(p.start, p.end, {p.line, p.col});
    case TextPos::Kind::None:
      break;
  }
  return diag::ReportTextPos::none();
}

}  // namespace

// Turns a decoder's error into a diagnostic tied to the loaded data. The binary flag picks the
// reporting function, as a line and column mean something only in text. The error is taken by
// value so that its message and hints can be moved out.
diag::Diagnostics placed(const Loaded& loaded, LoadError e, bool binary) {
  diag::SourceDiagnostic d = binary ? diag::load_err_in_binary(loaded.view(), report_pos(e.pos), std::move(e.message))
                                    : diag::load_err_in_text(loaded.view(), report_pos(e.pos), std::move(e.message));
  for (auto& h : e.hints) d.hint(std::move(h));
  return {std::move(d)};
}

namespace {

template <class T>
SourceResult<Value> decoded(const Loaded& loaded, DecodeResult<T> r, bool binary = false) {
  // This is where a decoder's failure gets its place, so the functions below do not handle decode
  // errors themselves.
  if (!r) return placed(loaded, std::move(r).error(), binary);
  // Wraps each decoder's result type in a Value at compile time. The last branch takes whatever is
  // neither a Value nor a Dict, such as the Array from csv_decode.
  if constexpr (std::is_same_v<T, Value>)
    return std::move(*r);
  else if constexpr (std::is_same_v<T, Dict>)
    return Value::dict(std::move(*r));
  else
    return Value::array(std::move(*r));
}

// Shared by the encoders that produce text. A failure is reported at the value's span, with the
// format's name in front of the encoder's own message.
SourceResult<Value> encoded(diag::StrResult<std::string> r, Span span, std::string_view format) {
  if (!r) {
    return diag::Diagnostics{diag::SourceDiagnostic::error(
        span, "failed to encode value as " + std::string(format) + " (" + r.error() + ")")};
  }
  return Value::str(Str(*r));
}

// The default for the `pretty` parameters: the parameter tables take a function that makes the
// value, not the value itself.
Value yes() { return Value::boolean(true); }

// ---- read

struct Encoding {
  // False means that the data is returned as raw bytes, without a check of its text.
  bool utf8 = true;
};

}  // namespace
}  // namespace lanyx_library::loading

namespace lanyx_library::foundations {
// A specialization has to be declared in the namespace of its template and before its first use,
// so loading is closed here and opened again afterwards.
template <>
struct Cast<loading::Encoding> {
  static CastInfo utf8() { return CastInfo::value(Value::str(Str("utf8")), "The Unicode UTF-8 encoding."); }
  static CastInfo input() { return utf8() + CastInfo::type(types::kNone); }
  // Looks at the kind only, so any string passes; whether it names a known encoding is decided in
  // from_value.
  static bool castable(const Value& v) { return v.is_none() || v.is(Kind::Str); }
  static HintedResult<loading::Encoding> from_value(Value v) {
    if (v.is_none()) return loading::Encoding{false};
    if (v.is(Kind::Str) && v.as_str() == "utf8") return loading::Encoding{true};
    // For a string the error lists only `utf8`, as that is the one string accepted. Other kinds
    // get the full list, with `none` in it.
    if (v.is(Kind::Str)) return utf8().error(v);
    return input().error(v);
  }
};
}  // namespace lanyx_library::foundations

namespace lanyx_library::loading {
namespace {

// Takes a path only, unlike the decoders below, which also accept bytes. It still goes through
// load by wrapping the path in a DataSource, so that path errors read the same.
SourceResult<Value> read(Engine& engine, Spanned<PathOrStr> path, Encoding encoding) {
  auto loaded = load(Spanned<DataSource>{DataSource{path.v}, path.span}, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  if (!encoding.utf8) return Value::bytes(loaded->data);
  // The check comes first because it yields an error with a position in the file. It is also what
  // allows the result of to_str to be dereferenced without a test.
  if (auto bad = utf8_error(loaded->data.view())) return placed(*loaded, std::move(*bad), false);
  auto text = foundations::bytes::to_str(loaded->data);
  return Value::str(std::move(*text));
}

Value utf8_default() { return Value::str(Str("utf8")); }

constexpr NativeParam kReadParams[] = {
    native::required("path", "Path to a file."),
    native::named("encoding",
                  "The encoding to read the file with.\n\nIf set to `{none}`, this function returns raw bytes.",
                  utf8_default),
};

// ---- json

SourceResult<Value> json(Engine& engine, Spanned<DataSource> source) {
  auto loaded = load(source, engine.world);
  // Load errors already carry their span and are passed on unchanged; only decode errors still
  // have to be placed.
  if (!loaded) return diag::fail(std::move(loaded).error());
  return decoded(*loaded, json_decode(loaded->data.view()));
}

// The value comes with its span so that a failure points at the argument and not at the whole
// call.
SourceResult<Value> json_encode_fn(Spanned<Value> value, bool pretty) {
  return encoded(json_encode(value.v, pretty), value.span, "JSON");
}

constexpr NativeParam kJsonParams[] = {native::required("source", "A path to a JSON file or raw JSON bytes.")};
constexpr NativeParam kEncodeParams[] = {
    native::required("value", "Value to be encoded."),
    native::named("pretty", "Whether to pretty print the JSON with newlines and indentation.", yes),
};

// ---- yaml

SourceResult<Value> yaml(Engine& engine, Spanned<DataSource> source) {
  auto loaded = load(source, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  return decoded(*loaded, yaml_decode(loaded->data.view()));
}
SourceResult<Value> yaml_encode_fn(Spanned<Value> value) { return encoded(yaml_encode(value.v), value.span, "YAML"); }

constexpr NativeParam kYamlParams[] = {native::required("source", "A path to a YAML file or raw YAML bytes.")};
constexpr NativeParam kValueParams[] = {native::required("value", "Value to be encoded.")};

// ---- toml

SourceResult<Value> toml(Engine& engine, Spanned<DataSource> source) {
  auto loaded = load(source, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  return decoded(*loaded, toml_decode(loaded->data.view()));
}
SourceResult<Value> toml_encode_fn(Spanned<Value> value, bool pretty) {
  // The argument is taken as a plain Value, so its kind has to be tested before as_dict. An array,
  // for instance, is refused here with a type error at the argument.
  if (!value.v.is(Kind::Dict)) return diag::at(value.span, CastInfo::type(types::kDict).error(value.v));
  return encoded(toml_encode(value.v.as_dict(), pretty), value.span, "TOML");
}

constexpr NativeParam kTomlParams[] = {native::required("source", "A path to a TOML file or raw TOML bytes.")};
constexpr NativeParam kTomlEncodeParams[] = {
    native::required("value",
                     "Value to be encoded.\n\nTOML documents are tables. Therefore, only dictionaries are\nsuitable."),
    native::named("pretty", "Whether to pretty-print the resulting TOML.", yes),
};

// ---- cbor

SourceResult<Value> cbor(Engine& engine, Spanned<DataSource> source) {
  auto loaded = load(source, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  // The only decoder here that passes true for binary, since CBOR data has no lines to point at.
  return decoded(*loaded, cbor_decode(loaded->data.view()), true);
}
// Builds its error itself instead of using encoded(), because that wraps its result in a string
// and CBOR output is bytes.
SourceResult<Value> cbor_encode_fn(Spanned<Value> value) {
  auto r = cbor_encode(value.v);
  if (!r) {
    return diag::Diagnostics{
        diag::SourceDiagnostic::error(value.span, "failed to encode value as CBOR (" + r.error() + ")")};
  }
  return Value::bytes(Bytes::from(std::move(*r)));
}

constexpr NativeParam kCborParams[] = {native::required("source", "A path to a CBOR file or raw CBOR bytes.")};

// ---- xml

SourceResult<Value> xml(Engine& engine, Spanned<DataSource> source) {
  auto loaded = load(source, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  return decoded(*loaded, xml_decode(loaded->data.view()));
}

constexpr NativeParam kXmlParams[] = {native::required("source", "A path to an XML file or raw XML bytes.")};

// ---- csv

struct Delimiter {
  // A single byte, as the CSV reader compares the delimiter with one byte of the data at a time.
  char c = ',';
};
struct RowType {
  // Passed on as dictionary_rows, which makes the first record the header.
  bool dictionary = false;
};

}  // namespace
}  // namespace lanyx_library::loading

namespace lanyx_library::foundations {
template <>
struct Cast<loading::Delimiter> {
  static CastInfo input() { return CastInfo::type(types::kStr); }
  // A symbol is accepted as well as a string; both are reduced to one character in from_value.
  static bool castable(const Value& v) { return v.is(Kind::Str) || v.is(Kind::Symbol); }
  static HintedResult<loading::Delimiter> from_value(Value v) {
    if (!castable(v)) return input().error(v);
    auto c = str::char_from_value(v);
    if (!c) return diag::fail(std::move(c).error());
    // Keeps the cast to char exact. `;` is 59 and passes, while `é` is 233 and is refused: in
    // UTF-8 it takes two bytes, which a one-byte delimiter could not match.
    if (*c > 127) return HintedString("delimiter must be an ASCII character");
    return loading::Delimiter{char(*c)};
  }
};
template <>
struct Cast<loading::RowType> {
  // The argument is a type and not a string: a script writes `row-type: dictionary`, without
  // quotes.
  static CastInfo input() { return CastInfo::type(types::kType); }
  static bool castable(const Value& v) { return v.is(Kind::Type); }
  static HintedResult<loading::RowType> from_value(Value v) {
    if (!castable(v)) return input().error(v);
    if (v.as_type() == Type(&types::kArray)) return loading::RowType{false};
    if (v.as_type() == Type(&types::kDict)) return loading::RowType{true};
    // Reached by a value that is a type, but not one of the two supported, such as `str`.
    return HintedString("expected `array` or `dictionary`");
  }
};
}  // namespace lanyx_library::foundations

namespace lanyx_library::loading {
namespace {

SourceResult<Value> csv(Engine& engine, Spanned<DataSource> source, Delimiter delimiter, RowType row_type) {
  auto loaded = load(source, engine.world);
  if (!loaded) return diag::fail(std::move(loaded).error());
  // The casts have already checked both options, so they go into CsvOptions as they are.
  return decoded(*loaded, csv_decode(loaded->data.view(), CsvOptions{delimiter.c, row_type.dictionary}));
}

// Defaults are script values in the form a user would write, here a string and not a Delimiter.
Value comma() { return Value::str(Str(",")); }
Value array_type() { return Value::type(foundations::Type(&types::kArray)); }

constexpr NativeParam kCsvParams[] = {
    native::required("source", "A path to a CSV file or raw CSV bytes."),
    native::named("delimiter",
                  "The delimiter that separates columns in the CSV file. Must be a single\nASCII character.", comma),
    native::named("row-type",
                  "How to represent the file's rows.\n\n- If set to `array`, each row is represented as a plain array "
                  "of strings.\n- If set to `dictionary`, each row is represented as a dictionary mapping from "
                  "header keys to strings. This option only makes sense when a header row is present in the CSV "
                  "file.",
                  array_type),
};

constexpr const char* kFile = "loading";

}  // namespace

// The encoders are defined ahead of the scope functions, which take their addresses. All of them
// are named `encode`; the qualified name tells them apart.
LANYX_NATIVE(kJsonEncode, json_encode_fn, kEncodeParams, .file = kFile, .name = "encode", .title = "Encode JSON",
             .docs = "Encodes structured data into a JSON string.", .qualified_name = "json::encode");
LANYX_NATIVE(kYamlEncode, yaml_encode_fn, kValueParams, .file = kFile, .name = "encode", .title = "Encode YAML",
             .docs = "Encode structured data into a YAML string.", .qualified_name = "yaml::encode");
LANYX_NATIVE(kTomlEncode, toml_encode_fn, kTomlEncodeParams, .file = kFile, .name = "encode", .title = "Encode TOML",
             .docs = "Encodes structured data into a TOML string.", .qualified_name = "toml::encode");
LANYX_NATIVE(kCborEncode, cbor_encode_fn, kValueParams, .file = kFile, .name = "encode", .title = "Encode CBOR",
             .docs = "Encode structured data into CBOR bytes.", .qualified_name = "cbor::encode");

namespace {
// Each of these puts an encoder into the scope of its decoder, so that a script reaches it as
// `json.encode`.
void json_scope(foundations::Scope& s) { s.define(&kJsonEncode); }
void yaml_scope(foundations::Scope& s) { s.define(&kYamlEncode); }
void toml_scope(foundations::Scope& s) { s.define(&kTomlEncode); }
void cbor_scope(foundations::Scope& s) { s.define(&kCborEncode); }
}  // namespace

LANYX_NATIVE(kRead, read, kReadParams, .file = kFile, .name = "read", .title = "Read",
             .docs = "Reads plain text or data from a file.", .qualified_name = "read");
// build_scope ties the function to the scope filled above. `read`, `xml` and `csv` are defined
// without one, as they have no encoder here.
LANYX_NATIVE(kJson, json, kJsonParams, .file = kFile, .name = "json", .title = "JSON",
             .docs = "Reads structured data from a JSON file.", .qualified_name = "json", .build_scope = json_scope);
LANYX_NATIVE(kYaml, yaml, kYamlParams, .file = kFile, .name = "yaml", .title = "YAML",
             .docs = "Reads structured data from a YAML file.", .qualified_name = "yaml", .build_scope = yaml_scope);
LANYX_NATIVE(kToml, toml, kTomlParams, .file = kFile, .name = "toml", .title = "TOML",
             .docs = "Reads structured data from a TOML file.", .qualified_name = "toml", .build_scope = toml_scope);
LANYX_NATIVE(kCbor, cbor, kCborParams, .file = kFile, .name = "cbor", .title = "CBOR",
             .docs = "Reads structured data from a CBOR file.", .qualified_name = "cbor", .build_scope = cbor_scope);
LANYX_NATIVE(kXml, xml, kXmlParams, .file = kFile, .name = "xml", .title = "XML",
             .docs = "Reads structured data from an XML file.", .qualified_name = "xml");
LANYX_NATIVE(kCsv, csv, kCsvParams, .file = kFile, .name = "csv", .title = "CSV",
             .docs = "Reads structured data from a CSV file.", .qualified_name = "csv");

// Adds the seven loading functions to the scope it is given. The encoders are left out on purpose
// of the list, being members of their decoders' scopes; a new format has to be added here to be
// visible to scripts.
void define(foundations::Scope& global) {
  for (const auto* f : {&kRead, &kCsv, &kJson, &kToml, &kYaml, &kCbor, &kXml}) global.define(f);
}

}  // namespace lanyx_library::loading
