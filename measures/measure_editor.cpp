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

bool HasRadioOf(int idx, CodeUse use) {
    for (const CodeEntry& c : Codes())
        if ((c.uses & use) && ctl_find(idx, c.radio_id)) return true;
    return false;
}

// The messages both dialogs of an editor answer alike: the first activation opens the dialog (the
// activation comes again after every message box, when the fields hold what the user typed),
// ENTER presses the default button, ESC cancels. 0 for an event the dialog handles itself.
template <class Run> int CommonMessage(int message, Run& run, void (*open)(Run&)) {
    switch (message) {
    case DLG_INIT:
        if (!run.started) {
            run.started = true;
            open(run);
        }
        return DLG_STAY;
    case DLG_OK:
        btn_press_marked(run.idx, CTL_PUSH);
        return DLG_STAY;
    case DLG_CANCEL:
        return DLG_CANCEL;
    default:
        return 0;
    }
}

// The push button an event presses; 0 for any other event.
int PressedButton(const Event* ev) {
    if (!ev || (*ev)[0] != EVT_BUTTON || (*ev)[2] != CTL_PUSH || !((*ev)[5] & BTN_EV_PRESSED))
        return 0;
    return (*ev)[3];
}

// The mode the block is stored with, in the block's own "edit_mode" field.
void SetBlockMode(Measure& m, const MeasureBlock& block, int mode) {
    for (const FieldDesc& f : block.fields)
        if (std::strcmp(f.name, "edit_mode") == 0) {
            FieldValue v;
            v.number = mode;
            FieldSetStored(MeasureDetail(m), f, v);
        }
}

// The buttons' common read-back: the block's fields, then what the editor reads itself.
void Collect(MeasureRun& run) {
    FormReadBlock(run.form, run.idx, run.fields, MeasureDetail(run.m));
    if (run.spec->collect) run.spec->collect(run);
}

int Confirm(MeasureRun& run) {
    if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
    MeasureHead head = MeasureHeadGet(run.m);
    if (run.mode == kEditNew && MeasureSelectedCrops().empty()) {
        Bell();
        return DLG_STAY;
    }
    const bool date_ok = MeasureDateRead(run.idx, head);
    head.kind = static_cast<std::uint16_t>(run.spec->kind);
    MeasureHeadSet(run.m, head);
    if (!date_ok) {
        MeasureDateRefuse(run.idx);
        return DLG_STAY;
    }
    return run.spec->confirm ? run.spec->confirm(run) : DLG_OK;
}

void Opened(MeasureRun& run) {
    btn_set_default(run.idx, kButtonOk, 1);
    const MeasureHead head = MeasureHeadGet(run.m);
    prm_set(run.idx, kPromptMeasureDate, MeasureDateText(head.day, head.month, head.year).c_str());
    MeasureShowFields(run);
    if (run.mode == kEditNew) ctl_focus(run.idx, kListMeasurePlots, 1);
    if (run.spec->opened) run.spec->opened(run);
}

bool ReadsBackOn(const MeasureRun& run, int list) {
    switch (run.spec->read_back) {
    case MeasureEditorSpec::kReadOnEveryList:
        return true;
    case MeasureEditorSpec::kReadOnPlotList:
        return list == kListMeasurePlots;
    default:
        return false;
    }
}

int EditorCallback(int message, Event* ev, void* user) {
    MeasureRun& run = *static_cast<MeasureRun*>(user);
    if (const int common = CommonMessage(message, run, Opened)) return common;
    if (ev && (*ev)[0] == EVT_LIST) {
        if (ReadsBackOn(run, (*ev)[2])) Collect(run);
        if (!MeasureSelectEvent(run.select, *ev) && run.spec->list) run.spec->list(run, *ev);
        return DLG_STAY;
    }
    const int id = PressedButton(ev);
    if (id == 0) return DLG_STAY;
    Collect(run);
    switch (id) {
    case kButtonOk:
        return Confirm(run);
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonHelp:
        ShellHelp(run.spec->topic);
        return DLG_STAY;
    case kButtonRemark:
        BemerkungBearbeiten(2);
        return DLG_STAY;
    default:
        if (run.spec->button) run.spec->button(run, id);
        return DLG_STAY;
    }
}

// Mode 1: the stored measure into the edit block (its remark becomes the current one).
bool ReadStored(MeasureRun& run, std::int32_t number) {
    if (RecFind(kKeyMeasureNumber, number, run.m) == kDbOk &&
        MeasureHeadGet(run.m).number == number)
        return true;
    MessageBox(kTextCropGone, "", kBoxOk);
    return false;
}

void ClearLists() {
    MeasureSelectClose();
    SelectionListClear(SelList::fertilisers);
    SelectionListClear(SelList::agents);
}

} // namespace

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
    run.form = FormState{};
    FormShowBlock(run.form, run.idx, run.fields, MeasureDetail(run.m));
}

const StrNode* MeasureListChosen(int idx, int list_id, StrNode* list) {
    int n = -1;
    lb_next_selected(idx, list_id, &n);
    return n >= 0 ? strl_nth(list, n) : nullptr;
}

