// The transcript builder: selection, group order, groups with their day
// dividers and events, the counts, the cover and the meta, in this order (the
// order matters: the cover's "Characters" row reports what the preflight has
// tallied up to that point).
#include "builder.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "bidi.hpp"
#include "cv_core/utf8.hpp"
#include "cv_export_csv/rows.hpp"
#include "cv_model/text.hpp"

namespace cv_export_pdf::build {

using cv_model::ConversationId;
using cv_model::GroupAction;
using cv_model::Message;
using cv_model::MessageKind;
using cv_model::Sender;

namespace {

constexpr const char* kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Rounds down where C++ division rounds toward zero, so that a moment before 1970 falls in its own
// day. For -1 and 86400, q starts at 0, the remainder is -1 and the signs differ, so the result is
// -1. b must not be 0.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct Clock {
  // Days since 1970-01-01 in the zone shown, negative before that date.
  int64_t days;
  int64_t secs;  // of the day
  std::string abbreviation;
};

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string trimmed(std::string_view s) { return std::string(cv_model::text::trim(s)); }

}  // namespace

// Takes the document over and empties its items in parallel, in ranges that split down towards
// 256. Each index belongs to one range, so no lock is needed. The vectors themselves and the cover
// are freed when gone leaves scope.
void release(view::Doc&& doc) {
  view::Doc gone = std::move(doc);
  for (auto& g : gone.groups) {
    tbb::parallel_for(tbb::blocked_range<size_t>(0, g.items.size(), 256), [&](const tbb::blocked_range<size_t>& range) {
      for (size_t i = range.begin(); i != range.end(); ++i) g.items[i] = {};
    });
  }
}

std::string footer_base(const cv_model::ExportOptions& options) {
  return fmt::format("{} {}", options.app_name, options.app_version);
}

// Counts code points, not bytes, so a cut never falls inside a UTF-8 sequence. The ellipsis comes
// on top of the limit: with limit 2, "abc" becomes "ab" plus the ellipsis, while "ab" is returned
// unchanged.
std::string truncate_chars(std::string_view text, size_t limit) {
  size_t pos = 0, count = 0;
  while (pos < text.size() && count < limit) {
    pos += cv_core::utf8::next(text.substr(pos)).length;
    ++count;
  }
  std::string out(text.substr(0, pos));
  if (pos < text.size()) out += "\u2026";
  return out;
}

std::string export_id_label(std::string_view export_id) {
  auto t = cv_model::text::trim(export_id);
  return t.empty() ? std::string("not set") : std::string(t);
}

// Inside the parentheses each name means the parameter, which hides the member of the same name.
// The preflight parameter is left moved-from, so code added to the body would have to use
// this->preflight.
Builder::Builder(const cv_model::Archive& archive, const cv_model::ExportOptions& options, float thumbnail_size,
                 glyphs::Preflight preflight, const Index& index)
    : archive(archive), options(options), index(index), preflight(std::move(preflight)), previews(thumbnail_size) {}

namespace {

// Splits an instant into a day number and a time of day. The seconds from zone->local are already
// shifted to local time, so days is a local date; with no zone, both the numbers and the label are
// UTC. For example, 90000 seconds give day 1 and 3600 seconds, shown as 01:00:00.
Clock clock_of(const std::optional<cv_export_csv::DisplayZone>& zone, const cv_core::UtcInstant& at) {
  int64_t secs = at.unix_seconds();
  std::string abbreviation = "UTC";
  if (zone) {
    auto local = zone->local(at);
    secs = local.seconds;
    abbreviation = std::move(local.abbreviation);
  }
  int64_t days = floor_div(secs, 86400);
  // Because the day was rounded down, the rest is always 0 to 86399: for -1 it is -1 + 86400 =
  // 86399, or 23:59:59 on day -1.
  return Clock{days, secs - days * 86400, std::move(abbreviation)};
}

}  // namespace

