// Message boxes, the status line, the wait window and the generic dialog function on screen.
#include "app/app.h"
#include "records/messages.h"
#include "help/topics.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// A heading or message line holds at most this many characters.
constexpr std::size_t kLineMax = 79;
// Lines of a message box are centred as if the box were this wide; longer lines start at 0.
constexpr int kBoxCentre = 60;
constexpr int kWaitCentre = 70;
constexpr int kRowBox = 3;       // heading and message of a box, second wait line
constexpr int kRowWaitHead = 7;  // "Bitte warten ..."
constexpr int kRowWaitFrame = 8; // the wait window's frame
constexpr int kWaitFrameStyle = 34;

constexpr double kVersion = 1.0;
constexpr const char* kBuildDate = "Mar 16 1997";

// What a running message box knows.
struct Box {
    std::string heading;
    std::string message;
    int kind;
    int pressed; // the button that ended the box
};

std::string TextOrExit(int id) { return ResTextOrExit(id); }

std::string Cut(std::string s) {
    if (s.size() > kLineMax) s.resize(kLineMax);
    return s;
}

int Centred(int width, const std::string& s) {
    const int col = (width - static_cast<int>(s.size())) / 2;
    return col < 0 ? 0 : col;
}

// A message wider than the box goes on in the row below (the box's buttons take the row after
// that): broken at the last blank that lets the first part fit, else at the box's edge.
std::pair<std::string, std::string> BoxLines(const std::string& s, std::size_t width) {
    if (s.size() <= width || width == 0) return {s, ""};
    std::size_t cut = s.rfind(' ', width);
    std::size_t rest = cut == std::string::npos || cut == 0 ? width : cut;
    std::string first = s.substr(0, rest);
    while (rest < s.size() && s[rest] == ' ')
        ++rest;
    std::string second = s.substr(rest);
    if (second.size() > width) second.resize(width);
    return {first, second};
}

int ClientWidth(int idx) {
    Rect client{};
    vp_get_rects(idx, &client, nullptr, nullptr);
    return client.col2 - client.col1 + 1;
}

// Centred as the box lines are, but moved left as far as the line needs to end inside the box.
int InBox(int idx, const std::string& line) {
    const int room = ClientWidth(idx) - static_cast<int>(line.size());
    return std::max(0, std::min(Centred(kBoxCentre, line), room));
}

int BoxCallback(int message, Event* ev, void* user) {
    Box* box = static_cast<Box*>(user);
    const int idx = (*ev)[1];
    switch (message) {
    case DLG_INIT:
        // The Ja/Nein box has no button 3000; the dialog manager then focuses its first button.
        if (ctl_find(idx, kButtonOk)) {
            ctl_focus(idx, kButtonOk, 1);
            btn_set_default(idx, kButtonOk, 1);
        }
        return DLG_STAY;
    case DLG_OK:
        btn_press_marked(idx, CTL_PUSH);
        return DLG_STAY;
    case DLG_CANCEL:
        return DLG_CANCEL;
    default:
        break;
    }
    if ((*ev)[0] == EVT_PAINT) {
        ui_hold();
        vp_clear(idx);
        vp_write(idx, Point{Centred(kBoxCentre, box->heading), 0}, box->heading.c_str(), kRowBox);
        const auto [first, second] =
            BoxLines(box->message, static_cast<std::size_t>(std::max(0, ClientWidth(idx))));
        vp_write(idx, Point{InBox(idx, first), 1}, first.c_str(), kRowBox);
        if (!second.empty()) vp_write(idx, Point{InBox(idx, second), 2}, second.c_str(), kRowBox);
        ctl_draw(idx, -1);
        ui_refresh();
        ui_release();
        return DLG_STAY;
    }
    if ((*ev)[0] == EVT_BUTTON && ((*ev)[5] & BTN_EV_PRESSED)) {
        const int id = (*ev)[3];
        if (id == kButtonOk || id == kButtonYes) {
            box->pressed = id;
            return dlg_check_fields(idx) == 0 ? DLG_OK : DLG_REFUSED;
        }
        if (id == kButtonCancel || id == kButtonNo) {
            box->pressed = id;
            return DLG_CANCEL;
        }
    }
    return DLG_STAY;
}

