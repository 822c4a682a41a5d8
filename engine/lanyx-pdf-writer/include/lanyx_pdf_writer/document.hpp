// A PDF document being written: settings, pages, destinations, annotations,
// embedded files, outline, metadata, the structure tree, and the finishing
// step that validates and serialises everything into bytes.
//
// One document is built by one thread: pages are started and finished one
// after another. Finishing compresses streams and encodes images on the
// thread pool; the bytes are the same for any number of threads.
// Failures are values: `finish` returns the bytes or the first error kind,
// with all validation errors together.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lanyx_base/result.hpp"
#include "lanyx_pdf_writer/bytes.hpp"
#include "lanyx_pdf_writer/content.hpp"
#include "lanyx_pdf_writer/standards.hpp"
#include "lanyx_pdf_writer/tags.hpp"

namespace lanyx_pdf_writer {

struct Settings {
  Standards standards;
  bool tagged = true;
  bool xmp_metadata = true;
  // Colours in ICC-based spaces instead of device spaces.
  bool no_device_cs = true;
  // Line breaks and indentation in objects; classic cross-reference table.
  bool pretty = false;
  // Binary stream data written as hexadecimal text.
  bool ascii_compatible = false;
  bool compress_content_streams = true;
};

// An explicit destination: a page index and a point (top-left origin).
struct XyzDest {
  uint32_t page = 0;
  float x = 0, y = 0;
};
struct NamedDest {
  std::string name;
  XyzDest dest;
};

enum class NumberingStyle : uint8_t { Arabic, LowerRoman, UpperRoman, LowerAlpha, UpperAlpha };
struct PageLabel {
  std::optional<NumberingStyle> style;
  std::optional<std::string> prefix;
  std::optional<uint32_t> offset;  // the start number
  friend bool operator==(const PageLabel&, const PageLabel&) = default;
};

struct PageSettings {
  Rect media_box;
  std::optional<Rect> trim_box;
  std::optional<PageLabel> label;
};

using LinkTarget = std::variant<std::string /* URI */, XyzDest, NamedDest>;
struct LinkAnnotation {
  // One rectangle, or several drawn as quadrilaterals (each (x1, y1, x2,
  // y2)); page coordinates, top-left origin.
  std::vector<Rect> rects;
  bool quads = false;
  LinkTarget target;
  std::optional<std::string> alt;
  uint64_t location = 0;
};

struct Date {
  uint16_t year = 2000;
  uint8_t month = 1, day = 1;
  std::optional<uint8_t> hour, minute, second;
  std::optional<int8_t> utc_offset_hour;
  uint8_t utc_offset_minute = 0;
};

enum class TextDirection : uint8_t { LeftToRight, RightToLeft };
struct Metadata {
  std::optional<std::string> title, description, creator, language, document_id;
  std::vector<std::string> authors, keywords;
  std::optional<Date> creation_date;
  std::optional<TextDirection> text_direction;
};

struct OutlineNode {
  std::string title;
  XyzDest dest;
  std::vector<OutlineNode> children;
};

enum class AssociationKind : uint8_t { Source, Data, Alternative, Supplement, Unspecified };
// A syntactically valid MIME type ("type/subtype" with optional parameters).
bool valid_mime_type(std::string_view mime);
struct EmbeddedFile {
  std::string path;
  std::optional<std::string> mime_type;
  std::optional<std::string> description;
  AssociationKind association = AssociationKind::Unspecified;
  SharedBytes data;
  // None: compress, keeping the compressed form only when it is smaller than
  // 76 % of the data.
  std::optional<bool> compress;
  std::optional<Date> modification_date;
  uint64_t location = 0;
};

struct FinishError {
  enum class Kind : uint8_t {
    Font,
    Validation,
    TooLargeFloat,
    TooLongArray,
    TooLargeDictionary,
    DuplicateNamedDestination,
    DuplicateTagId,
    UnknownTagId,
    Image,
    InvalidPdfPage,
    PdfVersionTooHigh,
    SixteenBitImage,
  } kind;
  std::optional<uint64_t> font;  // the writer font's id
  std::string message;           // the reason, for fonts and images
  std::optional<uint64_t> location;
  std::vector<ValidationError> validation;
  // The image concerned (its hash), for image errors.
  std::optional<unsigned __int128> image;
};

class Document;

class Page {
 public:
  Page(Page&&) noexcept;
  ~Page();
  Surface& surface();
  uint32_t index() const { return index_; }
  void add_annotation(LinkAnnotation annotation);
  AnnotId add_tagged_annotation(LinkAnnotation annotation);
  // Commits the page to the document; called by the destructor otherwise.
  void finish();

 private:
  friend class Document;
  Page(Document* doc, uint32_t index, PageSettings settings);
  Document* doc_;
  uint32_t index_;
  PageSettings settings_;
  std::optional<Surface> surface_;
  std::vector<std::pair<LinkAnnotation, bool>> annots_;
  bool done_ = false;
};

class Document {
 public:
  explicit Document(Settings settings);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const Settings& settings() const;

  // Fails (returns false) when the name is already registered.
  bool register_named_destination(const NamedDest& dest);
  Page start_page(PageSettings settings);
  // False when a file with the same path is already embedded.
  bool embed_file(EmbeddedFile file);
  void set_outline(std::vector<OutlineNode> outline);
  void set_metadata(Metadata metadata);
  void set_tag_tree(TagTree tree);

  // Finishing takes the document's parts apart as it writes them, so that a
  // long document's parts and its bytes are not all held at once: a document
  // is finished once.
  lanyx_base::Result<std::vector<uint8_t>, FinishError> finish();

  DocState& state() { return *state_; }

 private:
  friend class Page;
  std::unique_ptr<DocState> state_;
};

}  // namespace lanyx_pdf_writer
