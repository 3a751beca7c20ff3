// The control kinds of the toolkit: input fields (prm_), push buttons, radio buttons and check
// boxes (btn_), static texts, lines and boxes (sto_), string lists (strl_), scroll bars (sb_), list
// boxes (lb_) and the multi-line editor (ed_).
//
// Every creator takes a template that it copies: texts are duplicated, so the caller's template
// may go away after the call. Positions are client-relative. Results: 0 or a non-negative value
// for success, -1 for failure. ui_register_controls() (ui/ui.h) registers every kind here.
#pragma once

#include "ui/ui.h"

#include <cstddef>
#include <string>

// ---------------------------------------------------------------------------------------------
// String lists: a doubly linked list of owned texts, addressed by its first element.
//
// A list keeps, beside its lines, what its readers ask for without walking it: its marked lines
// in list order, and per value `a` how many lines carry it and how many of those are marked.
// Lines are linked, unlinked and marked only through the strl_ functions below, which keep that
// bookkeeping right; the mark and the value therefore cannot be written directly.

struct StrListIndex; // a list's bookkeeping, shared by its nodes (ui/strlist.cpp)

struct StrNode {
    char* text;   // owned, NUL-terminated, never contains a line feed
    int reserved; // free for the list's user
    const int a;  // user values (selection lists: record number and type)
    int b;
    StrNode* prev = nullptr;
    StrNode* next = nullptr;

    StrNode(const StrNode&) = delete;
    StrNode& operator=(const StrNode&) = delete;

  private:
    friend struct StrListKeeper;
    StrNode(char* t, int value, int type) : text(t), reserved(0), a(value), b(type) {}
    int mark_ = 0;                 // selection / mark flag
    StrNode* mark_prev_ = nullptr; // the marked lines, in list order
    StrNode* mark_next_ = nullptr;
    StrListIndex* index_ = nullptr;
};

// Insert a copy of text (cut at its first line feed) before the element at pos of the list whose
// head *list is; pos -1 or past the end appends. -1 for a null text or without memory (the list is unchanged).
int strl_add(StrNode** list, int pos, const char* text, int a, int b);
// Delete the element at pos, or every element with pos -1 (from a node's next: every element
// after that node). -1 when pos names no element.
int strl_delete(StrNode** list, int pos);
StrNode* strl_nth(StrNode* list, int pos);
// The last element (null for an empty list); *count = number of elements - 1 (-1 when empty).
StrNode* strl_last(StrNode* list, int* count);
// Number of elements.
int strl_count(const StrNode* list);
// Replace an element's text (cut at a line feed). -1 without memory; the old text then stays.
int strl_set(StrNode* node, const char* text);
// Position of an element in its list, -1 when it is not there.
int strl_index(const StrNode* list, const StrNode* node);

// Marks (on != 0) or unmarks an element; -1 for a null node. Marking looks for the nearest
// marked neighbour in both directions at once, so marking lines front to back (or next to
// marked ones) costs a step each.
int strl_mark(StrNode* node, int on);
// 1 for a marked element, 0 for an unmarked one or null.
int strl_marked(const StrNode* node);
// Unmarks every element; visits only the marked ones.
void strl_unmark_all(StrNode* list);
// The first marked element of a list, and the marked element after a marked one; null at the
// end. Together they give the marked lines in list order.
StrNode* strl_first_marked(StrNode* list);
StrNode* strl_next_marked(const StrNode* node);
// Number of marked elements.
int strl_marked_count(const StrNode* list);
// Number of elements whose value `a` is value, and of those the marked ones.
int strl_value_count(const StrNode* list, int value);
int strl_value_marked(const StrNode* list, int value);

// ---------------------------------------------------------------------------------------------
// Input fields (prompters).

enum : int {
    ZERO = 1,
    UPPER = 2,
    LOWER = 4,
    SIGN = 8,
    REQ = 16,
    INSERT = 32,
    NOECHO = 64,
    FILLCHAR = 128,
};

// Field callback: call 1 before the field gets the focus (1003 or 1000: do not edit), call 2 per
// typed character (0 or 1001 handled, 1000 not consumed, 1003 refused, anything else: go on
// with *chp), call 4 on validation (1003 invalid). text is the field's buffer, pos the cursor.
using PrmCallback = int (*)(int call, int window, int id, char* text, int pos, int ch, int* chp);

enum : int { PRM_CALL_FOCUS = 1, PRM_CALL_CHAR = 2, PRM_CALL_VALIDATE = 4 };

// Prompter notification flags (event type 9, word 3).
enum : int {
    PRM_NOTE_VALID = 1,
    PRM_NOTE_REFUSED = 2,
    PRM_NOTE_BOUNDS = 4,
    PRM_NOTE_CHAR = 8,
    PRM_NOTE_REQUIRED = 16,
};

