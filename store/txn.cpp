#include "store/txn.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "store/internal.h"
#include "store/log.h"
#include "store/recovery.h"
#include "store/status_log.h"
#include "store/txn_hooks.h"
#include "store/txn_internal.h"

namespace gartling::store {

struct FileSnapshot {
    FileHeader h;
    bool changed = false;
    bool header_dirty = false;
    uint64_t version = 0;
    bool has_current = false;
    uint32_t current = 0;
    std::vector<std::vector<uint8_t>> current_keys;
    uint32_t cursor_leaf = 0;
    int cursor_entry = -1;
    uint64_t cursor_version = 0;
};

struct TxnState {
    InitParams params;
    bool initialised = false;
    bool recovery_failed = false;
    std::string dir;     // absolute: status log
    std::string log_dir; // absolute: log and start files
    bool log_dir_fixed = false;
    LogWriter log;
    bool log_open = false;
    StartInfo start; // the start file last written
    struct Attached {
        uint32_t id = 0;
        std::string path; // absolute
        bool in_log = false;
        uint64_t since = 0; // the cache's stamp clock when it last began pinning
        FileIdentity identity; // on disk when the file was attached or last made durable
    };
    std::map<PhysFile*, Attached> phys;
    uint32_t next_file_id = 1;
    struct Flag {
        bool foreign = false; // set when opened: not ours to clear
        bool unsafe = false;  // being rebuilt
        bool in_log = false;
    };
    std::map<std::pair<PhysFile*, uint32_t>, Flag> flags;
    bool open = false;
    int mode = 0;
    uint32_t number = 0;
    uint32_t next_txn = 1;
    std::map<int, FileSnapshot> snapshot;
    // Records touched by the open transaction, (file << 32 | position): appended as they are
    // touched and sorted, without repeats, only when asked or when the list has doubled, so a
    // touch costs no allocation of its own.
    mutable std::vector<uint64_t> locks;
    mutable size_t locks_sorted = 0; // locks[0, locks_sorted) is sorted and without repeats
    std::vector<std::pair<int, uint32_t>> released; // record space freed by the open transaction
    int failed = 0;                                 // error that stopped the layer
    bool busy = false;             // inside a commit or checkpoint: hooks from below do nothing
    std::vector<PhysFile*> direct; // files written past the log (rebuild)
    TxnStats stats;

