// The printer setup dialog DruckerSetup and the control-sequence editor SteuerZeichen. A field
// the user leaves as it was shown keeps its setting untouched, so a value too long for its field
// (a hand-edited gartling.ini) survives a visit to the dialog.
#include "ui/res_ids.h"
#include "reports/printer_setup.h"

#include "dialogs/dialogs.h"
#include "records/messages.h"
#include "records/settings.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : int {
    kFieldLines = 7062,
    kFieldFileName = 7014,
    kFieldEngEin = 7017,
    kFieldEngAus = 7016,
    kFieldFettEin = 7019,
    kFieldFettAus = 7018,
};


constexpr int kTypes = 5;
constexpr int kPorts = 4;
constexpr int kSequenceField = 65;
constexpr int kFileNameField = 12;
constexpr int kSaveOnly = 100; // no setting: SettingSet only writes the file

const char* Text(int id) {
    return ResTextOrExit(id);
}

// The four sequences in the order of their fields.
struct SequenceField {
    int setting;
    int field;
};
constexpr SequenceField kSequences[4] = {{kSetEngEin, kFieldEngEin},
                                         {kSetEngAus, kFieldEngAus},
                                         {kSetFettEin, kFieldFettEin},
                                         {kSetFettAus, kFieldFettAus}};

// Sets a setting when it differs; true when it was written.
bool SetIfChanged(int index, const std::string& value) {
    if (value == SettingGet(index)) return false;
    SettingSet(index, value.c_str(), 0);
    return true;
}

// The question after a change; "Ja" saves the file. 8017 when that fails.
void AskSave() {
    if (MessageBox(kTextSaveQuestion, "", kBoxYesNo) != kButtonYes) return;
    if (SettingSet(kSaveOnly, nullptr, 1) != kSettingsOk)
        MessageBox(kTextIniUnusable, "", kBoxOk);
}

std::string FieldText(int idx, int id) {
    char buf[128] = {};
    prm_get(idx, id, buf);
    return buf;
}

// The first `width` characters of text (what a field of that width can show).
std::string Fit(const std::string& text, int width) {
    return text.size() > static_cast<std::size_t>(width) ? text.substr(0, width) : text;
}

// What a text field showed when the dialog opened, without trailing blanks (as prm_get reads it).
std::string Shown(const std::string& text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// ---- the control-sequence editor --------------------------------------------------------------

struct SequenceRun {
    int idx;
    std::string shown[4];
};

int SequenceCallback(int message, Event* ev, void* user) {
    SequenceRun& run = *static_cast<SequenceRun*>(user);
    const int idx = run.idx;
    if (const int key = DialogKeyMessage(message, idx)) return key;
    if (message != DLG_EVENT) return DLG_STAY;
    if (DialogPressedButton(ev) == 0)
        return DLG_STAY;
    switch ((*ev)[3]) {
    case kButtonOk:
        if (dlg_check_fields(idx) != 0) return DLG_REFUSED;
        for (const SequenceField& f : kSequences) {
            const std::string text = FieldText(idx, f.field);
            if (ControlStorable(ControlStored(text))) continue;
            Bell();
            ctl_focus(idx, f.field, 1);
            return DLG_REFUSED;
        }
        return DLG_OK;
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonHelp:
        ShellHelp("SteuerZeichen");
        return DLG_STAY;
    default:
        return DLG_STAY;
    }
}

// ---- the setup dialog ---------------------------------------------------------------------------

struct SetupBlock {
    std::string file_name;
    int lines = 0;
    bool lines_kept = false;       // the field was left as shown: the setting stays as it is
    int type = kTextPrinterHp + 2; // message id 8008-8012
    int port = kTextPortLpt1;     // message id 8013-8016
    int to_file = kTextNo;         // 8020 or 8021
};

struct SetupRun {
    int idx;
    SetupBlock* block;
    std::string shown_name;
    std::string shown_lines;
    bool started;
};

// The value of the first selected line of a list, or of its last line when none is.
int SelectedValue(int idx, int id, int first_value, int count) {
    int n = -1;
    if (lb_next_selected(idx, id, &n) == 0 && n >= 0 && n < count) return first_value + n;
    return first_value + count - 1;
}

bool OwnTypeSelected(int idx) {
    return SelectedValue(idx, kListTypes, kTextPrinterHp, kTypes) == kTextOwnType;
}

void Enable(int idx, int id, bool on) {
    ctl_disable(idx, id, 1, on ? 0 : 1);
    ctl_draw(idx, id);
}

void ShowFileChoice(int idx, bool to_file) {
    Enable(idx, kFieldFileName, to_file);
    Enable(idx, kListPorts, !to_file);
}

// Index of the line whose text equals value; the last line when none does.
int LineOf(const char* value, int first_text, int count) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(value, Text(first_text + i)) == 0) return i;
    return count - 1;
}

