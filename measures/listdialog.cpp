// The list dialog BearbeitenDialog: the records of one list kind between two marker lines, with
// "Einfügen", "Bearbeiten" and "Löschen". The list is built once when the dialog opens and never
// re-sorted while it is open: new records get their line before the end marker, deleted ones
// lose theirs, edited ones keep their text until the list is opened again.
#include "ui/res_ids.h"
#include "measures/measures.h"

#include "dialogs/dialogs.h"
#include "records/messages.h"
#include "help/topics.h"
#include "records/database.h"
#include "masterdata/masterdata.h"
#include "records/measure_blocks.h"
#include "ui/resources.h"

#include <algorithm>
#include <string>

namespace {



const char* Text(int id) { return ResTextOrExit(id); }

// ---- the editors of the list kinds ---------------------------------------------------------

int EditPlot(int mode, std::int32_t n, int) {
    // The unnamed third parameter is the list kind that Insert and Edit pass along. The
    // master-data editors have no use for it, but these wrappers must accept it to fit
    // MeasureEditorFn and stand in kKinds beside the measure editors.
    return GartlingDefinieren(mode, n);
}
int EditFertiliser(int mode, std::int32_t n, int) {
    return DuengerDefinieren(mode, n);
}
int EditAgent(int mode, std::int32_t n, int) {
    return BehandlungDefinieren(mode, n);
}
int EditCrop(int mode, std::int32_t n, int) {
    return KulturDefinieren(mode, n);
}
int EditGroup(int mode, std::int32_t n, int) {
    return KultGruppeDefinieren(mode, n);
}

// The measure editors by kind. An entry stays null until its editor is part of the program; it
// then calls the editor, e.g. PflanzenBearbeiten(mode, n, kind) for 26 and 27.
struct MeasureEditorEntry {
    int kind;
    MeasureEditorFn edit;
};
// PflanzenBearbeiten stands here directly because it serves two kinds and needs the third argument
// to tell 26 from 27. The other editors serve one kind each, so their lambdas drop that argument.
constexpr MeasureEditorEntry kMeasureEditors[] = {
    {kMeasureFertilising,
     [](int mode, std::int32_t n, int) { return DuengungBearbeiten(mode, n); }},
    {kMeasureTreatment,
     [](int mode, std::int32_t n, int) { return BehandlungBearbeiten(mode, n); }},
    {kMeasureSoilAnalysis,
     [](int mode, std::int32_t n, int) { return BodUntersBearbeiten(mode, n); }},
    {kMeasureOtherWork, [](int mode, std::int32_t n, int) { return AndereArbBearbeiten(mode, n); }},
    {kMeasureClearing, [](int mode, std::int32_t n, int) { return RodenBearbeiten(mode, n); }},
    {kMeasureGrafting, [](int mode, std::int32_t n, int) { return VeredelungBearbeiten(mode, n); }},
    {kMeasureHarvest, [](int mode, std::int32_t n, int) { return ErntenBearbeiten(mode, n); }},
    {kMeasurePlanting, PflanzenBearbeiten},
    {kMeasureTransplanting, PflanzenBearbeiten},
};

// The line of the record an editor has just stored: the current record of its member.
struct NewLine {
    // False when the record could not be read again; text and value then mean nothing and Insert
    // adds no line.
    bool ok;
    std::string text;
    // The record number. It becomes the line's value, which ValueAt later hands to the editor or
    // the deletion, so it must be above 0 to tell the line from a marker.
    std::int32_t value;
};

// Like the other Stored functions, this relies on the editor having left the member's current
// record on the one just stored. Call it straight after the editor returns 0; a read of the same
// member in between would give the list the wrong line.
NewLine PlotStored() {
    Plot p;
    if (RecReread(kFilePlot, p) != kDbOk) return {false, {}, 0};
    return {true, PlotLine(p), p.number};
}
NewLine CropStored() {
    Crop c;
    if (RecReread(kFileCrop, c) != kDbOk) return {false, {}, 0};
    return {true, c.name, c.number};
}
NewLine GroupStored() {
    CropGroup g;
    if (RecReread(kFileGroup, g) != kDbOk) return {false, {}, 0};
    return {true, g.name, g.number};
}
NewLine FertiliserStored() {
    // Reading a fertiliser also replaces the current master-data remark, which an editor beneath
    // may still hold. The copy goes back before rc is tested, so a failed read restores it too.
    const std::string keep = DbMasterRemark();
    Fertiliser f;
    const int rc = RecReread(kFileFertiliser, f);
    DbMasterRemark() = keep;
    if (rc != kDbOk) return {false, {}, 0};
    return {true, f.name, f.number};
}
NewLine AgentStored() {
    const std::string keep = DbMasterRemark();
    Agent a;
    const int rc = RecReread(kFileAgent, a);
    DbMasterRemark() = keep;
    if (rc != kDbOk) return {false, {}, 0};
    return {true, a.name, a.number};
}
NewLine MeasureStored() {
    // The measure remark is kept here, not the master-data one, because a measure read replaces
    // that one.
    const std::string keep = DbMeasureRemark();
    Measure m;
    const int rc = RecReread(kFileMeasure, m);
    DbMeasureRemark() = keep;
    if (rc != kDbOk) return {false, {}, 0};
    return {true, MeasureLine(m), MeasureHeadGet(m).number};
}

// One row per list kind, holding all that differs between the lists; the dialog code itself
// branches only on measure or master data, and on crop groups after a deletion.
struct ListKind {
    int kind;
    int title;
    SelList list;
    int fill_type;
    std::int32_t number;
    // Handed to ListFill together with number. The measure kinds share one list and one fill type,
    // so this value alone decides which measures appear: each measure row repeats its own kind
    // here.
    int filter;
    MeasureEditorFn edit; // master data; measures look theirs up
    NewLine (*stored)();
    int number_key; // master data: the key their deletion goes along
};

// clang-format off
constexpr ListKind kKinds[] = {
    {kMeasureFertilising,   8080, SelList::measures, kFillMeasures, 0, kMeasureFertilising,   nullptr, MeasureStored, 0},
    {kMeasureTreatment,     8081, SelList::measures, kFillMeasures, 0, kMeasureTreatment,     nullptr, MeasureStored, 0},
    {kMeasureSoilAnalysis,  8082, SelList::measures, kFillMeasures, 0, kMeasureSoilAnalysis,  nullptr, MeasureStored, 0},
    {kMeasureOtherWork,     8089, SelList::measures, kFillMeasures, 0, kMeasureOtherWork,     nullptr, MeasureStored, 0},
    {kMeasureClearing,      8087, SelList::measures, kFillMeasures, 0, kMeasureClearing,      nullptr, MeasureStored, 0},
    {kMeasureGrafting,      8083, SelList::measures, kFillMeasures, 0, kMeasureGrafting,      nullptr, MeasureStored, 0},
    {kMeasureHarvest,       8088, SelList::measures, kFillMeasures, 0, kMeasureHarvest,       nullptr, MeasureStored, 0},
    {kMeasurePlanting,      8084, SelList::measures, kFillMeasures, 0, kMeasurePlanting,      nullptr, MeasureStored, 0},
    {kMeasureTransplanting, 8086, SelList::measures, kFillMeasures, 0, kMeasureTransplanting, nullptr, MeasureStored, 0},
    {kListKindPlots,       8075, SelList::plots,       kFillPlots,     0,         0, EditPlot,       PlotStored,       kKeyPlotNumber},
    {kListKindFertilisers, 8078, SelList::fertilisers, kFillFertilisers, 0,       0, EditFertiliser, FertiliserStored, kKeyFertiliserNumber},
    {kListKindAgents,      8079, SelList::agents,      kFillAgentsAlt, 0,         0, EditAgent,      AgentStored,      kKeyAgentNumber},
    {kListKindCrops,       8076, SelList::crops,       kFillCrops,     kCropsAll, 0, EditCrop,       CropStored,       kKeyCropNumber},
    {kListKindGroups,      8077, SelList::groups,      kFillGroups,    0,         0, EditGroup,      GroupStored,      kKeyGroupNumber},
};
// clang-format on

const ListKind* KindOf(int list_kind) {
    for (const ListKind& k : kKinds)
        if (k.kind == list_kind) return &k;
    // An unknown kind makes BearbeitenDialog return -1 before a dialog is loaded.
    return nullptr;
}

MeasureEditorFn EditorOf(const ListKind& k) {
    return k.edit ? k.edit : MeasureEditorOf(k.kind);
}

// ---- the dialog ----------------------------------------------------------------------------

struct ListRun {
    const ListKind* kind;
    int idx;
    bool started;
};

// Returns the head pointer by reference, because strl_add and strl_delete take its address and may
// change it when the first line comes or goes.
StrNode*& Lines(const ListRun& run) {
    return SelectionList(run.kind->list);
}

int Cursor(const ListRun& run) {
    return std::max(0, lb_current(run.idx, kListBox));
}

// Puts the cursor on line `pos` (kept inside the list) and redraws the list.
void SetCursor(const ListRun& run, int pos) {
    if (lb_replace_list(run.idx, kListBox, Lines(run)) != 0) return;
    const int n = strl_count(Lines(run));
    // The inner max keeps the upper bound from falling to -1 on an empty list, where std::clamp
    // would be undefined. Deleting the last of three records leaves four lines; position 3 is
    // still inside and is now the end marker.
    pos = std::clamp(pos, 0, std::max(0, n - 1));
    if (n > 0) lb_select(run.idx, kListBox, pos);
    lb_set_cursor(run.idx, kListBox, pos);
}

// Gives 0 for both markers and for a position outside the list, so callers need only test for a
// value above 0.
std::int32_t ValueAt(const ListRun& run, int pos) {
    const StrNode* e = strl_nth(Lines(run), pos);
    return e ? e->a : 0;
}

void Insert(ListRun& run) {
    // Taken before the editor opens and used again on every way out. The new line goes in below it
    // or at the end marker's place, so the cursor keeps its index and does not jump to the new
    // record.
    const int pos = Cursor(run);
    if (MeasureEditorFn edit = EditorOf(*run.kind)) {
        if (edit(kEditNew, 0, run.kind->kind) == 0) {
            const NewLine line = run.kind->stored();
            if (line.ok) {
                StrNode*& lines = Lines(run);
                // With two records the list has four lines, so the new one goes in at index 3 and
                // the end marker moves to 4.
                const int before_end = std::max(0, strl_count(lines) - 1);
                strl_add(&lines, before_end, line.text.c_str(), line.value, 0);
            }
        }
    }
    SetCursor(run, pos);
}

void Edit(ListRun& run) {
    const int pos = Cursor(run);
    const std::int32_t value = ValueAt(run, pos);
    if (value > 0)
        if (MeasureEditorFn edit = EditorOf(*run.kind)) edit(kEditChange, value, run.kind->kind);
    SetCursor(run, pos);
}

// True when the dialog must close (a crop group was deleted).
bool Delete(ListRun& run) {
    const int pos = Cursor(run);
    const std::int32_t value = ValueAt(run, pos);
    // The value is tested first, so a marker line never brings up the question.
    if (value <= 0 || MessageBox(kTextDeleteSure, "", kBoxYesNo) != kButtonYes) {
        SetCursor(run, pos);
        return false;
    }
    TxBegin();
    int rc = 0;
    if (IsMeasureKind(run.kind->kind)) {
        rc = MeasureDelete(value);
        // A negative result may come after the crop was already rewritten, and the abort takes
        // that back. Result 1, the refusal of a measure in use, is returned before anything is
        // written, so the commit then changes nothing.
        if (rc < 0)
            TxAbort();
        else
            TxCommit();
    } else {
        rc = DbDeleteMaster(run.kind->number_key, value);
        TxCommit();
    }
    // A refused or failed deletion keeps its line, since the record is still there.
    if (rc == 0) strl_delete(&Lines(run), pos);
    SetCursor(run, pos);
    return rc == 0 && run.kind->kind == kListKindGroups;
}

int ListCallback(int message, Event* ev, void* user) {
    ListRun& run = *static_cast<ListRun*>(user);
    const auto opened = +[](ListRun& run) {
        ctl_focus(run.idx, kListBox, 1);
        btn_set_default(run.idx, kButtonInsert, 1);
        // The last record in the list's order: the line before the end marker.
        SetCursor(run, strl_count(Lines(run)) - 2);
    };
    if (const int common = DialogCommonMessage(message, run, opened)) return common;
    // The code below reads the event's fields, so a message without an event ends here.
    if (!ev) return DLG_STAY;
    switch ((*ev)[0]) {
    case EVT_KEY:
        if ((*ev)[2] == KEY_INS) Insert(run);
        if ((*ev)[2] == KEY_DEL && Delete(run)) return DLG_OK;
        return DLG_STAY;
    case EVT_LIST:
        // Other list notifications, such as a moved cursor, lack the double-click bit and are
        // ignored.
        if ((*ev)[2] == kListBox && ((*ev)[5] & LB_NOTE_DCLICK)) Edit(run);
        return DLG_STAY;
    case EVT_BUTTON:
        switch (DialogPressedButton(ev)) {
        case kButtonInsert:
            Insert(run);
            return DLG_STAY;
        case kButtonDelete:
            return Delete(run) ? DLG_OK : DLG_STAY;
        case kButtonEdit:
            Edit(run);
            return DLG_STAY;
        case kButtonCancel:
            return DLG_CANCEL;
        case kButtonHelp:
            ShellHelp(kTopicBearbeitenDialog);
            return DLG_STAY;
        default:
            return DLG_STAY;
        }
    default:
        return DLG_STAY;
    }
}

// Builds the lines between the two markers; false when memory ran out.
bool BuildLines(const ListKind& k) {
    // The measures list is started afresh for master-data kinds as well; those then build their
    // own list below.
    StrNode*& measures = SelectionList(SelList::measures);
    strl_delete(&measures, -1);
    if (strl_add(&measures, -1, Text(kTextListBegin), 0, 0) != 0) return false;
    StrNode*& lines = SelectionList(k.list);
    if (k.list != SelList::measures) {
        strl_delete(&lines, -1);
        if (strl_add(&lines, -1, Text(kTextListBegin), 0, 0) != 0) return false;
    }
    WaitShow(kTextWait);
    // Append mode keeps the begin marker added above; replacing would lose it. The wait notice
    // closes before rc is looked at, so it also goes away after a failed fill.
    const int rc = ListFill(k.fill_type, kFillAppend, k.number, k.filter);
    WaitClose();
    return rc == 0 && strl_add(&lines, -1, Text(kTextListEnd), 0, 0) == 0;
}

} // namespace

