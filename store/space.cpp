// Files, headers and record space: taking space from the space index or the end of the file,
// growth in extension steps, member chains, release of record space, serial numbers.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "store/bytes.h"
#include "store/internal.h"
#include "store/txn_hooks.h"

namespace gartling::store {

StoreFile* file_of(Store& s, int number) {
    auto it = s.files.find(number);
    return it == s.files.end() ? nullptr : it->second.get();
}

// Space in a superfile is shared: for a member the file's ends are those in the host's header,
// while serial counter, member chain and resource head stay in the member's own. If the host is
// not open, f counts as its own owner.
StoreFile* space_owner(Store& s, StoreFile& f) {
    if (f.kind == FileKind::Data || f.kind == FileKind::Index || f.kind == FileKind::Directory) {
        if (f.in_super) {
            StoreFile* h = file_of(s, f.host);
            if (h) return h;
        }
    }
    return &f;
}

// Passes code through so that callers can return it directly. 0 leaves last_error and last_file as
// the last failure set them.
int fail(Store& s, int file, int code) {
    if (code) {
        s.last_error = code;
        s.last_file = file;
    }
    return code;
}

void structure_error(Store& s, const StoreFile& f, const std::string& message, int code) {
    if (s.structure_log) {
        s.structure_log(s.structure_log_user, f.name, message, code);
        return;
    }
    if (s.structure_errors.size() >= 100) s.structure_errors.erase(s.structure_errors.begin());
    s.structure_errors.push_back(f.name + ": " + message + ": " + std::to_string(code));
}

int io_error(int e, bool write) {
    return write ? kErrWrite : kErrRead;
}

int raw_read(StoreFile& f, uint32_t pos, void* buf, size_t n) {
    int r = cache_read(f.phys->cache, pos, buf, n);
    return r < 0 ? kErrRead : 0;
}

int raw_write(StoreFile& f, uint32_t pos, const void* buf, size_t n) {
    int r = cache_write(f.phys->cache, pos, buf, n);
    if (r == -EROFS) return kErrReadOnly;
    return r < 0 ? kErrWrite : 0;
}

int write_header(Store& s, StoreFile& f) {
    uint8_t buf[kHeaderSize];
    f.h.sequence++;
    encode_header(f.h, buf);
    f.header_dirty = false;
    return raw_write(f, f.hpos, buf, sizeof buf);
}

// First change after open: the header carries the update flag on disk before anything else.
int mark_changed(Store& s, StoreFile& f) {
    if (f.changed) return 0;
    if (f.phys->cache.read_only) return kErrReadOnly;
    f.changed = true;
    if (f.h.mode & kModeWriteThrough) return 0;
    f.h.update_flag = kFlagUpdated;
    int r = write_header(s, f);
    if (r) return r;
    // write_header only reaches the cache; the flag has to go on to the file now, or changed pages
    // could get there before it.
    return cache_write_through(f.phys->cache, f.hpos, kHeaderSize) < 0 ? kErrWrite : 0;
}

uint32_t record_header_size(const StoreFile& f) {
    return f.in_super ? kSuperRecordHeader : kPlainRecordHeader;
}

// Ends are positions of last bytes. With an extension of 4096, going from 10000 to 15000 is a step
// of more than that and gives 19096; going from 12000 to 12400 with phys_end 12287 adds one
// extension and gives 16383.
uint64_t grown_phys_end(const FileHeader& h, uint64_t logical_end, uint64_t phys_end,
                        uint64_t new_logical) {
    const uint64_t ext = h.extension ? h.extension : kPageSize;
    uint64_t np;
    if (new_logical - logical_end >= ext) {
        np = new_logical + ext;
    } else {
        np = phys_end < ext - 1 ? ext - 1 : phys_end + ext;
        // Needed while the file is shorter than one extension: with 4096, both ends at 3000 and a
        // new end of 5000, the line above gives 4095 and this one 5000.
        if (np < new_logical) np = new_logical;
    }
    return std::min<uint64_t>(np, 0xFFFFFFFFull);
}

namespace {

// Computes from the old logical_end, so take_end raises that only afterwards. phys_end moves once
// all the zeros are written.
int grow(Store& s, StoreFile& o, uint64_t new_logical) {
    if (new_logical <= o.h.phys_end) return 0;
    const uint64_t np = grown_phys_end(o.h, o.h.logical_end, o.h.phys_end, new_logical);
    static const uint8_t zeros[kCachePageSize] = {};
    // p has 64 bits because np may be 0xFFFFFFFF; a 32-bit p would wrap to 0 and never pass it.
    for (uint64_t p = uint64_t(o.h.phys_end) + 1; p <= np;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof zeros, np + 1 - p));
        int r = raw_write(o, static_cast<uint32_t>(p), zeros, n);
        if (r) return r;
        p += n;
    }
    o.h.phys_end = static_cast<uint32_t>(np);
    o.header_dirty = true;
    // A file without log (exchange, backup) reaches the disk through the cache, by eviction and
    // at its close, in runs of neighbouring pages; a write error shows there.
    return 0;
}

} // namespace

