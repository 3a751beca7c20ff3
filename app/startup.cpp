// Start-up, the event loop, shutdown and the fatal ends.
#include "app/app.h"
#include "app/cmdline.h"
#include "app/messages.h"
#include "app/settings.h"
#include "records/database.h"
#include "ui/console.h"
#include "ui/controls.h"
#include "ui/cp850.h"
#include "ui/menu.h"
#include "ui/resources.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Thrown by the fatal ends inside GartlingMain; everything on the way up is left as it is, the
// toolkit having been closed before the throw.
struct ProgramEnd {
    int status;
};

// The toolkit's look and keys as they were before the first run changed anything, so that every
// run starts from the same defaults.
struct ToolkitDefaults {
    WindowLook look;
    UiKeys keys;
    AttrPair rows[COLOUR_ROWS];
    MenuLook menu_look;
    MenuKeys menu_keys;
    BtnConfig buttons;
};

void SetToolkitDefaults() {
    static const ToolkitDefaults saved = [] {
        ToolkitDefaults d{};
        d.look = ui_look();
        d.keys = ui_keys();
        const AttrPair* rows = ui_colour_rows();
        for (int i = 0; i < COLOUR_ROWS; ++i)
            d.rows[i] = rows[i];
        d.menu_look = menu_look();
        d.menu_keys = menu_keys();
        d.buttons = btn_config();
        return d;
    }();
    ui_look() = saved.look;
    ui_keys() = saved.keys;
    AttrPair* rows = ui_colour_rows();
    for (int i = 0; i < COLOUR_ROWS; ++i)
        rows[i] = saved.rows[i];
    menu_look() = saved.menu_look;
    menu_keys() = saved.menu_keys;
    btn_config() = saved.buttons;
}

bool g_running = false; // inside GartlingMain: the fatal ends unwind to it
int g_title_box = -1;
bool g_today_read = false;
CalendarDate g_today{};

CalendarDate ReadClock() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return CalendarDate{tm.tm_mday, tm.tm_mon + 1, YearFromClockCount(tm.tm_year)};
}

[[noreturn]] void Leave(int status) {
    std::fflush(stdout);
    if (g_running) throw ProgramEnd{status};
    std::exit(status);
}

void CloseDesktop() {
    ui_close();
    menu_clear_bar();
    MessagesScreenReset();
    g_title_box = -1;
}

// Texts of the program are code page 850; the terminal reads UTF-8.
void WriteLine(std::string_view cp850) {
    const std::string out = cp850_to_utf8(cp850) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

[[noreturn]] void ExitWithStatus(std::string_view text, int status) {
    if (DbIsOpen()) DbClose();
    CloseDesktop();
    WriteLine(text);
    Leave(status);
}

// The database layer's fatal end.
void DatabaseExit(std::string_view text, int status) {
    if (status == 255) {
        // Declining to create the database ends at once, without a word.
        CloseDesktop();
        Leave(255);
    }
    ExitWithStatus(text, status);
}

int CreateStatusLine() {
    Rect desk{};
    vp_get_rects(vp_background(), nullptr, nullptr, &desk);
    Rect r{0, desk.row2, desk.col2, desk.row2};
    const int idx = vp_create(&r, VP_BACKGROUND | VP_OPEN, nullptr, nullptr, MainWindowProc);
    if (idx < 0) ExitWindowFailure();
    return idx;
}

void LoadSettings() {
    int rc = SettingsLoad();
    if (rc == kSettingsMissing) rc = SettingSet(100, "", 1); // writes the defaults at once
    if (rc == kSettingsFailed) {
        MessageBox(kTextIniUnusable, "", kBoxOk);
        ExitWithText("");
    }
}

int CreateTitleBox() {
    Rect r{20, 10, 59, 15};
    const int idx = vp_create(&r, BORDER | SHADOW | VP_OPEN, "", nullptr, MainWindowProc);
    if (idx < 0) ExitWindowFailure();
    return idx;
}

// Hands every event to its window until a window function ends the loop with 0 or -1. The
// toolkit's background windows answer 0 to everything, so their results end nothing.
void EventLoop() {
    Event ev{};
    while (evt_get(&ev, 1, 0)) {
        const int idx = ev[1];
        const int flags = vp_get_flags(idx);
        const bool background = flags >= 0 && (flags & VP_BACKGROUND) != 0;
        const int r = evt_dispatch(&ev);
        if (!background && vp_exists(idx) && (r == 0 || r == -1)) break;
    }
}

void Run(const CommandLine& cl, const Console* console) {
    SetToolkitDefaults();
    if (console) console_install(console);

    DeskRecord desk{};
    desk.mouse = 1;
    desk.dclick_time = 500;
    if (ui_open(&desk) != 0) ExitWithText("");
    ui_register_controls();
    dlg_set_help_hook(DialogHelpKey);
    MessagesInstall(&MessagesScreen());

    StatusLineAttach(CreateStatusLine());
    StatusShow(0, "Moment bitte...");

    MenuBarBuild();
    LoadSettings();
    DbInitialise(); // shows its own error; the open below then ends the program
    DbOpen(CmdlineDatabaseDir(cl));

    g_title_box = CreateTitleBox();
    // The last progress text of the open would stay otherwise.
    StatusShow(kTextHintMain, "");

    g_today = ReadClock();
    g_today_read = true;
    DbSetTodayYear(g_today.year);

    EventLoop();

    DbClose(); // shows 8054 itself when the store reports an error
    CloseDesktop();
}

} // namespace

int YearFromClockCount(int years_since_1900) {
    return years_since_1900 < 90 ? 2000 + years_since_1900 : 1900 + years_since_1900;
}

CalendarDate Today() {
    return g_today_read ? g_today : ReadClock();
}

int ShellTitleWindow() {
    return g_title_box;
}

void ExitWithText(std::string_view text) {
    ExitWithStatus(text, 1);
}

const char* ResTextOrExit(int id) {
    const char* t = res_text(res_header, id);
    if (!t) ExitMissingResource();
    return t;
}

void ExitMissingResource() {
    const char* message = "";
    int line = 0;
    res_error(&message, &line);
    if (DbIsOpen()) DbClose();
    CloseDesktop();
    std::printf("%s line: %d\n", cp850_to_utf8(message ? message : "").c_str(), line);
    Leave(1);
}

void ExitWindowFailure() {
    const char* text = res_text(res_header, kTextNoWindow);
    const std::string line = text ? text : "";
    CloseDesktop(); // the database stays as it is: its recovery runs at the next open
    WriteLine(line);
    Leave(1);
}

int GartlingMain(int argc, const char* const* argv, const Console* console) {
    const CommandLine cl = CmdlineParse(argc, argv);
    if (cl.usage) {
        CmdlinePrintUsage(stdout);
        return 1;
    }
    const bool nested = g_running;
    g_running = true;
    const DbExitFn exit_before = DbSetExit(DatabaseExit);
    const MessageFunctions* messages_before = MessagesInstall(nullptr);
    g_today_read = false;

    int status = 1;
    try {
        Run(cl, console);
    } catch (const ProgramEnd& end) {
        status = end.status;
    }

    MessagesInstall(messages_before);
    DbSetExit(exit_before);
    g_running = nested;
    std::fflush(stdout);
    return status;
}
