// The message workflows behind the dispatcher: import, refresh, the
// conversation list and preview, Contacts names and the export.
//
// `message_workflows` fills the `Workflows` seam of the dispatcher. What the
// workflows need from outside the process is passed in `WorkflowHooks`, so the
// window shell can connect its event emission and tests can put latches in the
// reader and the renderer and drive the progress throttle with their own
// clock. Every hook may be called from any blocking-pool thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_app/workflows.hpp"
#include "cv_contacts/index.hpp"
#include "cv_core/result.hpp"
#include "cv_export_package/package.hpp"
#include "cv_messages/cv_messages.hpp"

namespace corvane_app {

// Sends one event to every front-end listener; the failure in words, or
// nothing when it was sent.
using EventEmitter =
    std::function<std::optional<std::string>(std::string_view event, const std::string& payload)>;

using ArchiveReader = std::function<cv_core::Result<cv_model::Archive>(
    cv_core::sqlite::Connection&, const cv_model::SchemaInfo&, cv_model::SourceInfo,
    const cv_messages::ReadOptions&)>;

using ContactsLoader = std::function<cv_contacts::Result<cv_contacts::ContactsIndex>()>;

struct WorkflowHooks {
  // Events to the front end; empty drops them (a build without a window).
  EventEmitter emit;
  // Loads the Contacts index; of `cv_contacts::store::default_dir` when empty.
  ContactsLoader load_contacts;
  // `cv_messages::read_archive` when empty.
  ArchiveReader read_archive;
  // `cv_export_pdf::render_transcript` when empty.
  cv_export_package::Renderer renderer;
  // The monotonic clock of the export's progress throttle; steady_clock when
  // empty.
  std::function<std::chrono::steady_clock::time_point()> monotonic_now;
};

// An emitter that hands each event to the running shell's event sink
// (`events::emit`), for programs that show a page.
EventEmitter shell_events();

// The hooks with every empty one replaced by its default.
WorkflowHooks complete(WorkflowHooks hooks);

std::unique_ptr<Workflows> message_workflows(WorkflowHooks hooks = {});

}  // namespace corvane_app
