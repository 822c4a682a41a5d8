#include "corvane_app/workflows.hpp"

#include <nlohmann/json.hpp>

namespace corvane_app {

namespace {

AppError not_built(std::string_view command) {
  return AppError::generic(std::string(command) + " is not part of this build");
}

class PendingWorkflows final : public Workflows {
 public:
  AppResult<std::string> import_messages(App&, Instant) override {
    return cv_core::fail(not_built("import_messages"));
  }
  AppResult<std::string> refresh_messages(App&, Instant) override {
    return cv_core::fail(not_built("refresh_messages"));
  }
  AppResult<std::string> list_conversations(App&) override {
    return cv_core::fail(not_built("list_conversations"));
  }
  AppResult<std::string> preview_conversation(App&, int64_t, int64_t) override {
    return cv_core::fail(not_built("preview_conversation"));
  }
  AppResult<std::string> load_contact_names(App&) override {
    return cv_core::fail(not_built("load_contact_names"));
  }
  cv_core::Result<std::shared_ptr<const ExportRequest>, std::string> decode_export_request(
      std::string_view json) override {
    // Without the workflows only the outer shape can be checked.
    auto value = nlohmann::json::parse(json, nullptr, false);
    // Broken JSON parses to a discarded value, which is no object either, so both cases get the
    // same message.
    if (!value.is_object()) return corvane_app::fail_text(std::string("must be an object"));
    // Success carries a null pointer, as there is no decoded request to hold; export_messages here
    // fails without looking at it.
    return std::shared_ptr<const ExportRequest>();
  }
  AppResult<std::string> export_messages(App&, std::shared_ptr<const ExportRequest>) override {
    return cv_core::fail(not_built("export_messages"));
  }
};

}  // namespace

std::unique_ptr<Workflows> pending_workflows() { return std::make_unique<PendingWorkflows>(); }

}  // namespace corvane_app
