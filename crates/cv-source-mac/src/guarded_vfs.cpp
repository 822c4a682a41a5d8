#include "guarded_vfs.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>

namespace cv_source_mac {

namespace {

constexpr const char* kName = "corvane-guarded";

// A file opened through the layer; the real file follows it in the same
// allocation, which SQLite sizes by `szOsFile`.
struct GuardedFile {
  sqlite3_file base;
  sqlite3_file* real;
  // The database file's name (SQLite keeps it valid until the file closes),
  // to find its "-shm"; null for every other file.
  const char* db_name;
  bool shm_seen;
};

// The real file's place after the header, aligned for any of its members.
constexpr size_t kHeaderSize = (sizeof(GuardedFile) + 15) & ~size_t{15};

sqlite3_vfs* real_vfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }
GuardedFile* guarded(sqlite3_file* f) { return reinterpret_cast<GuardedFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return guarded(f)->real; }
const sqlite3_io_methods* methods(sqlite3_file* f) { return real(f)->pMethods; }

int g_close(sqlite3_file* f) { return methods(f)->xClose(real(f)); }
int g_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) { return methods(f)->xRead(real(f), buf, n, off); }
int g_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
  return methods(f)->xWrite(real(f), buf, n, off);
}
int g_truncate(sqlite3_file* f, sqlite3_int64 size) { return methods(f)->xTruncate(real(f), size); }
int g_sync(sqlite3_file* f, int flags) { return methods(f)->xSync(real(f), flags); }
int g_file_size(sqlite3_file* f, sqlite3_int64* size) { return methods(f)->xFileSize(real(f), size); }
int g_lock(sqlite3_file* f, int level) { return methods(f)->xLock(real(f), level); }
int g_unlock(sqlite3_file* f, int level) { return methods(f)->xUnlock(real(f), level); }
int g_check_reserved(sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(real(f), out); }
int g_file_control(sqlite3_file* f, int op, void* arg) { return methods(f)->xFileControl(real(f), op, arg); }
int g_sector_size(sqlite3_file* f) { return methods(f)->xSectorSize(real(f)); }
int g_device(sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(real(f)); }

int g_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  GuardedFile* g = guarded(f);
  if (methods(f)->iVersion < 2 || !methods(f)->xShmMap) return SQLITE_IOERR_SHMMAP;
  if (g->db_name && !g->shm_seen) {
    // A reader holds the database's shared lock from before it looks for the
    // log, and "-shm" is deleted only under an exclusive one: once seen, it
    // stays while this connection is open.
    std::string shm = std::string(g->db_name) + "-shm";
    struct stat st;
    if (::stat(shm.c_str(), &st) != 0) {
      *out = nullptr;
      return SQLITE_CANTOPEN;
    }
    g->shm_seen = true;
  }
  return methods(f)->xShmMap(real(f), region, size, extend, out);
}
int g_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return methods(f)->xShmLock(real(f), offset, n, flags);
}
void g_shm_barrier(sqlite3_file* f) { methods(f)->xShmBarrier(real(f)); }
int g_shm_unmap(sqlite3_file* f, int delete_flag) {
  // Never delete the shared index; only the writer that owns it may.
  (void)delete_flag;
  return methods(f)->xShmUnmap(real(f), 0);
}
int g_fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
  if (methods(f)->iVersion < 3 || !methods(f)->xFetch) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return methods(f)->xFetch(real(f), off, n, out);
}
int g_unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  if (methods(f)->iVersion < 3 || !methods(f)->xUnfetch) return SQLITE_OK;
  return methods(f)->xUnfetch(real(f), off, p);
}

const sqlite3_io_methods kMethods = {
    3,          g_close,       g_read,           g_write,        g_truncate,    g_sync,   g_file_size,
    g_lock,     g_unlock,      g_check_reserved, g_file_control, g_sector_size, g_device, g_shm_map,
    g_shm_lock, g_shm_barrier, g_shm_unmap,      g_fetch,        g_unfetch,
};

