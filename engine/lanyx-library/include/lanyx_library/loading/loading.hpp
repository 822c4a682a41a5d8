// Data sources and the loading of their bytes through the world.
//
// A data source is a path as the script wrote it (resolved against the file
// the argument stands in) or bytes the script already holds. Loading reads a
// path only through the tracked world's `file`, so memoised callers record
// the read; bytes are passed on without a copy. Decoding errors are placed
// with the loaded data: into the file when it came from one, at the argument
// otherwise.
#pragma once

#include <optional>
#include <variant>

#include "lanyx_library/diag.hpp"
#include "lanyx_library/foundations/cast.hpp"
#include "lanyx_library/foundations/path.hpp"
#include "lanyx_library/foundations/value.hpp"
#include "lanyx_library/loading/codecs.hpp"
#include "lanyx_library/world.hpp"

namespace lanyx_library::foundations::scope {
class Scope;
}

namespace lanyx_library::loading {

using foundations::Bytes;
using foundations::PathOrStr;
using foundations::Value;
using lanyx_syntax::Span;

struct DataSource {
  std::variant<PathOrStr, Bytes> v;

  bool is_path() const { return v.index() == 0; }
  const PathOrStr& path() const { return std::get<0>(v); }
  const Bytes& bytes() const { return std::get<1>(v); }

  Value into_value() const;
  // "Path(...)" or "Bytes(...)".
  std::string debug() const;

  // The variant index, then the path or the bytes' content hash.
  template <class H>
  void hash_into(H& h) const {
    h.write_u64(v.index());
    if (is_path())
      path().hash_into(h);
    else
      h.write_u128(bytes().data ? bytes().data->digest() : 0);
  }
};

// What was loaded: the file it came from (none for bytes), the span of the
// argument that named it, and the bytes.
struct Loaded {
  std::optional<lanyx_syntax::FileId> file;
  Span span;
  Bytes data;

  diag::LoadedData view() const { return {span, file, data.view()}; }
};

// Loads one source: bytes as they are, a path resolved and read through the
// world. The error is at `source.span`.
diag::SourceResult<Loaded> load(const lanyx_syntax::Spanned<DataSource>& source, const TrackedWorld& world);

// A decoding error placed with its data: text formats into the file, binary
// ones at the argument.
diag::Diagnostics placed(const Loaded& loaded, LoadError e, bool binary);

// Binds `read`, `csv`, `json`, `toml`, `yaml`, `cbor` and `xml`.
void define(foundations::scope::Scope& global);

}  // namespace lanyx_library::loading

namespace lanyx_library::foundations {
LANYX_DECLARE_CAST(loading::DataSource);
}  // namespace lanyx_library::foundations
