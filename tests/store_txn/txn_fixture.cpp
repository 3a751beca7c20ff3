/*
 * Builds a small database of two record sets, draws random transactions for it and compares what
 * the store returns with an in-memory model. random_transaction changes the model and lists the
 * operations, apply_op carries one of them out on the store, and differences then reads the set
 * back along its three indexes. PowerLossIo slips in between the store and the POSIX calls and
 * logs how to undo each change not yet synced, which power_loss plays back on the real files. It
 * must exist before the files are opened, as a descriptor opened without it has no log.
 */
#include "txn_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "store/check.h"

namespace txntest {

// Names take the form container!member, for example dir/gartling.dat!alpha.dat. The same
// definition serves create and open, so a change here applies to both.
st::FileSetDef member_def(const std::string& dir, int file_number, const std::string& member) {
    st::FileSetDef d;
    std::string host = dir + "/gartling.dat!";
    d.name = host + member;
    d.file_number = static_cast<int16_t>(file_number);
    d.record_length = kFixed;
    d.data_extension = 4096;
    d.data_mode = 0x36;
    d.index_extension = 4096;
    d.index_mode = 0x30;
    st::IndexDef serial;
    serial.file_name = host + member + "_s.idx";
    serial.key_length = 4;
    serial.segments = {{0, 4, st::kSegSerial}};
    st::IndexDef name;
    name.file_name = host + member + "_n.idx";
    name.key_length = 25;
    name.key_type = st::kKeyPad;
    name.empty_char = 32;
    name.segments = {{0, 25, st::kSegTextUpper}};
    st::IndexDef value;
    value.file_name = host + member + "_v.idx";
    value.key_length = 8;
    value.duplicates = true;
    value.segments = {{4, 4, st::kSegInteger}};
    // The order fixes the index numbers used elsewhere: for set 40 the serial index is 41, the
    // name index 42 and the value index 43.
    d.indexes = {serial, name, value};
    return d;
}

// The length is 12 + name + 1 + filler + 1, so "K17" with filler 12 gives 29 bytes.
// random_transaction and apply_op both count on this sum. The four serial bytes stay zero.
std::vector<uint8_t> make_record(uint32_t value, uint32_t tag, const std::string& name,
                                 size_t filler) {
    std::vector<uint8_t> r(kFixed, 0);
    for (int i = 0; i < 4; ++i) {
        // Low byte first, the order in which parse puts the value together again.
        r[4 + i] = uint8_t(value >> (8 * i));
        r[8 + i] = uint8_t(tag >> (8 * i));
    }
    r.insert(r.end(), name.begin(), name.end());
    r.push_back(0);
    r.insert(r.end(), filler, uint8_t('a' + filler % 26));
    r.push_back(0);
    return r;
}

// The container comes first because both sets are named inside it. The first error is returned and
// the remaining steps are skipped.
int Db::create() {
    int r = st::create_container(s, kContainer, container(), 4096, 0x232);
    if (r) return r;
    if ((r = st::create_set(s, member_def(dir, kSetA, "alpha.dat")))) return r;
    return st::create_set(s, member_def(dir, kSetB, "beta.dat"));
}

int Db::open() {
    int r = st::open_container(s, kContainer, container(), 0x232);
    if (r) return r;
    if ((r = st::open_set(s, member_def(dir, kSetA, "alpha.dat")))) return r;
    return st::open_set(s, member_def(dir, kSetB, "beta.dat"));
}

namespace {

bool parse(const std::vector<uint8_t>& rec, std::string* name, uint32_t* value) {
    // Needs the fixed part and at least the zero that ends the name, so the reads of bytes 4 to 7
    // stay within the record.
    if (rec.size() < kFixed + 1) return false;
    *value = rec[4] | (rec[5] << 8) | (rec[6] << 16) | (uint32_t(rec[7]) << 24);
    auto end = std::find(rec.begin() + kFixed, rec.end(), 0);
    if (end == rec.end()) return false;
    name->assign(rec.begin() + kFixed, end);
    return true;
}

// Follows one index from its first key to its end and returns the first mismatch as text, or an
// empty string. Each record has to be in the model with the same value and length, and may turn up
// once only.
std::string walk(st::Store& s, int set, int key, const std::map<std::string, Row>& rows) {
    std::set<std::string> seen;
    std::vector<uint8_t> buf(8192);
    uint32_t last_value = 0;
    int r;
    for (r = st::read_first(s, key); r == 0; r = st::read_next(s, key)) {
        size_t len = 0;
        if ((r = st::read_current(s, set, buf.data(), buf.size(), &len)))
            return "read_current " + std::to_string(r);
        std::vector<uint8_t> rec(buf.begin(), buf.begin() + len);
        std::string name;
        uint32_t value;
        if (!parse(rec, &name, &value)) return "unreadable record";
        auto it = rows.find(name);
        if (it == rows.end())
            return "record " + name + " should not exist (key " + std::to_string(key) + ")";
        if (!(it->second == Row{value, len}))
            return "record " + name + " has value " + std::to_string(value) + " length " +
                   std::to_string(len) + ", expected " + std::to_string(it->second.value) + "/" +
                   std::to_string(it->second.length);
        if (!seen.insert(name).second)
            return "record " + name + " twice along key " + std::to_string(key);
        // Only the third index sorts by value. Equal neighbours pass because that index allows
        // duplicates.
        if (key == set + 3 && value < last_value) return "value index out of order";
        last_value = value;
    }
    // Running out of records is the one proper end; another code means the walk broke off early.
    if (r != st::kErrNoRecord)
        return "walk along key " + std::to_string(key) + " ended with " + std::to_string(r);
    // The names seen are distinct and all in the model, so equal sizes already prove that none is
    // missing. The search only finds which one to report.
    if (seen.size() != rows.size()) {
        for (auto& [n, row] : rows)
            if (!seen.count(n)) return "record " + n + " missing along key " + std::to_string(key);
    }
    return "";
}

} // namespace

// The walks come first because they can name the record that differs, while the counts only give a
// number.
std::string differences(st::Store& s, int set, const std::map<std::string, Row>& rows) {
    for (int key = set + 1; key <= set + 3; ++key) {
        std::string d = walk(s, set, key, rows);
        if (!d.empty()) return "set " + std::to_string(set) + ": " + d;
    }
    uint32_t count = 0;
    // Asks for the key count separately, since it can be wrong even when the walk finds every
    // record. A failing call is reported like a wrong count.
    for (int key = set + 1; key <= set + 3; ++key) {
        if (st::count_keys(s, key, &count) != 0 || count != rows.size())
            return "set " + std::to_string(set) + ": key count of index " + std::to_string(key) +
                   " is " + std::to_string(count) + ", expected " + std::to_string(rows.size());
    }
    return "";
}

void expect_matches(st::Store& s, int set, const std::map<std::string, Row>& rows) {
    EXPECT_EQ(differences(s, set, rows), "");
}

std::vector<std::string> check_problems(const std::string& path) {
    st::CheckResult res;
    int r = st::check_file(path, &res);
    // A check that could not run counts as a problem itself, so comparing the result with an empty
    // list fails then too.
    if (r) return {"check_file failed: " + std::to_string(r)};
    return res.problems;
}

bool random_transaction(std::mt19937& rng, Model& model, std::vector<Op>* ops, int max_writes,
                        size_t max_rows) {
    // Operations work on a copy, so later ones see earlier ones and an abort leaves the model
    // untouched. The list in ops is filled in either case.
    Model work = model;
    ops->clear();
    // Gives 1 to max_writes operations; max_writes must be at least 1.
    int n = 1 + int(rng() % uint32_t(max_writes));
    for (int i = 0; i < n; ++i) {
        int set = rng() % 2 ? kSetA : kSetB;
        auto& rows = work[set];
        uint32_t pick = rng() % 10;
        // An empty set can only get an add. Otherwise picks 0 to 4 add, 5 to 7 rewrite and 8 to 9
        // delete.
        OpKind kind = rows.empty() || pick < 5 ? kOpAdd : pick < 8 ? kOpRewrite : kOpDelete;
        // max_rows must be at least 1, or an empty set would come to a delete with no row to
        // choose.
        if (kind == kOpAdd && rows.size() >= max_rows) kind = kOpDelete;
        Op op{set, kind, "", {}};
        if (kind == kOpAdd) {
            do {
                char b[16];
                // Eight characters, in upper case like the keys of the name index. Names are drawn
                // again while the set holds them, since that index is unique.
                std::snprintf(b, sizeof b, "R%07X", unsigned(rng() & 0xFFFFFFF));
                op.name = b;
            } while (rows.count(op.name));
        } else {
            auto it = rows.begin();
            std::advance(it, rng() % rows.size());
            op.name = it->first;
        }
        if (kind != kOpDelete) {
            size_t filler = rng() % 300;
            // Must equal the size make_record produces: an eight-character name with filler 100
            // gives 12 + 8 + 1 + 100 + 1 = 122.
            op.row = Row{uint32_t(rng() % 1000), kFixed + op.name.size() + 1 + filler + 1};
            rows[op.name] = op.row;
        } else {
            rows.erase(op.name);
        }
        ops->push_back(op);
    }
    // One transaction in ten aborts.
    bool commit = rng() % 10 != 0;
    if (commit) model = std::move(work);
    return commit;
}

int apply_op(st::Store& s, const Op& op) {
    // Reverses the length sum: 122 - 12 - 8 - 2 gives filler 100. A delete carries length 0, which
    // would wrap around if subtracted from.
    size_t filler = op.row.length ? op.row.length - kFixed - op.name.size() - 2 : 0;
    if (op.kind == kOpAdd) {
        auto rec = make_record(op.row.value, 0, op.name, filler);
        return st::add_record(s, op.set, rec.data(), rec.size());
    }
    // The search key has the full 25 bytes of the name index, padded with blanks; a longer name is
    // cut.
    std::vector<uint8_t> target(25, ' ');
    std::memcpy(target.data(), op.name.data(), std::min<size_t>(25, op.name.size()));
    // This search makes the record current, and the delete, read and rewrite below act on the
    // current record.
    int r = st::read_equal(s, op.set + 2, target.data());
    if (r) return r;
    if (op.kind == kOpDelete) return st::delete_current(s, op.set);
    std::vector<uint8_t> old(8192);
    size_t len = 0;
    if ((r = st::read_current(s, op.set, old.data(), old.size(), &len))) return r;
    // Tag 1 sets a rewritten record apart from an added one, which has 0, even if value and filler
    // come out the same.
    auto rec = make_record(op.row.value, 1, op.name, filler);
    std::memcpy(rec.data(), old.data(), 4); // keeps its serial number
    return st::rewrite_current(s, op.set, rec.data(), rec.size());
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

void put_bytes(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Returns from this function at once on failure, so the write does not run on a null file.
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size()) << path;
    std::fclose(f);
}

// Looks at the directory itself without going into subdirectories. An empty `only` takes every
// regular file, and one that cannot be opened is left out of the map.
std::map<std::string, std::vector<uint8_t>> snapshot_dir(const std::string& dir,
                                                         const std::string& only) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string name = e.path().filename();
        if (!only.empty() && name != only) continue;
        FILE* f = std::fopen(e.path().c_str(), "rb");
        if (!f) continue;
        std::vector<uint8_t> data;
        uint8_t b[65536];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, f)) > 0)
            data.insert(data.end(), b, b + n);
        std::fclose(f);
        out[name] = std::move(data);
    }
    return out;
}

