// The report windows: four slots, each with its report, its modeless window (dialog 2024), the
// first visible line and the cursor line; the "Fenster" menu's placements.
//
// A window draws only the lines it shows, each from the report model when it is drawn, so a
// page step costs the same whatever the report's length. The push buttons stay on the window's
// last row when it is resized; the lines take the rows above it, at most 19.
#include "ui/res_ids.h"
#include "reports/print.h"
#include "reports/reports.h"

#include "dialogs/dialogs.h"
#include "records/messages.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <algorithm>
#include <vector>

namespace {


constexpr int kLinesMax = 19;
// Both minima count client cells without the frame. A client 3 rows high leaves exactly one report
// line, since Visible takes off 2.
constexpr int kMinWidth = 20;
constexpr int kMinHeight = 3;

// The slot's address is handed to the dialog as user data, and the callback gets the slot number
// back by subtracting g_slots, so a Slot must stay in that array while its window is open. top and
// cursor are indexes into report.lines, not window rows.
struct Slot {
    bool used = false;
    int idx = -1;
    Report report;
    int top = 0;
    int cursor = 0;
};

Slot g_slots[kReportSlots];
ReportWindowsChangedFn g_changed = nullptr;
int (*g_menu_to)(Event* ev) = nullptr;

// Passes on the count as it stands now, so callers set or clear used before calling it.
void Changed() {
    if (g_changed) g_changed(ReportWindowCount());
}

// Gives -1 for a window that is not a report's. The used test matters because a free slot has idx
// -1 and would otherwise match a search for -1.
int SlotOfWindow(int idx) {
    for (int i = 0; i < kReportSlots; ++i)
        if (g_slots[i].used && g_slots[i].idx == idx) return i;
    return -1;
}

// The corners are inclusive, hence the + 1: columns 1 to 78 give a width of 78.
void ClientSize(int idx, int& width, int& height) {
    Rect c{};
    vp_get_rects(idx, &c, nullptr, nullptr);
    width = c.col2 - c.col1 + 1;
    height = c.row2 - c.row1 + 1;
}

// Two rows are held back: the button row and the one above it. A client 21 rows high shows 19
// lines, one of 10 rows shows 8. The result is at least 1, so callers can page and scroll by it.
int Visible(const Slot& s) {
    int w = 0, h = 0;
    ClientSize(s.idx, w, h);
    return std::clamp(h - 2, 1, kLinesMax);
}

// Signed on purpose: callers compute n - 1 and n - rows, which go below zero for an empty or short
// report and are then raised to 0.
int Count(const Slot& s) {
    return static_cast<int>(s.report.lines.size());
}

void DrawLines(Slot& s) {
    int width = 0, height = 0;
    ClientSize(s.idx, width, height);
    const int rows = Visible(s);
    const WindowLook& look = ui_look();
    const AttrPair normal = look.dialog_cell;
    const AttrPair cursor = attr_pair_bytes(' ', 0x1F, 0x07);
    ui_hold();
    std::string text;
    for (int r = 0; r < rows; ++r) {
        const int line = s.top + r;
        text.clear();
        if (line < Count(s))
            text = ReportLineText(s.report, s.report.lines[static_cast<std::size_t>(line)]);
        // Fills the string up to the width that vp_put is told to draw; a longer text keeps its
        // length and the count limits it.
        if (static_cast<int>(text.size()) < width)
            text.append(static_cast<std::size_t>(width) - text.size(), ' ');
        vp_put(s.idx, Point{0, r}, text.c_str(), width, line == s.cursor ? &cursor : &normal);
    }
    ui_refresh();
    ui_release();
}

// Puts the push buttons on the window's last row.
void PlaceButtons(const Slot& s) {
    int width = 0, height = 0;
    ClientSize(s.idx, width, height);
    for (Control* c = ctl_first(s.idx); c; c = c->next) {
        if (c->kind != CTL_PUSH) continue;
        c->rect.row1 = c->rect.row2 = height - 1;
    }
}

// Clamps both positions first, then lets top follow the cursor. With 50 lines, cursor 18 and top
// 0, a window shrunk to 8 rows gets top 11, which puts the cursor on its last row. The inner max
// keeps the clamp's upper bound at 0 for an empty report.
void KeepInside(Slot& s) {
    const int n = Count(s);
    const int rows = Visible(s);
    s.cursor = std::clamp(s.cursor, 0, std::max(0, n - 1));
    s.top = std::clamp(s.top, 0, std::max(0, n - 1));
    if (s.cursor < s.top) s.top = s.cursor;
    if (s.cursor >= s.top + rows) s.top = s.cursor - rows + 1;
}

// Does nothing for a free slot, so it may be called twice. The slot is freed before vp_destroy: a
// message that reaches the callback meanwhile finds used false and is ignored. Changed comes last
// so that the count no longer includes this window.
void Close(int slot) {
    Slot& s = g_slots[slot];
    if (!s.used) return;
    const int idx = s.idx;
    s.used = false;
    s.idx = -1;
    s.report = Report{};
    s.top = s.cursor = 0;
    vp_destroy(idx);
    Changed();
}

// Makes the window active as a side effect, which is why the arranging functions restore the
// active one afterwards. Buttons and scroll position depend on the new size, so they are adjusted
// after vp_move; on failure they stay as they were.
bool Move(Slot& s, const Rect& r) {
    if (vp_activate(s.idx) < 0) return false;
    if (vp_move(s.idx, &r) != 0) return false;
    PlaceButtons(s);
    KeepInside(s);
    return true;
}

// The report window that the menu acts on: the active one, else the topmost.
int MenuSlot() {
    const int active = SlotOfWindow(vp_active());
    if (active >= 0) return active;
    int stack[VP_MAX];
    const int n = vp_stack(stack, VP_MAX);
    // Walks from the end of the list, where the topmost window stands, and passes over windows
    // that hold no report.
    for (int i = n - 1; i >= 0; --i)
        if (const int s = SlotOfWindow(stack[i]); s >= 0) return s;
    return -1;
}

// ---- the outline -----------------------------------------------------------------------

// Screen cells under the outline, kept while it shows.
struct Outline {
    Rect frame{}; // screen coordinates, frame lines included
    std::vector<std::pair<Point, uint16_t>> saved;
};

void ScreenCell(int col, int row, uint16_t* cell, bool write) {
    ScrArgs a{};
    a.scr_data = cell;
    a.scr_row1 = row;
    a.scr_col1 = col;
    a.scr_times = 1;
    desktop(SCR, write ? SCR_WRITE_CELLS : SCR_READ, &a);
}

// Does not flush, so that OutlineShow can take the old outline away and draw the new one in a
// single flush. A second call finds nothing saved and does nothing.
void OutlineHide(Outline& o) {
    for (auto& [p, cell] : o.saved)
        ScreenCell(p.col, p.row, &cell, true);
    o.saved.clear();
}

// The old outline has to go first; otherwise its own cells would be saved as screen content and
// put back later.
void OutlineShow(Outline& o, const Rect& frame) {
    OutlineHide(o);
    o.frame = frame;
    const uint16_t attr = 0x0F00;
    auto put = [&](int col, int row, uint8_t ch) {
        uint16_t old = 0;
        ScreenCell(col, row, &old, false);
        o.saved.push_back({Point{col, row}, old});
        uint16_t cell = static_cast<uint16_t>(attr | ch);
        ScreenCell(col, row, &cell, true);
    };
    for (int c = frame.col1; c <= frame.col2; ++c) {
        put(c, frame.row1, 0xC4);
        put(c, frame.row2, 0xC4);
    }
    // Starts below the top row and stops above the bottom one, because the corners are already
    // drawn. Saving a corner twice would record the outline's own character.
    for (int r = frame.row1 + 1; r < frame.row2; ++r) {
        put(frame.col1, r, 0xB3);
        put(frame.col2, r, 0xB3);
    }
    desktop(SCR, SCR_FLUSH, nullptr);
}

} // namespace

