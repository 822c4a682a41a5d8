// One message block of the transcript: header, delivery line, reply quote,
// labels, the body cut into styled pieces with link targets written out,
// effects, attachments, edit history, unsent note and reactions.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "bidi.hpp"
#include "builder.hpp"
#include "cv_core/utf8.hpp"
#include "cv_model/text.hpp"

namespace cv_export_pdf::build {

using cv_model::Message;
using cv_model::MessageKind;
using cv_model::Sender;

namespace {

constexpr std::string_view kObject = "\xEF\xBF\xBC";  // U+FFFC

// A stretch of body text with one style. `st` holds the letters b, i, u and s in that fixed order,
// as in "bu" for bold underlined, and is empty for plain text.
struct Piece {
  std::string st;
  std::string text;
};

// A link with its range in UTF-16 units, `end` excluded. `marked` clips the range to the body and
// keeps none that is empty; `styled_pieces` relies on both.
struct Marked {
  std::string target;
  uint64_t start;
  uint64_t end;
};

// Plain unsigned addition would wrap: start 5 with the largest possible length would end at 4,
// before its own start. Here it ends at the maximum, which callers then cut to the body length or
// compare against as it is.
uint64_t saturating_end(uint64_t start, uint64_t length) {
  return length > std::numeric_limits<uint64_t>::max() - start ? std::numeric_limits<uint64_t>::max() : start + length;
}

// UTF-16 offsets of the body mapped to byte offsets: one entry per character
// start and a last one for the end. A position inside a surrogate pair maps
// to the start of its character.
class Utf16Table {
 public:
  explicit Utf16Table(std::string_view text) {
    entries_.reserve(text.size() + 1);
    uint64_t u16 = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      entries_.push_back({u16, pos});
      auto seq = cv_core::utf8::next(text.substr(pos));
      // A valid four-byte sequence is a character above U+FFFF and takes two UTF-16 units;
      // everything else, a broken sequence included, counts as one. For "a", an emoji and "b" the
      // entries are {0,0}, {1,1}, {3,5} and, for the end, {4,6}.
      u16 += seq.valid && seq.length == 4 ? 2 : 1;
      pos += seq.length;
    }
    // Pushed for empty text too, so `entries_` is never empty and `back()` and `front()` have
    // something to read.
    entries_.push_back({u16, pos});
  }

  uint64_t total() const { return entries_.back().u16; }

  // Finds the first entry beyond `u16` and steps back one. In the example of "a", an emoji and
  // "b", offset 2 lies inside the pair and gives byte 1, while offset 9 is past the end and gives
  // byte 6, the size of the text.
  size_t byte_of(uint64_t u16) const {
    auto it =
        std::upper_bound(entries_.begin(), entries_.end(), u16, [](uint64_t v, const Entry& e) { return v < e.u16; });
    if (it == entries_.begin()) return entries_.front().byte;
    return std::prev(it)->byte;
  }

