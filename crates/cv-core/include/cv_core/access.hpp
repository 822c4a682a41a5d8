// How a refusal by the system is recognised, for every database of the user's
// that we read (Messages, Contacts): an OS error EACCES or EPERM; SQLite's
// SQLITE_PERM or SQLITE_AUTH; an error text that mentions a refusal; or
// SQLITE_CANTOPEN on a file that a plain open then shows the system refuses.
// On macOS, missing Full Disk Access looks like any of these.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>

namespace cv_core::access {

// Error texts that mean the system refused access, matched in any letter case.
inline constexpr std::array<std::string_view, 3> REFUSAL_PHRASES = {
    "authorization denied", "permission denied", "operation not permitted"};

// EACCES or EPERM.
bool is_refusal_errno(int err);

// `text` holds one of the refusal phrases.
bool mentions_refusal(std::string_view text);

// The errno of opening `path` read-only and closing it again (0 on success).
int open_errno(const std::filesystem::path& path);

// Whether an SQLite failure with primary result `code` and `text` is a
// refusal. `open_errno` is asked (only for SQLITE_CANTOPEN, since SQLite then
// says only that it could not open) for the errno of a plain open of the file.
bool sqlite_refused(int code, std::string_view text, const std::function<int()>& open_errno);

}  // namespace cv_core::access
