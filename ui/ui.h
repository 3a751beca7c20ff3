// The toolkit above the desktop: windows (vp_), cell pages (page_), start, hold and refresh (ui_),
// events (evt_), the control list and the control procedure table (ctl_) and dialogs (dlg_).
//
// Coordinates. Point {col, row}; Rect {col1, row1, col2, row2}, inclusive. Callers pass window
// rectangles in desktop coordinates (row 0 = first row below the menu bar); the manager keeps them
// in screen coordinates. Drawing calls take client-relative positions, except vp_write and
// vp_cursor, which are relative to the text area. Control rectangles are client-relative.
//
// Texts are code page 850 bytes, NUL-terminated. The toolkit copies every text it is given.
// Results: 0 or a non-negative index for success, -1 for failure, unless a function says otherwise.
//
// How a control kind plugs in
// ---------------------------
// 1. Pick the kind number (CTL_PUSH ... CTL_EDITOR below, or a free slot below CTL_KINDS).
// 2. Write the kind's control procedure, a CtlProc. It receives the messages CTL_MSG_* with the
//    arguments listed there and keeps its private record in Control::data.
// 3. Register it with ctl_register(kind, proc, default colours). Registration is idempotent, so the
//    kind's creator (btn_create, prm_create, ...) calls its registration on entry, and
//    ui_register_controls() (defined by the controls layer) registers every kind at once; the
//    application calls that right after ui_open so that window scroll bars (kind CTL_SCROLLBAR)
//    exist before the first vp_create with HSCROLL/VSCROLL. No static initialisers: an object file
//    in a static library that nothing references is dropped by the linker.
// 4. The creator builds its data record, then calls ctl_add(), which checks the id, copies the
// colours
//    (the given ten pairs, else the kind's registered defaults), and links the control at the tail
//    of the window's list. On failure ctl_add returns null and the creator frees its data itself.
//    After a successful ctl_add the control owns the data: message CTL_MSG_DESTROY frees it.
// 5. To draw, a procedure uses the vp_put* calls (client-relative, clipped, covered windows
// filtered
//    through the visibility mask). It draws only when asked (CTL_MSG_DRAW) or after its own input.
//    To tell the dialog something it sends events to the window with evt_send (control notification
//    type 6 with flags CTL_NOTE_ASK_FOCUS for a hot key, button events type 7, ...).
#pragma once

#include "ui/desktop.h"

#include <cstdint>

struct Point {
    int col;
    int row;
};
struct Rect {
    int col1;
    int row1;
    int col2;
    int row2;
};

// Two 16-bit cells (character low byte, attribute high byte): [0] colour screens, [1] monochrome.
struct AttrPair {
    uint16_t cell[2];
};

// colour = ch | fg<<8 | bg<<12 | bright 0x0800 | blink 0x8000; mono = mono_cell | ch.
AttrPair attr_pair(int ch, int fg, int bg, int bright, int blink, uint16_t mono_cell);
// A pair from two attribute bytes and a character.
AttrPair attr_pair_bytes(int ch, int colour_attr, int mono_attr);

// ---------------------------------------------------------------------------------------------
// Window flags, limits, look.

enum : int {
    BORDER = 0x001,
    MOUSE_MOVES = 0x002, // report plain mouse moves
    EXPLODE = 0x004,
    HSCROLL = 0x008,
    VSCROLL = 0x010,
    SHADOW = 0x020,
    VP_OPEN = 0x040,
    VP_DIALOG = 0x080,
    VP_MODAL = 0x100,
    VP_BACKGROUND = 0x200,
};

enum : int {
    VP_MAX = 128,        // window slots
    COLOUR_ROWS = 25,    // colour table size; a row index above 24 is taken as 0
    UI_LINE_BUF = 134,   // scratch line buffer
    SB_VERTICAL_ID = -2, // a window's own scroll bars
    SB_HORIZONTAL_ID = -3,
};

// vp_show modes
enum : int { SHOW_NO_EXPLODE = 100, SHOW_EXPLODE = 101, SHOW_KEEP = 102 };

// vp_frame style bits; 0x44 draws the outline with the caller's two cells and no corners.
enum : int { FRAME_SINGLE_H = 0x01, FRAME_SINGLE_V = 0x10, FRAME_CELLS = 0x44 };