    TxnState() = default;
    TxnState(const TxnState&) = delete;
    TxnState& operator=(const TxnState&) = delete;
    ~TxnState() { // a store dropped without closing (as a process ends): its log lock goes too
        if (log_open) log_close(log);
    }
};

namespace {

constexpr uint32_t kTxnLimit = 1u << 30; // transaction numbers stay below 2^30 (marks)

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return path;
    std::string cwd = buf;
    if (path.empty() || path == ".") return cwd;
    if (path.rfind("./", 0) == 0) return cwd + "/" + path.substr(2);
    return cwd + "/" + path;
}

bool logged(const StoreFile& f) {
    return (f.h.mode & kModeLogged) || (f.h.perm_mode & kModeLogged);
}

TxnState* state(Store& s) {
    TxnState* t = s.txn.get();
    return t && t->initialised ? t : nullptr;
}

// `what`: the file whose write or sync failed (the log, or a data file).
int fail_layer(TxnState& t, int code, const std::string& what) {
    if (!t.failed) {
        t.failed = code;
        status_log("Write or sync of " + what + " failed; changes refused until restart", code);
    }
    return code;
}
int fail_log(TxnState& t, int code) {
    return fail_layer(t, code, t.log.path.empty() ? "the transaction log" : t.log.path);
}

std::string dir_of(const std::string& path) {
    char buf[PATH_MAX];
    return absolute(io_dir_of(path.c_str(), buf, sizeof buf));
}

// After the file was made durable: the state a later recovery must find at least.
void refresh_identity(PhysFile& p, TxnState::Attached& a) {
    FileIdentity id;
    if (read_identity(*p.cache.ops, p.cache.fd, &id) == 0) a.identity = id;
}

uint32_t take_txn_number(TxnState& t) {
    uint32_t n = t.next_txn++;
    if (t.next_txn >= kTxnLimit) t.next_txn = 1;
    return n;
}

std::vector<StartFlag> current_flags(Store& s, TxnState& t) {
    std::vector<StartFlag> out;
    for (auto& [n, f] : s.files) {
        if (!f->changed || !f->phys) continue;
        auto a = t.phys.find(f->phys.get());
        if (a == t.phys.end()) continue;
        auto fl = t.flags.find({f->phys.get(), f->hpos});
        if (fl != t.flags.end() && (fl->second.foreign || fl->second.unsafe)) continue;
        out.push_back({a->second.path, f->hpos, true, a->second.identity});
    }
    return out;
}

int write_start(Store& s, TxnState& t, bool clean) {
    StartInfo info;
    info.sequence = t.start.sequence + 1;
    info.log_number = t.log.number ? t.log.number : 1;
    info.next_txn = t.next_txn;
    info.salt = t.log.salt;
    info.log_offset = kLogHeaderSize;
    info.clean = clean;
    if (!clean) info.flags = current_flags(s, t);
    int r = start_write(t.log_dir, info);
    if (r < 0) return kErrSync;
    t.start = info;
    return 0;
}

int ensure_log(Store& s, TxnState& t) {
    if (t.log_open) return 0;
    std::string path = t.log_dir + "/" + log_name(1);
    int r = log_open(t.log, path, 1, new_salt());
    if (r == -EWOULDBLOCK) return kErrInUse;
    if (r < 0) return kErrCannotOpen;
    t.log_open = true;
    // The log's name must be durable before any commit relies on it.
    if (t.log.ops->sync(t.log.ops->ctx, t.log.fd) < 0 ||
        t.log.ops->sync_dir(t.log.ops->ctx, t.log_dir.c_str()) < 0)
        return fail_log(t, kErrSync);
    if ((r = write_start(s, t, false))) return fail_layer(t, r, "the start file");
    return 0;
}

struct PageSink {
    TxnState* t;
    uint32_t id;
    const PageCache* cache;
    uint64_t since;
    int error = 0;
};

// Logs the blocks of a pinned page that changed since pinning began: every write through the
// cache moves the stamps of the blocks it touches past the clock read then (cache.h). Blocks
// not logged hold what the file holds, so a torn write of the whole page cannot change them.
int add_page(void* user, uint64_t offset, const uint8_t* data, size_t length) {
    auto* sink = static_cast<PageSink*>(user);
    for (size_t b = 0; b < length;) {
        if (cache_stamp(*sink->cache, offset + b) <= sink->since) {
            b += kStampBlock;
            continue;
        }
        size_t e = b + kStampBlock;
        while (e < length && cache_stamp(*sink->cache, offset + e) > sink->since)
            e += kStampBlock;
        e = std::min(e, length);
        log_add_page(sink->t->log, sink->id, offset + b, data + b, e - b);
        b = e;
    }
    sink->t->stats.pages_logged++;
    if (sink->t->log.buf.size() >= (1u << 20)) { // bound the buffer of a large transaction
        int r = log_write(sink->t->log);
        if (r < 0) return sink->error = kErrWrite;
    }
    return 0;
}

int checkpoint_now(Store& s, TxnState& t);

// Commits every pinned page of every logged cache as transaction `number`.
int commit_pages(Store& s, TxnState& t, uint32_t number) {
    if (t.failed) return kErrLayerFailed;
    if (!t.direct.empty()) return 0; // committed once direct writing has ended
    t.busy = true;
    struct Busy {
        TxnState& t;
        ~Busy() { t.busy = false; }
    } busy{t};
    int r;
    for (auto& [n, f] : s.files)
        if (f->header_dirty && f->phys && t.phys.count(f->phys.get()) && (r = write_header(s, *f)))
            return r;
    size_t pinned = 0;
    for (auto& [p, a] : t.phys)
        pinned += cache_txn_page_count(p->cache);
    if (pinned == 0) return 0;
    if ((r = ensure_log(s, t))) return r;
    std::vector<PhysFile*> new_files;
    std::vector<StoreFile*> new_flags; // files whose update flag entered the log
    auto emit_file = [&](PhysFile* p, TxnState::Attached& a) {
        if (a.in_log) return;
        log_add_file(t.log, a.id, a.path, a.identity);
        a.in_log = true;
        new_files.push_back(p);
    };
    for (auto& [n, f] : s.files) {
        if (!f->changed || !f->phys) continue;
        auto a = t.phys.find(f->phys.get());
        if (a == t.phys.end()) continue;
        TxnState::Flag& fl = t.flags[{f->phys.get(), f->hpos}];
        if (fl.foreign || fl.unsafe || fl.in_log) continue;
        emit_file(a->first, a->second);
        log_add_flag(t.log, a->second.id, f->hpos);
        fl.in_log = true;
        new_flags.push_back(f.get());
    }
    for (auto& [p, a] : t.phys) {
        if (cache_txn_page_count(p->cache) == 0) continue;
        emit_file(p, a);
        PageSink sink{&t, a.id, &p->cache, a.since};
        r = cache_txn_pages(p->cache, add_page, &sink);
        if (r || sink.error) return fail_log(t, kErrWrite);
    }
    log_add_commit(t.log, number);
    r = log_commit(t.log);
    t.stats.log_syncs++;
    if (r < 0) return fail_log(t, r == -EIO || r == -ENOSPC ? kErrSync : kErrWrite);
    t.stats.commits++;
    t.stats.log_bytes = t.log.bytes;
    // Durable: the pages may now reach their files. They stay dirty in their caches and go
    // out with the next checkpoint (or when evicted): the log holds them until then, so that a
    // commit writes its log and nothing else.
    for (auto& [p, a] : t.phys) {
        cache_txn_keep(p->cache);
        a.since = p->cache.stamp_clock;
    }
    // Only the update flag of a file changed for the first time since the checkpoint goes to
    // the file at once, into the header the checkpoint left there: should the log be lost, the
    // file still shows that it was not closed, and its other bytes are that checkpoint's.
    for (StoreFile* f : new_flags) {
        PageCache& c = f->phys->cache;
        uint64_t at = uint64_t(f->hpos) + kHeaderFlagOffset;
        if (f->h.update_flag == kFlagClean || at >= c.disk_size) continue; // not in the file yet
        if (io_write_full(*c.ops, c.fd, &f->h.update_flag, 1, at) < 0) {
            fail_layer(t, kErrWrite, t.phys[f->phys.get()].path); // the log has it: it holds
            return 0;
        }
    }
    if (t.log.end >= t.params.checkpoint_bytes) checkpoint_now(s, t);
    return 0;
}

int checkpoint_now(Store& s, TxnState& t) {
    if (t.failed) return kErrLayerFailed;
    int r = commit_pages(s, t, take_txn_number(t));
    if (r) return r;
    t.busy = true;
    struct Busy {
        TxnState& t;
        ~Busy() { t.busy = false; }
    } busy{t};
    for (auto& [p, a] : t.phys) {
        if (cache_flush_runs(p->cache) < 0) return fail_layer(t, kErrWrite, a.path);
        t.stats.data_syncs++;
        if (p->cache.ops->sync(p->cache.ops->ctx, p->cache.fd) < 0)
            return fail_layer(t, kErrSync, a.path);
        refresh_identity(*p, a);
    }
    if (!t.log_open) return 0;
    uint64_t salt = new_salt();
    uint64_t old_salt = t.log.salt;
    t.log.salt = salt; // the start file names the new salt before any record uses it
    if ((r = write_start(s, t, false))) {
        t.log.salt = old_salt;
        return fail_layer(t, r, "the start file");
    }
    if (log_restart(t.log, salt) < 0) return fail_log(t, kErrWrite);
    for (auto& [p, a] : t.phys)
        a.in_log = false;
    for (auto& [k, f] : t.flags)
        f.in_log = false;
    t.stats.checkpoints++;
    return 0;
}

void take_snapshot(Store& s, TxnState& t) {
    t.snapshot.clear();
    for (auto& [n, f] : s.files) {
        if (!f->phys || !t.phys.count(f->phys.get())) continue;
        FileSnapshot& x = t.snapshot[n];
        x.h = f->h;
        x.changed = f->changed;
        x.header_dirty = f->header_dirty;
        x.version = f->version;
        x.has_current = f->has_current;
        x.current = f->current;
        x.current_keys = f->current_keys;
        x.cursor_leaf = f->cursor_leaf;
        x.cursor_entry = f->cursor_entry;
        x.cursor_version = f->cursor_version;
    }
}

bool header_differs(const FileHeader& a, const FileHeader& b) {
    uint8_t x[kHeaderSize], y[kHeaderSize];
    encode_header(a, x);
    encode_header(b, y);
    return std::memcmp(x, y, kHeaderSize) != 0;
}

void drop_transaction(Store& s, TxnState& t) {
    for (auto& [p, a] : t.phys) {
        cache_txn_discard(p->cache);
        // Pinning starts again at once: a flush here could fail and leave changes unpinned.
        cache_txn_keep(p->cache);
        a.since = p->cache.stamp_clock;
    }
    for (auto& [n, x] : t.snapshot) {
        StoreFile* f = file_of(s, n);
        if (!f) continue;
        uint64_t v = f->version;
        f->h = x.h;
        f->changed = x.changed;
        f->header_dirty = x.header_dirty;
        f->version = std::max(v, x.version) + 1; // cursors search again
        f->has_current = x.has_current;
        f->current = x.current;
        f->current_keys = x.current_keys;
        f->cursor_leaf = x.cursor_leaf;
        f->cursor_entry = x.cursor_entry;
        f->cursor_version = x.cursor_version;
        f->insert_leaf = 0; // the leaf may hold keys of the dropped transaction
    }
    t.snapshot.clear();
    t.locks.clear();
    t.locks_sorted = 0;
    t.released.clear();
    t.open = false;
    t.number = 0;
}

// Space the transaction released goes into the space indexes as part of its commit.
int enter_released(Store& s, TxnState& t) {
    std::vector<std::pair<int, uint32_t>> list;
    list.swap(t.released);
    for (auto& [n, pos] : list) {
        StoreFile* f = file_of(s, n);
        if (!f) continue; // closed inside the transaction: the space waits for a rebuild
        int r = enter_free_space(s, *f, pos);
        if (r) return r;
    }
    return finish_operation(s);
}

} // namespace