void MeasureListChoose(int idx, int list_id, const StrNode* list, std::int32_t value) {
    int pos = 0;
    for (const StrNode* e = list; e; e = e->next, ++pos)
        if (e->a == value) {
            lb_select(idx, list_id, pos);
            lb_set_cursor(idx, list_id, pos);
            return;
        }
}

int MeasureEdit(const MeasureEditorSpec& spec, int mode, std::int32_t number) {
    MeasureRun run;
    run.spec = &spec;
    run.block = MeasureBlockOf(spec.kind);
    run.mode = mode == kEditChange ? kEditChange : kEditNew;
    run.idx = DialogLoad(spec.dialog);
    DbMeasureRemark().clear();
    WaitShow(kTextWait);
    if (spec.prepare) spec.prepare(run);
    bool ready = true;
    if (run.mode == kEditChange) {
        ready = ReadStored(run, number);
    } else {
        const CalendarDate today = Today();
        MeasureHead head;
        head.day = static_cast<std::uint16_t>(today.day);
        head.month = static_cast<std::uint16_t>(today.month);
        head.year = static_cast<std::uint16_t>(today.year);
        head.kind = static_cast<std::uint16_t>(spec.kind);
        MeasureHeadSet(run.m, head);
    }
    ready = ready &&
            MeasureSelectOpen(run.select, run.idx, run.mode, MeasureHeadGet(run.m), spec.all_line);
    WaitClose();
    int result = -1;
    if (ready) {
        SetBlockMode(run.m, *run.block, run.mode);
        run.fields = MeasureFieldsIn(run.idx, run.block->fields);
        vp_set_title(run.idx, ResTextOrExit(spec.title), 0);
        dlg_set_modal(run.idx, DLG_MODAL_MODE);
        if (dlg_run(&run, run.idx, EditorCallback) == 0)
            result = MeasureStoreBlock(run.mode, run.m, *run.block, MeasureSelectedCrops());
    }
    vp_destroy(run.idx);
    DbMeasureRemark().clear();
    ClearLists();
    return result;
}

// ---- detail dialogs ------------------------------------------------------------------------

namespace {

struct DetailRun {
    int idx;
    const char* topic;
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
    if (const int common = CommonMessage(message, run, DetailOpened)) return common;
    const int id = PressedButton(ev);
    if (id == 0) return DLG_STAY;
    FormReadBlock(run.form, run.idx, run.fields, MeasureDetail(*run.m));
    switch (id) {
    case kButtonOk:
        if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
        return run.confirm ? run.confirm(run.idx, *run.m) : DLG_OK;
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonHelp:
        ShellHelp(run.topic);
        return DLG_STAY;
    default:
        return DLG_STAY;
    }
}

} // namespace

bool MeasureDetailRun(int dialog, const char* topic, Measure& m, const MeasureBlock& block,
                      int (*confirm)(int idx, Measure& m)) {
    DetailRun run{DialogLoad(dialog), topic, &m, {}, {}, confirm, false};
    run.fields = MeasureFieldsIn(run.idx, block.fields);
    dlg_set_modal(run.idx, DLG_MODAL_MODE);
    const bool ok = dlg_run(&run, run.idx, DetailCallback) == 0;
    vp_destroy(run.idx);
    return ok;
}

// ---- storing -------------------------------------------------------------------------------

int MeasureStoreBlock(int mode, Measure& m, const MeasureBlock& block,
                      const std::vector<std::int32_t>& crops) {
    // Nothing behind the block reaches the record but zeros; the remark follows the detail length.
    std::span<std::uint8_t> detail = MeasureDetail(m);
    std::fill(detail.begin() + block.block_size, detail.end(), std::uint8_t{0});
    MeasureHead head = MeasureHeadGet(m);
    head.kind = block.kind;
    TxBegin();
    bool stored = false;
    for (const std::int32_t number : crops) {
        Crop crop;
        if (RecFind(kKeyCropNumber, number, crop) != kDbOk || crop.number != number) {
            // A measure without its crop's plot would belong to no plot's records.
            MessageBox(kTextNoAccess, "", kBoxOk);
            if (mode == kEditChange) break;
            continue;
        }
        head.crop = number;
        head.plot = crop.plot;
        MeasureHeadSet(m, head);
        int rc;
        if (mode == kEditChange) {
            // The rewrite lands on the record read last; the read must not replace the remark
            // the user edited.
            const std::string remark = DbMeasureRemark();
            Measure current;
            rc = RecFind(kKeyMeasureNumber, head.number, current);
            DbMeasureRemark() = remark;
            if (rc == kDbOk && MeasureHeadGet(current).number == head.number)
                rc = RecRewrite(kFileMeasure, m, block.detail_length);
            else if (rc == kDbOk)
                rc = kDbNotFound;
        } else {
            rc = RecAdd(kFileMeasure, m, block.detail_length);
        }
        if (rc != kDbOk) {
            TxAbort();
            if (rc == kDbNotFound || rc == kDbNoCurrent) MessageBox(kTextCropGone, "", kBoxOk);
            return -1;
        }
        stored = true;
        if (mode == kEditChange) break;
    }
    TxCommit();
    return stored ? 0 : -1;
}
