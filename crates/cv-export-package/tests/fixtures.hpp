// The small archive that the package tests export, and file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cv_core/held_folder.hpp"
#include "cv_testkit/archive_builder.hpp"

namespace export_fixtures {

// The folder at `path`, held open as the writers take it.
inline cv_core::HeldFolder held(const std::filesystem::path& path) {
  auto folder = cv_core::HeldFolder::open(path);
  if (!folder.ok()) throw std::runtime_error("cannot open " + path.string());
  return std::move(folder).value();
}

// A folder held open and then removed: whatever is made in it fails.
inline cv_core::HeldFolder removed_folder(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  cv_core::HeldFolder folder = held(path);
  std::filesystem::remove(path);
  return folder;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Two conversations in New York around the spring-forward change of
// 2024-03-10, with a reply, a reaction, an edit, a placeholder, an undated
// message and one without a conversation. Attachment 5 is present at
// `attachment_dir`/IMG_0005.JPG when a folder is given (the file is made).
inline cv_model::Archive small_archive(const std::filesystem::path& attachment_dir = {}) {
  using cv_testkit::utc;
  cv_testkit::ArchiveBuilder b;
  b.handle(1, "+15550001111", "Ann");
  b.handle(2, "bob@example.com");
  b.conversation(10, "Family, \"Core\"", {1});
  b.conversation(20, std::nullopt, {2});

  std::optional<std::string> path;
  if (!attachment_dir.empty()) {
    path = (attachment_dir / "IMG_0005.JPG").string();
    write_file(*path, "jpeg bytes");
  }
  auto& photo = b.attachment(5, cv_model::FileStatus::Present, "photo.jpg", path);
  photo.mime_type = "image/jpeg";
  photo.total_bytes = 10;

  auto& m1 = b.message(1, 10, utc(2024, 3, 10, 6, 30), "=SUM(A1)");
  m1.sender = cv_model::Sender::of_handle(cv_model::HandleId(1));
  m1.incoming = true;

  auto& m2 =
      b.message(2, 10, utc(2024, 3, 10, 7, 30, 0, 120000000), "see\xEF\xBF\xBCthere, \"ok\"");
  m2.reply = cv_model::ReplyLink{"m1", std::nullopt, std::nullopt};
  m2.edits.push_back({1.5, std::nullopt, "sea"});
  m2.attachments = {cv_model::AttachmentId(5), cv_model::AttachmentId(9)};
  cv_model::Reaction laugh;
  laugh.id = cv_model::MessageId(3);
  laugh.kind = cv_model::ReactionKind::of(cv_model::ReactionKind::Laugh);
  m2.reactions.push_back(laugh);

  auto& m3 = b.message(3, 20, utc(2024, 3, 10, 8, 0));
  m3.kind = cv_model::MessageKind::of(cv_model::MessageKind::Reaction);
  m3.sender = cv_model::Sender::of_handle(cv_model::HandleId(2));
  m3.incoming = true;

  auto& m4 = b.message(4, 20, std::nullopt, "-5");
  m4.transport = cv_model::Transport::SMS;
  m4.unsent = true;

  b.message(5, std::nullopt, utc(2024, 3, 10, 9, 0), "nowhere");

  auto& m6 = b.message(6, 10, utc(2024, 3, 10, 9, 30), "a\nb");
  m6.kind = cv_model::MessageKind::group_event({});
  m6.delivered = cv_testkit::stamp(utc(2024, 3, 10, 9, 30, 1));
  m6.read = cv_testkit::stamp(utc(2024, 3, 10, 9, 31, 0, 1000));
  return b.build();
}

// messages.csv of `small_archive` for every conversation and no range.
inline const char* kSmallArchiveCsv =
    "message_id,guid,conversation_id,conversation_name,date_utc,date_local,timezone,"
    "date_delivered_utc,date_read_utc,sender_handle,sender_name,direction,transport,text,"
    "reply_to_guid,reaction_type,reaction_to_guid,is_edited,edit_history_json,is_unsent,"
    "item_type,attachment_count,attachment_ids,attachment_names\r\n"
    "4,m4,20,bob@example.com,,,America/New_York,,,me,Me,sent,SMS,'-5,,,,false,[],true,Text,0,,\r\n"
    "1,m1,10,\"Family, \"\"Core\"\"\",2024-03-10T06:30:00Z,2024-03-10T01:30:00-05:00,"
    "America/"
    "New_York,,,'+15550001111,Ann,received,iMessage,'=SUM(A1),,,,false,[],false,Text,0,,\r\n"
    "2,m2,10,\"Family, \"\"Core\"\"\",2024-03-10T07:30:00.120Z,2024-03-10T03:30:00.120-04:00,"
    "America/New_York,,,me,Me,sent,iMessage,\"see [attachment: photo.jpg] there, \"\"ok\"\"\",m1,,,"
    "true,\"[{\"\"date_raw\"\":1.5,\"\"date_utc\"\":null,\"\"text\"\":\"\"sea\"\"}]\",false,Text,2,"
    "5;9,photo.jpg;\r\n"
    "3,m3,20,bob@example.com,2024-03-10T08:00:00Z,2024-03-10T04:00:00-04:00,America/New_York,,,"
    "bob@example.com,bob@example.com,received,iMessage,,,laugh,m2,false,[],false,Reaction,0,,\r\n"
    "6,m6,10,\"Family, \"\"Core\"\"\",2024-03-10T09:30:00Z,2024-03-10T05:30:00-04:00,"
    "America/New_York,2024-03-10T09:30:01Z,2024-03-10T09:31:00.000001Z,me,Me,sent,iMessage,"
    "\"a\nb\",,,,false,[],false,GroupEvent,0,,\r\n";

}  // namespace export_fixtures