struct PrmTemplate {
    const char* title; // label, null or "" for none
    const char* mask;  // required; its length is the value's length
    const char* high;  // upper bound as text, null or "" = none
    const char* low;   // lower bound
    char* buffer;      // caller's buffer of at least mask length + 1, or null: the prompter's own
    PrmCallback callback; // null: none
    int options;          // ZERO ... FILLCHAR
    int window;           // visible width, 0 = whole mask; larger values are cut to the mask
    int hot_pos;          // index in the title, -1 none
    int hot_keys[3];      // key codes, 0 = none
};

// Colour slots of a prompter.
enum : int {
    PRM_C_TITLE = 0,
    PRM_C_TEXT = 1,
    PRM_C_HOT = 2,
    PRM_C_LBRACKET = 3, // "["
    PRM_C_RBRACKET = 4, // "]"
    PRM_C_LMORE = 5,    // "<"
    PRM_C_RMORE = 6,    // ">"
    PRM_C_DISABLED = 7,
};

// Module-wide prompter settings (change before use).
struct PrmConfig {
    char decimal_point;    // '.'
    char echo;             // '#' for NOECHO
    unsigned char fill;    // 250 for FILLCHAR
    int hot_highlight;     // 1
    int first_key_clears;  // 1
    int callback_calls;    // PRM_CALL_* bits enabled: all three
    KeyTriple left, right; // LEFT; RIGHT
    KeyTriple home, end;   // HOME, Ctrl+A; END, Ctrl+E
    KeyTriple del_left;    // BS
    KeyTriple del;         // DEL
    KeyTriple ins;         // INS
};
PrmConfig& prm_config();

int prm_create(int index, Point at, const PrmTemplate* t, const AttrPair* colours, int id,
               int visible);
// Copy the text without trailing blanks into buf (at least mask length + 1). -1 for no prompter.
int prm_get(int index, int id, char* buf);
// The prompter's text buffer (mask length + 1 bytes), null for no prompter.
char* prm_text(int index, int id);
// 0, or -1 (nothing changed) when text is longer than the mask. Redraws in the active window.
int prm_set(int index, int id, const char* text);
// 1002 valid, 1003 not; the window gets the type-9 notification.
int prm_validate(int index, int id);
// 1 when keys changed the text since the last prm_set (or since creation), else 0; -1 for no
// prompter. Readers use it to keep a stored value the user only tabbed through.
int prm_edited(int index, int id);

// ---------------------------------------------------------------------------------------------
// Buttons (kinds CTL_PUSH, CTL_RADIO, CTL_CHECK).

struct BtnTemplate {
    const char* text;
    int state; // BTN_CHECKED, BTN_DEFAULT (BTN_PUSHED is ignored)
    int hot_pos;
    int hot_keys[3];
};

enum : int {
    BTN_C_TEXT = 0,
    BTN_C_HOT = 1,
    BTN_C_MARK = 2, // mark (radio, check box) or pushed-in text (push button)
    BTN_C_LBRACKET = 3,
    BTN_C_RBRACKET = 4,
    BTN_C_DISABLED = 5,
};

// Look and keys shared by the three kinds.
struct BtnConfig {
    int press_key;     // SPACE
    int hot_highlight; // 1
    int pushed_ms;     // 250: how long a key press shows the pushed-in look
};
BtnConfig& btn_config();

int btn_create(int index, Point at, const BtnTemplate* t, const AttrPair* colours, int kind, int id,
               int group, int visible);
// 1 checked, 0 not, -1 when the control is not a button.
int btn_get(int index, int id);
// value != 0 checks (value & BTN_DEFAULT also sets the default flag), 0 unchecks; sends the
// button event with flags 2 or 4.
int btn_set(int index, int id, int value);
int btn_set_default(int index, int id, int on);
// Send "pressed" for the first button of the kind whose checked flag is set; -1 if none.
int btn_press_marked(int index, int kind);
// Replace a button's text (redrawn in the active window). -1 when it no longer fits.
int btn_set_text(int index, int id, const char* text);

// ---------------------------------------------------------------------------------------------
// Static objects (kind CTL_STATIC).

// Line styles: vertical 16 single / 32 double plus horizontal 1 single / 2 double; 0 none.
enum : int { LINE_H_SINGLE = 1, LINE_H_DOUBLE = 2, LINE_V_SINGLE = 16, LINE_V_DOUBLE = 32 };

struct StoTemplate {
    const char* text; // null: none
    int line_style;
    int height; // negative: to the bottom edge of the client area
    int width;  // negative: to the right edge
};

