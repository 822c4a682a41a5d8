// Shared set-up of the transcript tests: character maps that stand for the
// embedded fonts, and a build over a test-kit archive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cv_export_pdf/build.hpp"
#include "cv_export_pdf/glyphs.hpp"
#include "cv_testkit/archive_builder.hpp"

namespace transcript_test {

// Everything is covered except Han, U+0378 and the C0/C1 controls other than
// U+0000; the emoji face covers the emoji planes.
inline std::shared_ptr<const cv_export_pdf::glyphs::CharMaps> maps() {
  auto m = std::make_shared<cv_export_pdf::glyphs::CharMaps>();
  m->text_faces.push_back([](char32_t c) {
    if (c == 0) return true;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    return c != 0x0378 && !(c >= 0x4E00 && c <= 0x9FFF) && c < 0x1F000;
  });
  m->emoji_faces.push_back([](char32_t c) { return c >= 0x1F000 || c == 0x2764; });
  return m;
}

inline cv_model::ExportOptions options(std::string zone = "UTC") {
  cv_model::ExportOptions o;
  o.app_name = "Corvane";
  o.app_version = "1.0.0";
  o.display_zone = std::move(zone);
  o.show_conversation_ids = true;
  return o;
}

inline cv_export_pdf::PdfOptions pdf_options(std::string export_id = "E1") {
  cv_export_pdf::PdfOptions p;
  p.export_id = std::move(export_id);
  p.thumbnail_size = 144.0f;
  return p;
}

inline cv_export_pdf::build::BuildResult run(const cv_model::Archive& archive,
                                             const cv_export_csv::ExportSelection& selection = {},
                                             const cv_model::ExportOptions& o = options(),
                                             const cv_export_pdf::PdfOptions& p = pdf_options()) {
  return cv_export_pdf::build::build(archive, selection, o, p, cv_export_pdf::glyphs::Preflight(maps()));
}

// The text of segments as it reads, without the isolates that the builder
// puts around names and addresses (`isolated` keeps them).
inline std::string isolated(const cv_export_pdf::view::Segs& segs) {
  std::string out;
  for (const auto& s : segs) out += s.text;
  return out;
}

inline std::string plain(const cv_export_pdf::view::Segs& segs) {
  std::string out = isolated(segs);
  for (std::string_view mark : {"\u2068", "\u2069"}) {
    for (size_t at; (at = out.find(mark)) != std::string::npos;) out.erase(at, mark.size());
  }
  return out;
}

inline std::string plain(const std::vector<cv_export_pdf::view::Span>& spans) {
  std::string out;
  for (const auto& s : spans) out += plain(s.g);
  return out;
}

// The message items of every group, in order.
inline std::vector<cv_export_pdf::view::MessageView> messages(const cv_export_pdf::build::BuildResult& r) {
  std::vector<cv_export_pdf::view::MessageView> out;
  for (const auto& g : r.doc.groups) {
    for (const auto& item : g.items) {
      if (const auto* m = std::get_if<cv_export_pdf::view::MessageView>(&item)) out.push_back(*m);
    }
  }
  return out;
}

// Every item of a group as one line of text: "day: ...", "msg: <header>", "event: ...".
inline std::vector<std::string> outline(const cv_export_pdf::view::Group& g) {
  std::vector<std::string> out;
  for (const auto& item : g.items) {
    if (const auto* d = std::get_if<cv_export_pdf::view::DayItem>(&item)) {
      out.push_back("day: " + plain(d->label));
    } else if (const auto* m = std::get_if<cv_export_pdf::view::MessageView>(&item)) {
      out.push_back("msg: " + plain(m->header) + " | " + plain(m->body));
    } else {
      const auto& e = std::get<cv_export_pdf::view::EventItem>(item);
      out.push_back("event: " + plain(e.time) + " " + plain(e.text));
    }
  }
  return out;
}

// The rows of the cover section with that heading, each "label: value".
inline std::vector<std::string> section(const cv_export_pdf::build::BuildResult& r, const std::string& heading) {
  std::vector<std::string> out;
  for (const auto& s : r.doc.cover.sections) {
    if (plain(s.heading) != heading) continue;
    for (const auto& row : s.rows) out.push_back(plain(row.label) + ": " + plain(row.value));
  }
  return out;
}

}  // namespace transcript_test
