/*
 * Provides an in-memory world for tests, in which files, errors and fonts are registered first and
 * then served to an engine. Everything added under a file id lands in one map, and both source()
 * and file() answer from it. Sources are parsed on first request and cached in their entry, while
 * the number of source requests is counted. The engine gets this world, its library and its sink,
 * so what a test's code reports can be read back from the world.
 */
#include "lanyx_testing/test_world.hpp"

#include "lanyx_library/introspection/introspector.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "lanyx_utils/hash.hpp"

namespace lanyx_testing {

using lanyx_library::diag::FileError;
using lanyx_library::diag::FileResult;
using lanyx_syntax::FileId;

namespace {

// Checks lead and continuation bytes. The top bits of the lead byte give the sequence length n,
// and the n - 1 bytes after it must have the form 10xxxxxx. For example c3 a9 gives n = 2 and
// passes, while a lead byte of ff gives n = 0 and fails.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = uint8_t(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    // The length test comes before the inner loop, so a sequence cut off by the end of the string
    // is rejected without reading past it.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((uint8_t(s[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// Throws instead of returning an error, so a mistyped path stops the test during its set-up.
FileId make_id(lanyx_syntax::PathRoot root, std::string_view path) {
  auto vpath = lanyx_syntax::VirtualPath::from_str(path);
  if (!vpath) throw std::invalid_argument("bad test path: " + std::string(path));
  auto id = FileId::make(lanyx_syntax::RootedPath(std::move(root), std::move(*vpath)));
  if (!id) throw std::runtime_error("out of file ids");
  return *id;
}

}  // namespace

// The static local gives one object with the same address on every call, which callers may compare
// or keep a pointer to.
const lanyx_library::Routines& empty_routines() {
  static const lanyx_library::Routines routines{};
  return routines;
}

TestWorld::TestWorld() : TestWorld(lanyx_library::LibraryBuilder(empty_routines()).build()) {}

TestWorld::TestWorld(lanyx_library::Library library)
    : library_(std::move(library)), sink_(std::make_unique<lanyx_library::Sink>()) {}

TestWorld::~TestWorld() = default;

FileId TestWorld::id(std::string_view path) { return make_id(lanyx_syntax::ProjectRoot{}, path); }

FileId TestWorld::package_id(const lanyx_syntax::PackageSpec& spec, std::string_view path) {
  return make_id(spec, path);
}

FileId TestWorld::add_source(std::string_view path, std::string text) { return add_source(id(path), std::move(text)); }

// The first source added becomes the main file, and later ones leave that choice alone. Adding the
// same id again replaces the whole entry, including a source already parsed from the old text.
FileId TestWorld::add_source(FileId file, std::string text) {
  entries_[file.raw()] = Entry{std::move(text), std::nullopt, std::nullopt};
  if (!main_) main_ = file;
  return file;
}

FileId TestWorld::add_file(std::string_view path, std::string bytes) { return add_file(id(path), std::move(bytes)); }

// Stores the bytes exactly as add_source does but leaves the main file unset, so a world with only
// such files throws in main().
FileId TestWorld::add_file(FileId file, std::string bytes) {
  entries_[file.raw()] = Entry{std::move(bytes), std::nullopt, std::nullopt};
  return file;
}

// Both source() and file() return this error for the id, before they look at any content.
void TestWorld::add_error(FileId file, FileError error) {
  entries_[file.raw()] = Entry{{}, std::move(error), std::nullopt};
}

// Adds the faces of one font file, asking for index 0, 1, 2 and so on until one is refused. A
// refusal at index 0 means that the file holds no usable face and throws; a later one just ends
// the loop.
void TestWorld::add_font_path(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read font " + path);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bytes = lanyx_library::foundations::Bytes::from(std::move(data));
  // A collection holds several faces; a plain font file one.
  for (uint32_t index = 0;; ++index) {
    auto font = lanyx_library::text::Font::new_font(bytes, index);
    if (!font) {
      if (index == 0) throw std::runtime_error("not a usable font: " + path);
      break;
    }
    // The book and the font list grow in step, so a position in the book is also the index font()
    // expects. The info has to be read before the font is moved away.
    book_.get_mut().push(font->info());
    fonts_.push_back(std::move(*font));
  }
}

lanyx_library::Engine TestWorld::engine() {
  return lanyx_library::Engine(*this, library_, lanyx_library::introspection::EmptyIntrospector::instance(), traced_,
                               *sink_, lanyx_library::Route());
}

size_t TestWorld::source_requests() const {
  std::lock_guard guard(lock_);
  return source_requests_;
}

const TestWorld::Entry* TestWorld::find(FileId file) const {
  auto it = entries_.find(file.raw());
  return it == entries_.end() ? nullptr : &it->second;
}

// Searches the entries for another file of the same package, so that a file missing from a known
// package can be told apart from a package that is missing altogether.
FileError TestWorld::missing(FileId file) const {
  const lanyx_syntax::RootedPath& path = file.path();
  bool holds_package = false;
  if (const lanyx_syntax::PackageSpec* spec = path.package()) {
    for (const auto& [raw, entry] : entries_) {
      const lanyx_syntax::PackageSpec* other = FileId::from_raw(raw).path().package();
      if (other && *other == *spec) holds_package = true;
    }
  }
  return FileError::missing(path, holds_package);
}

FileId TestWorld::main() const {
  if (!main_) throw std::logic_error("the test world has no main file");
  return *main_;
}

// The lock covers both the counter and the cached parse, since jobs on several threads may ask for
// the same file. A registered error wins over the content, and the UTF-8 check runs only while no
// parsed source is cached.
FileResult<lanyx_syntax::Source> TestWorld::source(FileId file) const {
  std::lock_guard guard(lock_);
  // Counted before the lookup, so failed requests are included.
  ++source_requests_;
  const Entry* e = find(file);
  if (!e) return lanyx_base::fail(missing(file));
  if (e->error) return lanyx_base::fail(*e->error);
  if (!e->parsed) {
    if (!valid_utf8(e->bytes)) return lanyx_base::fail(FileError::invalid_utf8());
    const_cast<Entry*>(e)->parsed.emplace(file, e->bytes);
  }
  return *e->parsed;
}

// Serves the raw bytes of an entry without a UTF-8 check, also for one added as a source. Each
// call builds a new buffer.
FileResult<lanyx_library::foundations::Bytes> TestWorld::file(FileId file) const {
  const Entry* e = find(file);
  if (!e) return lanyx_base::fail(missing(file));
  if (e->error) return lanyx_base::fail(*e->error);
  const auto* p = reinterpret_cast<const uint8_t*>(e->bytes.data());
  return lanyx_library::foundations::Bytes::from(std::vector<uint8_t>(p, p + e->bytes.size()));
}

std::optional<lanyx_library::text::Font> TestWorld::font(size_t index) const {
  if (index >= fonts_.size()) return std::nullopt;
  return fonts_[index];
}

// The offset argument is ignored, so the date does not depend on the clock or time zone of the
// machine.
std::optional<lanyx_library::foundations::Datetime> TestWorld::today(
    std::optional<lanyx_library::foundations::Duration>) const {
  return today_;
}

}  // namespace lanyx_testing