bool ReportSlotFree() {
    for (const Slot& s : g_slots)
        if (!s.used) return true;
    return false;
}

int ReportWindowCount() {
    int n = 0;
    for (const Slot& s : g_slots)
        n += s.used ? 1 : 0;
    return n;
}

int ReportWindowIndex(int slot) {
    if (slot < 0 || slot >= kReportSlots || !g_slots[slot].used) return -1;
    return g_slots[slot].idx;
}

// Also serves as the slot check for the functions below. The pointer leads into the slot itself:
// after Close it shows an empty report, and after the next open there a different one.
const Report* ReportOfSlot(int slot) {
    if (slot < 0 || slot >= kReportSlots || !g_slots[slot].used) return nullptr;
    return &g_slots[slot].report;
}

int ReportTopLine(int slot) {
    return ReportOfSlot(slot) ? g_slots[slot].top : 0;
}

int ReportCursorLine(int slot) {
    return ReportOfSlot(slot) ? g_slots[slot].cursor : 0;
}

void ReportWindowsOnChange(ReportWindowsChangedFn fn) {
    g_changed = fn;
}

void ReportWindowsMenuTo(int (*main_window_proc)(Event* ev)) {
    g_menu_to = main_window_proc;
}

// Returns 1 for a key it handles, even if nothing could move, and 0 for other keys or a free slot.
int ReportWindowKey(int slot, int key) {
    if (!ReportOfSlot(slot)) return 0;
    Slot& s = g_slots[slot];
    const int n = Count(s);
    const int rows = Visible(s);
    // A page step keeps one line of the previous page in view. With 100 lines and 19 rows the step
    // is 18 and last_top is 81.
    const int step = std::max(1, rows - 1);
    const int last_top = std::max(0, n - rows);
    switch (key) {
    case KEY_HOME:
        s.top = s.cursor = 0;
        break;
    case KEY_END:
        s.top = last_top;
        s.cursor = std::max(0, n - 1);
        break;
    case KEY_PGUP:
        s.top = std::max(0, s.top - step);
        s.cursor = std::max(0, s.cursor - step);
        break;
    // The cursor goes on after top has stopped: with 100 lines and 19 rows, top 75 and cursor 80
    // become 81 and 98.
    case KEY_PGDN:
        s.top = std::min(s.top + step, last_top);
        s.cursor = std::min(s.cursor + step, std::max(0, n - 1));
        break;
    case KEY_UP:
        if (s.cursor > 0) --s.cursor;
        if (s.cursor < s.top) s.top = s.cursor;
        break;
    case KEY_DOWN:
        if (s.cursor < n - 1) ++s.cursor;
        if (s.cursor >= s.top + rows) s.top = s.cursor - rows + 1;
        break;
    default:
        return 0;
    }
    DrawLines(s);
    return 1;
}

