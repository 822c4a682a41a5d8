/*
 * Runs the app's message commands and returns their results as JSON text. One object implements
 * the Workflows interface and holds a set of hooks: replaceable functions for loading contacts,
 * reading the archive, rendering and reading the clock. Gaps in that set are filled at
 * construction, so a caller can replace just some of them. Errors are passed back to the caller
 * instead of being turned into JSON.
 */
#include "corvane_app/message_workflows.hpp"

#include "corvane_app/events.hpp"

#include "corvane_app/app.hpp"
#include "corvane_app/contacts.hpp"
#include "corvane_app/export.hpp"
#include "corvane_app/import_workflow.hpp"
#include "corvane_app/preview.hpp"
#include "cv_contacts/store.hpp"
#include "cv_export_pdf/transcript.hpp"

namespace corvane_app {

namespace {

template <typename T>
AppResult<std::string> as_json(AppResult<T> result) {
  if (!result.ok()) return cv_core::fail(std::move(result).error());
  return api::to_json(*result);
}

class MessageWorkflows final : public Workflows {
 public:
  // complete runs before the member is set, so the methods below can use or pass on these hooks
  // without testing them for empty.
  explicit MessageWorkflows(WorkflowHooks hooks) : hooks_(complete(std::move(hooks))) {}

  AppResult<std::string> import_messages(App& app, Instant received) override {
    return as_json(commands::import_messages(app, hooks_, received));
  }
  AppResult<std::string> refresh_messages(App& app, Instant received) override {
    return as_json(commands::refresh_messages(app, hooks_, received));
  }
  AppResult<std::string> list_conversations(App& app) override {
    CV_TRY(auto loaded, commands::current(app, "list_conversations"));
    return api::to_json(loaded->summary.conversations);
  }
  AppResult<std::string> preview_conversation(App& app, int64_t id, int64_t limit) override {
    CV_TRY(auto loaded, commands::current(app, "preview_conversation"));
    // A negative limit becomes 0 here, and preview::preview raises 0 to 1, so -5 still asks for
    // one message.
    return as_json(preview::preview(*loaded, id, limit < 0 ? 0 : limit));
  }
  AppResult<std::string> load_contact_names(App& app) override {
    return api::to_json(commands::load_contact_names(app, hooks_.load_contacts));
  }
  cv_core::Result<std::shared_ptr<const ExportRequest>, std::string> decode_export_request(
      std::string_view json) override {
    auto request = export_::decode_request(json);
    if (!request.ok()) return fail_text(request.error());
    // Decoding and exporting are separate calls. The shared pointer lets the request outlive this
    // one, and const keeps it unchanged in between.
    return std::make_shared<const ExportRequest>(std::move(request).value());
  }
  AppResult<std::string> export_messages(App& app,
                                         std::shared_ptr<const ExportRequest> request) override {
    // The command takes the request itself, so a null pointer has to be turned away before the
    // dereference below.
    if (!request) return cv_core::fail(AppError::generic("export_messages got no request"));
    return as_json(commands::export_messages(app, hooks_, *request));
  }

 private:
  WorkflowHooks hooks_;
};

}  // namespace

EventEmitter shell_events() {
  return [](std::string_view event, const std::string& payload) -> std::optional<std::string> {
    events::emit(event, payload);
    return std::nullopt;
  };
}

WorkflowHooks complete(WorkflowHooks hooks) {
  // Each test fills only an empty hook, so one supplied by the caller is kept and completing a set
  // twice changes nothing.
  if (!hooks.load_contacts) {
    hooks.load_contacts = [] {
      return cv_contacts::ContactsIndex::load_dir(cv_contacts::store::default_dir());
    };
  }
  if (!hooks.read_archive) hooks.read_archive = cv_messages::read_archive;
  if (!hooks.renderer) hooks.renderer = cv_export_pdf::render_transcript;
  if (!hooks.monotonic_now) hooks.monotonic_now = [] { return std::chrono::steady_clock::now(); };
  return hooks;
}

std::unique_ptr<Workflows> message_workflows(WorkflowHooks hooks) {
  return std::make_unique<MessageWorkflows>(std::move(hooks));
}

}  // namespace corvane_app