int SetupOk(SetupRun& run) {
    const int idx = run.idx;
    if (dlg_check_fields(idx) != 0) return DLG_REFUSED;
    const std::string name = FieldText(idx, kFieldFileName);
    if (name.find(' ') != std::string::npos) {
        Bell();
        ctl_focus(idx, kFieldFileName, 1);
        return DLG_REFUSED;
    }
    SetupBlock& b = *run.block;
    b.to_file = btn_get(idx, kCheckToFile) == 1 ? kTextYes : kTextNo;
    // A name the user did not touch stays as the setting holds it, also beyond the field's width.
    b.file_name = name == run.shown_name ? SettingGet(kSetDruckDatei) : name;
    const std::string lines = FieldText(idx, kFieldLines);
    b.lines_kept = lines == run.shown_lines;
    b.lines = std::max(0, std::atoi(lines.c_str()));
    b.type = SelectedValue(idx, kListTypes, kTextPrinterHp, kTypes);
    b.port = SelectedValue(idx, kListPorts, kTextPortLpt1, kPorts);
    return DLG_OK;
}

int SetupCallback(int message, Event* ev, void* user) {
    SetupRun& run = *static_cast<SetupRun*>(user);
    const int idx = run.idx;
    switch (message) {
    case DLG_INIT:
        // Every activation comes here, also the return from the control-sequence editor.
        if (!run.started) {
            run.started = true;
            ctl_focus(idx, kListTypes, 1);
        }
        return DLG_STAY;
    case DLG_OK:
        btn_press_marked(idx, CTL_PUSH);
        return DLG_STAY;
    case DLG_CANCEL:
        return DLG_CANCEL;
    case DLG_EVENT:
        break;
    default:
        return DLG_STAY;
    }
    if (!ev) return DLG_STAY;
    switch ((*ev)[0]) {
    case EVT_LIST:
        if ((*ev)[5] & LB_NOTE_DCLICK) return SetupOk(run);
        if ((*ev)[2] == kListTypes) Enable(idx, kButtonSequences, OwnTypeSelected(idx));
        return DLG_STAY;
    case EVT_BUTTON:
        if ((*ev)[2] == CTL_CHECK && (*ev)[3] == kCheckToFile) {
            if ((*ev)[5] & (BTN_EV_CHECKED | BTN_EV_UNCHECKED))
                ShowFileChoice(idx, ((*ev)[5] & BTN_EV_CHECKED) != 0);
            return DLG_STAY;
        }
        if ((*ev)[2] != CTL_PUSH || !((*ev)[5] & BTN_EV_PRESSED)) return DLG_STAY;
        switch ((*ev)[3]) {
        case kButtonOk:
            return SetupOk(run);
        case kButtonSequences:
            // Sequences are the user's own only under "selbst_definiert", the type chosen here.
            SteuerZeichen(true);
            return DLG_STAY;
        case kButtonHelp:
            ShellHelp("DruckerSetup");
            return DLG_STAY;
        case kButtonCancel:
            return DLG_CANCEL;
        default:
            return DLG_STAY;
        }
    default:
        return DLG_STAY;
    }
}

void FreeList(StrNode*& list) {
    strl_delete(&list, -1);
    list = nullptr;
}

} // namespace

// ---- the two forms of a control sequence --------------------------------------------------------

std::string ControlDisplay(std::string_view stored) {
    std::string out;
    bool after_printable = false;
    for (char ch : stored) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 32) {
            out += ch;
            after_printable = true;
            continue;
        }
        if (after_printable) out += ' ';
        out += '\\';
        out += std::to_string(c);
        out += ' ';
        after_printable = false;
    }
    return out;
}

std::string ControlStored(std::string_view display) {
    std::string out;
    std::size_t at = 0;
    while (at <= display.size()) {
        std::size_t blank = display.find(' ', at);
        if (blank == std::string_view::npos) blank = display.size();
        std::string piece(display.substr(at, blank - at));
        at = blank + 1;
        if (piece.empty()) continue;
        if (piece[0] == '\\') piece[0] = ' ';
        // The decimal number of the piece: digits, after the blank that stood for a backslash.
        const std::size_t digits = piece[0] == ' ' ? 1 : 0;
        bool number = piece.size() > digits && piece.size() - digits <= 3;
        for (std::size_t i = digits; number && i < piece.size(); ++i)
            number = piece[i] >= '0' && piece[i] <= '9';
        const int value = number ? std::atoi(piece.c_str() + digits) : 0;
        if (value >= 1 && value <= 31)
            out += static_cast<char>(value);
        else
            out += piece;
    }
    return out;
}

