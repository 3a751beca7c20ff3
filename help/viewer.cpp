// The help viewer. The history lives in the engine; the viewer keeps, per depth (1 = the topic
// it opened on), the top line shown, so going back returns to where the user was. The text area
// is the client area above the horizontal line; a page step is its height.
#include "ui/res_ids.h"
#include "help/viewer.h"

#include "help/topics.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

enum : int {
    kLineBelowText = 9007,
    // Width of the one-row cell buffer. Lines are rendered only up to this many columns, so
    // anything further right in a wide plain text file is not shown.
    kPageCells = 100,
    kRowNormal = 0,
    kRowStyleA = 11,
    kRowStyleB = 7,
    kRowStyleC = 12,
    kRowSelected = 10,
    kBoxOkKind = 1,
};

// State of one viewer run, kept on HelpView's stack and passed to ViewerCallback as the user
// pointer. The members from lines to selected describe the current topic and are refreshed by
// TakeTopic.
struct Viewer {
    const HelpServices* services = nullptr;
    HelpHandle* help = nullptr;
    int window = -1;
    // The engine's history holds one entry more than this, because HelpOpen puts the file's first
    // topic at the bottom before the viewer goes anywhere. Depth 0 therefore means that only this
    // bottom entry is left.
    int depth = 0;
    // Indexed by depth itself, so top[1] belongs to the first topic shown, and the extra element
    // makes kHelpMaxDepth a valid index.
    int top[kHelpMaxDepth + 1] = {};
    int lines = 0;
    int width = 0;
    std::string title;
    bool title_due = true;
    HelpLink selected; // line -1: none
    Page page{};
    const char* title_format = nullptr;
    int text_rows = 0; // rows of the text area
    int text_cols = 0;
};

void Bell() {
    std::fputc(7, stderr);
}

// 8049 "Hilfetext %s ist noch nicht fertig." with the topic (or file) that cannot be shown.
void ShowNotReady(const Viewer& v, const std::string& topic) {
    const char* format = res_text(res_header, kTextHelpNotReady);
    if (!format) {
        v.services->missing_resource();
        return;
    }
    // The enumerators are converted to int first because they come from different enumerations.
    // The size leaves room for the longest file name, which may stand in for the topic.
    char buf[int{RES_STRING_MAX} + int{kHelpFileNameMax} + 8];
    std::snprintf(buf, sizeof buf, format, topic.c_str());
    v.services->message_box(0, buf, kBoxOkKind);
}

// Highest allowed top line: scrolling may go on until only the last line is left. An empty topic
// gives 0, which keeps the range for std::clamp in Scroll valid.
int Last(const Viewer& v) {
    return std::max(0, v.lines - 1);
}

// Draws one line of the text area (blank past the topic's end), with the selected link in its
// colour when it lies there.
void DrawRow(Viewer& v, int row) {
    // Every row is built in the same one-row page and shown at once, so its contents are good only
    // until the next DrawRow.
    uint16_t* cells = v.page.row[0];
    const int line = v.top[v.depth] + row;
    AttrPair normal{};
    attr_of_row(kRowNormal, ' ', &normal);
    const uint16_t blank = normal.cell[ui_colour_index()];
    if (line >= v.lines || HelpRenderLine(v.help, line, cells, kPageCells) != 0)
        std::fill(cells, cells + kPageCells, blank);
    if (v.selected.line == line && line < v.lines) {
        AttrPair sel{};
        attr_of_row(kRowSelected, ' ', &sel);
        // The high byte of a cell is its attribute and the low byte its character, so the link
        // changes colour while its text stays.
        const uint16_t a = sel.cell[ui_colour_index()] & 0xFF00;
        // Clipped to the buffer, since a link in a wide line can reach past column 99.
        for (int c = std::max(0, v.selected.first); c <= v.selected.last && c < kPageCells; ++c)
            cells[c] = static_cast<uint16_t>(a | (cells[c] & 0x00FF));
    }
    const Rect r{0, row, v.text_cols - 1, row};
    page_show(v.window, &v.page, Point{0, 0}, &r);
}