int take_end(Store& s, StoreFile& f, uint32_t need, bool align, uint32_t* pos) {
    StoreFile& o = *space_owner(s, f);
    int r = mark_changed(s, o);
    if (r) return r;
    uint64_t start = uint64_t(o.h.logical_end) + 1;
    uint64_t at = start;
    if (align) {
        // Rounds up to a page start. For a page of 8192 bytes and a logical_end of 20000, start is
        // 20001 and at 24576, with 4575 bytes of filler.
        at = (start + kPageSize - 1) / kPageSize * kPageSize;
        uint32_t rh = record_header_size(o);
        // A gap too small for the filler's own header is widened by a page, so that a header can
        // describe it.
        if (at > start && at - start < rh) at += kPageSize;
    }
    uint64_t end = at + need - 1;
    // Tested before the file grows. logical_end stays below 0xFFFFFFFF, so the position behind it
    // still fits 32 bits.
    if (end >= 0xFFFFFFFFull) return kErrFileTooLarge;
    if ((r = grow(s, o, end))) return r;
    if (at > start) { // alignment filler: free space that no space index lists
        RecordHeader fill{kMarkFree, static_cast<uint32_t>(at - start), 0, 0, 0};
        if ((r = write_record_header(o, static_cast<uint32_t>(start), fill))) return r;
    }
    o.h.logical_end = static_cast<uint32_t>(end);
    o.header_dirty = true;
    *pos = static_cast<uint32_t>(at);
    return 0;
}

int write_record_header(StoreFile& f, uint32_t pos, const RecordHeader& r) {
    uint8_t buf[kSuperRecordHeader];
    uint32_t rh = record_header_size(f);
    encode_record_header(r, buf, rh);
    return raw_write(f, pos, buf, rh);
}

// end is one past the last byte. total is tested against min_total first, since h.total - rh would
// wrap for a smaller one. For a resource used is not compared here; read_res does that.
bool record_lengths_possible(const RecordHeader& h, uint32_t pos, uint32_t rh, uint64_t end) {
    const uint32_t min_total =
        h.mark == kMarkResource && h.total >= kResourceHeader ? kResourceHeader : rh;
    return h.total >= min_total && uint64_t(pos) + h.total <= end &&
           (h.mark == kMarkResource || h.used <= h.total - rh);
}

int read_record_header(Store& s, StoreFile& f, uint32_t pos, RecordHeader* out) {
    StoreFile& o = *space_owner(s, f);
    uint32_t rh = record_header_size(f);
    if (pos == 0) return kErrZeroPosition;
    if (pos < kPageSize || uint64_t(pos) + rh > uint64_t(o.h.logical_end) + 1) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "record position beyond the file pos=%lxx",
                      (unsigned long)pos);
        structure_error(s, f, msg, kErrBadRecord);
        return kErrBadRecord;
    }
    uint8_t buf[kSuperRecordHeader];
    int r = raw_read(f, pos, buf, rh);
    if (r) return r;
    *out = decode_record_header(buf, rh);
    // out is already filled at this point and counts only when the result is 0.
    if (!record_lengths_possible(*out, pos, rh, uint64_t(o.h.logical_end) + 1)) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "impossible record lengths pos=%lxx len=%lu",
                      (unsigned long)pos, (unsigned long)out->total);
        structure_error(s, f, msg, kErrBadRecord);
        return kErrBadRecord;
    }
    return 0;
}

namespace {

// Big-endian numbers sort by value when compared byte by byte: by member, then length, then
// position. Length 255 is 000000FF and comes before 256, 00000100; little-endian bytes would
// reverse the two.
void space_key(uint32_t member, uint32_t length, uint32_t pos, uint8_t* k) {
    put32be(k, member);
    put32be(k + 4, length);
    put32be(k + 8, pos);
}

// Lists the free block at pos, of `total` bytes, in the space index.
int enter_free_block(Store& s, StoreFile& f, uint32_t pos, uint32_t total) {
    Tree t = space_tree(s, f);
    uint8_t key[12];
    space_key(f.in_super ? f.h.super_member : 0, total, pos, key);
    return tree_insert(t, key, pos);
}

} // namespace

