/*
 * Wraps the POSIX file calls so that errors come back as negative errno values, and gathers them
 * in a table reached through one process-wide pointer. The whole-buffer helpers loop over whatever
 * table the caller passes, so an open file can stay with the table it was opened through after a
 * swap. The pointer is a plain variable, so set_io must not run while another thread calls io().
 */
#include "store/io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gartling::store {
namespace {

int px_open(void*, const char* path, int flags) {
    int f = O_CLOEXEC;
    // O_EXCL makes creation fail when the path exists, so creating never takes over a file.
    // kIoRead is 0 and is what remains when neither bit is set.
    if (flags & kIoCreate)
        f |= O_RDWR | O_CREAT | O_EXCL;
    else if (flags & kIoReadOnly)
        f |= O_RDONLY;
    else
        f |= O_RDWR;
    int fd;
    do {
        fd = ::open(path, f, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
}

// Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
// one just given to another thread.
int px_close(void*, int fd) {
    return ::close(fd) < 0 ? -errno : 0;
}

ssize_t px_pread(void*, int fd, void* buf, size_t n, uint64_t off) {
    ssize_t r;
    do {
        r = ::pread(fd, buf, n, static_cast<off_t>(off));
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : r;
}

ssize_t px_pwrite(void*, int fd, const void* buf, size_t n, uint64_t off) {
    ssize_t r;
    do {
        r = ::pwrite(fd, buf, n, static_cast<off_t>(off));
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : r;
}

int px_sync(void*, int fd) {
    return ::fdatasync(fd) < 0 ? -errno : 0;
}

int px_truncate(void*, int fd, uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) < 0 ? -errno : 0;
}

int px_size(void*, int fd, uint64_t* size) {
    struct stat st;
    if (::fstat(fd, &st) < 0) return -errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
}

int px_unlink(void*, const char* path) {
    return ::unlink(path) < 0 ? -errno : 0;
}

int px_rename(void*, const char* from, const char* to) {
    return ::rename(from, to) < 0 ? -errno : 0;
}

int px_sync_dir(void*, const char* dir) {
    int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    // The error is taken before close, which may overwrite errno.
    int r = ::fsync(fd) < 0 ? -errno : 0;
    ::close(fd);
    return r;
}

int px_exists(void*, const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 ? 1 : 0;
}

int px_lock(void*, int fd, int how) {
    int r;
    do {
        r = ::flock(fd, (how == kIoLockExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return 0;
    return errno == EAGAIN ? -EWOULDBLOCK : -errno;
}

int px_identity(void*, int fd, uint64_t* device, uint64_t* inode) {
    struct stat st;
    if (::fstat(fd, &st) < 0) return -errno;
    *device = static_cast<uint64_t>(st.st_dev);
    *inode = static_cast<uint64_t>(st.st_ino);
    return 0;
}

// The entries are positional: functions of one type, such as px_close and px_sync, would still
// compile in each other's place.
const IoOps kPosix = {nullptr,     px_open,   px_close,  px_pread,    px_pwrite,
                      px_sync,     px_truncate, px_size, px_unlink,   px_rename,
                      px_sync_dir, px_exists, px_lock,   px_identity};
const IoOps* g_current = &kPosix;

} // namespace

const IoOps& posix_io() {
    return kPosix;
}
const IoOps& io() {
    return *g_current;
}

const IoOps* set_io(const IoOps* ops) {
    const IoOps* old = g_current;
    g_current = ops ? ops : &kPosix;
    return old;
}

int io_read_full(const IoOps& ops, int fd, void* buf, size_t n, uint64_t off, size_t* got) {
    auto* p = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ops.pread(ops.ctx, fd, p + done, n - done, off + done);
        if (r < 0) return static_cast<int>(r);
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    // With 200 bytes left in the file and n = 512, the first pread gives 200 and the next 0; the
    // last 312 bytes become zeros and got is 200.
    if (done < n) std::memset(p + done, 0, n - done);
    if (got) *got = done;
    return 0;
}

int io_write_full(const IoOps& ops, int fd, const void* buf, size_t n, uint64_t off) {
    auto* p = static_cast<const uint8_t*>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t r = ops.pwrite(ops.ctx, fd, p + done, n - done, off + done);
        if (r < 0) return static_cast<int>(r);
        // A write of 0 bytes makes no progress and would repeat forever, so it becomes an error.
        if (r == 0) return -EIO;
        done += static_cast<size_t>(r);
    }
    return 0;
}

const char* io_dir_of(const char* path, char* out, size_t out_size) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::snprintf(out, out_size, ".");
    } else if (slash == path) {
        std::snprintf(out, out_size, "/");
    } else {
        size_t n = static_cast<size_t>(slash - path);
        // A longer directory is cut to fit with its terminator, so out_size must be at least 1.
        if (n >= out_size) n = out_size - 1;
        std::memcpy(out, path, n);
        out[n] = 0;
    }
    return out;
}

} // namespace gartling::store
