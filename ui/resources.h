// The compiled resource tables: every dialog, control, menu and text of the program is a record
// looked up by numeric id.
//
// Layout. A header (magic RES_MAGIC, then ten table pointers in the order below) points at one
// array per kind. Records appear in any id order; a lookup scans from the start and takes the
// first record with the wanted id. A table ends with a record whose id is 0 (RES_TABLE_END;
// no kind uses id 0), and a null table pointer is an empty table. Every field is a 32-bit int or
// a pointer to a NUL-terminated code page 850 text; loaders copy texts and never change them.
//
// The byte offsets in the comments are those of the records' 32-bit form; in memory the fields
// keep that order with native pointers.
//
// Id ranges: menus 1000-1999, dialogs 2000-2999, push buttons 3000-3999, radio buttons
// 4000-4999, check boxes 5000-5999, list boxes 6000-6999, prompters 7000-7999, strings
// 8000-8999, static objects 9000-9999, editors 10000 and up. Push buttons 3000 "OK",
// 3001 "Abbrechen", 3009 "Hilfe", 3014 "Ja" and 3015 "Nein" are shared by all dialogs.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t {
    RES_MAGIC = 0x4649,
    RES_TABLE_END = 0,    // id of the record that ends every table
    RES_LIST_END = 32001, // id of the entry that ends a dialog's control list
    RES_STRING_MAX = 80,  // buffer for any text of the string table (the longest has 74)
};

// Push button, radio button, check box (28 bytes; one table each).
struct ResButton {
    int32_t id;          // 0
    const char* text;    // 4  label
    int32_t reserved;    // 8  0
    int32_t hot_pos;     // 12 index of the highlighted character, -1 none
    int32_t hot_keys[3]; // 16, 20, 24 key codes, 0 = none
};

// Prompter options
enum : int32_t {
    PRM_ZERO = 1,
    PRM_UPPER = 2,
    PRM_LOWER = 4,
    PRM_SIGN = 8,
    PRM_REQ = 16,
    PRM_INSERT = 32,
    PRM_NOECHO = 64,
    PRM_FILLCHAR = 128,
};

// Prompter (56 bytes; ids 7000-7999).
struct ResPrompter {
    int32_t id;          // 0
    const char* title;   // 4  label left of the field
    const char* mask;    // 8  edit mask
    const char* high;    // 12 upper bound as text, "" = none
    const char* low;     // 16 lower bound as text, "" = none
    int32_t reserved1;   // 20 0
    int32_t reserved2;   // 24 0
    int32_t options;     // 28 PRM_*
    int32_t window;      // 32 visible width of the field in columns
    int32_t hot_pos;     // 36
    int32_t hot_keys[3]; // 40, 44, 48
    int32_t reserved3;   // 52 14117 in every record, not read
};

// List box (68 bytes; ids 6000-6999).
struct ResListBox {
    int32_t id;          // 0
    const char* title;   // 4  label above the box, "" = none
    int32_t reserved1;   // 8  0
    int32_t col;         // 12 0 (the dialog's control entry places the box)
    int32_t row;         // 16 0
    int32_t width;       // 20 columns
    int32_t height;      // 24 rows
    int32_t reserved2;   // 28 4, not read
    int32_t line_style;  // 32 frame style (17: single lines)
    int32_t hot_pos;     // 36
    int32_t scroll;      // 40 1 = with scroll bar
    int32_t multiple;    // 44 1 = multiple selection
    int32_t reserved3;   // 48 0
    int32_t reserved4;   // 52 14712, not read
    int32_t hot_keys[3]; // 56, 60, 64
};

// Line style: vertical part 16 single / 32 double plus horizontal part 1 single / 2 double;
// 0 = no lines.
enum : int32_t {
    RES_LINE_NONE = 0,
    RES_LINE_H_SINGLE = 1,
    RES_LINE_H_DOUBLE = 2,
    RES_LINE_V_SINGLE = 16,
    RES_LINE_V_DOUBLE = 32,
};