void Redraw(Viewer& v) {
    ui_hold();
    if (v.title_due) {
        char buf[int{RES_STRING_MAX} + int{kHelpTitleMax} + 1];
        std::snprintf(buf, sizeof buf, v.title_format, v.title.c_str());
        vp_set_title(v.window, buf, 1);
        v.title_due = false;
    }
    for (int row = 0; row < v.text_rows; ++row)
        DrawRow(v, row);
    const int pos = sb_map(v.window, SB_VERTICAL_ID, v.lines, v.top[v.depth]);
    if (pos >= 0) sb_pos(v.window, SB_VERTICAL_ID, 1, pos, nullptr);
    ui_refresh();
    ui_release();
}

void TakeTopic(Viewer& v) {
    // Cleared first so that a failing query leaves an empty value instead of the previous topic's.
    // v.top is not touched here: GoTo sets it to 0, while Back relies on the old value.
    v.lines = 0;
    v.width = 0;
    v.title.clear();
    HelpLineCount(v.help, &v.lines);
    HelpLineWidth(v.help, &v.width);
    HelpTitle(v.help, &v.title);
    v.selected = HelpLink{};
    v.title_due = true;
}

// Goes to a link's topic; false (everything as it was) when it cannot be shown.
bool GoTo(Viewer& v, const HelpLink& link) {
    if (HelpGoTo(v.help, link) != 0) return false;
    if (HelpLoadLines(v.help) != 0) {
        // HelpGoTo has already made the new topic current, so it is dropped again and the former
        // topic's lines are reloaded. At depth 0 only the bottom entry remains, which the viewer
        // does not show, so there is nothing to reload.
        HelpBack(v.help);
        if (v.depth > 0) HelpLoadLines(v.help);
        return false;
    }
    if (v.depth == kHelpMaxDepth) {
        // The oldest visited topic is forgotten; every depth moves down by one.
        HelpForgetOldest(v.help);
        // top[2] to top[99] move to top[1] to top[98], matching the engine's shortened history;
        // top[99] is then free for the new topic and depth stays at 99.
        std::copy(v.top + 2, v.top + kHelpMaxDepth + 1, v.top + 1);
    } else {
        ++v.depth;
    }
    v.top[v.depth] = 0;
    TakeTopic(v);
    // HelpView calls this before the dialog is open and before the text area is measured; the
    // first drawing then comes with the paint event.
    if (v.window >= 0 && (vp_get_flags(v.window) & VP_OPEN)) Redraw(v);
    return true;
}

bool GoToTopic(Viewer& v, const char* topic) {
    HelpLink link;
    link.topic = topic;
    return GoTo(v, link);
}

// Follows a link; a target that cannot be shown is reported and the page stays.
void Follow(Viewer& v, const HelpLink& link) {
    // link may refer to v.selected, which TakeTopic clears on success. It is read here only after
    // a failure, when the selection is still intact.
    if (!GoTo(v, link)) ShowNotReady(v, link.topic.empty() ? link.file : link.topic);
}

// Back one topic; false when the viewer is to close.
bool Back(Viewer& v) {
    if (v.depth <= 1) return false;
    if (HelpBack(v.help) != 0) return false;
    --v.depth;
    // The engine has already left the newer topic, so without lines there is no page to return to
    // and the viewer closes.
    if (HelpLoadLines(v.help) != 0) return false;
    TakeTopic(v);
    Redraw(v);
    return true;
}

// The table of contents as the only topic visited; false when the viewer is to close.
bool Contents(Viewer& v) {
    // Goes down to the engine's bottom entry, so the contents become depth 1 and a following Back
    // closes the viewer.
    while (v.depth > 0) {
        HelpBack(v.help);
        --v.depth;
    }
    if (GoToTopic(v, kTopicContents)) return true;
    ShowNotReady(v, kTopicContents);
    return false;
}

void Scroll(Viewer& v, int to) {
    to = std::clamp(to, 0, Last(v));
    if (to == v.top[v.depth]) return;
    v.top[v.depth] = to;
    // A selection does not survive scrolling; the next LEFT or RIGHT starts again from the top
    // line shown.
    v.selected = HelpLink{};
    Redraw(v);
}

