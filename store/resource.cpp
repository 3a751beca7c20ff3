// Resources: the circular, doubly linked chain in ascending order of type and number, its head
// record, adding and reading, and the definition resource "FC!DEF".
#include <cstdio>
#include <cstring>

#include "store/bytes.h"
#include "store/internal.h"

namespace gartling::store {
namespace {

// total is the whole space from the mark on, used the data alone. type and number are not header
// fields but the first eight bytes of the data.
struct Res {
    uint32_t pos, total, used, next, prev, type, number;
};

int read_res(Store& s, StoreFile& f, uint32_t pos, Res* out) {
    StoreFile& o = *space_owner(s, f);
    // logical_end is the position of the last byte in use, hence the + 1: with 9999 a header may
    // fill bytes up to and including 9999. The 64-bit sum cannot wrap near 4 GiB.
    if (pos < kPageSize || uint64_t(pos) + kResourceHeader > uint64_t(o.h.logical_end) + 1) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "resource beyond the file pos=%lxx", (unsigned long)pos);
        structure_error(s, f, msg, kErrBadChain);
        return kErrBadChain;
    }
    uint8_t b[kResourceHeader + 8];
    int r = raw_read(f, pos, b, sizeof b);
    if (r) return r;
    out->pos = pos;
    out->total = get32(b + 2);
    out->used = get32(b + 6);
    out->next = get32(b + 14);
    out->prev = get32(b + 18);
    out->type = get32(b + 22);
    out->number = get32(b + 26);
    // used must cover at least type and number. total is tested against the header size before the
    // subtraction, which would wrap to a huge value for a smaller total.
    if (get16(b) != kMarkResource || out->used < 8 || out->total < kResourceHeader ||
        out->used > out->total - kResourceHeader ||
        uint64_t(pos) + out->total > uint64_t(o.h.logical_end) + 1) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "bad resource header mark=%xx pos=%lxx", get16(b),
                      (unsigned long)pos);
        structure_error(s, f, msg, kErrBadChain);
        return kErrBadChain;
    }
    return 0;
}

// The chain in order, head first; checks the back links and bounds the walk.
int walk(Store& s, StoreFile& f, std::vector<Res>* out) {
    out->clear();
    uint32_t head = f.h.resources;
    if (head == 0) return kErrNoRecord;
    StoreFile& o = *space_owner(s, f);
    // Each resource takes at least a header's room, so a walk longer than this cannot be a ring
    // within the file; the + 2 is slack.
    size_t limit = o.h.logical_end / kResourceHeader + 2;
    Res cur;
    int r = read_res(s, f, head, &cur);
    if (r) return r;
    out->push_back(cur);
    while (cur.next != head) {
        if (out->size() > limit) {
            structure_error(s, f, "cycle in the resource chain", kErrBadChain);
            return kErrBadChain;
        }
        Res nx;
        if ((r = read_res(s, f, cur.next, &nx))) return r;
        if (nx.prev != cur.pos) {
            structure_error(s, f, "resource chain links do not match", kErrBadChain);
            return kErrBadChain;
        }
        out->push_back(nx);
        cur = nx;
    }
    // The ring must also close backwards. A lone head skips the loop but is held to the same rule:
    // its prev must be its own position.
    if (out->front().prev != cur.pos) {
        structure_error(s, f, "resource chain links do not match", kErrBadChain);
        return kErrBadChain;
    }
    return 0;
}

// Writes the header only; type and number lie in the data behind it, which the caller writes
// before linking the resource in.
int write_res_header(StoreFile& f, uint32_t pos, uint32_t total, uint32_t used, uint32_t member,
                     uint32_t next, uint32_t prev) {
    uint8_t b[kResourceHeader];
    put16(b, kMarkResource);
    put32(b + 2, total);
    put32(b + 6, used);
    put32(b + 10, member);
    put32(b + 14, next);
    put32(b + 18, prev);
    return raw_write(f, pos, b, sizeof b);
}

int set_link(StoreFile& f, uint32_t pos, bool next, uint32_t value) {
    uint8_t b[4];
    put32(b, value);
    return raw_write(f, pos + (next ? 14 : 18), b, 4);
}

} // namespace

int resource_chain(Store& s, StoreFile& f, std::vector<uint32_t>* positions,
                   std::vector<std::pair<uint32_t, uint32_t>>* type_numbers) {
    std::vector<Res> chain;
    int r = walk(s, f, &chain);
    if (r) return r;
    for (auto& c : chain) {
        if (positions) positions->push_back(c.pos);
        if (type_numbers) type_numbers->push_back({c.type, c.number});
    }
    return 0;
}