// Static object (20 bytes; ids 9000-9999). Line style 0: plain text. With a line style, height 0
// is a horizontal line of the given width; height and width give a box.
struct ResStatic {
    int32_t id;         // 0
    const char* text;   // 4
    int32_t line_style; // 8
    int32_t height;     // 12
    int32_t width;      // 16
};

// Editor (76 bytes; ids 10000 and up).
struct ResEditor {
    int32_t id;          // 0
    const char* title;   // 4  label above the editor
    int32_t reserved1;   // 8  0
    int32_t reserved2;   // 12 0
    int32_t col;         // 16 0
    int32_t row;         // 20 0
    int32_t width;       // 24
    int32_t height;      // 28
    int32_t maxlines;    // 32 0 = no limit
    int32_t readonly;    // 36 1 = the text cannot be changed
    int32_t dlgrule;     // 40 1 = TAB, ENTER, ESC keep their dialog meaning inside
    int32_t wordwrap;    // 44 1 = wrap words at the right edge
    int32_t line_style;  // 48 frame style
    int32_t hot_pos;     // 52
    int32_t vscroll;     // 56 1 = vertical scroll bar
    int32_t hscroll;     // 60 1 = horizontal scroll bar
    int32_t hot_keys[3]; // 64, 68, 72
};

// String (8 bytes; ids 8000-8999).
struct ResString {
    int32_t id;       // 0
    const char* text; // 4
};

// Menu item (32 bytes). A separator has the text " ", hot position -1 and separator 1. Values
// 3, 5 and 6 are 0 in every item of the program; in bar items the words at offsets 16 and 24
// are never set and never read.
struct ResMenuItem {
    const char* text;  // 0
    int32_t command;   // 4  command id
    int32_t hot_pos;   // 8
    int32_t value3;    // 12
    int32_t separator; // 16 1 = separator line
    int32_t value5;    // 20
    int32_t value6;    // 24
    int32_t reserved;  // 28
};

enum : int { RES_MENU_SUBITEMS = 16 };

// Menu (112 bytes; ids 1000-1999; one record per menu-bar item).
struct ResMenu {
    int32_t id;      // 0  the bar item's id
    ResMenuItem bar; // 4..35
    const ResMenuItem*
        sub[RES_MENU_SUBITEMS]; // 36..99, null = none; the list ends at the first null
    int32_t hot_keys[3];        // 100, 104, 108 keys that open the drop-down
};

// Dialog window flags
enum : int32_t {
    RES_DLG_BORDER = 1,
    RES_DLG_EXPLODE = 4,
    RES_DLG_HSCROLL = 8,
    RES_DLG_VSCROLL = 16,
    RES_DLG_SHADOW = 32,
};

// Control list entry (16 bytes). Kinds: 0 push button, 1 radio button, 2 check box, 4 prompter,
// 5 list box, 6 static object, 11 radio button that starts a new group, 12 editor; entries of
// other kinds are skipped. The list ends with id RES_LIST_END.
struct ResControl {
    int32_t id;   // 0
    int32_t kind; // 4
    int32_t col;  // 8  relative to the dialog's client area
    int32_t row;  // 12
};

// Dialog (32 bytes; ids 2000-2999).
struct ResDialog {
    int32_t id;                 // 0
    int32_t col1;               // 4  client rectangle in desktop coordinates
    int32_t row1;               // 8  (row 0 = first row below the menu bar)
    int32_t col2;               // 12
    int32_t row2;               // 16
    int32_t flags;              // 20 RES_DLG_*; the program uses 1 or 33
    const char* title;          // 24 "" in every dialog of the program
    const ResControl* controls; // 28
};

// The resource header. Table pointers in this order.
struct ResHeader {
    int32_t magic;
    const ResButton* push_buttons;
    const ResButton* radio_buttons;
    const ResButton* check_boxes;
    const ResPrompter* prompters;
    const ResListBox* list_boxes;
    const ResStatic* statics;
    const ResString* strings;
    const ResMenu* menus;
    const ResDialog* dialogs;
    const ResEditor* editors;
};

