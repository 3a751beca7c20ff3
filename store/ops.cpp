// Record operations: keys from records and targets, add, rewrite, delete, the reads along an
// index or in physical order, the current record.
#include <algorithm>
#include <cstring>

#include "store/bytes.h"
#include "store/internal.h"
#include "store/txn_hooks.h"

namespace gartling::store {

// Joins the segments in definition order into one key that sorts by plain byte comparison, and
// ends it with the record position when the index allows duplicates. The position keeps entries of
// equal value distinct. On an error `out` may already hold the first segments, so callers use it
// only after a 0.
int make_key(const StoreFile& ix, const uint8_t* rec, size_t len, uint32_t position, uint8_t* out) {
    size_t q = 0;
    for (const SegmentDef& sg : ix.idef.segments) {
        if (sg.offset < 0 || sg.length <= 0) return kErrDefinition;
        size_t off = size_t(sg.offset), n = size_t(sg.length);
        // The four position bytes are reserved while each segment is placed. With a key length of
        // 12 and duplicates allowed, segments can fill 8 bytes: one of 6 bytes behind one of 3
        // gives 3 + 6 + 4 = 13 and is refused before anything is copied past the end.
        if (q + n + (ix.idef.duplicates ? 4 : 0) > ix.h.key_length) return kErrDefinition;
        switch (sg.mode) {
        case kSegRaw:
        case kSegInteger:
        case kSegSerial:
            // A fixed segment must lie whole inside the record; a short one is an error and is not
            // padded as text is.
            if (off + n > len) return kErrMissingField;
            if (sg.mode == kSegRaw)
                std::memcpy(out + q, rec + off, n);
            else if (n == 4) // stored little-endian, compared most significant byte first
                put32be(out + q, get32(rec + off));
            else if (n == 2)
                out[q] = rec[off + 1], out[q + 1] = rec[off];
            else
                for (size_t i = 0; i < n; ++i)
                    out[q + i] = rec[off + n - 1 - i];
            break;
        case kSegText:
        case kSegTextUpper: {
            // For text the segment's offset counts zero-terminated fields to skip behind the fixed
            // part; it is no byte offset. With a fixed part of 10 bytes followed by "AB", 0, "CD",
            // 0, offset 0 starts at byte 10 and offset 1 at byte 13.
            size_t p = ix.min_record;
            for (size_t field = 0; field < off; ++field) {
                // The test p < len keeps len - p from wrapping when the fixed part alone is longer
                // than the record.
                const void* z = p < len ? std::memchr(rec + p, 0, len - p) : nullptr;
                if (!z) return kErrMissingField;
                p = size_t(static_cast<const uint8_t*>(z) - rec) + 1;
            }
            // A record that ends right behind its fixed part has an empty first field, which gives
            // a key of blanks. A later field that would start at the record's end counts as
            // missing.
            if (p > len || (p == len && off > 0)) return kErrMissingField;
            // The text up to its end, the field's end or the segment's length; blanks behind.
            const size_t room = std::min(n, len - p);
            // The last field needs no terminator: without a zero in `room` the text runs to the
            // record's end or the segment's length, whichever comes first.
            const void* z = std::memchr(rec + p, 0, room);
            const size_t m = z ? size_t(static_cast<const uint8_t*>(z) - (rec + p)) : room;
            std::memcpy(out + q, rec + p, m);
            // Folds ASCII letters and leaves other bytes as they are. target_to_key must fold in
            // the same way, or searches would miss stored keys.
            if (sg.mode == kSegTextUpper)
                for (size_t i = 0; i < m; ++i)
                    if (out[q + i] >= 'a' && out[q + i] <= 'z') out[q + i] -= 32;
            // The padding makes texts that differ only in trailing blanks equal as keys: "AB" and
            // "AB " both fill a segment of 4 as "AB" and two blanks.
            std::memset(out + q + m, ' ', n - m);
            break;
        }
        default:
            return kErrDefinition;
        }
        q += n;
    }
    // Most significant byte first, so that entries of equal value follow each other by ascending
    // position.
    if (ix.idef.duplicates) put32be(out + q, position);
    return 0;
}

// Turns a search target into the form make_key stores, in place. The target holds the segments one
// behind the other, without the position, and must be as long as their lengths together, since
// nothing here checks it. Converting twice turns integers back to their stored order, so a target
// must pass through here exactly once.
void target_to_key(const StoreFile& ix, uint8_t* t) {
    size_t q = 0;
    for (const SegmentDef& sg : ix.idef.segments) {
        size_t n = size_t(sg.length);
        if (sg.mode == kSegInteger || sg.mode == kSegSerial) {
            for (size_t i = 0; i < n / 2; ++i)
                std::swap(t[q + i], t[q + n - 1 - i]);
        } else if (sg.mode == kSegText || sg.mode == kSegTextUpper) {
            // The first zero ends the text and everything from it on becomes blank, so that
            // leftover bytes behind the terminator do not take part in the search: "A", 0, "x",
            // "y" becomes "A" and three blanks.
            bool ended = false;
            for (size_t i = 0; i < n; ++i) {
                if (t[q + i] == 0) ended = true;
                if (ended)
                    t[q + i] = ' ';
                else if (sg.mode == kSegTextUpper && t[q + i] >= 'a' && t[q + i] <= 'z')
                    t[q + i] -= 32;
            }
        }
        q += n;
    }
}

// Reads the header first and sizes `out` by its used length. `bad_mark` is the error for a
// position that holds no active record of this file; read_at passes its own, because there an
// index entry led to the position.
int read_record(Store& s, StoreFile& f, uint32_t pos, std::vector<uint8_t>* out, int bad_mark) {
    RecordHeader rh;
    int r = read_record_header(s, f, pos, &rh);
    if (r) return r;
    if (rh.mark != kMarkActive) return bad_mark;
    // In a file shared by several members an active record may belong to another one; its bytes
    // must not be handed out as this file's.
    if (f.in_super && rh.member != f.h.super_member) return bad_mark;
    out->resize(rh.used);
    return raw_read(f, pos + record_header_size(f), out->data(), rh.used);
}

// Makes the key again from the record and compares all of it. In an index with duplicates that
// includes the position, so the entry must belong to this very record and not just to one of equal
// value.
bool indexed_key_matches(const StoreFile& ix, const uint8_t* rec, size_t len, uint32_t pos,
                         const uint8_t* key) {
    uint8_t check[256]; // key lengths stay below 256 (checked at open and create)
    if (ix.h.key_length > sizeof check) return false;
    return make_key(ix, rec, len, pos, check) == 0 &&
           std::memcmp(check, key, ix.h.key_length) == 0;
}

namespace {

StoreFile* data_file(Store& s, int n) {
    StoreFile* f = file_of(s, n);
    return f && (f->kind == FileKind::Data || f->kind == FileKind::Plain) ? f : nullptr;
}

// An index counts as usable only when it is tied to a data file, because the reads along it need
// the records.
StoreFile* index_file(Store& s, int n) {
    StoreFile* f = file_of(s, n);
    return f && f->kind == FileKind::Index && f->data ? f : nullptr;
}


// Entry i belongs to f.indexes[i], an order that add, rewrite and delete rely on. The first
// failing key stops the loop, so after an error the later entries are not valid.
int keys_of(Store& s, StoreFile& f, const uint8_t* rec, size_t len, uint32_t pos,
            std::vector<std::vector<uint8_t>>* keys) {
    keys->resize(f.indexes.size()); // the keys' own buffers are reused
    for (size_t i = 0; i < f.indexes.size(); ++i) {
        StoreFile* ix = file_of(s, f.indexes[i]);
        if (!ix) return kErrNotOpen;
        (*keys)[i].assign(ix->h.key_length, 0);
        int r = make_key(*ix, rec, len, pos, (*keys)[i].data());
        if (r) return r;
    }
    return 0;
}

// The caller's buffer must hold fixed_length bytes and is filled whole: with a fixed length of 32,
// a record of 20 bytes is followed by 12 zeros, and a longer record is cut at 32.
void give_fixed(const StoreFile& f, const std::vector<uint8_t>& rec, uint8_t* fixed) {
    if (!fixed) return;
    size_t n = f.fixed_length;
    std::memset(fixed, 0, n);
    if (!rec.empty()) std::memcpy(fixed, rec.data(), std::min(n, rec.size()));
}

// The record landed on or written; inside a transaction it stays locked until commit or abort.
// The keys' buffers are swapped, not freed: the caller's vector gets the old ones back for reuse.
void set_current(Store& s, StoreFile& f, uint32_t pos, std::vector<std::vector<uint8_t>>&& keys) {
    txn_record_touched(s, f.number, pos);
    f.has_current = true;
    f.current = pos;
    f.current_keys.swap(keys);
    // Gives each index an entry even when the caller passed no keys. An empty entry means the key
    // is not known yet.
    f.current_keys.resize(f.indexes.size());
}

// The first four-byte serial segment in index order decides, the same choice rebuild_set makes; -1
// when the set has none.
int serial_offset(Store& s, StoreFile& f) {
    for (int n : f.indexes) {
        StoreFile* ix = file_of(s, n);
        if (!ix) continue;
        for (auto& sg : ix->idef.segments)
            if (sg.mode == kSegSerial && sg.length == 4) return sg.offset;
    }
    return -1;
}

// Takes space, writes the record, then enters its keys index by index, and undoes all this if an
// index refuses. With `keep` the number in the record stays; otherwise the new serial number is
// written into `rec`, which is the caller's buffer when called from add_record.
int add(Store& s, int file, uint8_t* rec, size_t len, bool keep, uint32_t* serial_out) {
    StoreFile* f = data_file(s, file);
    if (!f) return fail(s, file, kErrNotOpen);
    if (len == 0) return fail(s, file, kErrZeroLength);
    if (len < f->h.record_length) return fail(s, file, kErrTooShort);
    // The limit also keeps the sum of length and record header below from overflowing 32 bits.
    if (len > 0x7FFFFFFFu) return fail(s, file, kErrArgument);
    int r = mark_changed(s, *f);
    if (r) return fail(s, file, r);
    int soff = serial_offset(s, *f);
    uint32_t kept = soff >= 0 && size_t(soff) + 4 <= len ? get32(rec + soff) : 0;
    // Keys that do not depend on the position are checked before anything is written, so that a
    // duplicate leaves no trace but the serial number it used up.
    uint32_t pos = 0, serial = 0;
    uint32_t need = static_cast<uint32_t>(len) + record_header_size(*f);
    if ((r = take_record_space(s, *f, need, static_cast<uint32_t>(len), &pos, &serial)))
        return fail(s, file, r);
    if (soff >= 0 && size_t(soff) + 4 <= len) {
        if (keep) {
            // The counter is only raised: a kept number of 50 lifts a counter of 40 to 50, while a
            // kept 5 leaves it alone.
            if (kept > f->h.serial) f->h.serial = kept;
        } else {
            put32(rec + soff, serial);
        }
    }
    if (serial_out) *serial_out = keep ? kept : serial;
    if ((r = raw_write(*f, pos + record_header_size(*f), rec, len))) return fail(s, file, r);
    std::vector<std::vector<uint8_t>>& keys = f->scratch_keys;
    // The keys can be made only now, because those of indexes with duplicates contain the position
    // just assigned.
    r = keys_of(s, *f, rec, len, pos, &keys);
    size_t done = 0;
    for (; r == 0 && done < f->indexes.size(); ++done) {
        StoreFile* ix = file_of(s, f->indexes[done]);
        if ((r = mark_changed(s, *ix))) break;
        Tree t = index_tree(s, *ix);
        r = tree_insert(t, keys[done].data(), pos);
        if (r) break;
    }
    // `done` counts the indexes that took their key. If the third one refuses, it is 2, and
    // exactly the first two entries are removed before the space is given back. The refusal itself
    // is what the caller gets.
    if (r) {
        for (size_t i = 0; i < done; ++i) {
            StoreFile* ix = file_of(s, f->indexes[i]);
            Tree t = index_tree(s, *ix);
            tree_delete(t, keys[i].data());
        }
        release_record_space(s, *f, pos);
        finish_operation(s);
        return fail(s, file, r);
    }
    set_current(s, *f, pos, std::move(keys));
    return fail(s, file, finish_operation(s));
}

// The record at pos of the data file df, found along ix with key; checked against that key
// before anything is handed out. `record` (if given) receives the record whole, read once for
// the check and the caller. The key becomes the current record's key of ix: its buffer is taken
// over, `key` gets the one it replaces.
int read_at(Store& s, StoreFile& ix, StoreFile* df, uint32_t pos, std::vector<uint8_t>& key,
            uint8_t* fixed, std::vector<uint8_t>* record) {
    if (!df) return kErrNotOpen;
    // The record may go straight into the caller's vector, so that vector can be overwritten even
    // when a check below fails. `fixed` and the current record change only after all checks have
    // passed.
    std::vector<uint8_t>& rec = record ? *record : df->scratch_record;
    int r = read_record(s, *df, pos, &rec, kErrIndexedMark);
    if (r) return r;
    if (key.size() != ix.h.key_length ||
        !indexed_key_matches(ix, rec.data(), rec.size(), pos, key.data()))
        return kErrKeyMismatch;
    give_fixed(*df, rec, fixed);
    // set_current with only this index's key known, in the buffers of the keys before.
    txn_record_touched(s, df->number, pos);
    df->has_current = true;
    df->current = pos;
    df->current_keys.resize(df->indexes.size());
    // The other indexes' keys belong to the record before and must go; index_read makes one again
    // from the record when a step along that index needs it.
    for (size_t i = 0; i < df->indexes.size(); ++i) {
        if (df->indexes[i] == ix.number)
            df->current_keys[i].swap(key);
        else
            df->current_keys[i].clear();
    }
    return 0;
}

// Finds an entry by a step from the cursor or by a search, then lets read_at check and deliver the
// record. A search starts from the target if one is given, and for next and previous from the
// current record's key.
int index_read(Store& s, int key, int how, const uint8_t* target_key, uint8_t* fixed,
               std::vector<uint8_t>* record) {
    StoreFile* ix = index_file(s, key);
    if (!ix) return fail(s, key, kErrNotOpen);
    Tree t = index_tree(s, *ix);
    std::vector<uint8_t>& found = ix->scratch_found;
    uint32_t pos = 0, leaf = 0;
    int entry = -1;
    int r;
    StoreFile* owner = file_of(s, ix->data);
    // The leaf and entry remembered may be used only while the tree has not changed and the cursor
    // still stands on the current record. After a read along another index has moved to a
    // different record, this test fails and the key search below finds the place again.
    if ((how == kFindAfter || how == kFindBefore) && ix->cursor_version == ix->version &&
        ix->cursor_leaf && target_key == nullptr && owner && owner->has_current &&
        owner->current != 0 && owner->current == ix->cursor_record) {
        r = tree_step(t, ix->cursor_leaf, ix->cursor_entry, how == kFindAfter ? 1 : -1, &found,
                      &pos, &leaf, &entry);
    } else {
        std::vector<uint8_t>& k = ix->scratch_key;
        const uint8_t* kp = target_key; // the target is only read: searched for as it is
        StoreFile* df = owner;
        if (!df) return fail(s, key, kErrNotOpen);
        if (target_key) {
        } else if (how == kFindAfter || how == kFindBefore) {
            // After a delete has_current stays set while `current` is 0. The deleted record's keys
            // are still there, so next and previous go on from where it was.
            if (!df->has_current) return fail(s, key, kErrNoCurrent);
            size_t i = 0;
            while (i < df->indexes.size() && df->indexes[i] != key)
                ++i;
            if (i == df->indexes.size()) return fail(s, key, kErrNotOpen);
            if (df->current_keys[i].empty()) {
                // Without a known key and without a record to make it from, there is no place to
                // go on from.
                if (df->current == 0) return fail(s, key, kErrNoCurrent);
                std::vector<uint8_t> rec;
                if ((r = read_record(s, *df, df->current, &rec))) return fail(s, key, r);
                df->current_keys[i].resize(ix->h.key_length);
                if ((r = make_key(*ix, rec.data(), rec.size(), df->current,
                                  df->current_keys[i].data())))
                    return fail(s, key, r);
            }
            k = df->current_keys[i];
            kp = k.data();
        } else {
            k.assign(ix->h.key_length, 0);
            kp = k.data();
        }
        r = tree_find(t, how, kp, &found, &pos, &leaf, &entry);
    }
    if (r) return fail(s, key, r);
    if ((r = read_at(s, *ix, owner, pos, found, fixed, record))) return fail(s, key, r);
    // The cursor moves only after the record was read and checked; a failed read leaves it where
    // it was.
    ix->cursor_leaf = leaf;
    ix->cursor_entry = entry;
    ix->cursor_version = ix->version;
    ix->cursor_record = pos;
    return 0;
}

// Converts the caller's target in place, then completes a copy of it with position bytes. The
// target therefore comes back in key form and must be filled again before the next search.
int target_read(Store& s, int key, int how, uint8_t* target, uint8_t* fixed,
                std::vector<uint8_t>* record) {
    StoreFile* ix = index_file(s, key);
    if (!ix) return fail(s, key, kErrNotOpen);
    target_to_key(*ix, target);
    uint8_t k[256]; // key lengths stay below 256 (checked at open and create)
    size_t kl = ix->h.key_length, base = kl - (ix->idef.duplicates ? 4 : 0);
    if (kl > sizeof k) return fail(s, key, kErrKeyLength);
    std::memcpy(k, target, base);
    // With duplicates and a key length of 14, the target fills 10 bytes. Position bytes of 0x00
    // place an at-or-after search in front of all entries of that value, so it lands on the lowest
    // position.
    if (ix->idef.duplicates) // after: behind every duplicate
        std::memset(k + base, how == kFindAfter ? 0xFF : 0x00, 4);
    return index_read(s, key, how, k, fixed, record);
}

// Physical order: the data file's own records, walked by their total lengths.
int physical(Store& s, int file, int how, uint8_t* fixed, std::vector<uint8_t>* record) {
    StoreFile* f = data_file(s, file);
    StoreFile& o = *space_owner(s, *f);
    uint32_t member = f->in_super ? f->h.super_member : 0;
    // Members of a shared file lie mixed, so the walk steps over foreign records as it does over
    // free space.
    auto mine = [&](const RecordHeader& h) {
        return h.mark == kMarkActive &&
               (!f->in_super || (h.member == member && h.link != 0xFFFFFFFFu));
    };
    // logical_end is the offset of the last byte, so one more gives the end of the walk; 64 bits
    // keep that sum from wrapping.
    uint64_t end = uint64_t(o.h.logical_end) + 1;
    uint32_t start = kPageSize;
    if ((how == kFindAfter || how == kFindBefore) && !f->has_current)
        return fail(s, file, kErrNoCurrent);
    uint32_t from = f->cursor_leaf; // last physical position visited
    uint32_t best = 0;
    RecordHeader h;
    int r;
    if (how == kFindAfter) {
        if ((r = read_record_header(s, *f, from, &h))) return fail(s, file, r);
        start = from + h.total;
    }
    // Blocks can only be walked upwards. First and next stop at the first match; last and previous
    // keep the latest match and so walk from the start each time. With records A, B and C and the
    // walk last at C, previous notes A, then B, and stops on reaching C.
    for (uint64_t p = start; p + record_header_size(*f) <= end;) {
        if (how == kFindBefore && p >= from) break;
        if ((r = read_record_header(s, *f, static_cast<uint32_t>(p), &h))) return fail(s, file, r);
        if (mine(h)) {
            best = static_cast<uint32_t>(p);
            if (how == kFindFirst || how == kFindAfter) break;
        }
        p += h.total;
    }
    // Zero can stand for "none found" because the walk starts at kPageSize.
    if (best == 0) return fail(s, file, kErrNoRecord);
    std::vector<uint8_t> own;
    std::vector<uint8_t>& rec = record ? *record : own;
    if ((r = read_record(s, *f, best, &rec))) return fail(s, file, r);
    give_fixed(*f, rec, fixed);
    // No index keys are known after a physical read; the empty entries make index_read build them
    // on demand.
    set_current(s, *f, best, {});
    f->cursor_leaf = best;
    return 0;
}

// Lets the same read calls take a data file, read in physical order, or an index, read in key
// order.
int dispatch(Store& s, int key, int how, uint8_t* fixed, std::vector<uint8_t>* record) {
    StoreFile* f = file_of(s, key);
    if (!f) return fail(s, key, kErrNotOpen);
    if (f->kind == FileKind::Data || f->kind == FileKind::Plain)
        return physical(s, key, how, fixed, record);
    return index_read(s, key, how, nullptr, fixed, record);
}

} // namespace

int add_record(Store& s, int file, uint8_t* record, size_t length, uint32_t* serial) {
    return add(s, file, record, length, false, serial);
}

// The copy is needed because add takes a writable record; with `keep` set it does not change the
// bytes.
int add_record_keeping_number(Store& s, int file, const uint8_t* record, size_t length) {
    std::vector<uint8_t> copy(record, record + length);
    return add(s, file, copy.data(), length, true, nullptr);
}

// Checks the new keys, finds a place for the new length, then corrects the indexes. The record
// stays where it is if its block is large enough or can absorb a free block right behind it;
// otherwise it moves and every index entry must follow.
int rewrite_current(Store& s, int file, const uint8_t* rec, size_t len) {
    StoreFile* f = data_file(s, file);
    if (!f) return fail(s, file, kErrNotOpen);
    if (!f->has_current || f->current == 0) return fail(s, file, kErrNoCurrent);
    if (len == 0) return fail(s, file, kErrZeroLength);
    if (len < f->h.record_length) return fail(s, file, kErrTooShort);
    if (len > 0x7FFFFFFFu) return fail(s, file, kErrArgument);
    uint32_t pos = f->current;
    std::vector<uint8_t> old;
    int r = read_record(s, *f, pos, &old);
    if (r) return fail(s, file, r);
    std::vector<std::vector<uint8_t>> old_keys, new_keys;
    // The old keys come from the stored record and not from current_keys, where those of other
    // indexes may be empty.
    if ((r = keys_of(s, *f, old.data(), old.size(), pos, &old_keys)) ||
        (r = keys_of(s, *f, rec, len, pos, &new_keys)))
        return fail(s, file, r);
    // A changed key that a unique index already holds fails before anything is written.
    for (size_t i = 0; i < f->indexes.size(); ++i) {
        StoreFile* ix = file_of(s, f->indexes[i]);
        // With duplicates the position makes the key unique anyway, and an unchanged key would
        // find the record's own entry and look like a duplicate.
        if (ix->idef.duplicates || new_keys[i] == old_keys[i]) continue;
        Tree t = index_tree(s, *ix);
        std::vector<uint8_t> found;
        uint32_t fp;
        r = tree_find(t, kFindEqual, new_keys[i].data(), &found, &fp);
        if (r == 0) return fail(s, file, kErrDuplicateKey);
        if (r != kErrNoRecord) return fail(s, file, r);
    }
    if ((r = mark_changed(s, *f))) return fail(s, file, r);
    const uint32_t rh = record_header_size(*f);
    const uint32_t need = static_cast<uint32_t>(len) + rh;
    RecordHeader h;
    if ((r = read_record_header(s, *f, pos, &h))) return fail(s, file, r);
    uint32_t newpos = pos;
    // A shorter record keeps its block's whole length, so it can grow back later without moving.
    bool in_place = h.total >= need;
    if (!in_place) {
        StoreFile& o = *space_owner(s, *f);
        uint64_t next = uint64_t(pos) + h.total;
        RecordHeader nh;
        // The neighbour must lie inside the logical end, be free and be large enough together with
        // the block. A block of 100 bytes and a free one of 60 serve a need of 150; the record
        // then owns all 160, as no rest is split off.
        if (next + rh <= uint64_t(o.h.logical_end) + 1 &&
            read_record_header(s, *f, static_cast<uint32_t>(next), &nh) == 0 &&
            nh.mark == kMarkFree && uint64_t(h.total) + nh.total >= need && f->h.entries > 0) {
            Tree t = space_tree(s, *f);
            uint8_t key[12];
            // The space index orders free blocks by member, size and position, each four bytes
            // with the most significant first.
            put32be(key, f->in_super ? f->h.super_member : 0);
            put32be(key + 4, nh.total);
            put32be(key + 8, static_cast<uint32_t>(next));
            std::vector<uint8_t> found;
            uint32_t fp;
            int fr = tree_find(t, kFindEqual, key, &found, &fp);
            // Only a block listed in the space index under this member may be absorbed. Its entry
            // goes before the record's header grows, so that the same bytes are not offered as
            // free again. A block not found there is left alone and the record moves.
            if (fr == 0) {
                if (tree_delete(t, key)) return fail(s, file, kErrGrowInPlace);
                h.total += nh.total;
                in_place = true;
            } else if (fr != kErrNoRecord) {
                return fail(s, file, kErrGrowInPlace);
            }
        }
    }
    if (in_place) {
        h.used = static_cast<uint32_t>(len);
        if ((r = write_record_header(*f, pos, h)) || (r = raw_write(*f, pos + rh, rec, len)))
            return fail(s, file, r);
    } else {
        uint32_t serial;
        // The new copy is written before the old space is released, so the new place cannot
        // overlap the old record.
        if ((r = take_record_space(s, *f, need, static_cast<uint32_t>(len), &newpos, &serial)) ||
            (r = raw_write(*f, newpos + rh, rec, len)) || (r = release_record_space(s, *f, pos)))
            return fail(s, file, r);
        // Keys of indexes with duplicates contain the position, so a moved record needs them made
        // again.
        if ((r = keys_of(s, *f, rec, len, newpos, &new_keys))) return fail(s, file, r);
    }
    for (size_t i = 0; i < f->indexes.size(); ++i) {
        // A moved record changes every entry, even under the same key, because the entry holds its
        // position.
        if (new_keys[i] == old_keys[i] && newpos == pos) continue;
        StoreFile* ix = file_of(s, f->indexes[i]);
        if ((r = mark_changed(s, *ix))) return fail(s, file, r);
        Tree t = index_tree(s, *ix);
        // The old entry must go first: in a unique index a moved record with an unchanged key
        // would otherwise collide with itself. An old key that is not there means that index and
        // record disagree, hence the key mismatch.
        if ((r = tree_delete(t, old_keys[i].data())) ||
            (r = tree_insert(t, new_keys[i].data(), newpos)))
            return fail(s, file, r == kErrNoRecord ? kErrKeyMismatch : r);
    }
    if (newpos != pos) txn_record_touched(s, file, pos); // the space it left
    set_current(s, *f, newpos, std::move(new_keys));
    return fail(s, file, finish_operation(s));
}

// Removes the record's entry from every index before its space is released, so that no index still
// points to space that may be given out again.
int delete_current(Store& s, int file) {
    StoreFile* f = data_file(s, file);
    if (!f) return fail(s, file, kErrNotOpen);
    if (!f->has_current || f->current == 0) return fail(s, file, kErrNoCurrent);
    uint32_t pos = f->current;
    std::vector<uint8_t>& rec = f->scratch_record;
    int r = read_record(s, *f, pos, &rec);
    if (r) return fail(s, file, r);
    std::vector<std::vector<uint8_t>>& keys = f->scratch_keys;
    if ((r = keys_of(s, *f, rec.data(), rec.size(), pos, &keys))) return fail(s, file, r);
    if ((r = mark_changed(s, *f))) return fail(s, file, r);
    for (size_t i = 0; i < f->indexes.size(); ++i) {
        StoreFile* ix = file_of(s, f->indexes[i]);
        if ((r = mark_changed(s, *ix))) return fail(s, file, r);
        Tree t = index_tree(s, *ix);
        // The index the record was just read along knows its leaf, unless it changed since.
        uint32_t hint =
            ix->cursor_version == ix->version && ix->cursor_record == pos ? ix->cursor_leaf : 0;
        if ((r = tree_delete(t, keys[i].data(), hint)))
            return fail(s, file, r == kErrNoRecord ? kErrKeyMismatch : r);
    }
    if ((r = release_record_space(s, *f, pos))) return fail(s, file, r);
    txn_record_touched(s, file, pos);
    // has_current stays true, so rewriting, deleting or reading the current record reports
    // kErrNoCurrent while steps along an index still work.
    f->current = 0;             // next and previous go on from the deleted record's keys
    f->current_keys.swap(keys); // the old keys' buffers serve the next delete
    return fail(s, file, finish_operation(s));
}

int read_first(Store& s, int key, uint8_t* fixed, std::vector<uint8_t>* record) {
    return dispatch(s, key, kFindFirst, fixed, record);
}
int read_last(Store& s, int key, uint8_t* fixed, std::vector<uint8_t>* record) {
    return dispatch(s, key, kFindLast, fixed, record);
}
int read_next(Store& s, int key, uint8_t* fixed, std::vector<uint8_t>* record) {
    return dispatch(s, key, kFindAfter, fixed, record);
}
int read_previous(Store& s, int key, uint8_t* fixed, std::vector<uint8_t>* record) {
    return dispatch(s, key, kFindBefore, fixed, record);
}
// The target is changed to key form in place, here and in read_at_or_after.
int read_equal(Store& s, int key, uint8_t* target, uint8_t* fixed,
               std::vector<uint8_t>* record) {
    return target_read(s, key, kFindEqual, target, fixed, record);
}
int read_at_or_after(Store& s, int key, uint8_t* target, uint8_t* fixed,
                     std::vector<uint8_t>* record) {
    return target_read(s, key, kFindAtOrAfter, target, fixed, record);
}

int read_current(Store& s, int file, uint8_t* buffer, size_t size, size_t* length) {
    StoreFile* f = data_file(s, file);
    if (!f) return fail(s, file, kErrNotOpen);
    if (!f->has_current || f->current == 0) return fail(s, file, kErrNoCurrent);
    RecordHeader h;
    int r = read_record_header(s, *f, f->current, &h);
    if (r) return fail(s, file, r);
    if (h.mark != kMarkActive) return fail(s, file, kErrRecordMark);
    // Set before the size is checked, so that a caller who gets kErrBufferSmall knows how large a
    // buffer to bring.
    if (length) *length = h.used;
    if (h.used == 0) return fail(s, file, kErrZeroLength);
    if (h.used > size) return fail(s, file, kErrBufferSmall);
    return fail(s, file, raw_read(*f, f->current + record_header_size(*f), buffer, h.used));
}

int current_length(Store& s, int file, size_t* length) {
    StoreFile* f = data_file(s, file);
    if (!f) return fail(s, file, kErrNotOpen);
    if (!f->has_current || f->current == 0) return fail(s, file, kErrNoCurrent);
    RecordHeader h;
    int r = read_record_header(s, *f, f->current, &h);
    if (r) return fail(s, file, r);
    if (h.mark != kMarkActive) return fail(s, file, kErrRecordMark);
    *length = h.used;
    return 0;
}

// Returns 0 alike for a file that is not open, for no current record and for one just deleted, and
// reports no error.
uint32_t current_position(Store& s, int file) {
    StoreFile* f = data_file(s, file);
    return f && f->has_current ? f->current : 0;
}

int to_key_form(Store& s, int key, uint8_t* target) {
    StoreFile* ix = index_file(s, key);
    if (!ix) return fail(s, key, kErrNotOpen);
    target_to_key(*ix, target);
    return 0;
}

// Looks up a key without reading the record or moving the current one. `key_form` must already
// have passed through to_key_form and needs no position bytes. A key that is not there is no
// error: the result is 0 and the position stays 0.
int find_key(Store& s, int key, const uint8_t* key_form, uint32_t* position) {
    *position = 0;
    StoreFile* ix = index_file(s, key);
    if (!ix) return fail(s, key, kErrNotOpen);
    size_t base = ix->h.key_length - (ix->idef.duplicates ? 4 : 0);
    std::vector<uint8_t> k(key_form, key_form + base);
    k.resize(ix->h.key_length, 0);
    Tree t = index_tree(s, *ix);
    std::vector<uint8_t> found;
    uint32_t pos;
    // With duplicates the zero position bytes lead to the first entry of the value, the one with
    // the lowest position.
    int r = tree_find(t, ix->idef.duplicates ? kFindAtOrAfter : kFindEqual, k.data(), &found, &pos);
    if (r == kErrNoRecord) return 0;
    if (r) return fail(s, key, r);
    // An at-or-after search may land on a larger value, such as "BC" when "BB" is wanted, so the
    // bytes before the position are compared.
    if (std::memcmp(found.data(), k.data(), base) == 0) *position = pos;
    return 0;
}

// Takes the count from the header without walking the tree. For a data file the header counts the
// entries of its space index, so the result is free blocks and not records.
int count_keys(Store& s, int key, uint32_t* count) {
    StoreFile* f = file_of(s, key);
    if (!f) return fail(s, key, kErrNotOpen);
    *count = f->h.entries;
    return 0;
}

// Works from the given bytes alone and does not look at the entries in the index. If a segment
// fails, `out` still has the full key length but is only partly filled.
int build_key(Store& s, int key, const uint8_t* record, size_t length, uint32_t position,
              std::vector<uint8_t>* out) {
    StoreFile* ix = index_file(s, key);
    if (!ix) return fail(s, key, kErrNotOpen);
    out->assign(ix->h.key_length, 0);
    return fail(s, key, make_key(*ix, record, length, position, out->data()));
}

} // namespace gartling::store
