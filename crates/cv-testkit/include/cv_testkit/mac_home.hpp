// A temporary HOME folder laid out like a Mac's, for tests that need the
// product's macOS-shaped paths. Everything is removed when the object goes.
//
// The folder is never made the process's HOME: tests pass `home()` to the
// functions that take a home folder, so that they can run in parallel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cv_testkit/chat_db.hpp"
#include "cv_testkit/temp_dir.hpp"

namespace cv_testkit {

// Sets an environment variable of the process for as long as it lives and
// then puts the old value back (or unsets it), for tests of code that reads
// a folder only from the environment.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::filesystem::path& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The process's HOME, for code that finds the home folder only through HOME.
class ScopedHome : public ScopedEnv {
 public:
  explicit ScopedHome(const std::filesystem::path& home) : ScopedEnv("HOME", home) {}
};

class MacHome {
 public:
  // Creates HOME with "Library/Messages/Attachments" and
  // "Library/Application Support/AddressBook" (both empty).
  MacHome();

  const std::filesystem::path& home() const { return dir_.path(); }
  std::filesystem::path messages_dir() const { return home() / "Library" / "Messages"; }
  std::filesystem::path chat_db_path() const { return messages_dir() / "chat.db"; }
  std::filesystem::path attachments_dir() const { return messages_dir() / "Attachments"; }
  std::filesystem::path address_book_dir() const {
    return home() / "Library" / "Application Support" / "AddressBook";
  }

  // Creates "Library/Messages/chat.db" with the given layout.
  ChatDb create_chat_db(const ChatDbLayout& layout = ChatDbLayout::modern(),
                        JournalMode mode = JournalMode::Delete) const;

 private:
  TempDir dir_;
};

}  // namespace cv_testkit
