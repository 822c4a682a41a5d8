/*
 * Serves the compiler its inputs from memory: the template as the one source file, the data files
 * as bytes, the fonts by index, and no date. assemble() turns paths into file ids and stores large
 * files compressed where that pays. source(), file() and font() then answer lookups by id or
 * index, and file() unpacks a compressed entry anew on each request. For a list of diagnostics,
 * describe() gives one string, with line numbers for those that point into the template.
 */
#include "cv_export_pdf/world.hpp"

#include <fmt/format.h>
#include <zstd.h>

#include <algorithm>

#include "lanyx/compile.hpp"
#include "lanyx_syntax/path.hpp"

namespace cv_export_pdf::world {

using lanyx_library::diag::FileError;
using lanyx_library::diag::FileResult;
using lanyx_library::foundations::Bytes;
using lanyx_syntax::FileId;

// Both failures, a path that does not parse and an id that cannot be made, come back with the
// quoted path, so the message tells which file was refused.
cv_core::Result<FileId, std::string> file_id(std::string_view path) {
  auto vpath = lanyx_syntax::VirtualPath::from_str(path);
  if (!vpath) {
    return lanyx_base::Unexpected<std::string>{fmt::format("invalid virtual path {}: {}",
                                                           lanyx_syntax::debug_quote(path),
                                                           lanyx_syntax::message(vpath.error()))};
  }
  auto id = FileId::make(lanyx_syntax::RootedPath(lanyx_syntax::ProjectRoot{}, std::move(*vpath)));
  if (!id) {
    return lanyx_base::Unexpected<std::string>{fmt::format(
        "invalid virtual path {}: {}", lanyx_syntax::debug_quote(path), id.error().message())};
  }
  return *id;
}

namespace {

// Files from this size on are kept compressed, when that saves at least a
// quarter (pictures do not shrink).
constexpr size_t kPackFrom = size_t(256) << 10;

// Returns nullopt when zstd fails or saves too little, and the caller then keeps the raw bytes. Of
// 262144 bytes, the largest result kept is 262144 / 4 * 3 = 196608.
std::optional<std::vector<uint8_t>> pack(const std::vector<uint8_t>& bytes) {
  // The bound covers the worst case, incompressible input included, so the output cannot run out
  // of room.
  std::vector<uint8_t> packed(ZSTD_compressBound(bytes.size()));
  size_t n = ZSTD_compress(packed.data(), packed.size(), bytes.data(), bytes.size(), 1);
  if (ZSTD_isError(n) || n > bytes.size() / 4 * 3) return std::nullopt;
  packed.resize(n);
  // resize alone keeps the capacity reserved for the worst case, which would undo the saving.
  packed.shrink_to_fit();
  return packed;
}

}  // namespace

cv_core::Result<TranscriptWorld, std::string> TranscriptWorld::assemble(
    std::string_view template_text, std::vector<DataFile> files,
    const std::vector<lanyx_library::text::Font>& fonts) {
  auto main_id = file_id("/main.lnx");
  if (!main_id) return lanyx_base::Unexpected<std::string>{main_id.error()};
  lanyx_syntax::Source main(*main_id, std::string(template_text));

  std::unordered_map<FileId, Stored> map;
  map.reserve(files.size());
  for (auto& [path, bytes] : files) {
    auto id = file_id(path);
    if (!id) return lanyx_base::Unexpected<std::string>{id.error()};
    Stored stored;
    if (bytes.size() >= kPackFrom) {
      if (auto packed = pack(bytes)) {
        stored.packed = true;
        stored.bytes = Bytes::from(std::move(*packed));
        // Swapping with an empty vector gives the raw memory back before the next file is packed;
        // clear() would keep the capacity.
        std::vector<uint8_t>().swap(bytes);
      }
    }
    if (!stored.packed) stored.bytes = Bytes::from(std::move(bytes));
    // Of two files with the same path, the later one replaces the earlier.
    map.insert_or_assign(*id, std::move(stored));
  }

  auto library = lanyx_library::LibraryBuilder(lanyx::ROUTINES()).build();
  lanyx_library::text::FontBook book;
  // Pushed in vector order, so position i in the book describes fonts[i], matching the index
  // font() takes.
  for (const auto& font : fonts) book.push(font.info());
  return TranscriptWorld(std::move(library), std::move(book), fonts, std::move(map),
                         std::move(main));
}

FileResult<lanyx_syntax::Source> TranscriptWorld::source(FileId id) const {
  if (id == main_.id()) return main_;
  // A data file exists but is not source text, so it gets a different error from a file that is
  // not there.
  if (files_.count(id)) return lanyx_base::Unexpected<FileError>{FileError::not_source()};
  // The transcript holds no packages: a package file is a missing package.
  return lanyx_base::Unexpected<FileError>{FileError::missing(FileId::get(id), false)};
}

FileResult<Bytes> TranscriptWorld::file(FileId id) const {
  if (id == main_.id()) {
    const std::string& text = main_.text();
    return Bytes::from(std::vector<uint8_t>(text.begin(), text.end()));
  }
  auto found = files_.find(id);
  if (found != files_.end()) {
    const Stored& stored = found->second;
    if (!stored.packed) return stored.bytes;
    auto packed = stored.bytes.view();
    // ZSTD_compress records the original size in the frame header, so the output can be allocated
    // exactly and its length checked afterwards.
    unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
    auto unpack_error = [] {
      return lanyx_base::Unexpected<FileError>{FileError::other("the data file could not be unpacked")};
    };
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) return unpack_error();
    std::vector<uint8_t> bytes(size);
    size_t n = ZSTD_decompress(bytes.data(), bytes.size(), packed.data(), packed.size());
    if (ZSTD_isError(n) || n != size) return unpack_error();
    return Bytes::from(std::move(bytes));
  }
  return lanyx_base::Unexpected<FileError>{FileError::missing(FileId::get(id), false)};
}

std::optional<lanyx_library::text::Font> TranscriptWorld::font(size_t index) const {
  if (index >= fonts_->size()) return std::nullopt;
  return (*fonts_)[index];
}

std::optional<lanyx_library::foundations::Datetime> TranscriptWorld::today(
    std::optional<lanyx_library::foundations::Duration>) const {
  return std::nullopt;  // no clock: a transcript never depends on the day it was made
}

std::string TranscriptWorld::describe(
    const std::vector<lanyx_library::diag::SourceDiagnostic>& diagnostics) const {
  const std::string& text = main_.text();
  std::string out;
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    const auto& d = diagnostics[i];
    if (i > 0) out += "; ";
    out += d.message;
    // Only the template has lines worth naming; spans in data files and
    // detached spans give none.
    auto id = d.span.span.id();
    if (id && *id == main_.id()) {
      auto range =
          lanyx_syntax::resolve_range(d.span, [this](FileId f) -> const lanyx_syntax::Source* {
            return f == main_.id() ? &main_ : nullptr;
          });
      if (range) {
        uint64_t start = range->start;
        // An offset inside a UTF-8 character (on a byte of the form 10xxxxxx) or past the end
        // gives no line number. The end itself is valid, and is tested first so that text[start]
        // is not read there.
        bool boundary =
            start == text.size() || (start < text.size() && (uint8_t(text[start]) & 0xC0) != 0x80);
        if (boundary) {
          auto line = std::count(text.begin(), text.begin() + ptrdiff_t(start), '\n') + 1;
          out += fmt::format(" (template line {})", line);
        }
      }
    }
    for (const auto& hint : d.hints) out += fmt::format(" [hint: {}]", hint.v);
  }
  return out;
}

}  // namespace cv_export_pdf::world