// Look of windows and dialogs; ui_look() returns the live settings (change them before drawing).
struct WindowLook {
    AttrPair background;  // background window cell: 178, 0x70 / 0x07
    AttrPair window_cell; // ordinary window background: blank 0x70 / 0x70
    AttrPair dialog_cell; // dialog background: blank 0x70 / 0x70
    AttrPair frame_v[2];  // ordinary windows, [0] active ║ 0x7E/0x70, [1] inactive │ 0x78/0x07
    AttrPair frame_h[2];  //   ═ / ─ in the same attributes
    AttrPair title[2];    //   [0] active 0x71/0x70, [1] inactive 0x78/0x07
    AttrPair dlg_frame_v[2]; // the same four settings for dialogs
    AttrPair dlg_frame_h[2];
    AttrPair dlg_title[2];
    AttrPair shadow;        // attribute of shadow cells: 0x80 / 0x07 (character kept)
    AttrPair clock;         // the clock in the top line: 0x30 / 0x70
    int shadow_width;       // 2
    int transparent_shadow; // 1: shadow keeps the characters beneath it
    int clock_on;           // 1: clock in the top line (only with the menu bar)
    int clock_24h;          // 1: 24-hour clock, 0: 12-hour
};
WindowLook& ui_look();
// The 25 colour rows (mutable).
AttrPair* ui_colour_rows();
// The pair of a colour row with the given character in both cells.
void attr_of_row(int row, int ch, AttrPair* out);
// 0 colour, 1 monochrome; fixed at ui_open.
int ui_colour_index();

// Box-character corners for a (vertical, horizontal) line pair; 0 when the pair has none.
struct BoxCorners {
    uint8_t top_left, bottom_left, top_right, bottom_right;
};
int box_corners(int vertical_ch, int horizontal_ch, BoxCorners* out);

// ---------------------------------------------------------------------------------------------
// Events.

struct Event {
    int v[8]; // [0] type, [1] window index, [2..7] type-specific words
    int& operator[](int i) { return v[i]; }
    int operator[](int i) const { return v[i]; }
};

enum : int {
    EVT_PAINT = 0,    // [2] explode, [3..6] client-relative rect
    EVT_MOUSE = 1,    // [2] col, [3] row (client-relative; -1,-1 frame), [4] click, [5] buttons
    EVT_KEY = 2,      // [2] key code
    EVT_ACTIVATE = 3, // [2] 1 gained, 0 lost
    EVT_SCROLL = 4,   // [2] bar id, [3] -1 step/page else thumb, [4] length, [5] vertical,
                      // [6] direction 0 up 1 down 2 left 3 right, [7] 1 page 0 line
    EVT_CLOSE = 5,    // [2] modal flag, [3] CLOSE_* flags
    EVT_CONTROL = 6,  // [2] kind, [3] id, [4] value (radio group), [5] CTL_NOTE_* flags
    EVT_BUTTON = 7,   // [2] kind, [3] id, [4] group, [5] BTN_EV_* flags
    EVT_LIST = 8,     // [2] list box id, [4] current index, [5] flags 2 moved 1 mark 4 dclick
    EVT_PROMPTER = 9, // [2] id, [3] flags 1 valid 2 refused 4 bounds 8 char ([4]) 16 required
    EVT_MENU = 10,    // [2] bar id, [3] item id, [4] checked
    EVT_CREATED = 11,
    EVT_DESTROYED = 12,
    EVT_MENU_HILITE = 13, // [2] bar id, [3] item id or -1, [4] checked; -1,-1 menu closed
    EVT_HIDDEN = 14,
    EVT_MOUSE_REPEAT = 15,
    EVT_IDLE = 9999,
};

// Mouse event words
enum : int { CLICK_NONE = 0, CLICK_PRESS = 1, CLICK_DOUBLE = 2 };
enum : int {
    MB_LEFT = 0x10,
    MB_MIDDLE = 0x20,
    MB_RIGHT = 0x40,
    EDGE_TOP = 1,
    EDGE_RIGHT = 2,
    EDGE_LEFT = 4,
    EDGE_BOTTOM = 8
};
// Close event flags
enum : int { CLOSE_OK = 1, CLOSE_CANCEL = 2, CLOSE_DONE = 4 };
// Control notification flags
enum : int { CTL_NOTE_LOST = 1, CTL_NOTE_ASK_FOCUS = 2, CTL_NOTE_GOT = 5 };
// Button event flags
enum : int { BTN_EV_PRESSED = 1, BTN_EV_CHECKED = 2, BTN_EV_UNCHECKED = 4 };

