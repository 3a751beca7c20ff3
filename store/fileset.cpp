// Containers, members and file sets: creation from a definition, the open checks in their
// order, closing with the clean-close header.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "store/bytes.h"
#include "store/check.h"
#include "store/status_log.h"
#include "store/txn.h"
#include "store/txn_internal.h"
#include "store/internal.h"
#include "store/txn_hooks.h"

namespace gartling::store {

Store::Store() = default;
// The result of close_all is dropped here, so a caller that has to know whether the closing writes
// succeeded calls close_all itself first; the destructor then has nothing left to close.
Store::~Store() {
    close_all(*this);
}

namespace {

// The clock is cut to 32 bits because the header keeps its time fields (time_id, update_time) as
// 32-bit seconds.
uint32_t now() {
    return static_cast<uint32_t>(std::time(nullptr));
}

// One PhysFile per path is shared through s.phys, so a container, its directory and its members
// work on the same cache and descriptor. A second open of the same path gets the existing object
// and its `flags` are not looked at: the first open decides between reading and writing.
int open_phys(Store& s, const std::string& path, int flags, std::shared_ptr<PhysFile>* out) {
    auto it = s.phys.find(path);
    if (it != s.phys.end()) {
        *out = it->second;
        return 0;
    }
    // A read-only store refuses creation outright and lowers other opens to kIoReadOnly. The
    // lowered value also picks the shared lock further down, so it has to be settled before the
    // lock is taken.
    if (s.read_only && (flags & kIoCreate)) return kErrReadOnly;
    if (s.read_only) flags = kIoReadOnly;
    int r = txn_phys_opening(s, path);
    if (r) return r;
    auto p = std::make_shared<PhysFile>();
    p->path = path;
    p->cache.capacity = s.cache_pages;
    r = cache_open(p->cache, path, flags);
    if (r == -EEXIST) return kErrExists;
    if (r < 0) return kErrCannotOpen;
    // One user at a time: writers exclusively, readers beside other readers only.
    const IoOps& ops = *p->cache.ops;
    // The lock is skipped when the I/O layer offers none or when s.lock_held says the store is
    // already covered. On failure only the cache needs closing, since the PhysFile is not in the
    // map yet; -EWOULDBLOCK means another user holds the lock and is reported as kErrInUse.
    if (ops.lock && !s.lock_held) {
        r = ops.lock(ops.ctx, p->cache.fd, flags == kIoReadOnly ? kIoLockShared : kIoLockExclusive);
        if (r < 0) {
            cache_close(p->cache);
            return r == -EWOULDBLOCK ? kErrInUse : kErrCannotOpen;
        }
    }
    // Entered only after the open and the lock have both succeeded, so a failed attempt leaves no
    // entry that a later open would take for a working file.
    s.phys[path] = p;
    *out = p;
    return 0;
}

// Closes the physical file when its last StoreFile is gone, judged by the reference count. Callers
// must let go of the StoreFile's own reference first and pass a separate copy. With host and
// directory open, closing the directory counts three (map, copy, host) and the file stays open;
// closing the host then counts two and it is closed.
void drop_phys(Store& s, const std::shared_ptr<PhysFile>& p, int* first_error) {
    if (!p) return;
    if (p.use_count() <= 2) { // the map and the caller
        txn_phys_closing(s, *p);
        int r = cache_close(p->cache);
        // An error the caller already holds is kept, so a failed header write is not hidden by a
        // later failure of the cache.
        if (r < 0 && first_error && !*first_error) *first_error = kErrWrite;
        s.phys.erase(p->path);
    }
}

// The counter starts from the low 24 bits of the clock and is raised before it is returned: a seed
// of 0x123456 gives 0x123457 first, then 0x123458. Within one Store the ids therefore run on
// consecutively.
uint32_t new_file_id(Store& s) {
    if (s.next_file_id == 0) s.next_file_id = now() & 0x00FFFFFFu;
    return ++s.next_file_id;
}

// Directory keys have one fixed length, so short names are filled with blanks. A longer name would
// be cut and could then match another member, which is why lookup_member and create_file test the
// length before they come here.
std::string padded_name(const std::string& name) {
    std::string k = name.substr(0, kMemberNameLength);
    k.resize(kMemberNameLength, ' ');
    return k;
}

} // namespace

// The order of the tests decides which code is reported when several things are wrong.
// open_container depends on it: kErrNotClosed means that the tests above it passed but the tree
// tests below it have not run, so it calls again with kModeIgnoreFlag to get those too.
int check_header(const FileHeader& h, bool member, bool as_variable, uint16_t mode) {
    if (h.file_type > 2 || h.super_kind > 6 || (h.extra_members && h.file_type != kTypeIndex))
        return kErrBadFileKind;
    if (h.node_size > kPageSize) return kErrNodeSize;
    if (as_variable && h.file_type == kTypeFixed) return kErrFixedAsVariable;
    if (h.super_kind == kSuperHost && h.node_size != kPageSize) return kErrHostNodeSize;
    if (h.super_kind != kNotSuper && h.name_length > kMemberNameLength) return kErrNameLength;
    if (h.version != kHeaderVersion) return kErrHeaderVersion;
    if (h.key_length >= 256) return kErrKeyLength;
    // Tested ahead of the general flag test, so kModeIgnoreFlag does not let a compacted file
    // through.
    if (h.update_flag == kFlagCompacted) return kErrMustRebuild;
    if (h.extra_members > 31 || h.member_in_index != 0) return kErrMembers;
    if (h.key_type & 0x03) return kErrKeyType;
    if (h.update_flag != kFlagClean && !(mode & kModeIgnoreFlag)) return kErrNotClosed;
    // What the tree code relies on, beyond the numbered checks.
    bool has_tree = h.file_type == kTypeIndex || h.file_type == kTypeVariable;
    if (has_tree) {
        // A variable-length file carries a space index in its own header, and that tree has
        // 12-byte keys as set by fill_space_index_fields; any other key length means the header is
        // not of this kind.
        uint16_t kl = h.file_type == kTypeVariable ? 12 : h.key_length;
        if (h.file_type == kTypeVariable && h.key_length != 12) return kErrBadFileKind;
        // These bounds keep node arithmetic inside the node. With duplicates the key includes four
        // extra bytes, so its length must exceed 4. A leaf must hold at least one key and an
        // interior node one key with its 4-byte pointer. The leaf sum is taken in 32 bits, as
        // three 16-bit values could wrap.
        if (kl == 0 || (h.duplicates && kl <= 4) || h.node_size < 64 ||
            h.interior_capacity > h.node_size - kNodeHeaderSize ||
            uint32_t(h.leaf_capacity) + kl + kNodeHeaderSize > h.node_size ||
            h.leaf_capacity < kl || h.interior_capacity < kl + 4 || h.mark_capacity < 2)
            return kErrBadNode;
        if (h.file_type == kTypeVariable && h.key_type != 0) return kErrKeyType;
    }
    // logical_end is the offset of the last byte in use, so one full page gives kPageSize - 1.
    // Members skip this test; open_file checks their header position against the host's end
    // instead.
    if (!member && h.logical_end < kPageSize - 1) return kErrTruncated;
    return 0;
}

namespace {

// The mode must be set in `h` before this call, because its logged bit decides how much of a leaf
// is kept free for marks. The other fields describe a tree with 12-byte duplicate keys, matching
// what check_header demands when the file is opened.
void fill_space_index_fields(FileHeader& h, uint16_t node_size) {
    Capacities c;
    index_capacities(node_size, 12, 0, true, (h.mode & kModeLogged) != 0, &c);
    h.key_length = 12;
    h.duplicates = 1;
    h.delete_kind = 2;
    h.leaf_capacity = c.leaf;
    h.interior_capacity = c.interior;
    h.mark_capacity = c.marks;
}

// Stops at the first failure, so headers of files later in the map are not attempted in that call.
int write_all_headers(Store& s) {
    for (auto& [n, f] : s.files) {
        if (f->header_dirty) {
            int r = write_header(s, *f);
            if (r) return r;
        }
    }
    return 0;
}

// A directory record for a new member: name field and header; returns the header position.
int new_directory_record(Store& s, StoreFile& host, const std::string& member_name,
                         uint32_t* header_pos) {
    uint32_t pos, serial;
    // The payload of two header sizes starts with the name field, and the member's header follows
    // it directly. Only the name is written here; the caller writes the header at the returned
    // position once it is filled in.
    int r = take_record_space(s, host, kSuperRecordHeader + 2 * kHeaderSize, 2 * kHeaderSize, &pos,
                              &serial);
    if (r) return r;
    // An empty name stands for the directory's own record and is stored as zero bytes, not blanks,
    // so it differs from a padded member name.
    std::string name =
        member_name.empty() ? std::string(kMemberNameLength, '\0') : padded_name(member_name);
    if ((r = raw_write(host, pos + kSuperRecordHeader, name.data(), kMemberNameLength))) return r;
    *header_pos = pos + kSuperRecordHeader + kMemberNameLength;
    return 0;
}

// The directory's number is derived from the host's, so no separate link is needed: host 5 has its
// directory under -1005. create_container, open_container and close_set use the same formula and
// have to change together with this one.
StoreFile* directory_of(Store& s, StoreFile& host) {
    return file_of(s, -host.number - 1000); // kept under a number callers never use
}

// The value found under the padded name is the file position of the member's header. A missing
// name comes back as kErrCannotOpen, which create_file reads as "the name is free"; changing that
// code would break creation.
int lookup_member(Store& s, StoreFile& host, const std::string& member, uint32_t* hpos) {
    StoreFile* dir = directory_of(s, host);
    if (!dir) return kErrHostNotOpen;
    if (member.size() > kMemberNameLength) return kErrNameLength;
    Tree t = index_tree(s, *dir);
    std::string key = padded_name(member);
    std::vector<uint8_t> found;
    int r = tree_find(t, kFindEqual, reinterpret_cast<const uint8_t*>(key.data()), &found, hpos);
    if (r == kErrNoRecord) return kErrCannotOpen;
    return r;
}

// The path is compared as plain text, so the part before '!' in a member name has to be spelled
// exactly as the container's path was when it was opened.
StoreFile* host_by_path(Store& s, const std::string& path) {
    for (auto& [n, f] : s.files)
        if (f->kind == FileKind::Host && f->name == path) return f.get();
    return nullptr;
}

// Closes a single number without touching related files; close_set brings in the indexes and
// members. The entry is removed even when a write fails, and the first error is returned.
int close_file(Store& s, int number) {
    auto it = s.files.find(number);
    if (it == s.files.end()) return kErrNotOpen;
    StoreFile& f = *it->second;
    int r = 0;
    // A changed file gets its time stamp and the clean flag, which is what lets the next open pass
    // check_header. If only the header is dirty it is written with its flag as it stands.
    // Read-only files are left alone.
    if (f.changed && !f.phys->cache.read_only) {
        f.h.update_time = now();
        f.h.update_flag = kFlagClean;
        r = write_header(s, f);
    } else if (f.header_dirty && !f.phys->cache.read_only) {
        r = write_header(s, f);
    }
    // The copy must be taken before the erase, which destroys the StoreFile and its reference;
    // drop_phys then counts only the map, this copy and other open files.
    auto phys = f.phys;
    s.files.erase(it);
    drop_phys(s, phys, &r);
    return r;
}

// Creates one member or stand-alone file with the header prepared in `h`.
int create_file(Store& s, int number, const std::string& full, FileKind kind, FileHeader h,
                StoreFile** out) {
    auto f = std::make_unique<StoreFile>();
    f->number = number;
    f->name = full;
    f->kind = kind;
    // A '!' separates container and member: "stock.dat!orders" gives host path "stock.dat" and
    // member "orders". The first '!' counts, and a name without one is a file of its own.
    size_t bang = full.find('!');
    int r;
    if (bang != std::string::npos) {
        std::string host_path = full.substr(0, bang), member = full.substr(bang + 1);
        StoreFile* host = host_by_path(s, host_path);
        if (!host) return kErrHostNotOpen;
        if (member.empty() || member.size() > kMemberNameLength) return kErrNameLength;
        uint32_t existing;
        r = lookup_member(s, *host, member, &existing);
        // Success of the lookup is the failure case here. kErrCannotOpen means the name is unused
        // and creation goes on; other codes are real errors from the directory tree.
        if (r == 0) return kErrExists;
        if (r != kErrCannotOpen) return r;
        f->phys = host->phys;
        f->in_super = true;
        f->host = host->number;
        uint32_t hpos;
        if ((r = new_directory_record(s, *host, member, &hpos))) return r;
        // The raised chain value becomes the new member's number. create_container leaves the
        // chain at 1, which is the directory's own number, so the first member gets 2 and the next
        // 3.
        host->h.member_chain++;
        host->header_dirty = true;
        h.super_kind = kSuperMember;
        h.super_member = host->h.member_chain;
        h.header_pos = hpos;
        h.name_length = kMemberNameLength;
        h.node_size = kSuperNodeSize;
        f->hpos = hpos;
        // The directory entry maps the padded name to the header position, so it can be inserted
        // only after new_directory_record has supplied that position.
        StoreFile* dir = directory_of(s, *host);
        Tree t = index_tree(s, *dir);
        std::string key = padded_name(member);
        if ((r = mark_changed(s, *dir))) return r;
        if ((r = tree_insert(t, reinterpret_cast<const uint8_t*>(key.data()), hpos))) return r;
    } else {
        if (io().exists(io().ctx, full.c_str())) return kErrExists;
        if ((r = open_phys(s, full, kIoCreate, &f->phys))) return r;
        h.super_kind = kNotSuper;
        h.node_size = kPlainNodeSize;
        h.name_length = 255;
        // The new file consists of one zeroed page, and its last byte is at kPageSize - 1. The
        // page is written before the header, which goes to position 0 below and would otherwise be
        // overwritten with zeros.
        h.phys_end = h.logical_end = kPageSize - 1;
        f->hpos = 0;
        std::vector<uint8_t> block(kPageSize, 0);
        if ((r = raw_write(*f, 0, block.data(), block.size()))) return r;
    }
    h.version = kHeaderVersion;
    h.file_id = new_file_id(s);
    h.time_id = now();
    h.perm_mode = permanent_mode(h.mode);
    f->h = h;
    // Data and plain files need the space index fields, and these depend on the node size chosen
    // in the branches above. An index file is left out because create_set has already worked out
    // its capacities from its own key.
    if (kind != FileKind::Index) fill_space_index_fields(f->h, f->h.node_size);
    if ((r = write_header(s, *f))) return r;
    *out = f.get();
    s.files[number] = std::move(f);
    // When the transaction layer refuses the file, its number is taken out again. The physical
    // file is copied first, since the erase destroys the StoreFile that `*out` points to; the
    // caller must not use `*out` after an error.
    if ((r = txn_file_opened(s, **out))) {
        auto p = (*out)->phys;
        s.files.erase(number);
        drop_phys(s, p, nullptr);
        return r;
    }
    return 0;
}

// Opens one member or stand-alone file and checks its header.
int open_file(Store& s, int number, const std::string& full, uint16_t mode, StoreFile** out) {
    if (s.files.count(number)) return kErrFileNumberInUse;
    auto f = std::make_unique<StoreFile>();
    f->number = number;
    f->name = full;
    size_t bang = full.find('!');
    int r;
    uint8_t buf[kHeaderSize];
    if (bang != std::string::npos) {
        StoreFile* host = host_by_path(s, full.substr(0, bang));
        if (!host) return kErrHostNotOpen;
        uint32_t hpos;
        if ((r = lookup_member(s, *host, full.substr(bang + 1), &hpos))) return r;
        // The header may not start in the host's first page, which holds the host's own header,
        // and must end within the used part. Since logical_end is the last used offset, one is
        // added to compare against an end position; 64 bits keep a large position from wrapping.
        if (hpos < kPageSize || uint64_t(hpos) + kHeaderSize > uint64_t(host->h.logical_end) + 1)
            return kErrTruncated;
        f->phys = host->phys;
        f->in_super = true;
        f->host = host->number;
        f->hpos = hpos;
        if ((r = raw_read(*f, hpos, buf, kHeaderSize))) return r;
        f->h = decode_header(buf);
        if ((r = check_header(f->h, true, true, mode))) return r;
        // Only an ordinary member is accepted, so neither a directory nor a host header can be
        // opened through a member name.
        if (f->h.super_kind != kSuperMember || f->h.node_size != kSuperNodeSize)
            return kErrBadFileKind;
    } else {
        bool ro = (mode & kModeReadOnly) != 0;
        if ((r = open_phys(s, full, ro ? kIoReadOnly : kIoRead, &f->phys))) return r;
        // The StoreFile's reference is released before drop_phys is called. With it still held the
        // count would be three, and a file opened just for this attempt would stay open and
        // locked.
        auto fail_close = [&](int code) {
            auto p = f->phys;
            f->phys.reset();
            drop_phys(s, p, nullptr);
            return code;
        };
        if (f->phys->cache.size < kHeaderSize) return fail_close(kErrTruncated);
        if ((r = raw_read(*f, 0, buf, kHeaderSize))) return fail_close(r);
        f->h = decode_header(buf);
        if ((r = check_header(f->h, false, true, mode))) return fail_close(r);
        if (f->h.super_kind != kNotSuper || f->h.header_pos != 0 ||
            f->h.file_type != kTypeVariable || f->h.node_size != kPlainNodeSize)
            return fail_close(kErrBadFileKind);
        // logical_end must lie inside the file: with a size of 8192 bytes, 8191 passes and 8192 is
        // reported as truncated.
        if (uint64_t(f->h.logical_end) >= f->phys->cache.size) return fail_close(kErrTruncated);
    }
    // The kind comes from the header, not from what the caller expected; open_set compares it
    // afterwards and refuses an index in the data place or the reverse.
    f->kind = f->h.file_type == kTypeIndex ? FileKind::Index
              : f->in_super                ? FileKind::Data
                                           : FileKind::Plain;
    *out = f.get();
    s.files[number] = std::move(f);
    if ((r = txn_file_opened(s, **out))) {
        auto p = (*out)->phys;
        s.files.erase(number);
        drop_phys(s, p, nullptr);
        return r;
    }
    return 0;
}

// The host's own structures (record walk, space index, member directory, member headers) as
// the structure checker sees them on disk; when sound, the host and directory headers are made
// clean (committed like any change). kErrNotClosed, with the problems in the status log, when
// they are not.
int clear_host_flag(Store& s, StoreFile& host, StoreFile& dir) {
    CheckResult res;
    static const std::string no_member; // the members' own contents are their rebuilds' part
    int r = check_file_held(host.name, &res, &no_member);
    if (r) return r;
    const std::string& p = host.name;
    int problems = 0;
    for (const std::string& x : res.problems) {
        // Problems are sorted by their text prefix. For a host "a.dat", texts starting "a.dat:",
        // "a.dat " or "a.dat! " concern the host or its directory and count; "a.dat!orders: ..."
        // belongs to a member and is passed over. The not-closed message is passed over too, as it
        // is the very state being cleared. The checker's wording must keep matching these forms.
        bool host_level = x.compare(0, p.size() + 1, p + ":") == 0 ||
                          x.compare(0, p.size() + 1, p + " ") == 0 ||
                          x.compare(0, p.size() + 2, p + "! ") == 0;
        if (!host_level || x.find("not closed cleanly") != std::string::npos) continue;
        status_log("Not closed cleanly and no log to recover: " + x);
        problems++;
    }
    if (problems) return kErrNotClosed;
    status_log(p + ": not closed cleanly and no log to recover; its structures are sound");
    // The transaction layer is told of each cleared flag before the header is written, and one
    // commit after the loop covers both files.
    for (StoreFile* f : {&host, &dir}) {
        if (f->h.update_flag == kFlagClean) continue;
        f->h.update_flag = kFlagClean;
        txn_flag_cleared(s, *f);
        if ((r = write_header(s, *f))) return r;
    }
    return txn_commit_pending(s);
}

// Runs before any file is touched, so a bad definition leaves nothing behind. The key length must
// equal the sum of its segments plus 4 for duplicates: one 20-byte segment needs key_length 20, or
// 24 with duplicates.
int validate_def(const FileSetDef& def) {
    for (auto& ix : def.indexes) {
        if (ix.key_length >= 256) return kErrKeyLength;
        if (ix.key_type & 0x03) return kErrKeyType;
        int sum = ix.duplicates ? 4 : 0;
        for (auto& sg : ix.segments) {
            if (sg.length <= 0 || sg.offset < 0) return kErrDefinition;
            if (sg.mode != kSegRaw && sg.mode != kSegInteger && sg.mode != kSegSerial &&
                sg.mode != kSegText && sg.mode != kSegTextUpper)
                return kErrDefinition;
            // Fixed-place segments must end within the fixed record length; text segments are
            // exempt from that limit.
            if (sg.mode != kSegText && sg.mode != kSegTextUpper &&
                sg.offset + sg.length > def.record_length)
                return kErrDefinition;
            sum += sg.length;
        }
        if (sum != ix.key_length || ix.segments.empty()) return kErrDefinition;
        Capacities c;
        // A trial run with the same arguments that create_set uses later, so a key too long for
        // the node is refused here and the later call needs no test of its own.
        int r = index_capacities(kSuperNodeSize, ix.key_length, ix.key_type, ix.duplicates,
                                 (def.index_mode & kModeLogged) != 0, &c);
        if (r) return r;
    }
    return 0;
}

// A file name given in the index definition is used as it stands, without the extension. Indexes
// that leave it empty all get the set's name, so creating a second one of that sort ends in
// kErrExists.
std::string index_name(const FileSetDef& def, size_t i, const std::string& index_ext) {
    return def.indexes[i].file_name.empty() ? def.name + index_ext : def.indexes[i].file_name;
}

} // namespace

int create_container(Store& s, int number, const std::string& path, uint16_t extension,
                     uint16_t mode) {
    if (s.files.count(number)) return fail(s, number, kErrFileNumberInUse);
    if (int lim = txn_files_available(s, 1)) return fail(s, number, lim);
    if (io().exists(io().ctx, path.c_str())) return fail(s, number, kErrExists);
    auto host = std::make_unique<StoreFile>();
    host->number = number;
    host->name = path;
    host->kind = FileKind::Host;
    host->in_super = true;
    int r = open_phys(s, path, kIoCreate, &host->phys);
    if (r) return fail(s, number, r);
    FileHeader& h = host->h;
    h.phys_end = h.logical_end = kPageSize - 1;
    h.file_type = kTypeVariable;
    h.super_kind = kSuperHost;
    h.node_size = kPlainNodeSize;
    // The host's extension has at least the top bit set: 0x1000 becomes 0x8000, while 0x9000 is
    // kept. The directory header below takes the caller's value unaltered.
    h.extension = (extension & 0x8000) ? extension : 0x8000;
    h.mode = mode | kModeVariable | kModeSuperHost;
    h.perm_mode = permanent_mode(h.mode);
    h.name_length = kMemberNameLength;
    h.file_id = new_file_id(s);
    h.time_id = now();
    fill_space_index_fields(h, kPlainNodeSize);
    // The reference stays valid after the move, because only the owning pointer changes hands. The
    // host must be in s.files before write_all_headers runs, as that walks the map.
    StoreFile& hf = *host;
    s.files[number] = std::move(host);
    std::vector<uint8_t> block(kPageSize, 0);
    if ((r = raw_write(hf, 0, block.data(), block.size()))) return fail(s, number, r);

    auto dir = std::make_unique<StoreFile>();
    dir->number = -number - 1000;
    dir->name = path + "!";
    dir->kind = FileKind::Directory;
    dir->phys = hf.phys;
    dir->in_super = true;
    dir->host = number;
    uint32_t hpos;
    if ((r = new_directory_record(s, hf, "", &hpos))) return fail(s, number, r);
    FileHeader& d = dir->h;
    d.file_type = kTypeIndex;
    d.super_kind = kSuperDirectory;
    d.node_size = kSuperNodeSize;
    d.key_length = kMemberNameLength;
    d.key_type = kKeyLead | kKeyPad;
    d.delete_kind = 1;
    d.pad_byte = ' ';
    d.mode = 0x832;
    d.perm_mode = permanent_mode(d.mode);
    d.extension = extension;
    d.super_member = 1;
    d.header_pos = hpos;
    d.name_length = kMemberNameLength;
    d.def_flags = 8;
    d.file_id = new_file_id(s);
    d.time_id = now();
    Capacities c;
    index_capacities(kSuperNodeSize, kMemberNameLength, d.key_type, false, true, &c);
    d.leaf_capacity = c.leaf;
    d.interior_capacity = c.interior;
    d.mark_capacity = c.marks;
    dir->hpos = hpos;
    // The chain counts the directory as number 1, matching its super_member. The header position
    // stored in `directory` is how open_container finds the directory again, without a name
    // lookup.
    h.member_chain = 1;
    h.directory = hpos;
    hf.header_dirty = true;
    StoreFile& df = *dir;
    s.files[dir->number] = std::move(dir);
    // The host's resource chain head follows the directory record, as in every file created
    // without mode bit 0x800; the host has no definition resource.
    if ((r = create_resource_head(s, hf))) return fail(s, number, r);
    // Headers are written first, then the file is synced, then the directory of the file system,
    // so that the new name lasts as well as its content. Only after that are the two files
    // announced to the transaction layer.
    if ((r = write_header(s, df)) || (r = write_all_headers(s))) return fail(s, number, r);
    if (cache_sync(hf.phys->cache) < 0) return fail(s, number, kErrSync);
    char dirbuf[4096];
    if (io().sync_dir(io().ctx, io_dir_of(path.c_str(), dirbuf, sizeof dirbuf)) < 0)
        return fail(s, number, kErrSync);
    if ((r = txn_file_opened(s, hf)) || (r = txn_file_opened(s, df))) return fail(s, number, r);
    return 0;
}

int open_container(Store& s, int number, const std::string& path, uint16_t mode) {
    if (s.files.count(number)) return fail(s, number, kErrFileNumberInUse);
    if (int lim = txn_files_available(s, 1)) return fail(s, number, lim);
    auto host = std::make_unique<StoreFile>();
    host->number = number;
    host->name = path;
    host->kind = FileKind::Host;
    host->in_super = true;
    bool ro = (mode & kModeReadOnly) != 0;
    int r = open_phys(s, path, ro ? kIoReadOnly : kIoRead, &host->phys);
    if (r) return fail(s, number, r);
    std::shared_ptr<PhysFile> phys = host->phys;
    // `host` is empty once it has been moved into s.files, so the reference is released either
    // through it or through the erase. Both erases do nothing for a number not entered yet, which
    // lets this serve early and late failures alike.
    auto give_up = [&](int code) {
        if (host) host->phys.reset();
        auto p = phys;
        phys.reset();
        s.files.erase(number);
        s.files.erase(-number - 1000);
        drop_phys(s, p, nullptr);
        return fail(s, number, code);
    };
    uint8_t buf[kHeaderSize];
    if (host->phys->cache.size < kPageSize) return give_up(kErrTruncated);
    if ((r = raw_read(*host, 0, buf, kHeaderSize))) return give_up(r);
    host->h = decode_header(buf);
    // A host left flagged after recovery had its say has no log to set it right (a crash and
    // the log lost): its own structures are checked, and when sound the flag is cleared, so that
    // the member sets, flagged as well, can be rebuilt.
    bool flagged_without_log = false;
    // Only a missing clean close is tolerated, and only when the store can write and is
    // initialised, because clearing the flag needs a header write and a commit. The second check
    // covers the tree fields that the first one did not reach.
    if ((r = check_header(host->h, false, true, mode))) {
        if (r != kErrNotClosed || ro || s.read_only || !initialised(s)) return give_up(r);
        if ((r = check_header(host->h, false, true, mode | kModeIgnoreFlag))) return give_up(r);
        flagged_without_log = true;
    }
    if (host->h.super_kind != kSuperHost || host->h.file_type != kTypeVariable)
        return give_up(kErrBadFileKind);
    if (uint64_t(host->h.logical_end) >= host->phys->cache.size) return give_up(kErrTruncated);
    uint32_t dpos = host->h.directory;
    // The directory position comes from disk, so it gets the same bounds as a member position
    // before it is read: past the first page and wholly within the used part.
    if (dpos < kPageSize || uint64_t(dpos) + kHeaderSize > uint64_t(host->h.logical_end) + 1)
        return give_up(kErrTruncated);
    auto dir = std::make_unique<StoreFile>();
    dir->number = -number - 1000;
    dir->name = path + "!";
    dir->kind = FileKind::Directory;
    dir->phys = host->phys;
    dir->in_super = true;
    dir->host = number;
    dir->hpos = dpos;
    StoreFile& hf = *host;
    s.files[number] = std::move(host);
    if ((r = raw_read(*dir, dpos, buf, kHeaderSize))) return give_up(r);
    dir->h = decode_header(buf);
    // The directory's own flag is ignored, since the host's flag already decided whether the
    // container may be opened; clear_host_flag later resets both.
    if ((r = check_header(dir->h, true, false, mode | kModeIgnoreFlag))) return give_up(r);
    if (dir->h.super_kind != kSuperDirectory || dir->h.file_type != kTypeIndex ||
        dir->h.key_length != kMemberNameLength || dir->h.duplicates ||
        dir->h.node_size != kSuperNodeSize)
        return give_up(kErrBadFileKind);
    StoreFile& df = *dir;
    s.files[dir->number] = std::move(dir);
    // Both files are announced before clear_host_flag, which changes their headers and commits
    // through the transaction layer.
    if ((r = txn_file_opened(s, hf)) || (r = txn_file_opened(s, df))) return give_up(r);
    if (flagged_without_log && (r = clear_host_flag(s, hf, df))) return give_up(r);
    return 0;
}

// A set takes consecutive numbers: with file_number 10 and two indexes the data file is 10 and the
// indexes are 11 and 12. They are all tested for use before anything is created, and a file
// outside a container may have no indexes.
int create_set(Store& s, const FileSetDef& def, const std::string& data_ext,
               const std::string& index_ext) {
    const int fn = def.file_number;
    for (size_t i = 0; i <= def.indexes.size(); ++i)
        if (s.files.count(fn + int(i))) return fail(s, fn, kErrFileNumberInUse);
    if (int lim = txn_files_available(s, 1 + def.indexes.size())) return fail(s, fn, lim);
    int r = validate_def(def);
    if (r) return fail(s, fn, r);
    bool member = def.name.find('!') != std::string::npos;
    if (!member && !def.indexes.empty()) return fail(s, fn, kErrArgument);
    FileHeader h;
    h.file_type = kTypeVariable;
    h.record_length = def.record_length;
    h.extension = def.data_extension;
    h.mode = def.data_mode | kModeVariable;
    h.def_flags = 15;
    StoreFile* df;
    if ((r = create_file(s, fn, def.name + data_ext, member ? FileKind::Data : FileKind::Plain, h,
                         &df)))
        return fail(s, fn, r);
    std::vector<uint8_t> defres;
    build_definition_resource(def, data_ext, index_ext, now(), &defres);
    // The chain head must exist before the definition can be added to it. On failure close_set
    // takes the data file out of s.files again, but the member or file stays on disk.
    if ((r = create_resource_head(s, *df)) ||
        (r = add_resource_data(s, *df, defres.data(), defres.size(), nullptr))) {
        close_set(s, fn);
        return fail(s, fn, r);
    }
    for (size_t i = 0; i < def.indexes.size(); ++i) {
        const IndexDef& ix = def.indexes[i];
        FileHeader ih;
        ih.file_type = kTypeIndex;
        ih.key_length = ix.key_length;
        ih.key_type = ix.key_type;
        ih.duplicates = ix.duplicates ? 1 : 0;
        ih.delete_kind = (ix.key_type & 0x10) ? 1 : 0;
        ih.pad_byte = ' ';
        ih.extension = def.index_extension;
        ih.mode = def.index_mode;
        ih.def_flags = 8;
        Capacities c;
        index_capacities(kSuperNodeSize, ix.key_length, ix.key_type, ix.duplicates,
                         (def.index_mode & kModeLogged) != 0, &c);
        ih.leaf_capacity = c.leaf;
        ih.interior_capacity = c.interior;
        ih.mark_capacity = c.marks;
        StoreFile* xf;
        if ((r = create_file(s, fn + 1 + int(i), index_name(def, i, index_ext), FileKind::Index, ih,
                             &xf)) ||
            (r = create_resource_head(s, *xf))) {
            close_set(s, fn);
            return fail(s, fn, r);
        }
        // These fields tie the index to its data file. close_set on the data file finds the
        // indexes through df->indexes, and a nonzero `data` tells the closing of a container that
        // this index goes with its set.
        xf->idef = ix;
        xf->data = fn;
        xf->min_record = def.record_length;
        df->indexes.push_back(xf->number);
    }
    df->h.def_flags = 15;
    df->fixed_length = def.record_length;
    df->current_keys.assign(def.indexes.size(), {});
    if ((r = flush_all(s))) return fail(s, fn, r);
    // A member adds no new name to the file system, so only a stand-alone file needs its directory
    // synced here.
    if (!member) {
        if (cache_sync(df->phys->cache) < 0) return fail(s, fn, kErrSync);
        char dirbuf[4096];
        if (io().sync_dir(io().ctx, io_dir_of(df->name.c_str(), dirbuf, sizeof dirbuf)) < 0)
            return fail(s, fn, kErrSync);
    }
    return 0;
}

int open_set(Store& s, const FileSetDef& def, const std::string& data_ext,
             const std::string& index_ext, uint16_t mode_extra) {
    const int fn = def.file_number;
    for (size_t i = 0; i <= def.indexes.size(); ++i)
        if (s.files.count(fn + int(i))) return fail(s, fn, kErrFileNumberInUse);
    if (int lim = txn_files_available(s, 1 + def.indexes.size())) return fail(s, fn, lim);
    int r = validate_def(def);
    if (r) return fail(s, fn, r);
    // mode_extra is joined to the data and the index modes alike. With kModeIgnoreFlag it also
    // relaxes the comparisons with the definition below, so that a set whose headers disagree can
    // still be opened.
    uint16_t mode = def.data_mode | mode_extra;
    StoreFile* df;
    if ((r = open_file(s, fn, def.name + data_ext, mode, &df))) return fail(s, fn, r);
    if (df->kind == FileKind::Index) {
        close_file(s, fn);
        return fail(s, fn, kErrFixedAsVariable);
    }
    if (df->h.record_length != def.record_length && !(mode_extra & kModeIgnoreFlag)) {
        close_file(s, fn);
        return fail(s, fn, kErrDefinition);
    }
    df->current_keys.assign(def.indexes.size(), {});
    df->fixed_length = def.record_length;
    for (size_t i = 0; i < def.indexes.size(); ++i) {
        const IndexDef& ix = def.indexes[i];
        StoreFile* xf;
        int num = fn + 1 + int(i);
        r = open_file(s, num, index_name(def, i, index_ext), def.index_mode | mode_extra, &xf);
        if (!r && xf->kind != FileKind::Index) r = kErrBadFileKind;
        // Of the key type only the bits 0x0C are compared; a difference in other bits is accepted.
        if (!r && !(mode_extra & kModeIgnoreFlag) &&
            (xf->h.key_length != ix.key_length || (xf->h.duplicates != 0) != ix.duplicates ||
             (xf->h.key_type & 0x0C) != (ix.key_type & 0x0C)))
            r = kErrDefinition;
        // The failing index is not in df->indexes yet, so close_set misses it and it is closed
        // separately if it got as far as being opened. The error is reported under the index's own
        // number, which shows which file of the set is at fault.
        if (r) {
            close_set(s, fn);
            if (s.files.count(num)) close_file(s, num);
            return fail(s, num, r);
        }
        xf->idef = ix;
        xf->data = fn;
        xf->min_record = def.record_length;
        df->indexes.push_back(num);
    }
    return 0;
}

int finish_operation(Store& s) {
    return write_all_headers(s);
}

// Headers go first so that the flush of the caches takes them along. The transaction layer is told
// only after the writable caches have all been flushed; an earlier error leaves it uninformed.
int flush_all(Store& s) {
    int r = write_all_headers(s);
    if (r) return r;
    for (auto& [path, p] : s.phys)
        if (!p->cache.read_only && cache_flush(p->cache) < 0) return kErrWrite;
    return txn_flushed(s);
}

// Closing carries on after an error and returns the first one, so one failed write does not leave
// the remaining files open. Given a data file it closes the indexes first; given a host it closes
// the members, the directory and last the host.
int close_set(Store& s, int number) {
    StoreFile* f = file_of(s, number);
    if (!f) return fail(s, number, kErrNotOpen);
    int first = 0;
    if (f->kind == FileKind::Host) {
        // Numbers are collected first because closing erases from the map being walked. Indexes
        // with a `data` link are left out, as they are closed with their data file; those with
        // `data` 0 were opened alone and have to be listed.
        std::vector<int> members;
        for (auto& [n, m] : s.files)
            if (m->in_super && m->host == number && m->kind != FileKind::Directory &&
                (m->kind == FileKind::Data || m->data == 0))
                members.push_back(n);
        for (int n : members)
            if (s.files.count(n)) {
                int r = close_set(s, n);
                if (!first) first = r;
            }
        int r = close_file(s, -number - 1000);
        if (r != kErrNotOpen && !first) first = r;
        r = close_file(s, number);
        if (!first) first = r;
        return fail(s, number, first);
    }
    std::vector<int> idx = f->indexes;
    for (int n : idx) {
        int r = close_file(s, n);
        if (r != kErrNotOpen && !first) first = r;
    }
    int r = close_file(s, number);
    if (!first) first = r;
    return fail(s, number, first);
}

// Sets go first and take their indexes with them, then indexes opened on their own, and hosts
// last, so members are closed while their container is still open. The lists are built beforehand
// because each close alters s.files.
int close_all(Store& s) {
    int first = 0;
    std::vector<int> data, hosts;
    for (auto& [n, f] : s.files) {
        if (f->kind == FileKind::Host)
            hosts.push_back(n);
        else if (f->kind == FileKind::Data || f->kind == FileKind::Plain)
            data.push_back(n);
    }
    for (int n : data)
        if (s.files.count(n)) {
            int r = close_set(s, n);
            if (!first) first = r;
        }
    std::vector<int> rest;
    for (auto& [n, f] : s.files)
        if (f->kind == FileKind::Index) rest.push_back(n);
    for (int n : rest) {
        int r = close_file(s, n);
        if (!first) first = r;
    }
    for (int n : hosts)
        if (s.files.count(n)) {
            int r = close_set(s, n);
            if (!first) first = r;
        }
    return first;
}

bool is_open(Store& s, int file) {
    return file_of(s, file) != nullptr;
}

// Hands out a copy of the header in memory, which can be ahead of the one on disk while
// header_dirty is set.
int file_header(Store& s, int file, FileHeader* out) {
    StoreFile* f = file_of(s, file);
    if (!f) return kErrNotOpen;
    *out = f->h;
    return 0;
}

// A file that is not open gives 0, the same as a counter still at 0; use is_open to tell them
// apart.
uint32_t serial_counter(Store& s, int file) {
    StoreFile* f = file_of(s, file);
    return f ? f->h.serial : 0;
}

} // namespace gartling::store
