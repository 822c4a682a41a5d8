// The data formats as pure functions between bytes and values.
//
// Each decoder reads one document from a byte view and builds new values;
// each encoder writes one value. None touches the world, a sink or global
// state, so any thread may call them. The script functions (`json`, `yaml`,
// ..., loading.hpp) load their source, call these and place the errors.
//
// Hostile input: every decoder bounds its nesting depth by the named limits
// below and builds nothing larger than what the input spells out (counts that
// the input announces are never trusted for reserving room), so a
// bad file gives an error value, never a crash or a giant allocation.
// Encoders bound the depth they walk, since script values may nest deeper
// than any stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/value.hpp"

namespace lanyx_library::loading {

using foundations::Dict;
using foundations::Value;

// ---- Limits.

// Nested arrays and objects a JSON document may open (the 128th fails).
inline constexpr size_t kJsonDepth = 127;
// Nested sequences and mappings of a YAML document (the 129th fails).
inline constexpr size_t kYamlDepth = 128;
// Nested arrays, maps and tags of a CBOR item (the 257th fails).
inline constexpr size_t kCborDepth = 256;
// The longest CBOR map key, in bytes.
inline constexpr size_t kCborKeyLimit = 4096;
// Nested arrays and tables of a TOML document.
inline constexpr size_t kTomlDepth = 256;
// Nested elements of an XML document.
inline constexpr size_t kXmlDepth = 256;
// Bytes that entity references may expand to in one XML document, in total.
inline constexpr size_t kXmlExpansionLimit = size_t(1) << 24;
// Nodes of one XML document.
inline constexpr size_t kXmlNodeLimit = 4294967295u;
// Nodes a YAML document may expand to through its aliases, in total.
inline constexpr size_t kYamlExpansionLimit = size_t(1) << 22;
// Nesting an encoder follows before it gives up.
inline constexpr size_t kEncodeDepth = 512;

// ---- Errors.

// Where a decoding error lies: a byte range, a zero-based line and column,
// both, or nowhere.
struct TextPos {
  enum class Kind : uint8_t { None, Range, LineCol, RangeLineCol };
  Kind kind = Kind::None;
  uint32_t start = 0, end = 0;
  uint32_t line = 0, col = 0;

  static TextPos none() { return {}; }
  static TextPos range(size_t start, size_t end);
  static TextPos line_col(size_t line, size_t col);
  static TextPos range_line_col(size_t start, size_t end, size_t line, size_t col);
  bool has_range() const { return kind == Kind::Range || kind == Kind::RangeLineCol; }
  bool has_line_col() const { return kind == Kind::LineCol || kind == Kind::RangeLineCol; }
  friend bool operator==(const TextPos&, const TextPos&) = default;
};

// A decoding failure: the whole message ("failed to parse JSON (...)"), its
// position in the data and its hints.
struct LoadError {
  std::string message;
  TextPos pos;
  std::vector<std::string> hints;
};

template <class T>
using DecodeResult = diag::Result<T, LoadError>;

// Text that is not UTF-8: the message with the byte range of the first bad
// sequence (empty when the data ends inside one). Nothing for valid text.
std::optional<LoadError> utf8_error(std::span<const uint8_t> data);

// ---- Decoders.

DecodeResult<Value> json_decode(std::span<const uint8_t> data);
DecodeResult<Value> yaml_decode(std::span<const uint8_t> data);
DecodeResult<Dict> toml_decode(std::span<const uint8_t> data);
// CBOR errors carry no position.
DecodeResult<Value> cbor_decode(std::span<const uint8_t> data);
DecodeResult<Value> xml_decode(std::span<const uint8_t> data);

struct CsvOptions {
  char delimiter = ',';
  bool dictionary_rows = false;
};
DecodeResult<foundations::Array> csv_decode(std::span<const uint8_t> data, CsvOptions options);

// ---- Encoders: the output, or the writer's error text.

diag::StrResult<std::string> json_encode(const Value& value, bool pretty);
diag::StrResult<std::string> yaml_encode(const Value& value);
diag::StrResult<std::string> toml_encode(const Dict& value, bool pretty);
diag::StrResult<std::vector<uint8_t>> cbor_encode(const Value& value);

// ---- Shared by the decoders.

// The finished map: a date-time when it is the one-entry table the TOML
// reader makes for dates and times, else the dictionary.
Value finish_map(Dict d);
// The JSON text of a finite or non-finite float ("1e+16", "0.00001", "null").
std::string json_float(double v);
// The YAML form: no "+" in the exponent, ".inf", "-.inf", ".nan".
std::string yaml_float(double v);

}  // namespace lanyx_library::loading
