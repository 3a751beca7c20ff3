/*
 * Brings a file set back to its last committed state after an unclean end, and reads and writes
 * the start files that say where this begins. Recovery takes the start file with the highest
 * sequence, locks the log it names, and scans that log once for the last commit and the files and
 * flags committed up to it. It checks the identities on record before the first write, then reads
 * the log again to write the page images, clears update flags and syncs. Last, it removes the
 * start and log files or writes a clean start file into the other slot.
 */
#include "store/recovery.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "store/bytes.h"
#include "store/errors.h"
#include "store/format.h"
#include "store/io.h"
#include "store/log.h"
#include "store/status_log.h"

namespace gartling::store {
namespace {

constexpr uint8_t kStartMagic[4] = {'G', 'S', 'T', 'A'};
constexpr uint32_t kStartVersion = 2; // 1: flags without identities
// The flags follow these 48 bytes and an 8-byte checksum ends the file, so a start file without
// flags takes 56 bytes.
constexpr uint32_t kStartFixed = 48;
constexpr uint64_t kStartSeed = 0x5354415254u;
// Bounds what read_whole allocates for a damaged or foreign file; a larger one fails with -EFBIG,
// which recover reports as kErrRead.
constexpr uint32_t kStartMax = 1u << 20;

// The low half goes first: 0x100000002 is stored as 2 at p and 1 at p + 4.
void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t get64(const uint8_t* p) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return get32(p) | (uint64_t(get32(p + 4)) << 32);
}

std::string join(const std::string& dir, const std::string& name) {
    // An empty directory leaves the name relative to the current one, which is why the sync_dir
    // calls below pass "." then; back() also needs a string that is not empty.
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

int read_whole(const std::string& path, std::vector<uint8_t>* out) {
    const IoOps& ops = io();
    int fd = ops.open(ops.ctx, path.c_str(), kIoReadOnly);
    if (fd < 0) return fd;
    uint64_t size = 0;
    int r = ops.size(ops.ctx, fd, &size);
    if (r == 0 && size > kStartMax) r = -EFBIG;
    if (r == 0) {
        out->resize(static_cast<size_t>(size));
        size_t got = 0;
        r = io_read_full(ops, fd, out->data(), out->size(), 0, &got);
        if (r == 0) out->resize(got);
    }
    ops.close(ops.ctx, fd);
    return r;
}

// Checks length, magic, version, total and checksum before it trusts the flag count. *out is
// assigned at the very end, so a refused file leaves the caller's earlier result as it was.
bool decode_start(const std::vector<uint8_t>& b, StartInfo* out) {
    uint32_t version = b.size() >= 8 ? get32(b.data() + 4) : 0;
    if (b.size() < kStartFixed + 8 || std::memcmp(b.data(), kStartMagic, 4) != 0 ||
        (version != 1 && version != kStartVersion))
        return false;
    uint32_t total = get32(b.data() + 44);
    // The file may be longer than its total: a crash between the overwrite and the truncate in
    // start_write leaves the tail of the older content, which the checksum does not cover.
    if (total < kStartFixed + 8 || total > b.size()) return false;
    if (log_checksum(kStartSeed, b.data(), total - 8) != get64(b.data() + total - 8)) return false;
    StartInfo s;
    s.sequence = get64(b.data() + 8);
    s.log_number = get32(b.data() + 16);
    s.next_txn = get32(b.data() + 20);
    s.salt = get64(b.data() + 24);
    s.log_offset = get64(b.data() + 32);
    // The top bit of this word is the clean mark, the rest the count: 0x80000003 means clean with
    // three flags.
    uint32_t count = get32(b.data() + 40) & 0x7FFFFFFFu;
    s.clean = (get32(b.data() + 40) & 0x80000000u) != 0;
    size_t q = kStartFixed, end = total - 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (q + 6 > end) return false;
        StartFlag f;
        f.header_pos = get32(b.data() + q);
        uint16_t n = get16(b.data() + q + 4);
        q += 6;
        if (q + n > end) return false;
        f.path.assign(reinterpret_cast<const char*>(b.data() + q), n);
        q += n;
        // Version 1 entries end with the path, so has_identity stays false and replay clears their
        // flag without an identity check.
        if (version >= 2) {
            if (q + kIdentityBytes > end) return false;
            f.has_identity = true;
            f.identity = decode_identity(b.data() + q);
            q += kIdentityBytes;
        }
        s.flags.push_back(std::move(f));
    }
    // The entries must fill the space up to the checksum exactly; bytes left over mean that count
    // and contents disagree.
    if (q != end) return false;
    *out = std::move(s);
    return true;
}

// Owns one descriptor for each path and closes them when replay returns. Pass it by reference: a
// copy would close the same descriptors twice.
struct OpenFiles {
    std::map<uint32_t, std::string> paths; // log id -> path
    std::map<uint32_t, FileIdentity> identities; // log id -> identity (when the log has one)
    std::map<std::string, int> fds;
    ~OpenFiles() {
        for (auto& [p, fd] : fds)
            if (fd >= 0) io().close(io().ctx, fd);
    }
    // Opened for writing and locked against every other user for the whole recovery.
    int fd_of(const std::string& path) {
        // Failures are cached too, so a path that could not be opened or locked gives the same
        // negative result in each later phase.
        auto it = fds.find(path);
        if (it != fds.end()) return it->second;
        int fd = io().open(io().ctx, path.c_str(), kIoRead);
        if (fd >= 0 && io().lock) {
            int r = io().lock(io().ctx, fd, kIoLockExclusive);
            if (r < 0) {
                // Closed here because the map keeps the error in place of the descriptor, and the
                // destructor skips negative entries.
                io().close(io().ctx, fd);
                fd = r;
            }
        }
        fds[path] = fd;
        return fd;
    }
};

// The file at `path` must be the one the log or start file names: kErrLogForeign when it was
// replaced or removed, kErrInUse when another process has it open.
int verify_file(OpenFiles& files, const std::string& path, const FileIdentity* logged) {
    // This call also takes the lock, which is then held until replay returns, so the file checked
    // is the one written later.
    int fd = files.fd_of(path);
    int r = 0;
    if (fd == -EWOULDBLOCK) return kErrInUse;
    if (fd == -ENOENT) {
        r = kErrLogForeign;
    } else if (fd < 0) {
        return kErrCannotOpen;
    } else if (logged) {
        FileIdentity now;
        if (read_identity(io(), fd, &now) < 0) return kErrRead;
        if (!same_file(*logged, now)) r = kErrLogForeign;
    }
    if (r) status_log("Transaction log belongs to another file (replaced or removed): " + path, r);
    return r;
}

// Clears an update flag that logged changes set: the header must be one of ours.
int clear_flag(OpenFiles& files, const std::string& path, uint32_t hpos) {
    int fd = files.fd_of(path);
    if (fd < 0) return fd == -ENOENT ? 0 : fd; // (start files of earlier builds) stays removed
    uint8_t h[kHeaderSize];
    size_t got = 0;
    int r = io_read_full(io(), fd, h, sizeof h, hpos, &got);
    if (r < 0) return r;
    if (got < sizeof h) return 0;
    FileHeader fh = decode_header(h);
    if (fh.version != kHeaderVersion || fh.header_pos != hpos || fh.update_flag != kFlagUpdated)
        return 0;
    fh.update_flag = kFlagClean;
    fh.update_time = static_cast<uint32_t>(std::time(nullptr));
    // Counting up keeps the file acceptable to same_file, which wants a counter not below the
    // logged one, if recovery runs again.
    fh.sequence++;
    encode_header(fh, h);
    return io_write_full(io(), fd, h, sizeof h, hpos);
}

// Works in two passes because a page image may be written only when a commit follows it, and that
// is known only after the whole log has been scanned.
int replay(const std::string& dir, const StartInfo& info, RecoveryResult* res) {
    std::string lpath = join(dir, log_name(info.log_number));
    OpenFiles files;
    std::vector<std::pair<uint32_t, uint32_t>> flags; // committed (id, header position)
    // Zero means that no commit was found; pass 2 is then skipped.
    uint64_t last_commit_end = 0;
    res->next_txn = info.next_txn;
    LogReader rd;
    int r = log_reader_open(rd, lpath, info.salt, info.log_offset);
    bool have_log = r == 0;
    // A missing log is no error: the flags in the start file still have to be cleared.
    if (r < 0 && r != -ENOENT) return kErrRead;
    // Pass 1: the end of the last complete transaction; the files and flags it names.
    if (have_log) {
        LogRecord rec;
        // Names, identities and flags wait here until a commit record arrives; what is still
        // pending when the log ends is dropped.
        std::vector<std::pair<uint32_t, uint32_t>> pending_flags;
        std::map<uint32_t, std::string> pending_files;
        std::map<uint32_t, FileIdentity> pending_ids;
        while ((r = log_reader_next(rd, &rec)) == 1) {
            const uint8_t* p = rec.payload.data();
            size_t n = rec.payload.size();
            size_t name = n >= 6 ? get16(p + 4) : 0;
            // The length must match exactly: a 10-byte name gives a payload of 16 bytes without an
            // identity or 56 with one.
            if (rec.type == kLogFile && n >= 6 && (n == 6 + name || n == 6 + name + kIdentityBytes)) {
                pending_files[get32(p)] = std::string(reinterpret_cast<const char*>(p + 6), name);
                if (n > 6 + name) pending_ids[get32(p)] = decode_identity(p + 6 + name);
            } else if (rec.type == kLogFlag && n == 8) {
                pending_flags.emplace_back(get32(p), get32(p + 4));
            } else if (rec.type == kLogCommit && n == 8) {
                // The reader already stands behind the commit record, so this is the position
                // where the committed part ends.
                last_commit_end = rd.pos;
                for (auto& [id, path] : pending_files)
                    files.paths[id] = path;
                for (auto& [id, identity] : pending_ids)
                    files.identities[id] = identity;
                pending_ids.clear();
                flags.insert(flags.end(), pending_flags.begin(), pending_flags.end());
                pending_files.clear();
                pending_flags.clear();
                res->transactions++;
                uint32_t t = get32(p);
                // Keeps the highest number seen: starting from 5, commits of 5 and 7 give 8.
                if (t + 1 > res->next_txn) res->next_txn = t + 1;
            } else if (rec.type != kLogPage) {
                break; // a record this build does not write: the log ends here
            }
        }
        log_reader_close(rd);
        if (r < 0) return kErrRead;
    }
    // Every file named is the one logged, or nothing at all is written.
    for (auto& [id, path] : files.paths) {
        // Without a logged identity the file must still open and lock, but is not compared.
        auto it = files.identities.find(id);
        if ((r = verify_file(files, path, it == files.identities.end() ? nullptr : &it->second)))
            return r;
    }
    for (auto& f : info.flags)
        if (f.has_identity && (r = verify_file(files, f.path, &f.identity))) return r;
    // Pass 2: the page images, in log order, up to that end.
    if (have_log && last_commit_end) {
        if ((r = log_reader_open(rd, lpath, info.salt, info.log_offset)) < 0) return kErrRead;
        LogRecord rec;
        int err = 0;
        // The position is tested after the record is read, so it is that record's end: with the
        // last commit ending at 9000, a page record ending at 9200 stops the loop unwritten.
        while (!err && (r = log_reader_next(rd, &rec)) == 1 && rd.pos <= last_commit_end) {
            if (rec.type != kLogPage || rec.payload.size() < 16) continue;
            // The payload holds the file id, a 64-bit offset and the length, 16 bytes together,
            // then the image itself.
            const uint8_t* p = rec.payload.data();
            uint32_t id = get32(p);
            uint64_t off = get64(p + 4);
            uint32_t len = get32(p + 12);
            if (len != rec.payload.size() - 16) continue;
            auto it = files.paths.find(id);
            // A page whose file id was never committed with a path cannot be placed, so recovery
            // stops instead of skipping it.
            if (it == files.paths.end()) {
                err = kErrBadRecord;
                break;
            }
            int fd = files.fd_of(it->second);
            if (fd < 0) {
                err = kErrCannotOpen;
                break;
            }
            // Images are whole bytes at absolute offsets, so a later image of the same place wins
            // and a second replay writes the same content.
            if (io_write_full(io(), fd, p + 16, len, off) < 0) err = kErrWrite;
            res->pages++;
        }
        log_reader_close(rd);
        if (err) return err;
        if (r < 0) return kErrRead;
    }
    // Every file the log or the start file names is made durable, then its flags cleared.
    for (auto& [id, path] : files.paths)
        files.fd_of(path);
    // Runs after the page images, because an image can contain a header with its update flag still
    // set and would undo an earlier clearing.
    for (auto& [id, hpos] : flags) {
        auto it = files.paths.find(id);
        if (it != files.paths.end() && (r = clear_flag(files, it->second, hpos)) < 0)
            return kErrWrite;
    }
    for (auto& f : info.flags)
        if ((r = clear_flag(files, f.path, f.header_pos)) < 0) return kErrWrite;
    for (auto& [path, fd] : files.fds) {
        // A file that is gone can get this far when a version 1 start file names it; clear_flag
        // has accepted that.
        if (fd < 0) continue;
        res->files.push_back(path);
        if (io().sync(io().ctx, fd) < 0) return kErrSync;
    }
    return 0;
}

} // namespace

