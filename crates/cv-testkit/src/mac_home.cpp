/*
 * Builds a throwaway home folder with the attachment and address book folders in place, and sets
 * environment variables for the length of a scope.
 */
#include "cv_testkit/mac_home.hpp"

#include <cstdlib>
#include <utility>

namespace cv_testkit {

ScopedEnv::ScopedEnv(std::string name, const std::filesystem::path& value)
    : name_(std::move(name)) {
  // Copied first, since setenv may invalidate the pointer that getenv returned.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

MacHome::MacHome() : dir_("cv-home") {
  std::filesystem::create_directories(attachments_dir());
  std::filesystem::create_directories(address_book_dir());
}

ChatDb MacHome::create_chat_db(const ChatDbLayout& layout, JournalMode mode) const {
  return ChatDb::create(chat_db_path(), layout, mode);
}

}  // namespace cv_testkit