enum : int { EVT_QUEUE_SIZE = 192 };

// Take the next event: 1 taken, 0 idle (type 9999 for the background window). wait: sleep 50 ms
// between empty polls until something comes. flush: discard everything queued first.
int evt_get(Event* ev, int wait, int flush);
// Hand the event to its window's procedure; -1 if the window has none or no longer exists.
int evt_dispatch(Event* ev);
// Set ev's window; with a procedure pre-process and call it now (its result), else queue it (1).
int evt_send(int index, Event* ev);
// Set ev's window and append it to the queue: 0, or -1 when the queue is full (the newest event
// is dropped and counted; queued events are never overwritten).
int evt_post(int index, Event* ev);
// Events dropped because the queue was full, since ui_open.
long evt_dropped();
// Events waiting in the queue.
int evt_pending();

struct MouseState {
    int col;
    int row;
    int pressed; // 1 when any button is down
    int buttons; // MB_* flags
};
// 1 when the desktop has a mouse (state filled), else 0.
int mouse_query(MouseState* out);

// Capture: while on (a menu is open, a scroll bar is being dragged) every raw key or mouse reading
// is queued for the background window with screen coordinates (mouse [2] col, [3] row in screen
// rows), where the tracking code takes it from evt_get. Nested use is counted.
void ui_capture(int on);
// Sounds the console's bell (invalid input in a field). Nothing when the console has none.
void ui_bell();
int ui_captured();
// Route a key as if it had just been read (menu bar, controls, the active window's queue). A
// tracking loop that a key ends hands the key on with it once capture is off.
void ui_input_key(int key);

// ---------------------------------------------------------------------------------------------
// Key triples and the configurable keys.

struct KeyTriple {
    int k[3]; // 0 = none
};
int key_matches(const KeyTriple& t, int key);

struct UiKeys {
    KeyTriple next_field;  // TAB, Ctrl+N
    KeyTriple prev_field;  // Shift+TAB, Ctrl+P
    KeyTriple radio_prev;  // UP, Ctrl+P
    KeyTriple radio_next;  // DOWN, Ctrl+N
    KeyTriple finish;      // ENTER
    KeyTriple cancel;      // ESC
    KeyTriple menu;        // F10
    KeyTriple next_window; // Ctrl+Z (26)
};
UiKeys& ui_keys();

// ---------------------------------------------------------------------------------------------
// Procedures.

struct Control;
// Window procedure: receives every event of its window (ev[1] is the window index).
using WindowProc = int (*)(Event* ev);
// Dialog callback: message 1000 activated, 1001 other event, 1002 ENTER, 1005 ESC; answers
// DLG_OK (1002), DLG_CANCEL (1005), DLG_STAY (1003), DLG_REFUSED (1004, treated as 1003).
using DlgCallback = int (*)(int message, Event* ev, void* user);

enum : int {
    DLG_INIT = 1000,
    DLG_EVENT = 1001,
    DLG_OK = 1002,
    DLG_STAY = 1003,
    DLG_REFUSED = 1004,
    DLG_CANCEL = 1005,
};

// Default handling for window procedures: paint clears the client area with the window's cell and
// draws its controls; everything else is ignored. Returns 1.
int vp_default_proc(Event* ev);
// The callback installed at creation: 1002 for a close request (1002 or 1005), else 1003.
int dlg_default_callback(int message, Event* ev, void* user);
// The dialog procedure (dlg_run installs it; dlg_load creates dialog windows with it). Events that
// reach it while the window's dialog flag is off (while it closes) are answered 1003 unseen.
int dlg_proc(Event* ev);

// ---------------------------------------------------------------------------------------------
// Start, end, hold and refresh.

// Menu bar hooks, filled in by the menu bar. Each may be null.
struct MenuHooks {
    // A key while the active window is not modal: 1 when the bar took it (F10, a bar hot key).
    int (*key)(int key);
    // A press on screen row 0 outside the active window: 1 when a menu opened.
    int (*press)(int col, int row);
    // Redraw the bar (after the top line was overdrawn).
    void (*draw)();
};
void ui_set_menu_hooks(const MenuHooks* hooks);
// Whether row 0 belongs to the menu bar (default 1). Set before ui_open; fixes the desktop rect.
void ui_set_menu_enabled(int on);
int ui_menu_enabled();
// Columns the menu bar may use (80, less 5 for the clock when it is on).
int ui_menu_width();

