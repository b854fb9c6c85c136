#pragma once
// A full disk for the database engine: becomes the default file system layer and passes everything
// to the real one, but while full() is set a write that would grow a main database file fails with
// SQLITE_FULL, as on a disk without free space. Journals still grow, so the engine gets as far as
// the COMMIT (or the last page of a restore) before it meets the full disk.
#include <atomic>
#include <sqlite3.h>

namespace fulldisk {

inline std::atomic<bool> &full() {
    static std::atomic<bool> flag{false};
    return flag;
}

struct File {
    sqlite3_file base;
    sqlite3_file *real; // the real layer's file, placed right after this struct
    bool mainDb;
};

inline sqlite3_vfs *&realVfs() {
    static sqlite3_vfs *vfs = nullptr;
    return vfs;
}

inline sqlite3_file *realOf(sqlite3_file *f) {
    return reinterpret_cast<File *>(f)->real;
}

inline int xClose(sqlite3_file *f) {
    return realOf(f)->pMethods->xClose(realOf(f));
}
inline int xRead(sqlite3_file *f, void *p, int n, sqlite3_int64 off) {
    return realOf(f)->pMethods->xRead(realOf(f), p, n, off);
}
inline int xWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 off) {
    sqlite3_file *r = realOf(f);
    if (full() && reinterpret_cast<File *>(f)->mainDb) {
        sqlite3_int64 size = 0;
        r->pMethods->xFileSize(r, &size);
        if (off + n > size)
            return SQLITE_FULL;
    }
    return r->pMethods->xWrite(r, p, n, off);
}
inline int xTruncate(sqlite3_file *f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
inline int xSync(sqlite3_file *f, int flags) {
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
inline int xFileSize(sqlite3_file *f, sqlite3_int64 *size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
inline int xLock(sqlite3_file *f, int l) {
    return realOf(f)->pMethods->xLock(realOf(f), l);
}
inline int xUnlock(sqlite3_file *f, int l) {
    return realOf(f)->pMethods->xUnlock(realOf(f), l);
}
inline int xCheckReservedLock(sqlite3_file *f, int *out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
inline int xFileControl(sqlite3_file *f, int op, void *arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
inline int xSectorSize(sqlite3_file *f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
inline int xDeviceCharacteristics(sqlite3_file *f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

inline const sqlite3_io_methods kMethods = {
    1,
    xClose,
    xRead,
    xWrite,
    xTruncate,
    xSync,
    xFileSize,
    xLock,
    xUnlock,
    xCheckReservedLock,
    xFileControl,
    xSectorSize,
    xDeviceCharacteristics,
    nullptr, // version 1: no shared memory and no memory mapping
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

inline int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags) {
    auto *file = reinterpret_cast<File *>(f);
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = realVfs()->xOpen(realVfs(), name, file->real, flags, outFlags);
    file->base.pMethods = rc == SQLITE_OK ? &kMethods : nullptr;
    return rc;
}

// Makes the full disk the engine's default layer; call before the first database is opened.
inline void install() {
    static sqlite3_vfs vfs = [] {
        realVfs() = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v = *realVfs();
        v.iVersion = 2; // without the system-call overrides of version 3
        v.zName = "fulldisk";
        v.szOsFile = static_cast<int>(sizeof(File)) + realVfs()->szOsFile;
        v.xOpen = xOpen;
        return v;
    }();
    sqlite3_vfs_register(&vfs, 1);
}

// Sets the disk full for the scope.
struct Full {
    Full() { full() = true; }
    ~Full() { full() = false; }
};

} // namespace fulldisk
