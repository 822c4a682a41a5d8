// The export workflow: from the front end's request to a filled export folder
// and the result the front end shows.
//
// `export_` runs in three phases on the export's worker, while the command
// holds `export_lock`:
// 1. validation: the chosen conversations, the time zone (an unknown one
//    falls back to UTC with a warning), the calendar days turned into a
//    half-open UTC range, and the output folder (never inside the Messages
//    folder); nothing is written when a check refuses;
// 2. the folder: "Corvane" in the chosen folder (unless it is that folder),
//    and in it a new folder named after the conversations and the export date,
//    numbered " (2)" to " (999)" when the name is taken;
// 3. the package writer, the report and the result, with progress relayed
//    as "export-progress" events (attachment steps at most every 100 ms).
// Whatever was written stays on disk when a later step fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_app/loaded.hpp"
#include "corvane_app/message_workflows.hpp"
#include "corvane_app/records.hpp"
#include "cv_core/instant.hpp"
#include "cv_core/owned_folder.hpp"

namespace corvane_app {

// The argument "request" of `export_messages`.
struct ExportRequest {
  std::vector<int64_t> conversation_ids;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::string timezone;
  std::string output_dir;
  bool include_attachments = false;
};

namespace api {
using corvane_app::ExportRequest;
}

}  // namespace corvane_app

namespace corvane_app::export_ {

// A calendar date of the proleptic Gregorian calendar.
struct Day {
  int year = 0;
  unsigned month = 1;
  unsigned day = 1;
  friend auto operator<=>(const Day&, const Day&) = default;
};

// Reads the request strictly: an object with the six keys (unknown keys
// ignored, a repeated key refused) or an array of the six values in order;
// integers only as JSON integers that fit in 64 bits. The failure in words.
cv_core::Result<ExportRequest, std::string> decode_request(std::string_view json);

struct ExportContext {
  std::string app_version;
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> messages_folder;  // home/Library/Messages
  cv_core::UtcInstant started_at;
  // The app's data folder, where the output folders that may hold a working
  // folder are recorded; without one the export is not recorded.
  std::optional<std::filesystem::path> data_dir;
};

// The validated request.
struct Plan {
  std::vector<cv_model::ConversationId> chosen;  // request order, no repeats
  std::string zone = "UTC";                      // a name the zone database knows
  bool zone_unknown = false;
  std::optional<Day> from_day, to_day;
  std::optional<cv_core::UtcInstant> from_utc, to_utc;
  std::filesystem::path output_root;  // links resolved
};

std::vector<cv_model::ConversationId> chosen_conversations(const std::vector<int64_t>& ids);

// The UTC instant at which `day` begins in `zone`: the first local hour that
// exists, the earlier instant of a repeated hour; midnight UTC when no hour
// of the day exists. Nothing when the instant is outside the years 0-9999.
std::optional<cv_core::UtcInstant> day_start(const Day& day, std::string_view zone);

// [start of `from`, start of the day after `to`); fails with the detail when
// a bound cannot be represented.
cv_core::Result<std::pair<std::optional<cv_core::UtcInstant>, std::optional<cv_core::UtcInstant>>,
                AppError>
day_bounds(const std::optional<Day>& from, const std::optional<Day>& to, std::string_view zone);

AppResult<Plan> validate(const cv_model::Archive& archive, const ExportRequest& request,
                         const ExportContext& context);

// The name part of the folder: cleaned names joined with ", ", at most 60
// characters and `max_bytes` bytes (an ellipsis marks a cut), "Messages" when
// nothing is left.
std::string folder_base_name(const std::vector<std::string>& names, size_t max_bytes = 255);

// "Mar 7, 2025": the date of `at` in the zone.
std::string folder_date(const cv_core::UtcInstant& at, std::string_view zone);

// `output_root` itself when its last component is "Corvane", else
// `output_root`/Corvane.
std::filesystem::path export_root(const std::filesystem::path& output_root);

// A hidden folder in which one export is written, marked as Corvane's and
// its mark locked for as long as this value lives (cv_core/owned_folder.hpp),
// so that another Corvane can tell a folder being written from one a killed
// export left, and both from a folder of the user's that has such a name.
class WorkingFolder {
 public:
  explicit WorkingFolder(cv_core::OwnedFolder folder) : folder_(std::move(folder)) {}
  const std::filesystem::path& path() const { return folder_.path(); }
  // The folder as made, through which everything of the export is written.
  const cv_core::HeldFolder& folder() const { return folder_.folder(); }
  cv_core::OwnedFolder& owned() { return folder_; }

