// Evaluations: the selection dialogs, the report engine and the report windows.
//
// An evaluation runs in three steps: Evaluate shows the type's selection dialog over the shared
// selection lists (measures/measures.h), ReportBuild turns the confirmed selection into a report
// model (reports/report_model.h) and the report window shows it. The engine knows nothing of its
// output; the window, the printer and any text file are sinks of the same model.
//
// The engine reads the shared lists as the dialog left them: the plot, crop, crop-group,
// fertiliser and agent lists with their marks. It never changes them.
#pragma once

#include "reports/report_model.h"

#include <cstdint>
#include <string>
#include <vector>

// Evaluation types: the measure kinds (records/measure_blocks.h), 28 for planting and
// transplanting together, and the master-data types.
enum : int {
    kEvalFertilising = 1,
    kEvalTreatment = 2,
    kEvalSoilAnalysis = 3,
    kEvalOtherWork = 4,
    kEvalClearing = 6,
    kEvalGrafting = 7,
    kEvalHarvest = 14,
    kEvalPlots = 16,
    kEvalCrops = 18,
    kEvalGroups = 19,
    kEvalFertilisers = 20,
    kEvalAgents = 21,
    kEvalPlanting = 26,
    kEvalTransplanting = 27,
    kEvalPlantingBoth = 28,
};

// The codes the selection dialogs store.
enum : int {
    kChoiceAllFertilisers = 26,
    kChoiceSomeFertilisers = 27,
    kChoiceAllPeriods = 28,
    kChoiceSomePeriods = 29,
    kChoiceAllCrops = 30,
    kChoiceSomeCrops = 31,
    kChoiceAllAgents = 32,
    kChoiceSomeAgents = 33,
    kChoiceAllPlots = 34,
    kChoiceSomePlots = 35,
    kChoiceAllGroups = 44,
    kChoiceSomeGroups = 45,
};

// The selection block. Dates are 0 with "Alle Zeiträume"; years have four digits.
struct Selection {
    int dialog = 0; // selection dialog resource id, 2023 ... 2042
    int period = kChoiceAllPeriods;
    int from_day = 0, from_month = 0, from_year = 0;
    int to_day = 0, to_month = 0, to_year = 0;
    int plots = kChoiceAllPlots;
    int agents = kChoiceAllAgents;
    int fertilisers = kChoiceAllFertilisers;
    int crops = kChoiceAllCrops;
    std::string work;          // "Welche Arbeit:" filter, code page 850, at most 60 characters
    int group_or_planting = 0; // crop groups 44/45; planting 26, 27 or 28
};

// The eight detail switches of "Optionen".
struct DetailOptions {
    bool date = true;
    bool remark = true;
    bool plot = true;
    bool crop_name = true;
    bool details = true;
    bool hours = true;
    bool costs = true;
    bool separators = true;
};

struct ReportDate {
    int day = 0, month = 0, year = 0; // four-digit year
};

// The selection dialog of an evaluation type and its title message; 0 for an unknown type.
int EvaluationDialog(int type);
int EvaluationTitle(int type);

// Builds the report of `type` over the selection and the shared lists. 0, or -1 when memory for
// the lines ran out (`out` then holds what was built). `today` goes into the title line.
int ReportBuild(int type, const Selection& sel, const DetailOptions& options, ReportDate today,
                Report& out);

// A remark cut into report lines: at each carriage return or line feed and after 73
// characters, empty lines left out, at most 56 lines.
std::vector<std::string> RemarkLines(const std::string& remark);

// A two-digit year of a date typed in a period field: below 90 it is 20xx, else 19xx; a year of
// three or four digits stays as typed.
int PeriodYear(int typed);
// Splits "dd:mm:yy" or "dd:mm:yyyy" at its colons. False when the text is shorter than eight
// characters or a part is not a number; the caller then sounds the bell.
bool PeriodDateParse(const std::string& text, int& day, int& month, int& year);

// ---- the evaluation --------------------------------------------------------------------------

// Runs the selection dialog of `type` (the menu's types: 1, 2, 3, 4, 6, 7, 14, 16, 18, 19, 20,
// 21 and 26 for planting; the dialog turns 26 into 26, 27 or 28), builds the report when it was
// confirmed and opens its report window. Returns the dialog's end: 0 for "OK", -1 otherwise.
int Evaluate(int type);
// The options dialog of a selection dialog (its resource id decides which boxes can change).
// Returns the dialog's end: 0 for "OK", -1 otherwise; the boxes are read back either way.
int AuswertDruckOptionen(int selection_dialog);
// The menu dispatch's form of Evaluate.
void EvaluateCommand(int type);

// The selection block, the two period texts and the options of the last evaluation.
Selection& EvaluationSelection();
DetailOptions& EvaluationOptions();

// ---- report windows --------------------------------------------------------------------------

inline constexpr int kReportSlots = 4;

// Opens a report window for the report (the window owns it from then on). Returns the slot
// (0-3), or -1 when all four are in use (message 8041 shown, the report dropped).
int ReportWindowOpen(Report&& report);
// Whether a slot is free; the engine asks before it builds.
bool ReportSlotFree();
// Number of open report windows.
int ReportWindowCount();
// The window index of a slot, -1 when the slot is free.
int ReportWindowIndex(int slot);
// The report of a slot; null when the slot is free.
const Report* ReportOfSlot(int slot);
// First visible line and cursor line of a slot (both 0 for a free slot).
int ReportTopLine(int slot);
int ReportCursorLine(int slot);

// A key as the report window of a slot takes it (HOME, END, PGUP, PGDN, UP, DOWN); the
// window's lines are drawn again. 1 when the key was one of these, else 0.
int ReportWindowKey(int slot, int key);
// Moves (resize false) or resizes the report window of a slot with an outline: the arrow keys
// move the outline (or its lower right corner), ENTER takes it, ESC leaves the window as it
// was. F7 starts a move and F8 a resize from the keyboard; a press on the window's top frame
// line or on its lower right corner starts them with the mouse, the release ends them.
void ReportWindowTrack(int slot, bool resize, bool mouse);

// The "Fenster" menu: the four quarters, one behind the other, the active report window full
// size, the active report window closed. Each does nothing without report windows.
void ReportWindowsArrange();
void ReportWindowsCascade();
void ReportWindowFullSize();
void ReportWindowCloseActive();
// Closes every report window.
void ReportWindowsCloseAll();
// Forgets every slot without touching a window: the start of a program run, when the toolkit
// that held the windows of an earlier run is gone.
void ReportWindowsReset();

// Told whenever the number of open report windows changes; the shell enables its "Fenster"
// menu with it.
using ReportWindowsChangedFn = void (*)(int open_windows);
void ReportWindowsOnChange(ReportWindowsChangedFn fn);

// Menu commands chosen while a report window is active reach that window; it hands them to the
// shell's window function installed here.
void ReportWindowsMenuTo(int (*main_window_proc)(struct Event* ev));

