// The selection dialogs of the evaluations and the options dialog AuswertDruckOptionen.
//
// One dialog function serves every selection dialog: the dialogs differ only in which lists and
// radio groups they have, and a control the dialog lacks is simply not there to set or read. The
// choices are shown once, on the first activation; every button press reads them back, so the
// options dialog and the help see what the user chose. The period texts start empty with each
// evaluation.
#include "ui/res_ids.h"
#include "reports/reports.h"

#include "dialogs/dialogs.h"
#include "records/messages.h"
#include "measures/measures.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <cstdio>
#include <cstring>

namespace {

enum : int {
    kFieldFrom = 7011,
    kFieldTo = 7012,
    kFieldWork = 7056,
};

// Radio buttons and the codes they stand for.
struct Radio {
    int button;
    int code;
};
constexpr Radio kPeriodRadios[] = {{4040, kChoiceAllPeriods}, {4041, kChoiceSomePeriods}};
constexpr Radio kCropRadios[] = {{4048, kChoiceAllCrops}, {4049, kChoiceSomeCrops}};
constexpr Radio kFertiliserRadios[] = {{4038, kChoiceAllFertilisers},
                                       {4039, kChoiceSomeFertilisers}};
constexpr Radio kAgentRadios[] = {{4042, kChoiceAllAgents}, {4043, kChoiceSomeAgents}};
constexpr Radio kPlotRadios[] = {{4044, kChoiceAllPlots}, {4045, kChoiceSomePlots}};
constexpr Radio kGroupRadios[] = {{4057, kChoiceAllGroups}, {4058, kChoiceSomeGroups}};
constexpr Radio kPlantingRadios[] = {
    {4060, kEvalPlanting}, {4061, kEvalTransplanting}, {4062, kEvalPlantingBoth}};

// The options' check boxes.
struct OptionBox {
    int box;
    bool DetailOptions::*option;
};
// One table serves both directions: AuswertDruckOptionen shows the options through it and
// ReadOptions stores the boxes through the same member pointers, so a new option needs just its
// entry here and its member.
constexpr OptionBox kOptionBoxes[] = {
    {5002, &DetailOptions::date},    {5010, &DetailOptions::remark},
    {5005, &DetailOptions::plot},    {5004, &DetailOptions::crop_name},
    {5003, &DetailOptions::details}, {5008, &DetailOptions::hours},
    {5009, &DetailOptions::costs},   {5007, &DetailOptions::separators},
};

// The state shared by the dialog callbacks, the options dialog and the report build. StartValues
// resets it, ReadChoices keeps it in step with the controls, and it outlives the dialog, so
// Evaluate can still use it after the window is destroyed.
Selection g_selection;
DetailOptions g_options;
char g_from_text[12] = {};
char g_to_text[12] = {};

bool Has(int idx, int id) {
    return ctl_find(idx, id) != nullptr;
}

// Sets the button that stands for the code and clears none. A code missing from the group, or a
// button missing from the dialog, changes nothing.
template <std::size_t N> void ShowRadio(int idx, const Radio (&group)[N], int code) {
    for (const Radio& r : group)
        if (r.code == code && Has(idx, r.button)) btn_set(idx, r.button, 1);
}

// The code is written only when a button of the group exists and is on. In a dialog without the
// group the start value therefore survives, for example kChoiceAllAgents where there are no agent
// buttons.
template <std::size_t N> void ReadRadio(int idx, const Radio (&group)[N], int& code) {
    for (const Radio& r : group)
        if (Has(idx, r.button) && btn_get(idx, r.button) == 1) code = r.code;
}

void Disable(int idx, int id, bool off) {
    if (Has(idx, id)) ctl_disable(idx, id, 1, off ? 1 : 0);
}

const char* TopicOf(int dialog) {
    switch (dialog) {
    case 2023:
    case 2039:
        return "DuengerAuswert";
    case 2025:
        return "BehandlungAuswert";
    case 2027:
        return "GartlingAuswert";
    case 2028:
        return "ArbeitAuswert";
    case 2033:
        return "KulturAuswert";
    case 2038:
        return "KultGrpAuswert";
    case 2040:
        return "MittelAuswert";
    default:
        return "BodUntersAuswert";
    }
}

struct SelectionRun {
    int type;
    int dialog;
    int idx;
    bool started = false;
};

// Lists are disabled while their "all" button is on, the date fields while "Alle Zeiträume" is.
void SettleDisabled(const SelectionRun& run) {
    const Selection& s = g_selection;
    const int idx = run.idx;
    Disable(idx, kFieldFrom, s.period != kChoiceSomePeriods);
    Disable(idx, kFieldTo, s.period != kChoiceSomePeriods);
    Disable(idx, kListCrops, s.crops != kChoiceSomeCrops);
    Disable(idx, kListMeasureFertilisers, s.fertilisers != kChoiceSomeFertilisers);
    Disable(idx, kListMeasureAgents, s.agents != kChoiceSomeAgents);
    // For other dialogs this function leaves the plot list as it is, whatever s.plots holds.
    if (run.dialog == 2027) Disable(idx, kListPlots, s.plots != kChoiceSomePlots);
    // This control holds crop groups, fertilisers or agents depending on the type (see
    // AttachLists), so the type also decides which choice governs it. For any other type it is
    // disabled.
    if (Has(idx, kListMeasureCrops)) {
        bool all = true;
        if (run.type == kEvalGroups) all = s.group_or_planting != kChoiceSomeGroups;
        if (run.type == kEvalFertilisers) all = s.fertilisers != kChoiceSomeFertilisers;
        if (run.type == kEvalAgents) all = s.agents != kChoiceSomeAgents;
        Disable(idx, kListMeasureCrops, all);
    }
}

void ShowChoices(const SelectionRun& run) {
    const Selection& s = g_selection;
    const int idx = run.idx;
    ShowRadio(idx, kPeriodRadios, s.period);
    ShowRadio(idx, kCropRadios, s.crops);
    ShowRadio(idx, kFertiliserRadios, s.fertilisers);
    ShowRadio(idx, kAgentRadios, s.agents);
    ShowRadio(idx, kPlotRadios, s.plots);
    if (run.type == kEvalGroups) ShowRadio(idx, kGroupRadios, s.group_or_planting);
    if (run.dialog == 2042) ShowRadio(idx, kPlantingRadios, s.group_or_planting);
    if (Has(idx, kFieldFrom)) prm_set(idx, kFieldFrom, g_from_text);
    if (Has(idx, kFieldTo)) prm_set(idx, kFieldTo, g_to_text);
    if (Has(idx, kFieldWork)) prm_set(idx, kFieldWork, s.work.c_str());
    SettleDisabled(run);
}

// Copies the controls into g_selection and the two period texts. The dates stay text here; Confirm
// turns them into numbers.
void ReadChoices(const SelectionRun& run) {
    Selection& s = g_selection;
    const int idx = run.idx;
    ReadRadio(idx, kPeriodRadios, s.period);
    ReadRadio(idx, kCropRadios, s.crops);
    ReadRadio(idx, kFertiliserRadios, s.fertilisers);
    ReadRadio(idx, kAgentRadios, s.agents);
    ReadRadio(idx, kPlotRadios, s.plots);
    // Groups and planting share group_or_planting, so each is read only in its own dialog.
    // ShowChoices makes the same distinction.
    if (run.type == kEvalGroups) ReadRadio(idx, kGroupRadios, s.group_or_planting);
    if (run.dialog == 2042) ReadRadio(idx, kPlantingRadios, s.group_or_planting);
    if (Has(idx, kFieldWork)) {
        char buf[80] = {};
        if (prm_get(idx, kFieldWork, buf) == 0) s.work = buf;
    }
    // The period buttons were read above, so this sees the current choice. While all periods are
    // chosen the fields are not read, and the texts kept earlier stay as they were.
    if (s.period == kChoiceSomePeriods) {
        // A date field holds ten characters; the kept text takes at most what fits.
        auto keep = [](char (&dst)[sizeof g_from_text], const char* src) {
            // At most 11 of the characters in buf are copied, which leaves the twelfth byte for
            // the terminator.
            size_t n = strnlen(src, sizeof dst - 1);
            std::memcpy(dst, src, n);
            dst[n] = '\0';
        };
        char buf[16] = {};
        if (prm_get(idx, kFieldFrom, buf) == 0) keep(g_from_text, buf);
        // The buffer is used twice; clearing it keeps the rest of a longer first date from
        // remaining behind the second.
        std::memset(buf, 0, sizeof buf);
        if (prm_get(idx, kFieldTo, buf) == 0) keep(g_to_text, buf);
    }
}

// "OK": the period checked and turned into the six date numbers.
int Confirm() {
    Selection& s = g_selection;
    if (s.period != kChoiceSomePeriods) {
        s.from_day = s.from_month = s.from_year = 0;
        s.to_day = s.to_month = s.to_year = 0;
        return DLG_OK;
    }
    // Parsing goes into a copy. If the second date is refused, the numbers already parsed from the
    // first do not reach g_selection.
    Selection d = s;
    if (!PeriodDateParse(g_from_text, d.from_day, d.from_month, d.from_year) ||
        !PeriodDateParse(g_to_text, d.to_day, d.to_month, d.to_year)) {
        Bell();
        return DLG_STAY;
    }
    if (d.from_day > 31 || d.from_month > 12 || d.to_day > 31 || d.to_month > 12) {
        Bell();
        return DLG_STAY;
    }
    s = d;
    return DLG_OK;
}

// Drives the dialog in three stages: common messages go to DialogCommonMessage, focus and radio
// events refresh the choices and the disabled controls, and a pressed push button runs its
// command. DLG_STAY keeps the dialog open, so it ends from here through "OK" with an accepted
// period, through "Cancel", or through a common message.
int SelectionCallback(int message, Event* ev, void* user) {
    SelectionRun& run = *static_cast<SelectionRun*>(user);
    // The plus turns the lambda, which captures nothing, into a plain function pointer. The focus
    // goes to the plot list if there is one, else to the crop list, else to kListMeasureCrops.
    const auto opened = +[](SelectionRun& run) {
        btn_set_default(run.idx, kButtonOk, 1);
        ShowChoices(run);
        int first = kListMeasureCrops;
        if (Has(run.idx, kListPlots)) first = kListPlots;
        else if (Has(run.idx, kListCrops)) first = kListCrops;
        ctl_focus(run.idx, first, 1);
    };
    if (const int common = DialogCommonMessage(message, run, opened)) return common;
    if (!ev) return DLG_STAY;
    // The dialog checks radio buttons as the focus reaches them, without a button event.
    if ((*ev)[0] == EVT_CONTROL) {
        // Reading comes first because SettleDisabled looks at g_selection, not at the buttons; in
        // the other order the lists would follow the previous choice.
        ReadChoices(run);
        SettleDisabled(run);
        return DLG_STAY;
    }
    if ((*ev)[0] != EVT_BUTTON) return DLG_STAY;
    if ((*ev)[2] == CTL_RADIO) {
        ReadChoices(run);
        SettleDisabled(run);
        return DLG_STAY;
    }
    if ((*ev)[2] != CTL_PUSH || !((*ev)[5] & BTN_EV_PRESSED)) return DLG_STAY;
    // This happens for "Cancel" too, so g_selection can differ after a cancelled dialog. The next
    // evaluation starts from StartValues again.
    ReadChoices(run);
    switch ((*ev)[3]) {
    case kButtonOptions:
        // The result is not needed: the options dialog stores its boxes in g_options however it
        // ends.
        AuswertDruckOptionen(run.dialog);
        return DLG_STAY;
    case kButtonHelp:
        ShellHelp(TopicOf(run.dialog));
        return DLG_STAY;
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonOk:
        return Confirm();
    default:
        return DLG_STAY;
    }
}

struct OptionsRun {
    int idx;
    bool started = false;
};

// All boxes are read, including those disabled for the current dialog; a state other than 1 counts
// as off.
void ReadOptions(int idx) {
    for (const OptionBox& b : kOptionBoxes)
        g_options.*b.option = btn_get(idx, b.box) == 1;
}

int OptionsCallback(int message, Event* ev, void* user) {
    OptionsRun& run = *static_cast<OptionsRun*>(user);
    switch (message) {
    case DLG_INIT:
        if (!run.started) {
            run.started = true;
            btn_set_default(run.idx, kButtonOk, 1);
        }
        return DLG_STAY;
    case DLG_OK:
        // This message does not end the dialog itself. It presses the marked push button, and
        // DLG_OK is returned only by the kButtonOk branch below.
        btn_press_marked(run.idx, CTL_PUSH);
        return DLG_STAY;
    case DLG_CANCEL:
        // This way out bypasses the read further down, so the boxes must be read here for changes
        // to be kept.
        ReadOptions(run.idx);
        return DLG_CANCEL;
    default:
        break;
    }
    // This test must stay ahead of the switch, which reads the event without checking it again.
    if (DialogPressedButton(ev) == 0)
        return DLG_STAY;
    ReadOptions(run.idx);
    switch ((*ev)[3]) {
    case kButtonHelp:
        ShellHelp("AuswertDruckOptionen");
        return DLG_STAY;
    case kButtonOk:
        return DLG_OK;
    case kButtonCancel:
        return DLG_CANCEL;
    default:
        return DLG_STAY;
    }
}

// A failed load goes to ExitMissingResource, so the callers use the index without testing it.
int LoadDialog(int id) {
    int idx = -1;
    if (dlg_load(res_header, id, &idx) != 0) ExitMissingResource();
    return idx;
}

void AttachList(int idx, int id, SelList list) {
    if (Has(idx, id)) lb_set_list(idx, id, SelectionList(list));
}

// Fills the dialog's lists; false when memory ran out.
bool FillLists(int type) {
    const bool measure = IsMeasureKind(type);
    bool ok = true;
    auto fill = [&](int fill_type, std::int32_t number) {
        // A failed fill is only noted and the remaining fills still run. Evaluate then clears
        // whatever was filled with a single SelectionListsClear.
        if (ListFill(fill_type, kFillReplace, number, 0) != 0) ok = false;
    };
    // A measure evaluation needs plots and crops, and fertilising or treatment one more list. Type
    // 1 thus fills plots, crops and fertilisers, while type 16 fills plots alone.
    if (measure) {
        fill(kFillPlots, 0);
        fill(kFillCrops, kCropsPlaced);
        if (type == kEvalFertilising) fill(kFillFertilisers, 0);
        if (type == kEvalTreatment) fill(kFillAgents, 0);
    } else if (type == kEvalPlots) {
        fill(kFillPlots, 0);
    } else if (type == kEvalCrops) {
        fill(kFillCrops, kCropsAll);
    } else if (type == kEvalGroups) {
        fill(kFillGroups, 0);
    } else if (type == kEvalFertilisers) {
        fill(kFillFertilisersAlt, 0);
    } else if (type == kEvalAgents) {
        fill(kFillAgentsAlt, 0);
    }
    return ok;
}

// Attaches by control, not by type, where a control has one meaning; controls the dialog lacks are
// skipped in AttachList. kListMeasureCrops has three meanings, so the type picks its list: type 20
// puts the fertilisers there.
void AttachLists(int idx, int type) {
    AttachList(idx, kListPlots, SelList::plots);
    AttachList(idx, kListCrops, SelList::crops);
    AttachList(idx, kListMeasureFertilisers, SelList::fertilisers);
    AttachList(idx, kListMeasureAgents, SelList::agents);
    if (type == kEvalGroups) AttachList(idx, kListMeasureCrops, SelList::groups);
    if (type == kEvalFertilisers) AttachList(idx, kListMeasureCrops, SelList::fertilisers);
    if (type == kEvalAgents) AttachList(idx, kListMeasureCrops, SelList::agents);
}

// Gives each evaluation a fresh start. Assigning a new Selection also clears the dates and the
// work filter, and the options return to all on. It must run before the dialog does, since
// ShowChoices displays these values.
void StartValues(int type) {
    g_options = DetailOptions{};
    Selection s;
    s.dialog = EvaluationDialog(type);
    s.crops = kChoiceAllCrops;
    s.period = kChoiceAllPeriods;
    if (type == kEvalPlots) s.plots = kChoiceAllPlots;
    if (type == kEvalFertilising || type == kEvalFertilisers) s.fertilisers = kChoiceAllFertilisers;
    if (type == kEvalTreatment || type == kEvalAgents) s.agents = kChoiceAllAgents;
    if (type == kEvalGroups) s.group_or_planting = kChoiceAllGroups;
    // The dialog opens with planting chosen; ReadChoices may turn this into 27 or 28.
    if (type == kEvalPlanting) s.group_or_planting = kEvalPlanting;
    g_selection = s;
    g_from_text[0] = '\0';
    g_to_text[0] = '\0';
}

} // namespace