// Runs its own event loop and returns when the move or resize is taken or given up. Only the
// outline follows the input; the window itself changes once, at the end.
void ReportWindowTrack(int slot, bool resize, bool mouse) {
    if (!ReportOfSlot(slot)) return;
    Slot& s = g_slots[slot];
    Rect client{}, desk{};
    vp_get_rects(s.idx, &client, nullptr, &desk);
    const int off = ui_menu_enabled() ? 1 : 0; // desktop row 0 is screen row 1 under the bar
    Rect r = client;
    // Widens the client by one cell on each side for the frame and converts to screen rows. Under
    // a menu bar, client 1,1 to 38,10 gives the outline 0,1 to 39,12. r itself stays in desktop
    // coordinates.
    auto frame_of = [&](const Rect& c) {
        return Rect{c.col1 - 1, c.row1 - 1 + off, c.col2 + 1, c.row2 + 1 + off};
    };
    // Keeps the outline on the desktop and the window at a usable size.
    auto settle = [&](Rect c) {
        if (resize) {
            c.col1 = r.col1;
            c.row1 = r.row1;
            // The - 1 leaves a cell for the frame at the desktop's edge. With col1 at 10 the
            // smallest col2 is 29, a width of 20.
            c.col2 = std::clamp(c.col2, c.col1 + kMinWidth - 1, desk.col2 - 1);
            c.row2 = std::clamp(c.row2, c.row1 + kMinHeight - 1, desk.row2 - 1);
        } else {
            // These are corner distances, one less than the size, so adding them to the clamped
            // corner keeps the size unchanged.
            const int w = r.col2 - r.col1, h = r.row2 - r.row1;
            c.col1 = std::clamp(c.col1, desk.col1 + 1, desk.col2 - 1 - w);
            c.row1 = std::clamp(c.row1, desk.row1 + 1, desk.row2 - 1 - h);
            c.col2 = c.col1 + w;
            c.row2 = c.row1 + h;
        }
        return c;
    };
    Outline outline;
    OutlineShow(outline, frame_of(r));
    MouseState start{};
    if (mouse) mouse_query(&start);
    // Mouse offsets are applied to this starting rectangle, not to the last one, so a pointer that
    // overshoots the edge and comes back meets the outline where it left it.
    const Rect at_start = r;
    bool take = false;
    ui_capture(1);
    for (bool done = false; !done;) {
        Event e{};
        evt_get(&e, 1, 0);
        if (e[0] == EVT_KEY) {
            Rect c = r;
            const int key = e[2];
            const int dc = key == KEY_LEFT ? -1 : key == KEY_RIGHT ? 1 : 0;
            const int dr = key == KEY_UP ? -1 : key == KEY_DOWN ? 1 : 0;
            // Enter takes the rectangle; Esc leaves take false, so r is dropped. Both also work
            // during a mouse drag.
            if (key == KEY_ENTER) {
                take = true;
                done = true;
            } else if (key == KEY_ESC) {
                done = true;
            } else if (dc || dr) {
                // A move shifts both corners, a resize only the lower right one.
                if (!resize) {
                    c.col1 += dc;
                    c.row1 += dr;
                }
                c.col2 += dc;
                c.row2 += dr;
                r = settle(c);
                OutlineShow(outline, frame_of(r));
            }
        } else if (e[0] == EVT_MOUSE && mouse) {
            // Captured readings carry screen positions.
            const int dc = e[2] - start.col, dr = e[3] - start.row;
            Rect c = at_start;
            if (!resize) {
                c.col1 += dc;
                c.row1 += dr;
            }
            c.col2 += dc;
            c.row2 += dr;
            r = settle(c);
            OutlineShow(outline, frame_of(r));
            // Releasing the buttons ends the drag, after this last reading has been applied.
            if ((e[5] & (MB_LEFT | MB_MIDDLE | MB_RIGHT)) == 0) {
                take = true;
                done = true;
            }
        } else if (e[0] != EVT_MOUSE && e[0] != EVT_MOUSE_REPEAT && e[0] != EVT_IDLE) {
            // Idle events, and mouse readings during a key-driven move, are dropped; other events
            // go to their usual handlers while the loop runs.
            evt_dispatch(&e);
        }
    }
    ui_capture(0);
    // Must come before Move: the saved cells show the screen before the window changed, and
    // putting them back later would paint old content over it.
    OutlineHide(outline);
    desktop(SCR, SCR_FLUSH, nullptr);
    if (take) Move(s, r);
    DrawLines(s);
}

