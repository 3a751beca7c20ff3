// The files of the data exchange and the backup, without any screen: the stand-alone data files
// (no index, not transaction-logged, growth step 4096) that carry records in the database's
// stored layouts, their reading with every check a file from elsewhere needs, and the copies
// between them and the open database.
//
// Invariants:
//  - A file is read whole and checked before anything of it reaches the database: a reader
//    either hands back every record of the file, each decodable in its layout and keeping the
//    rules the database's indexes need (names unique in their key form, numbers unique), or
//    fails and hands back nothing.
//  - A backup file is written under a temporary name beside its final one and renamed only once
//    every chosen member was written and synced, so an interrupted or failed backup leaves the
//    previous backup files as they were.
//  - Backup records keep their numbers, so references between records survive a restore. A
//    master-data file whose records all carry 0 (written by an older installation) is still
//    read; its records are numbered anew when restored.
//  - The extra data of gartling.ext goes into a backup file of its own beside the members'
//    (kNameBackupExtra), as stored, with the owners' numbers: only when gartling.ext exists,
//    written and renamed with the members' files. Each kind goes with its member (plots, crops,
//    agents, measures), the settings record with any; what the file held of members not chosen
//    is carried over, so the file always matches the member files beside it.
#pragma once

#include "records/records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gartling::store {
struct Store;
}

// Why a file could not be used. Unreadable: the system refuses to open or read it (text 8050);
// wrong type: it is no file of the expected kind, or damaged (text 8068).
enum : int { kXfOk = 0, kXfUnreadable = 1, kXfWrongType = 2 };

// Stored forms of the records of one file, in stored order, in one buffer.
struct StoredList {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> ends; // end of record i in bytes
    std::size_t size() const { return ends.size(); }
    std::span<const std::uint8_t> operator[](std::size_t i) const;
    void push(std::span<const std::uint8_t> record);
};

// ---- stand-alone files ------------------------------------------------------------------------

// The data file name a user gives: the part before the first dot is the base name, the rest (dot
// included) the extension; a name without dot gets ".dat".
struct ExchangeName {
    std::string base, ext;
    std::string full() const { return base + ext; }
};
ExchangeName ExchangeFileName(std::string_view name);

// Creates the stand-alone file `file` for records of `layout` at base + ext and leaves it open.
// Store error number or 0.
int StandaloneCreate(gartling::store::Store& s, int file, RecordLayout layout,
                     const ExchangeName& name);
// Appends one stored form. Store error number or 0.
int StandaloneAppend(gartling::store::Store& s, int file, std::span<const std::uint8_t> stored);
// Closes the file and makes it durable (file and directory synced). Store error number or 0.
int StandaloneClose(gartling::store::Store& s, int file, const std::string& path);

// Reads every record of a stand-alone file of `layout` in stored order, opened in `s` (best a
// store of its own, so that the database's open files take no part in its operations). With
// `ident`, the file's first application resource must carry that identification text. kXfOk,
// kXfUnreadable or kXfWrongType; the file is closed again in every case.
int StandaloneRead(gartling::store::Store& s, int file, RecordLayout layout,
                   const ExchangeName& name, std::string_view ident, StoredList* out);

// ---- exchange files of definitions -------------------------------------------------------------

// Exchange files: number 20 with fertilisers ("NB!DUENGER"), 21 with agents ("NB!MITTEL").
int ExchangeFileOf(RecordLayout layout);
std::string_view ExchangeIdentOf(RecordLayout layout);

// Creates the exchange file of `layout` with its identification resource and leaves it open.
int ExchangeCreate(gartling::store::Store& s, RecordLayout layout, const ExchangeName& name);
// Adds one definition with number 0. Store error number or 0; kRecTextTooLong when a text of the
// record does not fit its field.
int ExchangeAdd(gartling::store::Store& s, const Fertiliser& f, std::string_view remark);
int ExchangeAdd(gartling::store::Store& s, const Agent& a, std::string_view remark);

// The definitions of an exchange file, checked: each decodable and named.
struct ExchangeDefinitions {
    RecordLayout layout = RecordLayout::none;
    std::vector<Fertiliser> fertilisers;
    std::vector<Agent> agents;
    std::vector<std::string> remarks;
    std::size_t size() const { return remarks.size(); }
    const std::string& name(std::size_t i) const;
};
int ExchangeRead(gartling::store::Store& s, RecordLayout layout, const ExchangeName& name,
                 ExchangeDefinitions* out);
