/*
 * Puts names from Contacts on the addresses of an archive, either during an import or on request
 * for the result already held. Both paths read the index through read_default, keep the timezone,
 * load time and name count in a Shell, and let Shell::finish build a new Loaded around the named
 * archive. A successful request also stores a setting that makes later imports add names unasked.
 * The request path releases settings_lock before it takes import_lock, then holds import_lock
 * until the new result is published.
 */
#include "corvane_app/contacts.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "corvane_app/app.hpp"
#include "corvane_app/commands.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/settings.hpp"
#include "corvane_app/state.hpp"
#include "corvane_app/summary.hpp"

namespace corvane_app::contacts {

namespace {

float seconds_since(std::chrono::steady_clock::time_point start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed.count() < 0) return 0.0f;
  return std::chrono::duration<float>(elapsed).count();
}

const char* short_text(cv_contacts::ErrorKind kind) {
  switch (kind) {
    case cv_contacts::ErrorKind::Denied:
      return "macOS did not allow reading Contacts";
    case cv_contacts::ErrorKind::NoData:
      return "no Contacts data on this Mac";
    case cv_contacts::ErrorKind::Unreadable:
      break;
  }
  return "a Contacts database could not be read";
}

}  // namespace

// Logs both outcomes and hands the loader's result back. A failure is logged at INFO, since both
// callers can go on without names. The log line gives totals or a short reason, not the contacts
// themselves.
cv_contacts::Result<cv_contacts::ContactsIndex> read_default(std::string_view area,
                                                             const ContactsLoader& load) {
  auto start = std::chrono::steady_clock::now();
  auto index = load();
  if (!index.ok()) {
    logging::write("INFO", area, fmt::format("no names: {}", short_text(index.error().kind)));
    return index;
  }
  logging::write("INFO", area,
                 fmt::format("read {} Contacts databases, {} named phone numbers and email "
                             "addresses, in {:.1f}s",
                             index->databases_read, index->phones.size() + index->emails.size(),
                             seconds_since(start)));
  return index;
}

Shell Shell::of(const Loaded& loaded) {
  return Shell{loaded.summary.timezone, loaded.loaded_at, loaded.names_applied.value_or(0)};
}

// Takes the archive by value, so the caller chooses between moving and copying. The summary must
// be made after the names are applied and before the archive is moved away. Counts add up over
// passes: 40 from before and 5 from this one are stored as 45.
Loaded Shell::finish(cv_model::Archive archive, const cv_contacts::ContactsIndex& index) const {
  uint64_t named = cv_contacts::apply(index, archive);
  auto summary = import::summarize(archive, timezone);
  Loaded out = Loaded::build(std::move(archive), std::move(summary));
  out.loaded_at = loaded_at;
  out.names_applied = names_before + named;
  return out;
}

}  // namespace corvane_app::contacts

namespace corvane_app::commands {

namespace {

void log_named(std::string_view area, const Loaded& loaded) {
  logging::write("INFO", area,
                 fmt::format("{} of {} addresses have a name from Contacts",
                             loaded.names_applied.value_or(0), loaded.archive.handles.size()));
}

}  // namespace

// `forced` skips the setting. When names are not wanted or Contacts can't be read, the loaded
// result comes back unchanged, so an import does not fail for lack of names.
Loaded names_on_import(App& app, const std::filesystem::path& data_dir, Loaded loaded, bool forced,
                       std::string_view area, const ContactsLoader& load) {
  if (!forced) {
    bool wanted = false;
    {
      std::lock_guard lock(app.state.settings_lock);
      auto object = settings::read(data_dir);
      auto it = object.find(settings::kContactsNamesKey);
      // A missing key or a value that is not a boolean counts as false, so a damaged settings
      // entry does not turn the feature on.
      wanted = it != object.end() && it->is_boolean() && it->get<bool>();
    }
    if (!wanted) return loaded;
  }
  auto index = contacts::read_default(area, load);
  if (!index.ok()) return loaded;
  // The Shell has to be filled before the next line moves the archive out of `loaded`.
  auto shell = contacts::Shell::of(loaded);
  Loaded named = shell.finish(std::move(loaded.archive), *index);
  log_named(area, named);
  return named;
}

// Contacts are read before anything is saved, so a refused or failed read leaves the setting as it
// was. Trouble with saving is only logged, and the names are still applied in this run.
api::ContactNames load_contact_names(App& app, const ContactsLoader& load) {
  constexpr std::string_view kArea = "load_contact_names";
  auto index = contacts::read_default(kArea, load);
  if (!index.ok()) {
    bool denied = index.error().kind == cv_contacts::ErrorKind::Denied;
    return {denied ? api::ContactNames::Status::Denied : api::ContactNames::Status::Unavailable, 0};
  }

  auto dir = data_dir(app);
  if (!dir.ok()) {
    logging::write("ERROR", kArea, dir.error().detail);
  } else {
    std::lock_guard lock(app.state.settings_lock);
    // Reads the whole object, changes one key and writes it back under a single lock. The other
    // settings survive, and a change made by another holder of the lock is not lost in between.
    auto object = settings::read(*dir);
    object[settings::kContactsNamesKey] = true;
    auto written = settings::write(*dir, object);
    if (!written.ok())
      logging::write("ERROR", kArea, "saving contactsNames in settings: " + written.error());
  }

  // Held to the end of the function, so another holder of this lock can't swap the current result
  // between reading it here and publishing its successor.
  std::lock_guard import_lock(app.state.import_lock);
  auto current = app.state.current();
  if (!current) {
    logging::write("INFO", kArea, "nothing read yet; the next import adds the names");
    return {api::ContactNames::Status::Ok, 0};
  }
  auto shell = contacts::Shell::of(*current);
  // The archive is copied here, not moved, because other readers may still hold the current
  // result. They keep a consistent old version until they ask again.
  auto next = std::make_shared<const Loaded>(shell.finish(current->archive, *index));
  current.reset();
  log_named(kArea, *next);
  // The count must be taken before publish, which moves `next` away.
  uint64_t applied = next->names_applied.value_or(0);
  app.state.publish(std::move(next));
  return {api::ContactNames::Status::Ok, applied};
}

}  // namespace corvane_app::commands