// Open the desktop with the desk record (null: 25 lines, mouse, double-click 500 ms) and create the
// background window; its paint waits in the queue, so the first events taken draw it. Out of
// memory: "formation: out of memory\n" on stderr, exit code 2. Returns 0, or -1 when the manager is
// already open.
int ui_open(const DeskRecord* desk);
// Destroy every window but the background window, close the desktop.
void ui_close();
int ui_is_open();

void ui_hold();
void ui_release(); // never below 0
int ui_held();     // current hold count
// Flush now when nothing is held, else remember that a refresh is due.
void ui_refresh();
// Redraw the clock if its text changed (the event loop calls it); 1 when drawn.
int ui_clock_tick();
// How long the event loop may sleep without input: until the bar's clock shows the next minute,
// or an hour when no clock is shown.
int ui_idle_wait_ms();
// Cells the toolkit has written into the desktop's cell buffer since ui_open (a cost measure).
long ui_cells_written();

// ---------------------------------------------------------------------------------------------
// Windows.

// rect in desktop coordinates; col2/row2 = -1 extend to the desktop edge. cells may be null.
int vp_create(const Rect* rect, int flags, const char* title, const AttrPair* cells,
              WindowProc proc);
// Also drops every event still queued for the window, so none reaches a later window in its slot.
int vp_destroy(int index);
int vp_set_title(int index, const char* title, int redraw);
int vp_activate(int index);
int vp_show(int index, int mode);
int vp_hide(int index);
int vp_move(int index, const Rect* rect);
// client and desk in desktop coordinates, text relative to the client area; each may be null.
int vp_get_rects(int index, Rect* client, Rect* text, Rect* desk);
// set 0: text area out (client-relative); set 1: make rect the text area.
int vp_set_text_area(int index, Rect* rect, int set);
int vp_set_user(int index, void* user);
void* vp_get_user(int index);
int vp_set_proc(int index, WindowProc proc);
int vp_set_callback(int index, DlgCallback cb);
DlgCallback vp_get_callback(int index);
int vp_get_flags(int index); // -1 for an empty slot
int vp_set_flags(int index, int flags, int on);
int vp_exists(int index);
int vp_active();     // active window or -1
int vp_background(); // background window
int vp_is_active(int index);
// Stacking list, bottom first; returns the count and copies up to max indices.
int vp_stack(int* out, int max);
// Topmost open window under a screen point (frames included, shadows not), -1 for none.
int vp_at(int col, int row);
// The first open window of the list, bottom first, not a background window (Ctrl+Z): activates it.
int vp_next();

// Drawing. Only the cell buffer changes.
int vp_write(int index, Point at, const char* text, int colour_row);
int vp_fill(int index, const Rect* rect, const AttrPair* cell);
int vp_clear(int index);
int vp_frame(int index, const Rect* rect, int style, int colour_row, const AttrPair* vertical,
             const AttrPair* horizontal);
int vp_cursor(int index, Point at);
int vp_get_cursor(int index, Point* at);
int vp_default_paint(Event* ev);
// Client-relative output in an explicit attribute, cut at the window's frame (the frame line
// belongs to the window, so frame scroll bars can draw there): characters from text, attribute
// from the pair's element for the current colour index; len -1 = up to the NUL.
int vp_put(int index, Point at, const char* text, int len, const AttrPair* attr);
// One character repeated n times.
int vp_put_char(int index, Point at, int ch, int n, const AttrPair* attr);
// Ready-made cells.
int vp_put_cells(int index, Point at, const uint16_t* cells, int n);
// Move the screen cursor to a client-relative point of the active window (controls use it).
int vp_place_cursor(int index, Point at);

// Cell pages: the owner sets rows and cols, page_alloc allocates (all or nothing).
struct Page {
    int rows;
    int cols;
    uint16_t** row; // row pointers into cells
    uint16_t* cells;
    int tag; // PAGE_TAG while allocated
};
enum : int { PAGE_TAG = 12345 };
int page_alloc(Page* page);
int page_free(Page* page);
// Show the page part starting at origin (page col, page row) in rect (client-relative).
int page_show(int index, const Page* page, Point origin, const Rect* rect);

// ---------------------------------------------------------------------------------------------
// Controls.

