// A file layer for SQLite connections on the live Messages database that
// can only read what is already there.
//
// Even a read-only connection asks SQLite's file layer to create the "-wal"
// file when the database is in write-ahead-log mode, to create "-shm" when it
// maps the shared index, and to delete an empty "-wal" or journal it finds.
// Between a look at the folder and the open, Messages may close and take its
// "-wal" and "-shm" with it, so a look alone cannot keep those files from
// being made again. Through this layer the database, its journals and its
// "-wal" are opened read-only and never created, nothing is deleted, and the
// shared index is mapped only when its file is already there; any of these
// then fails the read instead, and the caller looks again. SQLite's own
// temporary files (kept outside the Messages folder) pass unchanged.
#pragma once

namespace cv_source_mac {

// The name under which the layer is registered with SQLite (once, on first
// use), for the "vfs" parameter of a "file:" URI.
const char* guarded_vfs_name();

}  // namespace cv_source_mac
