// The writer of `/data.json`. Written by hand rather than through a JSON
// library: the key order, the escapes and the float forms are fixed, and the
// template reads the file with the engine's own loader.
#include <fmt/format.h>

#include <charconv>
#include <cmath>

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

  template <typename T, typename F>
  void list(const std::vector<T>& items, F&& each) {
    out_ += '[';
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out_ += ',';
      each(items[i]);
    }
    out_ += ']';
  }

  template <typename T, typename F>
  void optional(const std::optional<T>& v, F&& each) {
    if (v) {
      each(*v);
    } else {
      out_ += "null";
    }
  }

 private:
  std::string out_;
};

void write_row(Writer& w, const Row& row) {
  w.raw("{");
  w.key("label", true);
  w.segs(row.label);
  w.key("value");
  w.segs(row.value);
  w.raw("}");
}

void write_span(Writer& w, const Span& span) {
  w.raw("{");
  w.key("st", true);
  w.str(span.st);
  w.key("g");
  w.segs(span.g);
  w.raw("}");
}

void write_attachment(Writer& w, const AttachmentView& a) {
  w.raw("{");
  w.key("k", true);
  if (const auto* img = std::get_if<ImageAttachment>(&a)) {
    w.str("img");
    w.key("path");
    w.str(img->path);
    w.key("w");
    w.number(img->w);
    w.key("h");
    w.number(img->h);
    w.key("caption");
    w.segs(img->caption);
  } else {
    w.str("line");
    w.key("text");
    w.segs(std::get<LineAttachment>(a).text);
  }
  w.raw("}");
}

void write_attachments(Writer& w, const std::vector<AttachmentView>& list) {
  w.list(list, [&](const AttachmentView& a) { write_attachment(w, a); });
}

void write_segs_list(Writer& w, const std::vector<Segs>& list) {
  w.list(list, [&](const Segs& s) { w.segs(s); });
}

void write_message(Writer& w, const MessageView& m) {
  w.key("header");
  w.list(m.header, [&](const Span& s) { write_span(w, s); });
  w.key("meta");
  w.segs(m.meta);
  w.key("reply");
  w.optional(m.reply, [&](const ReplyView& r) {
    w.raw("{");
    w.key("head", true);
    w.segs(r.head);
    w.key("quote");
    w.optional(r.quote, [&](const Segs& q) { w.segs(q); });
    w.raw("}");
  });
  w.key("labels");
  write_segs_list(w, m.labels);
  w.key("body");
  w.list(m.body, [&](const Span& s) { write_span(w, s); });
  w.key("effects");
  w.optional(m.effects, [&](const Segs& e) { w.segs(e); });
  w.key("attachments");
  write_attachments(w, m.attachments);
  w.key("edits");
  w.optional(m.edits, [&](const EditsView& e) {
    w.raw("{");
    w.key("head", true);
    w.segs(e.head);
    w.key("revisions");
    write_segs_list(w, e.revisions);
    w.raw("}");
  });
  w.key("unsent");
  w.optional(m.unsent, [&](const Segs& u) { w.segs(u); });
  w.key("reactions");
  w.list(m.reactions, [&](const ReactionView& r) {
    w.raw("{");
    w.key("line", true);
    w.segs(r.line);
    w.key("attachments");
    write_attachments(w, r.attachments);
    w.raw("}");
  });
}

void write_item(Writer& w, const Item& item) {
  w.raw("{");
  w.key("k", true);
  if (const auto* day = std::get_if<DayItem>(&item)) {
    w.str("day");
    w.key("label");
    w.segs(day->label);
  } else if (const auto* msg = std::get_if<MessageView>(&item)) {
    w.str("msg");
    write_message(w, *msg);
  } else {
    const auto& event = std::get<EventItem>(item);
    w.str("event");
    w.key("time");
    w.segs(event.time);
    w.key("text");
    w.segs(event.text);
    w.key("attachments");
    write_attachments(w, event.attachments);
  }
  w.raw("}");
}

void write_group(Writer& w, const Group& g) {
  w.raw("{");
  w.key("heading", true);
  w.optional(g.heading, [&](const GroupHeading& h) {
    w.raw("{");
    w.key("name", true);
    w.segs(h.name);
    w.key("line");
    w.segs(h.line);
    w.raw("}");
  });
  w.key("footer_left");
  w.segs(g.footer_left);
  w.key("items");
  w.list(g.items, [&](const Item& item) { write_item(w, item); });
  w.raw("}");
}

}  // namespace

std::string to_json(const Doc& doc) {
  Writer w;
  w.raw("{");
  w.key("meta", true);
  w.raw("{");
  w.key("title", true);
  w.str(doc.meta.title);
  w.key("footer_left");
  w.segs(doc.meta.footer_left);
  w.key("footer_right");
  w.segs(doc.meta.footer_right);
  w.raw("}");

  w.key("cover");
  w.raw("{");
  w.key("title", true);
  w.segs(doc.cover.title);
  w.key("subtitle");
  w.segs(doc.cover.subtitle);
  w.key("note");
  w.optional(doc.cover.note, [&](const Row& r) { write_row(w, r); });
  w.key("sections");
  w.list(doc.cover.sections, [&](const Section& s) {
    w.raw("{");
    w.key("heading", true);
    w.segs(s.heading);
    w.key("rows");
    w.list(s.rows, [&](const Row& r) { write_row(w, r); });
    w.raw("}");
  });
  w.raw("}");

  w.key("groups");
  w.list(doc.groups, [&](const Group& g) { write_group(w, g); });
  w.raw("}");
  return w.take();
}

}  // namespace cv_export_pdf::view
