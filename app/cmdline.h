// The command line: GARTLING [Datenbank-Verzeichnis]. Only the first argument is looked at.
#pragma once

#include <cstdio>
#include <string>

struct CommandLine {
    bool usage = false;   // first argument "/?", "-?" or "--help": print the usage, touch nothing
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