namespace {

// Answers DLG_STAY on every path; the window ends through Close, not through the return value.
int ReportWindowCallback(int message, Event* ev, void* user) {
    Slot* s = static_cast<Slot*>(user);
    const int slot = static_cast<int>(s - g_slots);
    if (!s->used) return DLG_STAY;
    switch (message) {
    case DLG_INIT:
        return DLG_STAY;
    case DLG_OK:
        btn_press_marked(s->idx, CTL_PUSH);
        return DLG_STAY;
    case DLG_CANCEL:
        Close(slot);
        return DLG_STAY;
    default:
        break;
    }
    if (!ev) return DLG_STAY;
    switch ((*ev)[0]) {
    case EVT_PAINT:
        DrawLines(*s);
        return DLG_STAY;
    case EVT_KEY:
        if ((*ev)[2] == KEY_F7 || (*ev)[2] == KEY_F8) {
            ReportWindowTrack(slot, (*ev)[2] == KEY_F8, false);
            return DLG_STAY;
        }
        ReportWindowKey(slot, (*ev)[2]);
        return DLG_STAY;
    case EVT_MOUSE: {
        // Field 5 holds edge bits here, whereas ReportWindowTrack reads mouse buttons from it.
        const int edges = (*ev)[5];
        if ((*ev)[4] != CLICK_PRESS || (*ev)[2] != -1) return DLG_STAY;
        // The lower right corner resizes and the top edge, corners included, moves; a press on
        // another edge does nothing.
        if ((edges & EDGE_RIGHT) && (edges & EDGE_BOTTOM))
            ReportWindowTrack(slot, true, true);
        else if (edges & EDGE_TOP)
            ReportWindowTrack(slot, false, true);
        return DLG_STAY;
    }
    case EVT_MENU:
    case EVT_MENU_HILITE:
        if (g_menu_to) {
            // The handler gets a copy, so what it changes in the event does not reach the dialog.
            Event e = *ev;
            g_menu_to(&e);
        }
        return DLG_STAY;
    case EVT_BUTTON:
        break;
    default:
        return DLG_STAY;
    }
    const int button = DialogPressedButton(ev);
    // The scroll buttons do what their keys do.
    static constexpr struct {
        int button, key;
    } kScrollButtons[] = {{kButtonFirst, KEY_HOME}, {kButtonLast, KEY_END},
                          {kButtonUp, KEY_UP},      {kButtonDown, KEY_DOWN},
                          {kButtonPageUp, KEY_PGUP}, {kButtonPageDown, KEY_PGDN}};
    for (const auto& b : kScrollButtons)
        if (b.button == button) {
            ReportWindowKey(slot, b.key);
            return DLG_STAY;
        }
    switch (button) {
    case kButtonPrint:
        DruckAusgabe(ReportText(s->report)); // the print sink: the lines as the window shows them
        break;
    case kButtonHelp:
        ShellHelp("AuswertEditor");
        break;
    case kButtonCancel:
        Close(slot);
        break;
    default:
        break;
    }
    return DLG_STAY;
}

} // namespace