// --- hooks ------------------------------------------------------------------------------------

int txn_file_opened(Store& s, StoreFile& f) {
    TxnState* t = s.txn.get();
    // A file opened read-only never changes: nothing of it is logged.
    if (!t || !f.phys || !logged(f) || f.phys->cache.read_only) return 0;
    if (t->recovery_failed) return kErrRecoveryFailed;
    if (!t->initialised) return 0;
    // A flag found set at open is not ours: only a rebuild may clear it.
    bool foreign = f.h.update_flag != kFlagClean && !f.changed;
    t->flags[{f.phys.get(), f.hpos}] = TxnState::Flag{foreign, false, false};
    PhysFile* p = f.phys.get();
    if (t->phys.count(p)) return 0;
    TxnState::Attached a;
    a.id = t->next_file_id++;
    a.path = absolute(p->path);
    refresh_identity(*p, a);
    if (!p->cache.txn_open) {
        if (cache_txn_begin(p->cache) < 0) return kErrWrite;
        a.since = p->cache.stamp_clock;
    } // else pinning began before: every block changed since the open is logged
    t->phys[p] = a;
    return 0;
}

void txn_flag_cleared(Store& s, StoreFile& f) {
    TxnState* t = state(s);
    if (!t || !f.phys) return;
    auto it = t->flags.find({f.phys.get(), f.hpos});
    if (it != t->flags.end()) it->second.foreign = false;
}