enum : int {
    CTL_PUSH = 0,
    CTL_RADIO = 1,
    CTL_CHECK = 2,
    CTL_SCROLLBAR = 3,
    CTL_PROMPTER = 4,
    CTL_LISTBOX = 5,
    CTL_STATIC = 6,
    CTL_RADIO_GROUP = 11, // only in compiled control lists: a radio button that starts a group
    CTL_EDITOR = 12,
    CTL_KINDS = 36, // slots of the procedure table
    CTL_ID_LIMIT = 32001,
    CTL_COLOURS = 10,
};

struct Control {
    int kind;
    int id;
    int value; // kind-specific; radio buttons: the group number
    int visible;
    int disabled;
    Rect rect; // client-relative
    AttrPair colours[CTL_COLOURS];
    void* data; // the kind's record
    Control* prev;
    Control* next;
};

// Messages to a control procedure.
enum : int {
    CTL_MSG_DISABLE = 1,  // arg: new disabled state
    CTL_MSG_VISIBLE = 2,  // arg: new visible state
    CTL_MSG_FOCUS = 3,    // arg 1: focus offered (return 0 to refuse); 0: focus taken away
    CTL_MSG_DRAW = 4,     // draw yourself
    CTL_MSG_DESTROY = 5,  // free your data
    CTL_MSG_INPUT = 6,    // ev is a key or mouse event; return non-zero when consumed
    CTL_MSG_STATE = 7,    // buttons: arg -1 returns the state word (BTN_*); else arg is the new
                          // state word (no event, no redraw), returns the old one. Others: -1
    CTL_MSG_VALIDATE = 8, // prompters: validate (sends its notification); 1002 valid, 1003 not.
                          // Kinds without validation return 0, which counts as valid.
};
// Button state word
enum : int { BTN_CHECKED = 1, BTN_DEFAULT = 2, BTN_PUSHED = 4 };

using CtlProc = int (*)(int index, Control* c, Event* ev, int msg, int arg);

// Register (or re-register) a kind's procedure and its ten default colours (null: all zero).
int ctl_register(int kind, CtlProc proc, const AttrPair* defaults);
CtlProc ctl_proc(int kind);
const AttrPair* ctl_default_colours(int kind);
// Defined by the controls layer: registers every control kind it provides.
void ui_register_controls();
// Call the kind's procedure for c (0 when the kind has none).
int ctl_call(int index, Control* c, Event* ev, int msg, int arg);

// Link a new control at the tail of the window's list. Refused (null) for an empty slot, a kind
// without procedure, an id already in the window, or an id of 32001 and above (except a scroll bar
// whose id is an existing control's id + 32001). colours null: the kind's defaults.
Control* ctl_add(int index, int kind, int id, int value, const Rect& rect, const AttrPair* colours,
                 void* data, int visible);
Control* ctl_find(int index, int id);
Control* ctl_first(int index);
Control* ctl_focused(int index);
Control* ctl_last_focus(int index);
int ctl_get(int index, int id, Control* out);
int ctl_disable(int index, int id, int set, int disabled);
int ctl_show(int index, int id, int set, int visible);
int ctl_focus(int index, int id, int on);
int ctl_draw(int index, int id);
int ctl_destroy(int index, int id);
// Whether a control should draw now: its window is open and active, or drawing is held.
int ctl_may_draw(int index);
// Offer an input event to the window's controls (focused first, then the others visible, in list
// order); 1 when one consumed it.
int ctl_route_input(int index, Event* ev);

// Window scroll bars and the scroll bars of list boxes and editors keep this record as their data
// (allocated with new by their creator; deleted by the kind's CTL_MSG_DESTROY).
struct SbData {
    int length;   // track cells, arrows not counted
    int pos;      // thumb 0 .. length-1
    int vertical; // 1 vertical
    int owner;    // owning control id, -1 for the window frame
};

// ---------------------------------------------------------------------------------------------
// Dialogs.

enum : int { DLG_MODELESS = 0, DLG_MODAL_MODE = 256 };

int dlg_set_modal(int index, int mode);
int dlg_is_modal(int index);
// 0 OK, -1 cancel or error. arg, when not null, becomes the user pointer (vp_set_user).
int dlg_run(void* arg, int index, DlgCallback callback);
int dlg_check_fields(int index);
// F1 in a dialog: the hook (installed by the application; null: none) gets the dialog first and
// returns 1 when it took the key; otherwise the callback sees the key as any other.
void dlg_set_help_hook(int (*hook)(int index));