std::string Builder::time_label(const cv_model::Stamp& sent) const {
  if (!sent.utc) return "time unknown";
  Clock c = clock_of(index.zone, *sent.utc);
  return fmt::format("{:02}:{:02}:{:02} {}", c.secs / 3600, c.secs / 60 % 60, c.secs % 60, c.abbreviation);
}

std::string Builder::datetime(const cv_core::UtcInstant& at) const {
  Clock c = clock_of(index.zone, at);
  int64_t year;
  unsigned month, day;
  cv_core::civil_from_days(c.days, year, month, day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}", year, month, day, c.secs / 3600, c.secs / 60 % 60,
                     c.secs % 60, c.abbreviation);
}

// Uses the same clock as time_label, so a message's day divider and its printed time agree on when
// midnight falls.
int64_t Builder::local_day(const cv_core::UtcInstant& at) const { return clock_of(index.zone, at).days; }

// Takes a day number as local_day returns it, not seconds. The + 4 moves day 0 to index 4,
// Thursday. The + 7 is for days before 1970, whose remainder is negative: for -1 the sum is -1 + 7
// + 4 = 10, giving index 3, Wednesday.
std::string Builder::day_label(int64_t days) const {
  int64_t year;
  unsigned month, day;
  cv_core::civil_from_days(days, year, month, day);
  // 1970-01-01 was a Thursday.
  int64_t weekday = ((days % 7) + 7 + 4) % 7;
  return fmt::format("{}, {} {}, {}", kWeekdays[weekday], kMonths[month - 1], day, year);
}

// Searches the whole archive, not just the selection, so the message found may lie outside the
// export. Null means the id is unknown, and callers must test for it.
const Message* Builder::find_message(cv_model::MessageId id) const {
  auto it = index.by_id.find(id);
  return it == index.by_id.end() ? nullptr : it->second;
}

// Decides which pass of build makes a message's block. It must be true for any message whose block
// adds a preview, because build keeps the preview files of its main builder only and takes none
// from the workers. A reaction counts through its own row, which may carry attachments.
bool Builder::makes_previews(const Message& m) const {
  if (!m.attachments.empty()) return true;
  return std::any_of(m.reactions.begin(), m.reactions.end(), [&](const cv_model::Reaction& r) {
    const Message* row = find_message(r.id);
    return row && !row->attachments.empty();
  });
}

// Gives the address to print beside a name, or nothing when show is off or none is recorded. For
// the account owner, the address in the message's own raw data comes before the archive's list, so
// message may be null but then only the list is used.
std::optional<std::string> Builder::address(const cv_model::Archive& archive, bool show, const Sender& sender,
                                            const Message* message) {
  if (!show) return std::nullopt;
  switch (sender.tag) {
    case Sender::Me: {
      if (message && message->raw) {
        auto it = message->raw->find("destination_caller_id");
        // A value that is missing, not a string or blank falls through to the archive's own
        // addresses.
        if (it != message->raw->end() && it->second.is_string()) {
          std::string t = trimmed(it->second.get_ref<const std::string&>());
          if (!t.empty()) return t;
        }
      }
      if (!archive.me_addresses.empty()) return join(archive.me_addresses, ", ");
      return std::nullopt;
    }
    case Sender::Handle: {
      auto it = archive.handles.find(sender.handle);
      // A blank address counts as none, so person never prints empty brackets after a name.
      if (it != archive.handles.end() && !cv_model::text::is_blank(it->second.address)) return it->second.address;
      return std::nullopt;
    }
    case Sender::Unknown:
      break;
  }
  return std::nullopt;
}

