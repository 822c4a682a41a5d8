// The summary of an archive that the front end shows after an import: one
// row per conversation in display order (latest message first), the totals,
// the time-zone name and at most three plain-language warnings.
//
// Pure: computed once per import, refresh or application of Contacts names
// on the caller's thread, then stored in the `Loaded`.
#pragma once

#include <string_view>

#include "corvane_app/records.hpp"
#include "cv_model/archive.hpp"

namespace corvane_app::import {

api::ImportSummary summarize(const cv_model::Archive& archive, std::string_view timezone);

}  // namespace corvane_app::import
