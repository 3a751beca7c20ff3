// The five master-data editors and the remark editor.
//
// All five share one dialog function; what differs per record kind (how the record goes into the
// fields and back, what "OK" checks) is a table of functions. Fields are filled once, when the
// dialog first becomes active: the init message comes again after every message box, and the
// fields then hold what the user typed.
#include "ui/res_ids.h"
#include "masterdata/masterdata.h"

#include "dialogs/dialogs.h"
#include "dialogs/form.h"
#include "records/messages.h"
#include "help/topics.h"
#include "measures/measures.h"
#include "records/database.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {




const char* Text(int id) { return ResTextOrExit(id); }


// Compared as the name indexes compare them (letters a to z in upper case, blanks behind).
std::string KeyForm(std::string_view name) {
    std::string k(NameAtOpening(name));
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return k;
}

// ---- the editors' table --------------------------------------------------------------------

struct EditorRun;

struct EditorKind {
    const char* topic;               // help topic
    void (*show)(EditorRun& run);    // record -> fields, on the first activation
    void (*collect)(EditorRun& run); // fields -> record, before every button
    int (*invalid)(const EditorRun& run); // "OK": the field to refuse, or 0
    int (*confirm)(EditorRun& run);  // "OK": DLG_OK, DLG_CANCEL or DLG_STAY
};

struct EditorRun {
    EditorRun(const EditorKind* k, void* r, int i) : kind(k), record(r), idx(i) {}
    const EditorKind* kind;
    void* record;
    int idx;
    bool started = false;
    FormState form;
    StrNode* list = nullptr; // the crop editor's plot line, the group editor's crops
};

void EditorOpened(EditorRun& run) {
    btn_set_default(run.idx, kButtonOk, 1);
    run.kind->show(run);
}

int EditorCallback(int message, Event* ev, void* user) {
    EditorRun& run = *static_cast<EditorRun*>(user);
    if (const int common = DialogCommonMessage(message, run, EditorOpened)) return common;
    if (DialogPressedButton(ev) == 0)
        return DLG_STAY;
    run.kind->collect(run);
    switch ((*ev)[3]) {
    case kButtonHelp:
        ShellHelp(run.kind->topic);
        return DLG_STAY;
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonInfo:
        BemerkungBearbeiten(1);
        return DLG_STAY;
    case kButtonOk:
        if (const int field = run.kind->invalid(run)) {
            Bell();
            ctl_focus(run.idx, field, 1);
            return DLG_STAY;
        }
        return run.kind->confirm(run);
    default:
        return DLG_STAY;
    }
}

// The field "OK" refuses: a blank name (every kind needs one to be listed and found by), then
// the first number outside its bounds (the usable share of a plot is 0 to 100).
template <class R> int FirstInvalid(const EditorRun& run) {
    const R& r = *static_cast<const R*>(run.record);
    if (r.name.find_first_not_of(" ") == std::string::npos)
        for (const Field<R>& f : FieldsOf<R>())
            if (f.text == &R::name) return f.desc.control;
    return FormOutOfBounds(r);
}

// Runs a loaded editor dialog; true when it ended with OK.
bool RunEditor(EditorRun& run) {
    dlg_set_modal(run.idx, DLG_MODAL_MODE);
    return dlg_run(&run, run.idx, EditorCallback) == 0;
}

// The duplicate-name rule shared by plots, fertilisers and agents: a new record needs a free
// name; a stored one keeps its name (after "Ja" to the question).
int ConfirmFixedName(int mode, const std::string& name, const std::string& before, int name_key) {
    if (mode == kEditNew) {
        if (NameExists(name_key, name)) {
            MessageBox(kTextOtherName, "", kBoxOk);
            return DLG_STAY;
        }
        return DLG_OK;
    }
    if (MessageBox(kTextChangeSure, "", kBoxYesNo) != kButtonYes) return DLG_CANCEL;
    if (name == before) return DLG_OK;
    MessageBox(kTextOtherName, "", kBoxOk);
    return DLG_STAY;
}

