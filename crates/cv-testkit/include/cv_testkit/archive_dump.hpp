// A full, stable text of an `Archive`, for tests that must notice any change
// in what a read produces (every field of every record, in archive order).
//
// One line per record: the archive's own fields first, then handles,
// conversations and attachments by id, then the messages in archive order
// with their reactions, edits, runs and raw cells inside, then the accounting
// and the observations. Each line is a compact JSON object whose keys keep
// the model's field order; absent optionals are written as null, so absent
// and empty stay different.
#pragma once

#include <string>

#include "cv_model/archive.hpp"

namespace cv_testkit {

std::string dump_archive(const cv_model::Archive& archive);

// The line of one message, as `dump_archive` writes it (without the newline).
std::string dump_message(const cv_model::Message& message);

}  // namespace cv_testkit