int txn_files_available(Store& s, size_t count) {
    TxnState* t = state(s);
    if (!t) return 0;
    size_t open = 0;
    for (auto& [n, f] : s.files)
        open += n >= 0 ? 1 : 0;
    return open + count > size_t(t->params.files) ? kErrTooManyFiles : 0;
}

void txn_phys_closing(Store& s, PhysFile& p) {
    TxnState* t = state(s);
    if (!t) return;
    auto it = t->phys.find(&p);
    if (it == t->phys.end()) return;
    if (t->open) { // closing in the middle of a transaction loses it, as a crash would
        t->stats.aborts++;
        drop_transaction(s, *t);
    }
    bool ok = !t->failed && checkpoint_now(s, *t) == 0;
    cache_txn_release(p.cache);
    t->phys.erase(it);
    for (auto f = t->flags.begin(); f != t->flags.end();)
        f = f->first.first == &p ? t->flags.erase(f) : std::next(f);
    if (!t->phys.empty()) return;
    if (!ok) { // the log stays for the next start to recover; this process is done with it
        if (t->log_open) log_close(t->log);
        t->log_open = false;
        return;
    }
    // The last logged file closed cleanly: nothing is left to recover.
    if (t->params.user_profile & kProfileDeleteLogs) {
        uint32_t number = t->log.number ? t->log.number : 1;
        if (t->log_open) log_close(t->log);
        t->log_open = false;
        if (remove_own_files(t->log_dir, number) == 0) t->start = StartInfo{};
    } else if (t->log_open) {
        write_start(s, *t, true);
        // Kept, but not held: the next user of the database, in this process or another,
        // opens it again.
        log_close(t->log);
        t->log_open = false;
    }
}

