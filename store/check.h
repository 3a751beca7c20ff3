// The structure checker: walks every file of a superfile (or one stand-alone file) and reports
// each violated invariant as one line. It opens the file read-only and never writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gartling::store {

struct CheckResult {
    std::vector<std::string> problems;
    int members = 0;                // members in the directory (stand-alone file: 1)
    uint64_t records = 0;           // active data records
    uint64_t keys = 0;              // keys in the indexes
    uint64_t resources = 0;         // resources other than chain heads
    std::vector<std::string> lines; // one summary line per member
};

// 0 when the file could be examined (problems, if any, are in the result); otherwise the
// store's error number of the open.
// kErrInUse when another process has the file open for writing.
int check_file(const std::string& path, CheckResult* out);
// The same for a file this process has open for writing (the end of a rebuild): its lock
// keeps everyone else out, so none is taken here. The file must hold what was written. With
// `only_set` (a data member's full name), the records and indexes of that set alone are
// checked, beside the host's own structures. With `through` (the writer's own physical file,
// flushed), the bytes are read through its page cache, which holds what the file holds, instead
// of from the disk once more.
struct PhysFile;
int check_file_held(const std::string& path, CheckResult* out,
                    const std::string* only_set = nullptr,
                    const std::shared_ptr<PhysFile>& through = nullptr);

// The check that ends a rebuild of a member set, whose own walk of the member chain has just read
// every data record (`records` of them) and derived the keys: instead of reading every record
// again, the host's record walk, space index and directory, the set's member headers, the data
// member's space index, its active records against `records`, and each rebuilt index's
// structure with its keys and record positions in order compared with those the rebuild loaded
// (count and `key_stream_digest`, from 0, over each (key, record) in key order).
struct LoadedIndex {
    std::string name; // the index member's full name
    uint64_t keys = 0;
    uint64_t digest = 0;
};
uint64_t key_stream_digest(uint64_t digest, const uint8_t* key, size_t len, uint32_t record);
int check_rebuilt_set(const std::string& path, CheckResult* out, const std::string& data_name,
                      uint64_t records, const std::vector<LoadedIndex>& loaded,
                      const std::shared_ptr<PhysFile>& through);

} // namespace gartling::store
