// Diagnostics: what every fallible engine operation reports.
//
// A `SourceDiagnostic` is an error or a warning at a span, with a message, the
// trace of calls, show rules, imports and includes it passed on its way out
// (innermost first) and hints. Library code below the evaluator rarely knows
// the span of a failing argument: it fails with a `HintedString` (a message and
// its hints) or a plain message, and the caller that knows the span attaches it
// (`at`). Messages are lower-case sentences without a final period, with code
// in backticks and advice in separate hints.
//
// The error types of the outside world live here too: `FileError` and
// `PackageError` (reading files and packages through the world) and
// `LoadError` with its positions (decoding loaded data), together with the
// functions that turn a decoder's error into a diagnostic pointing into the
// data. All of these are immutable plain values, safe to send between threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_syntax/file_id.hpp"
#include "lanyx_syntax/package.hpp"
#include "lanyx_syntax/path.hpp"
#include "lanyx_syntax/span.hpp"

namespace lanyx_syntax {
class Lines;
}

namespace lanyx_library::diag {

using lanyx_syntax::DiagSpan;
using lanyx_syntax::Span;
using lanyx_syntax::Spanned;

// A message followed by its hints; never empty, the first entry is the message.
class HintedString {
 public:
  HintedString(std::string message) : parts_{std::move(message)} {}  // NOLINT: implicit by design
  HintedString(const char* message) : parts_{std::string(message)} {}  // NOLINT
  HintedString(std::string_view message) : parts_{std::string(message)} {}  // NOLINT
  HintedString& with_hint(std::string hint) {
    parts_.push_back(std::move(hint));
    return *this;
  }
  const std::string& message() const { return parts_.front(); }
  std::vector<std::string> hints() const { return {parts_.begin() + 1, parts_.end()}; }
  const std::vector<std::string>& parts() const { return parts_; }
  // "HintedString([\"message\", \"hint\"])".
  std::string debug() const;
  friend bool operator==(const HintedString&, const HintedString&) = default;

  template <class H>
  void hash_into(H& h) const {
    h.write_usize(parts_.size());
    for (const std::string& s : parts_) h.write_str(s);
  }

 private:
  std::vector<std::string> parts_;
};

enum class Severity : uint8_t { Error, Warning };

// One step a diagnostic passed through on its way out.
struct Tracepoint {
  enum class Kind : uint8_t { Call, Show, Import, Include };
  Kind kind = Kind::Call;
  // Call: the function's name when known; Show: the shown element's name;
  // Import and Include: the path the statement was given.
  std::optional<std::string> text;

  static Tracepoint call(std::optional<std::string> name) { return {Kind::Call, std::move(name)}; }
  static Tracepoint show(std::string elem) { return {Kind::Show, std::move(elem)}; }
  static Tracepoint import(std::string path) { return {Kind::Import, std::move(path)}; }
  static Tracepoint include(std::string path) { return {Kind::Include, std::move(path)}; }
  friend bool operator==(const Tracepoint&, const Tracepoint&) = default;

  template <class H>
  void hash_into(H& h) const {
    h.write_usize(size_t(kind));
    if (kind == Kind::Call) {
      h.write_usize(text ? 1 : 0);
      if (text) h.write_str(*text);
    } else {
      h.write_str(text.value_or(std::string()));
    }
  }
};

// A hint: its text and where it points (detached for most hints).
struct Hint {
  std::string v;
  DiagSpan span;

  Hint(std::string text) : v(std::move(text)) {}  // NOLINT: a plain hint reads naturally
  Hint(const char* text) : v(text) {}             // NOLINT
  Hint(std::string text, DiagSpan at) : v(std::move(text)), span(at) {}
  friend bool operator==(const Hint&, const Hint&) = default;
  friend bool operator==(const Hint& a, std::string_view b) { return a.v == b; }
  friend bool operator==(const Hint& a, const char* b) { return a.v == b; }
  friend bool operator==(const Hint& a, const std::string& b) { return a.v == b; }
  operator const std::string&() const { return v; }  // NOLINT: a hint reads as its text
};

// The hints of a diagnostic; plain texts assign as hints with detached spans.
class Hints : public std::vector<Hint> {
 public:
  using std::vector<Hint>::vector;
  using std::vector<Hint>::operator=;
  Hints() = default;
  Hints(std::vector<std::string> texts) { *this = std::move(texts); }  // NOLINT
  Hints& operator=(std::vector<std::string> texts) {
    clear();
    for (auto& t : texts) emplace_back(std::move(t));
    return *this;
  }
  // Equal to plain texts when the texts are equal, in order.
  friend bool operator==(const Hints& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Hint& h, const std::string& t) { return h.v == t; });
  }
};

struct SourceDiagnostic {
  Severity severity = Severity::Error;
  DiagSpan span;
  std::string message;
  std::vector<Spanned<Tracepoint>> trace;  // innermost first
  Hints hints;