// The database, its journals and its log: the files that lie in the
// Messages folder.
constexpr int kFolderFiles =
    SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;

int g_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  GuardedFile* g = guarded(file);
  std::memset(g, 0, sizeof(GuardedFile));
  g->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeaderSize);
  if (flags & kFolderFiles) {
    flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_DELETEONCLOSE);
    flags |= SQLITE_OPEN_READONLY;
    if (flags & SQLITE_OPEN_MAIN_DB) g->db_name = name;
  }
  sqlite3_vfs* inner = real_vfs(vfs);
  int rc = inner->xOpen(inner, name, g->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (g->real->pMethods) g->real->pMethods->xClose(g->real);
    g->base.pMethods = nullptr;
    return rc;
  }
  g->base.pMethods = g->real->pMethods ? &kMethods : nullptr;
  return rc;
}

int g_delete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }
int g_access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  return real_vfs(vfs)->xAccess(real_vfs(vfs), name, flags, out);
}
int g_full_pathname(sqlite3_vfs* vfs, const char* name, int n, char* out) {
  return real_vfs(vfs)->xFullPathname(real_vfs(vfs), name, n, out);
}
void* g_dl_open(sqlite3_vfs* vfs, const char* name) { return real_vfs(vfs)->xDlOpen(real_vfs(vfs), name); }
void g_dl_error(sqlite3_vfs* vfs, int n, char* out) { real_vfs(vfs)->xDlError(real_vfs(vfs), n, out); }
void (*g_dl_sym(sqlite3_vfs* vfs, void* handle, const char* sym))(void) {
  return real_vfs(vfs)->xDlSym(real_vfs(vfs), handle, sym);
}
void g_dl_close(sqlite3_vfs* vfs, void* handle) { real_vfs(vfs)->xDlClose(real_vfs(vfs), handle); }
int g_randomness(sqlite3_vfs* vfs, int n, char* out) { return real_vfs(vfs)->xRandomness(real_vfs(vfs), n, out); }
int g_sleep(sqlite3_vfs* vfs, int micros) { return real_vfs(vfs)->xSleep(real_vfs(vfs), micros); }
int g_current_time(sqlite3_vfs* vfs, double* out) { return real_vfs(vfs)->xCurrentTime(real_vfs(vfs), out); }
int g_last_error(sqlite3_vfs* vfs, int n, char* out) { return real_vfs(vfs)->xGetLastError(real_vfs(vfs), n, out); }
int g_current_time64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  sqlite3_vfs* inner = real_vfs(vfs);
  if (inner->iVersion >= 2 && inner->xCurrentTimeInt64) return inner->xCurrentTimeInt64(inner, out);
  double days = 0;
  int rc = inner->xCurrentTime(inner, &days);
  *out = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

sqlite3_vfs make_vfs(sqlite3_vfs* inner) {
  sqlite3_vfs v{};
  v.iVersion = 2;
  v.szOsFile = static_cast<int>(kHeaderSize) + inner->szOsFile;
  v.mxPathname = inner->mxPathname;
  v.zName = kName;
  v.pAppData = inner;
  v.xOpen = g_open;
  v.xDelete = g_delete;
  v.xAccess = g_access;
  v.xFullPathname = g_full_pathname;
  v.xDlOpen = g_dl_open;
  v.xDlError = g_dl_error;
  v.xDlSym = g_dl_sym;
  v.xDlClose = g_dl_close;
  v.xRandomness = g_randomness;
  v.xSleep = g_sleep;
  v.xCurrentTime = g_current_time;
  v.xGetLastError = g_last_error;
  v.xCurrentTimeInt64 = g_current_time64;
  return v;
}

}  // namespace

const char* guarded_vfs_name() {
  static sqlite3_vfs vfs;
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_initialize();
    vfs = make_vfs(sqlite3_vfs_find(nullptr));
    sqlite3_vfs_register(&vfs, /*makeDflt=*/0);
  });
  return kName;
}

}  // namespace cv_source_mac