int txn_flushed(Store& s) {
    TxnState* t = state(s);
    if (!t || t->open || t->busy) return 0;
    int r = commit_pages(s, *t, take_txn_number(*t));
    if (r) return r;
    // A flush puts the committed pages into their files (the commits themselves leave them to
    // the checkpoint).
    for (auto& [p, a] : t->phys)
        if (cache_flush_runs(p->cache) < 0) return fail_layer(*t, kErrWrite, a.path);
    return 0;
}

namespace {
uint64_t lock_key(int data_file, uint32_t position) {
    return uint64_t(uint32_t(data_file)) << 32 | position;
}
void sort_locks(const TxnState& t) {
    if (t.locks_sorted == t.locks.size()) return;
    std::sort(t.locks.begin(), t.locks.end());
    t.locks.erase(std::unique(t.locks.begin(), t.locks.end()), t.locks.end());
    t.locks_sorted = t.locks.size();
}
} // namespace

void txn_record_touched(Store& s, int data_file, uint32_t position) {
    TxnState* t = state(s);
    if (!t || !t->open || !position) return;
    // A transaction touching the same few records again and again stays small.
    if (t->locks.size() >= 64 && t->locks.size() >= 2 * t->locks_sorted) sort_locks(*t);
    t->locks.push_back(lock_key(data_file, position));
}

bool txn_defer_release(Store& s, StoreFile& f, uint32_t position) {
    TxnState* t = state(s);
    if (!t || !t->open || !logged(f)) return false;
    t->released.push_back({f.number, position});
    return true;
}

int txn_commit_pending(Store& s) {
    TxnState* t = state(s);
    if (!t || t->open) return 0;
    return commit_pages(s, *t, take_txn_number(*t));
}