  static SourceDiagnostic error(DiagSpan span, std::string message) {
    return {Severity::Error, span, std::move(message), {}, {}};
  }
  static SourceDiagnostic warning(DiagSpan span, std::string message) {
    return {Severity::Warning, span, std::move(message), {}, {}};
  }
  // Appends a hint with the detached span.
  void hint(std::string text) { hints.emplace_back(std::move(text)); }
  // Appends a hint located at `at`.
  void spanned_hint(std::string text, Span at) { hints.emplace_back(std::move(text), DiagSpan(at)); }
  SourceDiagnostic& with_hint(std::string text) {
    hint(std::move(text));
    return *this;
  }
  SourceDiagnostic& with_hints(std::vector<std::string> more) {
    for (auto& h : more) hint(std::move(h));
    return *this;
  }
  // The hint texts alone, in order.
  std::vector<std::string> hint_texts() const;

  // Severity, both span words, message, then trace and hints (each as its
  // length and the elements): the field order.
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(uint64_t(severity));
    h.write_u64(span.span.raw());
    h.write_u64(span.extra);
    h.write_str(message);
    h.write_usize(trace.size());
    for (const auto& t : trace) {
      t.v.hash_into(h);
      h.write_u64(t.span.raw());
    }
    h.write_usize(hints.size());
    for (const auto& hint : hints) {
      h.write_str(hint.v);
      h.write_u64(hint.span.span.raw());
      h.write_u64(hint.span.extra);
    }
  }
};

using Diagnostics = std::vector<SourceDiagnostic>;

// The engine's one result type is the project-wide one; errors are returned
// through `fail(...)` as everywhere else.
using lanyx_base::fail;
using lanyx_base::Result;

// Results of casts and operators (hinted), of native functions (diagnostics)
// and of plain checks (a message).
template <class T>
using HintedResult = Result<T, HintedString>;
template <class T>
using SourceResult = Result<T, Diagnostics>;
template <class T>
using StrResult = Result<T, std::string>;

// A plain-message error, also where the value type could be built from text.
inline lanyx_base::Unexpected<std::string> fail_message(std::string message) { return {std::move(message)}; }

// One error diagnostic at `span` from a hinted message: the first string is
// the message, every further one a hint with the detached span.
Diagnostics at(Span span, const HintedString& error);

// `at` on a whole result: the value passes through, the error gets the span.
template <class T, class E>
SourceResult<T> at(Result<T, E> result, Span span) {
  if (result) return std::move(*result);
  return fail(at(span, HintedString(std::move(result.error()))));
}

// Adds a hint to a failed result before its span is known.
template <class T, class E>
HintedResult<T> hint(Result<T, E> result, std::string text) {
  if (result) return std::move(*result);
  HintedString h(std::move(result.error()));
  h.with_hint(std::move(text));
  return fail(std::move(h));
}

// ---- Errors of the engine itself.

// "internal error: {} (occurred at {file}:{line}:{column})" with the hint
// "please report this as a bug": for impossible states met where the engine
// reports rather than stops.
HintedString internal_error(std::string_view message, std::string_view file, uint32_t line, uint32_t column);

// ---- Reading files and packages through the world.

struct PackageError {
  enum class Kind : uint8_t { NotFound, VersionNotFound, NetworkFailed, MalformedArchive, Other };
  Kind kind = Kind::Other;
  std::optional<lanyx_syntax::PackageSpec> spec;       // NotFound, VersionNotFound
  std::optional<lanyx_syntax::PackageVersion> latest;  // VersionNotFound
  std::optional<std::string> text;                     // the three with an optional reason

  static PackageError not_found(lanyx_syntax::PackageSpec spec) { return {Kind::NotFound, std::move(spec), {}, {}}; }
  static PackageError version_not_found(lanyx_syntax::PackageSpec spec, lanyx_syntax::PackageVersion latest) {
    return {Kind::VersionNotFound, std::move(spec), latest, {}};
  }
  static PackageError network_failed(std::optional<std::string> t) { return {Kind::NetworkFailed, {}, {}, std::move(t)}; }
  static PackageError malformed_archive(std::optional<std::string> t) {
    return {Kind::MalformedArchive, {}, {}, std::move(t)};
  }
  static PackageError other(std::optional<std::string> t) { return {Kind::Other, {}, {}, std::move(t)}; }

  std::string display() const;
  friend bool operator==(const PackageError&, const PackageError&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(size_t(kind));
    if (spec) spec->hash_into(h);
    if (latest) latest->hash_into(h);
    if (kind >= Kind::NetworkFailed) {
      h.write_usize(text ? 1 : 0);
      if (text) h.write_str(*text);
    }
  }
};

struct FileError {
  enum class Kind : uint8_t { NotFound, AccessDenied, IsDirectory, NotSource, InvalidUtf8, Path, Package, Other };
  Kind kind = Kind::Other;
  std::string path;  // NotFound: the path that was searched
  lanyx_syntax::PathError path_error = lanyx_syntax::PathError::Escapes;  // Path
  std::optional<PackageError> package;                                   // Package
  std::optional<std::string> text;                                       // Other

