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
inline constexpr uint16_t kContainerGrowth = 4096;
inline constexpr uint16_t kContainerModeBits = 0x232; // superfile, transaction-logged, permanent
inline constexpr uint16_t kDataModeBits = 0x36;
inline constexpr uint16_t kIndexModeBits = 0x30;

// The definition of a data member and its indexes, named behind `prefix` (the database
// directory ending in '/'). An unknown file number gives a definition with file number 0.
gartling::store::FileSetDef MemberSet(int data_file, const std::string& prefix);

// Path of the container in a database directory given as prefix ending in '/'.
std::string ContainerPath(const std::string& prefix);
// The member set named behind the container as it was found: an installation copied from DOS
// disks may call it GARTLING.DAT, and its members then carry that spelling too.
gartling::store::FileSetDef MemberSetBeside(int data_file, const std::string& prefix,
                                            const std::string& container);

// Creates a new database in `prefix`: the container, the six member sets in their order, the
// identification resource in the plots member before any record (inside a transaction when the
// store is initialised with its log). The one way a database is made: the program's first start
// and `gartling-db create` call it. `progress` (may be null) gets each file's path before it is
// created. Leaves everything open. Store error number or 0; on failure *failed_file names the
// file (when failed_file is not null).
int CreateDatabaseFiles(gartling::store::Store& s, const std::string& prefix,
                        void (*progress)(const std::string& path), int* failed_file);
