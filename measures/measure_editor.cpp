// The shared course of the measure editors, their detail dialogs and the storing of the edit
// block. The edit block is one Measure: its head takes the date and kind, its detail area the
// block; nothing behind the block is ever stored but zeros.
#include "measures/measure_editor.h"

#include "dialogs/dialogs.h"
#include "masterdata/masterdata.h"
#include "measures/measures.h"
#include "records/database.h"
#include "records/messages.h"
#include "ui/controls.h"
#include "ui/res_ids.h"

#include <algorithm>
#include <cstring>

namespace {

// A code field has no single control but one radio button per code, so one matching button in the
// dialog is enough.
bool HasRadioOf(int idx, CodeUse use) {
    for (const CodeEntry& c : Codes())
        if ((c.uses & use) && ctl_find(idx, c.radio_id)) return true;
    return false;
}

// The mode the block is stored with, in the block's own "edit_mode" field.
void SetBlockMode(Measure& m, const MeasureBlock& block, int mode) {
    // The field is found by its name; a block without an "edit_mode" field is left as it is.
    for (const FieldDesc& f : block.fields)
        if (std::strcmp(f.name, "edit_mode") == 0) {
            FieldValue v;
            v.number = mode;
            FieldSetStored(MeasureDetail(m), f, v);
        }
}

// The buttons' common read-back: the block's fields, then what the editor reads itself.
void Collect(MeasureRun& run) {
    // The block's fields come first, so the editor's hook works on values already read and has the
    // last word.
    FormReadBlock(run.form, run.idx, run.fields, MeasureDetail(run.m));
    if (run.def->collect) run.def->collect(run);
}

// Checks run in a fixed order: field masks, chosen crops, date, then the editor's own hook, which
// can therefore rely on the first three. Each failure keeps the dialog open.
int Confirm(MeasureRun& run) {
    if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
    MeasureHead head = MeasureHeadGet(run.m);
    if (run.mode == kEditNew && MeasureSelectedCrops().empty()) {
        Bell();
        return DLG_STAY;
    }
    const bool date_ok = MeasureDateRead(run.idx, head);
    head.kind = static_cast<std::uint16_t>(run.def->kind);
    // Written back even when the date is refused, so the edit block then holds the date as far as
    // it could be read. The dialog stays open, and the next "OK" reads it afresh.
    MeasureHeadSet(run.m, head);
    if (!date_ok) {
        MeasureDateRefuse(run.idx);
        return DLG_STAY;
    }
    return run.def->confirm ? run.def->confirm(run) : DLG_OK;
}

void Opened(MeasureRun& run) {
    btn_set_default(run.idx, kButtonOk, 1);
    MeasureDateShow(run.idx, MeasureHeadGet(run.m));
    MeasureShowFields(run);
    // A new measure starts at the plot list because the crop list fills from it; for a stored
    // measure both lists are disabled. The hook after it may move the focus again.
    if (run.mode == kEditNew) ctl_focus(run.idx, kListMeasurePlots, 1);
    if (run.def->opened) run.def->opened(run);
}

bool ReadsBackOn(const MeasureRun& run, int list) {
    switch (run.def->read_back) {
    case MeasureEditorDef::kReadOnEveryList:
        return true;
    case MeasureEditorDef::kReadOnPlotList:
        return list == kListMeasurePlots;
    default:
        return false;
    }
}

// List events are dealt with first, then buttons. The plot and crop lists belong to
// MeasureSelectEvent; only events it does not claim reach the editor's list hook.
int EditorCallback(int message, Event* ev, void* user) {
    MeasureRun& run = *static_cast<MeasureRun*>(user);
    if (const int common = DialogCommonMessage(message, run, Opened)) return common;
    if (ev && (*ev)[0] == EVT_LIST) {
        // Reads back before the event is handled: a hook that shows the fields again from the edit
        // block would otherwise overwrite what the user has just typed.
        if (ReadsBackOn(run, (*ev)[2])) Collect(run);
        if (!MeasureSelectEvent(run.select, *ev) && run.def->list) run.def->list(run, *ev);
        return DLG_STAY;
    }
    const int id = DialogPressedButton(ev);
    if (id == 0) return DLG_STAY;
    // Comes before the button is looked at, so that the checks on "OK" and the editor's button
    // hook see the current input.
    Collect(run);
    if (id == kButtonOk) return Confirm(run);
    if (const int common = MeasureCommonButton(id, run.def->topic, true)) return common;
    if (run.def->button) run.def->button(run, id);
    return DLG_STAY;
}

// Mode 1: the stored measure into the edit block (its remark becomes the current one).
bool ReadStored(MeasureRun& run, std::int32_t number) {
    if (MeasureRead(number, run.m)) return true;
    MessageBox(kTextCropGone, "", kBoxOk);
    return false;
}

// Leaves the group and measure lists alone; only the four lists an editor fills are emptied.
void ClearLists() {
    MeasureSelectClose();
    SelectionListClear(SelList::fertilisers);
    SelectionListClear(SelList::agents);
}

} // namespace


