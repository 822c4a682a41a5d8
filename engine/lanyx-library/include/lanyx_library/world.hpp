// The world: the engine's only view of its environment.
//
// Every source file, data file and font, the standard library and the current
// date reach the engine through a `World`. The engine declares the interface
// and never implements it: the application implements it (the transcript's
// world), and tests use the in-memory test world. Engine code calls a world
// only through its tracked form (`Tracked<World>` and the `world_*` functions
// below): each call is recorded with the 128-bit hash of its answer, and a
// memoised result is reused only while every recorded call answers alike.
//
// Obligations of an implementation: equal calls give equal answers for as
// long as memoised results live (a compile at least), and every operation may
// be called from several threads at once (page runs are laid out in
// parallel). Failures are answers: `source` and `file` give a `FileError`,
// `font` and `today` none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/bytes.hpp"
#include "lanyx_library/foundations/datetime.hpp"
#include "lanyx_library/text/font/book.hpp"
#include "lanyx_library/text/font/info.hpp"
#include "lanyx_syntax/file_id.hpp"
#include "lanyx_syntax/source.hpp"
#include "lanyx_syntax/span.hpp"
#include "lanyx_utils/hash.hpp"
#include "lanyx_utils/memo.hpp"

namespace lanyx_library {

struct Library;

class World {
 public:
  virtual ~World() = default;

  // The operations in the order of their recorded calls.
  virtual const lanyx_utils::hash::LazyHash<Library>& library() const = 0;
  virtual const lanyx_utils::hash::LazyHash<text::FontBook>& book() const = 0;
  virtual lanyx_syntax::FileId main() const = 0;
  virtual diag::FileResult<lanyx_syntax::Source> source(lanyx_syntax::FileId id) const = 0;
  virtual diag::FileResult<foundations::Bytes> file(lanyx_syntax::FileId id) const = 0;
  virtual std::optional<text::Font> font(size_t index) const = 0;
  // The date at an offset from UTC; none asks for the local offset.
  virtual std::optional<foundations::Datetime> today(std::optional<foundations::Duration> offset) const = 0;

  // One recorded call and its replay on another world.
  struct Call {
    enum class Op : uint8_t { Library, Book, Main, Source, File, Font, Today };
    Op op = Op::Library;
    uint16_t file = 0;                            // Source, File: the raw file id
    size_t index = 0;                             // Font
    std::optional<foundations::Duration> offset;  // Today

    static Call of(Op op, uint16_t file = 0, size_t index = 0, std::optional<foundations::Duration> offset = {}) {
      return Call{op, file, index, offset};
    }
    lanyx_utils::u128 replay(const World& w) const;
    template <class H>
    void hash_into(H& h) const {
      h.write_u64(uint64_t(op));
      switch (op) {
        case Op::Source: case Op::File: h.write_u16(file); break;
        case Op::Font: h.write_u64(index); break;
        case Op::Today:
          h.write_u64(offset ? 1 : 0);
          if (offset) {
            h.write_i64(offset->seconds);
            h.write_i32(offset->nanos);
          }
          break;
        default: break;
      }
    }
  };
};

using TrackedWorld = lanyx_utils::memo::Tracked<World>;

// The tracked surface: each performs the operation and records it.
const lanyx_utils::hash::LazyHash<Library>& world_library(const TrackedWorld& w);
const lanyx_utils::hash::LazyHash<text::FontBook>& world_book(const TrackedWorld& w);
lanyx_syntax::FileId world_main(const TrackedWorld& w);
diag::FileResult<lanyx_syntax::Source> world_source(const TrackedWorld& w, lanyx_syntax::FileId id);
diag::FileResult<foundations::Bytes> world_file(const TrackedWorld& w, lanyx_syntax::FileId id);
std::optional<text::Font> world_font(const TrackedWorld& w, size_t index);
std::optional<foundations::Datetime> world_today(const TrackedWorld& w, std::optional<foundations::Duration> offset);

// The byte range a span covers in its file, or none: detached spans and spans
// whose file cannot be read have none. Spans that carry their range resolve
// without asking the world; node spans ask `source` through the tracked world.
std::optional<lanyx_syntax::Range> range(const TrackedWorld& w, const lanyx_syntax::DiagSpan& span);

// Adds the trace point `make()`, at the call site `call`, to every error that
// surfaces outside the call's own text (another file, or outside the call's
// range); errors raised within the call's range stay as they are. Nothing
// changes when the call site has no range.
void trace(const TrackedWorld& w, diag::Diagnostics& errors, const std::function<diag::Tracepoint()>& make,
           lanyx_syntax::Span call);

template <class T>
diag::SourceResult<T> trace(const TrackedWorld& w, diag::SourceResult<T> result,
                            const std::function<diag::Tracepoint()>& make, lanyx_syntax::Span call) {
  if (!result) trace(w, result.error(), make, call);
  return result;
}

}  // namespace lanyx_library