size_t txn_pinned_pages(Store& s) {
    TxnState* t = state(s);
    size_t n = 0;
    if (t)
        for (auto& [p, a] : t->phys)
            n += cache_txn_page_count(p->cache);
    return n;
}

void txn_set_unsafe(Store& s, StoreFile& f, bool unsafe) {
    TxnState* t = state(s);
    if (!t || !f.phys) return;
    t->flags[{f.phys.get(), f.hpos}].unsafe = unsafe;
}

int txn_direct_begin(Store& s, const std::vector<PhysFile*>& files) {
    TxnState* t = state(s);
    if (!t) return 0; // nothing pins without the transaction layer
    if (t->open) return kErrInTransaction;
    if (!t->direct.empty()) return kErrInTransaction;
    int r = checkpoint_now(s, *t);
    if (r) return r;
    for (PhysFile* p : files) {
        if (!t->phys.count(p) || !p->cache.txn_open) continue;
        if (std::find(t->direct.begin(), t->direct.end(), p) != t->direct.end()) continue;
        cache_txn_release(p->cache);
        t->direct.push_back(p);
    }
    return 0;
}

int txn_direct_end(Store& s) {
    TxnState* t = state(s);
    if (!t) return 0;
    std::vector<PhysFile*> files;
    files.swap(t->direct);
    int first = 0;
    for (PhysFile* p : files) {
        int r = 0;
        if (cache_flush_runs(p->cache) < 0) r = fail_layer(*t, kErrWrite, p->path);
        t->stats.data_syncs++;
        if (!r && p->cache.ops->sync(p->cache.ops->ctx, p->cache.fd) < 0)
            r = fail_layer(*t, kErrSync, p->path);
        if (cache_txn_begin(p->cache) < 0 && !r) r = fail_layer(*t, kErrWrite, p->path);
        auto a = t->phys.find(p);
        if (a != t->phys.end()) {
            a->second.since = p->cache.stamp_clock;
            refresh_identity(*p, a->second);
        }
        if (!first) first = r;
    }
    return first;
}

// Recovers t.log_dir and takes over what its start files say. 0 or the recovery's error.
int recover_log_dir(TxnState& t) {
    RecoveryResult res;
    int r = recover(t.log_dir, t.params.user_profile, &res);
    if (r) return r == kErrInUse || r == kErrLogForeign ? r : kErrRecoveryFailed;
    t.stats.recovered_transactions += res.transactions;
    t.start = StartInfo{};
    if (res.next_txn > t.next_txn) t.next_txn = res.next_txn;
    StartInfo kept;
    if (start_read(t.log_dir, &kept) == 1) { // clean files kept from an earlier run
        t.start = kept;
        if (kept.next_txn > t.next_txn) t.next_txn = kept.next_txn;
    }
    return 0;
}

int txn_phys_opening(Store& s, const std::string& path) {
    TxnState* t = state(s);
    if (!t || t->log_dir_fixed) return 0;
    // The log stays where it is while any logged file uses it.
    if (!t->phys.empty() || t->open || !t->direct.empty()) return 0;
    std::string dir = dir_of(path);
    if (t->log_open) { // not in use by any file: nothing of it is left to commit
        log_close(t->log);
        t->log_open = false;
    }
    t->log = LogWriter{};
    t->log_dir = dir;
    return recover_log_dir(*t);
}

// --- public -----------------------------------------------------------------------------------