 private:
  cv_core::OwnedFolder folder_;
};

// Creates `root` when missing and in it a new folder of this export's own,
// under a hidden name made from `base` (".{base}.partial-{16 hex digits}"),
// in which the export is written. The failure's text.
cv_core::Result<WorkingFolder, std::string> make_working_folder(const std::filesystem::path& root,
                                                                const std::string& base);

// Removes the working folders in `root` that no live export holds: those an
// export killed half way left, with the messages it had written. Only
// folders of the working folders' naming that carry Corvane's mark, naming
// them, are removed; anything else in `root`, whatever its name, is left
// alone but for a stale mark (a finished export's whose publishing was cut
// short), which is taken out. Failures are logged under `area`; the number
// removed.
size_t remove_abandoned_working_folders(const std::filesystem::path& root,
                                        std::string_view area = "export_messages");

// Logs what a clean-up of abandoned folders did under `area`: each removal at
// INFO ("removed the {what} {folder}{left_by}"), each failure at ERROR, each
// stale mark taken out at INFO, what was left on another file system at
// WARN. The number removed.
size_t log_sweep(const cv_core::Sweep& sweep, std::string_view area, std::string_view what,
                 std::string_view left_by = "");

// Logs at WARN, once for each, what a removal left in a folder (first)
// because another file system is mounted there (second).
void log_left_mounts(
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& left,
    std::string_view area, std::string_view what);

// The output folders (export roots) in which an export made a working folder
// that may still be there, kept in the app's data folder: an export killed
// half way leaves its folder, with the user's messages, in a folder the user
// may never export to again, so the next import or export, wherever it goes,
// must know where to look.
//
// Each export records its folder in a small file of its own beside the
// shared list, "pending-exports.{16 hex digits}", holding the folder's path
// and a NUL byte. It is written under the name with ".new" added, locked and
// only then renamed to its name, so that no clean-up ever sees a record that
// is incomplete or a live export's unlocked; its export holds the lock until
// it ends, and takes the file away when it leaves nothing behind. A record
// that nobody holds is a killed export's: a clean-up takes it away once its
// folder holds no marked working folder. No lock is waited for, so another
// process holding one (another Corvane, a slow disk's sync) can never leave
// an export unrecorded.
//
// The shared list "pending-exports" (the folders' paths, each ending in a
// NUL byte, oldest first, at most `kMaxPendingExportRoots`), which earlier
// versions wrote, is read by every clean-up too and rewritten only by them,
// without the folders that hold no marked working folder any more. Every
// rewrite is a new file renamed over the old one, so that a reader holding
// the list open can tell, by the file now under its name, whether anything
// was written since.
inline constexpr std::string_view kPendingExportsFileName = "pending-exports";
inline constexpr std::string_view kPendingExportsTempName = "pending-exports.tmp";
// Serialises the rewrites of the shared list. It is held only for reading
// and writing the list, never while an output folder is touched, and taken
// with a bound: a clean-up that cannot have it in `kPendingLockWait` logs
// that and leaves the list as it is.
inline constexpr std::string_view kPendingExportsLockName = "pending-exports.lock";
// Held shared by an export of an earlier version from writing its folder into
// the list until its working folder is made; a clean-up takes no folder off
// the list while any export holds it.
inline constexpr std::string_view kPendingExportsMakingName = "pending-exports.making";
inline constexpr size_t kMaxPendingExportRoots = 256;
inline constexpr std::chrono::milliseconds kPendingLockWait{1000};

// The recorded folders, each once: those of the shared list, oldest first,
// then those of the exports' own records. A list that is missing is empty;
// one that is damaged is logged at WARN under `area` and taken as empty, as
// is a damaged record file.
std::vector<std::filesystem::path> read_pending_exports(const std::filesystem::path& data_dir,
                                                        std::string_view area);

// One export's record, locked while this value lives.
class PendingExport {
 public:
  PendingExport() = default;
  PendingExport(cv_core::HeldFolder data_dir, std::string name, cv_core::UniqueFd file)
      : data_dir_(std::move(data_dir)), name_(std::move(name)), file_(std::move(file)) {}
  PendingExport(PendingExport&&) noexcept = default;
  PendingExport& operator=(PendingExport&&) noexcept = default;
  // The export left nothing that a clean-up must find (its folder is
  // published or removed): the record goes. Otherwise dropping the value
  // leaves the record, unlocked, to the next clean-up.
  void done();

