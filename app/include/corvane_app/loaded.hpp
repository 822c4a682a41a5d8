// The loaded archive: one read of the Messages database with its summary and
// two lookup indexes, and the accessors through which commands reach it.
//
// A `Loaded` is built once (by the import, the refresh or when Contacts names
// are put on an archive) and never changed afterwards; `AppState` publishes
// the newest one behind a shared pointer and every command takes its own
// reference and reads it without locks, from any thread. A newer archive
// replaces the pointer whole; readers that hold the old one finish on it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvane_app/error.hpp"
#include "corvane_app/records.hpp"
#include "cv_model/archive.hpp"

namespace corvane_app {

struct App;

using MonotonicInstant = std::chrono::steady_clock::time_point;

struct Loaded {
  cv_model::Archive archive;
  api::ImportSummary summary;
  // Handles named from Contacts; absent until names were applied to this
  // archive, present (possibly 0) afterwards.
  std::optional<uint64_t> names_applied;
  // When the archive was first made into a `Loaded`; kept when names are
  // applied later, so an import waiting for the lock can tell a fresh read.
  MonotonicInstant loaded_at;
  // Positions in `archive.messages`, ascending, of each conversation that has
  // messages.
  std::unordered_map<cv_model::ConversationId, std::vector<size_t>> by_conversation;
  // The position of each message id (the first one when an id repeats).
  std::unordered_map<cv_model::MessageId, size_t> by_message;

  // Builds the indexes, stamps `loaded_at` now and leaves `names_applied`
  // absent.
  static Loaded build(cv_model::Archive archive, api::ImportSummary summary);

  // The messages of a conversation in archive order (none for an unknown id).
  const std::vector<size_t>& positions(cv_model::ConversationId id) const;
};

inline constexpr std::string_view kNotReadYetSentence =
    "Your messages haven't been read yet. Go back to the start and choose Continue.";
inline constexpr std::string_view kNotReadYetDetail =
    "a command needed the archive before any import finished";

namespace commands {

// The current archive, or a failure whose "ERROR" line (under `command`) is
// already written.
AppResult<std::shared_ptr<const Loaded>> current(App& app, std::string_view command);

}  // namespace commands

}  // namespace corvane_app
