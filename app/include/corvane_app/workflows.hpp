// The seam of the message workflows: import, refresh, list, preview, contact
// names and export.
//
// The dispatcher registers these six commands and runs them through the same
// response layer as the others; their bodies sit behind this interface, which
// the workflows fill. Each body returns the JSON text of its result or an
// `AppError`. `list_conversations` runs inside its task, the others on the
// blocking pool, so they may block. `pending_workflows()` answers every one of
// them with the generic sentence, for builds without the workflows.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "corvane_app/error.hpp"

namespace corvane_app {

struct App;
// The export command's argument, decoded by the workflows.
struct ExportRequest;

class Workflows {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  virtual ~Workflows() = default;

  // `received`: when the dispatcher got the call, before any blocking work.
  virtual AppResult<std::string> import_messages(App& app, Instant received) = 0;
  virtual AppResult<std::string> refresh_messages(App& app, Instant received) = 0;
  virtual AppResult<std::string> list_conversations(App& app) = 0;
  virtual AppResult<std::string> preview_conversation(App& app, int64_t id, int64_t limit) = 0;
  virtual AppResult<std::string> load_contact_names(App& app) = 0;

  // Decodes the JSON text of the "request" argument. A failure is the problem
  // in words, for the shell's rejection of a malformed argument.
  virtual cv_core::Result<std::shared_ptr<const ExportRequest>, std::string> decode_export_request(
      std::string_view json) = 0;
  virtual AppResult<std::string> export_messages(App& app,
                                                 std::shared_ptr<const ExportRequest> request) = 0;
};

std::unique_ptr<Workflows> pending_workflows();

}  // namespace corvane_app
