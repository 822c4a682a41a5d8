// The writer of `/data.json`. Written by hand rather than through a JSON
// library: the key order, the escapes and the float forms are fixed, and the
// template reads the file with the engine's own loader.
#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "cv_export_pdf/view.hpp"

namespace cv_export_pdf::view {

namespace {

// Counts the bytes of its output or, given a buffer, writes them there: the
// text is measured first, then written into a string of just its size.
class Writer {
 public:
  struct Chunk;
  explicit Writer(char* dst = nullptr, std::vector<Chunk>* chunks = nullptr) : dst_(dst), chunks_(chunks) {}

  size_t size() const { return n_; }

  void raw(std::string_view s) {
    if (dst_) std::memcpy(dst_ + n_, s.data(), s.size());
    n_ += s.size();
  }
  void raw(char c) {
    if (dst_) dst_[n_] = c;
    ++n_;
  }
  // Leaves `n` bytes for another writer to fill.
  void skip(size_t n) { n_ += n; }

  void str(std::string_view s) {
    raw('"');
    // Stretches that need no escape go in whole.
    size_t clean = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      raw(s.substr(clean, i - clean));
      clean = i + 1;
      switch (c) {
        case '"':
          raw("\\\"");
          break;
        case '\\':
          raw("\\\\");
          break;
        case 0x08:
          raw("\\b");
          break;
        case 0x09:
          raw("\\t");
          break;
        case 0x0A:
          raw("\\n");
          break;
        case 0x0C:
          raw("\\f");
          break;
        case 0x0D:
          raw("\\r");
          break;
        default:
          raw(fmt::format("\\u{:04x}", c));
      }
    }
    raw(s.substr(clean));
    raw('"');
  }