// The program's compiled tables (ui/res_tables.cpp), and the one pointer the application passes
// to every loader; it starts at &res_program.
extern const ResHeader res_program;
extern const ResHeader* res_header;

// The tables themselves, each ended by a record with id RES_TABLE_END.
extern const ResButton res_push_button_table[];
extern const ResButton res_radio_button_table[];
extern const ResButton res_check_box_table[];
extern const ResPrompter res_prompter_table[];
extern const ResListBox res_list_box_table[];
extern const ResStatic res_static_table[];
extern const ResString res_string_table[];
extern const ResMenu res_menu_table[];
extern const ResDialog res_dialog_table[];
extern const ResEditor res_editor_table[];

// Which of the three button tables a button lookup reads.
enum : int { RES_PUSH_BUTTONS = 0, RES_RADIO_BUTTONS = 1, RES_CHECK_BOXES = 2 };

// Per-table lookups: the first record with the id, or null for a null header, a wrong magic, an
// unknown button table or an id that is not in the table. The per-kind readers and dlg_load and
// menu_load are built on these.
const ResButton* res_find_button(const ResHeader* h, int table, int id);
const ResPrompter* res_find_prompter(const ResHeader* h, int id);
const ResListBox* res_find_list_box(const ResHeader* h, int id);
const ResStatic* res_find_static(const ResHeader* h, int id);
const ResString* res_find_string(const ResHeader* h, int id);
const ResMenu* res_find_menu(const ResHeader* h, int id);
const ResDialog* res_find_dialog(const ResHeader* h, int id);
const ResEditor* res_find_editor(const ResHeader* h, int id);

// Copies text `id` into buf (at least RES_STRING_MAX bytes). 0, or -1 with buf unchanged for a
// null header, a wrong magic or a missing id.
int res_string(const ResHeader* h, int id, char* buf);
// The same with an explicit buffer size; a longer text is cut to size - 1 bytes.
int res_string(const ResHeader* h, int id, char* buf, std::size_t size);
// The table's own text for id (code page 850, static storage), or null as for res_string.
const char* res_text(const ResHeader* h, int id);

// The resource layer's last error: text and line number. They start as "" and 0, and no loader
// of the compiled tables changes them.
void res_error(const char** message, int* line);

// ---------------------------------------------------------------------------------------------
// Dialogs from the tables (ui/dlg_load.cpp).

struct BtnTemplate;
struct PrmTemplate;
struct LbTemplate;
struct StoTemplate;
struct EdTemplate;

// Per-table readers: copy record `id` into the creator's template (the texts point into the table;
// the creators copy them). 0, or -1 as for the lookups above. Buttons get state 0; prompters get no
// buffer and no field callback; the list box and editor readers place the list or text area at
// (col, row) with the record's width and height, and give an editor no lines.
int res_read_button(const ResHeader* h, int table, int id, BtnTemplate* out);
int res_read_prompter(const ResHeader* h, int id, PrmTemplate* out);
int res_read_list_box(const ResHeader* h, int id, int col, int row, LbTemplate* out);
int res_read_static(const ResHeader* h, int id, StoTemplate* out);
int res_read_editor(const ResHeader* h, int id, int col, int row, EdTemplate* out);

// Creates dialog `id`: its window (the record's client rectangle and flags, plus VP_DIALOG, with
// the dialog procedure) and every control of its list, visible, in list order. Radio groups are
// counted 1, 2, ... from the group-start entries; push buttons and check boxes get group 0.
// 0 with *index set to the new window; -1 for a null header or index, a wrong magic, a missing
// dialog, or any control that cannot be created or whose record is missing. On failure the
// half-built window is destroyed and *index is -1 (when index is not null).
int dlg_load(const ResHeader* h, int id, int* index);
