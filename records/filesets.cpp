/*
 * Builds the store's definitions of the member sets and creates a new database from them. The
 * small helpers make key segments and three shapes of index; MemberSet combines them by data file
 * number, and MemberSetBeside respells the result for a container found under another name.
 * CreateDatabaseFiles makes the container first, because the members are named inside it, then
 * works through kMemberSetOrder and stops at the first error. Record lengths, key lengths and
 * segment offsets describe stored data, so a change here no longer fits databases that already
 * exist.
 */
#include "records/filesets.h"
#include "records/records.h"
#include "store/txn.h"

#include <cstring>

namespace st = gartling::store;

namespace {

st::SegmentDef text(int16_t length) {
    return {0, length, st::kSegTextUpper};
}
st::SegmentDef serial() {
    return {0, 4, st::kSegSerial};
}
st::SegmentDef integer(int16_t offset, int16_t length) {
    return {offset, length, st::kSegInteger};
}
st::SegmentDef raw(int16_t offset, int16_t length) {
    return {offset, length, st::kSegRaw};
}

// `length` has to equal the sum of the segment lengths: k_name.idx passes 40 for 30 + 2 + 2 + 2 +
// 4.
st::IndexDef name_index(const std::string& file, uint16_t length,
                        std::vector<st::SegmentDef> segments) {
    st::IndexDef d;
    d.file_name = file;
    d.key_length = length;
    d.key_type = st::kKeyPad;
    d.empty_char = ' ';
    d.segments = std::move(segments);
    return d;
}

st::IndexDef number_index(const std::string& file) {
    st::IndexDef d;
    d.file_name = file;
    d.key_length = 4;
    d.segments = {serial()};
    return d;
}

// Here `length` is four more than the segments add up to: 8 for the single 4-byte segment of
// k_gnr.idx, 20 for the 16 bytes of msn_gtlg.idx. Keep that difference when a segment is added or
// widened.
st::IndexDef dup_index(const std::string& file, uint16_t length,
                       std::vector<st::SegmentDef> segments) {
    st::IndexDef d;
    d.file_name = file;
    d.key_length = length;
    d.duplicates = true;
    d.segments = std::move(segments);
    return d;
}

} // namespace

std::string ContainerPath(const std::string& prefix) {
    return prefix + "gartling.dat";
}

st::FileSetDef MemberSet(int data_file, const std::string& prefix) {
    st::FileSetDef d;
    // With the prefix "db/" the crops become "db/gartling.dat!kulturen". MemberSetBeside relies on
    // this container path standing at the front of data and index names alike.
    const std::string c = ContainerPath(prefix) + "!";
    d.data_extension = 4096;
    d.index_extension = 4096;
    d.data_mode = kDataModeBits;
    d.index_mode = kIndexModeBits;
    d.file_number = static_cast<int16_t>(data_file);
    switch (data_file) {
    case 1:
        d.name = c + "gartling";
        d.record_length = 12;
        d.indexes = {name_index(c + "g_name.idx", 25, {text(25)}), number_index(c + "g_nr.idx")};
        break;
    case 4:
        d.name = c + "kulturen";
        d.record_length = 42;
        // Segment order is sort order: the name first, then the numbers at 12, 10 and 8, and the
        // serial last to separate records that agree in all of these.
        d.indexes = {
            name_index(c + "k_name.idx", 40,
                       {text(30), integer(12, 2), integer(10, 2), integer(8, 2), serial()}),
            number_index(c + "k_nr.idx"), dup_index(c + "k_gnr.idx", 8, {raw(4, 4)}),
            dup_index(c + "k_kgrnr.idx", 8, {raw(20, 4)})};
        break;
    case 9:
        d.name = c + "kultgrp";
        d.record_length = 4;
        d.indexes = {name_index(c + "kgr_name.idx", 80, {text(80)}),
                     number_index(c + "kgr_nr.idx")};
        break;
    case 12:
        d.name = c + "duenger";
        d.record_length = 46;
        d.indexes = {name_index(c + "dng_name.idx", 30, {text(30)}),
                     number_index(c + "dng_nr.idx")};
        break;
    case 15:
        d.name = c + "mittel";
        d.record_length = 30;
        d.indexes = {name_index(c + "mtl_name.idx", 30, {text(30)}),
                     number_index(c + "mtl_nr.idx")};
        break;
    case 22:
        d.name = c + "massnm";
        d.record_length = 20;
        // msn_kdat.idx and msn_datm.idx hold the same four segments; one begins with the number at
        // offset 8, the other ends with it, so swapping segments would change the sequence in
        // which records are found.
        d.indexes = {number_index(c + "msn_nr.idx"),
                     dup_index(c + "msn_gtlg.idx", 20,
                               {integer(18, 2), integer(4, 4), integer(8, 4), integer(12, 2),
                                integer(14, 2), integer(16, 2)}),
                     dup_index(c + "msn_kdat.idx", 14,
                               {integer(8, 4), integer(12, 2), integer(14, 2), integer(16, 2)}),
                     dup_index(c + "msn_datm.idx", 14,
                               {integer(12, 2), integer(14, 2), integer(16, 2), integer(8, 4)})};
        break;
    default:
        // Takes back the number set before the switch, so a caller can recognise an unknown file
        // by 0.
        d.file_number = 0;
        break;
    }
    return d;
}

st::FileSetDef MemberSetBeside(int data_file, const std::string& prefix,
                               const std::string& container) {
    st::FileSetDef def = MemberSet(data_file, prefix);
    const std::string written = ContainerPath(prefix);
    auto rename = [&](std::string& name) {
        // Only the leading container path is exchanged: "db/gartling.dat!massnm" with the
        // container "db/GARTLING.DAT" becomes "db/GARTLING.DAT!massnm". A name that does not start
        // with the path stays as it is.
        if (name.compare(0, written.size(), written) == 0)
            name = container + name.substr(written.size());
    };
    rename(def.name);
    for (st::IndexDef& index : def.indexes)
        rename(index.file_name);
    return def;
}

int CreateDatabaseFiles(st::Store& s, const std::string& prefix,
                        void (*progress)(const std::string& path), int* failed_file) {
    int unused = 0;
    int& failed = failed_file ? *failed_file : unused;
    const std::string container = ContainerPath(prefix);
    // Set ahead of each step, so that an early return already names the file being worked on.
    failed = kFileContainer;
    if (progress) progress(container);
    int r = st::create_container(s, kFileContainer, container, kContainerGrowth,
                                 kContainerModeBits);
    if (r) return r;
    for (int file : kMemberSetOrder) {
        const st::FileSetDef def = MemberSet(file, prefix);
        failed = file;
        if (progress) progress(def.name);
        if ((r = st::create_set(s, def))) {
            // The store may know more exactly which file of the set failed; its number then
            // replaces that of the data file.
            if (s.last_file) failed = s.last_file;
            return r;
        }
        if (file == kFilePlot) {
            const std::vector<std::uint8_t> ident = IdentificationResource(kIdentDatabase);
            const bool logged = st::initialised(s);
            if (logged && (r = st::begin_transaction(s, st::kTxnLogged))) return r;
            if ((r = st::add_resource(s, kFilePlot, ident.data(), ident.size()))) {
                // The result of the abort is dropped on purpose of keeping `r`, the error that
                // caused it.
                if (logged) st::abort_transaction(s);
                return r;
            }
            if (logged && (r = st::commit_transaction(s, 0))) return r;
        }
    }
    failed = 0;
    return 0;
}