// The same over stored forms already read (the fuzz target and the tests feed it directly).
int ExchangeCheck(RecordLayout layout, const StoredList& records, ExchangeDefinitions* out);

// ---- backup files ------------------------------------------------------------------------------

// The six members in backup order: plots, crops, crop groups, fertilisers, agents, measures.
inline constexpr int kBackupMembers = 6;
// Layout, database file and backup file (31-36) of member i.
RecordLayout BackupLayout(int member);
int BackupDataFile(int member);
int BackupFile(int member);

// Whether a backup measure is worth keeping: its date and kind are set and it names a crop and a
// plot.
bool BackupKeepsMeasure(const MeasureHead& head);

// Writes the member's records from the open database (in `s`) into a new stand-alone file at `path`
// (created; it must not exist), along the member's number key, each as stored with its number;
// measures only when BackupKeepsMeasure. Synced and closed at the end; on failure the file is
// removed. Store error number or 0; *count gets the number of records written.
int BackupWrite(gartling::store::Store& s, int member, const std::string& path, std::size_t* count);

// A backup file's records, checked for a restore into an empty database.
struct BackupContent {
    StoredList records;
    bool renumbered = false; // master data without numbers: numbered anew on restore
};
int BackupRead(gartling::store::Store& s, int member, const std::string& path, BackupContent* out);
// The checks over stored forms already read: every record decodable and at most the layout's
// buffer long; numbers all 0 (master data of older backups) or all above 0 and unique; names
// unique as their index compares them; measures as BackupKeepsMeasure.
int BackupCheck(int member, const StoredList& records, BackupContent* out);

// A whole backup of the chosen members (flags[i] == 1) into the files path_of(i): each written
// to path_of(i) + ".neu" first; once all are complete and synced they replace the old files.
// `progress` (may be null) is called with each member before it is written. Store error number
// or 0; on failure *failed_file names the backup file, no temporary file is left and every old
// backup file is as it was.
int BackupMembers(gartling::store::Store& s, const int (&flags)[kBackupMembers],
                  std::string (*path_of)(int member), void (*progress)(int member),
                  int* failed_file);

// ---- the extra data of a backup ---------------------------------------------------------------

inline constexpr int kFileBackupExtra = 37; // stand-alone, in a store of its own
inline constexpr const char* kNameBackupExtra = "Ext_sik.dat";
// The extra-data backup file beside a member's backup file.
std::string BackupExtraPath(const std::string& member_path);
// The member whose box covers an extra kind (plots 0, crops 1, agents 4, measures 5); -1 for
// the settings record (any member), -2 for an unknown kind.
int BackupMemberOfExtraKind(std::uint16_t kind);

// The extra records of a backup file, checked: the identification resource is there, every
// record has a head of a known kind, decodes as that kind, and no (kind, owner) appears twice.
// kXfOk, kXfUnreadable or kXfWrongType (nothing handed back).
int BackupReadExtra(gartling::store::Store& s, const std::string& path, StoredList* out);
int BackupCheckExtra(const StoredList& records, StoredList* out);
// Writes the extra-data file of a backup of the chosen members at `path` (a new file): the
// covered kinds from the open side container, the rest from `kept` (the previous file's
// records; all of them while the side container is damaged). Nothing is written and *written is
// false when no record would go in. Store error number or 0.
int BackupWriteExtra(const int (&flags)[kBackupMembers], const StoredList& kept,
                     const std::string& path, bool* written);
// The extra records a restore of the chosen members puts back: those of chosen kinds, without
// those of members numbered anew (their owners' numbers are gone); *skipped counts those.
StoredList BackupExtraToRestore(const StoredList& all, const int (&flags)[kBackupMembers],
                                const bool (&renumbered)[kBackupMembers], std::size_t* skipped);
// Puts them into the open side container inside the caller's transaction (ExtraPrepare ran
// before it), after the members were restored. Records whose owner did not come back (a
// measure a backup leaves out) are skipped; returns their number.
std::size_t BackupRestoreExtra(const StoredList& records);

// Adds the member's checked records to the open database inside the caller's transaction, each
// with its number (a record with 0 gets the next one). The current remarks are left as found.
void BackupRestoreMember(int member, const BackupContent& content);
