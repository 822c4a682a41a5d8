#include "lanyx_syntax/file_id.hpp"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "lanyx_syntax/path.hpp"

namespace lanyx_syntax {
namespace {

// FNV-1a over the root kind, the package fields and the path text: fast and
// good enough for a table of at most 65,535 entries.
struct PathFnv {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  }
  void write_str(std::string_view s) { bytes(s.data(), s.size()); bytes("\xff", 1); }
  void write_u16(uint16_t v) { bytes(&v, 2); }
  void write_u32(uint32_t v) { bytes(&v, 4); }
  void write_u64(uint64_t v) { bytes(&v, 8); }
};

struct PathPtrHash {
  size_t operator()(const RootedPath* p) const {
    PathFnv f;
    p->hash_into(f);
    return size_t(f.h);
  }
};
struct PathPtrEq {
  bool operator()(const RootedPath* a, const RootedPath* b) const { return *a == *b; }
};

}  // namespace

struct FileInterner::Impl {
  size_t capacity;
  mutable std::shared_mutex lock;
  std::deque<RootedPath> paths;  // entry n-1 is the path of id n; never moves
  std::unordered_map<const RootedPath*, uint16_t, PathPtrHash, PathPtrEq> ids;
};

FileInterner::FileInterner(size_t capacity) : impl_(std::make_unique<Impl>()) {
  impl_->capacity = capacity < kMaxIds ? capacity : kMaxIds;
}
FileInterner::~FileInterner() = default;

lanyx_base::Result<FileId> FileInterner::intern(const RootedPath& path) {
  // Write lock for the lookup as well: two threads interning the same new
  // path must get the same id.
  std::unique_lock guard(impl_->lock);
  if (auto it = impl_->ids.find(&path); it != impl_->ids.end()) return FileId::from_raw(it->second);
  if (impl_->paths.size() >= impl_->capacity) return lanyx_base::fail("out of file ids");
  impl_->paths.push_back(path);
  auto raw = uint16_t(impl_->paths.size());
  impl_->ids.emplace(&impl_->paths.back(), raw);
  return FileId::from_raw(raw);
}

const RootedPath& FileInterner::get(FileId id) const {
  std::shared_lock guard(impl_->lock);
  if (id.raw() == 0 || id.raw() > impl_->paths.size())
    throw std::logic_error("file id was never handed out");
  return impl_->paths[id.raw() - 1];
}

size_t FileInterner::size() const {
  std::shared_lock guard(impl_->lock);
  return impl_->paths.size();
}

FileInterner& FileInterner::global() {
  // Never destroyed: paths obtained from ids stay valid through exit.
  static FileInterner* table = new FileInterner();
  return *table;
}

lanyx_base::Result<FileId> FileId::make(const RootedPath& path) {
  return FileInterner::global().intern(path);
}

const RootedPath& FileId::get(FileId id) { return FileInterner::global().get(id); }

std::string FileId::debug() const { return get(*this).debug(); }

}  // namespace lanyx_syntax
