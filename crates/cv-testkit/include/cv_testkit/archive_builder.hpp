// Small archives built record by record, for tests of everything that reads
// an `Archive` (the export writers, the workflows). Dates are given as UTC
// instants and stored as nanoseconds since 2001, the way modern databases do.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cv_core/instant.hpp"
#include "cv_model/archive.hpp"

namespace cv_testkit {

// The instant of a civil UTC time (which must be valid).
cv_core::UtcInstant utc(int year, unsigned month, unsigned day, unsigned hour = 0,
                        unsigned minute = 0, unsigned second = 0, uint32_t nanos = 0);

// A stamp with its raw nanosecond value; an absent instant gives raw 0 and no utc.
cv_model::Stamp stamp(std::optional<cv_core::UtcInstant> at);

class ArchiveBuilder {
 public:
  cv_model::Handle& handle(int64_t id, std::string address, std::optional<std::string> name = {});
  cv_model::Conversation& conversation(int64_t id, std::optional<std::string> display_name = {},
                                       std::vector<int64_t> participants = {});
  // A text message from "me" with guid "m{id}", sent at `sent` (absent: undated).
  cv_model::Message& message(int64_t id, std::optional<int64_t> conversation,
                             std::optional<cv_core::UtcInstant> sent, std::string text = {});
  // An attachment with guid "a{id}".
  cv_model::Attachment& attachment(int64_t id, cv_model::FileStatus status,
                                   std::optional<std::string> transfer_name = {},
                                   std::optional<std::string> path = {});

  // The archive, messages ascending by (sent.raw, id) as the reader leaves them.
  cv_model::Archive build() const;

  cv_model::Archive& base() { return base_; }

 private:
  cv_model::Archive base_;
  std::deque<cv_model::Message> messages_;
};

}  // namespace cv_testkit