// The fields take 8 + 8 + 4 * 4 + 8 = 40 bytes, which must stay equal to kIdentityBytes. Bytes 28
// to 31 are zero and decode_identity skips them.
void encode_identity(const FileIdentity& id, uint8_t* o) {
    put64(o, id.device);
    put64(o + 8, id.inode);
    put32(o + 16, id.file_id);
    put32(o + 20, id.time_id);
    put32(o + 24, id.sequence);
    put32(o + 28, 0);
    put64(o + 32, id.size);
}

FileIdentity decode_identity(const uint8_t* in) {
    FileIdentity id;
    id.device = get64(in);
    id.inode = get64(in + 8);
    id.file_id = get32(in + 16);
    id.time_id = get32(in + 20);
    id.sequence = get32(in + 24);
    id.size = get64(in + 32);
    return id;
}

int read_identity(const IoOps& ops, int fd, FileIdentity* out) {
    FileIdentity id;
    // Where the platform layer has no identity call, device and inode stay 0.
    int r = ops.identity ? ops.identity(ops.ctx, fd, &id.device, &id.inode) : 0;
    if (r < 0) return r;
    if ((r = ops.size(ops.ctx, fd, &id.size)) < 0) return r;
    uint8_t h[kHeaderSize];
    size_t got = 0;
    if ((r = io_read_full(ops, fd, h, sizeof h, 0, &got)) < 0) return r;
    // A file shorter than a header is no error; its stamps and counter stay 0.
    if (got == sizeof h) {
        FileHeader fh = decode_header(h);
        id.file_id = fh.file_id;
        id.time_id = fh.time_id;
        id.sequence = fh.sequence;
    }
    *out = id;
    return 0;
}