enum : int { STO_C_TEXT = 0, STO_C_LINES = 1, STO_C_DISABLED = 2 };

int sto_create(int index, Point at, const StoTemplate* t, const AttrPair* colours, int id,
               int visible);
// Replace the text of a static object (cut to its width; redrawn in the active window).
int sto_set_text(int index, int id, const char* text);

// ---------------------------------------------------------------------------------------------
// Scroll bars (kind CTL_SCROLLBAR; data SbData of ui/ui.h).

enum : int { SB_C_ARROWS = 0, SB_C_TRACK = 1, SB_C_THUMB = 2 };

// The bar spans length + 2 cells from at (down when vertical, right otherwise). tmpl gives length,
// position, direction and owner id (-1: the window).
int sb_create(int index, Point at, const SbData* tmpl, const AttrPair* colours, int id,
              int visible);
// set 0: the thumb position; set 1: move the thumb to pos (refused at or beyond the length) and
// redraw. *length (when not null) receives the track length.
int sb_pos(int index, int id, int set, int pos, int* length);
// Thumb position for element idx of count, and back. Proportional, with the first element at
// position 0 and the last at length - 1.
int sb_map(int index, int id, int count, int idx);
int sb_unmap(int index, int id, int count, int pos);
// The same mapping without a control.
int sb_map_len(int length, int count, int idx);
int sb_unmap_len(int length, int count, int pos);
// Change the track length (thumb clamped) and move/redraw the bar; for owners that resize.
int sb_set_length(int index, int id, int length);

// ---------------------------------------------------------------------------------------------
// List boxes (kind CTL_LISTBOX).

struct LbTemplate {
    const char* title; // null or "" for none
    StrNode* list;     // shown, never owned or freed by the list box
    Rect area;         // list area, client-relative
    int current;
    int line_style; // frame; 0 none
    int hot_pos;
    int scroll;   // 1: with scroll bar (needs more than two rows)
    int multiple; // 1: multiple selection
    int top;
    int last_click;
    int hot_keys[3];
};

// The list box's record (Control::data). The application may set list (then ctl_draw) and read
// current; the list box keeps current and top inside the list when it draws.
struct LbData {
    char* title; // owned copy or null
    StrNode* list;
    Rect area;
    int current;
    int line_style;
    int hot_pos;
    int sb_id; // id of its scroll bar, 0 when it has none
    int multiple;
    int top;
    int last_click;
    int hot_keys[3];
};

enum : int {
    LB_C_TITLE = 0,
    LB_C_FRAME = 1,
    LB_C_EMPTY = 2,
    LB_C_ITEM = 3,
    LB_C_MARKED = 4,
    LB_C_CURSOR = 5,
    LB_C_MARKCHAR = 6, // the character of this pair is the mark shown in multiple lists
    LB_C_HOT = 7,
    LB_C_DISABLED = 8,
};

// List event flags (type 8, word 5).
enum : int { LB_NOTE_MARK = 1, LB_NOTE_MOVED = 2, LB_NOTE_DCLICK = 4 };

struct LbKeys {
    KeyTriple home, end, up, down, page_up, page_down, mark;
};
LbKeys& lb_keys();

int lb_create(int index, const LbTemplate* t, const AttrPair* colours, const AttrPair* sb_colours,
              int id, int visible);
// Single selection: clear every mark; mark element n and make it current. No redraw.
int lb_select(int index, int id, int n);
// Start with *n = -1; each call moves *n to the next marked element (0); at the end *n = -1, -1.
int lb_next_selected(int index, int id, int* n);
// Attach a list (current and top back to 0) and redraw.
int lb_set_list(int index, int id, StrNode* list);
// The current index, -1 for an empty list or no list box.
int lb_current(int index, int id);
// Makes line n (kept inside the list) current, the scroll bar's thumb following, and redraws.
// Marks stay as they are.
int lb_set_cursor(int index, int id, int n);
// Attaches a list whose head changed (lines added or taken away) keeping the current line and
// the top as far as the new list allows; no redraw.
int lb_replace_list(int index, int id, StrNode* list);

// ---------------------------------------------------------------------------------------------
// Editor (kind CTL_EDITOR).

enum : int { ED_LINE_MAX = 253, ED_LOAD_LINE = 512, ED_NAME_MAX = 255 };

struct EdState {
    int col;        // cursor display column within the view
    int row;        // cursor row within the view
    int top;        // first line shown
    int index;      // character index of the cursor in its line
    int lines;      // number of lines
    int last_click; // kind of the last mouse click
    int modified;
    char file[ED_NAME_MAX + 1];
};

