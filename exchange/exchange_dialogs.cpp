// The dialogs and the course of export, import, backup and restore. What reaches a file or the
// database goes through exchange_files.h and crop_export.h; this file asks the user and reports.
//
// An import and a restore read their whole file and check it before the first change, and then
// make every change in one transaction: a damaged file changes nothing, and an interrupted run
// leaves the database as it was.
#include "ui/res_ids.h"
#include "exchange/exchange.h"

#include "dialogs/dialogs.h"
#include "records/messages.h"
#include "records/paths.h"
#include "exchange/crop_export.h"
#include "exchange/exchange_files.h"
#include "measures/measures.h"
#include "records/database.h"
#include "records/extra.h"
#include "store/store.h"
#include "ui/controls.h"
#include "ui/res_cp850.h"
#include "ui/resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace st = gartling::store;

namespace {




constexpr const char* kTopicExchange = "ImExportSichern";
constexpr const char* kTopicBackup = "BackupRestore";

// The check boxes of the backup members in backup order, and the member texts of the status line.
constexpr int kBackupBoxes[kBackupMembers] = {5020, 5021, 5024, 5022, 5023, 5025};
// Positions in the backup order. Measures come last, so a loop that stops before them covers the
// five others.
constexpr int kMemberPlots = 0, kMemberCrops = 1, kMemberGroups = 2, kMemberMeasures = 5;
const char* const kMemberTexts[kBackupMembers] = {"Gartlinge",     "Kulturen",
                                                  "Kulturgruppen", res_cp850<"Dünger">,
                                                  "Mittel",        res_cp850<"Maßnahmen">};

// A dialog that does not load ends in ExitMissingResource, which is why the callers use the
// returned index without a check.
int LoadDialog(int id) {
    int idx = -1;
    if (dlg_load(res_header, id, &idx) != 0) ExitMissingResource();
    return idx;
}

// A table text with its first two "%d" filled; the text is never used as a format.
std::string Fill(int text_id, int a, int b) {
    std::string text = ResTextOrExit(text_id);
    const int values[2] = {a, b};
    // The search goes on behind the inserted number: "%d/%d" with 5 and 12 becomes "5/12". A text
    // with fewer places leaves the remaining numbers out.
    std::size_t from = 0;
    for (int v : values) {
        const std::size_t at = text.find("%d", from);
        if (at == std::string::npos) break;
        const std::string n = std::to_string(v);
        text.replace(at, 2, n);
        from = at + n.size();
    }
    return text;
}

// The first place in the text takes the error number, the second the file number, so the table
// texts must keep that order.
void ShowStoreError(int text_id, int error, int file) {
    MessageBox(0, Fill(text_id, error, file), kBoxOk);
}

// Tests only that the path is there, not that it can be read or written.
bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// ---- exchange dialog ---------------------------------------------------------------------------

struct RadioValue {
    int button;
    int value;
};
// Both radio tables are used in two directions: opening the dialog turns on the button of the
// current value, and CollectChoice turns the pressed button back into its value.
constexpr RadioValue kKindRadios[] = {{kRadioCrops, kExchangeCrops},
                                      {kRadioFertilisers, kExchangeFertilisers},
                                      {kRadioAgents, kExchangeAgents}};
constexpr RadioValue kModeRadios[] = {{kRadioOverwriteAll, kSelectOverwriteAll},
                                      {kRadioConfirm, kSelectConfirm},
                                      {kRadioAllDefinitions, kSelectAll}};

// The choice belongs to the caller and is written while the dialog runs, even on a press of
// cancel, so the caller has to look at the dialog's result before using it.
struct ExchangeRun {
    ExchangeChoice* choice;
    int idx;
    bool started;
};

// The file name without control characters and trailing blanks.
std::string CleanName(const std::string& typed) {
    std::string name;
    // Without the unsigned cast, letters above 127 in code page 850 would be negative where char
    // is signed, and would be dropped as control characters.
    for (char c : typed)
        if (static_cast<unsigned char>(c) >= ' ') name += c;
    // Blanks at the start and inside the name stay.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

void CollectChoice(ExchangeRun& run) {
    char buf[256] = {};
    // A prompter that cannot be read leaves the earlier name in place, just as a group without a
    // pressed button leaves its earlier value.
    if (prm_get(run.idx, kPrompterFile, buf) == 0) run.choice->file_name = CleanName(buf);
    for (const RadioValue& r : kKindRadios)
        if (btn_get(run.idx, r.button) == 1) run.choice->data_kind = r.value;
    for (const RadioValue& r : kModeRadios)
        if (btn_get(run.idx, r.button) == 1) run.choice->selection = r.value;
}

int ExchangeCallback(int message, Event* ev, void* user) {
    ExchangeRun& run = *static_cast<ExchangeRun*>(user);
    // The plus sign turns the lambda into a plain function pointer, the same kind of argument that
    // QuestionCallback passes with QuestionOpened.
    const auto opened = +[](ExchangeRun& run) {
        btn_set_default(run.idx, kButtonOk, 1);
        prm_set(run.idx, kPrompterFile, run.choice->file_name.c_str());
        for (const RadioValue& r : kKindRadios)
            if (r.value == run.choice->data_kind) btn_set(run.idx, r.button, 1);
        for (const RadioValue& r : kModeRadios)
            if (r.value == run.choice->selection) btn_set(run.idx, r.button, 1);
    };
    // A result other than 0 means that the message has been dealt with; the rest of the function
    // sees only what is left over.
    if (const int common = DialogCommonMessage(message, run, opened)) return common;
    // In a button event, element 0 holds the event type, 2 the control kind, 3 the control id and
    // 5 the state bits. Anything but a press is ignored.
    if (!ev || (*ev)[0] != EVT_BUTTON || !((*ev)[5] & BTN_EV_PRESSED)) return DLG_STAY;
    // Collected on radio presses as well as push buttons, so the choice is up to date before OK
    // returns.
    CollectChoice(run);
    if ((*ev)[2] != CTL_PUSH) return DLG_STAY;
    switch ((*ev)[3]) {
    case kButtonOk:
        // The fields are checked first; if that fails, the callback answers with DLG_REFUSED
        // instead of DLG_OK.
        return dlg_check_fields(run.idx) == 0 ? DLG_OK : DLG_REFUSED;
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonHelp:
        ShellHelp(kTopicExchange);
        return DLG_STAY;
    default:
        return DLG_STAY;
    }
}

// Runs a list dialog (2034, 2037) on one of the shared lists with the generic dialog function.
bool RunListDialog(int dialog_id, int list_id, SelList list, int* idx) {
    *idx = LoadDialog(dialog_id);
    // The shared list must be filled before this call. The marks stay in it after the run, so the
    // caller reads them first, then destroys the window and clears the list. The window index is
    // set on cancel too.
    lb_set_list(*idx, list_id, SelectionList(list));
    dlg_set_modal(*idx, DLG_MODAL_MODE);
    return dlg_run(nullptr, *idx, GenericDialog) == 0;
}

// ---- export ------------------------------------------------------------------------------------

// Writes every chosen definition of `layout` into the exchange file open in `s`; store error
// or 0.
template <class R> int ExportDefinitions(st::Store& s, RecordLayout layout, int selection) {
    const RecordLayoutInfo& info = RecordLayoutInfoOf(layout);
    R r;
    if (selection != kSelectConfirm) {
        // Walks the definitions along the name key. DbMasterRemark goes with the record read last,
        // so it is handed over before the next read, and the first store error ends the export.
        for (int rc = RecFirst(info.file, info.name_key, r); rc == kDbOk;
             rc = RecNext(info.file, info.name_key, r))
            if (int w = ExchangeAdd(s, r, DbMasterRemark()); w != st::kOk) return w;
        return st::kOk;
    }
    const bool fertilisers = layout == RecordLayout::fertiliser;
    const SelList list = fertilisers ? SelList::fertilisers : SelList::agents;
    // Filled before the dialog is loaded, because RunListDialog only attaches the list to it.
    ListFill(fertilisers ? kFillFertilisers : kFillAgents, kFillReplace, 0, 0);
    int idx = -1;
    int result = st::kOk;
    if (RunListDialog(kDlgDefinitionenAuswahl, kListDefinitions, list, &idx)) {
        for (const StrNode* e = SelectionList(list); e; e = e->next) {
            // The entry's `a` holds the definition's number; entries without a positive one stand
            // for no record.
            if (!strl_marked(e) || e->a <= 0) continue;
            if (RecFind(info.number_key, e->a, r) != kDbOk) continue;
            // A "No" leaves out this one definition and goes on with the next marked one.
            if (MessageBox(0, r.name, kBoxYesNo) != kButtonYes) continue;
            if ((result = ExchangeAdd(s, r, DbMasterRemark())) != st::kOk) break;
        }
    }
    // The list is read for the last time above; from here on the window and both lists can go.
    vp_destroy(idx);
    SelectionListClear(SelList::fertilisers);
    SelectionListClear(SelList::agents);
    return result;
}

// Made under a temporary name and put in place only when complete, so that a cancelled or failed
// export leaves an existing file as it was.
int ExportExchangeFile(const ExchangeChoice& choice, const ExchangeName& name) {
    // Crops do not reach this function, because Export sends them to ExportCrop, so two layouts
    // are enough.
    const RecordLayout layout =
        choice.data_kind == kExchangeFertilisers ? RecordLayout::fertiliser : RecordLayout::agent;
    const int file = ExchangeFileOf(layout);
    const std::string path = name.full();
    // The temporary name is the target path with an ending added, so both lie in the same
    // directory and the final rename can replace the old file in one step.
    const ExchangeName temp{path + ".neu", ""};
    std::remove(temp.full().c_str()); // left by an export that was cut off
    st::Store out;
    int rc = ExchangeCreate(out, layout, temp);
    if (rc != st::kOk) {
        ShowStoreError(kTextCreateError, rc, file);
        return -1;
    }
    rc = layout == RecordLayout::fertiliser
             ? ExportDefinitions<Fertiliser>(out, layout, choice.selection)
             : ExportDefinitions<Agent>(out, layout, choice.selection);
    if (rc != st::kOk) {
        // The set is closed before its file is removed, so the store does not keep a deleted file
        // open.
        st::close_set(out, file);
        std::remove(temp.full().c_str());
        ShowStoreError(kTextAddError, rc, file);
        return -1;
    }
    // The file has to be closed completely before the rename puts it in place. A failed rename is
    // reported as a write error and takes the same clean-up path.
    rc = StandaloneClose(out, file, temp.full());
    if (rc == st::kOk && std::rename(temp.full().c_str(), path.c_str()) != 0) rc = st::kErrWrite;
    if (rc != st::kOk) {
        std::remove(temp.full().c_str());
        ShowStoreError(kTextCreateError, rc, file);
        return -1;
    }
    return 0;
}

int ExportCrop(const std::string& path) {
    // The list must hold the crops before the dialog shows it. Its marks are read after the dialog
    // and the list is cleared on both ways out.
    ListFill(kFillCrops, kFillReplace, kCropsPlaced, 0);
    int idx = -1;
    if (!RunListDialog(kDlgKulturExport, kListExportCrops, SelList::crops, &idx)) {
        vp_destroy(idx);
        SelectionListClear(SelList::crops);
        return -1;
    }
    std::int32_t crop = 0;
    // Only the first marked crop counts; marks further down the list are ignored.
    for (const StrNode* e = SelectionList(SelList::crops); e; e = e->next)
        if (strl_marked(e) && e->a > 0) {
            crop = e->a;
            break;
        }
    std::vector<std::string> lines;
    int result = 0;
    const std::string temp = path + ".neu";
    // The lines are all computed before the file is opened, so a crop without usable measures
    // leaves no temporary file behind.
    if (!CropExportLines(crop, &lines)) {
        MessageBox(kTextNoAccess, "", kBoxOk);
        result = -1;
    } else if (std::FILE* f = std::fopen(temp.c_str(), "w")) {
        bool ok = true;
        for (const std::string& line : lines) {
            // After the first failed write nothing more goes into the file, but the remaining
            // lines still pass through the status line.
            ok = ok && std::fputs(line.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
            StatusShow(0, line);
        }
        // fclose stands first so that it runs even after a failed write. Its own result counts
        // too, because buffered data may reach the disk only at this point.
        ok = std::fclose(f) == 0 && ok;
        // A cut-off export would be taken for the crop's whole history.
        if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
            // After a failed write or rename the temporary file goes and an existing export stays
            // as it was.
            std::remove(temp.c_str());
            MessageBox(kTextNoAccess, "", kBoxOk);
            result = -1;
        }
    } else {
        result = -1;
    }
    vp_destroy(idx);
    SelectionListClear(SelList::crops);
    return result;
}

// ---- import ------------------------------------------------------------------------------------

const ExchangeDefinitions* g_import = nullptr; // the file whose lines fill types 22 and 23 show

int ImportLines(StrNode** list) {
    // Without a file to show, the fill succeeds with no entries.
    if (!g_import) return 0;
    // The entries are handed over in file order, because Import later matches marks to definitions
    // by position. The number passed with them starts at 1.
    for (std::size_t i = 0; i < g_import->size(); ++i)
        if (strl_add(list, -1, g_import->name(i).c_str(), static_cast<int>(i) + 1, 0) != 0)
            return -1;
    return 0;
}

// Takes one definition over: added when its name is new, else replacing the existing one (which
// keeps its number) when the user agrees or asked for no more questions.
template <class R>
void TakeOver(R r, const std::string& remark, const RecordLayoutInfo& info, int* overwrite_all) {
    if (!NameExists(info.name_key, r.name)) {
        // The remark is not part of the record but waits in DbMasterRemark, so it has to be set
        // immediately before the write.
        DbMasterRemark() = remark;
        RecAdd(info.file, r);
        return;
    }
    // With the flag set the question is skipped altogether. Any answer but "Ja" leaves the
    // existing definition as it is.
    if (!*overwrite_all && ImportQuestion(r.name, overwrite_all) != kButtonYes) return;
    R existing;
    const std::string name = r.name;
    if (RecFind(info.name_key, name, existing) != kDbOk) return;
    // The number from the file is dropped in favour of the one the database already uses.
    r.number = existing.number;
    DbMasterRemark() = remark; // the find replaced it with the existing definition's
    RecRewrite(info.file, r);
}

// Picks the vector that belongs to the layout. The remarks run parallel to it, so the same index
// serves both.
void TakeOver(const ExchangeDefinitions& d, std::size_t i, int* overwrite_all) {
    const RecordLayoutInfo& info = RecordLayoutInfoOf(d.layout);
    if (d.layout == RecordLayout::fertiliser)
        TakeOver(d.fertilisers[i], d.remarks[i], info, overwrite_all);
    else
        TakeOver(d.agents[i], d.remarks[i], info, overwrite_all);
}

// The name and the flag are borrowed from the caller of ImportQuestion, which is sound because the
// dialog begins and ends within that call.
struct QuestionRun {
    const std::string* name;
    int result;
    int* overwrite_all;
    int idx;
    bool started;
};

// "Nein" gets both focus and default, so the preset answer keeps the existing definition.
void QuestionOpened(QuestionRun& run) {
    ctl_focus(run.idx, kButtonNo, 1);
    btn_set_default(run.idx, kButtonNo, 1);
}

int QuestionCallback(int message, Event* ev, void* user) {
    QuestionRun& run = *static_cast<QuestionRun*>(user);
    if (const int common = DialogCommonMessage(message, run, QuestionOpened)) return common;
    if (!ev) return DLG_STAY;
    if ((*ev)[0] == EVT_PAINT) {
        int width = 0, height = 0;
        Rect client, text, desk;
        vp_get_rects(run.idx, &client, &text, &desk);
        // The rectangle's corners are inclusive, hence the 1: columns 10 to 69 are 60 wide.
        width = client.col2 - client.col1 + 1;
        height = client.row2 - client.row1 + 1;
        AttrPair cell;
        attr_of_row(5, ' ', &cell);
        const Rect all{0, 0, width - 1, height - 1};
        // Centres the name in 60 columns: 20 characters start at column 20. For 70 characters the
        // result is -5, which is raised to 0 below. The cast keeps the subtraction signed; with
        // the unsigned size it would wrap.
        const int col = (60 - static_cast<int>(run.name->size())) / 2;
        ui_hold();
        vp_fill(run.idx, &all, &cell);
        vp_write(run.idx, Point{col > 0 ? col : 0, 1}, run.name->c_str(), 3);
        // The controls are drawn after the fill, which would otherwise cover them.
        ctl_draw(run.idx, -1);
        ui_refresh();
        ui_release();
        return DLG_STAY;
    }
    if (DialogPressedButton(ev) == 0)
        return DLG_STAY;
    const int id = (*ev)[3];
    // Any other button leaves the dialog open, with flag and result unchanged.
    if (id != kButtonYes && id != kButtonNo) return DLG_STAY;
    *run.overwrite_all = btn_get(run.idx, kCheckNoQuestion) == 1 ? 1 : 0;
    run.result = id;
    return DLG_OK;
}

// ---- backup selection --------------------------------------------------------------------------

struct BackupRun {
    // Points to the caller's flags, so ReadBoxes changes them directly, whether or not the dialog
    // later ends with OK.
    BackupFlags* flags;
    BackupAvailable available;
    int mode;
    int idx;
    bool started;
    bool applying; // the rules set boxes themselves; their events are not rules of their own
};

void ReadBoxes(BackupRun& run) {
    for (int i = 0; i < kBackupMembers; ++i)
        (*run.flags)[i] = btn_get(run.idx, kBackupBoxes[i]) == 1 ? 1 : 0;
}

int BackupCallback(int message, Event* ev, void* user) {
    BackupRun& run = *static_cast<BackupRun*>(user);
    const auto opened = +[](BackupRun& run) {
        // Held while the start values are put in, so that ticking measures, for example, does not
        // set off the rules for the other boxes.
        run.applying = true;
        btn_set_default(run.idx, kButtonOk, 1);
        for (int i = 0; i < kBackupMembers; ++i) {
            // The flag is cleared before the test that ticks the box, so a member that is not
            // available is both disabled and unticked.
            if (!run.available[i]) {
                ctl_disable(run.idx, kBackupBoxes[i], 1, 1);
                (*run.flags)[i] = 0;
            }
            if ((*run.flags)[i] == 1) btn_set(run.idx, kBackupBoxes[i], 1);
        }
        run.applying = false;
    };
    if (const int common = DialogCommonMessage(message, run, opened)) return common;
    if (!ev) return DLG_STAY;
    if ((*ev)[0] == EVT_PAINT) {
        ui_hold();
        vp_clear(run.idx);
        ctl_draw(run.idx, -1);
        ui_refresh();
        ui_release();
        return DLG_STAY;
    }
    if ((*ev)[0] != EVT_BUTTON) return DLG_STAY;
    if ((*ev)[2] == CTL_CHECK && ((*ev)[5] & (BTN_EV_CHECKED | BTN_EV_UNCHECKED)) &&
        !run.applying) {
        // Stays -1 for a check box that is not a backup member, and the rules are then left alone.
        int changed = -1;
        for (int i = 0; i < kBackupMembers; ++i)
            if (kBackupBoxes[i] == (*ev)[3]) changed = i;
        if (changed >= 0) {
            // The boxes already show the user's change here, so the flags hold the new state of
            // the changed member that BackupTickRule starts from.
            ReadBoxes(run);
            // The rules work on a copy. Comparing it with the flags read from the boxes shows
            // which boxes have to be set, and the others are not touched.
            BackupFlags want = *run.flags;
            BackupTickRule(want, changed, run.available);
            run.applying = true;
            for (int i = 0; i < kBackupMembers; ++i)
                if (want[i] != (*run.flags)[i]) btn_set(run.idx, kBackupBoxes[i], want[i]);
            run.applying = false;
        }
    }
    if (!((*ev)[5] & BTN_EV_PRESSED)) return DLG_STAY;
    // Read again on each press, so the flags that OK returns also include the boxes the rules have
    // set.
    ReadBoxes(run);
    if ((*ev)[2] != CTL_PUSH) return DLG_STAY;
    switch ((*ev)[3]) {
    case kButtonOk:
        return DLG_OK;
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonHelp:
        ShellHelp(kTopicBackup);
        return DLG_STAY;
    default:
        return DLG_STAY;
    }
}

// Has the form BackupMembers expects for its progress call; the member is an index in backup
// order.
void ShowMember(int member) {
    StatusShow(0, kMemberTexts[member]);
}

} // namespace

// ---- the parts ---------------------------------------------------------------------------------

bool ExchangeDialog(int dialog_id, ExchangeChoice& choice, int* idx) {
    *idx = LoadDialog(dialog_id);
    // The run lives on this stack frame, which is enough because dlg_run has finished with it
    // before the function returns.
    ExchangeRun run{&choice, *idx, false};
    dlg_set_modal(*idx, DLG_MODAL_MODE);
    return dlg_run(&run, *idx, ExchangeCallback) == 0;
}

int ImportQuestion(const std::string& name, int* overwrite_all) {
    // The result starts as "Nein" and becomes "Ja" only through that button; a dialog that ends in
    // any other way also counts as "Nein".
    QuestionRun run{&name, kButtonNo, overwrite_all, LoadDialog(kDlgUeberschreiben), false};
    dlg_set_modal(run.idx, DLG_MODAL_MODE);
    if (dlg_run(&run, run.idx, QuestionCallback) != 0) run.result = kButtonNo;
    vp_destroy(run.idx);
    return run.result;
}

void BackupTickRule(BackupFlags& flags, int changed, const BackupAvailable& available) {
    // A position outside the six members changes nothing.
    if (changed < 0 || changed >= kBackupMembers) return;
    auto set = [&](int member, int value) {
        // Skipping members that already have the value ends the recursion. A member that cannot be
        // ticked also stops the chain: if crops are not available, ticking crop groups does not
        // reach plots through them.
        if (flags[member] == value || (value == 1 && !available[member])) return;
        flags[member] = value;
        BackupTickRule(flags, member, available);
    };
    // From no ticks at all, ticking crop groups sets crops, and that in turn sets plots:
    // 1,1,1,0,0,0. With everything ticked, unticking plots clears only measures: 0,1,1,1,1,0.
    if (flags[changed] == 1) {
        if (changed == kMemberMeasures)
            for (int i = 0; i < kMemberMeasures; ++i)
                set(i, 1);
        if (changed == kMemberGroups) set(kMemberCrops, 1);
        if (changed == kMemberCrops) set(kMemberPlots, 1);
    } else if (changed != kMemberMeasures) {
        set(kMemberMeasures, 0);
    }
}

bool BackupSelection(int mode, BackupFlags& flags) {
    BackupRun run{&flags, {}, mode, LoadDialog(kDlgBackupRestore), false, false};
    // Has to be done before the dialog runs, because its opening step disables the boxes from this
    // table.
    for (int i = 0; i < kBackupMembers; ++i) {
        const std::string path = PathBackupFile(i);
        // A restore needs each file to be both readable and writable; for a backup every member
        // can be chosen, whatever files exist.
        run.available[i] = mode != 2 || ::access(path.c_str(), R_OK | W_OK) == 0;
    }
    dlg_set_modal(run.idx, DLG_MODAL_MODE);
    const bool ok = dlg_run(&run, run.idx, BackupCallback) == 0;
    vp_destroy(run.idx);
    return ok;
}

// ---- commands ----------------------------------------------------------------------------------

int Export() {
    ExchangeChoice choice{"EXPORT.DAT", kExchangeCrops, kSelectAll};
    int idx = -1;
    int result = -1;
    // The dialog is loaded before anything can fail, so the index destroyed at the end is valid
    // after a cancel or an empty name too.
    if (ExchangeDialog(kDlgExport, choice, &idx) && !choice.file_name.empty()) {
        const ExchangeName name = ExchangeFileName(choice.file_name);
        // Crop lines go to the name exactly as typed, while definitions use the path that
        // ExchangeFileName makes of it. The overwrite question has to test the same path that is
        // written later.
        const std::string path =
            choice.data_kind == kExchangeCrops ? choice.file_name : name.full();
        // The old file is replaced only by a complete new one (renamed over it at the end).
        const bool go =
            !Exists(path) || MessageBox(kTextOverwriteFile, "", kBoxYesNo) == kButtonYes;
        if (go)
            result = choice.data_kind == kExchangeCrops ? ExportCrop(path)
                                                        : ExportExchangeFile(choice, name);
    }
    StatusShow(0, "");
    vp_destroy(idx);
    return result;
}

int Import() {
    // Kept across the whole loop below, so ticking the box in one question spares the questions
    // for the definitions that follow.
    int overwrite_all = 0;
    ExchangeChoice choice{"IMPORT.DAT", kExchangeFertilisers, kSelectOverwriteAll};
    int idx = -1;
    const bool ok = ExchangeDialog(kDlgImport, choice, &idx);
    // Closed before the file is read; from here on only the copied choice is needed.
    vp_destroy(idx);
    if (!ok || choice.file_name.empty()) return -1;
    // Every kind other than agents is read as fertilisers.
    const RecordLayout layout =
        choice.data_kind == kExchangeAgents ? RecordLayout::agent : RecordLayout::fertiliser;
    ExchangeDefinitions defs;
    st::Store files; // the file is read apart from the database's files
    const int rc = ExchangeRead(files, layout, ExchangeFileName(choice.file_name), &defs);
    if (rc != kXfOk) {
        MessageBox(rc == kXfUnreadable ? int(kTextNoAccess) : int(kTextWrongFileType), "", kBoxOk);
        return -1;
    }
    // When confirmation is wanted, all start as not chosen, so a cancelled list dialog takes
    // nothing over.
    std::vector<bool> chosen(defs.size(), choice.selection != kSelectConfirm);
    if (choice.selection == kSelectConfirm) {
        const bool fertilisers = layout == RecordLayout::fertiliser;
        const int fill = fertilisers ? kFillImportFertilisers : kFillImportAgents;
        const SelList list = fertilisers ? SelList::fertilisers : SelList::agents;
        // Must be set before ListFill, because ImportLines takes its lines from here.
        g_import = &defs;
        ListFillInstallImport(fill, ImportLines);
        ListFill(fill, kFillReplace, 0, 0);
        int list_idx = -1;
        if (RunListDialog(kDlgDefinitionenAuswahl, kListDefinitions, list, &list_idx)) {
            std::size_t i = 0;
            // The list and the definitions have the same order, so they are walked side by side;
            // the second bound guards against a list longer than the file.
            for (const StrNode* e = SelectionList(list); e && i < chosen.size(); e = e->next, ++i)
                chosen[i] = strl_marked(e) != 0;
        }
        vp_destroy(list_idx);
        // The source is taken out again and the pointer cleared, because the definitions are local
        // and end with this function.
        ListFillInstallImport(fill, nullptr);
        g_import = nullptr;
        SelectionListClear(SelList::fertilisers);
        SelectionListClear(SelList::agents);
    }
    // The overwrite questions come up while this transaction is open, and everything taken over is
    // committed together after the last one.
    TxBegin();
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (chosen[i]) TakeOver(defs, i, &overwrite_all);
    TxCommit();
    StatusShow(0, "");
    return 0;
}

int Backup() {
    BackupFlags flags{1, 1, 1, 1, 1, 1};
    if (!BackupSelection(1, flags)) return 0;
    std::string dir;
    if (PathBackupDir(&dir) != 0) {
        // When errno holds no reason, a store error stands in for it, so the message does not
        // report error 0.
        ShowStoreError(kTextCreateError, errno ? errno : st::kErrCannotOpen, BackupFile(0));
        return 0;
    }
    WaitShow(kTextBackupRunning);
    int chosen[kBackupMembers];
    for (int i = 0; i < kBackupMembers; ++i)
        chosen[i] = flags[i];
    int failed_file = 0;
    const int rc = BackupMembers(DbStore(), chosen, PathBackupFile, ShowMember, &failed_file);
    // The wait window goes before any error message, so that the two do not overlap.
    WaitClose();
    StatusShow(0, "");
    // The failed file's number comes from BackupMembers, so the message names the file the run
    // stopped at.
    if (rc != st::kOk) ShowStoreError(kTextCreateError, rc, failed_file);
    return 0;
}

int Restore() {
    st::Store& s = DbStore();
    // All six members must be empty, including those the user would not select later. A count that
    // fails is treated like existing data, since an empty database cannot be confirmed.
    for (int i = 0; i < kBackupMembers; ++i) {
        std::uint32_t count = 0;
        const int key = RecordLayoutInfoOf(BackupLayout(i)).number_key;
        if (st::count_keys(s, key, &count) != st::kOk || count > 0) {
            MessageBox(kTextRestoreNeedsEmpty, "", kBoxOk);
            return 0;
        }
    }
    BackupFlags flags{1, 1, 1, 1, 1, 1};
    if (!BackupSelection(2, flags)) return 0;
    WaitShow(kTextBackupRunning);
    // Indexed by member; entries of members that are not selected stay empty and are skipped again
    // when writing.
    std::vector<BackupContent> contents(kBackupMembers);
    st::Store files; // the backup files are read apart from the database's files
    bool renumbered = false;
    // Usable only before TxBegin: it tidies the screen and shows the reason, but has no changes to
    // undo. It returns 0 so that the callers can return its result directly.
    auto refuse = [](int rc) {
        WaitClose();
        StatusShow(0, "");
        MessageBox(rc == kXfUnreadable ? int(kTextNoAccess) : int(kTextWrongFileType), "", kBoxOk);
        return 0;
    };
    for (int i = 0; i < kBackupMembers; ++i) {
        if (flags[i] != 1) continue;
        StatusShow(0, kMemberTexts[i]);
        const int rc = BackupRead(files, i, PathBackupFile(i), &contents[i]);
        if (rc != kXfOk) return refuse(rc);
        // One renumbered member is enough for the notice at the end.
        renumbered = renumbered || contents[i].renumbered;
    }
    // The extra data, when the backup has it: checked with the rest before the first change.
    int chosen[kBackupMembers];
    bool numbered_anew[kBackupMembers];
    for (int i = 0; i < kBackupMembers; ++i) {
        chosen[i] = flags[i];
        // The selected flag is tested as well, so a member that was not read does not count as
        // renumbered.
        numbered_anew[i] = flags[i] == 1 && contents[i].renumbered;
    }
    StoredList extra;
    std::size_t extra_skipped = 0;
    // The path is derived from the first member's file, whether or not plots are selected.
    const std::string extra_path = BackupExtraPath(PathBackupFile(0));
    // A backup without extra data is normal: the list stays empty and the restore goes on.
    if (::access(extra_path.c_str(), F_OK) == 0) {
        StoredList all;
        const int rc = BackupReadExtra(files, extra_path, &all);
        if (rc != kXfOk) return refuse(rc);
        // Narrowed down to the selected members; the count of entries left out decides the wording
        // of the final notice.
        extra = BackupExtraToRestore(all, chosen, numbered_anew, &extra_skipped);
    }
    // The side container is made outside the transaction; one that cannot take the data
    // (damaged, message shown) stops the restore before anything changed.
    if (extra.size() != 0 && ExtraPrepare() != kDbOk) {
        WaitClose();
        StatusShow(0, "");
        return 0;
    }
    TxBegin();
    // Members are written in backup order, plots first and measures last.
    for (int i = 0; i < kBackupMembers; ++i) {
        if (flags[i] != 1) continue;
        StatusShow(0, kMemberTexts[i]);
        BackupRestoreMember(i, contents[i]);
    }
    // Written after the members but before the commit, so records and extra data take effect
    // together.
    BackupRestoreExtra(extra);
    TxCommit();
    WaitClose();
    StatusShow(0, "");
    // Reported only after the commit, when the new numbers are in the database.
    if (renumbered)
        MessageBox(extra_skipped != 0 ? kTextRenumberedExtraSkipped : kTextRenumbered, "",
                   kBoxOk);
    return 0;
}

// The results of the commands are dropped here, since each one has already told the user what went
// wrong where it has a message for it.
void ExchangeCommand(int command) {
    switch (command) {
    case 1048:
        Export();
        break;
    case 1049:
        Import();
        break;
    case 1050:
        Backup();
        break;
    case 1051:
        Restore();
        break;
    default:
        break;
    }
}