// The reference is to the live block, so its contents change with the next evaluation; a caller
// that needs them longer must copy them.
Selection& EvaluationSelection() {
    return g_selection;
}

DetailOptions& EvaluationOptions() {
    return g_options;
}

int AuswertDruckOptionen(int selection_dialog) {
    const bool no_details =
        selection_dialog == 2028 || selection_dialog == 2030 || selection_dialog == 2042;
    if (no_details) g_options.remark = false;
    const int idx = LoadDialog(kDlgAuswertDruckOptionen);
    for (const OptionBox& b : kOptionBoxes)
        btn_set(idx, b.box, g_options.*b.option ? 1 : 0);
    if (no_details) ctl_disable(idx, 5003, 1, 1);
    // These are the date, plot, crop name and separator boxes. They cannot be changed for these
    // two dialogs but are still read back, so their options keep the values shown.
    if (selection_dialog == 2039 || selection_dialog == 2040)
        for (int id : {5002, 5005, 5004, 5007})
            ctl_disable(idx, id, 1, 1);
    OptionsRun run{idx};
    dlg_set_modal(idx, DLG_MODAL_MODE);
    const int rc = dlg_run(&run, idx, OptionsCallback);
    // The boxes were already read in OptionsCallback, while the dialog still existed; after this
    // they can no longer be asked.
    vp_destroy(idx);
    return rc;
}

