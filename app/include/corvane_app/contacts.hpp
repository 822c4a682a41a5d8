// Contacts names on the loaded archive.
//
// `load_contact_names` reads every Contacts database, remembers the choice
// (`contactsNames` in the settings) and republishes the current archive with
// names; `names_on_import` gives every later import and refresh the names
// again before it publishes its archive. A published `Loaded` is never changed:
// names always go onto a copy (or, for a fresh import, onto the archive that is
// not shared yet) and a new `Loaded` replaces the old one. Failing to read
// Contacts costs only the names; it is logged at "INFO", never as an error.
#pragma once

#include <filesystem>
#include <string_view>

#include "corvane_app/loaded.hpp"
#include "corvane_app/message_workflows.hpp"
#include "corvane_app/records.hpp"
#include "cv_contacts/index.hpp"

namespace corvane_app {
struct App;
}

namespace corvane_app::contacts {

// Loads the Contacts index with `load` and logs the outcome under `area`.
cv_contacts::Result<cv_contacts::ContactsIndex> read_default(std::string_view area,
                                                             const ContactsLoader& load);

// What a `Loaded` hands on while names are put on its archive.
struct Shell {
  std::string timezone;
  MonotonicInstant loaded_at;
  uint64_t names_before = 0;

  static Shell of(const Loaded& loaded);
  // Names the archive's unnamed handles, summarises it again and builds the
  // new `Loaded` with the old load instant and the accumulated count.
  Loaded finish(cv_model::Archive archive, const cv_contacts::ContactsIndex& index) const;
};

}  // namespace corvane_app::contacts

namespace corvane_app::commands {

// The `Loaded` to publish after an import or refresh: with names when
// `forced` or when the settings ask for them and Contacts can be read,
// otherwise the one given.
Loaded names_on_import(App& app, const std::filesystem::path& data_dir, Loaded loaded, bool forced,
                       std::string_view area, const ContactsLoader& load);

api::ContactNames load_contact_names(App& app, const ContactsLoader& load);

}  // namespace corvane_app::commands
