// Error numbers of the store. Those below 600 are the numbers callers and stored files know;
// 600 and up are this store's own.
#pragma once

namespace gartling::store {

enum StoreError : int {
    kOk = 0,
    kErrDuplicateKey = 2,
    kErrCannotOpen = 12,    // file missing, or member name not in the host's directory
    kErrBadFileKind = 13,   // file type, superfile kind or additional members out of range
    kErrNotClosed = 14,     // update flag set: not closed cleanly
    kErrMustRebuild = 15,   // compacted ('c'): indexes must be rebuilt
    kErrIndexTooSmall = 20, // fewer than three entries per node
    kErrMembers = 23,       // additional index members out of range
    kErrFreeNode = 25,      // node on the free-node stack not marked released
    kErrZeroPosition = 29,
    kErrFileTooLarge = 39, // logical end would pass 2^32
    kErrNodeSize = 40,
    kErrHeaderVersion = 43,
    kErrKeyLength = 45,
    kErrFixedAsVariable = 48,
    kErrKeyType = 52,
    kErrNodeMember = 69,
    kErrNoCurrent = 100,
    kErrNoRecord = 101,    // no such record, or end of index
    kErrIndexedMark = 114, // record reached through an index does not carry the active mark
    kErrAlreadyInit = 125,
    kErrGrowInPlace = 146,
    kErrFreeMark = 147, // block taken from the space index is not free space
    kErrTooShort = 149, // record shorter than the minimum record length
    kErrBufferSmall = 153,
    kErrZeroLength = 154,
    kErrRecordMark = 158,
    kErrKeyMismatch = 160, // record read through an index does not give the key found
    kErrHostNotOpen = 413,
    kErrHostNodeSize = 417,
    kErrNameLength = 418,
    kErrMissingField = 445, // record ends before a variable field named by a key segment
    kErrNodeBeyondEnd = 519,

    kErrRead = 600,      // the operating system failed a read
    kErrWrite = 601,     // ... a write
    kErrSync = 602,      // ... a sync
    kErrBadNode = 610,   // node contents that cannot be decoded
    kErrBadChain = 611,  // cycle or impossible link in a chain of nodes, records, resources
    kErrBadRecord = 612, // record header with impossible lengths
    kErrTruncated = 613, // file shorter than its header says, or too short for a header
    kErrFileNumberInUse = 614,
    kErrNotOpen = 615,        // file number not open
    kErrDefinition = 616,     // stored header does not match the definition passed
    kErrArgument = 617,       // argument out of range
    kErrExists = 618,         // file or member to be created exists already
    kErrResourceExists = 619, // resource of that type and number exists already
    kErrReadOnly = 620,
    kErrInUse = 621,        // another process has the database (or its log) open
    kErrLogForeign = 622,   // the log names a file that was replaced or removed since
    kErrStillDamaged = 623, // a rebuild ended with structure problems left
};

// Short English description for tools and test failures.
const char* error_text(int code);

} // namespace gartling::store
