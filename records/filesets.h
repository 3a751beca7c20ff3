// The database's six member sets (data member, its indexes, key segments, modes) in the store's
// own file-set definition records, and the identification resource. The program's first start
// and `gartling-db create` both create the database from these, so they create the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

// Data file numbers of the six members, in the order they are created and opened.
inline constexpr int kMemberSetOrder[] = {1, 4, 9, 12, 15, 22};
inline constexpr int kContainerFile = 28;
inline constexpr uint16_t kContainerGrowth = 4096;
inline constexpr uint16_t kContainerModeBits = 0x232; // superfile, transaction-logged, permanent
inline constexpr uint16_t kDataModeBits = 0x36;
inline constexpr uint16_t kIndexModeBits = 0x30;

// The definition of a data member and its indexes, named behind `prefix` (the database
// directory ending in '/'). An unknown file number gives a definition with file number 0.
gartling::store::FileSetDef MemberSet(int data_file, const std::string& prefix);

// Path of the container in a database directory given as prefix ending in '/'.
std::string ContainerPath(const std::string& prefix);

inline constexpr std::string_view kDatabaseIdentification = "NB!GARTLING";

// Creates a new database in `prefix`: the container, the six member sets, the identification
// resource in the plots member. Leaves everything open. Store error number or 0.
int CreateDatabaseFiles(gartling::store::Store& s, const std::string& prefix);
// Opens the container and the six member sets (mode_extra may carry kModeIgnoreFlag or
// kModeReadOnly); on failure *failed_file names the file. Store error number or 0.
int OpenDatabaseFiles(gartling::store::Store& s, const std::string& prefix, uint16_t mode_extra,
                      int* failed_file);
