// The least of the engine context that the value model needs: the source of
// a file (to recognise float literals) and a sink for warnings, deduplicated
// by span and message. The compile pipeline's full engine builds on this.
#pragma once

#include <functional>
#include <vector>

#include "lanyx_library/diag.hpp"
#include "lanyx_syntax/file_id.hpp"

namespace lanyx_syntax {
class Source;
}

namespace lanyx_library {

class Engine {
 public:
  using SourceLoader = std::function<const lanyx_syntax::Source*(lanyx_syntax::FileId)>;

  Engine() = default;
  explicit Engine(SourceLoader loader) : loader_(std::move(loader)) {}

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