// Stores the record in one transaction: mode 1 rewrites it (read again by number first, so the
// rewrite lands on it whatever was read since), mode 2 adds it. False when nothing was stored.
template <class R> bool Store(int mode, int file, int number_key, const R& r) {
    TxBegin();
    int rc = 0;
    if (mode == kEditChange) {
        // The read must not replace the remark the user has just edited.
        const std::string master = DbMasterRemark();
        R current;
        rc = RecFind(number_key, r.number, current);
        DbMasterRemark() = master;
        if (rc == kDbOk) rc = RecRewrite(file, r);
    } else {
        rc = RecAdd(file, r);
    }
    if (rc != kDbOk) {
        TxAbort();
        if (rc == kDbNotFound || rc == kDbNoCurrent) MessageBox(kTextCropGone, "", kBoxOk);
        return false;
    }
    TxCommit();
    return true;
}

// ---- plot ----------------------------------------------------------------------------------

void PlotShow(EditorRun& run) {
    FormShow(run.form, run.idx, *static_cast<Plot*>(run.record));
}

void PlotCollect(EditorRun& run) {
    FormRead(run.form, run.idx, *static_cast<Plot*>(run.record));
}

int PlotConfirm(EditorRun& run) {
    const Plot& r = *static_cast<Plot*>(run.record);
    return ConfirmFixedName(r.edit_mode, r.name, r.name_before, kKeyPlotName);
}

const EditorKind kPlotEditor = {kTopicGartlingDefinieren, PlotShow, PlotCollect, FirstInvalid<Plot>, PlotConfirm};

// ---- fertiliser ----------------------------------------------------------------------------

void FertiliserShow(EditorRun& run) {
    FormShow(run.form, run.idx, *static_cast<Fertiliser*>(run.record));
}

void FertiliserCollect(EditorRun& run) {
    FormRead(run.form, run.idx, *static_cast<Fertiliser*>(run.record));
}

int FertiliserConfirm(EditorRun& run) {
    const Fertiliser& r = *static_cast<Fertiliser*>(run.record);
    if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
    return ConfirmFixedName(r.edit_mode, r.name, r.name_before, kKeyFertiliserName);
}

const EditorKind kFertiliserEditor = {kTopicDuengerDefinieren, FertiliserShow, FertiliserCollect,
                                      FirstInvalid<Fertiliser>, FertiliserConfirm};

// ---- agent ---------------------------------------------------------------------------------

void AgentShow(EditorRun& run) {
    FormShow(run.form, run.idx, *static_cast<Agent*>(run.record));
}

void AgentCollect(EditorRun& run) {
    FormRead(run.form, run.idx, *static_cast<Agent*>(run.record));
}

int AgentConfirm(EditorRun& run) {
    const Agent& r = *static_cast<Agent*>(run.record);
    if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
    return ConfirmFixedName(r.edit_mode, r.name, r.name_before, kKeyAgentName);
}

const EditorKind kAgentEditor = {kTopicBehandlungDefinieren, AgentShow, AgentCollect, FirstInvalid<Agent>, AgentConfirm};

// ---- crop ----------------------------------------------------------------------------------

// The dates are set by the planting measures: shown in their disabled fields, never read back.
void CropShow(EditorRun& run) {
    const Crop& r = *static_cast<Crop*>(run.record);
    FormShow(run.form, run.idx, r);
    char date[32];
    std::snprintf(date, sizeof date, "%02u:%02u:%04u", r.begin_day, r.begin_month, r.begin_year);
    prm_set(run.idx, 7024, date);
    std::snprintf(date, sizeof date, "%02u:%02u:%04u", r.end_day, r.end_month, r.end_year);
    prm_set(run.idx, 7025, date);
}

void CropCollect(EditorRun& run) {
    FormRead(run.form, run.idx, *static_cast<Crop*>(run.record));
}