std::string Builder::person(const cv_model::Archive& archive, const cv_model::ExportOptions& options,
                            const Sender& sender, const Message* message) {
  // Names and addresses are the archive's texts, each isolated so that it
  // keeps its own order and the line keeps ours.
  std::string label = archive.sender_label(sender);
  // The comparison has to use the bare label, before isolate adds characters that would make the
  // two differ. A sender whose label already is the address is thus printed once, not as an
  // address followed by itself in brackets.
  auto addr = address(archive, options.show_conversation_ids, sender, message);
  if (addr && *addr != label) return fmt::format("{} ({})", bidi::isolate(label), bidi::isolate(*addr));
  return bidi::isolate(label);
}

std::string Builder::person(const Sender& sender, const Message* message) const {
  return person(archive, options, sender, message);
}

// Counts an id as referenced even when the archive has no record of it, and counts a repeated id
// each time. Three ids, one of them without a record and one whose file is not present, add 3 to
// referenced and 1 to present.
void Builder::count_attachments(const std::vector<cv_model::AttachmentId>& ids) {
  for (auto id : ids) {
    ++counts.attachments_referenced;
    auto it = archive.attachments.find(id);
    if (it != archive.attachments.end() && it->second.status == cv_model::FileStatus::Present)
      ++counts.attachments_present;
  }
}

// Rows keep the order given. An empty label is allowed: build uses it for the further values of a
// row that has several, such as the second participant.
view::Section Builder::section(std::string_view heading, const std::vector<std::pair<std::string, std::string>>& rows) {
  view::Section s;
  s.heading = rich(heading);
  for (const auto& [label, value] : rows) {
    view::Row row;
    row.label = rich(label);
    row.value = rich(value);
    s.rows.push_back(std::move(row));
  }
  return s;
}

namespace {

// Requires m.kind.group to be set, which build checks before it treats a message as an event.
// Names come back from person already isolated, so they can go straight into the sentence; a new
// title is raw text and is isolated here. The other participant is looked up without the message,
// whose data belongs to the sender's side.
std::string event_text(Builder& b, const Message& m) {
  const auto& g = *m.kind.group;
  const std::string sender = b.person(m.sender, &m);
  std::optional<std::string> other;
  if (g.other) other = b.person(Sender::of_handle(*g.other), nullptr);
  // True when the row names its sender as the other participant too. Such a row reads as joining
  // or leaving by oneself, instead of someone adding themselves.
  const bool other_is_sender = g.other && m.sender.tag == Sender::Handle && m.sender.handle == *g.other;
  switch (g.change) {
    case GroupAction::Left:
      if (!other || other_is_sender) return fmt::format("{} left the conversation", sender);
      return fmt::format("{} left the conversation (other participant recorded: {})", sender, *other);
    case GroupAction::Removed:
      if (!other) return fmt::format("{} removed a participant (not recorded) from the conversation", sender);
      return fmt::format("{} removed {} from the conversation", sender, *other);
    case GroupAction::Renamed:
      if (g.title) return fmt::format("{} renamed the conversation to \u201c{}\u201d", sender, bidi::isolate(*g.title));
      return fmt::format("{} changed the conversation name (new name not recorded)", sender);
    case GroupAction::PhotoChanged:
      return fmt::format("{} changed the group photo", sender);
    case GroupAction::BackgroundChanged:
      return fmt::format("{} changed the conversation background", sender);
    case GroupAction::Other:
      return fmt::format("Group event by {} (item type {}, group action {}{})", sender, g.item_type,
                         g.action ? std::to_string(*g.action) : std::string("none"),
                         other ? ", other participant " + *other : std::string());
    case GroupAction::Added:
      break;
  }
  // Only Added reaches this point, as the other cases have returned. With no other participant
  // recorded it reads as a join.
  if (!other || other_is_sender) return fmt::format("{} joined the conversation", sender);
  return fmt::format("{} added {} to the conversation", sender, *other);
}

// Picks the title: the caller's own unless blank, then a fixed word when no conversation was
// found, then the conversations' labels. Five conversations give the first three names followed by
// "and 2 more".
std::string export_title(const cv_model::Archive& archive, const PdfOptions& pdf_options,
                         const std::vector<const cv_model::Conversation*>& found) {
  if (pdf_options.title) {
    std::string t = trimmed(*pdf_options.title);
    if (!t.empty()) return t;
  }
  if (found.empty()) return "Messages";
  // One name is the whole title; several are isolated from each other.
  if (found.size() == 1) return archive.conversation_label(*found[0]);
  std::vector<std::string> labels;
  for (size_t i = 0; i < found.size() && i < 3; ++i)
    labels.push_back(bidi::isolate(archive.conversation_label(*found[i])));
  std::string joined = join(labels, "; ");
  if (found.size() <= 3) return joined;
  return fmt::format("{}; and {} more", joined, found.size() - 3);
}

// Expects the distinct characters with their counts. Two entries counted 3 and 1 give "2 different
// characters, appearing 4 times in all", and the first entry serves as the sample code. The code
// is padded to four digits, while longer ones are printed in full.
std::string missing_text(const std::vector<std::pair<char32_t, uint64_t>>& missing) {
  if (missing.empty()) return "Every character was rendered.";
  uint64_t total = 0;
  for (const auto& [c, n] : missing) total += n;
  std::string kinds = missing.size() == 1 ? "1 character" : fmt::format("{} different characters", missing.size());
  std::string times = total == 1 ? "once" : fmt::format("{} times in all", total);
  return fmt::format(
      "{}, appearing {}, could not be rendered with the fonts in this PDF and are shown as codes "
      "such as <U+{:04X}>. The spreadsheet has the exact text.",
      kinds, times, static_cast<uint32_t>(missing.front().first));
}

std::string plain(const view::Segs& segs) {
  std::string out;
  for (const auto& s : segs) out += s.text;
  return out;
}

}  // namespace