int create_resource_head(Store& s, StoreFile& f) {
    uint32_t pos, total, serial;
    int r;
    // Type 0, number 0 and the zero that ends an empty name: 4 + 4 + 1 bytes.
    const uint32_t used = 9;
    if (f.kind == FileKind::Index && f.in_super) {
        total = kPageSize; // a whole page, placed like a node
        r = take_end(s, f, total, true, &pos);
    } else {
        total = kResourceHeader + used;
        r = take_record_space(s, f, total, used, &pos, &serial);
    }
    if (r) return r;
    uint32_t member = f.in_super ? f.h.super_member : 0;
    // A ring of one: both links point at the head itself. This replaces the active-record header
    // that take_record_space writes at pos.
    if ((r = write_res_header(f, pos, total, used, member, pos, pos))) return r;
    uint8_t data[9] = {};
    if ((r = raw_write(f, pos + kResourceHeader, data, sizeof data))) return r;
    f.h.resources = pos;
    f.header_dirty = true;
    return 0;
}

int add_resource_data(Store& s, StoreFile& f, const uint8_t* data, size_t length,
                      uint32_t* number) {
    // Eight bytes of type and number plus at least the zero that ends the name, which is looked
    // for from the name's start. The upper limit keeps length plus header within 32 bits.
    if (length < 9 || length > 0x7FFFFFF0u || !std::memchr(data + 8, 0, length - 8))
        return kErrArgument;
    std::vector<Res> chain;
    int r = walk(s, f, &chain);
    if (r) return r;
    uint32_t type = get32(data), num = get32(data + 4);
    // One above the highest number of the type, not the first gap: 1, 2 and 7 give 8. A type not
    // yet present starts at 0; type 0 already has the head, so it starts at 1.
    if (num == 0xFFFFFFFFu) {
        bool any = false;
        uint32_t best = 0;
        for (auto& c : chain)
            if (c.type == type && (!any || c.number > best)) best = c.number, any = true;
        num = any ? best + 1 : 0;
    }
    // The head stays first. With (0,0), (0,1), (5,2), (5,7) in the chain, (5,4) stops at index 3
    // and goes between (5,2) and (5,7).
    size_t at = 1; // insert before the first entry above (type, num)
    for (; at < chain.size(); ++at) {
        if (chain[at].type == type && chain[at].number == num) return kErrResourceExists;
        if (chain[at].type > type || (chain[at].type == type && chain[at].number > num)) break;
    }
    // The loop does not look at the head, so its pair is refused here, still before space is
    // taken.
    if (type == 0 && num == 0) return kErrResourceExists;
    uint32_t total = kResourceHeader + static_cast<uint32_t>(length), pos, serial;
    if (f.kind == FileKind::Index)
        r = take_end(s, f, total, false, &pos);
    else
        r = take_record_space(s, f, total, static_cast<uint32_t>(length), &pos, &serial);
    if (r) return r;
    const Res& prev = chain[at - 1];
    uint32_t next_pos = at < chain.size() ? chain[at].pos : chain[0].pos;
    uint32_t member = f.in_super ? f.h.super_member : 0;
    if ((r = write_res_header(f, pos, total, static_cast<uint32_t>(length), member, next_pos,
                              prev.pos)))
        return r;
    // The chosen number must be in the stored bytes, since read_res takes it from there.
    std::vector<uint8_t> copy(data, data + length);
    put32(copy.data() + 4, num);
    if ((r = raw_write(f, pos + kResourceHeader, copy.data(), copy.size()))) return r;
    // The neighbours are linked last, so a write that fails before this leaves the old chain
    // whole. When the head is the only entry, both calls patch the head.
    if ((r = set_link(f, prev.pos, true, pos)) || (r = set_link(f, next_pos, false, pos))) return r;
    if (number) *number = num;
    return 0;
}