int MeasureCommonButton(int id, const char* topic, bool remark) {
    switch (id) {
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonHelp:
        ShellHelp(topic);
        return DLG_STAY;
    case kButtonRemark:
        // Without a remark the button is answered with 0, just like an unknown one.
        if (!remark) return 0;
        BemerkungBearbeiten(2);
        return DLG_STAY;
    default:
        return 0;
    }
}

// Crop and plot are not set here; MeasureStoreBlock enters them for each chosen crop.
void MeasureHeadToday(Measure& m, int kind) {
    const CalendarDate today = Today();
    MeasureHead head;
    head.day = static_cast<std::uint16_t>(today.day);
    head.month = static_cast<std::uint16_t>(today.month);
    head.year = static_cast<std::uint16_t>(today.year);
    head.kind = static_cast<std::uint16_t>(kind);
    MeasureHeadSet(m, head);
}

bool MeasureDialogRun(int idx, int title, void* run, DlgCallback callback) {
    vp_set_title(idx, ResTextOrExit(title), 0);
    dlg_set_modal(idx, DLG_MODAL_MODE);
    return dlg_run(run, idx, callback) == 0;
}

bool MeasureRead(std::int32_t number, Measure& m) {
    return RecFind(kKeyMeasureNumber, number, m) == kDbOk && MeasureHeadGet(m).number == number;
}

bool MeasureCropRead(std::int32_t number, Crop& crop) {
    return number > 0 && RecFind(kKeyCropNumber, number, crop) == kDbOk && crop.number == number;
}

// The result is used for showing and for reading back alike, so a dialog never touches block
// fields that it has no control for.
std::vector<FieldDesc> MeasureFieldsIn(int idx, std::span<const FieldDesc> fields) {
    std::vector<FieldDesc> in;
    for (const FieldDesc& f : fields) {
        if (!FormShows(f)) continue;
        if (f.codes != 0 ? HasRadioOf(idx, f.codes) : ctl_find(idx, f.control) != nullptr)
            in.push_back(f);
    }
    return in;
}

void MeasureShowFields(MeasureRun& run) {
    // Starts from an empty form state. Input not yet collected into the edit block is replaced on
    // the screen by the block's values.
    run.form = FormState{};
    FormShowBlock(run.form, run.idx, run.fields, MeasureDetail(run.m));
}

const StrNode* MeasureListChosen(int idx, int list_id, StrNode* list) {
    // Stays at -1 when no line is selected. The position found is looked up in the list passed in,
    // which must therefore be the one the list box shows.
    int n = -1;
    lb_next_selected(idx, list_id, &n);
    return n >= 0 ? strl_nth(list, n) : nullptr;
}

// A value that is not in the list leaves selection and cursor as they were.
void MeasureListChoose(int idx, int list_id, const StrNode* list, std::int32_t value) {
    int pos = 0;
    for (const StrNode* e = list; e; e = e->next, ++pos)
        if (e->a == value) {
            lb_select(idx, list_id, pos);
            lb_set_cursor(idx, list_id, pos);
            return;
        }
}

// Prepares block and lists, runs the dialog, stores, then cleans up. A failed preparation skips
// the dialog but still passes through the cleanup, with -1 as the result. The number matters only
// for kEditChange; any other mode is taken as a new measure.
int MeasureEdit(const MeasureEditorDef& def, int mode, std::int32_t number) {
    MeasureRun run;
    run.def = &def;
    run.block = MeasureBlockOf(def.kind);
    run.mode = mode == kEditChange ? kEditChange : kEditNew;
    run.idx = DialogLoad(def.dialog);
    // Has to precede ReadStored, which makes the stored measure's remark the current one.
    DbMeasureRemark().clear();
    WaitShow(kTextWait);
    if (def.prepare) def.prepare(run);
    bool ready = true;
    if (run.mode == kEditChange) {
        ready = ReadStored(run, number);
    } else {
        MeasureHeadToday(run.m, def.kind);
    }
    // When the read failed, the lists are not opened at all.
    ready = ready &&
            MeasureSelectOpen(run.select, run.idx, run.mode, MeasureHeadGet(run.m), def.all_line);
    WaitClose();
    int result = -1;
    if (ready) {
        // Set after the read, which would otherwise bring back the mode stored with the measure.
        SetBlockMode(run.m, *run.block, run.mode);
        run.fields = MeasureFieldsIn(run.idx, run.block->fields);
        if (MeasureDialogRun(run.idx, def.title, &run, EditorCallback))
            result = MeasureStoreBlock(run.mode, run.m, *run.block, MeasureSelectedCrops());
    }
    vp_destroy(run.idx);
    // Remark and lists are cleared only after storing, because MeasureStoreBlock still needs the
    // current remark and MeasureSelectedCrops reads the shared crop list.
    DbMeasureRemark().clear();
    ClearLists();
    return result;
}