int Evaluate(int type) {
    const int dialog = EvaluationDialog(type);
    // An unknown type leaves before StartValues, so the selection and options of the last
    // evaluation stay intact.
    if (!dialog) return -1;
    StartValues(type);
    const int idx = LoadDialog(dialog);
    WaitShow(kTextWait);
    const bool filled = FillLists(type);
    // The wait notice is closed before the message box or the selection dialog appears; the report
    // build below keeps the same order.
    WaitClose();
    if (!filled) {
        vp_destroy(idx);
        SelectionListsClear();
        MessageBox(kTextOutOfMemory, "", kBoxOk);
        return -1;
    }
    AttachLists(idx, type);
    vp_set_title(idx, ResTextOrExit(EvaluationTitle(type)), 0);
    SelectionRun run{type, dialog, idx};
    dlg_set_modal(idx, DLG_MODAL_MODE);
    const int rc = dlg_run(&run, idx, SelectionCallback);
    // The dialog goes before its lists do: the list boxes were given the shared lists, which are
    // cleared only at the end, after ReportBuild has read their marks.
    vp_destroy(idx);
    if (rc == 0) {
        // The planting dialog serves three report types. The menu's 26 becomes 27 when
        // transplanting was chosen and 28 for both; every other dialog reports under its own type.
        const int report_type = dialog == 2042 ? g_selection.group_or_planting : type;
        WaitShow(kTextWait);
        // Asked before building, so no report is computed that could not be shown.
        if (!ReportSlotFree()) {
            WaitClose();
            MessageBox(kTextTooManyWindows, "", kBoxOk);
        } else {
            const CalendarDate t = Today();
            Report report;
            const int built =
                ReportBuild(report_type, g_selection, g_options, {t.day, t.month, t.year}, report);
            WaitClose();
            // A report that ran out of memory may hold part of its lines; it is dropped here, not
            // shown incomplete.
            if (built != 0)
                MessageBox(kTextOutOfMemory, "", kBoxOk);
            else
                ReportWindowOpen(std::move(report));
        }
    }
    SelectionListsClear();
    // This tells only how the dialog ended: it is 0 after "OK" even when a message was shown
    // instead of a report.
    return rc;
}

void EvaluateCommand(int type) {
    Evaluate(type);
}
