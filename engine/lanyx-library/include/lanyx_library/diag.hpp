// Diagnostics before and after a span is attached.
//
// A cast or an operator fails with a `HintedString`: a message and its hints,
// with no idea yet of where in the source the failing value came from. The
// caller that knows the span turns it into a `SourceDiagnostic` (`at`). Only the
// parts that the value model needs are here; the trace and the sink belong to
// the engine core and grow there.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_syntax/span.hpp"

namespace lanyx_library::diag {

using lanyx_syntax::Span;

// A message followed by its hints; never empty, the first entry is the message.
class HintedString {
 public:
  HintedString(std::string message) : parts_{std::move(message)} {}  // NOLINT: implicit by design
  HintedString(const char* message) : parts_{std::string(message)} {}  // NOLINT
  HintedString& with_hint(std::string hint) {
    parts_.push_back(std::move(hint));
    return *this;
  }
  const std::string& message() const { return parts_.front(); }
  std::vector<std::string> hints() const { return {parts_.begin() + 1, parts_.end()}; }
  const std::vector<std::string>& parts() const { return parts_; }
  friend bool operator==(const HintedString&, const HintedString&) = default;

 private:
  std::vector<std::string> parts_;
};

enum class Severity { Error, Warning };

struct SourceDiagnostic {
  Severity severity = Severity::Error;
  Span span;
  std::string message;
  std::vector<std::string> hints;

  static SourceDiagnostic error(Span span, std::string message) {
    return {Severity::Error, span, std::move(message), {}};
  }
  static SourceDiagnostic warning(Span span, std::string message) {
    return {Severity::Warning, span, std::move(message), {}};
  }
  SourceDiagnostic& with_hints(std::vector<std::string> more) {
    for (auto& h : more) hints.push_back(std::move(h));
    return *this;
  }
};

using Diagnostics = std::vector<SourceDiagnostic>;

// One error diagnostic at `span` from a hinted message.
inline Diagnostics at(Span span, const HintedString& error) {
  SourceDiagnostic d = SourceDiagnostic::error(span, error.message());
  d.hints = error.hints();
  return {std::move(d)};
}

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

}  // namespace lanyx_library::diag