MeasureEditorFn MeasureEditorOf(int kind) {
    // A kind without an entry yields null, so callers must test the result before calling it.
    for (const MeasureEditorEntry& e : kMeasureEditors)
        if (e.kind == kind) return e.edit;
    return nullptr;
}

int BearbeitenDialog(int list_kind) {
    const ListKind* k = KindOf(list_kind);
    if (!k) return -1;
    const int idx = DialogLoad(kDlgBearbeitenDialog);
    // The dialog is already loaded at this point, so the failure path has to destroy it and clear
    // the partly built lists before it reports.
    if (!BuildLines(*k)) {
        vp_destroy(idx);
        SelectionListsClear();
        MessageBox(kTextOutOfMemory, "", kBoxOk);
        return -1;
    }
    lb_set_list(idx, kListBox, SelectionList(k->list));
    vp_set_title(idx, Text(k->title), 0);
    // The callback gets this local by address, which holds because dlg_run returns only when the
    // dialog has ended.
    ListRun run{k, idx, false};
    dlg_set_modal(idx, DLG_MODAL_MODE);
    const int result = dlg_run(&run, idx, ListCallback);
    // The dialog goes before the lists it displays. Clearing covers all selection lists, so
    // nothing may rely on their lines after this call.
    vp_destroy(idx);
    SelectionListsClear();
    return result;
}

void ListCommand(int list_kind) {
    BearbeitenDialog(list_kind);
}

void NewMeasureCommand(int kind) {
    // Opens the editor without a list, so no line has to be added afterwards and the result is not
    // needed. A kind without an editor does nothing.
    if (MeasureEditorFn edit = MeasureEditorOf(kind)) edit(kEditNew, 0, kind);
}