// ---- detail dialogs ------------------------------------------------------------------------

namespace {

struct DetailRun {
    int idx;
    const char* topic;
    // Points at the caller's edit block, so read-back changes it directly.
    Measure* m;
    std::vector<FieldDesc> fields;
    FormState form;
    int (*confirm)(int idx, Measure& m);
    bool started;
};

void DetailOpened(DetailRun& run) {
    btn_set_default(run.idx, kButtonOk, 1);
    FormShowBlock(run.form, run.idx, run.fields, MeasureDetail(*run.m));
}

int DetailCallback(int message, Event* ev, void* user) {
    DetailRun& run = *static_cast<DetailRun*>(user);
    if (const int common = DialogCommonMessage(message, run, DetailOpened)) return common;
    const int id = DialogPressedButton(ev);
    if (id == 0) return DLG_STAY;
    // Happens on "Abbrechen" too, and nothing here restores the earlier values; a caller that
    // wants to drop cancelled input needs its own copy.
    FormReadBlock(run.form, run.idx, run.fields, MeasureDetail(*run.m));
    if (id == kButtonOk) {
        if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
        return run.confirm ? run.confirm(run.idx, *run.m) : DLG_OK;
    }
    const int common = MeasureCommonButton(id, run.topic, false);
    // A button nobody knows leaves the dialog open.
    return common ? common : DLG_STAY;
}

} // namespace

bool MeasureDetailRun(int dialog, const char* topic, Measure& m, const MeasureBlock& block,
                      int (*confirm)(int idx, Measure& m)) {
    // The values follow the order in which DetailRun declares its members, so a change there must
    // be made here as well.
    DetailRun run{DialogLoad(dialog), topic, &m, {}, {}, confirm, false};
    run.fields = MeasureFieldsIn(run.idx, block.fields);
    dlg_set_modal(run.idx, DLG_MODAL_MODE);
    const bool ok = dlg_run(&run, run.idx, DetailCallback) == 0;
    vp_destroy(run.idx);
    return ok;
}

// ---- storing -------------------------------------------------------------------------------

int MeasureRewrite(const Measure& m, int detail_length) {
    // The rewrite lands on the record read last; the read must not replace the remark the user
    // edited.
    const std::int32_t number = MeasureHeadGet(m).number;
    const std::string remark = DbMeasureRemark();
    Measure current;
    int rc = RecFind(kKeyMeasureNumber, number, current);
    DbMeasureRemark() = remark;
    // A record with another number is treated as not found, so the rewrite cannot land on a
    // different measure.
    if (rc == kDbOk && MeasureHeadGet(current).number != number) rc = kDbNotFound;
    return rc == kDbOk ? RecRewrite(kFileMeasure, m, detail_length) : rc;
}

int MeasureStoreBlock(int mode, Measure& m, const MeasureBlock& block,
                      const std::vector<std::int32_t>& crops) {
    // Nothing behind the block reaches the record but zeros; the remark follows the detail length.
    std::span<std::uint8_t> detail = MeasureDetail(m);
    // Requires a block_size no larger than the detail area. With a size of 60, bytes 0 to 59 stay
    // and the rest become zero.
    std::fill(detail.begin() + block.block_size, detail.end(), std::uint8_t{0});
    MeasureHead head = MeasureHeadGet(m);
    head.kind = block.kind;
    TxBegin();
    bool stored = false;
    for (const std::int32_t number : crops) {
        Crop crop;
        if (!MeasureCropRead(number, crop)) {
            // A measure without its crop's plot would belong to no plot's records.
            MessageBox(kTextNoAccess, "", kBoxOk);
            // A new measure goes on to the next crop, while a stored one is tied to the first crop
            // and ends here unwritten.
            if (mode == kEditChange) break;
            continue;
        }
        head.crop = number;
        head.plot = crop.plot;
        MeasureHeadSet(m, head);
        int rc;
        if (mode == kEditChange) {
            rc = MeasureRewrite(m, block.detail_length);
        } else {
            rc = RecAdd(kFileMeasure, m, block.detail_length);
        }
        // A failed write undoes the whole call, unlike an unreadable crop. Of three crops with the
        // second unreadable, two measures are stored and the result is 0; if the third then fails
        // to write, the first is taken back too and the result is -1.
        if (rc != kDbOk) {
            TxAbort();
            if (rc == kDbNotFound || rc == kDbNoCurrent) MessageBox(kTextCropGone, "", kBoxOk);
            return -1;
        }
        stored = true;
        if (mode == kEditChange) break;
    }
    // Reached even when nothing was written, since the transaction opened above must be closed. An
    // empty crop list also ends here and returns -1.
    TxCommit();
    return stored ? 0 : -1;
}
