// Shared state of the window manager, the event queue, the control list and the dialog manager.
// Not for use outside ui/window*.cpp, ui/event*.cpp, ui/control.cpp and ui/dialog*.cpp (and their
// tests).
#pragma once

#include "ui/ui.h"

#include <memory>
#include <string>
#include <vector>

struct Window {
    Point cursor{0, 0}; // relative to the text area
    Rect client{};      // screen coordinates
    Rect text{};        // screen coordinates, inside client
    uint16_t cell = 0x0720;
    int flags = 0;
    std::string title; // only with BORDER
    WindowProc proc = nullptr;
    DlgCallback callback = dlg_default_callback;
    int vsb = 0; // 1 when the window owns the frame bar of that id
    int hsb = 0;
    Control* first = nullptr;
    Control* focus = nullptr;
    Control* last_focus = nullptr;
    Control* last = nullptr;
    void* user = nullptr;
};

struct Manager {
    int open = 0;
    DeskRecord desk{};
    int colour_index = 0;
    Rect desk_rect{}; // screen coordinates
    int background = -1;
    int active = -1;
    int hold = 0;
    int pending = 0;
    std::vector<int> stack; // bottom first
    std::unique_ptr<Window> slot[VP_MAX];
    std::vector<uint8_t> mask;
    std::vector<uint16_t> row_buf;
    char line[UI_LINE_BUF];
    int menu_enabled = 1;
    MenuHooks menu{};
    int capture = 0;
    char clock_text[6] = {0};
    long cells_written = 0;
};

Manager& ui_mgr();
Window* vp_rec(int index);
inline int vp_width(const Rect& r) {
    return r.col2 - r.col1 + 1;
}
inline int vp_height(const Rect& r) {
    return r.row2 - r.row1 + 1;
}
// The window the input goes to: the active one, or the background window before any activation.
int vp_input_window();
// Position in the stacking list or -1.
int vp_stack_pos(int index);
// Window rectangle with its frame (screen coordinates).
Rect vp_outer(const Window& w);
// Manager work on an event before its procedure sees it (paint, activation).
void vp_preprocess(Event* ev);

// Event queue internals.
void evt_reset();
// Take the next queued event (pre-processed) without polling input: 1 taken, 0 queue empty.
int evt_next_queued(Event* ev);
// Drop every queued event of a window (it is being destroyed).
void evt_purge(int index);

// Frees every control of a window (each gets CTL_MSG_DESTROY).
void ctl_destroy_all(int index);
// Control state word through CTL_MSG_STATE; -1 when the kind keeps none.
int ctl_state(int index, Control* c);
void ctl_set_state(int index, Control* c, int state);

// Clock text of a time ("HH:MM" 24-hour, "hh:MM" with a leading blank for 12-hour).
void ui_clock_format(int hours, int minutes, int h24, char out[6]);
