// Small file-system and text helpers shared by the modules of the application.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_app::detail {

// Creates `dir` and every missing parent with `mode` (before the umask).
// Returns 0 or the errno of the step that failed.
int make_dirs(const std::filesystem::path& dir, mode_t mode);

// Reads a whole file. Returns 0 or the errno of the failure.
int read_file(const std::filesystem::path& file, std::string& out);

// Writes `bytes` to `file` (created 0600 or truncated), then fsyncs it.
// Returns 0 or the errno of the failure.
int write_file_synced(const std::filesystem::path& file, std::string_view bytes);

// Fsyncs a folder so that a rename inside it survives a crash. Returns 0 or errno.
int sync_dir(const std::filesystem::path& dir);

// True when `path` names a directory, following symbolic links.
bool is_directory(const std::filesystem::path& path);

// The path as text, with byte sequences that are not UTF-8 replaced by U+FFFD.
std::string lossy_text(const std::filesystem::path& path);
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Text in double quotes, with quotes, backslashes and control characters
// escaped by backslashes ("\n", "\t", "\u{1b}"). Text longer than
// `kQuotedLimit` bytes is cut there (at a character boundary) and the quote is
// followed by " (+{n} bytes cut)", so that a request with a huge argument
// cannot fill the log.
inline constexpr size_t kQuotedLimit = 256;
std::string quoted(std::string_view text);
// The same cut on text logged without quotes.
std::string clipped(std::string_view text);

// Whether two paths have the same components: repeated separators, a trailing
// separator and "." components after the first do not matter; letter case,
// ".." and symbolic links do. The file system is not touched.
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// The real path (links, "." and ".." resolved), or nothing when that fails.
std::optional<std::filesystem::path> real_path(const std::filesystem::path& path);

}  // namespace corvane_app::detail