bool Visible(const Viewer& v, int line) {
    return line >= v.top[v.depth] && line < v.top[v.depth] + v.text_rows && line < v.lines;
}

void SelectLink(Viewer& v, int direction) {
    HelpLink found;
    const int top = v.top[v.depth];
    if (v.selected.line < 0 || !Visible(v, v.selected.line)) {
        // Without a visible selection both directions start at the top line. Two searches are
        // needed because the forward one finds only links starting after the given column and
        // would miss one at column 0.
        HelpFindLink(v.help, top, 0, 0, &found);
        if (found.line < 0) HelpFindLink(v.help, top, 0, 1, &found);
    } else if (direction < 0) {
        HelpFindLink(v.help, v.selected.line, v.selected.first, -1, &found);
    } else {
        HelpFindLink(v.help, v.selected.line, v.selected.last, 1, &found);
    }
    // Selecting does not scroll: a link outside the text area is ignored and the old selection
    // stays.
    if (found.line < 0 || !Visible(v, found.line)) return;
    const int old = v.selected.line;
    v.selected = found;
    ui_hold();
    // The new selection is already set, so redrawing the old row removes its highlight.
    if (old >= 0 && Visible(v, old)) DrawRow(v, old - top);
    DrawRow(v, found.line - top);
    ui_refresh();
    ui_release();
}

// Keys; returns DLG_OK when the viewer is to close.
int OnKey(Viewer& v, int key) {
    const int top = v.top[v.depth];
    switch (key) {
    case KEY_UP:
        Scroll(v, top - 1);
        break;
    case KEY_DOWN:
        Scroll(v, top + 1);
        break;
    case KEY_PGUP:
        Scroll(v, top - v.text_rows);
        break;
    case KEY_PGDN:
        Scroll(v, top + v.text_rows);
        break;
    case KEY_HOME:
        Scroll(v, 0);
        break;
    case KEY_END:
        // Leaves the last three lines in view: with 50 lines the top becomes 47. It only moves
        // forward, so a page already scrolled further stays put.
        if (v.lines - 3 > top) Scroll(v, v.lines - 3);
        break;
    case KEY_LEFT:
    case KEY_CLEFT:
        SelectLink(v, -1);
        break;
    case KEY_RIGHT:
    case KEY_CRIGHT:
        SelectLink(v, 1);
        break;
    case KEY_F1:
        if (!GoToTopic(v, kTopicHelpOnHelp)) ShowNotReady(v, kTopicHelpOnHelp);
        break;
    default:
        break;
    }
    return DLG_STAY;
}

int OnButton(Viewer& v, int id) {
    switch (id) {
    case kButtonBack:
        return Back(v) ? DLG_STAY : DLG_OK;
    case kButtonGoTo:
        if (v.selected.line >= 0)
            Follow(v, v.selected);
        else
            Bell();
        return DLG_STAY;
    case kButtonContents:
        return Contents(v) ? DLG_STAY : DLG_OK;
    case kButtonClose:
        return DLG_OK;
    default:
        return DLG_STAY;
    }
}

void OnMouse(Viewer& v, const Event& ev) {
    if (ev[4] != CLICK_PRESS) return;
    const int col = ev[2], row = ev[3];
    if (row < 0 || row >= v.text_rows || col < 0 || col >= v.text_cols) return;
    HelpLink found;
    const int line = v.top[v.depth] + row;
    // Below the topic's end nothing is searched and found.line stays -1, so such a click beeps
    // like one beside a link.
    if (line < v.lines) HelpFindLink(v.help, line, col, 0, &found);
    if (found.line < 0) {
        Bell();
        return;
    }
    Follow(v, found);
}

void OnScroll(Viewer& v, const Event& ev) {
    if (ev[2] != SB_VERTICAL_ID) return;
    const int top = v.top[v.depth];
    // A value of 0 or more is a position on the bar and is converted to a line; a negative one
    // means a step by one line or by a page.
    if (ev[3] >= 0) {
        Scroll(v, sb_unmap(v.window, SB_VERTICAL_ID, v.lines, ev[3]));
        return;
    }
    const bool down = ev[6] == 1;
    const int step = ev[7] ? v.text_rows : 1;
    Scroll(v, down ? top + step : top - step);
}

