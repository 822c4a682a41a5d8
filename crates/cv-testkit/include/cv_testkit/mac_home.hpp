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

// Sets the process's HOME for as long as it lives and then puts the old value
// back, for tests of code that finds the home folder only through HOME.
class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home);
  ~ScopedHome();
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> old_;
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
