// Calls from the file layer into the transaction layer. Each does nothing while the store has
// not been initialised, so the file layer also works on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gartling::store {

struct Store;
struct StoreFile;
struct PhysFile;

// A physical file is about to be opened or created at `path`: while no logged file is open, the
// log moves to the file's directory and that directory is recovered first. Non-zero refuses
// the open (kErrInUse, kErrLogForeign, kErrRecoveryFailed).
int txn_phys_opening(Store& s, const std::string& path);
// A file was opened or created (its header read or written): a transaction-logged physical
// file starts pinning its changes. Non-zero refuses the open.
int txn_file_opened(Store& s, StoreFile& f);
// Whether `count` more files may be opened under the file limit given at initialisation (files
// a container keeps for itself, such as its member directory, do not count). 0 or the error.
int txn_files_available(Store& s, size_t count);
// A flag found set at open was cleared by a repair: from now on it is the store's own again.
void txn_flag_cleared(Store& s, StoreFile& f);
// The last user of a physical file is about to close its cache.
void txn_phys_closing(Store& s, PhysFile& p);
// flush_all ran: outside a transaction, what is pending is committed.
int txn_flushed(Store& s);
// A record was read or written: inside a transaction it is locked until commit or abort.
void txn_record_touched(Store& s, int data_file, uint32_t position);
// Record space released inside a transaction on a transaction-logged file: true when the layer
// took it over, to enter it into the space index when the transaction commits (dropped when it
// aborts); false when it is to be entered now.
bool txn_defer_release(Store& s, StoreFile& f, uint32_t position);

} // namespace gartling::store