 private:
  struct Entry {
    uint64_t u16;
    size_t byte;
  };
  std::vector<Entry> entries_;
};

// Joins text to the last piece when the styles match, so neighbouring pieces always differ in
// style and none is empty.
void append_piece(std::vector<Piece>& out, std::string st, std::string_view text) {
  if (text.empty()) return;
  if (!out.empty() && out.back().st == st) {
    out.back().text += text;
  } else {
    out.push_back(Piece{std::move(st), std::string(text)});
  }
}

// Used for comparison only, never for output: "a/b//" and " a/b" both become "a/b", so a trailing
// slash or outer white space does not make a link look different from its text.
std::string_view link_form(std::string_view s) {
  s = cv_model::text::trim(s);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

bool styled(const cv_model::TextRun& r) { return r.bold || r.italic || r.underline || r.strikethrough; }
bool linked(const cv_model::TextRun& r) { return r.link && !cv_model::text::is_blank(*r.link); }

// Whether the body is one plain piece: no run styles it or links any of it.
bool plain_body(const std::vector<cv_model::TextRun>& runs) {
  return std::none_of(runs.begin(), runs.end(), [](const cv_model::TextRun& r) { return styled(r) || linked(r); });
}

// Collects the links in body order, one entry per stretch. Two runs to the same target at 0-4 and
// 4-9 become one link at 0-9, so that its target is written out once, after the whole of it.
std::vector<Marked> marked(const std::vector<cv_model::TextRun>& runs, uint64_t total) {
  std::vector<Marked> links;
  for (const auto& r : runs) {
    if (!linked(r)) continue;
    uint64_t end = std::min(saturating_end(r.start, r.length), total);
    // Drops runs of length zero and runs that start at or past the end of the body.
    if (r.start < end) links.push_back(Marked{*r.link, r.start, end});
  }
  // The merge below compares each link with the last merged one only, so it depends on this order.
  std::stable_sort(links.begin(), links.end(), [](const Marked& a, const Marked& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<Marked> merged;
  for (auto& l : links) {
    if (!merged.empty() && merged.back().target == l.target && l.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, l.end);
    } else {
      merged.push_back(std::move(l));
    }
  }
  return merged;
}

// Cuts the body at every point where a style or link starts or ends, then gives each interval the
// styles that cover it. "abcdef" with bold at 0-4 and italic at 2-6 has the bounds 0, 2, 4, 6 and
// gives "ab" as b, "cd" as bi and "ef" as i.
std::vector<Piece> styled_pieces(std::string_view text, const std::vector<cv_model::TextRun>& runs) {
  const Utf16Table table(text);
  const uint64_t total = table.total();
  std::vector<const cv_model::TextRun*> styling;
  for (const auto& r : runs) {
    if (styled(r)) styling.push_back(&r);
  }
  const std::vector<Marked> links = marked(runs, total);
  // Can be reached although `message_view` handles plain bodies itself: a body whose only link is
  // empty or starts past the end has no links left after `marked`.
  if (styling.empty() && links.empty()) return {Piece{"", std::string(text)}};

  // The two ends of the body are always bounds, so text before the first run and after the last
  // one is kept.
  std::vector<uint64_t> bounds = {0, total};
  for (const auto* r : styling) {
    bounds.push_back(std::min(r->start, total));
    bounds.push_back(std::min(saturating_end(r->start, r->length), total));
  }
  for (const auto& l : links) {
    bounds.push_back(l.start);
    bounds.push_back(l.end);
  }
  std::sort(bounds.begin(), bounds.end());
  // Needs the sorted order. A repeated bound would also make an empty interval with the same end,
  // and a link ending there would have its target written twice.
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

  auto slice = [&](uint64_t a, uint64_t b) -> std::string_view {
    size_t from = table.byte_of(a), to = table.byte_of(b);
    if (to < from) return {};
    return text.substr(from, to - from);
  };

  std::vector<Piece> out;
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    const uint64_t a = bounds[i], b = bounds[i + 1];
    bool bold = false, italic = false, underline = false, strike = false;
    for (const auto* r : styling) {
      // Testing the start of the interval is enough: every run's start and end is a bound, so no
      // run covers just a part of an interval.
      if (r->start <= a && a < saturating_end(r->start, r->length)) {
        bold = bold || r->bold;
        italic = italic || r->italic;
        underline = underline || r->underline;
        strike = strike || r->strikethrough;
      }
    }
    std::string st;
    // The fixed order of letters gives equal sets of styles equal strings, which `append_piece`
    // needs to join them.
    if (bold) st += 'b';
    if (italic) st += 'i';
    if (underline) st += 'u';
    if (strike) st += 's';
    append_piece(out, st, slice(a, b));
    for (const auto& l : links) {
      // Every link's end is a bound and lies after its start, so exactly one interval matches and
      // the target follows the last character of the link.
      if (l.end != b) continue;
      // The target is left out when the linked text already shows it. The text "docs" linked to
      // "a/b" gives "docs (a/b)", with the addition unstyled even if the link is bold.
      if (link_form(slice(l.start, l.end)) != link_form(l.target))
        append_piece(out, "", fmt::format(" ({})", l.target));
    }
  }
  return out;
}

// The shortest decimal that reads back as the same value, never with an
// exponent: 1.5, 700000000, 0.000001.
std::string plain_decimal(double v) {
  // The longest results, for values near the smallest normal double, take fewer than 330
  // characters with sign and leading zeros, so the conversion cannot run out of room and its error
  // code is not read.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

// A body made of nothing but attachment placeholders and white space counts as blank here, which
// `is_blank` is not left to decide.
bool blank_or_objects(std::string_view s) {
  std::string rest;
  size_t pos = 0;
  while ((pos = s.find(kObject)) != std::string_view::npos) {
    rest += s.substr(0, pos);
    s.remove_prefix(pos + kObject.size());
  }
  rest += s;
  return cv_model::text::is_blank(rest);
}

std::string without_objects(std::string_view s) {
  std::string out;
  size_t pos;
  while ((pos = s.find(kObject)) != std::string_view::npos) {
    out += s.substr(0, pos);
    s.remove_prefix(pos + kObject.size());
  }
  out += s;
  return out;
}

struct AppKey {
  const char* key;
  const char* description;
};
// The keys are searched for inside the message's kind text and the first hit wins, so a more
// specific key has to stand before one that could match the same text.
constexpr AppKey kAppKeys[] = {
    {"URLBalloonProvider", "link preview"},
    {"PeerPaymentMessagesExtension", "Apple Pay"},
    {"FindMy", "Find My"},
    {"Handwriting", "handwritten message"},
    {"DigitalTouch", "Digital Touch"},
    {"PhotosMessagesApp", "photos"},
};

// Part 0 and an absent part both give an empty string; part 2 gives " (part 2)", with its leading
// space, ready to be appended.
std::string part_text(const std::optional<uint32_t>& part) {
  return part && *part != 0 ? fmt::format(" (part {})", *part) : std::string();
}

}  // namespace

// Besides returning the view, this adds to the builder's `warnings` and `shown_reaction_rows`, so
// a second call for the same message would repeat its warnings.
view::MessageView Builder::message_view(const Message& m) {
  view::MessageView v;

  // Header.
  std::string tail;
  if (m.sender.tag != Sender::Me) {
    auto addr = address(archive, options.show_conversation_ids, m.sender, &m);
    // The address is added only when it differs from the label, since a sender without a name may
    // be labelled with the address itself.
    if (addr && *addr != archive.sender_label(m.sender)) tail = fmt::format(" ({})", bidi::isolate(*addr));
  }
  tail += fmt::format(" via {}", m.transport.name());
  v.header = {view::Span{"m", rich(time_label(m.sent) + " ")},
              view::Span{"b", rich(bidi::isolate(archive.sender_label(m.sender)))}, view::Span{"", rich(tail)}};

  // Delivery line.
  std::string meta = m.incoming ? "Received" : "Sent";
  // A delivery or read entry without a known UTC time is left out of the line altogether.
  if (m.delivered && m.delivered->utc) meta += " \u00b7 Delivered " + datetime(*m.delivered->utc);
  if (m.read && m.read->utc) {
    meta +=
        fmt::format(" \u00b7 {} {}", m.incoming ? "Read on this device" : "Read by recipient", datetime(*m.read->utc));
  }
  v.meta = rich(meta);

  // Reply.
  if (m.reply) {
    const Message* target = nullptr;
    // The resolved id is tried first and the GUID second; only when both fail does the reply say
    // that its target is not in the archive.
    if (m.reply->target) target = find_message(*m.reply->target);
    if (!target) {
      auto it = index.by_guid.find(m.reply->guid);
      if (it != index.by_guid.end()) target = it->second;
    }
    const std::string part = part_text(m.reply->part);
    view::ReplyView r;
    if (target) {
      std::string head = fmt::format("Reply to {} at {}{}", person(target->sender, target),
                                     target->sent.utc ? datetime(*target->sent.utc) : "unknown time", part);
      std::string quote;
      // Tested before the text, so that whatever text an unsent message still holds is not quoted.
      if (target->unsent) {
        quote = "[message unsent]";
      } else {
        // Placeholders go before trimming and cutting, so they neither shield white space at the
        // ends nor use up the 200 characters. A target with only pictures then has an empty quote
        // and is described by its count: "[1 attachment]", "[3 attachments]".
        std::string body = target->body.text ? without_objects(*target->body.text) : "";
        quote = truncate_chars(cv_model::text::trim(body), 200);
        if (quote.empty()) {
          size_t n = target->attachments.size();
          quote = n == 1  ? std::string("[1 attachment]")
                  : n > 1 ? fmt::format("[{} attachments]", n)
                          : std::string("[no text]");
        }
      }
      // A right-to-left quote sets the whole block from the right, the head
      // too, which is kept in its own order there.
      r.dir = bidi::first_strong(quote);
      r.head = rich(r.dir == view::Dir::Rtl ? bidi::isolate_ltr(head) : head);
      r.quote = rich(quote);
    } else {
      r.head = rich("Reply to a message that is not in this archive" + part);
    }
    v.reply = std::move(r);
  }

  // Labels.
  std::vector<std::string> labels;
  switch (m.kind.tag) {
    case MessageKind::Sticker:
      labels.push_back("[sticker]");
      break;
    case MessageKind::Audio:
      labels.push_back("[audio message]");
      break;
    case MessageKind::Location:
      labels.push_back("[location]");
      break;
    case MessageKind::Unknown:
      // The text comes from the source and may be right-to-left; isolating it keeps the bracket
      // and the words around it in order.
      labels.push_back(fmt::format("[unrecognised message: {}]", bidi::isolate(m.kind.text)));
      break;
    case MessageKind::AppMessage: {
      const AppKey* key = nullptr;
      for (const auto& k : kAppKeys) {
        if (m.kind.text.find(k.key) != std::string::npos) {
          key = &k;
          break;
        }
      }
      labels.push_back(key ? fmt::format("[app message: {}; {}]", key->description, bidi::isolate(m.kind.text))
                           : fmt::format("[app message: {}]", bidi::isolate(m.kind.text)));
      break;
    }
    case MessageKind::Text:
    case MessageKind::Reaction:
    case MessageKind::GroupEvent:
      break;
  }
  if (m.recently_deleted) labels.push_back("[in Recently Deleted]");
  if (m.body.status) {
    if (m.body.status->tag == cv_model::DecodeStatus::Warning)
      labels.push_back(fmt::format("[text decode warning: {}]", m.body.status->message));
    if (m.body.status->tag == cv_model::DecodeStatus::Failed)
      labels.push_back(fmt::format("[text could not be decoded: {}]", m.body.status->message));
  }
  // Attachments, earlier versions and the unsent note each explain a missing text by themselves,
  // so the label is kept for text messages that have none of them.
  if (m.kind.tag == MessageKind::Text && m.attachments.empty() && !m.unsent && m.edits.empty() &&
      (!m.body.text || blank_or_objects(*m.body.text)))
    labels.push_back("[empty message]");
  for (const auto& l : labels) v.labels.push_back(rich(l));

  // Body, set in the direction of its first strong character.
  if (m.body.text) v.dir = bidi::first_strong(*m.body.text);
  if (m.body.text && plain_body(m.body.runs)) {
    view::Segs g = rich(*m.body.text);
    if (!g.empty()) v.body.push_back(view::Span{"", std::move(g)});
  } else if (m.body.text) {
    for (auto& piece : styled_pieces(*m.body.text, m.body.runs)) {
      view::Segs g = rich(piece.text);
      if (!g.empty()) v.body.push_back(view::Span{std::move(piece.st), std::move(g)});
    }
  }

  // Effects.
  std::vector<std::string> effects;
  for (const auto& r : m.body.runs) {
    if (r.text_effect) effects.push_back(*r.text_effect);
  }
  // `std::unique` removes only neighbours, hence the sort. Two or more effects are therefore
  // listed in byte order, each once, and not in the order of the body.
  if (effects.size() >= 2) {
    std::sort(effects.begin(), effects.end());
    effects.erase(std::unique(effects.begin(), effects.end()), effects.end());
  }
  if (!effects.empty()) {
    std::string joined;
    for (size_t i = 0; i < effects.size(); ++i) joined += (i ? ", " : "") + bidi::isolate(effects[i]);
    v.effects = rich(fmt::format("[text effect: {}]", joined));
  }

  v.attachments = attachment_views(m.attachments);

  // Edits.
  const bool edited_at = m.edited && m.edited->utc;
  if (!m.edits.empty()) {
    view::EditsView e;
    for (size_t i = 0; i < m.edits.size(); ++i) {
      const auto& rev = m.edits[i];
      std::string when = rev.date_utc   ? datetime(*rev.date_utc)
                         : rev.date_raw ? "date unknown, raw value " + plain_decimal(*rev.date_raw)
                                        : std::string("date unknown");
      // The line takes the direction of the earlier text, which is isolated
      // from the words before it; in a right-to-left line those words are
      // isolated too, so that they keep their order at its start.
      const view::Dir dir = rev.text ? bidi::first_strong(*rev.text) : view::Dir::Ltr;
      const std::string label = fmt::format("Version {} ({}):", i + 1, when);
      // `dirs` and `revisions` grow together, so an index means the same version in both.
      e.dirs.push_back(dir);
      e.revisions.push_back(rich(fmt::format("{} {}", dir == view::Dir::Rtl ? bidi::isolate_ltr(label) : label,
                                             rev.text ? bidi::isolate(*rev.text) : "[text not retained]")));
    }
    // The head stands where the first earlier version does.
    const std::string head = edited_at
                                 ? fmt::format("Edited (last edit {}). Earlier versions:", datetime(*m.edited->utc))
                                 : std::string("Edited. Earlier versions:");
    // `front()` needs at least one entry; the loop has added one for each edit, and this branch
    // runs only when there are edits.
    e.head = rich(e.dirs.front() == view::Dir::Rtl ? bidi::isolate_ltr(head) : head);
    v.edits = std::move(e);
  } else if (edited_at && !m.unsent) {
    v.edits =
        view::EditsView{rich(fmt::format("Edited (last edit {}); earlier versions were not retained by the source",
                                         datetime(*m.edited->utc))),
                        {},
                        {}};
  }

  if (m.unsent) {
    // The flag alone decides that the note appears; a missing time of retraction only changes its
    // wording to "unknown time".
    const std::string note = fmt::format(
        "[message unsent at {}]", m.retracted && m.retracted->utc ? datetime(*m.retracted->utc) : "unknown time");
    v.unsent_dir = bidi::first_strong(note);
    v.unsent = rich(note);
  }

  // Reactions.
  for (const auto& reaction : m.reactions) {
    const auto r = reaction.id;
    // Three cases: a selected row is shown; a row the archive holds but the selection leaves out
    // is skipped silently; a row found in neither index gets a warning and is still shown, from
    // the data on the reaction itself.
    if (!index.selected.count(r)) {
      if (index.by_id.count(r)) continue;
      warnings.push_back(fmt::format("reaction row {} is attached to a message but missing from the archive", r.value));
    }
    shown_reaction_rows.insert(r);
    std::string verb = reaction.kind.label();
    // The line continues with "by", so a label such as "abc to" is cut to "abc".
    if (verb.size() >= 3 && verb.compare(verb.size() - 3, 3, " to") == 0) verb.resize(verb.size() - 3);
    // Null for a row missing from the archive; the line is still written, but without attachments.
    const Message* row = find_message(r);
    std::string line =
        fmt::format("{} by {} at {}{}", verb, person(reaction.sender, row),
                    reaction.date.utc ? datetime(*reaction.date.utc) : "unknown time", part_text(reaction.part));
    if (reaction.removed) line = "Removed: " + line;
    view::ReactionView rv;
    rv.line = rich(line);
    if (row) {
      // The attachments of a reaction row are drawn inside this block, so they are counted here.
      // Those of the message itself are not counted in this method.
      count_attachments(row->attachments);
      rv.attachments = attachment_views(row->attachments);
    }
    v.reactions.push_back(std::move(rv));
  }
  return v;
}

}  // namespace cv_export_pdf::build
