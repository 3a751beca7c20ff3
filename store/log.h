// The transaction log L0000001.FCS: after-images of the pages each transaction changed, closed
// by a commit record, appended and made durable with one sync per commit.
//
// Layout: a 64-byte header (magic "GLOG", version, log number, salt), then records
//   u32 payload length, u8 type, payload, u64 checksum
// all little-endian. Each checksum covers the length, type and payload and is chained from the
// previous record's checksum, starting from the salt the start file names for this log. A
// reused log gets a new salt, so stale records behind the current end never pass the chain;
// the first record that fails it (torn write, stale bytes, zeros) ends the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/io.h"
#include "store/recovery.h"

namespace gartling::store {

constexpr uint32_t kLogHeaderSize = 64;
constexpr uint32_t kLogMaxPayload = 1u << 20;

enum LogRecordType : uint8_t {
    kLogFile = 1,   // u32 id, u16 length, path, identity (recovery.h; absent in logs of earlier
                    // builds): names a physical file for later records
    kLogPage = 2,   // u32 id, u64 offset, u32 length, bytes: after-image of a page
    kLogFlag = 3,   // u32 id, u32 header position: a header whose update flag recovery clears
    kLogCommit = 4, // u32 transaction number, u32 records in the transaction
};

uint64_t log_checksum(uint64_t chain, const uint8_t* p, size_t n);
uint64_t new_salt();
std::string log_name(uint32_t number); // "L0000001.FCS"

struct LogWriter {
    const IoOps* ops = nullptr;
    int fd = -1;
    std::string path;
    uint32_t number = 0;
    uint64_t salt = 0;
    uint64_t chain = 0;     // checksum of the last record buffered
    uint64_t end = 0;       // file offset behind the last record written
    uint64_t allocated = 0; // bytes of the file known to exist (written zeros or records)
    uint32_t in_txn = 0;    // records buffered since the last commit record
    std::vector<uint8_t> buf;
    uint64_t syncs = 0;
    uint64_t bytes = 0;
};

// Creates or reuses the log file, locks it for this process (-EWOULDBLOCK when another holds
// it) and starts it over with `salt` (the header is written, not synced). 0 or -errno.
int log_open(LogWriter& w, const std::string& path, uint32_t number, uint64_t salt);
// Starts the log over (after a checkpoint): new salt, end behind the header.
int log_restart(LogWriter& w, uint64_t salt);
void log_close(LogWriter& w);

void log_add_file(LogWriter& w, uint32_t id, const std::string& path, const FileIdentity& identity);
void log_add_page(LogWriter& w, uint32_t id, uint64_t offset, const uint8_t* data, size_t n);
void log_add_flag(LogWriter& w, uint32_t id, uint32_t header_pos);
void log_add_commit(LogWriter& w, uint32_t txn);
// Writes what is buffered (may be called between records to bound memory). 0 or -errno.
int log_write(LogWriter& w);
// log_write, then one sync of the log. 0 or -errno.
int log_commit(LogWriter& w);
// Drops buffered records of an unfinished transaction; `end` stays.
void log_drop_buffer(LogWriter& w, uint64_t chain_before);

// Reading, for recovery.
struct LogRecord {
    uint8_t type = 0;
    uint64_t offset = 0; // of the record in the log file
    std::vector<uint8_t> payload;
};
struct LogReader {
    const IoOps* ops = nullptr;
    int fd = -1;
    uint64_t pos = 0;
    uint64_t size = 0;
    uint64_t chain = 0;
};
int log_reader_open(LogReader& r, const std::string& path, uint64_t salt, uint64_t start);
// 1 with the next valid record, 0 at the end of the valid log, -errno on a read error.
int log_reader_next(LogReader& r, LogRecord* out);
void log_reader_close(LogReader& r);

} // namespace gartling::store