bool ControlStorable(std::string_view stored) {
    for (char ch : stored) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || (c >= 9 && c <= 13) || c == 26 || c == '=') return false;
    }
    return true;
}

int SteuerZeichen(bool own_type) {
    int idx = -1;
    if (dlg_load(res_header, kDlgSteuerZeichen, &idx) != 0) ExitMissingResource();
    SequenceRun run{idx, {}};
    for (int i = 0; i < 4; ++i) {
        const std::string display =
            Fit(ControlDisplay(SettingGet(kSequences[i].setting)), kSequenceField);
        prm_set(idx, kSequences[i].field, display.c_str());
        run.shown[i] = Shown(display);
    }
    btn_set_default(idx, kButtonOk, 1);
    dlg_set_modal(idx, DLG_MODAL_MODE);
    const int result = dlg_run(&run, idx, SequenceCallback);
    std::string texts[4];
    if (result == 0)
        for (int i = 0; i < 4; ++i)
            texts[i] = FieldText(idx, kSequences[i].field);
    vp_destroy(idx);
    if (result != 0) return -1;

    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        if (texts[i] == run.shown[i]) continue; // untouched: the setting stays as it is
        if (own_type && !changed) SetIfChanged(kSetTextDrucker, Text(kTextOwnType));
        changed = SetIfChanged(kSequences[i].setting, ControlStored(texts[i])) || changed;
    }
    if (changed) AskSave();
    return 0;
}

void DruckerSetup() {
    SetupBlock block;
    block.file_name = SettingGet(kSetDruckDatei);
    block.type = kTextPrinterHp + LineOf(SettingGet(kSetTextDrucker), kTextPrinterHp, kTypes);
    block.port = kTextPortLpt1 + LineOf(SettingGet(kSetAnschluss), kTextPortLpt1, kPorts);
    block.lines = std::atoi(SettingGet(kSetZeilenProZeile));
    const bool to_file = std::strcmp(SettingGet(kSetDruckInDatei), "Ja") == 0;
    block.to_file = to_file ? kTextYes : kTextNo;

    StrNode* types = nullptr;
    StrNode* ports = nullptr;
    for (int i = 0; i < kTypes; ++i)
        strl_add(&types, -1, Text(kTextPrinterHp + i), kTextPrinterHp + i, 0);
    for (int i = 0; i < kPorts; ++i)
        strl_add(&ports, -1, Text(kTextPortLpt1 + i), kTextPortLpt1 + i, 0);

    int idx = -1;
    if (dlg_load(res_header, kDlgDruckerSetup, &idx) != 0) {
        FreeList(types);
        FreeList(ports);
        ExitMissingResource();
    }
    lb_set_list(idx, kListTypes, types);
    lb_set_list(idx, kListPorts, ports);
    lb_select(idx, kListTypes, block.type - kTextPrinterHp);
    lb_select(idx, kListPorts, block.port - kTextPortLpt1);
    ctl_disable(idx, kButtonSequences, 1, block.type == kTextOwnType ? 0 : 1);
    const std::string name = Fit(block.file_name, kFileNameField);
    prm_set(idx, kFieldFileName, name.c_str());
    char lines[8];
    std::snprintf(lines, sizeof lines, "%d", std::clamp(block.lines, 0, 99));
    prm_set(idx, kFieldLines, lines);
    if (to_file) btn_set(idx, kCheckToFile, 1);
    ctl_disable(idx, kFieldFileName, 1, to_file ? 0 : 1);
    ctl_disable(idx, kListPorts, 1, to_file ? 1 : 0);
    btn_set_default(idx, kButtonOk, 1);

    SetupRun run{idx, &block, Shown(name), Shown(lines), false};
    dlg_set_modal(idx, DLG_MODAL_MODE);
    const int result = dlg_run(&run, idx, SetupCallback);
    vp_destroy(idx);
    FreeList(types);
    FreeList(ports);
    if (result != 0) return;

    // The type first: the sequences follow it as each later setting is written.
    bool changed = SetIfChanged(kSetTextDrucker, Text(block.type));
    changed = SetIfChanged(kSetAnschluss, Text(block.port)) || changed;
    changed = SetIfChanged(kSetDruckDatei, block.file_name) || changed;
    changed = SetIfChanged(kSetDruckInDatei, Text(block.to_file)) || changed;
    if (!block.lines_kept)
        changed = SetIfChanged(kSetZeilenProZeile, std::to_string(block.lines)) || changed;
    if (changed) AskSave();
}

void PrinterSetupCommand(int) {
    DruckerSetup();
}
