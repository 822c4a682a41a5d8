/*
 * Runs an import from the first probe to the published result. A request takes the import lock,
 * builds a plan, has the database probed, copied into the data folder and read from that copy,
 * then passes the result through the contact-name step and publishes it in the shared state. A
 * refresh takes the same path but needs an earlier result and counts the messages that are new
 * since then. Publishing comes last, so an error returned on the way leaves the earlier result in
 * place.
 */
#include "corvane_app/import_workflow.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "corvane_app/access.hpp"
#include "corvane_app/app.hpp"
#include "corvane_app/commands.hpp"
#include "corvane_app/contacts.hpp"
#include "corvane_app/export.hpp"
#include "corvane_app/import.hpp"
#include "corvane_app/logging.hpp"
#include "corvane_app/platform.hpp"
#include "corvane_app/state.hpp"
#include "corvane_app/summary.hpp"
#include "cv_core/os_error.hpp"
#include "cv_schema/detect.hpp"
#include "cv_source_mac/snapshot.hpp"
#include "events.hpp"
#include "fs_util.hpp"

namespace corvane_app::import {

namespace fs = std::filesystem;

namespace {

// Pairs a sentence chosen by the kind of error with the full detail. `Io` leaves the switch and
// shares the final return, so a kind added without its own case would get that sentence too.
AppError snapshot_error(const cv_source_mac::Error& e) {
  std::string detail = "snapshot: " + e.display();
  switch (e.kind()) {
    case cv_source_mac::Error::Kind::NotFound:
      return AppError(kNoMessagesSentence, detail);
    case cv_source_mac::Error::Kind::AccessDenied:
      return AppError(kNoAccessSentence, detail);
    case cv_source_mac::Error::Kind::Sqlite:
      return AppError(kNotReadSentence, detail);
    case cv_source_mac::Error::Kind::Io:
      break;
  }
  return AppError(kNoCopySentence, detail);
}

}  // namespace

// locate_zone() reports an unknown name by throwing, so the exception is turned into false here; a
// time zone database that cannot be loaded gives false as well.
bool known_zone(std::string_view name) {
  if (name.empty()) return false;
  try {
    return date::locate_zone(name) != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

std::string system_zone_name(const Platform& platform) {
  auto name = platform.time_zone_name();
  if (name && known_zone(*name)) return *name;
  return "UTC";
}

AppResult<Loaded> import(const Plan& plan, const Progress& progress, const ArchiveReader& reader) {
  // An import killed during its copy left the user's messages in the
  // temporary folder, where nothing else would ever remove them. Those a
  // live import holds stay, as does any folder that is not Corvane's.
  export_::log_sweep(cv_source_mac::remove_abandoned_private_copies(), "snapshot", "private copy",
                     " that an interrupted import left");
  // The converted photos an export killed during a conversion left there too.
  export_::remove_abandoned_previews("snapshot");
  // And the working folders exports killed half way left, in whichever
  // folders they were writing to, beside the import: a slow or hung folder
  // there must not hold it up.
  std::optional<export_::BackgroundSweep> sweep;
  if (plan.data_dir) sweep.emplace(*plan.data_dir, "snapshot");

  auto probe = cv_source_mac::probe(plan.db_path);
  if (!probe.readable) {
    // Only a refusal asks for Full Disk Access; a file that is there but is no
    // readable database (damaged, truncated, a folder) would not open with it.
    std::string_view sentence = !probe.exists         ? kNoMessagesSentence
                                : probe.access_denied ? kNoAccessSentence
                                                      : kNotReadSentence;
    return cv_core::fail(AppError(sentence, "probe: " + probe.message.value_or("not readable")));
  }
  // Phases are reported in the order "snapshot", "read", "index", each just before its work
  // starts, so a failed probe reports none.
  progress("snapshot");

  fs::path folder = plan.snapshot_path.parent_path();
  if (!folder.empty()) {
    // The copy holds the whole message history: its folder is the user's only.
    if (int err = detail::make_dirs(folder, 0700); err != 0) {
      return cv_core::fail(AppError(
          kNoCopySentence,
          fmt::format("creating {}: {}", detail::lossy_text(folder), cv_core::os_error_text(err))));
    }
  }
  auto source = cv_source_mac::snapshot(plan.db_path, plan.snapshot_path);
  if (!source.ok()) return cv_core::fail(snapshot_error(source.error()));
  progress("read");

  cv_messages::ReadOptions options;
  if (plan.home_override) options.home = plan.home_override->string();
  if (plan.chosen_folder) options.messages_dir = plan.chosen_folder->string();
  options.check_files = true;
  options.keep_raw = false;

  // Declared outside the block so that it outlives the connection and the layout, which are gone
  // before the summary is computed.
  cv_model::Archive archive;
  {
    auto conn = cv_source_mac::open_snapshot(plan.snapshot_path);
    if (!conn.ok())
      return cv_core::fail(
          AppError(kNotReadSentence, "opening the copy: " + conn.error().display()));
    auto schema = cv_schema::detect(*conn);
    if (!schema.ok()) {
      return cv_core::fail(
          AppError(kNotReadSentence, "detecting the layout: " + schema.error().display()));
    }
    // `source` is moved into this call, so it must not be used afterwards.
    auto read = reader(*conn, *schema, std::move(source).value(), options);
    if (!read.ok())
      return cv_core::fail(
          AppError(kNotReadSentence, "reading messages: " + read.error().display()));
    archive = std::move(read).value();
    (void)conn->close();
  }
  progress("index");
  auto summary = summarize(archive, plan.timezone);
  return Loaded::build(std::move(archive), std::move(summary));
}

}  // namespace corvane_app::import

namespace corvane_app::commands {

namespace {

namespace fs = std::filesystem;

float seconds_since(MonotonicInstant start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  // A start later than the clock reading counts as zero rather than as a negative duration.
  if (elapsed.count() < 0) return 0.0f;
  return std::chrono::duration<float>(elapsed).count();
}

// A valid event name has only letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

import::Plan make_plan(App& app,
                       const fs::path& data_dir){access::Source source = reading_source(app);
import::Plan plan;
plan.db_path = source.db_path;
plan.chosen_folder = source.chosen_folder;
plan.snapshot_path = data_dir / import::kSnapshotFolder / import::kSnapshotBase;
plan.data_dir = data_dir;
plan.timezone = import::system_zone_name(app.platform);
return plan;
}  // namespace

}  // namespace corvane_app::commands

// A failure the hook returns is only logged, so it does not make the import fail. An invalid name
// never reaches the hook; with no hook set, a valid event is dropped silently.
void emit_event(const WorkflowHooks& hooks, std::string_view event, const std::string& payload,
                std::string_view area) {
  std::optional<std::string> failure;
  if (!valid_event_name(event)) {
    failure = fmt::format("invalid event name {}", event);
  } else if (hooks.emit) {
    failure = hooks.emit(event, payload);
  }
  if (failure) logging::write("ERROR", area, "progress event: " + *failure);
}

AppResult<api::ImportSummary> import_messages(App& app, const WorkflowHooks& hooks,
                                              MonotonicInstant requested_at) {
  constexpr std::string_view kArea = "import_messages";
  std::lock_guard import_lock(app.state.import_lock);
  // Requests that queued on the lock can share one read. If two arrive at seconds 10 and 11 and
  // the first has its result built at 15, the second then gets the lock, sees 15 > 11 and returns
  // that summary; a request made at 16 reads again.
  if (auto current = app.state.current(); current && current->loaded_at > requested_at)
    return current->summary;

  CV_TRY(fs::path dir, data_dir(app));
  import::Plan plan = make_plan(app, dir);
  auto progress = [&hooks](std::string_view phase) {
    nlohmann::json payload{{"phase", phase}};
    emit_event(hooks, "import-progress", payload.dump(), kArea);
  };
  CV_TRY(Loaded fresh, import::import(plan, progress, hooks.read_archive));
  Loaded kept = names_on_import(app, dir, std::move(fresh), false, kArea, hooks.load_contacts);
  // Copied now because `kept` is moved into the shared state before the return.
  api::ImportSummary summary = kept.summary;
  for (const auto& warning : kept.archive.accounting.warnings)
    logging::write("INFO", "reader", warning);
  logging::write(
      "INFO", kArea,
      fmt::format("read {} conversations, {} rows from {} in {:.1f}s", summary.totals.conversations,
                  kept.archive.accounting.source_message_rows, detail::lossy_text(plan.db_path),
                  seconds_since(requested_at)));
  app.state.publish(std::make_shared<const Loaded>(std::move(kept)));
  return summary;
}

AppResult<api::RefreshResult> refresh_messages(App& app, const WorkflowHooks& hooks,
                                               MonotonicInstant requested_at) {
  constexpr std::string_view kArea = "refresh_messages";
  // Lock order matters: code that needs both locks has to take the export lock first, as here, or
  // two threads could each wait for the other. import_messages() takes only the import lock.
  std::lock_guard export_lock(app.state.export_lock);
  std::lock_guard import_lock(app.state.import_lock);
  auto previous = app.state.current();
  if (!previous)
    return cv_core::fail(AppError(kNotReadYetSentence, std::string(kNotReadYetDetail)));

  CV_TRY(fs::path dir, data_dir(app));
  import::Plan plan = make_plan(app, dir);
  CV_TRY(Loaded fresh, import::import(
                           plan, [](std::string_view) {}, hooks.read_archive));
  // Set when the previous result had `names_applied` filled in; import_messages() passes false in
  // the same place.
  bool forced = previous->names_applied.has_value();
  Loaded kept = names_on_import(app, dir, std::move(fresh), forced, kArea, hooks.load_contacts);

  std::unordered_set<cv_model::MessageId> seen;
  seen.reserve(previous->archive.messages.size());
  for (const auto& m : previous->archive.messages) seen.insert(m.id);
  // The ids are all that is still needed, so this reference is dropped and no longer keeps the old
  // archive alive.
  previous.reset();
  uint64_t fresh_count = 0;
  using Tag = cv_model::MessageKind::Tag;
  for (const auto& m : kept.archive.messages) {
    // Reactions and group events do not count as new messages. With old ids 1, 2, 3 and new ids 2,
    // 3, 4, 5, where 5 is a reaction, the count is 1; the vanished id 1 does not lower it.
    if (m.kind.tag == Tag::Reaction || m.kind.tag == Tag::GroupEvent) continue;
    if (!seen.count(m.id)) ++fresh_count;
  }
  api::RefreshResult result{fresh_count, kept.summary.conversations, kept.summary.totals};
  logging::write(
      "INFO", kArea,
      fmt::format("read {} conversations, {} rows in {:.1f}s; new messages: {}",
                  kept.summary.totals.conversations, kept.archive.accounting.source_message_rows,
                  seconds_since(requested_at), fresh_count));
  // Comes after `result` and the log line have read `kept`, which is moved from here.
  app.state.publish(std::make_shared<const Loaded>(std::move(kept)));
  return result;
}

}  // namespace corvane_app::commands