int ScreenMessageBox(int text_id, std::string_view text, int kind) {
    if (!ui_is_open()) return MessagesDefault().message_box(text_id, text, kind);
    const int dialog = kind == kBoxYesNo      ? kDlgBoxYesNo
                       : kind == kBoxOkCancel ? kDlgBoxOkCancel
                                              : kDlgBoxOk;
    int idx = -1;
    if (dlg_load(res_header, dialog, &idx) != 0) ExitMissingResource();

    Box box;
    box.kind = kind;
    // ESC gives the box's "no" answer: never kButtonOk or kButtonYes.
    box.pressed = kind == kBoxYesNo ? kButtonNo : kButtonCancel;
    if (text_id == kTextAbout) {
        char heading[kLineMax + 1];
        std::snprintf(heading, sizeof heading, "Version: %2.2f, %s", kVersion, kBuildDate);
        box.heading = heading;
    } else {
        box.heading = Cut(TextOrExit(kTextAttention));
        box.message = Cut(text_id > 0 ? TextOrExit(text_id) : std::string(text));
        // A literal text ends at its first NUL, as everything the toolkit draws.
        box.message.resize(std::char_traits<char>::length(box.message.c_str()));
    }
    dlg_set_modal(idx, DLG_MODAL_MODE);
    dlg_run(&box, idx, BoxCallback);
    vp_destroy(idx);
    return box.pressed;
}

// ---- status line ----

int g_status = -1;
std::string g_status_text;

void StatusDraw() {
    if (g_status < 0 || !vp_exists(g_status)) return;
    Rect client{};
    vp_get_rects(g_status, &client, nullptr, nullptr);
    const int row = ui_colour_index() == 0 ? 0 : 1;
    AttrPair blank{};
    attr_of_row(row, ' ', &blank);
    Rect all{0, 0, client.col2 - client.col1, 0};
    ui_hold();
    vp_fill(g_status, &all, &blank);
    vp_write(g_status, Point{1, 0}, g_status_text.c_str(), row);
    ui_release();
    ui_refresh();
}

void ScreenStatusShow(int text_id, std::string_view text) {
    if (text_id > 0) {
        const char* t = res_text(res_header, text_id);
        g_status_text = t ? t : "...";
    } else {
        g_status_text.assign(text.data(), text.size());
    }
    StatusDraw();
}

// ---- wait window ----

int g_wait = -1;
int g_wait_text = 0;
std::string g_wait_progress; // a literal second line in place of g_wait_text

void WaitPaint(int idx) {
    ui_hold();
    vp_clear(idx);
    const char* head = res_text(res_header, kTextPleaseWait);
    const std::string h = head ? head : "";
    vp_write(idx, Point{Centred(kWaitCentre, h), 1}, h.c_str(), kRowWaitHead);
    if (g_wait_text != 0 || !g_wait_progress.empty()) {
        const char* t = g_wait_text != 0 ? res_text(res_header, g_wait_text) : nullptr;
        const std::string s = !g_wait_progress.empty() ? g_wait_progress : t ? t : "...";
        vp_write(idx, Point{Centred(kWaitCentre, s), 3}, s.c_str(), kRowBox);
    }
    Rect frame{0, 0, 70, 4};
    vp_frame(idx, &frame, kWaitFrameStyle, kRowWaitFrame, nullptr, nullptr);
    ui_release();
    ui_refresh(); // shown now: the work it announces runs without the event loop
}

int WaitProc(Event* ev) {
    const int idx = (*ev)[1];
    switch ((*ev)[0]) {
    case EVT_PAINT:
        // The window is redrawn whole: a paint that only cleared it would leave it blank.
        if (idx == g_wait) WaitPaint(idx);
        return 1;
    case EVT_CREATED:
        ShowKeepingStack(idx);
        return 1;
    default:
        return vp_default_proc(ev);
    }
}

void ScreenWaitClose() {
    if (g_wait >= 0 && vp_exists(g_wait)) {
        vp_destroy(g_wait);
        ui_refresh();
    }
    g_wait = -1;
}

void ScreenWaitShow(int text_id) {
    if (!ui_is_open()) return;
    // One wait window at a time: an earlier one still open would stay on screen for good.
    ScreenWaitClose();
    Rect r{5, 10, 75, 14};
    const int idx = vp_create(&r, VP_OPEN, nullptr, nullptr, WaitProc);
    if (idx < 0) ExitWindowFailure();
    g_wait = idx;
    g_wait_text = text_id;
    g_wait_progress.clear();
    WaitPaint(idx);
}

void ScreenWaitProgress(std::string_view text) {
    if (g_wait < 0 || !vp_exists(g_wait)) return;
    g_wait_progress.assign(text.data(), text.size());
    WaitPaint(g_wait);
}

constexpr MessageFunctions kScreen = {ScreenMessageBox, ScreenStatusShow, ScreenWaitShow,
                                      ScreenWaitClose, ScreenWaitProgress};

} // namespace

const MessageFunctions& MessagesScreen() {
    return kScreen;
}

void StatusLineAttach(int index) {
    g_status = index;
    g_status_text.clear();
}

void StatusLineRepaint() {
    StatusDraw();
}

void MessagesScreenReset() {
    StatusLineAttach(-1);
    g_wait = -1;
    g_wait_text = 0;
}

int ShellStatusWindow() {
    return g_status;
}

int ShellWaitWindow() {
    return g_wait;
}