int CropConfirm(EditorRun& run) {
    Crop& r = *static_cast<Crop*>(run.record);
    if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
    int n = -1;
    lb_next_selected(run.idx, kListPlotLine, &n);
    if (n < 0) n = lb_current(run.idx, kListPlotLine);
    if (const StrNode* line = strl_nth(run.list, n)) r.plot = line->a;
    return DLG_OK;
}

const EditorKind kCropEditor = {kTopicKulturDefinieren, CropShow, CropCollect, FirstInvalid<Crop>, CropConfirm};

// ---- crop group ----------------------------------------------------------------------------

void GroupShow(EditorRun& run) {
    FormShow(run.form, run.idx, *static_cast<CropGroup*>(run.record));
    int first = 0;
    for (const StrNode* e = run.list; e; e = e->next, ++first)
        if (strl_marked(e)) break;
    lb_set_cursor(run.idx, kListMeasureCrops, first < strl_count(run.list) ? first : 0);
}

void GroupCollect(EditorRun& run) {
    FormRead(run.form, run.idx, *static_cast<CropGroup*>(run.record));
}

int GroupConfirm(EditorRun& run) {
    const CropGroup& r = *static_cast<CropGroup*>(run.record);
    if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
    // A stored group may take a new name; one that differs only in the case of its letters is
    // still its own name and no conflict.
    const bool renamed = r.edit_mode == kEditNew ||
                         (r.name != r.name_before && KeyForm(r.name) != KeyForm(r.name_before));
    if (renamed && NameExists(kKeyGroupName, r.name)) {
        MessageBox(kTextOtherName, "", kBoxOk);
        return DLG_STAY;
    }
    return DLG_OK;
}

const EditorKind kGroupEditor = {kTopicKultGruppeDefinieren, GroupShow, GroupCollect, FirstInvalid<CropGroup>, GroupConfirm};

// Asks 8066 for a crop; true on "Ja".
bool AskGroupChange(const Crop& c) {
    char buf[160];
    std::snprintf(buf, sizeof buf, Text(kTextGroupChange), c.name.c_str());
    return MessageBox(0, buf, kBoxYesNo) == kButtonYes;
}

// Stores the group and the crops' memberships in one transaction; false when the group itself
// could not be stored.
bool StoreGroup(CropGroup& g, const StrNode* crops) {
    TxBegin();
    if (g.edit_mode == kEditChange) {
        CropGroup current;
        if (RecFind(kKeyGroupNumber, g.number, current) != kDbOk ||
            RecRewrite(kFileGroup, g) != kDbOk) {
            TxAbort();
            MessageBox(kTextCropGone, "", kBoxOk);
            return false;
        }
    } else {
        if (RecAdd(kFileGroup, g) != kDbOk) {
            TxAbort();
            return false;
        }
        const std::int32_t added = RecLastAddedNumber();
        CropGroup back;
        const std::string name = g.name; // the read may change its target
        if (RecFind(kKeyGroupName, name, back) == kDbOk) {
            g.number = back.number;
        } else {
            Bell();
            g.number = added;
        }
    }
    for (const StrNode* e = crops; e; e = e->next) {
        if (e->a <= 0) continue;
        Crop c;
        if (RecFind(kKeyCropNumber, e->a, c) != kDbOk) continue;
        std::int32_t group = c.group;
        if (strl_marked(e) && c.group != g.number) {
            if (AskGroupChange(c)) group = g.number;
        } else if (!strl_marked(e) && c.group == g.number) {
            if (AskGroupChange(c)) group = 0;
        }
        if (group == c.group) continue;
        // The question may have let other reads happen; the crop is read again before it goes.
        Crop again;
        if (RecFind(kKeyCropNumber, e->a, again) != kDbOk) continue;
        again.group = group;
        if (RecRewrite(kFileCrop, again) != kDbOk) {
            TxAbort();
            return false;
        }
    }
    TxCommit();
    return true;
}

