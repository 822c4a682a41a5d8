// The onboarding state commands: the front end's two-valued state, kept in
// the settings file and not interpreted here.
#include <nlohmann/json.hpp>

#include "corvane_app/app.hpp"
#include "corvane_app/commands.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/settings.hpp"
#include "corvane_app/state.hpp"
#include "fs_util.hpp"

namespace corvane_app::commands {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kAwaitingAccess = "awaiting-access";
constexpr std::string_view kNone = "none";
}  // namespace

// Anything but the exact string "awaiting-access" reads as "none": a missing key, a value of
// another type or an unknown word.
AppResult<std::string> get_onboarding_state(App& app) {
  CV_TRY(fs::path dir, data_dir(app));
  std::lock_guard lock(app.state.settings_lock);
  nlohmann::json object = settings::read(dir);
  auto it = object.find(settings::kOnboardingKey);
  bool awaiting =
      it != object.end() && it->is_string() && it->get_ref<const std::string&>() == kAwaitingAccess;
  return std::string(awaiting ? kAwaitingAccess : kNone);
}

AppResult<void> set_onboarding_state(App& app, const std::string& state) {
  // Unknown states are turned away before the settings file is touched.
  if (state != kAwaitingAccess && state != kNone)
    return cv_core::fail(AppError::generic("unknown onboarding state " + detail::quoted(state)));
  CV_TRY(fs::path dir, data_dir(app));
  // Held from the read to the write, because set_source_folder rewrites the same file; without it
  // one of two simultaneous changes could be lost.
  std::lock_guard lock(app.state.settings_lock);
  nlohmann::json object = settings::read(dir);
  object[settings::kOnboardingKey] = state;
  auto written = settings::write(dir, object);
  if (!written.ok()) return cv_core::fail(AppError::generic("saving settings: " + written.error()));
  // Logged after the write has succeeded, so the line stands for a saved state.
  logging::write("INFO", "set_onboarding_state", state);
  return {};
}

}  // namespace corvane_app::commands