int initialise(Store& s, const InitParams& params) {
    if (s.txn && s.txn->initialised) return kErrAlreadyInit;
    if (params.node_sectors * 128 != int(kPageSize) || params.files < 1 ||
        params.index_buffers < 1 || params.data_buffers < 1)
        return kErrArgument;
    auto t = std::make_shared<TxnState>();
    t->params = params;
    t->dir = absolute(params.dir.empty() ? "." : params.dir);
    while (t->dir.size() > 1 && t->dir.back() == '/')
        t->dir.pop_back();
    own_files_dir(t->dir);
    s.structure_log = [](void*, const std::string& file, const std::string& message, int code) {
        status_log(file + ": " + message, code);
    };
    s.structure_log_user = nullptr;
    int r;
    if (!params.log_dir.empty()) {
        t->log_dir_fixed = true;
        t->log_dir = absolute(params.log_dir);
        while (t->log_dir.size() > 1 && t->log_dir.back() == '/')
            t->log_dir.pop_back();
        if ((r = recover_log_dir(*t))) {
            t->recovery_failed = true;
            s.txn = t;
            return r;
        }
    }
    t->initialised = true;
    s.txn = t;
    for (auto& [n, f] : s.files)
        if ((r = txn_file_opened(s, *f))) return r;
    return 0;
}

bool initialised(const Store& s) {
    return s.txn && s.txn->initialised;
}

int begin_transaction(Store& s, int mode) {
    TxnState* t = state(s);
    if (!t) return fail(s, 0, kErrNotInitialised);
    if (t->open || !t->direct.empty()) return fail(s, 0, kErrInTransaction);
    if (t->failed) return fail(s, 0, kErrLayerFailed);
    int r = commit_pages(s, *t, take_txn_number(*t));
    if (r) return fail(s, 0, r);
    take_snapshot(s, *t);
    t->open = true;
    t->mode = mode;
    t->number = take_txn_number(*t);
    return 0;
}

int commit_transaction(Store& s, int mode) {
    TxnState* t = state(s);
    if (!t) return fail(s, 0, kErrNotInitialised);
    if (!t->open) return fail(s, 0, kErrNoTransaction);
    int r = t->failed ? kErrLayerFailed : enter_released(s, *t);
    if (r) {
        drop_transaction(s, *t);
        return fail(s, 0, r);
    }
    for (auto& [n, x] : t->snapshot) {
        StoreFile* f = file_of(s, n);
        if (!f || (f->version == x.version && !header_differs(f->h, x.h))) continue;
        f->h.txn_high = t->number;
        f->header_dirty = true;
    }
    r = commit_pages(s, *t, t->number);
    if (r) {
        // Nothing of it reached a data file; what the log holds decides at the next start.
        drop_transaction(s, *t);
        return fail(s, 0, r);
    }
    t->snapshot.clear();
    t->locks.clear();
    t->locks_sorted = 0;
    t->released.clear();
    t->open = false;
    t->number = 0;
    return 0;
}

int abort_transaction(Store& s) {
    TxnState* t = state(s);
    if (!t) return fail(s, 0, kErrNotInitialised);
    if (!t->open) return fail(s, 0, kErrNoTransaction);
    drop_transaction(s, *t);
    t->stats.aborts++;
    return 0;
}

bool in_transaction(const Store& s) {
    return s.txn && s.txn->initialised && s.txn->open;
}
uint32_t transaction_number(const Store& s) {
    return in_transaction(s) ? s.txn->number : 0;
}

bool record_locked(const Store& s, int data_file, uint32_t position) {
    if (!in_transaction(s)) return false;
    sort_locks(*s.txn);
    return std::binary_search(s.txn->locks.begin(), s.txn->locks.end(),
                              lock_key(data_file, position));
}
size_t locks_held(const Store& s) {
    if (!in_transaction(s)) return 0;
    sort_locks(*s.txn);
    return s.txn->locks.size();
}

int checkpoint(Store& s) {
    TxnState* t = state(s);
    if (!t) return kErrNotInitialised;
    if (t->open) return kErrInTransaction;
    return checkpoint_now(s, *t);
}

int shutdown(Store& s) {
    return close_all(s);
}

TxnStats txn_stats(const Store& s) {
    TxnStats st = s.txn ? s.txn->stats : TxnStats{};
    return st;
}

} // namespace gartling::store
