// Inside of the transaction layer, shared with the rebuild.
#pragma once

#include <cstddef>
#include <vector>

namespace gartling::store {

struct Store;
struct StoreFile;
struct PhysFile;

// Commits what is pending outside a transaction (no-op inside one). 0 or an error.
int txn_commit_pending(Store& s);
// Pages pinned in all logged caches.
size_t txn_pinned_pages(Store& s);
// While set, recovery never clears this file's update flag: its contents are being rebuilt and
// only a finished rebuild makes them valid.
void txn_set_unsafe(Store& s, StoreFile& f, bool unsafe);

// Direct writing for a rebuild: after a checkpoint (the log then holds no image of any page, so
// no replay can ever put an older page over a rebuilt one), the given files stop pinning and
// their pages go straight to the files, evicted in any order. Callers write no header of these
// files while direct writing is on: a header that names new space (logical end, root) reaches
// the file only through the log after txn_direct_end has made every page durable. A crash in
// between leaves the old headers, whose update flags (kept set by txn_set_unsafe) make the
// rebuild run again. Nothing commits while direct writing is on.
int txn_direct_begin(Store& s, const std::vector<PhysFile*>& files);
// Writes and syncs what the direct files hold, then pins their changes again. 0 or an error.
int txn_direct_end(Store& s);

} // namespace gartling::store
