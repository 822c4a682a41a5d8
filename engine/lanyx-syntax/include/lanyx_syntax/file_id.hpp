// File ids: a 16-bit number interned once per distinct rooted path.
//
// One process-wide table behind a read-write lock hands out ids 1, 2, 3, ...
// in first-interning order; ids and their paths are never freed, so the
// reference `FileId::get` returns stays valid until the process ends. Any
// thread may intern or look up. The table holds 65,535 paths: interning one
// more distinct path is an error value ("out of file ids") for the caller to
// report, never an abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "lanyx_base/result.hpp"

namespace lanyx_syntax {

struct RootedPath;

class FileId {
 public:
  // The id of `path` in the process-wide table, interning it if it is new.
  static lanyx_base::Result<FileId> make(const RootedPath& path);
  // The path of an id handed out by `make`.
  static const RootedPath& get(FileId id);
  // Rebuilds an id from the raw number a span stores (must not be 0).
  static FileId from_raw(uint16_t raw) { return FileId(raw); }
  uint16_t raw() const { return raw_; }
  const RootedPath& path() const { return get(*this); }
  // The debug text of its rooted path.
  std::string debug() const;

  friend bool operator==(const FileId&, const FileId&) = default;
  friend auto operator<=>(const FileId&, const FileId&) = default;
  template <typename H>
  void hash_into(H& h) const {
    h.write_u16(raw_);
  }

 private:
  explicit FileId(uint16_t raw) : raw_(raw) {}
  uint16_t raw_;
};

// The interning table itself; the process-wide one has a capacity of 65,535.
// Separate instances exist only so the table-full path can be exercised.
class FileInterner {
 public:
  static constexpr size_t kMaxIds = 65535;
  explicit FileInterner(size_t capacity = kMaxIds);
  ~FileInterner();
  FileInterner(const FileInterner&) = delete;
  FileInterner& operator=(const FileInterner&) = delete;

  lanyx_base::Result<FileId> intern(const RootedPath& path);
  const RootedPath& get(FileId id) const;
  size_t size() const;

  static FileInterner& global();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lanyx_syntax

template <>
struct std::hash<lanyx_syntax::FileId> {
  size_t operator()(const lanyx_syntax::FileId& id) const noexcept { return id.raw(); }
};
