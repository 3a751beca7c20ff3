// The store's only door to the operating system. Every byte the store reads or writes, every
// sync, truncate, rename and unlink, goes through the table of functions installed here, so that
// tests can inject failures and simulate a power loss that drops every unsynced write.
//
// Calls return 0 (or a byte count) on success and -errno on failure; they never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace gartling::store {

enum IoOpenFlags : int {
    kIoRead = 0,     // open an existing file for reading and writing
    kIoCreate = 1,   // create; fail with -EEXIST when it exists
    kIoReadOnly = 2, // open an existing file read-only
};

struct IoOps {
    void* ctx;
    int (*open)(void* ctx, const char* path, int flags); // file descriptor or -errno
    int (*close)(void* ctx, int fd);
    ssize_t (*pread)(void* ctx, int fd, void* buf, size_t n, uint64_t off);
    ssize_t (*pwrite)(void* ctx, int fd, const void* buf, size_t n, uint64_t off);
    int (*sync)(void* ctx, int fd); // data durable (fdatasync)
    int (*truncate)(void* ctx, int fd, uint64_t size);
    int (*size)(void* ctx, int fd, uint64_t* size);
    int (*unlink)(void* ctx, const char* path);
    int (*rename)(void* ctx, const char* from, const char* to);
    int (*sync_dir)(void* ctx, const char* dir); // make created/renamed names durable
    int (*exists)(void* ctx, const char* path);  // 1 exists, 0 not
    // Advisory lock of the open file description, never waiting: 0, or -EWOULDBLOCK when
    // another description (another process, or another open in this one) holds a conflicting
    // lock. Closing the descriptor releases it.
    int (*lock)(void* ctx, int fd, int how);
    int (*identity)(void* ctx, int fd, uint64_t* device, uint64_t* inode);
};

enum IoLock : int { kIoLockShared = 1, kIoLockExclusive = 2 };

// The plain POSIX implementation.
const IoOps& posix_io();

// The table in use; files opened after a swap use the new one. Tests restore the old pointer.
const IoOps& io();
const IoOps* set_io(const IoOps* ops); // returns the previous table; nullptr restores POSIX

// Whole-buffer helpers over io(): loop over short transfers. A read past the end of the file
// fills the rest with zeros and reports how many bytes came from the file.
int io_read_full(const IoOps& ops, int fd, void* buf, size_t n, uint64_t off, size_t* got);
int io_write_full(const IoOps& ops, int fd, const void* buf, size_t n, uint64_t off);

// Directory part of a path ("." when there is none), for sync_dir after creating a file.
const char* io_dir_of(const char* path, char* out, size_t out_size);

} // namespace gartling::store
