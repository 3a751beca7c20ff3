// Start files and automatic recovery.
//
// The two start files S0000000.FCS and S0000001.FCS say where recovery must begin: the log, its
// salt, the offset of its first record, and the headers whose update flag was set by logged
// changes before that point. They are written alternately (sequence number even: S0000000,
// odd: S0000001) and each carries a checksum, so a start file torn while being written leaves
// the other one, which recovery then takes. A start file marked clean was written at a clean
// shutdown that kept the files: nothing to recover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/io.h"

namespace gartling::store {

// What names a physical file beyond its path, taken from the disk when the file first enters a
// log (or a start file): its device and inode, the creation stamps of the header at offset 0,
// that header's write counter and the file's size. The same file later on has the same device,
// inode and stamps, a counter and a size not below these (files only grow between checkpoints,
// and every header write counts up); a copy put in its place, or another file under its name,
// does not. Recovery replays only onto the file its log names.
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    uint32_t file_id = 0, time_id = 0;
    uint32_t sequence = 0;
    uint64_t size = 0;
};
constexpr size_t kIdentityBytes = 40;
void encode_identity(const FileIdentity& id, uint8_t* out);
FileIdentity decode_identity(const uint8_t* in);
// From the disk through fd, never from a cache. 0 or -errno.
int read_identity(const IoOps& ops, int fd, FileIdentity* out);
// Whether `now` is the file `logged` names, in the same or a later state.
bool same_file(const FileIdentity& logged, const FileIdentity& now);

struct StartFlag {
    std::string path; // physical file
    uint32_t header_pos = 0;
    bool has_identity = false; // start files of earlier builds name the path only
    FileIdentity identity;
};

struct StartInfo {
    uint64_t sequence = 0;
    uint32_t log_number = 1;
    uint32_t next_txn = 1;
    uint64_t salt = 0;
    uint64_t log_offset = 0;
    bool clean = false;
    std::vector<StartFlag> flags;
};

std::string start_name(int slot); // "S0000000.FCS" / "S0000001.FCS"
// Writes the start file of slot sequence % 2 in `dir` and syncs it (and the directory when it
// was created). 0 or -errno.
int start_write(const std::string& dir, const StartInfo& info);
// The newest valid start file. 1 found, 0 none exists, -EBADMSG when files exist but none is
// valid, other -errno on read errors.
int start_read(const std::string& dir, StartInfo* out);
// Removes both start files and log `log_number`, then syncs the directory.
int remove_own_files(const std::string& dir, uint32_t log_number);

struct RecoveryResult {
    bool ran = false; // there was something to recover
    int error = 0;    // 0, or the store error that ended recovery
    uint64_t transactions = 0;
    uint64_t pages = 0;
    uint32_t next_txn = 1; // first transaction number free after the log
    std::vector<std::string> files;
};

// Automatic recovery of the log and start files in `dir` (the database directory): first the log
// is locked, so that the live log of another process is never replayed (kErrInUse); then every
// file the log or start file names is opened, locked and compared with its identity, and a file
// replaced or removed since stops recovery with kErrLogForeign before anything is written.
// Then it replays every committed transaction of the log named
// by the newest start file, syncs the files, clears the update flags that logged changes set,
// and then removes the start and log files (profile bit 0x200) or marks them clean. Writes
// "Beginning automatic recovery process" and "Automatic recovery completed" (or "Automatic
// recovery terminated with error" with the code) to the status log. Running it again after a
// crash during recovery gives the same result. 0 or the error also put in result->error.
int recover(const std::string& dir, unsigned profile, RecoveryResult* result);

} // namespace gartling::store
