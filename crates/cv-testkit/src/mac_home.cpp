#include "cv_testkit/mac_home.hpp"

#include <cstdlib>

namespace cv_testkit {

ScopedHome::ScopedHome(const std::filesystem::path& home) {
  if (const char* old = std::getenv("HOME")) old_ = old;
  ::setenv("HOME", home.c_str(), 1);
}

ScopedHome::~ScopedHome() {
  if (old_)
    ::setenv("HOME", old_->c_str(), 1);
  else
    ::unsetenv("HOME");
}

MacHome::MacHome() : dir_("cv-home") {
  std::filesystem::create_directories(attachments_dir());
  std::filesystem::create_directories(address_book_dir());
}

ChatDb MacHome::create_chat_db(const ChatDbLayout& layout, JournalMode mode) const {
  return ChatDb::create(chat_db_path(), layout, mode);
}

}  // namespace cv_testkit
