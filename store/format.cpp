/*
 * Translates file and record headers between structs and their fixed byte layout, and works out
 * how many bytes of a tree node may be filled. The encode and decode functions mirror each other
 * offset by offset, so a field changed in one must change in the other or existing files are
 * misread. Nothing is validated while decoding; callers check the values afterwards. The
 * capacities are computed when a file is created and then stored in its header.
 */
#include "store/format.h"

#include <algorithm>
#include <cstring>

#include "store/bytes.h"
#include "store/errors.h"

namespace gartling::store {

void encode_header(const FileHeader& h, uint8_t* o) {
    // Clearing first gives a defined value to bytes that no field below covers.
    std::memset(o, 0, kHeaderSize);
    put32(o + 0, h.phys_end);
    put32(o + 4, h.free_nodes);
    put32(o + 8, h.logical_end);
    put32(o + 12, h.resources);
    put32(o + 16, h.member_chain);
    put32(o + 20, h.serial);
    put32(o + 24, h.entries);
    put32(o + 28, h.root);
    put32(o + 32, h.file_id);
    put32(o + 36, h.server_id);
    put16(o + 40, static_cast<uint16_t>(h.version));
    put16(o + 42, h.node_size);
    put16(o + 44, h.record_length);
    put16(o + 46, h.extension);
    put16(o + 48, h.mode);
    put16(o + 50, h.perm_mode);
    put16(o + 52, h.leaf_capacity);
    put16(o + 54, h.interior_capacity);
    o[kHeaderFlagOffset] = h.update_flag;
    o[57] = h.key_type;
    o[58] = h.duplicates;
    o[59] = h.delete_kind;
    o[60] = h.pad_byte;
    o[61] = h.flavour;
    o[62] = h.alignment;
    o[63] = h.pointer_size;
    put16(o + 64, h.file_type);
    put16(o + 66, h.key_length);
    put16(o + 68, h.extra_members);
    put16(o + 70, h.member_in_index);
    put32(o + 72, h.leftmost);
    put32(o + 76, h.super_member);
    put32(o + 80, h.header_pos);
    put32(o + 84, h.directory);
    put32(o + 88, h.time_id);
    put16(o + 92, h.super_kind);
    put16(o + 94, h.mark_capacity);
    put16(o + 96, h.name_length);
    put16(o + 98, h.ext_mode);
    put32(o + 100, h.def_flags);
    put32(o + 104, h.txn_high);
    put32(o + 108, h.sequence);
    put32(o + 112, h.update_time);
    std::memcpy(o + 116, h.reserved.data(), 12);
}

FileHeader decode_header(const uint8_t* i) {
    FileHeader h;
    h.phys_end = get32(i + 0);
    h.free_nodes = get32(i + 4);
    h.logical_end = get32(i + 8);
    h.resources = get32(i + 12);
    h.member_chain = get32(i + 16);
    h.serial = get32(i + 20);
    h.entries = get32(i + 24);
    h.root = get32(i + 28);
    h.file_id = get32(i + 32);
    h.server_id = get32(i + 36);
    // The version is signed, so the 16 bits are cast back: stored 0xFFFF reads as -1, not 65535.
    h.version = static_cast<int16_t>(get16(i + 40));
    h.node_size = get16(i + 42);
    h.record_length = get16(i + 44);
    h.extension = get16(i + 46);
    h.mode = get16(i + 48);
    h.perm_mode = get16(i + 50);
    h.leaf_capacity = get16(i + 52);
    h.interior_capacity = get16(i + 54);
    h.update_flag = i[kHeaderFlagOffset];
    h.key_type = i[57];
    h.duplicates = i[58];
    h.delete_kind = i[59];
    h.pad_byte = i[60];
    h.flavour = i[61];
    h.alignment = i[62];
    h.pointer_size = i[63];
    h.file_type = get16(i + 64);
    h.key_length = get16(i + 66);
    h.extra_members = get16(i + 68);
    h.member_in_index = get16(i + 70);
    h.leftmost = get32(i + 72);
    h.super_member = get32(i + 76);
    h.header_pos = get32(i + 80);
    h.directory = get32(i + 84);
    h.time_id = get32(i + 88);
    h.super_kind = get16(i + 92);
    h.mark_capacity = get16(i + 94);
    h.name_length = get16(i + 96);
    h.ext_mode = get16(i + 98);
    h.def_flags = get32(i + 100);
    h.txn_high = get32(i + 104);
    h.sequence = get32(i + 108);
    h.update_time = get32(i + 112);
    std::memcpy(h.reserved.data(), i + 116, 12);
    return h;
}

// Keeps only the mode bits in the mask and, for a logged file, sets 0x30 whatever the caller
// passed. Mode 0x832 gives 0x30: the 0x800 and 0x02 bits are dropped.
uint16_t permanent_mode(uint16_t mode) {
    uint16_t p = mode & 0x86F4;
    if (mode & kModeLogged) p |= 0x30;
    return p;
}

// Finds the largest leaf fill that still leaves room for marks. For 500 bytes after the node
// header and logged 12-byte duplicate keys, 32 entries leave 116 bytes where 128 are needed; 31
// leave 128 where 124 are needed. That gives leaf 360, interior 500 and 32 marks.
int index_capacities(uint16_t node_size, uint16_t key_length, uint8_t key_type, bool duplicates,
                     bool logged, Capacities* out) {
    if (node_size <= kNodeHeaderSize) return kErrIndexTooSmall;
    // Lead and pad compression each cost one byte per key. With duplicates the key length already
    // includes four extra bytes, so only unique keys have 4 added for the entry size.
    int k = key_length + ((key_type & kKeyLead) ? 1 : 0) + ((key_type & kKeyPad) ? 1 : 0);
    int e = duplicates ? k : k + 4;
    int interior = node_size - static_cast<int>(kNodeHeaderSize);
    if (interior / (k + 4) < 3) return kErrIndexTooSmall;
    bool compressed = (key_type & (kKeyLead | kKeyPad)) != 0;
    // Lowering `h` reduces the entry count step by step; the loop ends at the latest when fewer
    // than three entries fit, which is an error. Without logging the first pass returns, as no
    // room is set aside.
    for (int h = interior;; --h) {
        int n = h / e;
        if (n < 3) return kErrIndexTooSmall;
        int leaf = n * e - k;
        if (!logged) {
            *out = {static_cast<uint16_t>(leaf), static_cast<uint16_t>(interior),
                    static_cast<uint16_t>(node_size / 4)};
            return 0;
        }
        int room = node_size - static_cast<int>(kNodeHeaderSize) - leaf - k;
        // Compressed keys are allotted more marks: 10 entries with k below 48 need 10 * 3 / 2 = 15
        // marks, or 60 bytes, against 40 uncompressed.
        int t = compressed ? n * std::max(3, k / 12) / 2 : n;
        if (room >= 4 * t) {
            *out = {static_cast<uint16_t>(leaf), static_cast<uint16_t>(interior),
                    static_cast<uint16_t>(room / 4)};
            return 0;
        }
    }
}

void encode_record_header(const RecordHeader& r, uint8_t* o, uint32_t size) {
    put16(o, r.mark);
    put32(o + 2, r.total);
    put32(o + 6, r.used);
    // `size` selects the short form or the longer one used inside containers. The short form must
    // not write the last two fields, since those bytes already belong to the record's data.
    if (size >= kSuperRecordHeader) {
        put32(o + 10, r.member);
        put32(o + 14, r.link);
    }
}

RecordHeader decode_record_header(const uint8_t* i, uint32_t size) {
    RecordHeader r;
    r.mark = get16(i);
    r.total = get32(i + 2);
    r.used = get32(i + 6);
    // For the short form `member` and `link` keep the defaults of RecordHeader instead of picking
    // up record data.
    if (size >= kSuperRecordHeader) {
        r.member = get32(i + 10);
        r.link = get32(i + 14);
    }
    return r;
}

} // namespace gartling::store
