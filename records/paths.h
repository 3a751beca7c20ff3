// Where the program's files are: the database directory, the names the program fixes, and the
// installed data files.
//
// Installations copied from DOS disks carry upper-case names (GARTLING.DAT, DATEN/), so every
// name the program fixes is looked up exactly first and, when that entry is missing, by a
// case-insensitive match in its directory. Files the program creates get the names as written.
#pragma once

#include <string>
#include <string_view>

// The names the program fixes.
inline constexpr const char* kNameIni = "gartling.ini";
inline constexpr const char* kNameIniCopy = "gartling.sik";
inline constexpr const char* kNameHelp = "gartling.hlp";
inline constexpr const char* kNamePsHeader = "Header.ps";
inline constexpr const char* kNameDataDir = "daten";
inline constexpr const char* kNameBackupDir = "Backup";
inline constexpr const char* kNameDatabase = "gartling.dat";
// Backup files in the order of their file numbers 31-36 (plots, crops, crop groups,
// fertilisers, agents, measures).
inline constexpr const char* kNameBackupFiles[6] = {"Gtlg_sik.dat", "Kult_sik.dat", "Kgrp_sik.dat",
                                                    "Dung_sik.dat", "Mitl_sik.dat", "Masn_sik.dat"};

// The longest name put behind the database directory ("gartling.dat!msn_kdat.idx").
inline constexpr int kLongestMemberName = 25;

// dir joined with name; an empty dir is the working directory (the name alone), and a dir that
// already ends in '/' gets no second one.
std::string PathJoin(std::string_view dir, std::string_view name);

// The existing entry for name in dir: the exact name when it exists, else the first entry (in
// byte order) that equals name in ASCII letters compared without case. Returns the joined path,
// or "" when there is none or dir cannot be read.
std::string PathFind(std::string_view dir, std::string_view name);

// The path to use for name in dir: the existing entry as PathFind finds it, else the name as
// written (for a file still to be created).
std::string PathFor(std::string_view dir, std::string_view name);

// A data file that installations keep beside the program (gartling.hlp, Header.ps): the
// working directory first, then data_dir; when neither holds it, the name in the working
// directory, so that the caller's open fails with its own message.
std::string PathDataFileIn(std::string_view name, std::string_view data_dir);
// The same with the installed data directory (<prefix>/share/gartling); a program that is not
// installed (run from its build directory) finds the file beside itself as a last resort.
std::string PathDataFile(std::string_view name);

// A backup file by index 0-5 (kNameBackupFiles) inside the Backup directory of the working
// directory, looked up as PathFor does; "" for an index out of range.
std::string PathBackupFile(int index);

// The database directory. arg is the command-line argument, or null or "" for none.
//  - With an argument: the argument itself; the prefix is the argument with '/' appended unless
//    it already ends with one.
//  - Without: the subdirectory daten of the working directory (an existing DATEN or Daten is
//    used as it is); the prefix is that name and '/'.
// A missing directory is created (its parent must exist). On success *prefix receives the
// text to put in front of every database file name, and 0 is returned. On failure -1 and
// *message receives a German text in code page 850: the path is too long for the platform,
// names something that is not a directory, or cannot be created.
int PathDatabaseDir(const char* arg, std::string* prefix, std::string* message);

// The Backup directory in the working directory, created when missing. 0 and its path in
// *path, or -1 when it cannot be created (or a file of that name is in the way).
int PathBackupDir(std::string* path);
