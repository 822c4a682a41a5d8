// The least of the engine context that the value model needs: the source of
// a file (to recognise float literals) and a sink for warnings, deduplicated
// by span and message. The compile pipeline's full engine builds on this.
#pragma once

#include <functional>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_syntax/file_id.hpp"
#include "lanyx_syntax/kind.hpp"

namespace lanyx_syntax {
class Source;
}

namespace lanyx_utils::memo {
template <class T>
class Tracked;
}

namespace lanyx_library {

namespace foundations {
class Value;
class Func;
class Args;
class Context;
class Closure;
namespace scope {
class Scope;
}
}  // namespace foundations

class Engine;

// stand-in: the routines table of the compiler core replaces this. The library
// reaches evaluation only through these slots, which the evaluator fills.
struct Routines {
  // Evaluates a closure's body with the arguments bound to its parameters.
  diag::SourceResult<foundations::Value> (*eval_closure)(const foundations::Func& func,
                                                         const foundations::Closure& closure, Engine& engine,
                                                         lanyx_utils::memo::Tracked<foundations::Context> context,
                                                         foundations::Args args) = nullptr;
  // Evaluates a text in a syntax mode, with `scope` above the library.
  diag::SourceResult<foundations::Value> (*eval_string)(Engine& engine, std::string_view text, lanyx_syntax::Span span,
                                                        lanyx_syntax::SyntaxMode mode,
                                                        foundations::scope::Scope scope) = nullptr;
};

class Engine {
 public:
  using SourceLoader = std::function<const lanyx_syntax::Source*(lanyx_syntax::FileId)>;

  Engine() = default;
  explicit Engine(SourceLoader loader) : loader_(std::move(loader)) {}

  // The evaluator's routines; none in an engine that cannot evaluate.
  const Routines* routines = nullptr;

  // The file's source, or nullptr when it cannot be loaded.
  const lanyx_syntax::Source* source(lanyx_syntax::FileId id) const { return loader_ ? loader_(id) : nullptr; }
  // Adds a warning unless one with the same span and message was added.
  void warn(diag::SourceDiagnostic warning);
  const std::vector<diag::SourceDiagnostic>& warnings() const { return warnings_; }

 private:
  SourceLoader loader_;
  std::vector<diag::SourceDiagnostic> warnings_;
};

}  // namespace lanyx_library
