// The command line: GARTLING [Datenbank-Verzeichnis]. Only the first argument is looked at.
//
// Options, as on every Linux program: "--version" names the program and its build; "-h",
// "--help", "-?" and "/?" print the usage; "--" makes the next argument the directory even when
// it begins with "-"; any other argument beginning with "-" is no directory but a mistake: the
// usage goes to standard error. None of them touches the screen or a file.
#pragma once

#include <cstdio>
#include <string>

struct CommandLine {
    bool usage = false;   // first argument "/?", "-?", "-h" or "--help": print the usage
    bool version = false; // "--version"
    std::string unknown;  // an option the program does not know, as given
    bool has_dir = false; // a database directory was given
    std::string dir;      // the directory as given (without a '/' added)
};

CommandLine CmdlineParse(int argc, const char* const* argv);

// The database directory as start-up hands it to the database layer: the given directory with
// '/' appended unless it already ends with one, or "" when none was given (the layer then uses
// daten in the working directory; see PathDatabaseDir).
std::string CmdlineDatabaseDir(const CommandLine& cl);

// The usage text: eight lines, each ended by '\n', in UTF-8 for the terminal.
const char* CmdlineUsage();
// Writes the usage text to out; 0, or -1 when the write failed.
int CmdlinePrintUsage(std::FILE* out);
// "GARTLING 1.0 (Build <id>)" and a line end, in UTF-8.
std::string CmdlineVersion();
// What start-up does before anything else: the usage (status 1), the version (status 0) or the
// usage behind a line naming the unknown option on standard error (status 1). -1: none of them,
// the program runs.
int CmdlineAnswer(const CommandLine& cl, std::FILE* out, std::FILE* err);