int ViewerCallback(int message, Event* ev, void* user) {
    Viewer& v = *static_cast<Viewer*>(user);
    const int idx = (*ev)[1];
    switch (message) {
    case DLG_INIT:
        btn_set_default(idx, kButtonBack, 1);
        return DLG_STAY;
    case DLG_OK: // ENTER: the marked button
        btn_press_marked(idx, CTL_PUSH);
        return DLG_STAY;
    case DLG_CANCEL: // ESC
        // ESC goes back one topic like the button and closes the viewer only from the first one.
        return Back(v) ? DLG_STAY : DLG_OK;
    case DLG_EVENT:
        break;
    default:
        return DLG_STAY;
    }
    switch ((*ev)[0]) {
    case EVT_PAINT:
        Redraw(v);
        return DLG_STAY;
    case EVT_KEY:
        return OnKey(v, (*ev)[2]);
    case EVT_BUTTON:
        if (!((*ev)[5] & BTN_EV_PRESSED)) return DLG_STAY;
        return OnButton(v, (*ev)[3]);
    case EVT_MOUSE:
        OnMouse(v, *ev);
        return DLG_STAY;
    case EVT_SCROLL:
        OnScroll(v, *ev);
        return DLG_STAY;
    default:
        return DLG_STAY;
    }
}

} // namespace

void HelpView(const char* topic, const HelpServices& services) {
    Viewer v;
    v.services = &services;
    v.page.rows = 1;
    v.page.cols = kPageCells;
    if (page_alloc(&v.page) != 0) {
        services.message_box(kTextOutOfMemory, "", kBoxOkKind);
        return;
    }
    AttrPair attrs[4];
    attr_of_row(kRowNormal, ' ', &attrs[0]);
    attr_of_row(kRowStyleA, ' ', &attrs[1]);
    attr_of_row(kRowStyleB, ' ', &attrs[2]);
    attr_of_row(kRowStyleC, ' ', &attrs[3]);
    // The engine expects 1 for colour, whereas ui_colour_index() is the index into AttrPair::cell,
    // where colour is element 0.
    HelpSetAttributes(attrs, ui_colour_index() == 0);

    v.title_format = res_text(res_header, kTextTitle);
    if (!v.title_format || dlg_load(res_header, kDlgHelp, &v.window) != 0) {
        page_free(&v.page);
        services.missing_resource();
        return;
    }
    // Serves every exit once the window is loaded, including the one where HelpOpen failed and
    // there may be no handle.
    auto close = [&] {
        if (v.help) HelpClose(&v.help);
        vp_destroy(v.window);
        page_free(&v.page);
    };
    if (HelpOpen(&v.help, services.file_name, services.find_file) != 0) {
        close();
        services.message_box(kTextNoHelpFile, "", kBoxOkKind);
        return;
    }
    const char* wanted = topic && *topic ? topic : kTopicContents;
    if (!GoToTopic(v, wanted)) {
        close();
        // Needs only v.services, so it can still run after the window, the page and the handle are
        // gone.
        ShowNotReady(v, wanted);
        return;
    }
    Rect client{};
    vp_get_rects(v.window, &client, nullptr, nullptr);
    const int cols = client.col2 - client.col1 + 1, rows = client.row2 - client.row1 + 1;
    Control line{};
    // Rows count from 0, so the line's own row equals the number of rows above it: a line in row
    // 18 leaves rows 0 to 17 for text. Without that control the whole client height is used.
    v.text_rows = ctl_get(v.window, kLineBelowText, &line) == 0 ? line.rect.row1 : rows;
    v.text_cols = std::min(cols, int{kPageCells});
    const SbData bar{rows - 2, 0, 1, -1};
    // Column cols is one past the last client column, which puts the bar on the right frame.
    if (sb_create(v.window, Point{cols, 0}, &bar, nullptr, SB_VERTICAL_ID, 1) != 0) {
        Bell();
        close();
        return;
    }
    dlg_set_modal(v.window, DLG_MODAL_MODE);
    dlg_run(&v, v.window, ViewerCallback);
    close();
}