void build_definition_resource(const FileSetDef& def, const std::string& data_ext,
                               const std::string& index_ext, uint32_t now,
                               std::vector<uint8_t>* out) {
    std::vector<uint8_t> slot(36, 0);
    // p holds only until the first insert, which may move the vector's bytes, so the fixed 36
    // bytes are filled in before that.
    uint8_t* p = slot.data();
    put16(p + 4, static_cast<uint16_t>(def.file_number));
    put16(p + 6, def.record_length);
    put16(p + 8, def.data_extension);
    put16(p + 10, def.data_mode);
    put16(p + 12, static_cast<uint16_t>(def.indexes.size()));
    put16(p + 14, def.index_extension);
    put16(p + 16, def.index_mode);
    put16(p + 30, static_cast<uint16_t>(def.file_number));
    bool all_named = true;
    for (auto& ix : def.indexes) {
        uint8_t d[32] = {};
        put16(d, ix.key_length);
        put16(d + 2, ix.key_type);
        put16(d + 4, ix.duplicates ? 1 : 0);
        put16(d + 8, ix.empty_char);
        put16(d + 10, static_cast<uint16_t>(ix.segments.size()));
        slot.insert(slot.end(), d, d + 32);
        if (ix.file_name.empty()) all_named = false;
    }
    // Segments follow behind all index entries; the segment count in each entry tells whose they
    // are.
    for (auto& ix : def.indexes)
        for (auto& sg : ix.segments) {
            uint8_t d[6];
            put16(d, static_cast<uint16_t>(sg.offset));
            put16(d + 2, static_cast<uint16_t>(sg.length));
            put16(d + 4, static_cast<uint16_t>(sg.mode));
            slot.insert(slot.end(), d, d + 6);
        }
    slot.insert(slot.end(), def.name.begin(), def.name.end());
    slot.push_back(0);
    slot.insert(slot.end(), 128, 0);
    for (auto& ix : def.indexes)
        if (!ix.file_name.empty()) {
            slot.insert(slot.end(), ix.file_name.begin(), ix.file_name.end());
            slot.push_back(0);
        }
    uint8_t ext[8] = {};
    std::memcpy(ext, data_ext.data(), std::min<size_t>(8, data_ext.size()));
    slot.insert(slot.end(), ext, ext + 8);
    // Cleared for its second use, or the tail of a longer data extension would remain. The index
    // extension stays zero when every index names its own file.
    std::memset(ext, 0, 8);
    if (!all_named) std::memcpy(ext, index_ext.data(), std::min<size_t>(8, index_ext.size()));
    slot.insert(slot.end(), ext, ext + 8);

    // Rounded up to a multiple of 8. One index with one segment and no file name, and a data name
    // of 20 characters, make 36 + 32 + 6 + 21 + 128 + 16 = 239, so 240 are reserved; the resource
    // needs 520 bytes and is filled up to 2026.
    uint32_t reserved = static_cast<uint32_t>((slot.size() + 7) / 8 * 8);
    out->assign(std::max<size_t>(2026, 280 + reserved), 0);
    uint8_t* d = out->data();
    put32(d, 0);
    put32(d + 4, 1);
    // The zero that ends the name comes from the fill above; add_resource_data refuses data
    // without one.
    std::memcpy(d + 8, "FC!DEF", 6);
    put32(d + 16, 280 + reserved);
    put32(d + 20, now);
    put32(d + 24, 280);
    put16(d + 28, static_cast<uint16_t>(reserved));
    put16(d + 30, static_cast<uint16_t>(slot.size()));
    std::memcpy(d + 280, slot.data(), slot.size());
}

int add_resource(Store& s, int file, const uint8_t* data, size_t length, uint32_t* number) {
    StoreFile* f = file_of(s, file);
    if (!f) return fail(s, file, kErrNotOpen);
    int r = add_resource_data(s, *f, data, length, number);
    if (!r) r = finish_operation(s);
    return fail(s, file, r);
}

// *length gets the stored length even when buffer is smaller: 2026 stored and a size of 500 copy
// 500 bytes and report 2026. It is not set when nothing is found.
int read_resource(Store& s, int file, uint32_t type, uint32_t number, uint8_t* buffer, size_t size,
                  size_t* length) {
    StoreFile* f = file_of(s, file);
    if (!f) return fail(s, file, kErrNotOpen);
    std::vector<Res> chain;
    int r = walk(s, *f, &chain);
    if (r) return fail(s, file, r);
    for (auto& c : chain)
        if (c.type == type && c.number == number) {
            if (length) *length = c.used;
            r = raw_read(*f, c.pos + kResourceHeader, buffer, std::min<size_t>(size, c.used));
            return fail(s, file, r);
        }
    return fail(s, file, kErrNoRecord);
}

// The chain ascends, so the first hit has the lowest type above 0; the head and the definition
// resource, both of type 0, are passed over.
int read_first_app_resource(Store& s, int file, uint8_t* area, size_t size) {
    StoreFile* f = file_of(s, file);
    if (!f) return fail(s, file, kErrNotOpen);
    std::vector<Res> chain;
    int r = walk(s, *f, &chain);
    if (r) return fail(s, file, r);
    for (auto& c : chain)
        if (c.type != 0)
            return fail(
                s, file,
                raw_read(*f, c.pos + kResourceHeader, area, std::min<size_t>(size, c.used)));
    return fail(s, file, kErrNoRecord);
}

} // namespace gartling::store
