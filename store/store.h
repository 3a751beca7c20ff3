// The keyed-record store: superfile containers, variable-length data files with B-tree indexes,
// stand-alone variable-length files, resources and serial numbers, in the byte layout of the
// database files.
//
// Every open file has a file number. A data file and its indexes are created and opened together
// from a file-set definition; the indexes get the numbers following the data file's number, in
// the order of the definition. Operations return 0 or an error number of store/errors.h; after a
// failure last_error and last_file in the Store say what failed where.
//
// A data file has one current record: reads make the record they land on current; rewrite and
// delete act on it; next and previous continue from it along the index asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/errors.h"
#include "store/format.h"

namespace gartling::store {

// Segment modes of a key.
enum SegmentMode : int16_t {
    kSegRaw = 0,      // bytes as they stand
    kSegInteger = 1,  // little-endian integer, stored most significant byte first
    kSegSerial = 3,   // the record's serial number (filled by the store on adding)
    kSegText = 4,     // variable field number `offset`, cut or blank-padded
    kSegTextUpper = 5 // the same with a-z upper-cased
};

struct SegmentDef {
    int16_t offset = 0; // byte offset; for text modes the field number in the variable part
    int16_t length = 0;
    int16_t mode = 0;
};

struct IndexDef {
    std::string file_name;   // full name, e.g. "<dir>gartling.dat!g_name.idx"; empty: data name +
                             // index extension
    uint16_t key_length = 0; // including the 4-byte record position when duplicates are allowed
    uint8_t key_type = 0;    // 0, kKeyLead, kKeyPad or both
    bool duplicates = false;
    uint8_t empty_char = 0; // 32 for name indexes
    std::vector<SegmentDef> segments;
};

struct FileSetDef {
    std::string name; // full data file name without extension, e.g. "<dir>gartling.dat!kulturen"
    int16_t file_number = 0;
    uint16_t record_length = 0; // minimum (fixed part) length
    uint16_t data_extension = 4096;
    uint16_t data_mode = 0;
    uint16_t index_extension = 4096;
    uint16_t index_mode = 0;
    std::vector<IndexDef> indexes;
};

struct StoreFile; // one open file (store/internal.h)
struct PhysFile;

// Called for every structure error found while working (the status log hooks in here).
using StructureLogFn = void (*)(void* user, const std::string& file, const std::string& message,
                                int code);

struct Store {
    std::map<int, std::unique_ptr<StoreFile>> files;
    std::map<std::string, std::shared_ptr<PhysFile>> phys;
    int last_error = 0;
    int last_file = 0;
    StructureLogFn structure_log = nullptr;
    void* structure_log_user = nullptr;
    std::vector<std::string> structure_errors; // kept when no hook is installed (last 100)
    uint32_t next_file_id = 0;
    // Page frames per physical file; 0: what its memory budget leaves beside its decoded nodes
    // (store/cache.h).
    size_t cache_pages = 0;
    // Every file opened read-only, whatever the mode asks (dump, check): nothing is created or
    // written, and a database another process writes is refused (kErrInUse) rather than read
    // half-written. Files opened for writing are locked against every other open.
    bool read_only = false;
    // Set by the structure checker when the caller already holds the file's lock (the end of a
    // rebuild): files are opened without taking one.
    bool lock_held = false;
    // Transaction layer (store/txn.h); empty until initialise().
    std::shared_ptr<struct TxnState> txn;