  static FileError of(Kind k) { return {k, {}, {}, {}, {}}; }
  static FileError not_found(std::string searched) { return {Kind::NotFound, std::move(searched), {}, {}, {}}; }
  static FileError access_denied() { return of(Kind::AccessDenied); }
  static FileError is_directory() { return of(Kind::IsDirectory); }
  static FileError not_source() { return of(Kind::NotSource); }
  static FileError invalid_utf8() { return of(Kind::InvalidUtf8); }
  static FileError from_path(lanyx_syntax::PathError e) { return {Kind::Path, {}, e, {}, {}}; }
  static FileError from_package(PackageError e) { return {Kind::Package, {}, {}, std::move(e), {}}; }
  static FileError other(std::optional<std::string> t) { return {Kind::Other, {}, {}, {}, std::move(t)}; }
  // What a world that has no file at `path` reports: a file of a package the
  // world holds nothing of is a missing package (whose specification says
  // more than the path inside it would); any other file is missing by its
  // path.
  static FileError missing(const lanyx_syntax::RootedPath& path, bool holds_package);

  std::string display() const;
  operator std::string() const { return display(); }  // NOLINT: a file error reads as its text
  friend bool operator==(const FileError&, const FileError&) = default;
  template <class H>
  void hash_into(H& h) const {
    h.write_usize(size_t(kind));
    switch (kind) {
      case Kind::NotFound: h.write_str(path); break;
      case Kind::Path: h.write_usize(size_t(path_error)); break;
      case Kind::Package: package->hash_into(h); break;
      case Kind::Other:
        h.write_usize(text ? 1 : 0);
        if (text) h.write_str(*text);
        break;
      default: break;
    }
  }
};

template <class T>
using FileResult = Result<T, FileError>;

// ---- Decoding loaded data.

// A zero-based line and column (columns count characters).
struct LineCol {
  uint32_t line = 0;
  uint32_t col = 0;
  // Line: line feeds before `pos`; column: characters from the line start to
  // `pos`, each invalid UTF-8 sequence counting as one. Both saturate.
  static LineCol try_from_byte_pos(size_t pos, std::span<const uint8_t> bytes);
  friend bool operator==(const LineCol&, const LineCol&) = default;
};

// Where in loaded data an error lies.
struct ReportTextPos {
  enum class Kind : uint8_t { Full, Range, LineCol, None };
  Kind kind = Kind::None;
  uint32_t start = 0, end = 0;  // Full, Range
  LineCol lc;                   // Full, LineCol

  static ReportTextPos full(uint32_t s, uint32_t e, LineCol at) { return {Kind::Full, s, e, at}; }
  static ReportTextPos range(uint32_t s, uint32_t e) { return {Kind::Range, s, e, {}}; }
  static ReportTextPos line_col(LineCol at) { return {Kind::LineCol, 0, 0, at}; }
  static ReportTextPos none() { return {}; }
  // The line and column, resolving a range against the text's lines; none
  // beyond the text or off a character boundary.
  std::optional<LineCol> resolve_line_col(const lanyx_syntax::Lines& lines) const;
  friend bool operator==(const ReportTextPos&, const ReportTextPos&) = default;
};

struct LoadError {
  std::string message;
  ReportTextPos pos;
};

// What the load functions need of the loaded data: the span of the source
// argument, the file it came from (none for bytes given directly) and its
// package, and the bytes.
struct LoadedData {
  Span source_span;
  std::optional<lanyx_syntax::FileId> file;
  std::span<const uint8_t> bytes;
};

// An error in data that should be text: points into the file when there is one.
SourceDiagnostic load_err_in_text(const LoadedData& data, ReportTextPos pos, std::string message);
// An error in binary data (or data that is not valid text).
SourceDiagnostic load_err_in_binary(const LoadedData& data, ReportTextPos pos, std::string message);

// An XML-like parser's error, as the loaders hand it over.
struct MarkupParseError {
  enum class Kind : uint8_t { UnexpectedCloseTag, UnknownEntity, DuplicateAttribute, NoRootNode, Other };
  Kind kind = Kind::Other;
  uint32_t row = 0, col = 0;  // one-based; 0 when unknown
  std::string found, expected;  // UnexpectedCloseTag
  std::string name;             // UnknownEntity, DuplicateAttribute
  std::string display;          // Other: the parser's own text
};
LoadError format_xml_like_error(std::string_view format, const MarkupParseError& error);

// Invalid UTF-8 met after `valid_up_to` bytes; `error_len` is the length of the
// invalid sequence, when known.
LoadError load_error_from_utf8(size_t valid_up_to, std::optional<size_t> error_len);

// ---- Warnings without an engine.

// Where code that may run without an engine sends its warnings.
class WarningSink {
 public:
  virtual void emit(HintedString warning) = 0;

 protected:
  ~WarningSink() = default;
};

// Drops every warning.
class EmptyWarningSink final : public WarningSink {
 public:
  void emit(HintedString) override {}
};

}  // namespace lanyx_library::diag
