// Printing a report: the print dialog, the two output forms (plain text with a page header and a
// form feed per page, PostScript behind the prologue Header.ps) and the outputs they go to (the
// print file, appended to, or a printer port).
//
// The report arrives as its lines of text in code page 850, as the report window shows them;
// DruckAusgabe is all the report window calls for "Drucken". Pages hold the page header and up to
// lines-per-page - 2 report lines, and never fewer than one report line: a page that would hold
// no report line is not begun.
//
// A printer port reaches a printer as the command in GARTLING_LPT1 ... GARTLING_LPT4 (through
// /bin/sh -c, the output piped to its standard input), else the device /dev/usb/lpN or /dev/lpN
// when it is writable, else the default queue through lp. No file is ever created under a port's
// name. Writes wait for the output with a limit, so a printer command that takes nothing, a
// device that hangs or a full disk end the print with a message and the program goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Page choices of a print request.
enum : int {
    kPagesAll = 28,
    kPagesRange = 36,
};

// What the print dialog asks for.
struct PrintRequest {
    int copies = 1;
    int pages = kPagesAll;
    int first = 0; // with kPagesRange: the pages first..last are written
    int last = 0;
};

enum class PrintForm { text, postscript };

// The lines per page of the setting ZeilenProZeile's value: its decimal number, 62 when that is
// below 1 (or not a number).
int PrintLinesPerPage(const char* setting);
// The output form of a printer type name: PostScript for "Postscript-Drucker", else text.
PrintForm PrintFormOf(const char* printer_type);

// Where the formatted output goes. write takes the next bytes and answers false to stop the
// print (the output failed); progress, when set, hears of every report line before it is
// written (page number, line number on its page counted from 1). prologue, called for
// PostScript before the first written page of each copy, writes Header.ps through write and
// answers false when the file cannot be read.
struct PrintSink {
    std::function<bool(std::string_view bytes)> write;
    std::function<void(int page, int line)> progress;
    std::function<bool()> prologue;
    std::function<void(int copy)> copy_start; // before each copy, counted from 1
};

// Results of the print functions.
enum : int {
    kPrintDone = 0,
    kPrintOutputFailed = 1, // a write was refused
    kPrintNoPrologue = 2,   // Header.ps cannot be read
};

// Writes every copy of the report in the given form. The output reaches sink.write in pieces of
// whole lines, at most about 64 KiB each.
int PrintPages(const std::vector<std::string>& lines, const PrintRequest& request, PrintForm form,
               int lines_per_page, const PrintSink& sink);

// The text of a report line inside a PostScript string: every backslash and parenthesis gets a
// backslash in front.
std::string PostScriptEscaped(std::string_view text);

// ---- outputs -------------------------------------------------------------------------------

// An open print output: the print file, a printer device or a printer command's pipe.
struct PrintOutput {
    int fd = -1;
    pid_t child = -1;     // the printer command, or -1
    bool is_file = false; // the print file (write errors are file errors, not printer ones)
    off_t start = -1;     // size of a regular print file when it was opened
    int stall_ms = 0;     // how long a write may wait without progress
};

// How long an output may take nothing before the print gives up, and how long a printer command
// may run on after its input ended.
inline constexpr int kPrintStallMs = 10000;

// Opens the print file for appending (created when missing). 0, or -1 when it cannot be opened.
int PrintOpenFile(const char* name, PrintOutput* out, int stall_ms = kPrintStallMs);
// Opens printer port "LPT1" to "LPT4" (upper or lower case) as the module comment says. 0, or -1
// when the name is no port or none of its ways works.
int PrintOpenPort(const char* port, PrintOutput* out, int stall_ms = kPrintStallMs);
// Writes all bytes, waiting up to the output's stall limit whenever it takes nothing. 0, or -1
// when the output failed or stalled.
int PrintWrite(PrintOutput* out, std::string_view bytes);
// Closes the output; a printer command gets the end of its input and is waited for up to the
// stall limit (then ended). With failed set, a print file loses what this print appended to it.
// 0, or -1 when the command did not end well or the file could not be closed.
int PrintClose(PrintOutput* out, bool failed);

// Copies the prologue file at path into the output through write, leaving out every byte 255.
// false when the file cannot be opened or read, or write refused.
bool PrintCopyPrologue(const std::string& path, const std::function<bool(std::string_view)>& write);

// ---- the dialog and the whole print ----------------------------------------------------------

// Runs the print dialog DruckDialog on the request. 0 when confirmed with "OK", -1 when
// cancelled.
int DruckDialog(PrintRequest* request);

// Prints without asking: opens the output the settings name, writes the report and closes the
// output, with the wait window and the messages 8042, 8098 and 8050 (a write error of the print
// file). 0 when everything was written.
int PrintReport(const std::vector<std::string>& lines, const PrintRequest& request);

// "Drucken" of a report window: the print dialog, then the print. 0 when printed, -1 when
// cancelled or printing failed (the user was told).
int DruckAusgabe(const std::vector<std::string>& lines);