// Takes a listed free block if one fits, else the end of the file, and writes an active header;
// the body is left to the caller. need includes the header, used does not. Each success counts up
// the serial number, for resources too.
int take_record_space(Store& s, StoreFile& f, uint32_t need, uint32_t used, uint32_t* pos,
                      uint32_t* serial) {
    int r = mark_changed(s, f);
    if (r) return r;
    const uint32_t rh = record_header_size(f);
    const uint32_t member = f.in_super ? f.h.super_member : 0;
    if (f.h.entries > 0) {
        Tree t = space_tree(s, f);
        uint8_t key[12];
        // Position 0 makes this the lowest key of its length, so the search lands on the shortest
        // block that is large enough: need 100 with 80, 120 and 300 free finds 120.
        space_key(member, need, 0, key);
        std::vector<uint8_t> found;
        uint32_t unused;
        r = tree_find(t, kFindAtOrAfter, key, &found, &unused);
        if (r && r != kErrNoRecord) return r;
        if (r == 0) {
            uint32_t fm = get32be(found.data()), flen = get32be(found.data() + 4),
                     fpos = get32be(found.data() + 8);
            // In strict mode a block is used whole, so it must be shorter than twice the need:
            // need 100 takes 199 but not 200. The member test catches a search that ran on into
            // another member's blocks.
            bool strict = f.in_super || (f.h.mode & kModeLogged);
            if (fm == member && (!strict || uint64_t(flen) < 2ull * need)) {
                RecordHeader old;
                if ((r = read_record_header(s, f, fpos, &old))) return r;
                // The index entry counts only if the header agrees with it; otherwise a live
                // record could be overwritten.
                if ((old.mark != kMarkFree && old.mark != kMarkMemberFree) || old.total != flen) {
                    char msg[64];
                    std::snprintf(msg, sizeof msg, "mark=%xx pos=%lxx", old.mark,
                                  (unsigned long)fpos);
                    structure_error(s, f, msg, kErrFreeMark);
                    return kErrFreeMark;
                }
                if ((r = tree_delete(t, found.data()))) return r;
                uint32_t total = flen;
                uint32_t excess = flen - need;
                // The rest is split off only when it could hold a record. Need 200 from a block of
                // 500, with rh 10 and record_length 100, leaves a free block of 300; from a block
                // of 250 it leaves 50, and total stays 250.
                if (!strict && excess > 64 && excess > rh + f.h.record_length) {
                    RecordHeader rest{kMarkFree, excess, 0, member, 0};
                    if ((r = write_record_header(f, fpos + need, rest))) return r;
                    uint8_t k2[12];
                    space_key(member, excess, fpos + need, k2);
                    if ((r = tree_insert(t, k2, fpos + need))) return r;
                    total = need;
                }
                // The old link is kept because a reused block of a data file is still in the
                // member chain; another value would cut off what lies behind it.
                RecordHeader rec{kMarkActive, total, used, member, old.link};
                if ((r = write_record_header(f, fpos, rec))) return r;
                *pos = fpos;
                *serial = ++f.h.serial;
                f.header_dirty = true;
                return 0;
            }
        }
    }
    uint32_t at;
    if ((r = take_end(s, f, need, false, &at))) return r;
    RecordHeader rec{kMarkActive, need, used, member, 0};
    // New space of a data file goes to the front of the member chain: with 5000 in front, a record
    // at 9000 gets link 5000 and member_chain becomes 9000.
    if (f.kind == FileKind::Data) {
        rec.link = f.h.member_chain;
        f.h.member_chain = at;
    }
    if ((r = write_record_header(f, at, rec))) return r;
    *pos = at;
    *serial = ++f.h.serial;
    f.header_dirty = true;
    return 0;
}

// The record is gone at once (its header says free); inside a transaction its space enters the
// space index only when the transaction commits, so the transaction never reuses it.
int release_record_space(Store& s, StoreFile& f, uint32_t pos) {
    RecordHeader rec;
    int r = read_record_header(s, f, pos, &rec);
    if (r) return r;
    // A freed data record stays in the member chain, since its link is written back unchanged, and
    // has a mark of its own.
    rec.mark = f.kind == FileKind::Data ? kMarkMemberFree : kMarkFree;
    rec.used = 0;
    if ((r = write_record_header(f, pos, rec))) return r;
    if (txn_defer_release(s, f, pos)) return 0;
    return enter_free_block(s, f, pos, rec.total); // the header just written says free
}

// Lists a block freed earlier, such as one whose release was deferred. Only its position is
// passed, so the length is read from the header again, and a block not marked free is refused.
int enter_free_space(Store& s, StoreFile& f, uint32_t pos) {
    RecordHeader rec;
    int r = read_record_header(s, f, pos, &rec);
    if (r) return r;
    if (rec.mark != kMarkFree && rec.mark != kMarkMemberFree) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "mark=%xx pos=%lxx", rec.mark, (unsigned long)pos);
        structure_error(s, f, msg, kErrFreeMark);
        return kErrFreeMark;
    }
    return enter_free_block(s, f, pos, rec.total);
}

} // namespace gartling::store
