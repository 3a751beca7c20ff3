// Shared pieces of the transaction tests: a small database of two member sets, a model of what
// it must hold, an I/O layer that simulates a power loss, and the verification of a database
// against a model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "store/io.h"
#include "store/store.h"
#include "store/txn.h"
#include "support/temp_dir.h"

namespace txntest {

namespace st = gartling::store;

using TempDir = ::TempDir; // tests/support/temp_dir.h

// Records: serial (4, filled by the store) at 0, value (4) at 4, tag (4) at 8, then the name
// and a filler text as variable fields. Indexes: 1 serial (unique), 2 name (unique, upper
// case, trailing-pad compressed), 3 value with duplicates.
constexpr int kContainer = 28;
constexpr int kSetA = 40, kSetB = 50;
constexpr uint16_t kFixed = 12;

st::FileSetDef member_def(const std::string& dir, int file_number, const std::string& member);
std::vector<uint8_t> make_record(uint32_t value, uint32_t tag, const std::string& name,
                                 size_t filler);

struct Db {
    std::string dir;
    st::Store s;
    explicit Db(std::string d) : dir(std::move(d)) {}
    std::string container() const { return dir + "/gartling.dat"; }
    st::InitParams params() const {
        st::InitParams p;
        p.dir = dir;
        return p;
    }
    int init() { return st::initialise(s, params()); }
    int create(); // container and both sets
    int open();   // container and both sets
};

// What a member set must hold: name -> (value, record length).
struct Row {
    uint32_t value = 0;
    size_t length = 0;
    bool operator==(const Row& o) const { return value == o.value && length == o.length; }
};
using Model = std::map<int, std::map<std::string, Row>>; // set file number -> rows

// Reads a set through each index and compares with the model; every record must be reachable
// through every index and nowhere twice.
void expect_matches(st::Store& s, int set, const std::map<std::string, Row>& rows);
// Same, returning a description of the first difference (empty when equal).
std::string differences(st::Store& s, int set, const std::map<std::string, Row>& rows);
// The structure checker's problems for the database file.
std::vector<std::string> check_problems(const std::string& path);

// One random transaction over the model: the operations, applied through `apply` (which gets
// the set, kind, name, new row) and to the model unless it is aborted. Returns false when the
// transaction aborts.
enum OpKind { kOpAdd, kOpRewrite, kOpDelete };
struct Op {
    int set;
    OpKind kind;
    std::string name;
    Row row;
};
// A set holding `max_rows` rows gets deletes instead of adds.
bool random_transaction(std::mt19937& rng, Model& model, std::vector<Op>* ops, int max_writes,
                        size_t max_rows = 400);
// Applies an operation to the store. 0 or the store error.
int apply_op(st::Store& s, const Op& op);

// A file's bytes (empty when it cannot be read); bytes written over a file in place, so that
// it keeps its inode as a copy over it does.
std::vector<uint8_t> file_bytes(const std::string& path);
void put_bytes(const std::string& path, const std::vector<uint8_t>& data);

// Files of a directory with their contents.
std::map<std::string, std::vector<uint8_t>> snapshot_dir(const std::string& dir,
                                                         const std::string& only = "");

// I/O layer that keeps, per file, what was written since the last sync, so that a power loss
// can be simulated: every unsynced write is undone (the last one optionally torn: only its
// first part survives), files whose creation was never made durable disappear. After `halt_at`
// operations that change the disk, every further call fails as if the machine had stopped.
struct PowerLossIo {
    st::IoOps ops{};
    const st::IoOps* previous = nullptr;
    long changes = 0;
    long halt_at = -1;
    bool halted = false;
    struct Undo {
        uint64_t off;
        std::vector<uint8_t> old; // bytes before the write (within the old size)
        size_t new_len;
    };
    struct FileLog {
        std::string path;
        uint64_t synced_size = 0;
        std::vector<Undo> undo;
    };
    std::map<int, FileLog> open_files;     // by descriptor
    std::map<std::string, FileLog> closed; // unsynced changes of closed files
    std::vector<std::string> created;      // created since their directory was last synced
    PowerLossIo();
    ~PowerLossIo();
    // Undoes what a power loss would lose; `tear` keeps the first half of the last write.
    void power_loss(bool tear);
};

} // namespace txntest
