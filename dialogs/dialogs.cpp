/*
 * Ends the program on fatal errors and answers the messages that simple dialogs share. The fatal
 * ends run the installed screen hook first, print afterwards if they have a text, and finish in
 * Leave, which throws or exits depending on g_unwind. Lookups by resource id go the same way when
 * they fail, so their callers need no error path. The hooks, the unwind flag and the fixed date
 * are plain process-wide state.
 */
#include "dialogs/dialogs.h"

#include "help/topics.h"
#include "records/database.h"
#include "ui/controls.h"
#include "ui/res_ids.h"
#include "ui/cp850.h"
#include "ui/resources.h"
#include "ui/ui.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

void (*g_close_screen)() = nullptr;
bool g_unwind = false;
bool g_today_fixed = false;
CalendarDate g_today{};
void (*g_help_viewer)(const char*) = nullptr;

CalendarDate ReadClock() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_mon counts from 0, so December arrives as 11 and becomes 12.
    return CalendarDate{tm.tm_mday, tm.tm_mon + 1, YearFromClockCount(tm.tm_year)};
}

[[noreturn]] void Leave(int status) {
    // A throw leaves the process running, so buffered text must be flushed here; std::exit would
    // flush by itself.
    std::fflush(stdout);
    if (g_unwind) throw ProgramEnd{status};
    std::exit(status);
}

void CloseScreen() {
    if (g_close_screen) g_close_screen();
}

// Texts of the program are code page 850; the terminal reads UTF-8.
void WriteLine(std::string_view cp850) {
    const std::string out = cp850_to_utf8(cp850) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

} // namespace

void FatalSetCloseScreen(void (*close_screen)()) {
    g_close_screen = close_screen;
}

bool FatalUnwind(bool on) {
    const bool before = g_unwind;
    g_unwind = on;
    return before;
}

// The text is printed after both closes, so the view must stay valid through them.
void ExitWithStatus(std::string_view text, int status) {
    if (DbIsOpen()) DbClose();
    CloseScreen();
    WriteLine(text);
    Leave(status);
}

void ExitQuietly(int status) {
    CloseScreen();
    Leave(status);
}

void ExitWithText(std::string_view text) {
    ExitWithStatus(text, 1);
}

void ExitMissingResource() {
    const char* message = "";
    int line = 0;
    // Fetched before the closes, so that nothing they do can replace the error being reported.
    res_error(&message, &line);
    if (DbIsOpen()) DbClose();
    CloseScreen();
    std::printf("%s line: %d\n", cp850_to_utf8(message ? message : "").c_str(), line);
    Leave(1);
}

void ExitWindowFailure() {
    const char* text = res_text(res_header, 8001);
    const std::string line = text ? text : "";
    CloseScreen();
    WriteLine(line);
    Leave(1);
}

const char* ResTextOrExit(int id) {
    const char* t = res_text(res_header, id);
    if (!t) ExitMissingResource();
    return t;
}

int DialogLoad(int id) {
    int idx = -1;
    if (dlg_load(res_header, id, &idx) != 0) ExitMissingResource();
    return idx;
}

void Bell() {
    ui_bell();
}

int YearFromClockCount(int years_since_1900) {
    // A clock count of 125 gives 1900 + 125 = 2025, while a typed 25 gives 2000 + 25, the same
    // year; 95 gives 1995.
    return years_since_1900 < 90 ? 2000 + years_since_1900 : 1900 + years_since_1900;
}

CalendarDate Today() {
    return g_today_fixed ? g_today : ReadClock();
}

void TodayFix(bool fixed) {
    g_today_fixed = false;
    if (fixed) g_today = ReadClock();
    g_today_fixed = fixed;
}

void ShellHelp(const char* topic) {
    if (g_help_viewer) g_help_viewer(topic);
}

void HelpViewerInstall(void (*viewer)(const char*)) {
    g_help_viewer = viewer;
}

int DialogKeyMessage(int message, int idx) {
    switch (message) {
    case DLG_OK:
        // ENTER keeps the dialog open; in GenericDialog the outcome is decided by the button
        // event, where OK still checks the fields.
        btn_press_marked(idx, CTL_PUSH);
        return DLG_STAY;
    case DLG_CANCEL:
        return DLG_CANCEL;
    default:
        return 0;
    }
}

int GenericDialog(int message, Event* ev, void* user) {
    // The window index is read before the message is examined, so ev must be valid for every
    // message.
    const int idx = (*ev)[1];
    if (const int key = DialogKeyMessage(message, idx)) return key;
    if (message != DLG_EVENT) return DLG_STAY;
    switch ((*ev)[0]) {
    case EVT_PAINT:
        ui_hold();
        vp_clear(idx);
        ctl_draw(idx, -1);
        ui_refresh();
        ui_release();
        return DLG_STAY;
    case EVT_BUTTON:
        switch (DialogPressedButton(ev)) {
        case kButtonHelp:
            ShellHelp(kTopicGenericDialog);
            return DLG_STAY;
        case kButtonCancel:
            return DLG_CANCEL;
        case kButtonOk:
            return dlg_check_fields(idx) == 0 ? DLG_OK : DLG_REFUSED;
        default:
            return DLG_STAY;
        }
    case EVT_LIST:
        return ((*ev)[5] & 4) ? DLG_OK : DLG_STAY;
    default:
        return DLG_STAY;
    }
}

int DialogPressedButton(const Event* ev) {
    // Releases and other button kinds also give 0, so a push button with id 0 could not be told
    // apart.
    if (!ev || (*ev)[0] != EVT_BUTTON || (*ev)[2] != CTL_PUSH || !((*ev)[5] & BTN_EV_PRESSED))
        return 0;
    return (*ev)[3];
}
