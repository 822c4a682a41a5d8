// How texts, dates and message kinds are worded for the user.
//
// Every list, date and label that the conversation list, the preview, the
// export folder's name and the export result show goes through these
// functions, so one date or one kind reads the same everywhere. All wording is
// English. Pure functions: they never fail, keep no state and may be called
// from any thread. Texts that are not valid UTF-8 are read with U+FFFD in
// place of each bad sequence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv_core/instant.hpp"

namespace cv_model {
struct MessageKind;
}

namespace corvane_app::words {

// The text on one line: direction marks and isolates dropped, control
// characters made spaces, runs of white space collapsed to one space, no
// space at either end. Empty when nothing else was there.
std::string one_line(std::string_view text);

// "A", "A and B", "A, B and C", "A, B, C and 1 other", "A, B, C and 7 others".
std::string name_list(const std::vector<std::string>& names);

// "2024-03-05T14:07:09Z": whole seconds (a fraction is dropped), always "Z".
std::string rfc3339(const cv_core::UtcInstant& time);

// "Mar 2024" in the zone's local time. An unknown zone name is read as UTC.
std::string month_year(const cv_core::UtcInstant& time, std::string_view zone);

// "Dates unknown", one month ("Mar 2024"), or "Jan 2023 – Mar 2024" with the
// earlier month first.
std::string range_label(const std::optional<cv_core::UtcInstant>& from,
                        const std::optional<cv_core::UtcInstant>& to, std::string_view zone);

// The label of a kind that is neither text nor an event ("Sticker", "Link
// preview", ...); nothing for texts, reactions and group events.
std::optional<std::string> other_label(const cv_model::MessageKind& kind);

// --- Unicode helpers shared by the workflows ---

// The code points of a UTF-8 text, with U+FFFD for each invalid sequence.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);
// Unicode's White_Space property.
bool is_white_space(char32_t c);
// The text without white space at either end.
std::u32string trim(std::u32string_view text);

}  // namespace corvane_app::words