  // Shortest decimal that reads back as the same float; null when not finite.
  void number(float v) {
    if (!std::isfinite(v)) {
      raw("null");
      return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    raw(std::string_view(buf, size_t(res.ptr - buf)));
  }

  // Opens an object member: `,"key":` (without the comma for the first one).
  // Keys are plain identifiers, which need no escapes.
  void key(std::string_view k, bool first = false) {
    if (!first) raw(',');
    raw('"');
    raw(k);
    raw("\":");
  }

  void segs(const Segs& segs) {
    raw('[');
    for (size_t i = 0; i < segs.size(); ++i) {
      if (i) raw(',');
      raw('[');
      if (segs[i].kind >= 'a' && segs[i].kind <= 'z') {
        const char kind[] = {'"', segs[i].kind, '"'};  // a kind letter needs no escape
        raw(std::string_view(kind, sizeof kind));
      } else {
        str(std::string_view(&segs[i].kind, 1));
      }
      raw(',');
      str(segs[i].text);
      if (!segs[i].lang.empty()) {
        raw(',');
        str(segs[i].lang);
      }
      raw(']');
    }
    raw(']');
  }

  // A run of one group's items, written on its own: [from, to) of `items`,
  // its size and its place in the whole text.
  struct Chunk {
    const std::vector<Item>* items;
    size_t from, to;
    size_t size = 0, at = 0;
  };
  // The chunks in document order, when the items are written apart; the
  // next one to place.
  std::vector<Chunk>* chunks() const { return chunks_; }
  size_t next_chunk = 0;

 private:
  char* dst_;
  size_t n_ = 0;
  std::vector<Chunk>* chunks_;
};

// The items member of a group.
struct GroupItems {
  const std::vector<Item>& items;
};

// Every value of the view model by its type; records are objects whose
// members come in the order of their keys.
void value(Writer& w, std::string_view s) { w.str(s); }
void value(Writer& w, float v) { w.number(v); }
void value(Writer& w, Dir d) { w.raw(d == Dir::Rtl ? "\"rtl\"" : "\"ltr\""); }
void value(Writer& w, const Segs& segs) { w.segs(segs); }
void value(Writer& w, const Meta& m);
void value(Writer& w, const Cover& c);
void value(Writer& w, const Row& r);
void value(Writer& w, const Section& s);
void value(Writer& w, const Group& g);
void value(Writer& w, const GroupHeading& h);
void value(Writer& w, const Item& item);
void value(Writer& w, const Span& s);
void value(Writer& w, const ReplyView& r);
void value(Writer& w, const EditsView& e);
void value(Writer& w, const ReactionView& r);
void value(Writer& w, const AttachmentView& a);
void value(Writer& w, const GroupItems& g);

template <typename T>
void value(Writer& w, const std::vector<T>& items) {
  w.raw('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) w.raw(',');
    value(w, items[i]);
  }
  w.raw(']');
}

template <typename T>
void value(Writer& w, const std::optional<T>& v) {
  if (v) {
    value(w, *v);
  } else {
    w.raw("null");
  }
}

template <typename T>
std::pair<std::string_view, const T&> member(std::string_view key, const T& v) {
  return {key, v};
}

template <typename... Ts>
void object(Writer& w, std::pair<std::string_view, const Ts&>... members) {
  w.raw('{');
  bool first = true;
  ((w.key(members.first, first), value(w, members.second), first = false), ...);
  w.raw('}');
}

void value(Writer& w, const Meta& m) {
  object(w, member("title", m.title), member("footer_left", m.footer_left), member("footer_right", m.footer_right));
}
void value(Writer& w, const Cover& c) {
  object(w, member("title", c.title), member("subtitle", c.subtitle), member("note", c.note),
         member("sections", c.sections));
}
void value(Writer& w, const Row& r) { object(w, member("label", r.label), member("value", r.value)); }
void value(Writer& w, const Section& s) { object(w, member("heading", s.heading), member("rows", s.rows)); }
void value(Writer& w, const Group& g) {
  object(w, member("heading", g.heading), member("footer_left", g.footer_left), member("items", GroupItems{g.items}));
}
void value(Writer& w, const GroupHeading& h) { object(w, member("name", h.name), member("line", h.line)); }
void value(Writer& w, const Span& s) { object(w, member("st", s.st), member("g", s.g)); }
void value(Writer& w, const ReplyView& r) {
  object(w, member("head", r.head), member("quote", r.quote), member("dir", r.dir));
}
void value(Writer& w, const EditsView& e) {
  object(w, member("head", e.head), member("revisions", e.revisions), member("dirs", e.dirs));
}
void value(Writer& w, const ReactionView& r) {
  object(w, member("line", r.line), member("attachments", r.attachments));
}

// The kind key `k` comes first in the objects of variants.
void value(Writer& w, const Item& item) {
  if (const auto* day = std::get_if<DayItem>(&item)) {
    object(w, member("k", "day"), member("label", day->label));
  } else if (const auto* m = std::get_if<MessageView>(&item)) {
    object(w, member("k", "msg"), member("header", m->header), member("meta", m->meta), member("reply", m->reply),
           member("labels", m->labels), member("body", m->body), member("effects", m->effects),
           member("attachments", m->attachments), member("edits", m->edits), member("unsent", m->unsent),
           member("reactions", m->reactions), member("dir", m->dir), member("unsent_dir", m->unsent_dir));
  } else {
    const auto& event = std::get<EventItem>(item);
    object(w, member("k", "event"), member("time", event.time), member("text", event.text),
           member("attachments", event.attachments));
  }
}
void value(Writer& w, const AttachmentView& a) {
  if (const auto* img = std::get_if<ImageAttachment>(&a)) {
    object(w, member("k", "img"), member("path", img->path), member("w", img->w), member("h", img->h),
           member("caption", img->caption), member("alt", img->alt));
  } else {
    object(w, member("k", "line"), member("text", std::get<LineAttachment>(a).text));
  }
}

// Items [from, to) of a group's list, each but the list's first after a comma.
void items(Writer& w, const std::vector<Item>& list, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (i) w.raw(',');
    value(w, list[i]);
  }
}

// Written whole, or around its chunks when the writer places them.
void value(Writer& w, const GroupItems& g) {
  w.raw('[');
  if (auto* chunks = w.chunks()) {
    while (w.next_chunk < chunks->size() && (*chunks)[w.next_chunk].items == &g.items) {
      auto& chunk = (*chunks)[w.next_chunk++];
      chunk.at = w.size();
      w.skip(chunk.size);
    }
  } else {
    items(w, g.items, 0, g.items.size());
  }
  w.raw(']');
}

void document(Writer& w, const Doc& doc) {
  object(w, member("meta", doc.meta), member("cover", doc.cover), member("groups", doc.groups));
}

constexpr size_t kChunkItems = 256;

}  // namespace

// The message blocks are most of the text: they are measured and then
// written in chunks on several threads, straight into their places.
std::string to_json(const Doc& doc) {
  std::vector<Writer::Chunk> chunks;
  for (const auto& g : doc.groups) {
    for (size_t from = 0; from < g.items.size(); from += kChunkItems)
      chunks.push_back({&g.items, from, std::min(from + kChunkItems, g.items.size())});
  }
  tbb::parallel_for(size_t(0), chunks.size(), [&](size_t i) {
    Writer w;
    items(w, *chunks[i].items, chunks[i].from, chunks[i].to);
    chunks[i].size = w.size();
  });
  Writer measure(nullptr, &chunks);
  document(measure, doc);
  std::string out(measure.size(), '\0');
  Writer frame(out.data(), &chunks);
  document(frame, doc);
  tbb::parallel_for(size_t(0), chunks.size(), [&](size_t i) {
    Writer w(out.data() + chunks[i].at);
    items(w, *chunks[i].items, chunks[i].from, chunks[i].to);
  });
  return out;
}

}  // namespace cv_export_pdf::view