// Reads the record of mode 1; false (message 8027 shown) when it is gone.
template <class R> bool ReadForEdit(int number_key, std::int32_t number, R& r) {
    if (RecFind(number_key, number, r) == kDbOk && r.number == number) return true;
    MessageBox(kTextCropGone, "", kBoxOk);
    return false;
}

// The master-data remark belongs to the fertiliser and agent editors while they run.
struct MasterRemarkOwner {
    MasterRemarkOwner() { DbMasterRemark().clear(); }
    ~MasterRemarkOwner() { DbMasterRemark().clear(); }
};

// The course shared by the plot, fertiliser and agent editors.
template <class R>
int EditSimple(int mode, std::int32_t number, R r, int dialog, int file, int number_key,
               const EditorKind& kind) {
    const int idx = DialogLoad(dialog);
    if (mode == kEditChange) {
        if (!ReadForEdit(number_key, number, r)) {
            vp_destroy(idx);
            return -1;
        }
        r.name_before = NameAtOpening(r.name);
        r.edit_mode = kEditChange;
    } else {
        r.name_before.clear();
        r.edit_mode = kEditNew;
    }
    EditorRun run(&kind, &r, idx);
    const bool ok = RunEditor(run);
    const bool stored = ok && Store(r.edit_mode, file, number_key, r);
    vp_destroy(idx);
    return stored ? 0 : -1;
}

} // namespace

std::string NameAtOpening(std::string_view name) {
    std::size_t end = name.size();
    while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '\0'))
        --end;
    return std::string(name.substr(0, end));
}

std::vector<std::string> RemarkSplit(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char ch : text) {
        if (ch == '\r' || ch == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            continue;
        }
        if (line.size() == kRemarkLineWidth) {
            lines.push_back(line);
            line.clear();
        }
        line.push_back(ch);
        open = true;
    }
    if (open) lines.push_back(line);
    return lines;
}

std::string RemarkJoin(const std::vector<std::string>& lines) {
    if (lines.empty() || (lines.size() == 1 && lines[0].empty())) return "";
    std::string text;
    for (const std::string& l : lines) {
        text += l;
        text += '\r';
    }
    return text;
}

int GartlingDefinieren(int mode, std::int32_t number) {
    return EditSimple(mode, number, PlotNew(), kDlgGartlingDefinieren, kFilePlot, kKeyPlotNumber, kPlotEditor);
}

int DuengerDefinieren(int mode, std::int32_t number) {
    MasterRemarkOwner remark;
    return EditSimple(mode, number, FertiliserNew(), kDlgDuengerDefinieren, kFileFertiliser,
                      kKeyFertiliserNumber, kFertiliserEditor);
}

int BehandlungDefinieren(int mode, std::int32_t number) {
    MasterRemarkOwner remark;
    return EditSimple(mode, number, AgentNew(), kDlgBehandlungDefinieren, kFileAgent, kKeyAgentNumber,
                      kAgentEditor);
}

int KulturDefinieren(int mode, std::int32_t number) {
    const int idx = DialogLoad(kDlgKulturDefinieren);
    Crop r = CropNew();
    if (mode == kEditChange) {
        if (!ReadForEdit(kKeyCropNumber, number, r)) {
            vp_destroy(idx);
            return -1;
        }
        r.name_before = NameAtOpening(r.name);
    }
    EditorRun run(&kCropEditor, &r, idx);
    // The plot line lives in a list of the editor's own: a dialog that opened this editor keeps
    // its shared lists as they are.
    WaitShow(kTextWait);
    if (r.plot < 1)
        strl_add(&run.list, -1, Text(kTextNoPlot), 0, 0);
    else
        ListFillInto(&run.list, kFillPlots, kFillReplace, r.plot, kFilterOnePlot);
    WaitClose();
    lb_set_list(idx, kListPlotLine, run.list);
    ctl_disable(idx, 7024, 1, 1);
    ctl_disable(idx, 7025, 1, 1);
    ctl_disable(idx, kListPlotLine, 1, 1);

    const bool ok = RunEditor(run);
    const bool stored =
        ok && Store(mode == kEditChange ? kEditChange : kEditNew, kFileCrop, kKeyCropNumber, r);
    vp_destroy(idx);
    strl_delete(&run.list, -1);
    return stored ? 0 : -1;
}