 private:
  cv_core::HeldFolder data_dir_;
  std::string name_;
  cv_core::UniqueFd file_;
};

// Records `root` in a record of its own, then calls `create` (which makes
// the working folder). A record that cannot be written is logged under
// "export_messages"; `create` is called all the same. Nothing here waits.
PendingExport record_pending_export(const std::filesystem::path& data_dir,
                                    const std::filesystem::path& root,
                                    const std::function<void()>& create);

// How long a clean-up waits for the work in one recorded folder; a folder
// that does not answer in time (a hung network share) is left to a later
// clean-up.
inline constexpr std::chrono::milliseconds kPendingFolderBudget{2000};

// Removes what exports killed half way left in each recorded folder that can
// be reached (`remove_abandoned_working_folders`), then takes off the record
// the folders that hold no marked working folder any more. Each folder is
// worked on by a thread of its own, all at once, and waited for at most
// `kPendingFolderBudget`: a call blocked in a hung folder cannot be taken
// back, so its thread is left to end when it can, and no other is started
// for that folder until it has. A folder that is missing, cannot be reached
// (a disk not mounted) or did not answer in time stays recorded for next
// time, as do all of the shared list's when the list changed while they were looked
// at. The exports' own records that nobody holds go with their folders;
// those of live exports stay, whatever their folders hold. Logged under
// `area` (removals may still be logged by a late thread); the number of
// working folders removed in time.
size_t sweep_pending_exports(const std::filesystem::path& data_dir, std::string_view area);

// How long an import or export waits at its end for the clean-up it started.
inline constexpr std::chrono::milliseconds kPendingSweepWait{500};

// `sweep_pending_exports` run beside an import or an export: started on a
// thread of its own (unless one of this process is still running, which is
// then the one waited for), and at the end of the operation, when this value
// goes, waited for at most `kPendingSweepWait`, so that a process that ends
// right after has logged what it removed, while a slow folder costs the
// operation no more than that.
class BackgroundSweep {
 public:
  BackgroundSweep(const std::filesystem::path& data_dir, std::string_view area);
  ~BackgroundSweep();
  BackgroundSweep(const BackgroundSweep&) = delete;
  BackgroundSweep& operator=(const BackgroundSweep&) = delete;

  // Waits until the clean-up ends or `bound` passes; whether it ended.
  bool wait_for(std::chrono::milliseconds bound) const;

  struct Run;

 private:
  std::shared_ptr<Run> run_;
};

// For tests: called on a clean-up's thread for each recorded folder, with
// the folder, before anything is asked of it, so that a test can make a
// folder slow. An empty function takes the hook away.
void set_pending_sweep_hook(std::function<void(const std::filesystem::path& root)> hook);

// Removes the folders of picture conversions that an export killed during a
// conversion left in the temporary folder, with the converted copies of the
// user's photos (cv_export_pdf::attachments::remove_abandoned_preview_folders).
// Failures are logged under `area`; the number removed.
size_t remove_abandoned_previews(std::string_view area);

// Gives the complete working folder its name: the first free one of `base`,
// "{base} (2)" .. "{base} (999)" in `root`, where a folder that is empty or
// holds only Finder's ".DS_Store" is free, and takes its mark out. The new
// path, or the failure's text (the working folder then stays where it is,
// still marked and locked). Everything is done in the folder the working
// folder was made in, as held since; the working folder is renamed only while
// its name there still names it, and the export fails with the reason when
// something else stands under that name (moved or linked into its place).
cv_core::Result<std::filesystem::path, std::string> publish_export_folder(
    WorkingFolder& working, const std::filesystem::path& root, const std::string& base);

// Removes a working folder that will not be published, with what it holds;
// whether it left nothing that a clean-up must find (a removal that failed
// leaves the folder marked for one).
bool discard_working_folder(WorkingFolder& working);

std::pair<std::optional<cv_core::UtcInstant>, std::optional<cv_core::UtcInstant>> date_extent(
    const Loaded& loaded, const std::vector<cv_model::ConversationId>& conversations,
    const std::optional<cv_core::UtcInstant>& from, const std::optional<cv_core::UtcInstant>& to);

// The path with links resolved, or unchanged.
std::filesystem::path canonical(const std::filesystem::path& path);

// The folder's names below the home folder (or below /Volumes, or from the
// root), as texts.
std::vector<std::string> crumbs(const std::filesystem::path& folder,
                                const std::optional<std::filesystem::path>& home);

std::vector<std::string> export_warnings(bool zone_unknown,
                                         const cv_export_package::Outcome& outcome);

// Passes attachment steps on at most once per 100 ms, besides the first and
// the last of an export.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(std::function<std::chrono::steady_clock::time_point()> now)
      : now_(std::move(now)) {}
  bool pass(uint64_t done, uint64_t total);

 private:
  std::function<std::chrono::steady_clock::time_point()> now_;
  std::optional<std::chrono::steady_clock::time_point> last_;
};

using ExportProgressFn = std::function<void(const api::ExportProgress&)>;

inline constexpr std::string_view kSaveFailedSentence =
    "Corvane couldn't save to that folder. Choose another folder, or check that the disk has "
    "free space.";

// The result, and the export folder's path as made, unresolved: the path
// whose text the result's `folder` gives the front end.
struct Exported {
  api::ExportResult result;
  std::filesystem::path folder;
};

AppResult<Exported> export_(const Loaded& loaded, const ExportRequest& request,
                            const ExportContext& context, const ExportProgressFn& progress,
                            const WorkflowHooks& hooks);

}  // namespace corvane_app::export_

namespace corvane_app::commands {

AppResult<api::ExportResult> export_messages(App& app, const WorkflowHooks& hooks,
                                             const ExportRequest& request);

}  // namespace corvane_app::commands
