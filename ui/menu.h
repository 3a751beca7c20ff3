// The menu bar in the top screen line and its drop-down menus.
//
// The bar holds up to MENU_SLOTS bar items; each opens a drop-down of up to MENU_ITEMS items.
// Definitions come from the compiled menu table (menu_load) and are copied into the bar by
// menu_set_bar, so the caller frees its definition afterwards. The bar is opened with the menu key
// (F10), a bar item's hot key or a mouse press on its text; while it is open the menu code reads
// input itself (ui_capture) and returns only when the menu is closed. Highlight moves are sent to
// the active window (EVT_MENU_HILITE), a choice is posted to it (EVT_MENU).
//
// Screen layout: the first bar text starts at column 2, each bar item takes its text length + 2
// columns (a blank, the text, a blank) and the bar must fit into ui_menu_width(). A drop-down lies
// under its bar text: frame rows 1 and items + 2, items in rows 2 ... items + 1, width = the
// longest item text + 4; when it (shadow included) would pass the right screen edge it ends under
// the bar text's end instead. It is the one place of the toolkit that saves the cells it covers
// and writes them back when it closes.
//
// Texts are code page 850; hot positions count its characters.
#pragma once

#include "ui/resources.h"
#include "ui/ui.h"

enum : int {
    MENU_SLOTS = 16,    // bar items
    MENU_ITEMS = 16,    // items of one drop-down
    MENU_TEXT_MAX = 32, // longest item text; 33 characters and more are refused
    MENU_BAR_START = 2, // column of the first bar text
    MENU_NO_ITEM = -1,  // EVT_MENU_HILITE [3] for a bar item, [2] and [3] when the menu closed
};

// Called after a choice with (bar id, item id, checked flag).
using MenuAction = void (*)(int bar_id, int item_id, int checked);

// One item (the 32-byte item of the compiled table: value 3 is the disabled flag, value 5 the
// checkable flag, value 6 the checked flag, the reserved word the action).
struct MenuItem {
    char* text;    // owned copy
    int command;   // command id (for the bar item: the bar id)
    int hot_pos;   // index of the hot character in text, -1 none
    int disabled;  // drawn in the disabled colour, cannot be chosen
    int separator; // a horizontal line, skipped by cursor movement
    int checkable; // bar item: its checkable items toggle when chosen
    int checked;
    MenuAction action; // may be null
};

// A menu definition: the bar item, the sub-items (null after the last) and the bar item's three
// hot keys (0 = none). Every item and text is a private copy.
struct MenuDef {
    MenuItem* bar;
    MenuItem* sub[MENU_ITEMS];
    int hot_keys[3];
};

// Builds the definition of menu `id` from the resource tables: 0, or -1 with out unchanged for a
// null header, a wrong magic, an id not in the table, an item without text or an allocation
// failure (whatever was built is freed first).
int menu_load(const ResHeader* h, int id, MenuDef* out);
// A deep copy of src (sub-items up to the first null): 0, or -1 with out unchanged.
int menu_copy_def(const MenuDef* src, MenuDef* out);
// Frees the items and texts of a definition and clears it; a cleared definition may be freed again.
void menu_free_def(MenuDef* def);

// Installs a copy of def in slot 0..MENU_SLOTS-1, computes the rectangles and redraws the bar; null
// clears the slot (the bar ends at the first empty slot; slot MENU_SLOTS takes only null). Refused
// (-1, bar unchanged) for a slot above MENU_SLOTS, a definition without a bar item or sub-items,
// an item text of 33 or more characters, a bar that would not fit or a drop-down that cannot be
// placed. Also installs the toolkit's menu hooks (ui_set_menu_hooks).
int menu_set_bar(int slot, const MenuDef* def);
// Empties every slot (the bar is drawn empty when the toolkit is open).
void menu_clear_bar();
// Slots in use: the number of slots before the first empty one.
int menu_bar_count();
// The installed definition of a slot (read only; null for an empty slot).
const MenuDef* menu_bar_slot(int slot);
// Screen rectangles of a slot: its bar text (row 0) and its drop-down (frame included, shadow
// excluded). -1 for a slot not in use.
int menu_bar_rects(int slot, Rect* bar_text, Rect* drop_down);

// Sets (on 1) or clears (on 0) the disabled flag of item `item_id` of bar item `bar_id`; refused
// while the bar item itself is disabled. With item_id == bar_id it is the bar item itself (a
// disabled bar item is skipped by cursor movement and hot keys). The bar is redrawn.
int menu_disable(int bar_id, int item_id, int on);
// Sets or clears the checked flag of a checkable item of a checkable bar item.
int menu_check(int bar_id, int item_id, int on);
// Sets the action called after item `item_id` of bar `bar_id` was chosen (null: none).
int menu_set_action(int bar_id, int item_id, MenuAction action);

// Opens the menu as the input translation does and runs it until it closes: slot's drop-down
// (drop_down 1) or bar mode with that slot highlighted (drop_down 0). 0 when the menu ran, -1 for
// a slot not in use or disabled, a menu already open, a closed toolkit or no menu bar.
int menu_open(int slot, int drop_down);
// 1 while the menu is open (inside menu_open or a hook).
int menu_is_open();
// Draws the bar (all slots, none highlighted) into the cell buffer and refreshes.
void menu_draw_bar();

// Keys of an open menu (the opening key is ui_keys().menu).
struct MenuKeys {
    KeyTriple close;  // ESC
    KeyTriple choose; // ENTER
    KeyTriple right;  // RIGHT: next bar item
    KeyTriple left;   // LEFT: previous bar item
    KeyTriple down;   // DOWN
    KeyTriple up;     // UP
};
MenuKeys& menu_keys();

// Look and options of the bar and the drop-downs.
struct MenuLook {
    AttrPair item;      // bar and drop-down items 0x30 / 0x70
    AttrPair highlight; // highlighted item 0x1F / 0x07
    AttrPair hot;       // hot character 0x3F / 0x07
    AttrPair disabled;  // disabled item 0x38 / 0x07
    AttrPair frame;     // drop-down frame 0x31 / 0x70
    AttrPair separator; // separator line 0x31 / 0x70
    AttrPair check;     // check mark "-" 0x30 / 0x70
    int hot_chars;      // 1: hot characters shown and typed hot characters act
    int hot_at_once;    // 1: a typed hot character opens (bar) or chooses (drop-down) at once
    int shadows;        // 1: drop-downs have a shadow
};
MenuLook& menu_look();
