// State and helpers shared by the files of the database layer.
#pragma once

#include "records/database.h"

#include <cstdint>
#include <string>
#include <string_view>

struct DbState {
    bool open = false;
    std::string dir;
    std::string master_remark;
    std::string measure_remark;
    int today_year = 0;
    std::int32_t last_added = 0;
    DbExitFn exit_fn = nullptr;
    // Closes the store's files; set by the open so that every end closes what is open.
    int (*close_database)() = nullptr;
};
DbState& DbStateGet();

// The string-table text; a missing text takes the missing-resource end ("%s line: %d").
std::string DbText(int id);
// The first two "%d" of a table text filled with the numbers; the text is never used as a
// format, so no other '%' sequence of it can reach the C library.
std::string DbFill(std::string_view text, int a, int b);
// Shows the text `text_id` filled with the error and file numbers in an OK box, then the end
// with status 1.
[[noreturn]] void DbFatal(int text_id, int error, int file);

// DbOpen behind the preparation of the directories: opens the database whose directory prefix
// (ending in '/') is given, asking to create it when its container is missing.
// `writing`: the database will be changed, so a file or directory that cannot be written is
// refused at once (message 8050, the file's name as the exit text); a reader passes false.
void DbOpenPrefix(const std::string& prefix, bool writing = true);

// Opens every file of the store read-only from now on (the dump): nothing is written, and a
// database another program has open is refused.
void DbReadOnly(bool on);

// Forgets the store and everything open in it without closing anything, and starts over with a
// store that is not initialised yet (tests that work in several directories one after another).
void DbReset();
