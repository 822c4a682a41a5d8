#include "cv_testkit/mac_home.hpp"

namespace cv_testkit {

MacHome::MacHome() : dir_("cv-home") {
  std::filesystem::create_directories(attachments_dir());
  std::filesystem::create_directories(address_book_dir());
}

ChatDb MacHome::create_chat_db(const ChatDbLayout& layout, JournalMode mode) const {
  return ChatDb::create(chat_db_path(), layout, mode);
}

}  // namespace cv_testkit