// With counter 5 and size 4096 logged, the same stamps with 7 and 8192 match, while a counter of 4
// does not: that is an older state put back.
bool same_file(const FileIdentity& logged, const FileIdentity& now) {
    return logged.device == now.device && logged.inode == now.inode &&
           logged.file_id == now.file_id && logged.time_id == now.time_id &&
           now.sequence >= logged.sequence && now.size >= logged.size;
}

std::string start_name(int slot) {
    return slot ? "S0000001.FCS" : "S0000000.FCS";
}

// Builds the whole image in memory first, since the total and the checksum depend on all flags.
// The sequence picks the slot, so a caller raises it by one to spare the newest start file.
int start_write(const std::string& dir, const StartInfo& info) {
    std::vector<uint8_t> b(kStartFixed, 0);
    std::memcpy(b.data(), kStartMagic, 4);
    put32(b.data() + 4, kStartVersion);
    put64(b.data() + 8, info.sequence);
    put32(b.data() + 16, info.log_number);
    put32(b.data() + 20, info.next_txn);
    put64(b.data() + 24, info.salt);
    put64(b.data() + 32, info.log_offset);
    put32(b.data() + 40, static_cast<uint32_t>(info.flags.size()) | (info.clean ? 0x80000000u : 0));
    for (auto& f : info.flags) {
        size_t n = std::min<size_t>(f.path.size(), 0xFFFF);
        // An offset and not a pointer, because the resize may move the buffer.
        size_t at = b.size();
        b.resize(at + 6 + n + kIdentityBytes);
        put32(b.data() + at, f.header_pos);
        put16(b.data() + at + 4, static_cast<uint16_t>(n));
        std::memcpy(b.data() + at + 6, f.path.data(), n);
        encode_identity(f.identity, b.data() + at + 6 + n);
    }
    // The total counts the checksum and must be set before it is computed. One flag with a 10-byte
    // path gives 48 + 6 + 10 + 40 = 104 bytes, so 112 is stored and the checksum covers the first
    // 104.
    put32(b.data() + 44, static_cast<uint32_t>(b.size() + 8));
    uint64_t c = log_checksum(kStartSeed, b.data(), b.size());
    b.resize(b.size() + 8);
    put64(b.data() + b.size() - 8, c);

    const IoOps& ops = io();
    std::string path = join(dir, start_name(static_cast<int>(info.sequence & 1)));
    // A start file that does not exist yet is written under another name and renamed, so that
    // a start file either is whole or was overwritten in place while the other one is whole.
    bool exists = ops.exists(ops.ctx, path.c_str()) != 0;
    std::string target = exists ? path : path + ".NEW";
    // Clears away what an interrupted earlier attempt may have left under the temporary name.
    if (!exists) ops.unlink(ops.ctx, target.c_str());
    int fd = ops.open(ops.ctx, target.c_str(), exists ? kIoRead : kIoCreate);
    if (fd < 0) return fd;
    int r = io_write_full(ops, fd, b.data(), b.size(), 0);
    if (r == 0) r = ops.truncate(ops.ctx, fd, b.size());
    // The content must be on disk before the rename, or the final name could point to an
    // incomplete file after a crash.
    if (r == 0) r = ops.sync(ops.ctx, fd);
    ops.close(ops.ctx, fd);
    if (r == 0 && !exists) {
        r = ops.rename(ops.ctx, target.c_str(), path.c_str());
        if (r == 0) r = ops.sync_dir(ops.ctx, dir.empty() ? "." : dir.c_str());
    }
    return r;
}

