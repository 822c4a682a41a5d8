// Attached files: the document's `attach` elements embedded in order.

#include "convert.hpp"
#include "lanyx_library/foundations/selector.hpp"
#include "lanyx_library/pdf/pdf.hpp"
#include "lanyx_pdf/metadata.hpp"

namespace lanyx_pdf::convert {

namespace {

bool starts(std::string_view d, std::string_view magic, size_t at = 0) {
  // The size test comes first because `substr` throws when `at` lies past the end. With "ftyp" at
  // 4 the data needs 8 bytes, so a 7-byte or empty file is simply no match.
  return d.size() >= at + magic.size() && d.substr(at, magic.size()) == magic;
}

}  // namespace

// Whether the leading bytes name an archive, audio or video format that is
// compressed already, so compressing it again only costs time.
bool already_compressed(std::string_view d) {
  using namespace std::string_view_literals;
  // The `sv` suffix takes each length from the literal itself, so a zero byte in a magic counts as
  // part of it. One magic is split into two literals because a hex escape swallows every hex digit
  // after it: unsplit, the 7 would join the FD.
  static const std::string_view magics[] = {"PK\x03\x04"sv,
                                            "\x1F\x8B"sv,
                                            "\xFD"
                                            "7zXZ\x00"sv,
                                            "\x28\xB5\x2F\xFD"sv,
                                            "\xED\xAB\xEE\xDB"sv,
                                            "\x04\x22\x4D\x18"sv,
                                            "LZIP"sv,
                                            "Rar!\x1A\x07"sv,
                                            "BZh"sv,
                                            "BZ3v1"sv,
                                            "\x1F\x9D"sv,
                                            "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv,
                                            "7z\xBC\xAF\x27\x1C"sv,
                                            "MSCF"sv,
                                            "!<arch>\ndebian"sv,
                                            "OggS"sv,
                                            "#!AMR"sv,
                                            "\xFF\xF1"sv,
                                            "\xFF\xF9"sv,
                                            "ID3"sv,
                                            "\xFF\xFB"sv,
                                            "MAC "sv,
                                            "fLaC"sv,
                                            "\x1A\x45\xDF\xA3"sv,
                                            "FLV"sv};
  for (auto m : magics) {
    if (starts(d, m)) return true;
  }
  // ISO media files: M4A, MP4, M4V and QuickTime all carry "ftyp" at 4.
  return starts(d, "ftyp", 4);
}

lanyx_library::foundations::Selector attachment_selector() {
  return lanyx_library::foundations::Selector::elem(
      lanyx_library::foundations::Element(lanyx_library::pdf::AttachElem::VTABLE));
}

// Runs once the pages are drawn and before the writer finishes. The first bad attachment ends the
// loop, and `convert` then returns its error instead of a file.
Status attach_files(GlobalContext& gc) {
  // Without an introspector there is nothing to query, which counts as a document without
  // attachments.
  if (!gc.document.introspector) return {};
  using lanyx_library::pdf::AttachElem;
  using lanyx_library::pdf::Relationship;
  auto elems = gc.document.introspector->query(attachment_selector());
  // One date serves all files, from the same call that gives the metadata its creation date, so
  // the two agree.
  auto date = metadata::creation_date(gc.document, gc.options);
  // The loop doesn't consult `page_index_map`, so a page range doesn't filter attachments.
  for (const auto& c : elems) {
    if (!c.is<AttachElem>()) continue;
    const AttachElem& e = c.payload<AttachElem>();
    auto at = [&](std::string m) {
      return lanyx_base::fail(
          Diags{SourceDiagnostic::error(lanyx_library::diag::DiagSpan(c.span()), std::move(m))});
    };
    w::EmbeddedFile f;
    f.path = std::string(e.path.derived.view());
    // The value can be absent on two levels, hence two tests; either way `f.mime_type` is left
    // untouched.
    if (const auto& mime = e.mime_type.local(); mime && *mime) {
      std::string m(mime->value().view());
      if (!w::valid_mime_type(m)) return at("invalid mime type");
      f.mime_type = m;
    }
    if (const auto& desc = e.description.local(); desc && *desc)
      f.description = std::string(desc->value().view());
    // Stands when the element gives no relationship.
    f.association = w::AssociationKind::Unspecified;
    if (const auto& rel = e.relationship.local(); rel && *rel) {
      switch (rel->value()) {
        case Relationship::Source:
          f.association = w::AssociationKind::Source;
          break;
        case Relationship::Data:
          f.association = w::AssociationKind::Data;
          break;
        case Relationship::Alternative:
          f.association = w::AssociationKind::Alternative;
          break;
        case Relationship::Supplement:
          f.association = w::AssociationKind::Supplement;
          break;
      }
    }
    // The view is taken from the shared `Bytes`, not from `e`, and the owner is passed on with it,
    // so that pointer and owner belong together beyond this iteration.
    auto owner = std::make_shared<lanyx_library::foundations::Bytes>(e.data.bytes);
    auto view = owner->view();
    f.data = w::SharedBytes(owner, view.data(), view.size());
    if (already_compressed(f.data.view())) f.compress = false;
    f.modification_date = date;
    f.location = c.span().raw();
    // `f` is moved from here, so the message below reads the path from the element again.
    if (!gc.writer.embed_file(std::move(f))) {
      return at("attempted to attach file " + std::string(e.path.derived.view()) + " twice");
    }
  }
  return {};
}

}  // namespace lanyx_pdf::convert
