// Start-up, the event loop, shutdown and the fatal ends.
#include "app/app.h"
#include "dialogs/dialogs.h"
#include "app/cmdline.h"
#include "records/messages.h"
#include "records/settings.h"
#include "records/database.h"
#include "store/status_log.h"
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

int g_title_box = -1;

void CloseDesktop() {
    ui_close();
    menu_clear_bar();
    MessagesScreenReset();
    g_title_box = -1;
}

// The store's fatal end (its status log cannot be written): the terminal back, then its text.
void StoreFatal(void*, const std::string& text) {
    CloseDesktop();
    std::fputs(text.c_str(), stderr);
}

// The database layer's fatal end.
void DatabaseExit(std::string_view text, int status) {
    if (status == 255) {
        // Declining to create the database ends at once, without a word.
        ExitQuietly(255);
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

// The paints queued since the desktop opened (the background, the status line, the title box)
// make the main screen; under one hold it reaches the terminal in one piece, with nothing sent
// for a window before the one that covers it is drawn. Only what is queued runs here: input waits
// for the event loop, where a menu or dialog it opens is not held back.
void ShowMainScreen() {
    ui_hold();
    Event ev{};
    while (evt_pending() > 0 && evt_get(&ev, 0, 0))
        evt_dispatch(&ev);
    ui_release();
    ui_refresh();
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
    gartling::store::set_fatal_hook(StoreFatal, nullptr);
    ui_register_controls();
    dlg_set_help_hook(DialogHelpKey);
    HelpViewerInstall(ShowHelp);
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

    TodayFix(true);
    DbSetTodayYear(Today().year);

    ShowMainScreen();
    EventLoop();

    DbClose(); // shows 8054 itself when the store reports an error
    CloseDesktop();
}

} // namespace

int ShellTitleWindow() {
    return g_title_box;
}

int GartlingMain(int argc, const char* const* argv, const Console* console) {
    const CommandLine cl = CmdlineParse(argc, argv);
    if (const int answered = CmdlineAnswer(cl, stdout, stderr); answered >= 0) return answered;
    const bool nested = FatalUnwind(true);
    FatalSetCloseScreen(CloseDesktop);
    const DbExitFn exit_before = DbSetExit(DatabaseExit);
    const MessageFunctions* messages_before = MessagesInstall(nullptr);
    TodayFix(false);

    int status = 1;
    try {
        Run(cl, console);
    } catch (const ProgramEnd& end) {
        status = end.status;
    }

    MessagesInstall(messages_before);
    DbSetExit(exit_before);
    FatalUnwind(nested);
    std::fflush(stdout);
    return status;
}
