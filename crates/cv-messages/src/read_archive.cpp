/*
 * Builds a whole archive from an open database, one phase after another. The table layout comes
 * first, then handles, chats, joins and attachments, because the message phase reads their results
 * through its context. Linking, conversation statistics and accounting then run over the finished
 * messages, and the parts are moved into the archive last. The first phase that fails ends the
 * read with its error.
 */
#include "cv_messages/accounting.hpp"
#include "cv_messages/attachments.hpp"
#include "cv_messages/cells.hpp"
#include "cv_messages/chats.hpp"
#include "cv_messages/columns.hpp"
#include "cv_messages/cv_messages.hpp"
#include "cv_messages/handles.hpp"
#include "cv_messages/messages.hpp"

namespace cv_messages {

namespace {

// Runs one phase; its error leaves with the phase's context text outermost.
template <typename R>
auto in_phase(R result, const char* context) -> R {
  // The phase has already run when this is entered, since its result is the argument; a success
  // passes through unchanged.
  if (!result.ok()) return cv_core::fail(std::move(result).error().context(context));
  return result;
}

}  // namespace

cv_core::Result<cv_model::Archive> read_archive(cv_core::sqlite::Connection& db,
                                                const cv_model::SchemaInfo& schema,
                                                cv_model::SourceInfo source,
                                                const ReadOptions& options) {
  CV_TRY(auto cols, in_phase(columns::Columns::load(db, schema), "reading the table layout"));
  if (!cols.has_table("message")) return cv_core::fail("the database has no message table");

  CV_TRY(auto handle_map, in_phase(handles::load_handles(db, cols), "reading handles"));
  CV_TRY(auto conversations, in_phase(chats::load_chats(db, cols), "reading chats"));
  CV_TRY(auto joins,
         in_phase(chats::load_joins(db, cols, conversations), "reading chat_message_join"));
  CV_TRY(auto recently_deleted, in_phase(chats::load_recently_deleted(db, cols, schema),
                                         "reading chat_recoverable_message_join"));
  cv_model::Observations observations;
  CV_TRY(auto load, in_phase(attachments::load_attachments(db, cols, schema, options, observations),
                             "reading attachments"));
  // Counted apart from the reading, so that accounting can set the table's own row count against
  // the messages built.
  CV_TRY(uint64_t message_rows, in_phase(cells::count_rows(db, "message"), "counting messages"));

  messages::Notes notes;
  messages::ReadContext ctx{handle_map, conversations,    joins,           recently_deleted,
                            load,       schema.date_unit, options.keep_raw};
  CV_TRY(auto read, in_phase(messages::read_messages(db, cols, schema, ctx, notes, observations,
                                                     message_rows),
                             "reading messages"));
  // These two refer into `read`, which has to stay alive until both are moved from below.
  messages::Built& built = read.built;
  std::vector<std::string>& me = read.me_addresses;

  messages::order_and_link(built.messages, std::move(built.reactions), notes);
  messages::fill_conversation_stats(conversations, built.messages);
  // The warnings read `notes`, which linking is also handed, so linking goes first. Both
  // accounting calls need `load` and the messages whole, so they stay ahead of the moves below.
  auto lines = accounting::warnings(notes, joins, load, built.messages);
  auto acc = accounting::build(message_rows, built.messages, load, std::move(lines));

  cv_model::Archive archive;
  archive.source = std::move(source);
  archive.schema = schema;
  archive.me_addresses = std::move(me);
  archive.handles = std::move(handle_map);
  archive.conversations = std::move(conversations);
  archive.attachments = std::move(load.attachments);
  archive.messages = std::move(built.messages);
  archive.accounting = std::move(acc);
  archive.observations = std::move(observations);
  return archive;
}

}  // namespace cv_messages