// Lays out all groups with empty places for the blocks, fills those in two passes, then merges the
// results in item order, so that the timing of threads does not show in the document. The archive
// must not change meanwhile, since chosen, index and pending hold pointers into its messages.
BuildResult build(const cv_model::Archive& archive, const cv_export_csv::ExportSelection& selection,
                  const cv_model::ExportOptions& options, const PdfOptions& pdf_options, glyphs::Preflight preflight) {
  // Selection, in archive order; undated records count only under a date bound.
  std::vector<const Message*> chosen;
  uint64_t undated = 0;
  for (const auto& m : archive.messages) {
    switch (cv_export_csv::scope_of(m, selection)) {
      case cv_export_csv::Scope::InScope:
        chosen.push_back(&m);
        break;
      case cv_export_csv::Scope::Undated:
        ++undated;
        break;
      case cv_export_csv::Scope::OutOfScope:
        break;
    }
  }

  Index index;
  index.zone = cv_export_csv::DisplayZone::find(options.display_zone);
  index.by_id.reserve(archive.messages.size());
  index.by_guid.reserve(archive.messages.size());
  // Covers all messages, also those not chosen, so that a lookup can reach rows outside the
  // export; index.selected tells the two apart. If an id or guid occurs twice, the later message
  // wins.
  for (const auto& m : archive.messages) {
    index.by_id[m.id] = &m;
    index.by_guid[m.guid] = &m;
  }
  // The map sorts by conversation id, which becomes the group order when the selection names no
  // conversations. Within each list the messages stay in archive order.
  std::map<ConversationId, std::vector<const Message*>> by_conversation;
  index.selected.reserve(chosen.size());
  for (const Message* m : chosen) {
    index.selected.insert(m->id);
    // Relies on every message in scope having a conversation, as the optional is read without a
    // test.
    by_conversation[*m->conversation].push_back(m);
  }
  Builder b(archive, options, pdf_options.thumbnail_size, std::move(preflight), index);
  b.counts.messages_in_source_for_scope = chosen.size();

  // Group order: the named conversations (first mention wins) or else those
  // of the selected messages; then selected messages whose conversation row
  // is absent.
  std::vector<ConversationId> named;
  if (!selection.conversations.empty()) {
    std::set<ConversationId> seen;
    for (auto id : selection.conversations) {
      // insert reports true only for a new id, so 7, 3, 7 becomes 7, 3.
      if (seen.insert(id).second) named.push_back(id);
    }
  } else {
    for (const auto& [id, list] : by_conversation) named.push_back(id);
  }
  // Kept apart from b.warnings, which is emptied into an item's own slot after each item of the
  // second pass; written there, these would be filed under the first such item.
  std::vector<std::string> head_warnings;  // before any item's
  std::vector<const cv_model::Conversation*> found;
  std::set<ConversationId> found_ids;
  for (auto id : named) {
    auto it = archive.conversations.find(id);
    if (it == archive.conversations.end()) {
      head_warnings.push_back(fmt::format("selected conversation {} is not in the archive", id.value));
    } else {
      found.push_back(&it->second);
      found_ids.insert(id);
    }
  }
  std::vector<ConversationId> order;
  for (const auto* c : found) order.push_back(c->id);
  // A named conversation that is missing from the archive still gets a group here if messages were
  // chosen for it; otherwise only its warning remains. A conversation that was found keeps its
  // group even with no chosen messages.
  for (const auto& [id, list] : by_conversation) {
    if (!found_ids.count(id)) order.push_back(id);
  }

  const std::string title = export_title(archive, pdf_options, found);
  const std::string base = footer_base(options);

  // The groups are laid out first, with their day dividers, headings and
  // footers; their message blocks and events are built after (see below).
  struct Pending {
    // Positions in doc.groups and in that group's items. Indexes stay valid when the group is
    // moved into the document, and both passes use them to find the place to fill.
    size_t group, item;
    const Message* m;
    bool event;
    bool in_order;  // an event, or a block that makes previews
    // One list for each item, so workers never write to a shared one.
    std::vector<std::string> warnings;
  };
  std::vector<Pending> pending;
  pending.reserve(chosen.size());
  view::Doc doc;
  doc.groups.reserve(order.size());
  for (auto id : order) {
    auto conv_it = archive.conversations.find(id);
    const cv_model::Conversation* conv = conv_it == archive.conversations.end() ? nullptr : &conv_it->second;
    const std::string name =
        conv ? archive.conversation_label(*conv) : fmt::format("Conversation {} (not in the archive)", id.value);
    view::Group group;
    uint64_t message_items = 0;
    // The group's items are counted first so that their list is allocated
    // once, at its size: each block, after the day divider it may start.
    enum class Divider : uint8_t { None, Dated, Undated };
    struct Entry {
      const Message* m;
      Divider divider;
      // Set for dated messages only; for the others it stays 0 and is not read.
      int64_t day;
    };
    std::vector<Entry> entries;
    size_t dividers = 0;
    // Needed beside last_day so that a return from undated messages to the same day gets a new
    // divider: Monday, undated, Monday makes three. The test on entries.empty() covers the first
    // message, because a last_day of 0 is also a real day, 1970-01-01.
    bool last_unknown = false;
    int64_t last_day = 0;
    auto list_it = by_conversation.find(id);
    if (list_it != by_conversation.end()) {
      for (const Message* m : list_it->second) {
        // Reactions get no block of their own. Leaving them out before the divider test also keeps
        // a day with nothing but reactions from getting a heading.
        if (m->kind.tag == MessageKind::Reaction) continue;
        Entry e{m, Divider::None, 0};
        if (m->sent.utc) {
          e.day = b.local_day(*m->sent.utc);
          if (entries.empty() || last_unknown || e.day != last_day) e.divider = Divider::Dated;
          last_day = e.day;
          last_unknown = false;
        } else {
          if (entries.empty() || !last_unknown) e.divider = Divider::Undated;
          last_unknown = true;
        }
        dividers += e.divider != Divider::None;
        entries.push_back(e);
      }
    }
    group.items.reserve(entries.size() + dividers);
    for (const Entry& e : entries) {
      if (e.divider == Divider::Dated) group.items.push_back(view::DayItem{b.rich(b.day_label(e.day))});
      if (e.divider == Divider::Undated) group.items.push_back(view::DayItem{b.rich("Date unknown")});
      const Message* m = e.m;
      // Counts the item's own attachments here, for messages and events alike, whichever pass
      // builds the item later.
      b.count_attachments(m->attachments);
      // An event row without group details is treated and counted as a message, which also keeps
      // event_text from reading an empty optional.
      const bool event = m->kind.tag == MessageKind::GroupEvent && m->kind.group;
      // Must come before emplace_back: the list's size is then the index the new item will get. In
      // the same way doc.groups.size() is this group's index, as the group is added only after the
      // loop.
      pending.push_back(Pending{doc.groups.size(), group.items.size(), m, event, event || b.makes_previews(*m), {}});
      group.items.emplace_back();  // filled in below
      if (event) {
        ++b.counts.group_events_exported;
      } else {
        ++b.counts.messages_exported;
        ++message_items;
      }
    }
    // A heading is made only when there are several groups to tell apart. Its count leaves out
    // events and reactions, so it can be lower than the number of records chosen for the
    // conversation.
    if (order.size() >= 2) {
      std::vector<std::string> people;
      if (conv) {
        for (auto h : conv->participants) people.push_back(b.person(Sender::of_handle(h), nullptr));
      }
      std::string participants = people.empty() ? "No participants recorded" : join(people, ", ");
      std::string service = conv && conv->service_name ? trimmed(*conv->service_name) : "";
      service = service.empty() ? "service unknown" : bidi::isolate(service);
      std::string count = message_items == 1 ? std::string("1 message in this export")
                                             : fmt::format("{} messages in this export", message_items);
      group.heading =
          view::GroupHeading{b.rich(name), b.rich(fmt::format("{} \u00b7 {} \u00b7 {}", participants, service, count))};
    }
    // The name is cut before it is isolated; the other way round, the cut could remove the closing
    // pop and leave the isolate open.
    group.footer_left = b.rich(fmt::format("{} \u00b7 {}", base, bidi::isolate(truncate_chars(name, 40))));
    doc.groups.push_back(std::move(group));
  }

  // The message blocks that make no previews, in parallel on builders of
  // their own; then events and the other blocks in order on this one. Each
  // item's warnings wait in its slot, so that they join in item order.
  auto slot = [&](const Pending& p) -> view::Item& { return doc.groups[p.group].items[p.item]; };
  std::vector<size_t> parallel;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (!pending[i].in_order) parallel.push_back(i);
  }
  // Each thread gets its builder on first use, with a fork of the main builder's preflight. As
  // that fork can happen at any time during the loop, b must not be changed until parallel_for has
  // returned.
  tbb::enumerable_thread_specific<Builder> workers(
      [&] { return Builder(archive, options, pdf_options.thumbnail_size, b.preflight.fork(), index); });
  tbb::parallel_for(tbb::blocked_range<size_t>(0, parallel.size(), 32), [&](const tbb::blocked_range<size_t>& range) {
    Builder& w = workers.local();
    for (size_t i = range.begin(); i != range.end(); ++i) {
      Pending& p = pending[parallel[i]];
      // Needs no lock: each index occurs once in parallel, and no list changes its size during the
      // loop.
      slot(p) = w.message_view(*p.m);
      p.warnings = std::move(w.warnings);
      // A moved-from vector has no promised content, so it is cleared before the next item on this
      // thread adds to it.
      w.warnings.clear();
    }
  });
  // Runs on one thread and in item order, because these items may add previews to the main
  // builder's single list.
  for (auto& p : pending) {
    if (!p.in_order) continue;
    if (p.event) {
      view::EventItem event;
      event.time = b.rich(b.time_label(p.m->sent));
      event.text = b.rich(event_text(b, *p.m));
      event.attachments = b.attachment_views(p.m->attachments);
      slot(p) = std::move(event);
    } else {
      slot(p) = b.message_view(*p.m);
    }
    p.warnings = std::move(b.warnings);
    b.warnings.clear();
  }
  // The missing conversations come first, then each item's warnings in document order, whichever
  // thread made them.
  b.warnings = std::move(head_warnings);
  for (auto& p : pending) {
    for (auto& w : p.warnings) b.warnings.push_back(std::move(w));
  }
  // The order of the workers is not fixed, so only results that do not depend on order are merged
  // here: sums, tallies and a set. Messages and events were already counted during layout. This
  // has to precede the reaction count and the cover, which read the merged values.
  for (const Builder& w : workers) {
    b.preflight.add_tally(w.preflight);
    b.shown_reaction_rows.insert(w.shown_reaction_rows.begin(), w.shown_reaction_rows.end());
    b.counts.attachments_referenced += w.counts.attachments_referenced;
    b.counts.attachments_present += w.counts.attachments_present;
  }

  // Reactions listed under their targets count as exported; the others had
  // no target in the export.
  uint64_t unplaced = 0;
  // Goes through the chosen rows, so a reaction shown under its target but not itself selected is
  // not counted. With five chosen reactions of which three were shown, 3 are exported and 2
  // skipped.
  for (const Message* m : chosen) {
    if (m->kind.tag != MessageKind::Reaction) continue;
    if (b.shown_reaction_rows.count(m->id)) {
      ++b.counts.reactions_exported;
    } else {
      ++unplaced;
    }
  }
  // The entry is made only for a count above zero, since the cover prints "none" when skipped is
  // empty.
  if (unplaced > 0) b.counts.skipped["reaction target not in export"] += unplaced;
  if (undated > 0) {
    b.counts.skipped[std::string(cv_export_csv::kSkipUndated)] += undated;
    // Undated records join the total as well as the skipped list, so that the figures can be added
    // up: 10 chosen and 2 undated give 12 records selected.
    b.counts.messages_in_source_for_scope += undated;
  }

  // The cover.
  doc.cover.title = b.rich(title);
  doc.cover.subtitle = b.rich("Message transcript");
  if (pdf_options.note) {
    std::string note = trimmed(*pdf_options.note);
    if (!note.empty()) doc.cover.note = view::Row{b.rich("Note"), b.rich(note)};
  }
  using Rows = std::vector<std::pair<std::string, std::string>>;
  for (const auto* conv : found) {
    Rows rows;
    rows.emplace_back("Type", conv->is_group ? "Group conversation" : "One-to-one conversation");
    rows.emplace_back("Service", conv->service_name ? *conv->service_name : "unknown");
    if (options.show_conversation_ids) rows.emplace_back("Conversation ID", conv->chat_identifier);
    // This number comes from the conversation's own record and does not shrink with the selection,
    // unlike the counts further down.
    rows.emplace_back("Records in the source", std::to_string(conv->message_count));
    if (conv->participants.empty()) {
      rows.emplace_back("Participants", "none recorded");
    } else {
      for (size_t i = 0; i < conv->participants.size(); ++i) {
        rows.emplace_back(i == 0 ? "Participants" : "", b.person(Sender::of_handle(conv->participants[i]), nullptr));
      }
    }
    // Without a message, the owner's address can only come from the archive's list, not from the
    // data of a single message.
    rows.emplace_back("Account owner", b.person(Sender::me(), nullptr));
    doc.cover.sections.push_back(
        b.section(fmt::format("Conversation: {}", bidi::isolate(archive.conversation_label(*conv))), rows));
  }
  if (found.empty()) doc.cover.sections.push_back(b.section("Conversations", {{"Selected", "none"}}));

  {
    // Finds the earliest and latest dates by comparing all chosen records, reactions included, so
    // it does not depend on archive order. Both stay empty when no record has a date. Records held
    // back as undated are not in without_date; they appear under "Skipped".
    std::optional<cv_core::UtcInstant> first, last;
    uint64_t without_date = 0;
    for (const Message* m : chosen) {
      if (!m->sent.utc) {
        ++without_date;
        continue;
      }
      if (!first || *m->sent.utc < *first) first = m->sent.utc;
      if (!last || *last < *m->sent.utc) last = m->sent.utc;
    }
    Rows rows;
    rows.emplace_back("Time zone", fmt::format("{} (all times in this document)", options.display_zone));
    rows.emplace_back("First message", first ? b.datetime(*first) : "none");
    rows.emplace_back("Last message", last ? b.datetime(*last) : "none");
    if (selection.from) rows.emplace_back("Selected from", b.datetime(*selection.from));
    if (selection.to) rows.emplace_back("Selected before", b.datetime(*selection.to));
    if (without_date > 0) rows.emplace_back("Records without a sent date", std::to_string(without_date));
    doc.cover.sections.push_back(b.section("Dates", rows));
  }

  {
    const auto& c = b.counts;
    Rows rows = {
        {"Records selected", std::to_string(c.messages_in_source_for_scope)},
        {"Messages exported", std::to_string(c.messages_exported)},
        {"Reactions exported", std::to_string(c.reactions_exported)},
        {"Group events exported", std::to_string(c.group_events_exported)},
        {"Attachments in these messages", std::to_string(c.attachments_referenced)},
        {"Attachment files found", std::to_string(c.attachments_present)},
    };
    if (c.skipped.empty()) {
      rows.emplace_back("Skipped", "none");
    } else {
      bool first = true;
      for (const auto& [reason, n] : c.skipped) {
        rows.emplace_back(first ? "Skipped" : "", fmt::format("{} ({})", n, reason));
        first = false;
      }
    }
    doc.cover.sections.push_back(b.section("Counts", rows));
  }

  // Read before the texts of the last section and the meta are prepared, so this row cannot report
  // on those. The result asks the preflight again at the end and gets the full tally.
  const std::string characters = missing_text(b.preflight.missing_glyphs());
  {
    std::string names;
    // A source name that is blank is treated like one that was not given.
    if (options.names_source && !cv_model::text::is_blank(*options.names_source)) {
      names = fmt::format("{}, shown beside each phone number or email address", trimmed(*options.names_source));
    } else {
      names = "as stored in Messages; none were added from Contacts or a list";
    }
    const char* source =
        archive.source.kind == cv_model::SourceKind::MacMessages ? "Messages on a Mac" : "An iPhone or iPad backup";
    Rows rows = {
        {"Produced by", base},
        {"Export ID", export_id_label(pdf_options.export_id)},
        {"Source", fmt::format("{}, read from a copy made {}", source, b.datetime(archive.source.snapshot_taken_at))},
        {"Names", names},
        {"Characters", characters},
    };
    doc.cover.sections.push_back(b.section("Export", rows));
  }

  doc.meta.footer_left = b.rich(base);
  doc.meta.footer_right = b.rich("Export " + export_id_label(pdf_options.export_id));
  // The title of several conversations has an isolate pair round each name, and plain keeps them
  // as it joins the segments, so they are taken out here. This must happen before doc is moved
  // into the result.
  doc.meta.title = bidi::without_isolates(plain(doc.cover.title));

  BuildResult result;
  result.doc = std::move(doc);
  // Only the main builder's files are handed over, which is enough because the parallel pass gets
  // no items that make previews.
  result.previews = std::move(b.previews.files);
  result.missing_glyphs = b.preflight.missing_glyphs();
  result.warnings = std::move(b.warnings);
  result.counts = std::move(b.counts);
  return result;
}

}  // namespace cv_export_pdf::build
