// The world every engine test compiles against.
//
// Sources and data files live in memory, keyed by their rooted path; fonts
// are read once from the paths they are given (the Debian font packages that
// scripts/setup installs), never from the machine's font configuration. The
// date is fixed by the test, or absent. Sources are parsed on first request
// and kept, so equal calls give equal answers. Files are added before the
// world is used; afterwards it is only read, from any thread.
//
//   TestWorld world;
//   world.add_source("/main.lnx", "= Hello");
//   world.add_file("/data.json", R"({"a": 1})");
//   Engine engine = world.engine();   // an engine over this world
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lanyx_library/engine.hpp"
#include "lanyx_library/library.hpp"
#include "lanyx_library/world.hpp"
#include "lanyx_syntax/path.hpp"

namespace lanyx_testing {

class TestWorld final : public lanyx_library::World {
 public:
  // A world whose library is built over an empty routines table.
  TestWorld();
  explicit TestWorld(lanyx_library::Library library);
  ~TestWorld() override;

  // The id of a project path ("/main.lnx") or of a path in a package.
  static lanyx_syntax::FileId id(std::string_view path);
  static lanyx_syntax::FileId package_id(const lanyx_syntax::PackageSpec& spec, std::string_view path);

  // Adds a source (any bytes; invalid UTF-8 fails to load as a source). The
  // first source added is the main file unless `set_main` says otherwise.
  lanyx_syntax::FileId add_source(std::string_view path, std::string text);
  lanyx_syntax::FileId add_source(lanyx_syntax::FileId id, std::string text);
  lanyx_syntax::FileId add_file(std::string_view path, std::string bytes);
  lanyx_syntax::FileId add_file(lanyx_syntax::FileId id, std::string bytes);
  // Makes `id` fail to load with `error`.
  void add_error(lanyx_syntax::FileId id, lanyx_library::diag::FileError error);
  void set_main(lanyx_syntax::FileId id) { main_ = id; }
  // Reads a font file; its faces get the next indices of the book.
  void add_font_path(const std::string& path);
  void set_today(lanyx_library::foundations::Datetime date) { today_ = date; }

  // An engine over this world outside a compile: this world's library, the empty
  // introspector, no traced span, the world's own sink and the root route.
  lanyx_library::Engine engine();
  // The world's own sink, used by `engine()`.
  lanyx_library::Sink& sink() { return *sink_; }

  // How often `source` was asked, for tests of memoisation and tracing.
  size_t source_requests() const;

  const lanyx_utils::hash::LazyHash<lanyx_library::Library>& library() const override { return library_; }
  const lanyx_utils::hash::LazyHash<lanyx_library::text::FontBook>& book() const override { return book_; }
  lanyx_syntax::FileId main() const override;
  lanyx_library::diag::FileResult<lanyx_syntax::Source> source(lanyx_syntax::FileId id) const override;
  lanyx_library::diag::FileResult<lanyx_library::foundations::Bytes> file(lanyx_syntax::FileId id) const override;
  std::optional<lanyx_library::text::Font> font(size_t index) const override;
  std::optional<lanyx_library::foundations::Datetime> today(
      std::optional<lanyx_library::foundations::Duration> offset) const override;

 private:
  struct Entry {
    std::string bytes;
    std::optional<lanyx_library::diag::FileError> error;
    std::optional<lanyx_syntax::Source> parsed;  // filled on first request
  };
  const Entry* find(lanyx_syntax::FileId id) const;
  // The error for a file the world does not have.
  lanyx_library::diag::FileError missing(lanyx_syntax::FileId id) const;

  lanyx_utils::hash::LazyHash<lanyx_library::Library> library_;
  lanyx_utils::hash::LazyHash<lanyx_library::text::FontBook> book_;
  std::vector<lanyx_library::text::Font> fonts_;
  std::map<uint16_t, Entry> entries_;
  std::optional<lanyx_syntax::FileId> main_;
  std::optional<lanyx_library::foundations::Datetime> today_;
  std::unique_ptr<lanyx_library::Sink> sink_;
  lanyx_library::Traced traced_;
  mutable std::mutex lock_;
  mutable size_t source_requests_ = 0;
};

// The routines table of a test world: every slot empty.
const lanyx_library::Routines& empty_routines();

}  // namespace lanyx_testing