struct EdTemplate {
    const char* title;
    const StrNode* lines; // copied; null: one empty line
    Rect area;            // text area, client-relative
    int maxlines;         // 0 = no limit
    int readonly;
    int dlgrule; // TAB and ENTER stay with the dialog
    int wordwrap;
    int line_style;
    int hot_pos;
    int vscroll; // 1: vertical scroll bar
    int hscroll; // always off
    int hot_keys[3];
};

enum : int { ED_C_TITLE = 0, ED_C_FRAME = 1, ED_C_TEXT = 2, ED_C_HOT = 3, ED_C_DISABLED = 4 };

struct EdKeys {
    KeyTriple up, down, left, right, page_up, page_down;
    KeyTriple text_start, text_end, line_start, line_end; // HOME, END, Ctrl+HOME, Ctrl+END
    KeyTriple del, del_left, split, kill_line, open_line; // DEL, BS, ENTER, ^D ^K, ^O
    int tab_width;                                        // 4
};
EdKeys& ed_keys();

// With a file name the file is loaded (a failed load leaves one empty line; creation succeeds).
int ed_create(int index, const EdTemplate* t, const char* file, const AttrPair* colours,
              const AttrPair* sb_colours, int id, int visible);
// Lines up to 512 characters; "$VAR:file" tries file, then each directory of $VAR (';' or ':'
// separated). On failure the editor holds one empty line and -1 is returned.
int ed_load(int index, int id, const char* file);
// Write every line followed by a line feed (null: the stored name). The old file stays intact
// when writing fails. Clears the modified flag.
int ed_save(int index, int id, const char* file);
int ed_line_count(int index, int id);
StrNode* ed_lines(int index, int id);
int ed_modified(int index, int id);
// Copy the stored file name (at least size bytes; 256 holds any stored name).
int ed_file_name(int index, int id, char* buf, std::size_t size = ED_NAME_MAX + 1);
int ed_set_view(int index, int id, int top, int line, int column);
int ed_get_view(int index, int id, int* top, int* line, int* column);
// The whole text with a line feed between lines, and back (a text sets the modified flag off).
std::string ed_text(int index, int id);
int ed_set_text(int index, int id, const char* text);
// Read-only on or off.
int ed_set_readonly(int index, int id, int on);
// Line limit (0 = none); lines already held beyond it stay, no new ones can be added.
int ed_set_maxlines(int index, int id, int maxlines);

// ---------------------------------------------------------------------------------------------
// Helpers shared by the control kinds (not for the application).

namespace ctlx {

inline int lower_key(int k) {
    return (k >= 'A' && k <= 'Z') ? k + 32 : k;
}
// A hot key matches when the key, with A-Z in lower case, equals one of the three.
inline int hot_match(const int keys[3], int key) {
    if (key <= 0) return 0;
    int k = lower_key(key);
    for (int i = 0; i < 3; i++)
        if (keys[i] != 0 && keys[i] == k) return 1;
    return 0;
}
inline void lower_keys(int out[3], const int in[3]) {
    for (int i = 0; i < 3; i++)
        out[i] = lower_key(in[i]);
}
inline bool inside(const Rect& r, int col, int row) {
    return col >= r.col1 && col <= r.col2 && row >= r.row1 && row <= r.row2;
}
inline bool is_mouse(const Event* ev) {
    return ev && (ev->v[0] == EVT_MOUSE || ev->v[0] == EVT_MOUSE_REPEAT);
}
inline bool is_key(const Event* ev) {
    return ev && ev->v[0] == EVT_KEY;
}
// A copy of a text (new[]), null for null or without memory.
char* dup(const char* s);
// Client width and height of a window; 0 when it does not exist.
int client_size(int index, int* width, int* height);
// Send a control notification asking for the focus.
void ask_focus(int index, const Control* c);
// Title with its hot character at p (client-relative), cut to max columns.
void draw_title(int index, Point p, const char* title, int hot_pos, int max, const AttrPair* text,
                const AttrPair* hot, int highlight);
// Frame around r (the frame lies on r itself) in the given line style.
void draw_frame(int index, const Rect& r, int line_style, const AttrPair* attr);
// Cursor shape through the desktop (CURSOR_NORMAL, CURSOR_BLOCK, CURSOR_HIDDEN).
void cursor_shape(int kind);
// Whether c is the focused control of an active (or held) window.
int has_focus(int index, const Control* c);
// Still the same control after an event went out (the callback may have destroyed it).
inline bool alive(int index, const Control* c, int id) {
    return ctl_find(index, id) == c;
}
// Display width of text[0..n) with tab stops every tab columns.
int display_width(const char* text, int n, int tab);
// Registration of each kind.
void register_buttons();
void register_prompter();
void register_static();
void register_scrollbar();
void register_listbox();
void register_editor();

} // namespace ctlx
