// Bulk copies for the backup: visiting every record of a data file along an index, and appending
// many records to a stand-alone file in large runs.
//
// Invariants:
//  - The visit lands on the records read_first and read_next would land on, in the same order,
//    with the same checks (the record's mark and member, a used length above 0, the key built
//    from the record equal to the index's), but reads each record once, walks the leaves
//    directly instead of searching from the current record, and leaves the current record alone.
//  - An appended file is byte for byte the file add_record_keeping_number would make of the same
//    records: each at the logical end, with its header, growing in the file's extension steps,
//    the serial counter raised by one per record and the header's sequence advanced by one per
//    record, as if the header had been written after each add. Only the header is written once
//    at the end instead of once per record, and the bytes reach the file in runs written around
//    the page cache.
#include <algorithm>
#include <cstring>

#include "store/internal.h"
#include "store/txn_hooks.h"

namespace gartling::store {

namespace {

// Bytes gathered before they go into the page cache and out to the file.
constexpr size_t kRunBytes = size_t(1) << 20;

StoreFile* appendable(Store& s, int file) {
    StoreFile* f = file_of(s, file);
    if (!f || f->kind != FileKind::Plain) return nullptr;
    return f;
}

} // namespace

int visit_records(Store& s, int key, RecordVisitor fn, void* user) {
    StoreFile* ix = file_of(s, key);
    if (!ix || ix->kind != FileKind::Index || !ix->data) return fail(s, key, kErrNotOpen);
    StoreFile* df = file_of(s, ix->data);
    if (!df) return fail(s, key, kErrNotOpen);
    Tree t = index_tree(s, *ix);
    uint32_t first = 0, leaf_pos = 0;
    int entry = 0;
    int r = tree_find(t, kFindFirst, nullptr, nullptr, &first, &leaf_pos, &entry);
    if (r == kErrNoRecord) return 0;
    if (r) return fail(s, key, r);
    const uint16_t kl = ix->h.key_length;
    // A chain longer than the file has nodes is a cycle.
    const uint32_t limit = space_owner(s, *ix)->h.logical_end / (t.node_size + t.rh) + 2;
    uint32_t steps = 0;
    std::vector<uint8_t> keys, rec;
    std::vector<uint32_t> positions;
    const Node* leaf;
    if ((r = node_view(t, leaf_pos, &leaf))) return fail(s, key, r);
    for (;;) {
        // The leaf's entries are copied out, so that what fn does leaves the walk alone.
        const int n = leaf->n;
        keys.assign(leaf->keys.begin() + size_t(entry) * kl, leaf->keys.begin() + size_t(n) * kl);
        positions.assign(leaf->ptrs.begin() + entry, leaf->ptrs.begin() + n);
        const uint32_t from = leaf->pos, right = leaf->right;
        for (size_t i = 0; i < positions.size(); ++i) {
            // The record two ahead is fetched into the processor's cache while this one is
            // copied: a walk over more records than that cache holds waits on memory otherwise.
            if (i + 2 < positions.size()) {
                const uint32_t ahead = positions[i + 2];
                cache_prefetch(df->phys->cache, ahead,
                               std::min<size_t>(256, kCachePageSize - ahead % kCachePageSize));
            }
            // The checks of read_at on the record the entry points to.
            if ((r = read_record(s, *df, positions[i], &rec, kErrIndexedMark)))
                return fail(s, key, r);
            const uint8_t* entry_key = keys.data() + i * kl;
            if (!indexed_key_matches(*ix, rec.data(), rec.size(), positions[i], entry_key))
                return fail(s, key, kErrKeyMismatch);
            txn_record_touched(s, df->number, positions[i]);
            if ((r = fn(user, rec.data(), rec.size()))) return r;
        }
        if (right == 0) return 0;
        if (++steps > limit) {
            structure_error(s, *ix, "cycle in sibling links", kErrBadChain);
            return fail(s, key, kErrBadChain);
        }
        if ((r = node_view(t, right, &leaf))) return fail(s, key, r);
        if (!leaf->leaf || leaf->left != from) {
            structure_error(s, *ix, "sibling links do not match", kErrBadChain);
            return fail(s, key, kErrBadChain);
        }
        entry = 0;
    }
}

int append_begin(Store& s, int data_file, AppendRun* run) {
    *run = AppendRun{};
    StoreFile* f = file_of(s, data_file);
    if (!f) return fail(s, data_file, kErrNotOpen);
    // A member, keys to add, free space to reuse or a log to write would each place or count
    // records otherwise than one after the other at the end.
    if (f->kind != FileKind::Plain || !f->indexes.empty() || f->h.entries != 0 ||
        (f->h.mode & kModeLogged))
        return fail(s, data_file, kErrArgument);
    run->s = &s;
    run->file = data_file;
    run->logical_end = f->h.logical_end;
    run->phys_end = f->h.phys_end;
    run->start = f->h.logical_end + 1;
    return 0;
}

namespace {

// The gathered bytes into the file, behind them the zeros up to the physical end that the
// growth steps wrote; the header's ends and serial counter move on with them.
int write_run(AppendRun& run, StoreFile& f) {
    if (run.records == 0) return 0;
    PageCache& c = f.phys->cache;
    const size_t tail = run.phys_end - run.logical_end;
    if (run.bytes.size() < run.used + tail) run.bytes.resize(run.used + tail);
    std::memset(run.bytes.data() + run.used, 0, tail);
    // Nothing reads the run again: straight to the file, no frame holds a copy.
    if (cache_write_around(c, run.start, run.bytes.data(), run.used + tail) < 0) return kErrWrite;
    f.h.logical_end = run.logical_end;
    f.h.phys_end = run.phys_end;
    f.h.serial += run.records;
    f.header_dirty = true;
    run.written += run.records;
    run.start = run.logical_end + 1;
    run.records = 0;
    run.used = 0;
    return 0;
}

} // namespace

int append_record(AppendRun& run, const uint8_t* record, size_t length) {
    if (!run.s) return kErrNotOpen;
    Store& s = *run.s;
    StoreFile* f = appendable(s, run.file);
    if (!f) return fail(s, run.file, kErrNotOpen);
    if (length == 0) return fail(s, run.file, kErrZeroLength);
    if (length < f->h.record_length) return fail(s, run.file, kErrTooShort);
    if (length > 0x7FFFFFFFu) return fail(s, run.file, kErrArgument);
    int r = mark_changed(s, *f);
    if (r) return fail(s, run.file, r);
    const uint32_t need = static_cast<uint32_t>(length) + kPlainRecordHeader;
    const uint64_t at = uint64_t(run.logical_end) + 1, end = at + need - 1;
    if (end >= 0xFFFFFFFFull) return fail(s, run.file, kErrFileTooLarge);
    // The growth step take_end would take.
    if (end > run.phys_end)
        run.phys_end =
            static_cast<uint32_t>(grown_phys_end(f->h, run.logical_end, run.phys_end, end));
    const size_t here = run.used;
    // The buffer only grows (to about a run), so that no byte of it is cleared for nothing.
    if (run.bytes.size() < here + need)
        run.bytes.resize(std::max(here + need, 2 * run.bytes.size()));
    run.used = here + need;
    encode_record_header({kMarkActive, need, static_cast<uint32_t>(length), 0, 0},
                         run.bytes.data() + here, kPlainRecordHeader);
    std::memcpy(run.bytes.data() + here + kPlainRecordHeader, record, length);
    run.logical_end = static_cast<uint32_t>(end);
    ++run.records;
    if (run.used >= kRunBytes && (r = write_run(run, *f))) return fail(s, run.file, r);
    return 0;
}

int append_end(AppendRun& run) {
    if (!run.s) return kErrNotOpen;
    StoreFile* f = appendable(*run.s, run.file);
    if (!f) return fail(*run.s, run.file, kErrNotOpen);
    int r = write_run(run, *f);
    if (r || run.written == 0) return fail(*run.s, run.file, r);
    // The header once, with the sequence it would have after one write per add.
    f->h.sequence += run.written - 1;
    run.written = 0;
    return fail(*run.s, run.file, write_header(*run.s, *f));
}

} // namespace gartling::store
