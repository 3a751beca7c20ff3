/*
 * Keeps an append-only log of records, each a 4-byte payload length, a type byte, the payload and
 * an 8-byte checksum. Every checksum is seeded with the one before it, the first with the log's
 * salt, so the reader accepts an unbroken run and stops at the first record that does not fit. The
 * log_add functions only build records in memory; log_write puts them in the file and log_commit
 * also syncs them. log_open must come first, and it starts the log anew.
 */
#include "store/log.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "store/bytes.h"

namespace gartling::store {
namespace {

constexpr uint8_t kMagic[4] = {'G', 'L', 'O', 'G'};
constexpr uint32_t kVersion = 1;
constexpr uint64_t kGrowStep = 1u << 20; // zeros written ahead so syncs rarely change the size

void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}
uint64_t get64(const uint8_t* p) {
    return get32(p) | (uint64_t(get32(p + 4)) << 32);
}

// The payload size given here must equal the bytes the caller appends before end_record, because
// the reader finds the checksum by it.
void begin_record(LogWriter& w, uint8_t type, size_t payload) {
    size_t at = w.buf.size();
    w.buf.resize(at + 5);
    put32(w.buf.data() + at, static_cast<uint32_t>(payload));
    w.buf[at + 4] = type;
}

void end_record(LogWriter& w, size_t start) {
    // Covers length, type and payload, so start must be the buffer's size from before
    // begin_record.
    w.chain = log_checksum(w.chain, w.buf.data() + start, w.buf.size() - start);
    size_t at = w.buf.size();
    w.buf.resize(at + 8);
    put64(w.buf.data() + at, w.chain);
    w.in_txn++;
}

int write_header(LogWriter& w) {
    uint8_t h[kLogHeaderSize] = {};
    std::memcpy(h, kMagic, 4);
    put32(h + 4, kVersion);
    put32(h + 8, w.number);
    put64(h + 16, w.salt);
    put64(h + 56, log_checksum(w.salt, h, 56));
    return io_write_full(*w.ops, w.fd, h, sizeof h, 0);
}

} // namespace

// Hashes 8 bytes a round, then the rest padded with zeros: 11 bytes take one round and a tail of
// 3. The length is mixed in as well, so a trailing zero byte differs from a missing one.
uint64_t log_checksum(uint64_t h, const uint8_t* p, size_t n) {
    const uint64_t M = 0x9E3779B97F4A7C15ull;
    h ^= n * 0xC2B2AE3D27D4EB4Full;
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8); // the value only feeds the hash: byte order fixed below
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
        h = (h ^ v) * M;
        h ^= h >> 29;
        p += 8;
        n -= 8;
    }
    uint64_t t = 0;
    for (size_t i = 0; i < n; ++i)
        t |= uint64_t(p[i]) << (8 * i);
    h = (h ^ t ^ (uint64_t(n) << 59)) * M;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

uint64_t new_salt() {
    std::random_device rd;
    uint64_t s = (uint64_t(rd()) << 32) ^ rd();
    s ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return s ? s : 1;
}

std::string log_name(uint32_t number) {
    char b[32];
    // The name has room for seven digits: 12345678 gives L2345678.FCS, the same name as 2345678.
    std::snprintf(b, sizeof b, "L%07u.FCS", number % 10000000u);
    return b;
}

int log_open(LogWriter& w, const std::string& path, uint32_t number, uint64_t salt) {
    w.ops = &io();
    int fd = w.ops->open(w.ops->ctx, path.c_str(), kIoRead);
    if (fd == -ENOENT) fd = w.ops->open(w.ops->ctx, path.c_str(), kIoCreate);
    if (fd < 0) return fd;
    w.fd = fd;
    w.path = path;
    w.number = number;
    // The lock must be held before log_restart overwrites the header of a log that another opener
    // may be using.
    int r = w.ops->lock ? w.ops->lock(w.ops->ctx, fd, kIoLockExclusive) : 0;
    if (r < 0) {
        log_close(w);
        return r;
    }
    uint64_t size = 0;
    r = w.ops->size(w.ops->ctx, fd, &size);
    if (r < 0) {
        log_close(w);
        return r;
    }
    w.allocated = size;
    if ((r = log_restart(w, salt)) < 0) {
        log_close(w);
        return r;
    }
    return 0;
}

int log_restart(LogWriter& w, uint64_t salt) {
    w.salt = salt;
    // Records of the earlier run stay in the file behind the new end. They fail the check only
    // because the chain starts from another salt, so each restart needs a new one.
    w.chain = salt;
    w.end = kLogHeaderSize;
    w.in_txn = 0;
    w.buf.clear();
    int r = write_header(w);
    if (r < 0) return r;
    if (w.allocated < kLogHeaderSize) w.allocated = kLogHeaderSize;
    return 0;
}

void log_close(LogWriter& w) {
    if (w.fd >= 0) w.ops->close(w.ops->ctx, w.fd);
    w.fd = -1;
    w.buf.clear();
    w.buf.shrink_to_fit();
}

void log_add_file(LogWriter& w, uint32_t id, const std::string& path, const FileIdentity& identity) {
    size_t start = w.buf.size();
    size_t n = std::min<size_t>(path.size(), 0xFFFF);
    begin_record(w, kLogFile, 6 + n + kIdentityBytes);
    size_t at = w.buf.size();
    w.buf.resize(at + 6 + n + kIdentityBytes);
    put32(w.buf.data() + at, id);
    put16(w.buf.data() + at + 4, static_cast<uint16_t>(n));
    std::memcpy(w.buf.data() + at + 6, path.data(), n);
    encode_identity(identity, w.buf.data() + at + 6 + n);
    end_record(w, start);
}

