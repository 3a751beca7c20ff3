// The application shell: start-up and shutdown (the fatal ends themselves are in
// dialogs/dialogs.h), the main window with its menu bar and command dispatch, and the on-screen form of the
// message box, the status line, the wait window and the generic dialog function.
//
// Start-up runs the whole program on a given console (the terminal in app/main.cpp, the
// in-memory console in the scenario tests) and returns the exit status. The fatal ends unwind to
// it: they close what is open, write their text and leave GartlingMain with the status, so one
// process can run the program more than once.
#pragma once

#include "ui/res_ids.h"
#include "dialogs/dialogs.h"
#include "records/messages.h"
#include "ui/ui.h"

#include <string_view>

struct Console;

// ---- start-up and shutdown -----------------------------------------------------------------

// Runs the program: GARTLING [Datenbank-Verzeichnis]. console null: the one installed (the
// terminal unless console_install chose another). Returns the exit status: 1 after every end
// (normal or fatal), 255 when the user declines to create a missing database. The first argument
// "/?", "-?" or "--help" prints the usage text and returns 1 before anything else is touched.
int GartlingMain(int argc, const char* const* argv, const Console* console);

// The two windows of the main screen: the status line over the bottom line (the one
// StatusLineAttach named) and the title box. -1 while they do not exist.
int ShellStatusWindow();
int ShellTitleWindow();

// ---- main window ---------------------------------------------------------------------------

// Loads the eight menus of the bar into slots 0-7 ("Fenster" disabled) and ends the bar at slot
// 8. A menu that cannot be loaded or installed takes ExitMissingResource.
void MenuBarBuild();

// The window function of the status line and the title box: paints them, ends the program on
// ESC, Alt+F4 and "Beenden", opens the help on F1, keeps the status line's hint and carries out
// the menu commands. Always returns 1.
int MainWindowProc(Event* ev);

// Carries out menu command `id` as the main window does between its two status hints. False for
// an id that is not a command of the menu table.
bool MainCommand(int id);
// Whether `id` is a command of the dispatch table.
bool MainCommandKnown(int id);

// The help viewer the shell installs for ShellHelp (dialogs/dialogs.h): the program's help file.
void ShowHelp(const char* topic);
// F1 in a dialog (the dialog manager's help hook): presses the dialog's "Hilfe" button, which
// opens the dialog's own topic; 0 for a dialog without one.
int DialogHelpKey(int index);

// Shows a window that is not shown yet; one already in the stacking list stays where it is (a
// window created open may have been covered by a dialog before its creation event arrives).
void ShowKeepingStack(int index);

// ---- messages on screen --------------------------------------------------------------------

// The table of records/messages.h that shows message boxes, the status line and the wait window on
// screen. GartlingMain installs it; the functions do nothing visible while their windows cannot
// exist (toolkit closed, no status line yet).
const MessageFunctions& MessagesScreen();

// Makes `index` the status line that StatusShow writes to (-1: none) and forgets its text.
void StatusLineAttach(int index);
// Forgets the status line and the wait window; for the close of the toolkit, which destroys them.
void MessagesScreenReset();
// Draws the status line's current text again (its window's paint).
void StatusLineRepaint();
// The wait window WaitShow opened, or -1.
int ShellWaitWindow();