// --- power loss ---------------------------------------------------------------------------------

namespace {

PowerLossIo* self(void* ctx) {
    return static_cast<PowerLossIo*>(ctx);
}

uint64_t size_of_fd(int fd) {
    struct stat sb;
    return ::fstat(fd, &sb) == 0 ? uint64_t(sb.st_size) : 0;
}

// Called before each change to the disk. With halt_at 3, three changes go through and the fourth
// is refused, as is everything after it that asks here; a negative halt_at never stops.
bool stop_here(PowerLossIo* p) {
    if (p->halted) return true;
    p->changes++;
    if (p->halt_at >= 0 && p->changes > p->halt_at) {
        p->halted = true;
        return true;
    }
    return false;
}

} // namespace

PowerLossIo::PowerLossIo() {
    // Starts from the POSIX operations, so those not replaced below keep working. Because ctx
    // points to this object, it must not be copied or moved while in use.
    ops = st::posix_io();
    ops.ctx = this;
    ops.open = [](void* ctx, const char* path, int flags) -> int {
        auto* p = self(ctx);
        if (p->halted) return -EIO;
        int fd = st::posix_io().open(nullptr, path, flags);
        if (fd < 0) return fd;
        FileLog log;
        // A file opened again takes back the log it had when closed, so its unsynced writes can
        // still be undone.
        auto c = p->closed.find(path);
        if (c != p->closed.end()) {
            log = std::move(c->second);
            p->closed.erase(c);
        } else {
            log.path = path;
            // What an existing file holds at its first open counts as durable, while a created one
            // starts with nothing durable.
            log.synced_size = (flags & st::kIoCreate) ? 0 : size_of_fd(fd);
        }
        if (flags & st::kIoCreate) p->created.push_back(path);
        p->open_files[fd] = std::move(log);
        return fd;
    };
    ops.close = [](void* ctx, int fd) -> int {
        // Closing does not make data durable, so the log moves to `closed` under the file's path.
        auto* p = self(ctx);
        auto it = p->open_files.find(fd);
        if (it != p->open_files.end()) {
            if (!it->second.undo.empty() || true)
                p->closed[it->second.path] = std::move(it->second);
            p->open_files.erase(it);
        }
        return st::posix_io().close(nullptr, fd);
    };
    ops.pwrite = [](void* ctx, int fd, const void* buf, size_t n, uint64_t off) -> ssize_t {
        auto* p = self(ctx);
        if (stop_here(p)) return -EIO;
        auto it = p->open_files.find(fd);
        if (it != p->open_files.end()) {
            Undo u{off, {}, n};
            uint64_t size = size_of_fd(fd);
            // Only bytes within the old size need saving. Writing 50 bytes at 80 into a file of
            // 100 saves 20; the growth is removed by cutting the file. The read must come before
            // the write, or it would save the new bytes.
            if (off < size) {
                u.old.resize(size_t(std::min<uint64_t>(n, size - off)));
                ssize_t got = ::pread(fd, u.old.data(), u.old.size(), off);
                u.old.resize(got > 0 ? size_t(got) : 0);
            }
            it->second.undo.push_back(std::move(u));
        }
        return st::posix_io().pwrite(nullptr, fd, buf, n, off);
    };
    ops.sync = [](void* ctx, int fd) -> int {
        auto* p = self(ctx);
        if (stop_here(p)) return -EIO;
        int r = st::posix_io().sync(nullptr, fd);
        auto it = p->open_files.find(fd);
        // Only a successful sync makes the writes durable; after a failed one they can still be
        // undone.
        if (r == 0 && it != p->open_files.end()) {
            it->second.undo.clear();
            it->second.synced_size = size_of_fd(fd);
        }
        return r;
    };
    ops.truncate = [](void* ctx, int fd, uint64_t size) -> int {
        auto* p = self(ctx);
        if (stop_here(p)) return -EIO;
        auto it = p->open_files.find(fd);
        uint64_t cur = size_of_fd(fd);
        if (it != p->open_files.end() && size < cur) {
            // The tail cut off is saved as if overwritten. Its new_len of 0 keeps power_loss from
            // tearing it. Growing needs no entry, since power_loss cuts back to the synced size.
            Undo u{size, std::vector<uint8_t>(size_t(cur - size)), 0};
            ssize_t got = ::pread(fd, u.old.data(), u.old.size(), size);
            u.old.resize(got > 0 ? size_t(got) : 0);
            it->second.undo.push_back(std::move(u));
        }
        return st::posix_io().truncate(nullptr, fd, size);
    };
    ops.unlink = [](void* ctx, const char* path) -> int {
        auto* p = self(ctx);
        if (stop_here(p)) return -EIO;
        p->closed.erase(path);
        p->created.erase(std::remove(p->created.begin(), p->created.end(), std::string(path)),
                         p->created.end());
        return st::posix_io().unlink(nullptr, path);
    };
    ops.rename = [](void* ctx, const char* from, const char* to) -> int {
        auto* p = self(ctx);
        if (stop_here(p)) return -EIO;
        // The list follows the new name, so that power_loss removes the file where it now is.
        for (auto& c : p->created)
            if (c == from) c = to;
        return st::posix_io().rename(nullptr, from, to);
    };
    ops.sync_dir = [](void* ctx, const char* dir) -> int {
        auto* p = self(ctx);
        if (stop_here(p)) return -EIO;
        int r = st::posix_io().sync_dir(nullptr, dir);
        if (r == 0) {
            std::string d = dir;
            // Syncing a directory makes the creation of its files durable. Directories are
            // compared as text, so both must be spelled the same way.
            p->created.erase(std::remove_if(p->created.begin(), p->created.end(),
                                            [&](const std::string& f) {
                                                char b[4096];
                                                return d == st::io_dir_of(f.c_str(), b, sizeof b);
                                            }),
                             p->created.end());
        }
        return r;
    };
    previous = st::set_io(&ops);
}

