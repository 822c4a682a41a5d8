// The transcript's view model: everything the template prints, already cut
// into font-checked segments, and its compact JSON form (`/data.json`).
//
// The template only ever receives display texts as segment strings inside the
// JSON file, never as markup or code, so nothing a message says can be read as
// part of the template. Records are plain values filled by the builder; the
// writer is a pure function and never fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace cv_export_pdf::glyphs {

// One segment of a display text: its kind letter and its piece of the text.
struct Seg {
  static constexpr char kText = 't';     // plain text
  static constexpr char kEmoji = 'e';    // complete emoji sequences, emoji font first
  static constexpr char kMissing = 'm';  // the marker of one code point no font covers
  static constexpr char kWord = 'w';     // one piece of a long unbroken run

  Seg() = default;
  Seg(char kind, std::string text, std::string_view lang = {}) : kind(kind), text(std::move(text)), lang(lang) {}

  char kind = kText;
  std::string text;
  // "he" or "ar" for text set in the Hebrew or Arabic font, so that the PDF
  // marks its language; empty for everything else.
  std::string_view lang;

  friend bool operator==(const Seg&, const Seg&) = default;
};

using Segs = std::vector<Seg>;

}  // namespace cv_export_pdf::glyphs

namespace cv_export_pdf::view {

using glyphs::Seg;
using glyphs::Segs;

// The direction of a paragraph: that of its first strong character, left to
// right when it has none. Written as "ltr" or "rtl".
enum class Dir : uint8_t { Ltr, Rtl };

// A styled run: style letters from "bisum" in that order (bold, italic,
// underline, strikethrough, muted), possibly none.
struct Span {
  std::string st;
  Segs g;
};

struct Row {
  Segs label;
  Segs value;
};

struct Meta {
  std::string title;  // plain text: the PDF's document title
  Segs footer_left;   // pages before the first group
  Segs footer_right;  // every page
};

struct Section {
  Segs heading;
  std::vector<Row> rows;
};

struct Cover {
  Segs title;
  Segs subtitle;
  std::optional<Row> note;
  std::vector<Section> sections;
};

struct ImageAttachment {
  std::string path;  // "/att/{n}.jpg" or "/att/{n}.png"
  float w = 0;       // shown size in points
  float h = 0;
  Segs caption;
  std::string alt;  // plain text for readers that cannot see the picture
};

struct LineAttachment {
  Segs text;
};

using AttachmentView = std::variant<ImageAttachment, LineAttachment>;

struct ReplyView {
  Segs head;
  std::optional<Segs> quote;
  Dir dir = Dir::Ltr;  // of the quote
};

struct EditsView {
  Segs head;
  std::vector<Segs> revisions;
  std::vector<Dir> dirs;  // one per revision, of its text
};

struct ReactionView {
  Segs line;
  std::vector<AttachmentView> attachments;
};

struct MessageView {
  std::vector<Span> header;
  Segs meta;
  std::optional<ReplyView> reply;
  std::vector<Segs> labels;
  std::vector<Span> body;
  std::optional<Segs> effects;
  std::vector<AttachmentView> attachments;
  std::optional<EditsView> edits;
  std::optional<Segs> unsent;
  std::vector<ReactionView> reactions;
  Dir dir = Dir::Ltr;  // of the body
  Dir unsent_dir = Dir::Ltr;
};

struct DayItem {
  Segs label;
};

struct EventItem {
  Segs time;
  Segs text;
  std::vector<AttachmentView> attachments;
};

using Item = std::variant<DayItem, MessageView, EventItem>;

struct GroupHeading {
  Segs name;
  Segs line;  // participants, service and message count
};

struct Group {
  std::optional<GroupHeading> heading;  // only when the export holds several conversations
  Segs footer_left;
  std::vector<Item> items;
};

struct Doc {
  Meta meta;
  Cover cover;
  std::vector<Group> groups;
};

// The model as compact UTF-8 JSON: keys in the order of the fields above,
// kind keys "k" first, absent values as null, no white space.
std::string to_json(const Doc& doc);

}  // namespace cv_export_pdf::view
