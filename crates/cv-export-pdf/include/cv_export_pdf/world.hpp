// The transcript's world: the engine's closed, in-memory view of one render.
//
// It holds the template as the main source "/main.lnx", the render's data
// files ("/data.json" and the previews under "/att/"), the standard library
// and a font book over the eight embedded fonts. There is no file system, no
// system font and no clock. A world is assembled for one render and dropped
// after it; its operations only read (the two lazy hashes cache themselves),
// so the engine's worker threads may call it at once.
//
// A large data file is kept compressed, and unpacked afresh each time the
// engine reads it: the transcript's JSON (tens of megabytes for a long
// conversation) is read once, by the evaluation, yet the world lives on
// through every layout attempt and the export, when memory peaks.
//
// File ids are interned for the life of the process: renders reuse the same
// few paths (the previews are numbered from 0 in every render), so an app that
// exports again and again never runs out of ids.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv_core/result.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/text/font/info.hpp"
#include "lanyx_library/world.hpp"

namespace cv_export_pdf::world {

// The engine's id of a project path such as "/data.json", or the error
// "invalid virtual path {quoted path}: {rule's message}".
cv_core::Result<lanyx_syntax::FileId, std::string> file_id(std::string_view path);

// A data file of one render: its virtual path and bytes.
using DataFile = std::pair<std::string, std::vector<uint8_t>>;

class TranscriptWorld final : public lanyx_library::World {
 public:
  // The world over the template, the data files (a later file with the same
  // path replaces an earlier one) and the engine fonts; the first path error.
  static cv_core::Result<TranscriptWorld, std::string> assemble(
      std::string_view template_text, std::vector<DataFile> files,
      const std::vector<lanyx_library::text::Font>& fonts);

  const lanyx_utils::hash::LazyHash<lanyx_library::Library>& library() const override {
    return library_;
  }
  const lanyx_utils::hash::LazyHash<lanyx_library::text::FontBook>& book() const override {
    return book_;
  }
  lanyx_syntax::FileId main() const override { return main_.id(); }
  lanyx_library::diag::FileResult<lanyx_syntax::Source> source(
      lanyx_syntax::FileId id) const override;
  lanyx_library::diag::FileResult<lanyx_library::foundations::Bytes> file(
      lanyx_syntax::FileId id) const override;
  std::optional<lanyx_library::text::Font> font(size_t index) const override;
  std::optional<lanyx_library::foundations::Datetime> today(
      std::optional<lanyx_library::foundations::Duration> offset) const override;

  // The diagnostics as report text: each message with its template line and
  // hints, joined with "; ".
  std::string describe(const std::vector<lanyx_library::diag::SourceDiagnostic>& diagnostics) const;

 private:
  // A data file as kept: its bytes, or their compressed form (whose frame
  // records the length unpacked).
  struct Stored {
    lanyx_library::foundations::Bytes bytes;
    bool packed = false;
  };

  TranscriptWorld(lanyx_library::Library library, lanyx_library::text::FontBook book,
                  const std::vector<lanyx_library::text::Font>& fonts,
                  std::unordered_map<lanyx_syntax::FileId, Stored> files, lanyx_syntax::Source main)
      : library_(std::move(library)),
        book_(std::move(book)),
        fonts_(&fonts),
        files_(std::move(files)),
        main_(std::move(main)) {}

  lanyx_utils::hash::LazyHash<lanyx_library::Library> library_;
  lanyx_utils::hash::LazyHash<lanyx_library::text::FontBook> book_;
  const std::vector<lanyx_library::text::Font>* fonts_;
  std::unordered_map<lanyx_syntax::FileId, Stored> files_;
  lanyx_syntax::Source main_;
};

}  // namespace cv_export_pdf::world