int KultGruppeDefinieren(int mode, std::int32_t number) {
    const int idx = DialogLoad(kDlgKultGruppeDefinieren);
    CropGroup r = GroupNew();
    if (mode == kEditChange) {
        if (!ReadForEdit(kKeyGroupNumber, number, r)) {
            vp_destroy(idx);
            return -1;
        }
        r.name_before = NameAtOpening(r.name);
        r.edit_mode = kEditChange;
    } else {
        r.edit_mode = kEditNew;
    }
    EditorRun run(&kGroupEditor, &r, idx);
    WaitShow(kTextWait);
    ListFillInto(&run.list, kFillCrops, kFillReplace, kCropsAll, 0);
    if (r.edit_mode == kEditChange && r.number > 0)
        for (StrNode* e = run.list; e; e = e->next) {
            Crop c;
            if (RecFind(kKeyCropNumber, e->a, c) == kDbOk && c.group == r.number) strl_mark(e, 1);
        }
    WaitClose();
    lb_set_list(idx, kListMeasureCrops, run.list);

    const bool stored = RunEditor(run) && StoreGroup(r, run.list);
    vp_destroy(idx);
    strl_delete(&run.list, -1);
    return stored ? 0 : -1;
}

// ---- remark editor -------------------------------------------------------------------------

namespace {

struct RemarkRun {
    int idx;
    bool started;
};

void RemarkOpened(RemarkRun& run) {
    btn_set_default(run.idx, kButtonOk, 1);
    ctl_focus(run.idx, kEditorRemark, 1);
}

int RemarkCallback(int message, Event* ev, void* user) {
    RemarkRun& run = *static_cast<RemarkRun*>(user);
    if (const int common = DialogCommonMessage(message, run, RemarkOpened)) return common;
    if (DialogPressedButton(ev) == 0)
        return DLG_STAY;
    switch ((*ev)[3]) {
    case kButtonOk:
        return DLG_OK;
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonHelp:
        ShellHelp(kTopicBemerkungInfoDlg);
        return DLG_STAY;
    default:
        return DLG_STAY;
    }
}

} // namespace

int BemerkungBearbeiten(int selector) {
    std::string& remark = selector == 1 ? DbMasterRemark() : DbMeasureRemark();
    const int idx = DialogLoad(kDlgBemerkungInfoDlg);
    // The editor takes its lines as one text with a line feed between them.
    std::string text;
    const std::vector<std::string> lines = RemarkSplit(remark);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    if (ed_set_text(idx, kEditorRemark, text.c_str()) != 0 ||
        ed_set_maxlines(idx, kEditorRemark, kRemarkLineLimit) != 0) {
        vp_destroy(idx);
        ExitMissingResource();
    }
    RemarkRun run{idx, false};
    dlg_set_modal(idx, DLG_MODAL_MODE);
    int result = dlg_run(&run, idx, RemarkCallback);
    if (result == 0) {
        try {
            // Unchanged, the remark stays as it came: joining would end every line the editor
            // wrapped with a carriage return and could push a long one past its buffer.
            if (ed_text(idx, kEditorRemark) != text) {
                std::vector<std::string> edited;
                for (const StrNode* e = ed_lines(idx, kEditorRemark); e; e = e->next)
                    edited.emplace_back(e->text);
                remark = RemarkJoin(edited);
            }
        } catch (const std::bad_alloc&) {
            MessageBox(kTextOutOfMemory, "", kBoxOk);
            result = -1;
        }
    }
    vp_destroy(idx);
    return result == 0 ? 0 : -1;
}
