// Building one message per row of the `message` table.
#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <set>

#include "batch_pool.hpp"
#include "body.hpp"
#include "cv_core/base64.hpp"
#include "cv_messages/attachments.hpp"
#include "cv_messages/cells.hpp"
#include "cv_messages/chats.hpp"
#include "cv_messages/columns.hpp"
#include "cv_messages/messages.hpp"
#include "cv_messages/observe.hpp"
#include "cv_messages/runs.hpp"
#include "cv_messages/summary.hpp"
#include "cv_model/text.hpp"
#include "cv_schema/detect.hpp"
#include "events.hpp"
#include "me_address.hpp"
#include "numbers.hpp"
#include "row_text.hpp"
#include "typedstream_seam.hpp"

namespace cv_messages::messages {

using cv_model::text::trim;

namespace {

// Asked for on every layout.
constexpr std::string_view kBaseColumns[] = {
    "ROWID",
    "guid",
    "text",
    "handle_id",
    "service",
    "date",
    "date_read",
    "date_delivered",
    "is_from_me",
    "associated_message_guid",
    "associated_message_type",
    "other_handle",
    "group_title",
    "is_audio_message",
    "cache_has_attachments",
};

// A row with this balloon id stays an ordinary Text message instead of becoming an app message.
constexpr std::string_view kUrlBalloon = "com.apple.messages.URLBalloonProvider";

// Spells a missing value as NULL, so that it is counted apart from a stored 0.
std::string int_or_null(std::optional<int64_t> v) {
  return v ? std::to_string(*v) : std::string("NULL");
}

// A missing value counts as zero, that is, as false.
bool nonzero(std::optional<int64_t> v) { return v && *v != 0; }

// Zero and a missing value both mean that there is no date, so neither becomes a stamp at the
// start of the epoch. A negative value still gives one.
std::optional<cv_model::Stamp> optional_stamp(const cells::Row& row, std::string_view column,
                                              cv_model::TimeUnit unit) {
  auto v = row.integer(column);
  if (!v || *v == 0) return std::nullopt;
  return stamp(*v, unit);
}

// A positive stored date that is not sized for the database's unit (a
// nanosecond count in a seconds database, an infinity) would put the message
// thousands of years away or into 2001: it keeps its raw value for ordering
// but no instant. True when the cell held such a date.
bool drop_unfitting(const cells::Row& row, std::string_view column, cv_model::TimeUnit unit,
                    cv_model::Stamp* stamp) {
  // A REAL cell is tested at its own value, so an infinity is seen as one; other cells are tested
  // through their integer reading.
  const cells::Cell& cell = row.get(column);
  double value = 0;
  if (const double* real = cell.as_real()) {
    value = *real;
  } else if (auto v = row.integer(column)) {
    value = static_cast<double>(*v);
  }
  // Written as a negation so that NaN leaves here too, together with zero, negative and missing
  // dates. None of these is reported as unfitting.
  if (!(value > 0) || cv_schema::fits_unit(value, unit)) return false;
  // The pointer is null where optional_stamp made nothing for the column; the result is still
  // true, so the row gets its note.
  if (stamp) stamp->utc.reset();
  return true;
}

// The attributed body to decode: a blob of at least one byte.
std::optional<std::span<const uint8_t>> body_blob(const cells::Row& row) {
  auto blob = row.blob("attributedBody");
  if (!blob || blob->empty()) return std::nullopt;
  return blob;
}

// `decoded` is the row's attributed body decoded ahead (null: decode here).
cv_model::Body build_body(const cells::Row& row, cv_model::Observations& obs,
                          detail::BodyDecode* decoded) {
  // An empty text cell is passed on as no text at all.
  std::optional<std::string_view> column;
  if (auto t = row.text("text"); t && !t->empty()) column = *t;
  auto blob = body_blob(row);
  if (!blob) return detail::make_body(column, nullptr, obs);
  // A body decoded ahead and one decoded below both end in take_body, so the streamed read and the
  // plain one treat a body alike.
  if (decoded) return detail::take_body(column, *decoded, obs);
  auto here = detail::decode_body(*blob);
  return detail::take_body(column, here, obs);
}

cv_model::Json cell_json(const cells::Cell& c) {
  switch (c.kind()) {
    case cells::Cell::Kind::Integer:
      return *c.as_integer();
    case cells::Cell::Kind::Real:
      // JSON has no infinity or NaN, so a real that is not finite becomes null.
      return std::isfinite(*c.as_real()) ? cv_model::Json(*c.as_real()) : cv_model::Json();
    case cells::Cell::Kind::Text:
      return *c.as_text();
    case cells::Cell::Kind::Blob:
      return cv_core::base64(*c.as_blob());
    case cells::Cell::Kind::Null:
      break;
  }
  return nullptr;
}

}  // namespace

}  // namespace cv_messages::messages

