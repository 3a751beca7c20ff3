// The main window function of the status line and the title box, the menu bar and the dispatch
// of every menu command to the part of the program that carries it out.
#include "app/app.h"
#include "exchange/exchange.h"
#include "help/topics.h"
#include "help/viewer.h"
#include "records/measure_blocks.h"
#include "records/messages.h"
#include "records/paths.h"
#include "measures/measures.h"
#include "measures/planting.h"
#include "measures/protection.h"
#include "reports/printer_setup.h"
#include "reports/reports.h"
#include "ui/menu.h"
#include "ui/resources.h"

#include <iterator>

namespace {


// The menus of the bar, slot by slot; "Fenster" starts disabled and is enabled by the
// evaluation windows while one of them is open.
constexpr int kMenus[] = {1000, 1004, 1014, 1024, 1032, 1047, 1052, 1058};
constexpr int kSlotWindow = 6;

void MissingResource() {
    ExitMissingResource();
}

// The help file is found as every installed data file is.
const HelpServices kHelpServices{kNameHelp, PathDataFile, MessageBox, MissingResource};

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
void WindowsArrange(int) {
    ReportWindowsArrange();
}
void WindowsCascade(int) {
    ReportWindowsCascade();
}
void WindowFullSize(int) {
    ReportWindowFullSize();
}
void WindowClose(int) {
    ReportWindowCloseActive();
}
// "Fenster" is there while a report window is open.
void WindowMenuFollows(int open_windows) {
    menu_disable(kMenus[kSlotWindow], kMenus[kSlotWindow], open_windows == 0 ? 1 : 0);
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
    {1005, NewMeasureCommand, kMeasureFertilising}, // new measures
    {1006, NewMeasureCommand, kMeasureTreatment},
    {1007, NewMeasureCommand, kMeasureSoilAnalysis},
    {1008, NewMeasureCommand, kMeasureGrafting},
    {1009, PlantingCommand, kMeasurePlanting},
    {1010, PlantingCommand, kMeasureTransplanting},
    {1011, NewMeasureCommand, kMeasureClearing},
    {1012, NewMeasureCommand, kMeasureHarvest},
    {1013, NewMeasureCommand, kMeasureOtherWork},
    {1015, ListCommand, kMeasureFertilising},   // lists of measures
    {1016, ListCommand, kMeasureTreatment},
    {1017, ListCommand, kMeasureSoilAnalysis},
    {1018, ListCommand, kMeasureGrafting},
    {1019, ListCommand, kMeasurePlanting},
    {1020, ListCommand, kMeasureTransplanting},
    {1021, ListCommand, kMeasureClearing},
    {1022, ListCommand, kMeasureHarvest},
    {1023, ListCommand, kMeasureOtherWork},
    {1025, ListCommand, kListKindPlots},     // lists of master data
    {1027, ListCommand, kListKindFertilisers},
    {1028, ListCommand, kListKindAgents},
    {1030, ListCommand, kListKindCrops},
    {1031, ListCommand, kListKindGroups},
    {1033, EvaluateCommand, kEvalPlots},         // evaluations of master data
    {1034, EvaluateCommand, kEvalCrops},
    {1035, EvaluateCommand, kEvalGroups},
    {1036, EvaluateCommand, kEvalFertilisers},
    {1037, EvaluateCommand, kEvalAgents},
    {1039, EvaluateCommand, kMeasureFertilising},       // evaluations of measures
    {1040, EvaluateCommand, kMeasureTreatment},
    {1041, EvaluateCommand, kMeasureSoilAnalysis},
    {1042, EvaluateCommand, kMeasureGrafting},
    {1043, EvaluateCommand, kMeasurePlanting},          // planting and transplanting together
    {1044, EvaluateCommand, kMeasureClearing},
    {1045, EvaluateCommand, kMeasureHarvest},
    {1046, EvaluateCommand, kMeasureOtherWork},
    {1048, ExchangeCommand, 1048},       // export
    {1049, ExchangeCommand, 1049},       // import of fertilisers and agents
    {1050, ExchangeCommand, 1050},       // backup
    {1051, ExchangeCommand, 1051},       // restore
    {1400, ProtectionCommand, 0},        // plant-protection record and its export
    {1053, WindowsArrange, 0},                  // evaluation windows side by side
    {1054, WindowsCascade, 0},                  // one behind the other
    {1055, WindowFullSize, 0},                  // the active one full screen
    {1057, WindowClose, 0},                  // close the active one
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

void ShowHelp(const char* topic) {
    HelpView(topic, kHelpServices);
}

int DialogHelpKey(int index) {
    Control c{};
    if (ctl_get(index, kButtonHelp, &c) != 0 || c.kind != CTL_PUSH || !c.visible || c.disabled)
        return 0;
    Event e{};
    e[0] = EVT_BUTTON;
    e[2] = CTL_PUSH;
    e[3] = kButtonHelp;
    e[4] = c.value;
    e[5] = BTN_EV_PRESSED;
    evt_send(index, &e);
    return 1;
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
    ReportWindowsReset();
    ReportWindowsOnChange(WindowMenuFollows);
    ReportWindowsMenuTo(MainWindowProc);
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