// Takes the first free slot and returns its number, or -1 after a message when all are in use. The
// report is moved from only after the dialog has loaded, so on -1 the caller still owns it.
int ReportWindowOpen(Report&& report) {
    int slot = -1;
    for (int i = 0; i < kReportSlots && slot < 0; ++i)
        if (!g_slots[i].used) slot = i;
    if (slot < 0) {
        MessageBox(kTextTooManyWindows, "", kBoxOk);
        return -1;
    }
    int idx = -1;
    if (dlg_load(res_header, kDlgAuswertEditor, &idx) != 0) ExitMissingResource();
    Slot& s = g_slots[slot];
    // The slot is filled before dlg_run, because the callback ignores messages for an unused slot
    // and draws from its report.
    s.used = true;
    s.idx = idx;
    s.report = std::move(report);
    s.top = s.cursor = 0;
    vp_set_title(idx, s.report.title.c_str(), 0);
    dlg_set_modal(idx, DLG_MODELESS);
    dlg_run(&s, idx, ReportWindowCallback);
    Changed();
    return slot;
}

void ReportWindowsArrange() {
    // Client rectangles by slot number, spaced so that the frames meet without overlapping: the
    // left ones end at column 39, the right ones begin at 40. A free slot leaves its quarter
    // empty.
    static const Rect kQuarters[kReportSlots] = {
        {1, 1, 38, 10}, {41, 1, 78, 10}, {1, 13, 38, 21}, {41, 13, 78, 21}};
    const int active = vp_active();
    for (int i = 0; i < kReportSlots; ++i)
        if (g_slots[i].used) Move(g_slots[i], kQuarters[i]);
    // Each Move activated its window, so the earlier active one is made active again if it is a
    // report window.
    if (SlotOfWindow(active) >= 0) vp_activate(active);
}

void ReportWindowsCascade() {
    const int active = vp_active();
    for (int i = 0; i < kReportSlots; ++i) {
        const int n = i + 1;
        // Each slot lies one cell further right and down at the same size, 75 by 18; the fourth
        // spans 4,4 to 78,21.
        if (g_slots[i].used) Move(g_slots[i], Rect{n, n, 74 + n, 17 + n});
    }
    if (SlotOfWindow(active) >= 0) vp_activate(active);
}

void ReportWindowFullSize() {
    const int slot = MenuSlot();
    if (slot >= 0) Move(g_slots[slot], Rect{1, 1, 78, 21});
}

void ReportWindowCloseActive() {
    const int slot = MenuSlot();
    if (slot >= 0) Close(slot);
}

// Clears the records alone: no window is destroyed and the change callback does not run, unlike
// ReportWindowsCloseAll.
void ReportWindowsReset() {
    for (Slot& s : g_slots)
        s = Slot{};
}

// Free slots are passed over by Close, and the change callback runs once for each window closed.
void ReportWindowsCloseAll() {
    for (int i = 0; i < kReportSlots; ++i)
        Close(i);
}
