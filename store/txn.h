// Transactions of the store: initialisation (with automatic recovery), begin, commit, abort,
// the locks of records touched inside a transaction, checkpoints and the clean shutdown.
//
// Design (no-steal, redo log): every page of a transaction-logged physical file that changes
// stays pinned in its page cache; nothing uncommitted ever reaches a data file. Commit appends
// the after-images of the pinned pages to the log and makes the log durable with one sync; the
// pages stay dirty in their caches and reach their files at the next checkpoint (or when the
// cache evicts them), so a commit writes only its log. Changes made outside an explicit transaction (creating a
// member set, the clean-close headers) are committed the same way at the next flush, begin or
// close, so the files only ever hold committed states. A checkpoint syncs the data files and
// starts the log over; it runs when the log has grown past a limit, before a rebuild and when a
// file is closed. When the last logged file closes cleanly, the start and log files are removed
// (user profile 0x200) or marked clean.
//
// The log and start files live beside the database: the directory of the first file opened
// while no logged file is open, recovered before that file is read (or a directory given at
// initialisation). The process writing the log holds a lock on it, and every file it logs is
// named with its identity (recovery.h), so that no other process ever replays a live log and no
// replay goes onto a file that has been replaced. Locking and identities cost nothing per
// commit: both are taken when a file is opened, when the log is opened and at checkpoints.
//
// A failed write or sync of the log is never retried: the commit fails, the layer refuses every
// further change, and the next start recovers from what reached the disk.
//
// Transaction marks in index leaves are not kept, because none could ever be observed:
//  - Marks only hide keys from the searches of other transactions; the owner sees its added keys
//    and skips its deleted ones. One process and one thread use the store, and begin refuses a
//    second transaction while one is open, so every search made while a transaction is open is
//    that transaction's own. Inserting and removing keys at once gives each of its searches the
//    result marks would give (also for a unique index: a key deleted and added again meets only
//    the live one in the duplicate check, as the owner's search skips the deleted entry).
//  - Marks never reach a file: the pages of an open transaction stay pinned (no-steal) and are
//    neither written nor logged before commit, and marks are cleared by then. An abort drops the
//    pages, which gives back the pre-transaction bytes exactly, so a deleted key is back and an
//    added one gone without any mark to clear.
//  - Committed files therefore carry no marks, as a file written by any build does after its
//    transactions ended. Bytes at commit can differ in one respect from a store that keeps deleted
//    entries in place until commit: such a store could split a leaf during the transaction that
//    stays at one leaf here. Where a node splits is the implementer's choice; both trees hold the
//    same keys, capacities, high keys and links. The mark capacity still bounds a leaf's entries.
#pragma once

#include <cstdint>
#include <string>

#include "store/store.h"

namespace gartling::store {

// Errors of this layer (the store's own range).
enum TxnError : int {
    kErrNotInitialised = 630, // the store was not initialised
    kErrInTransaction = 631,  // begin inside an open transaction
    kErrNoTransaction = 632,  // commit or abort without one
    kErrLayerFailed = 633,    // an earlier log write or sync failed: no further changes
    kErrRecoveryFailed = 634, // automatic recovery did not complete: logged files stay closed
    kErrTooManyFiles = 635,   // more files open than initialise allowed
};

constexpr unsigned kProfileDeleteLogs = 0x200; // remove start and log files at a clean end
constexpr int kTxnLogged = 0x32;               // the program's begin mode

struct InitParams {
    int index_buffers = 3;
    int files = 29;       // files open at once (a container, each data file and each index)
    int node_sectors = 4; // of 128 bytes: the 512-byte page
    int data_buffers = 3;
    unsigned user_profile = kProfileDeleteLogs;
    std::string dir = ".";                 // where the status log and sort files live
    // Where the log and start files live. Empty: beside the database, that is in the directory
    // of the first file opened while no logged file is open; its recovery runs then, before the
    // file is read. Given: fixed, and recovery runs at initialisation.
    std::string log_dir;
    uint64_t checkpoint_bytes = 16u << 20; // log size that triggers a checkpoint
};

struct TxnStats {
    uint64_t commits = 0;    // commits that wrote to the log
    uint64_t log_syncs = 0;  // syncs of the log
    uint64_t data_syncs = 0; // syncs of data files (checkpoints, closes)
    uint64_t pages_logged = 0;
    uint64_t log_bytes = 0;
    uint64_t checkpoints = 0;
    uint64_t aborts = 0;
    uint64_t recovered_transactions = 0; // replayed at initialisation
};

// 0, kErrAlreadyInit (125) when already initialised, an argument error, or (with a log_dir
// given) the error that ended automatic recovery (kErrRecoveryFailed is then what opening a
// logged file gives). Without a log_dir, opening a file gives that error (kErrInUse,
// kErrLogForeign or kErrRecoveryFailed) when the recovery of its directory does not complete,
// and the next open tries again.
int initialise(Store& s, const InitParams& params = {});
bool initialised(const Store& s);

int begin_transaction(Store& s, int mode = kTxnLogged);
int commit_transaction(Store& s, int mode = 0);
int abort_transaction(Store& s);
bool in_transaction(const Store& s);
uint32_t transaction_number(const Store& s); // of the open transaction, 0 when none

// Whether the open transaction holds a lock on the record at `position` of `data_file`.
bool record_locked(const Store& s, int data_file, uint32_t position);
size_t locks_held(const Store& s);

// Commits changes made outside a transaction, syncs the data files and starts the log over.
int checkpoint(Store& s);
// close_all, with the clean shutdown of the log.
int shutdown(Store& s);

TxnStats txn_stats(const Store& s);

} // namespace gartling::store