PowerLossIo::~PowerLossIo() {
    // Puts back the layer found at construction, so nested layers must go in reverse order.
    st::set_io(previous);
}

void PowerLossIo::power_loss(bool tear) {
    std::vector<FileLog*> logs;
    for (auto& [fd, l] : open_files)
        logs.push_back(&l);
    for (auto& [path, l] : closed)
        logs.push_back(&l);
    // The write torn is the last one of the file written last: take the last file with undo.
    FileLog* torn = nullptr;
    // Open files come first by descriptor, then closed ones by path, and the last in that order
    // with an undo entry is chosen.
    for (FileLog* l : logs)
        if (!l->undo.empty()) torn = l;
    for (FileLog* l : logs) {
        // Goes straight to the system calls, so it works after a halt and is not logged itself.
        int fd = ::open(l->path.c_str(), O_RDWR);
        if (fd < 0) continue;
        uint64_t keep_to = l->synced_size;
        // Newest first, so that where writes overlap, the oldest saved bytes end up in place.
        for (size_t i = l->undo.size(); i-- > 0;) {
            const Undo& u = l->undo[i];
            size_t from = 0;
            if (tear && l == torn && i + 1 == l->undo.size() && u.new_len > 1) {
                from = u.new_len / 2; // its first half reached the disk
                // Without this the surviving half could be cut off again: 100 bytes written at a
                // synced end of 4096 keep the file at 4146.
                keep_to = std::max<uint64_t>(keep_to, u.off + from);
            }
            // A write that ran past the old end may have saved fewer bytes than the half kept, and
            // then nothing is left to restore.
            if (from < u.old.size())
                (void)!::pwrite(fd, u.old.data() + from, u.old.size() - from, u.off + from);
        }
        (void)!::ftruncate(fd, off_t(keep_to));
        ::close(fd);
        // Emptied so that a second power loss does not undo the same writes again.
        l->undo.clear();
    }
    for (auto& f : created)
        ::unlink(f.c_str());
    created.clear();
    closed.clear();
}

} // namespace txntest
