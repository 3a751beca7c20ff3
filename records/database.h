// The database access layer: opening and closing the database, one set of record operations
// for every record kind, transactions, the two current remarks and the rules that keep
// references sound when master data is deleted.
//
// Records are selected by their data file number (records.h) and read along a key number.
// Every unexpected error of the store is fatal: its message (texts 8053-8063, filled with the
// store's error number and the file number) is shown in a message box, the database is closed
// and the program ends with status 1. Only "not found / end of index" (101) and "no current
// record" (100) go back to the caller.
#pragma once

#include "ui/res_ids.h"
#include "records/records.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace gartling::store {
struct Store;
}

// Store results the callers see.
enum : int {
    kDbOk = 0,
    kDbDuplicateKey = 2,
    kDbNotClosed = 14,    // a member was not closed cleanly
    kDbMustRebuild = 15,  // a member's indexes must be rebuilt
    kDbNoCurrent = 100,   // no current record
    kDbNotFound = 101,    // no such record, or end of index
    kDbAlreadyInit = 125, // the store was initialised before
};


// Initialises the store once; 0 or its error number (125, already initialised, counts as 0).
// Another result is shown with text 8055 and returned; the program goes on.
int DbInitialise();

// Opens the database in `dir` (the database directory prefix; empty: the subdirectory daten
// of the working directory), creating it when the user agrees. Returns only on success: a
// refusal ends the process with status 255, every error ends it with status 1.
void DbOpen(std::string_view dir);
// Closes the database while it is open; 0 or the store's error number (shown with 8054).
int DbClose();
// The database-open flag: true from the end of a successful DbOpen until DbClose.
bool DbIsOpen();
// The directory prefix of the open database ("daten/", "/srv/db/"); empty while closed.
const std::string& DbDirectory();

// The store the database lives in; exchange and backup files are opened in it as well.
gartling::store::Store& DbStore();

// The current master-data remark (fertiliser or agent last read or being edited) and the
// current measure remark. Reads replace them; adds and rewrites store them. Empty is none.
std::string& DbMasterRemark();
std::string& DbMeasureRemark();

// The year a measure dated before year 90 is stored with. Start-up sets today's year; until
// then it is taken from the system clock.
void DbSetTodayYear(int year);
int DbTodayYear();

// Adds a record; the store gives it the member's next serial number (the number field is
// ignored), or, with `keep_number`, the number the record holds when it is above 0 (the
// member's counter is then raised to at least that number). 0 on success; a store error
// is fatal (also a duplicate key). A record whose texts do not fit gives kRecTextTooLong and
// writes nothing; a record type that does not match the file gives kRecWrongLayout.
int RecAdd(int file, const Plot& r, bool keep_number = false);
int RecAdd(int file, const Crop& r, bool keep_number = false);
int RecAdd(int file, const CropGroup& r, bool keep_number = false);
int RecAdd(int file, const Fertiliser& r, bool keep_number = false); // + master remark
int RecAdd(int file, const Agent& r, bool keep_number = false);      // + master remark
int RecAdd(int file, const Measure& m, int detail_length,
           bool keep_number = false); // + measure remark
// The number the last successful RecAdd gave its record.
std::int32_t RecLastAddedNumber();

// Rewrites the member's current record (read just before) with `r`, which keeps its number.
int RecRewrite(int file, const Plot& r);
int RecRewrite(int file, const Crop& r);
int RecRewrite(int file, const CropGroup& r);
int RecRewrite(int file, const Fertiliser& r);
int RecRewrite(int file, const Agent& r);
int RecRewrite(int file, const Measure& m, int detail_length);

// Deletes the record with `number` along a number key (3, 6, 11, 14, 17 or 23). A missing
// record is fatal, like every store error.
int RecDelete(int number_key, std::int32_t number);

// First and next record in the order of `key` (or in stored order when key equals the data
// file number). 0, or kDbNotFound at the end; other errors are fatal.
int RecFirst(int file, int key, Plot& r);
int RecFirst(int file, int key, Crop& r);
int RecFirst(int file, int key, CropGroup& r);
int RecFirst(int file, int key, Fertiliser& r);
int RecFirst(int file, int key, Agent& r);
int RecFirst(int file, int key, Measure& m);
int RecNext(int file, int key, Plot& r);
int RecNext(int file, int key, Crop& r);
int RecNext(int file, int key, CropGroup& r);
int RecNext(int file, int key, Fertiliser& r);
int RecNext(int file, int key, Agent& r);
int RecNext(int file, int key, Measure& m);

// Reads the record whose key equals the target. Number keys take a record number (keys 7 and 8
// the plot or group number: the first crop with it), name keys (2, 5, 10, 13, 16) a name
// compared with the letters a to z in upper case (key 5: the first crop of that name), measure
// keys the head fields of their segments (the first measure with those). 0, kDbNotFound or
// kDbNoCurrent; other errors are fatal. The caller's target is not changed.
int RecFind(int key, std::int32_t number, Plot& r);
int RecFind(int key, std::int32_t number, Crop& r);
int RecFind(int key, std::int32_t number, CropGroup& r);
int RecFind(int key, std::int32_t number, Fertiliser& r);
int RecFind(int key, std::int32_t number, Agent& r);
int RecFind(int key, std::int32_t number, Measure& m);
int RecFind(int key, std::string_view name, Plot& r);
int RecFind(int key, std::string_view name, Crop& r);
int RecFind(int key, std::string_view name, CropGroup& r);
int RecFind(int key, std::string_view name, Fertiliser& r);
int RecFind(int key, std::string_view name, Agent& r);
int RecFind(int key, const MeasureHead& target, Measure& m);

// The first measure whose key (23 to 26) is at or after the target built from the head fields
// of the key's segments. 0, or kDbNoCurrent / kDbNotFound when there is none; another key is
// fatal.
int RecFindFrom(int key, const MeasureHead& target, Measure& m);

// Reads the member's current record whole again. 0 or kDbNotFound.
int RecReread(int file, Plot& r);
int RecReread(int file, Crop& r);
int RecReread(int file, CropGroup& r);
int RecReread(int file, Fertiliser& r);
int RecReread(int file, Agent& r);
int RecReread(int file, Measure& m);

// 1 when a record with that name exists along name key 2, 10, 13 or 16, else 0. Never fatal.
int NameExists(int name_key, std::string_view name);

// Transactions: every user action that changes data is one. Results as the store reports
// them; callers do not check them. A begin or commit that fails to make changes durable is
// fatal (text 8062 with the store's error and file 28), since callers would take it for
// success; a commit without an open transaction (after an abort) only returns its error.
int TxBegin();
int TxCommit();
int TxAbort();

// Deleting master data with the rules that keep references sound, inside the caller's
// transaction. Returns 0 when the record was deleted, 1 when it was kept because it is in use:
//  - plot: kept while a crop stands on it (message 8031); measures do not count;
//  - crop: kept while a measure refers to it (no message);
//  - crop group: its crops lose their group, then it is deleted;
//  - fertiliser, agent: deleted without check.
// `number_key` is the kind's number key (3, 6, 11, 14, 17).
int DbDeleteMaster(int number_key, std::int32_t number);

// The fatal end. The installed function gets the text to write (may be empty) and the exit
// status, and must not return; the default closes the database, writes the text and a line end
// to standard output and ends the process. The application installs one that also closes the
// desktop.
using DbExitFn = void (*)(std::string_view text, int status);
DbExitFn DbSetExit(DbExitFn fn); // returns the previous one; nullptr restores the default
[[noreturn]] void DbExit(std::string_view text, int status = 1);
