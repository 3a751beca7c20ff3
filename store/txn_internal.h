// Inside of the transaction layer, shared with the rebuild.
#pragma once

#include <cstddef>

namespace gartling::store {

struct Store;
struct StoreFile;

// Commits what is pending outside a transaction (no-op inside one). 0 or an error.
int txn_commit_pending(Store& s);
// Pages pinned in all logged caches.
size_t txn_pinned_pages(Store& s);
// While set, recovery never clears this file's update flag: its contents are being rebuilt and
// only a finished rebuild makes them valid.
void txn_set_unsafe(Store& s, StoreFile& f, bool unsafe);

} // namespace gartling::store
