// What every dialog and editor of the program shares with the shell: the fatal ends, texts and
// dialogs loaded by id or the end of the program, today's date, the bell and the help viewer.
//
// The fatal ends close the database while it is open, give the screen back through the hook the
// shell installed, write their text and end the program with status 1. Inside the program's run
// (FatalUnwind on) they throw ProgramEnd, which the shell catches, so one process can run the
// program more than once; outside it they end the process.
#pragma once

#include "ui/controls.h"
#include "ui/ui.h"

#include <string_view>

struct ProgramEnd {
    int status;
};

// The shell's part of every end: closes the desktop and forgets its windows. Null: nothing.
void FatalSetCloseScreen(void (*close_screen)());
// Whether the fatal ends unwind to the shell (true while it runs the program). Returns the
// previous setting.
bool FatalUnwind(bool on);

// Ends the program: closes what is open, writes `text` (code page 850) and a line end to
// standard output; status 1, or the given one.
[[noreturn]] void ExitWithText(std::string_view text);
[[noreturn]] void ExitWithStatus(std::string_view text, int status);
// Ends without a word (the user declined to create the database): the screen is given back,
// the database is not touched.
[[noreturn]] void ExitQuietly(int status);
// A dialog, menu or text id is not in the resource tables: writes the resource layer's last
// error as "%s line: %d".
[[noreturn]] void ExitMissingResource();
// A window cannot be created: writes text 8001. The database is left as it is; its recovery runs
// at the next open.
[[noreturn]] void ExitWindowFailure();

// The string-table text with this id; a missing one takes ExitMissingResource.
const char* ResTextOrExit(int id);
// Loads dialog `id` from the resource tables and returns its window; a missing or broken one
// takes ExitMissingResource.
int DialogLoad(int id);

// Invalid input: the console's bell.
void Bell();

// Today's date, read once at start-up from the system clock (before that, read on each call).
struct CalendarDate {
    int day;   // 1-31
    int month; // 1-12
    int year;  // four digits
};
CalendarDate Today();
// Reads the clock now and keeps that date for Today(); false: Today() reads the clock each time.
void TodayFix(bool fixed);
// The clock's year count since 1900 as a four-digit year: below 90 it is 20xx, else 19xx. A
// two-digit year the user types follows the same rule.
int YearFromClockCount(int years_since_1900);

// Opens the help viewer on a topic (code page 850); nothing while no viewer is installed.
void ShellHelp(const char* topic);
void HelpViewerInstall(void (*viewer)(const char* topic));

// The dialog function of the simple dialogs (a DlgCallback): "Hilfe" (3009) opens the help on
// "GenericDialog", "Abbrechen" (3001) cancels, "OK" (3000) ends with OK when the fields are
// valid (else 1004), a double click in a list box ends with OK, ENTER presses the marked button,
// ESC cancels; everything else continues (1003).
int GenericDialog(int message, Event* ev, void* user);

// ENTER presses the default button of dialog `idx`, ESC cancels: the answer to DLG_OK and
// DLG_CANCEL, 0 for any other message.
int DialogKeyMessage(int message, int idx);

// The messages every dialog with an OK button answers alike: the first activation opens the
// dialog through `open` (the activation comes again after every message box, when the fields hold
// what the user typed), then DialogKeyMessage. 0 for an event the dialog handles itself.
// `Run` has the dialog's `idx` and a `started` flag.
template <class Run> int DialogCommonMessage(int message, Run& run, void (*open)(Run&)) {
    if (message == DLG_INIT) {
        if (!run.started) {
            run.started = true;
            open(run);
        }
        return DLG_STAY;
    }
    return DialogKeyMessage(message, run.idx);
}
// The push button an event presses; 0 for any other event.
int DialogPressedButton(const Event* ev);