void log_add_page(LogWriter& w, uint32_t id, uint64_t offset, const uint8_t* data, size_t n) {
    size_t start = w.buf.size();
    // The 16 bytes are id, offset and length. The reader takes a payload above kLogMaxPayload + 64
    // for the end of the log, so n must stay within that.
    begin_record(w, kLogPage, 16 + n);
    size_t at = w.buf.size();
    w.buf.resize(at + 16 + n);
    put32(w.buf.data() + at, id);
    put64(w.buf.data() + at + 4, offset);
    put32(w.buf.data() + at + 12, static_cast<uint32_t>(n));
    std::memcpy(w.buf.data() + at + 16, data, n);
    end_record(w, start);
}

void log_add_flag(LogWriter& w, uint32_t id, uint32_t header_pos) {
    size_t start = w.buf.size();
    begin_record(w, kLogFlag, 8);
    size_t at = w.buf.size();
    w.buf.resize(at + 8);
    put32(w.buf.data() + at, id);
    put32(w.buf.data() + at + 4, header_pos);
    end_record(w, start);
}

void log_add_commit(LogWriter& w, uint32_t txn) {
    size_t start = w.buf.size();
    // Taken before end_record counts the commit itself: one file and two page records give 3.
    uint32_t count = w.in_txn;
    begin_record(w, kLogCommit, 8);
    size_t at = w.buf.size();
    w.buf.resize(at + 8);
    put32(w.buf.data() + at, txn);
    put32(w.buf.data() + at + 4, count);
    end_record(w, start);
    w.in_txn = 0;
}

int log_write(LogWriter& w) {
    if (w.buf.empty()) return 0;
    uint64_t need = w.end + w.buf.size();
    int r = io_write_full(*w.ops, w.fd, w.buf.data(), w.buf.size(), w.end);
    if (r < 0) return r;
    w.end = need;
    w.bytes += w.buf.size();
    w.buf.clear();
    // For need = 1500000 the target is 2097152, two steps of 1048576.
    if (need > w.allocated) {
        // Zeros ahead of the records: the file's size then changes once per step, not per sync.
        uint64_t target = (need + kGrowStep - 1) / kGrowStep * kGrowStep;
        static const std::vector<uint8_t> zeros(1u << 16);
        for (uint64_t at = need; at < target;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), target - at));
            if ((r = io_write_full(*w.ops, w.fd, zeros.data(), n, at)) < 0) return r;
            at += n;
        }
        w.allocated = target;
    }
    return 0;
}

int log_commit(LogWriter& w) {
    int r = log_write(w);
    if (r < 0) return r;
    // The sync runs even with an empty buffer, as earlier log_write calls may have left records
    // unsynced.
    w.syncs++;
    return w.ops->sync(w.ops->ctx, w.fd);
}

// Undoes only records still in the buffer: chain_before must be the chain from before the first of
// them, and none may have gone through log_write, which moves the end.
void log_drop_buffer(LogWriter& w, uint64_t chain_before) {
    w.buf.clear();
    w.chain = chain_before;
    w.in_txn = 0;
}

int log_reader_open(LogReader& r, const std::string& path, uint64_t salt, uint64_t start) {
    r.ops = &io();
    int fd = r.ops->open(r.ops->ctx, path.c_str(), kIoReadOnly);
    if (fd < 0) return fd;
    r.fd = fd;
    int e = r.ops->size(r.ops->ctx, fd, &r.size);
    if (e < 0) {
        log_reader_close(r);
        return e;
    }
    r.pos = start < kLogHeaderSize ? kLogHeaderSize : start;
    // For a start behind the header, salt must be the chain value reached at that point.
    r.chain = salt;
    return 0;
}

int log_reader_next(LogReader& r, LogRecord* out) {
    uint8_t head[5];
    if (r.pos + 5 + 8 > r.size) return 0;
    size_t got = 0;
    int e = io_read_full(*r.ops, r.fd, head, 5, r.pos, &got);
    if (e < 0) return e;
    uint32_t n = get32(head);
    // Checked before the allocation, so a damaged length cannot ask for a huge buffer.
    if (got < 5 || n > kLogMaxPayload + 64 || r.pos + 5 + n + 8 > r.size) return 0;
    std::vector<uint8_t> rec(5 + size_t(n) + 8);
    if ((e = io_read_full(*r.ops, r.fd, rec.data(), rec.size(), r.pos, &got)) < 0) return e;
    if (got < rec.size()) return 0;
    uint64_t c = log_checksum(r.chain, rec.data(), 5 + n);
    // A mismatch is the normal end of the log, such as a half-written record or leftovers of an
    // earlier run, so it gives 0 and no error.
    if (c != get64(rec.data() + 5 + n)) return 0;
    out->type = rec[4];
    out->offset = r.pos;
    out->payload.assign(rec.begin() + 5, rec.begin() + 5 + n);
    // Moves on only after a good record, so pos ends up right behind the last valid one.
    r.chain = c;
    r.pos += rec.size();
    return 1;
}

void log_reader_close(LogReader& r) {
    if (r.fd >= 0) r.ops->close(r.ops->ctx, r.fd);
    r.fd = -1;
}

} // namespace gartling::store