namespace cv_messages::detail {

namespace {

// Folds only A to Z, by adding 32 ('A' is 65, 'a' is 97). The bytes of a non-ASCII letter have to
// match exactly.
bool ascii_fold_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// First an exact address in the conversation, then anywhere, then the same two
// passes ignoring ASCII case, so that a mention typed in other letters still
// names the person.
void resolve_mentions(cv_model::Message& m, const messages::ReadContext& ctx) {
  // The known handles of the conversation's participants, gathered at the first non-empty mention,
  // so that a message without mentions costs no lookup. The flag is kept apart from the list
  // because the list can stay empty after the lookup.
  std::vector<const cv_model::Handle*> local;
  bool have_local = false;
  for (auto& run : m.body.runs) {
    if (!run.mention || run.mention->empty()) continue;
    if (!have_local) {
      have_local = true;
      if (m.conversation) {
        if (auto c = ctx.conversations.find(*m.conversation); c != ctx.conversations.end()) {
          for (auto hid : c->second.participants)
            if (auto h = ctx.handles.find(hid); h != ctx.handles.end()) local.push_back(&h->second);
        }
      }
    }
    const std::string& mention = *run.mention;
    const cv_model::Handle* found = nullptr;
    // Passes 0 and 1 compare exactly, 2 and 3 ignore case; the even passes search the
    // participants, the odd ones all handles. An exact match outside the conversation therefore
    // beats one inside it that differs in case.
    for (int pass = 0; pass < 4 && !found; ++pass) {
      bool fold = pass >= 2;
      auto matches = [&](const cv_model::Handle& h) {
        return fold ? ascii_fold_equal(h.address, mention) : h.address == mention;
      };
      if (pass % 2 == 0) {
        for (const auto* h : local)
          if (matches(*h)) {
            found = h;
            break;
          }
      } else {
        for (const auto& [id, h] : ctx.handles)
          if (matches(h)) {
            found = &h;
            break;
          }
      }
    }
    if (!found) continue;
    const std::string& label = found->name ? *found->name : found->address;
    // The label is already what the run shows, so the run stays as it is and gets no attribute.
    if (label == mention) continue;
    // `mention` refers to run.mention itself, so the old text has to be saved here, before the
    // next statement overwrites it. try_emplace leaves an attribute that is already present
    // unchanged.
    run.attributes.try_emplace("__kIMMentionConfirmedMention", cv_model::Json(mention));
    run.mention = label;
  }
}

}  // namespace cv_messages::detail

namespace cv_messages::messages {

cv_model::Stamp stamp(int64_t raw, cv_model::TimeUnit unit) {
  return cv_model::Stamp::from_raw(raw, unit);
}

namespace {

// The fifteen columns asked for on every layout, then the optional ones that
// layout detection found, narrowed to what the table has.
std::vector<std::string_view> message_columns(const columns::Columns& cols,
                                              const cv_model::SchemaInfo& s) {
  std::vector<std::string_view> wanted(std::begin(kBaseColumns), std::end(kBaseColumns));
  const std::pair<bool, std::string_view> optional[] = {
      {s.has_attributed_body, "attributedBody"},
      {s.has_thread_originator_guid, "thread_originator_guid"},
      {s.has_thread_originator_part, "thread_originator_part"},
      {s.has_date_edited, "date_edited"},
      {s.has_date_retracted, "date_retracted"},
      {s.has_message_summary_info, "message_summary_info"},
      {s.has_associated_message_emoji, "associated_message_emoji"},
      {s.has_part_count, "part_count"},
      {s.has_item_type, "item_type"},
      {s.has_group_action_type, "group_action_type"},
      {s.has_balloon_bundle_id, "balloon_bundle_id"},
      {s.has_destination_caller_id, "destination_caller_id"},
  };
  for (const auto& [flag, name] : optional)
    if (flag) wanted.push_back(name);
  return cols.present("message", wanted);
}

}  // namespace

// Asks for the same columns as the streamed read in read_messages, so a message built from either
// finds the same cells.
cv_core::Result<std::vector<cells::Row>> load_message_rows(cv_core::sqlite::Connection& db,
                                                           const columns::Columns& cols,
                                                           const cv_model::SchemaInfo& s) {
  return cells::select_rows(db, "message", message_columns(cols, s));
}

namespace {

// Builds into `m` (a fresh message, in place in the list being filled, so
// that the large record is never moved) and gives the pending reaction.
std::optional<PendingReaction> build_into(cv_model::Message& m, const cells::Row& row,
                                          int64_t rowid, const ReadContext& ctx, Notes& notes,
                                          cv_model::Observations& obs,
                                          detail::BodyDecode* decoded) {
  m.id = cv_model::MessageId(rowid);

  // Sender.
  const bool from_me = nonzero(row.integer("is_from_me"));
  // is_from_me outranks handle_id, so a row of the owner's that also names a handle is still the
  // owner's. A missing, zero or negative handle_id gives an unknown sender without a note; a
  // positive one that ctx.handles lacks gives an unknown sender and a note.
  if (from_me) {
    m.sender = cv_model::Sender::me();
  } else if (auto h = row.integer("handle_id"); h && *h > 0) {
    cv_model::HandleId hid(*h);
    if (ctx.handles.count(hid)) {
      m.sender = cv_model::Sender::of_handle(hid);
    } else {
      m.sender = cv_model::Sender::unknown();
      notes.unresolved_senders.push_back(rowid);
    }
  } else {
    m.sender = cv_model::Sender::unknown();
  }
  m.incoming = !from_me;

  // Conversation.
  if (auto c = ctx.chat_joins.message_chat.find(rowid); c != ctx.chat_joins.message_chat.end())
    m.conversation = c->second;

  // The body has to come before the attachments and the mentions: order_attachments reads its runs
  // and resolve_mentions rewrites them.
  m.body = build_body(row, obs, decoded);

  // Attachments, in body order; a sticker attachment makes the row a sticker.
  if (auto a = ctx.attachment_load.by_message.find(rowid);
      a != ctx.attachment_load.by_message.end())
    m.attachments = a->second;
  runs::order_attachments(m.attachments, m.body.runs, ctx.attachment_load.attachments);
  bool sticker = false;
  // An id without a loaded attachment stays in the message's list but cannot make it a sticker.
  for (auto id : m.attachments) {
    auto a = ctx.attachment_load.attachments.find(id);
    if (a != ctx.attachment_load.attachments.end() && a->second.is_sticker) sticker = true;
  }

  detail::resolve_mentions(m, ctx);

  // Kind: the first rule that applies.
  const int64_t assoc = row.integer("associated_message_type").value_or(0);
  // The order of the tests decides. With a non-zero item_type the row is a group event even if
  // assoc is 2001, and with assoc 2001 it is a reaction even if it carries a sticker attachment.
  // Only when assoc is 0 do the audio flag and the balloon id count.
  if (auto item = row.integer("item_type"); item && *item != 0) {
    m.kind = cv_model::MessageKind::group_event(detail::group_change(row, *item));
  } else if (assoc >= 2000 && assoc <= 3999) {
    m.kind = cv_model::MessageKind::of(cv_model::MessageKind::Reaction);
  } else if (sticker || assoc == 1000) {
    m.kind = cv_model::MessageKind::of(cv_model::MessageKind::Sticker);
  } else if (assoc != 0) {
    // Other values keep their number: 1500 becomes an unknown kind described as
    // "associated_message_type 1500".
    m.kind = cv_model::MessageKind::unknown(fmt::format("associated_message_type {}", assoc));
  } else if (nonzero(row.integer("is_audio_message"))) {
    m.kind = cv_model::MessageKind::of(cv_model::MessageKind::Audio);
  } else if (auto b = row.text("balloon_bundle_id"); b && !trim(*b).empty()) {
    std::string_view id = trim(*b);
    m.kind = id == kUrlBalloon ? cv_model::MessageKind::of(cv_model::MessageKind::Text)
                               : cv_model::MessageKind::app_message(std::string(id));
  } else {
    m.kind = cv_model::MessageKind::of(cv_model::MessageKind::Text);
  }

  // A missing date becomes raw 0, which drop_unfitting lets pass and which sorts the message ahead
  // of those with positive dates.
  m.sent = stamp(row.integer("date").value_or(0), ctx.date_unit);
  // This has to happen before pending_reaction receives m.sent below, or the reaction would get an
  // instant that the message itself no longer has.
  bool unfitting = drop_unfitting(row, "date", ctx.date_unit, &m.sent);

  // Edit history and unsent parts from the summary info.
  bool unsent_in_summary = false;
  // A summary that does not parse costs only the edits and the unsent parts: the row is noted and
  // the message is built all the same.
  if (auto blob = row.blob("message_summary_info"); blob && !blob->empty()) {
    auto info = summary::parse_summary_info(*blob);
    if (info.ok()) {
      // The keys go through `guarded`, so one that does not look like an identifier is counted
      // only under the withheld mark.
      for (const auto& key : info->keys)
        observe::count(obs.summary_info_keys, observe::guarded(key));
      if (info->undecoded_text_count > 0) notes.undecoded_edit_text.push_back(rowid);
      m.edits = std::move(info->edits);
      unsent_in_summary = info->retracted_part_count > 0;
    } else {
      notes.unparsed_summary_info.push_back(rowid);
    }
  }
  auto retracted = row.integer("date_retracted");
  // Either source is enough: a positive date_retracted or at least one retracted part in the
  // summary.
  m.unsent = (retracted && *retracted > 0) || unsent_in_summary;

  std::optional<PendingReaction> pending;
  // The kind is tested rather than assoc, because a group event can carry an assoc in the reaction
  // range. Once the kind is Reaction, assoc is sure to lie within 2000 to 3999, as
  // pending_reaction requires. The sender and the sent date must be final by now.
  if (m.kind.tag == cv_model::MessageKind::Reaction)
    pending = detail::pending_reaction(row, rowid, assoc, m.sender, m.sent, notes);

  m.guid = detail::text_or_empty(row, "guid");
  if (auto service = row.text("service"))
    m.transport = cv_model::Transport::from_service(std::string(*service));
  else
    m.transport = cv_model::Transport::from_service(std::nullopt);

  m.delivered = optional_stamp(row, "date_delivered", ctx.date_unit);
  m.read = optional_stamp(row, "date_read", ctx.date_unit);
  m.edited = optional_stamp(row, "date_edited", ctx.date_unit);
  m.retracted = optional_stamp(row, "date_retracted", ctx.date_unit);
  // These pointers lead into the optionals of `m`, which must not be reset or reassigned until the
  // loop below is done.
  const std::pair<std::string_view, cv_model::Stamp*> dates[] = {
      {"date_delivered", m.delivered ? &*m.delivered : nullptr},
      {"date_read", m.read ? &*m.read : nullptr},
      {"date_edited", m.edited ? &*m.edited : nullptr},
      {"date_retracted", m.retracted ? &*m.retracted : nullptr}};
  // `|=` does not short-circuit, so all four columns are checked and stripped even after one has
  // failed. The row is noted once, however many of its dates do not fit.
  for (const auto& [column, date] : dates)
    unfitting |= drop_unfitting(row, column, ctx.date_unit, date);
  if (unfitting) notes.unfitting_dates.push_back(rowid);

  if (auto g = row.text("thread_originator_guid")) {
    std::string_view guid = trim(*g);
    // A blank guid gives no reply link, and the part is then not looked at.
    if (!guid.empty()) {
      cv_model::ReplyLink reply;
      reply.guid = std::string(guid);
      if (auto part = row.text("thread_originator_part")) {
        std::string_view p = *part;
        // Keeps what stands before the first colon: "2:0:5" gives part 2. Without a colon, find
        // returns npos and the whole text is kept. Text that is not a number leaves the part
        // empty, but the link remains.
        p = p.substr(0, p.find(':'));
        reply.part = detail::parse_u32(trim(p));
      }
      m.reply = std::move(reply);
    }
  }

  m.recently_deleted = ctx.recently_deleted.count(rowid) != 0;

  // `raw` stays unset unless it is asked for, since it copies each cell of the row, with blobs as
  // base64.
  if (ctx.keep_raw) {
    auto& raw = m.raw.emplace();
    for (const auto& [name, cell] : row.cells()) raw.emplace(std::string(name), cell_json(cell));
  }

  return pending;
}

}  // namespace

// Builds one row on its own and decodes its body on the spot. Unlike build_row it takes the rowid
// from the caller and does not count the row's types, balloon id or service; `obs` still receives
// what the body and the summary keys add.
std::pair<cv_model::Message, std::optional<PendingReaction>> build_message(
    const cells::Row& row, int64_t rowid, const ReadContext& ctx, Notes& notes,
    cv_model::Observations& obs) {
  cv_model::Message m;
  auto pending = build_into(m, row, rowid, ctx, notes, obs, nullptr);
  return {std::move(m), std::move(pending)};
}

namespace {

// The observations every row feeds, then the message of a row with an
// integer ROWID.
void build_row(const cells::Row& row, const ReadContext& ctx, Notes& notes,
               cv_model::Observations& obs, Built& out,
               detail::BodyDecode* decoded = nullptr) {
  // A value without an integer reading is counted as NULL, so the keys read like "2001" or "NULL",
  // and below like "item=0 action=NULL".
  if (row.holds("associated_message_type"))
    observe::count(obs.associated_message_types,
                   int_or_null(row.integer("associated_message_type")));
  if (row.holds("item_type") || row.holds("group_action_type"))
    observe::count(obs.item_types,
                   fmt::format("item={} action={}", int_or_null(row.integer("item_type")),
                               int_or_null(row.integer("group_action_type"))));
  if (auto b = row.text("balloon_bundle_id"); b && !trim(*b).empty())
    observe::count(obs.balloon_bundle_ids, observe::guarded(*b));
  if (auto s = row.text("service"); s && !trim(*s).empty())
    observe::count(obs.services, observe::guarded(*s));

  // A row without an integer ROWID has fed the counts above but makes no message.
  auto rowid = row.integer("ROWID");
  if (!rowid) return;
  // build_into fills the new last element through a reference, so nothing may be appended to
  // out.messages until it returns.
  auto pending = build_into(out.messages.emplace_back(), row, *rowid, ctx, notes, obs, decoded);
  if (pending) out.reactions.push_back(std::move(*pending));
}

}  // namespace

Built build_messages(const std::vector<cells::Row>& rows, const ReadContext& ctx, Notes& notes,
                     cv_model::Observations& obs) {
  Built out;
  // Room for one message per row, so that the list does not have to move finished messages while
  // it grows.
  out.messages.reserve(rows.size());
  for (const auto& row : rows) build_row(row, ctx, notes, obs, out);
  return out;
}

// Builds messages while the table streams by, so that at most one batch of raw rows is held at a
// time. row_count only sizes the list: a wrong one costs memory or regrowth, not messages. If the
// stream fails, the messages built so far are dropped, but `notes` and `obs` keep what they have
// received.
cv_core::Result<ReadMessages> read_messages(cv_core::sqlite::Connection& db,
                                            const columns::Columns& cols,
                                            const cv_model::SchemaInfo& schema,
                                            const ReadContext& ctx, Notes& notes,
                                            cv_model::Observations& obs, uint64_t row_count) {
  ReadMessages out;
  out.built.messages.reserve(row_count);
  CV_TRY(auto stream, cells::RowStream::open(db, "message", message_columns(cols, schema)));
  std::set<std::string> me;

  // Rows come in batches of reused rows. The attributed bodies of a batch,
  // the costliest part of a row, are decoded on the pool; the messages are
  // then built one by one in row order, so notes, observations and warnings
  // come out exactly as from a plain pass.
  constexpr size_t kBatch = 1024;
  // Neither vector changes size after this, so index k refers to the same slot on the pool and in
  // the building loop.
  std::vector<cells::Row> batch(kBatch);
  std::vector<std::optional<detail::BodyDecode>> bodies(kBatch);
  detail::BatchPool pool(detail::BatchPool::default_workers());
  // Job k reads only batch[k] and writes only bodies[k], so jobs running at once touch no common
  // element. Anything added here that is shared between rows, such as `notes` or `obs`, would need
  // a lock and would lose the row order.
  const std::function<void(size_t)> decode = [&](size_t k) {
    // Clears what the previous batch left in this slot, so that a row without a blob is passed on
    // without a decoded body.
    bodies[k].reset();
    if (auto blob = body_blob(batch[k])) bodies[k].emplace(detail::decode_body(*blob));
  };
  // 2500 rows come as batches of 1024, 1024 and 452. With exactly 2048 rows the end shows only in
  // a third round, which has n = 0 and builds nothing.
  for (bool more = true; more;) {
    size_t n = 0;
    while (n < kBatch) {
      CV_TRY(bool got, stream.next(batch[n]));
      if (!got) {
        more = false;
        break;
      }
      ++n;
    }
    // The loop below reads `bodies` as soon as this returns, so all n jobs must be finished by
    // then.
    pool.run(n, decode);
    for (size_t k = 0; k < n; ++k) {
      build_row(batch[k], ctx, notes, obs, out.built, bodies[k] ? &*bodies[k] : nullptr);
      detail::add_me_address(batch[k], me);
    }
  }
  // The set delivers the addresses sorted and without duplicates.
  out.me_addresses.assign(me.begin(), me.end());
  return out;
}

}  // namespace cv_messages::messages