int start_read(const std::string& dir, StartInfo* out) {
    bool any = false, found = false;
    for (int slot = 0; slot < 2; ++slot) {
        std::string path = join(dir, start_name(slot));
        if (!io().exists(io().ctx, path.c_str())) continue;
        any = true;
        std::vector<uint8_t> b;
        int r = read_whole(path, &b);
        // An unreadable slot ends the search even if the other is whole, since it may hold the
        // newer sequence.
        if (r < 0) return r;
        StartInfo s;
        if (decode_start(b, &s) && (!found || s.sequence > out->sequence)) {
            *out = std::move(s);
            found = true;
        }
    }
    if (found) return 1;
    return any ? -EBADMSG : 0;
}

int remove_own_files(const std::string& dir, uint32_t log_number) {
    const IoOps& ops = io();
    int first = 0;
    // Start files first: without them nothing is replayed, whatever the log still holds.
    for (const std::string& name : {start_name(0), start_name(1), log_name(log_number),
                                    start_name(0) + ".NEW", start_name(1) + ".NEW"}) {
        std::string path = join(dir, name);
        int r = ops.unlink(ops.ctx, path.c_str());
        // A file already absent counts as removed. Other failures do not stop the loop; the first
        // one is returned after the directory sync.
        if (r < 0 && r != -ENOENT && !first) first = r;
    }
    int r = ops.sync_dir(ops.ctx, dir.empty() ? "." : dir.c_str());
    return first ? first : r;
}