    Store();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
};

// --- files and file sets -------------------------------------------------------------------

// Superfile container: file number, full path; extension is the requested growth step (a host
// gets 32768 unless bit 15 is set); mode normally kModeSuperHost|kModeLogged|kModePermanent.
int create_container(Store& s, int file_number, const std::string& path, uint16_t extension,
                     uint16_t mode);
// kErrInUse when another process (or another Store) has the file open for writing, or has it
// open at all and this open is for writing.
int open_container(Store& s, int file_number, const std::string& path, uint16_t mode);

// Creates the data file and all its indexes (names: name + data_ext, index file names or name +
// index_ext), writes the resource chain and the definition resource, leaves them open.
int create_set(Store& s, const FileSetDef& def, const std::string& data_ext = ".dat",
               const std::string& index_ext = ".idx");
// Opens the data file and its indexes. `mode_extra` may carry kModeIgnoreFlag.
int open_set(Store& s, const FileSetDef& def, const std::string& data_ext = ".dat",
             const std::string& index_ext = ".idx", uint16_t mode_extra = 0);
// Closes a data file with its indexes (or a container by its number).
int close_set(Store& s, int data_file_number);
// Closes every file; 0 or the first error met.
int close_all(Store& s);
// Writes every changed header and page of every open file to the files (not synced).
int flush_all(Store& s);

// --- records --------------------------------------------------------------------------------

// Adds a record: fills the serial segment (if any index has one) with the next serial number,
// stores the record, adds its keys. The record becomes current. *serial gets the number.
int add_record(Store& s, int data_file, uint8_t* record, size_t length, uint32_t* serial = nullptr);
// The same, keeping the serial number the record carries in its serial field; the file's
// counter is raised to at least that number. Without a serial segment: as add_record.
int add_record_keeping_number(Store& s, int data_file, const uint8_t* record, size_t length);
int rewrite_current(Store& s, int data_file, const uint8_t* record, size_t length);
int delete_current(Store& s, int data_file);

// Reads along an index (key number) or, with the data file number, in physical order. The
// record landed on becomes current; `fixed` (if given) receives its first record_length bytes
// (zero-filled behind a shorter record); `record` (if given) receives the record whole, so that
// no second read of the current record is needed. 0, kErrNoRecord at the end, kErrNoCurrent for
// next or previous without a current record.
int read_first(Store& s, int key, uint8_t* fixed = nullptr, std::vector<uint8_t>* record = nullptr);
int read_last(Store& s, int key, uint8_t* fixed = nullptr, std::vector<uint8_t>* record = nullptr);
int read_next(Store& s, int key, uint8_t* fixed = nullptr, std::vector<uint8_t>* record = nullptr);
int read_previous(Store& s, int key, uint8_t* fixed = nullptr,
                  std::vector<uint8_t>* record = nullptr);
// Targets hold the key's segments in record form (integers little-endian, texts blank-padded to
// the segment length), key_length (minus 4 with duplicates) bytes; they are turned into key form
// in place.
int read_equal(Store& s, int key, uint8_t* target, uint8_t* fixed = nullptr,
               std::vector<uint8_t>* record = nullptr);
int read_at_or_after(Store& s, int key, uint8_t* target, uint8_t* fixed = nullptr,
                     std::vector<uint8_t>* record = nullptr);

// The current record whole; *length gets its length. kErrBufferSmall when it does not fit.
int read_current(Store& s, int data_file, uint8_t* buffer, size_t size, size_t* length);
int current_length(Store& s, int data_file, size_t* length);
// Position of the current record (0 when none).
uint32_t current_position(Store& s, int data_file);

// Turns a target into key form in place.
int to_key_form(Store& s, int key, uint8_t* target);
// Looks for a key equal to a key-form target without reading a record: *position gets the
// record position or 0.
int find_key(Store& s, int key, const uint8_t* key_form, uint32_t* position);
int count_keys(Store& s, int key, uint32_t* count);
// Builds the key of a record for an index (record position appended for duplicates).
int build_key(Store& s, int key, const uint8_t* record, size_t length, uint32_t position,
              std::vector<uint8_t>* out);

// --- bulk copies (store/bulk.cpp) -----------------------------------------------------------

// Calls fn(user, record, length) for every record of a data file along index `key`, in the
// order and with the checks of read_first and read_next, each record read once. The bytes are
// valid until fn returns; fn must not change the data file. The current record stays as it
// was. 0 at the end, the store's error, or fn's first result other than 0 (the walk stops).
using RecordVisitor = int (*)(void* user, const uint8_t* record, size_t length);
int visit_records(Store& s, int key, RecordVisitor fn, void* user);

// Appending records to a stand-alone file without indexes, free space or log (one just made
// by create_set): the file ends up byte for byte as add_record_keeping_number would leave it,
// but the records are gathered and written in runs of about a megabyte, the header once at the
// end. Between begin and end the file takes no other operation; a failed append leaves the
// file to be removed.
struct AppendRun {
    Store* s = nullptr;
    int file = 0;
    uint32_t start = 0;       // file position of bytes[0]
    uint32_t logical_end = 0; // the file's ends once the gathered records are written
    uint32_t phys_end = 0;
    uint32_t records = 0;       // gathered and not yet written
    uint32_t written = 0;       // written since the header was
    size_t used = 0;            // bytes of them in `bytes`
    std::vector<uint8_t> bytes; // their record headers and records
};
int append_begin(Store& s, int data_file, AppendRun* run);
// kErrZeroLength, kErrTooShort or kErrArgument for a record add_record would refuse.
int append_record(AppendRun& run, const uint8_t* record, size_t length);
// Writes what is gathered and the header (not synced; close_set writes the clean header).
int append_end(AppendRun& run);

// --- resources ------------------------------------------------------------------------------

// Resource data: type (4), number (4), name ended by zero, content. Number 0xFFFFFFFF takes
// the next free number of that type; *number gets the number stored.
int add_resource(Store& s, int file, const uint8_t* data, size_t length,
                 uint32_t* number = nullptr);
// Copies up to `size` bytes of the resource data of (type, number); *length gets its length.
int read_resource(Store& s, int file, uint32_t type, uint32_t number, uint8_t* buffer, size_t size,
                  size_t* length);
// The first resource whose type is not 0: its first `size` bytes (the rest of the area is left
// as it is). kErrNoRecord when there is none.
int read_first_app_resource(Store& s, int file, uint8_t* area, size_t size);

// --- inspection -----------------------------------------------------------------------------

bool is_open(Store& s, int file);
// Copy of the in-memory header of an open file.
int file_header(Store& s, int file, FileHeader* out);
// Serial counter of a data file.
uint32_t serial_counter(Store& s, int data_file);

} // namespace gartling::store
