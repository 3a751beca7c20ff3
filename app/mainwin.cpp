// The main window function of the status line and the title box, the menu bar and the dispatch
// of every menu command to the part of the program that carries it out.
#include "app/app.h"
#include "records/messages.h"
#include "measures/measures.h"
#include "measures/protection.h"
#include "reports/printer_setup.h"
#include "ui/menu.h"
#include "ui/resources.h"

#include <iterator>

namespace {

// Measure kinds, list kinds and evaluation types the commands hand on.
enum : int {
    kFertilising = 1,
    kTreatment = 2,
    kSoilAnalysis = 3,
    kOtherWork = 4,
    kClearing = 6,
    kGrafting = 7,
    kHarvest = 14,
    kPlanting = 26,
    kTransplanting = 27,
    kListPlots = 9,
    kListFertilisers = 10,
    kListAgents = 11,
    kListCrops = 12,
    kListGroups = 13,
    kEvalPlots = 16,
    kEvalCrops = 18,
    kEvalGroups = 19,
    kEvalFertilisers = 20,
    kEvalAgents = 21,
};

// Help topics (code page 850).
constexpr const char* kTopicHelpOnHelp = "Hilfe\x9A"
                                         "berHilfe";
constexpr const char* kTopicContents = "h.contents";

// The menus of the bar, slot by slot; "Fenster" starts disabled and is enabled by the
// evaluation windows while one of them is open.
constexpr int kMenus[] = {1000, 1004, 1014, 1024, 1032, 1047, 1052, 1058};
constexpr int kSlotWindow = 6;

void EndProgram(int) {
    ExitWithText("");
}
void HelpOnHelp(int) {
    ShellHelp(kTopicHelpOnHelp);
}
void HelpContents(int) {
    ShellHelp(kTopicContents);
}
void AboutBox(int) {
    MessageBox(kTextAbout, "", kBoxOk);
}

// One menu command: what carries it out and the argument it gets (a measure kind, a list kind,
// an evaluation type). A null function is a command that does nothing.
struct Command {
    int id;
    void (*run)(int arg);
    int arg;
};

// clang-format off
const Command kCommands[] = {
    {1001, PrinterSetupCommand, 0},      // printer setup
    {1003, EndProgram, 0},               // "Beenden"
    {1005, nullptr, kFertilising},       // new measures
    {1006, nullptr, kTreatment},
    {1007, nullptr, kSoilAnalysis},
    {1008, nullptr, kGrafting},
    {1009, nullptr, kPlanting},
    {1010, nullptr, kTransplanting},
    {1011, nullptr, kClearing},
    {1012, nullptr, kHarvest},
    {1013, nullptr, kOtherWork},
    {1015, ListCommand, kFertilising},   // lists of measures
    {1016, ListCommand, kTreatment},
    {1017, ListCommand, kSoilAnalysis},
    {1018, ListCommand, kGrafting},
    {1019, ListCommand, kPlanting},
    {1020, ListCommand, kTransplanting},
    {1021, ListCommand, kClearing},
    {1022, ListCommand, kHarvest},
    {1023, ListCommand, kOtherWork},
    {1025, ListCommand, kListPlots},     // lists of master data
    {1027, ListCommand, kListFertilisers},
    {1028, ListCommand, kListAgents},
    {1030, ListCommand, kListCrops},
    {1031, ListCommand, kListGroups},
    {1033, nullptr, kEvalPlots},         // evaluations of master data
    {1034, nullptr, kEvalCrops},
    {1035, nullptr, kEvalGroups},
    {1036, nullptr, kEvalFertilisers},
    {1037, nullptr, kEvalAgents},
    {1039, nullptr, kFertilising},       // evaluations of measures
    {1040, nullptr, kTreatment},
    {1041, nullptr, kSoilAnalysis},
    {1042, nullptr, kGrafting},
    {1043, nullptr, kPlanting},          // planting and transplanting together
    {1044, nullptr, kClearing},
    {1045, nullptr, kHarvest},
    {1046, nullptr, kOtherWork},
    {1048, nullptr, 0},                  // export
    {1049, nullptr, 0},                  // import of fertilisers and agents
    {1050, nullptr, 0},                  // backup
    {1051, nullptr, 0},                  // restore
    {1400, ProtectionCommand, 0},        // plant-protection record and its export
    {1053, nullptr, 0},                  // evaluation windows side by side
    {1054, nullptr, 0},                  // one behind the other
    {1055, nullptr, 0},                  // the active one full screen
    {1057, nullptr, 0},                  // close the active one
    {1059, HelpOnHelp, 0},
    {1060, HelpContents, 0},
    {1062, AboutBox, 0},                 // "Info"
};
// clang-format on

const Command* FindCommand(int id) {
    for (const Command& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

void PaintTitle(int idx) {
    const char* title = res_text(res_header, kTextProgramTitle);
    if (!title) ExitMissingResource();
    ui_hold();
    vp_clear(idx);
    vp_write(idx, Point{4, 1}, title, 0);
    ui_refresh();
    ui_release();
}

} // namespace

void ShowKeepingStack(int index) {
    const int flags = vp_get_flags(index);
    if (flags >= 0 && !(flags & VP_OPEN)) vp_show(index, SHOW_KEEP);
}

bool MainCommand(int id) {
    const Command* c = FindCommand(id);
    if (!c) return false;
    if (c->run) c->run(c->arg);
    return true;
}

bool MainCommandKnown(int id) {
    return FindCommand(id) != nullptr;
}

void MenuBarBuild() {
    for (int slot = 0; slot < static_cast<int>(std::size(kMenus)); ++slot) {
        MenuDef def{};
        if (menu_load(res_header, kMenus[slot], &def) != 0) ExitMissingResource();
        if (slot == kSlotWindow) def.bar->disabled = 1;
        const int rc = menu_set_bar(slot, &def);
        menu_free_def(&def);
        if (rc != 0) ExitMissingResource();
    }
    menu_set_bar(static_cast<int>(std::size(kMenus)), nullptr);
}

int MainWindowProc(Event* ev) {
    const int idx = (*ev)[1];
    switch ((*ev)[0]) {
    case EVT_PAINT:
        if (idx == ShellTitleWindow())
            PaintTitle(idx);
        else if (idx == ShellStatusWindow())
            StatusLineRepaint(); // its text stays when something has covered it
        break;
    case EVT_KEY:
        switch ((*ev)[2]) {
        case KEY_ESC:
        case KEY_ALT_F4:
            ExitWithText("");
        case KEY_F1:
            ShellHelp(kTopicHelpOnHelp);
            break;
        default:
            break;
        }
        break;
    case EVT_ACTIVATE:
        break;
    case EVT_MENU: {
        const int id = (*ev)[3];
        if (FindCommand(id)) {
            StatusShow(kTextHintDialog, "");
            MainCommand(id);
        }
        StatusShow(kTextHintMain, "");
        break;
    }
    case EVT_CREATED:
        ShowKeepingStack(idx);
        break;
    case EVT_MENU_HILITE:
        // A menu that closes without a choice gives the main screen its own hint back.
        if ((*ev)[2] == MENU_NO_ITEM && (*ev)[3] == MENU_NO_ITEM)
            StatusShow(kTextHintMain, "");
        else
            StatusShow(kTextHintMenu, "");
        break;
    default:
        vp_default_proc(ev);
        break;
    }
    return 1;
}
