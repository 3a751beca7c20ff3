// Rebuild of a file set (after error 14 or 15 at open): the data file is taken as it stands,
// every index gets its key length, key type, duplicates flag and pad byte from the definition
// again, is emptied and bulk-loaded from the records in key order: keys that outgrow the sort
// memory go through a temporary sort file ("sw" + six hex digits + "." + two hex digits, beside
// the data file) in sorted runs, so memory stays bounded; keys that fit are sorted in memory.
// Sort files are removed when the rebuild ends, also when it fails; those a killed rebuild left
// are removed by the next one. A rebuild succeeds only when the structure checker finds no
// problem in the rebuilt set (kErrStillDamaged otherwise, the problems in the status log). The serial counter is raised to the highest serial number found; keys that a unique
// index rejects are reported with the record position and a hex dump, counted and skipped.
//
// Progress text goes to the console when standard output is a terminal in line mode, otherwise
// to the status log, unless a progress function is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/store.h"

namespace gartling::store {

using RebuildProgress = void (*)(void* user, const std::string& text);

struct RebuildOptions {
    RebuildProgress progress = nullptr;
    void* user = nullptr;
    size_t sort_memory = 8u << 20; // for the keys of all indexes together
};

struct RebuildReport {
    uint64_t records = 0;  // data records found
    uint64_t keys = 0;     // keys loaded, all indexes
    uint64_t rejected = 0; // keys a unique index refused, or records that gave no key
    uint32_t highest_serial = 0;
    uint32_t serial_warnings = 0; // records with serial 0xFFFFFFFF
    uint64_t sort_runs = 0;
};

// The set must not be open (its host, for a member, must be). On success the set is closed
// again with clean headers. 0 or an error number.
int rebuild_set(Store& s, const FileSetDef& def, const std::string& data_ext = ".dat",
                const std::string& index_ext = ".idx", const RebuildOptions* options = nullptr,
                RebuildReport* report = nullptr);

// The name pattern of the temporary sort file for a clock value.
std::string sort_file_name(uint64_t clock_value);

} // namespace gartling::store
