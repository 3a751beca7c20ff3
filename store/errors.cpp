/*
 * Turns a store error number into a short fixed English phrase for people to read. One switch maps
 * the number straight to a string literal, with a general phrase for numbers it has no case for.
 * It keeps no state and allocates nothing, so it can be called at any time and in any order, also
 * while another error is being handled.
 */
#include "store/errors.h"

namespace gartling::store {

// The result points to a literal that lives as long as the program, so callers must neither free
// nor change it. The parameter is a plain int, so a number read from elsewhere needs no cast, but
// compilers then do not warn when an enumerator has no case here. Two enumerators with the same
// value would not compile as separate cases.
const char* error_text(int code) {
    switch (code) {
    // Success needs its own case: without it 0 would reach the default and read as a failure.
    case kOk:
        return "no error";
    case kErrDuplicateKey:
        return "key exists";
    case kErrCannotOpen:
        return "file cannot be opened";
    case kErrBadFileKind:
        return "not a file of this store";
    case kErrNotClosed:
        return "file not closed cleanly";
    case kErrMustRebuild:
        return "indexes must be rebuilt";
    case kErrIndexTooSmall:
        return "index nodes too small";
    case kErrMembers:
        return "bad index member numbers";
    case kErrFreeNode:
        return "bad released node";
    case kErrZeroPosition:
        return "record position 0";
    case kErrFileTooLarge:
        return "file too large";
    case kErrNodeSize:
        return "bad node size";
    case kErrHeaderVersion:
        return "bad header version";
    case kErrKeyLength:
        return "key length too large";
    case kErrFixedAsVariable:
        return "fixed-length file opened as variable-length";
    case kErrKeyType:
        return "bad key type";
    case kErrNodeMember:
        return "node of another index member";
    case kErrNoCurrent:
        return "no current record";
    // The same number reports the end of an index, so this text can also come from a scan that
    // simply ran out.
    case kErrNoRecord:
        return "no such record";
    case kErrIndexedMark:
        return "index points to a record that is not active";
    case kErrGrowInPlace:
        return "space index failure while a record grew";
    case kErrFreeMark:
        return "free block is not free space";
    case kErrTooShort:
        return "record shorter than its fixed part";
    case kErrBufferSmall:
        return "buffer too small";
    case kErrZeroLength:
        return "record of length 0";
    case kErrRecordMark:
        return "position is not an active record";
    case kErrKeyMismatch:
        return "record does not match its index key";
    case kErrHostNotOpen:
        return "superfile host not open";
    case kErrHostNodeSize:
        return "superfile host with bad node size";
    case kErrNameLength:
        return "member name too long";
    case kErrMissingField:
        return "record ends before a key field";
    case kErrNodeBeyondEnd:
        return "node beyond the end of the file";
    case kErrRead:
        return "read failed";
    case kErrWrite:
        return "write failed";
    case kErrSync:
        return "sync failed";
    case kErrBadNode:
        return "damaged index node";
    case kErrBadChain:
        return "damaged chain (cycle or impossible link)";
    case kErrBadRecord:
        return "damaged record header";
    case kErrTruncated:
        return "file truncated";
    case kErrFileNumberInUse:
        return "file number in use";
    case kErrNotOpen:
        return "file not open";
    case kErrDefinition:
        return "file does not match its definition";
    case kErrArgument:
        return "argument out of range";
    case kErrExists:
        return "file exists already";
    case kErrResourceExists:
        return "resource exists already";
    case kErrReadOnly:
        return "file opened read-only";
    case kErrInUse:
        return "database in use by another process";
    case kErrLogForeign:
        return "transaction log belongs to a file that was replaced or removed; nothing changed";
    case kErrStillDamaged:
        return "structure problems remain after the rebuild";
    // Keeps the result non-null for a number without a case: 999, for example, gives "store
    // error". The number itself is not in the text, so a caller that needs it must print it too.
    default:
        return "store error";
    }
}


} // namespace gartling::store