int recover(const std::string& dir, unsigned profile, RecoveryResult* result) {
    RecoveryResult local;
    RecoveryResult& res = result ? *result : local;
    res = RecoveryResult{};
    StartInfo info;
    int found = start_read(dir, &info);
    // Without start files the result keeps its defaults: ran is false and next_txn is 1.
    if (found == 0) return 0;
    if (found == 1 && info.clean) {
        res.next_txn = info.next_txn;
        return 0;
    }
    // The log stays locked while it is replayed: a process that still writes it holds the lock.
    std::string lpath = join(dir, log_name(info.log_number));
    int lock_fd = io().open(io().ctx, lpath.c_str(), kIoReadOnly);
    // Keeps the log's descriptor open across the cleanup below and closes it on every return.
    struct LockHeld {
        int fd;
        ~LockHeld() {
            if (fd >= 0) io().close(io().ctx, fd);
        }
    } held{lock_fd};
    if (lock_fd >= 0 && io().lock && io().lock(io().ctx, lock_fd, kIoLockExclusive) < 0) {
        res.error = kErrInUse;
        return kErrInUse;
    }
    res.ran = true;
    status_log("Beginning automatic recovery process");
    int r;
    if (found < 0) {
        // Start files that exist but none of which is whole: nothing can be trusted to replay.
        r = found == -EBADMSG ? kErrBadRecord : kErrRead;
    } else {
        r = replay(dir, info, &res);
    }
    if (r) {
        res.error = r;
        status_log("Automatic recovery terminated with error", r);
        return r;
    }
    if (profile & 0x200) {
        r = remove_own_files(dir, info.log_number);
    } else {
        StartInfo clean;
        // The next sequence selects the other slot: after 6 in S0000000.FCS, 7 goes to
        // S0000001.FCS. Until that is whole, the start file just used stays valid and a crash
        // leads to the same recovery again.
        clean.sequence = info.sequence + 1;
        clean.log_number = info.log_number;
        clean.next_txn = res.next_txn;
        clean.salt = new_salt();
        clean.log_offset = kLogHeaderSize;
        clean.clean = true;
        r = start_write(dir, clean);
    }
    if (r < 0) {
        res.error = kErrWrite;
        status_log("Automatic recovery terminated with error", kErrWrite);
        return kErrWrite;
    }
    status_log("Automatic recovery completed");
    return 0;
}

} // namespace gartling::store
