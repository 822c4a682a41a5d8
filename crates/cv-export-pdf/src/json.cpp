// The writer of `/data.json`. Written by hand rather than through a JSON
// library: the key order, the escapes and the float forms are fixed, and the
// template reads the file with the engine's own loader.
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "cv_export_pdf/view.hpp"

namespace cv_export_pdf::view {

namespace {

class Writer {
 public:
  Writer() { out_.reserve(128); }

  std::string take() { return std::move(out_); }

  void raw(std::string_view s) { out_ += s; }

  void str(std::string_view s) {
    out_ += '"';
    for (char ch : s) {
      auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case 0x08:
          out_ += "\\b";
          break;
        case 0x09:
          out_ += "\\t";
          break;
        case 0x0A:
          out_ += "\\n";
          break;
        case 0x0C:
          out_ += "\\f";
          break;
        case 0x0D:
          out_ += "\\r";
          break;
        default:
          if (c < 0x20) {
            out_ += fmt::format("\\u{:04x}", c);
          } else {
            out_ += ch;
          }
      }
    }
    out_ += '"';
  }

  // Shortest decimal that reads back as the same float; null when not finite.
  void number(float v) {
    if (!std::isfinite(v)) {
      out_ += "null";
      return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }

  // Opens an object member: `,"key":` (without the comma for the first one).
  void key(std::string_view k, bool first = false) {
    if (!first) out_ += ',';
    str(k);
    out_ += ':';
  }

  void segs(const Segs& segs) {
    out_ += '[';
    for (size_t i = 0; i < segs.size(); ++i) {
      if (i) out_ += ',';
      out_ += '[';
      str(std::string_view(&segs[i].kind, 1));
      out_ += ',';
      str(segs[i].text);
      out_ += ']';
    }
    out_ += ']';
  }

 private:
  std::string out_;
};

// Every value of the view model by its type; records are objects whose
// members come in the order of their keys.
void value(Writer& w, std::string_view s) { w.str(s); }
void value(Writer& w, float v) { w.number(v); }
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

template <typename T>
void value(Writer& w, const std::vector<T>& items) {
  w.raw("[");
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) w.raw(",");
    value(w, items[i]);
  }
  w.raw("]");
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
  w.raw("{");
  bool first = true;
  ((w.key(members.first, first), value(w, members.second), first = false), ...);
  w.raw("}");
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
  object(w, member("heading", g.heading), member("footer_left", g.footer_left), member("items", g.items));
}
void value(Writer& w, const GroupHeading& h) { object(w, member("name", h.name), member("line", h.line)); }
void value(Writer& w, const Span& s) { object(w, member("st", s.st), member("g", s.g)); }
void value(Writer& w, const ReplyView& r) { object(w, member("head", r.head), member("quote", r.quote)); }
void value(Writer& w, const EditsView& e) { object(w, member("head", e.head), member("revisions", e.revisions)); }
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
           member("reactions", m->reactions));
  } else {
    const auto& event = std::get<EventItem>(item);
    object(w, member("k", "event"), member("time", event.time), member("text", event.text),
           member("attachments", event.attachments));
  }
}
void value(Writer& w, const AttachmentView& a) {
  if (const auto* img = std::get_if<ImageAttachment>(&a)) {
    object(w, member("k", "img"), member("path", img->path), member("w", img->w), member("h", img->h),
           member("caption", img->caption));
  } else {
    object(w, member("k", "line"), member("text", std::get<LineAttachment>(a).text));
  }
}

}  // namespace

std::string to_json(const Doc& doc) {
  Writer w;
  object(w, member("meta", doc.meta), member("cover", doc.cover), member("groups", doc.groups));
  return w.take();
}

}  // namespace cv_export_pdf::view
