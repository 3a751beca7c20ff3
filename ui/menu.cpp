// The menu bar and its drop-downs. The bar lives in screen row 0, outside every window, and the
// drop-downs cover windows without telling them: the cells under a drop-down are read before it is
// drawn and written back when it closes, so nothing below needs to repaint.
//
// While the menu is open this code runs its own loop over evt_get with capture on: every key and
// mouse reading then arrives as an event of the background window with screen coordinates, and
// any other event taken meanwhile is dropped. The loop is entered from the input translation's
// hooks (or menu_open) and returns only when the menu has closed.
#include "ui/menu.h"

#include "ui/cp850.h"

#include <cstring>
#include <vector>

namespace {

MenuLook default_look() {
    MenuLook l{};
    l.item = attr_pair_bytes(' ', 0x30, 0x70);
    l.highlight = attr_pair_bytes(' ', 0x1F, 0x07);
    l.hot = attr_pair_bytes(' ', 0x3F, 0x07);
    l.disabled = attr_pair_bytes(' ', 0x38, 0x07);
    l.frame = attr_pair_bytes(' ', 0x31, 0x70);
    l.separator = attr_pair_bytes(' ', 0x31, 0x70);
    l.check = attr_pair_bytes('-', 0x30, 0x70);
    l.hot_chars = 1;
    l.hot_at_once = 1;
    l.shadows = 1;
    return l;
}
MenuLook g_look = default_look();

MenuKeys default_keys() {
    MenuKeys k{};
    k.close = KeyTriple{{KEY_ESC, 0, 0}};
    k.choose = KeyTriple{{KEY_ENTER, 0, 0}};
    k.right = KeyTriple{{KEY_RIGHT, 0, 0}};
    k.left = KeyTriple{{KEY_LEFT, 0, 0}};
    k.down = KeyTriple{{KEY_DOWN, 0, 0}};
    k.up = KeyTriple{{KEY_UP, 0, 0}};
    return k;
}
MenuKeys g_keys = default_keys();

enum : int {
    CH_VERT = 179,  // │
    CH_HORIZ = 196, // ─
    CH_TL = 218,    // ┌
    CH_TR = 191,    // ┐
    CH_BL = 192,    // └
    CH_BR = 217,    // ┘
    SCREEN_COLS = 80,
    MIN_LINES = 25, // placement before the desktop is open assumes the smallest screen
};

// Where a slot's texts lie on the screen.
struct Geometry {
    Rect bar;  // row 0, the blank before and after the text included
    Rect drop; // frame included, shadow excluded
    int width; // text width of the drop-down
    int items; // sub-items in use
};

struct Slot {
    MenuDef def{};
    Geometry geo{};
};

struct MenuState {
    Slot slot[MENU_SLOTS];
    int count = 0; // slots before the first empty one

    // While open.
    int open = 0;
    int cur = -1;  // highlighted bar slot
    int drop = 0;  // 1: cur's drop-down is shown
    int item = -1; // highlighted item of the drop-down, -1 none
    int prev_buttons = 0;
    int done = 0;
    std::vector<uint16_t> saved; // cells under the drop-down, row by row
    Rect saved_rect{};
    int cursor_hidden = 0; // 1: the drop-down hid the screen cursor
    int cursor_kind = 0;   // the kind to give back
};
MenuState g;

// ---------------------------------------------------------------------------------------------
// Screen access. Row 0 belongs to no window, so the bar and the drop-downs go to the cell buffer
// directly.

int screen_lines() {
    if (!ui_is_open()) return MIN_LINES;
    DeskRecord d{};
    desktop(DESK, DESK_QUERY, &d);
    return d.desk_lines > 0 ? d.desk_lines : MIN_LINES;
}

uint16_t attr_bits(const AttrPair& p) {
    return static_cast<uint16_t>(p.cell[ui_colour_index() ? 1 : 0] & 0xFF00);
}

uint16_t cell(int ch, const AttrPair& p) {
    return static_cast<uint16_t>(attr_bits(p) | (ch & 0xFF));
}

// Writes n cells at (row, col), cut at the screen edges.
void put(int row, int col, const uint16_t* cells, int n) {
    if (row < 0 || row >= screen_lines()) return;
    if (col < 0) {
        cells -= col;
        n += col;
        col = 0;
    }
    if (col + n > SCREEN_COLS) n = SCREEN_COLS - col;
    if (n <= 0) return;
    ScrArgs a{};
    a.scr_data = const_cast<uint16_t*>(cells);
    a.scr_row1 = row;
    a.scr_col1 = col;
    a.scr_times = n;
    desktop(SCR, SCR_WRITE_CELLS, &a);
}

void get(int row, int col, uint16_t* cells, int n) {
    if (row < 0 || row >= screen_lines() || col < 0 || col >= SCREEN_COLS) return;
    if (col + n > SCREEN_COLS) n = SCREEN_COLS - col;
    ScrArgs a{};
    a.scr_data = cells;
    a.scr_row1 = row;
    a.scr_col1 = col;
    a.scr_times = n;
    desktop(SCR, SCR_READ, &a);
}

int text_len(const MenuItem* it) {
    return it && it->text ? static_cast<int>(std::strlen(it->text)) : 0;
}

// Lower case of a code page 850 character (the Latin-1 letters through Unicode).
int lower850(int c) {
    if (c < 0 || c > 255) return c;
    const uint32_t u = cp850_to_unicode(static_cast<uint8_t>(c));
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
        const int b = unicode_to_cp850(u + 0x20);
        if (b >= 0) return b;
    }
    return c;
}

int hot_char(const MenuItem* it) {
    if (!it || it->separator || it->hot_pos < 0 || it->hot_pos >= text_len(it)) return -1;
    return static_cast<unsigned char>(it->text[it->hot_pos]);
}

bool is_char_key(int key) {
    return key >= 0x20 && key <= 0xFF && key != 0x7F;
}

// ---------------------------------------------------------------------------------------------
// Layout.

bool def_valid(const MenuDef* d) {
    if (!d || !d->bar || !d->bar->text || !d->sub[0]) return false;
    if (text_len(d->bar) > MENU_TEXT_MAX || text_len(d->bar) == 0) return false;
    for (int i = 0; i < MENU_ITEMS && d->sub[i]; ++i)
        if (!d->sub[i]->text || text_len(d->sub[i]) > MENU_TEXT_MAX) return false;
    return true;
}

// Places the bar texts and drop-downs of the slots before the first null. 0, or -1 when the bar
// does not fit or a drop-down cannot be placed.
int layout(const MenuDef* const defs[MENU_SLOTS], Geometry geo[MENU_SLOTS], int* count) {
    const int shadow = g_look.shadows ? ui_look().shadow_width : 0;
    const int lines = screen_lines();
    int x = MENU_BAR_START;
    int n = 0;
    for (; n < MENU_SLOTS && defs[n]; ++n) {
        const MenuDef* d = defs[n];
        Geometry& gm = geo[n];
        const int len = text_len(d->bar);
        gm.bar = Rect{x, 0, x + len + 1, 0};
        x += len + 2;
        if (gm.bar.col2 > ui_menu_width() - 1) return -1;
        int w = 0, items = 0;
        for (; items < MENU_ITEMS && d->sub[items]; ++items)
            if (!d->sub[items]->separator && text_len(d->sub[items]) > w)
                w = text_len(d->sub[items]);
        gm.width = w;
        gm.items = items;
        Rect r{gm.bar.col1, 1, gm.bar.col1 + w + 3, items + 2};
        if (r.col2 + shadow > SCREEN_COLS - 1) {
            r.col2 = gm.bar.col2;
            r.col1 = r.col2 - (w + 3);
        }
        if (r.col1 < 0 || r.col2 + shadow > SCREEN_COLS - 1) return -1;
        if (r.row2 + (shadow ? 1 : 0) > lines - 1) return -1;
        gm.drop = r;
    }
    *count = n;
    return 0;
}

// Recomputes every slot's geometry (after a change of look or screen); the bar count stays.
void relayout() {
    const MenuDef* defs[MENU_SLOTS] = {};
    for (int i = 0; i < MENU_SLOTS; ++i)
        defs[i] = g.slot[i].def.bar ? &g.slot[i].def : nullptr;
    Geometry geo[MENU_SLOTS] = {};
    int n = 0;
    if (layout(defs, geo, &n) == 0)
        for (int i = 0; i < n; ++i)
            g.slot[i].geo = geo[i];
}

bool slot_enabled(int s) {
    return s >= 0 && s < g.count && g.slot[s].def.bar && !g.slot[s].def.bar->disabled;
}

int bar_id(int s) {
    return g.slot[s].def.bar->command;
}

// The next enabled slot from s in direction dir (wrapping), s itself when it is the only one.
int step_slot(int s, int dir) {
    for (int k = 1; k <= g.count; ++k) {
        const int t = ((s + dir * k) % g.count + g.count) % g.count;
        if (slot_enabled(t)) return t;
    }
    return s;
}

int first_enabled_slot() {
    for (int s = 0; s < g.count; ++s)
        if (slot_enabled(s)) return s;
    return -1;
}

// The slot whose bar text holds the screen point, -1 none.
int slot_at(int col, int row) {
    if (row != 0) return -1;
    for (int s = 0; s < g.count; ++s)
        if (col >= g.slot[s].geo.bar.col1 && col <= g.slot[s].geo.bar.col2) return s;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void draw_bar_item(int s, bool hi) {
    const MenuItem* it = g.slot[s].def.bar;
    const Geometry& gm = g.slot[s].geo;
    const int len = text_len(it);
    uint16_t cells[MENU_TEXT_MAX + 2];
    const AttrPair& body = hi ? g_look.highlight : (it->disabled ? g_look.disabled : g_look.item);
    const AttrPair& edge = (hi || !it->disabled) ? body : g_look.item;
    cells[0] = cell(' ', edge);
    for (int i = 0; i < len; ++i)
        cells[1 + i] = cell(static_cast<unsigned char>(it->text[i]), body);
    cells[len + 1] = cell(' ', edge);
    if (!hi && !it->disabled && g_look.hot_chars && hot_char(it) >= 0)
        cells[1 + it->hot_pos] = cell(hot_char(it), g_look.hot);
    put(0, gm.bar.col1, cells, len + 2);
}

void draw_bar() {
    if (!ui_is_open() || !ui_menu_enabled()) return;
    const int width = ui_menu_width();
    std::vector<uint16_t> row(static_cast<size_t>(width), cell(' ', g_look.item));
    put(0, 0, row.data(), width);
    for (int s = 0; s < g.count; ++s)
        draw_bar_item(s, g.open && s == g.cur);
}

void draw_drop_item(int i) {
    const Slot& sl = g.slot[g.cur];
    const Geometry& gm = sl.geo;
    const MenuItem* it = sl.def.sub[i];
    const int row = gm.drop.row1 + 1 + i;
    const int n = gm.width + 4;
    uint16_t cells[MENU_TEXT_MAX + 4];
    if (it->separator) {
        for (int k = 0; k < n; ++k)
            cells[k] = cell(CH_HORIZ, g_look.separator);
        put(row, gm.drop.col1, cells, n);
        return;
    }
    const bool hi = i == g.item;
    const AttrPair& body = hi ? g_look.highlight : (it->disabled ? g_look.disabled : g_look.item);
    cells[0] = cell(CH_VERT, g_look.frame);
    cells[n - 1] = cell(CH_VERT, g_look.frame);
    for (int k = 1; k < n - 1; ++k)
        cells[k] = cell(' ', body);
    const bool marked = it->checkable && it->checked && !it->disabled;
    if (marked) {
        const int mark = g_look.check.cell[0] & 0xFF;
        cells[1] = cell(mark, hi ? body : g_look.check);
    }
    const int len = text_len(it) < gm.width ? text_len(it) : gm.width;
    for (int k = 0; k < len; ++k)
        cells[2 + k] = cell(static_cast<unsigned char>(it->text[k]), body);
    if (!hi && !it->disabled && g_look.hot_chars && hot_char(it) >= 0 && it->hot_pos < len)
        cells[2 + it->hot_pos] = cell(hot_char(it), g_look.hot);
    put(row, gm.drop.col1, cells, n);
}

void draw_drop_frame() {
    const Geometry& gm = g.slot[g.cur].geo;
    const int n = gm.width + 4;
    uint16_t cells[MENU_TEXT_MAX + 4];
    for (int k = 0; k < n; ++k)
        cells[k] = cell(CH_HORIZ, g_look.frame);
    cells[0] = cell(CH_TL, g_look.frame);
    cells[n - 1] = cell(CH_TR, g_look.frame);
    put(gm.drop.row1, gm.drop.col1, cells, n);
    cells[0] = cell(CH_BL, g_look.frame);
    cells[n - 1] = cell(CH_BR, g_look.frame);
    put(gm.drop.row2, gm.drop.col1, cells, n);
}

// The shadow over what was saved: the characters stay, the attribute becomes the shadow's.
void draw_drop_shadow() {
    const Rect& d = g.slot[g.cur].geo.drop;
    const int sw = ui_look().shadow_width;
    const uint16_t a = attr_bits(ui_look().shadow);
    const bool keep = ui_look().transparent_shadow != 0;
    const Rect& s = g.saved_rect;
    const int cols = s.col2 - s.col1 + 1;
    auto shade = [&](int row, int c1, int c2) {
        if (row < s.row1 || row > s.row2) return;
        if (c1 < s.col1) c1 = s.col1;
        if (c2 > s.col2) c2 = s.col2;
        for (int c = c1; c <= c2; ++c) {
            const uint16_t under =
                g.saved[static_cast<size_t>((row - s.row1) * cols + (c - s.col1))];
            const uint16_t v = static_cast<uint16_t>(a | (keep ? (under & 0xFF) : ' '));
            put(row, c, &v, 1);
        }
    };
    for (int row = d.row1 + 1; row <= d.row2; ++row)
        shade(row, d.col2 + 1, d.col2 + sw);
    shade(d.row2 + 1, d.col1 + 1, d.col2 + sw);
}

// Screen position of the active window's cursor; false when there is none.
bool active_cursor(int* col, int* row) {
    const int act = vp_active();
    if (act < 0 || act == vp_background()) return false;
    Point at{};
    Rect client{}, text{};
    if (vp_get_cursor(act, &at) < 0 || vp_get_rects(act, &client, &text, nullptr) < 0) return false;
    const int first_row = ui_menu_enabled() ? 1 : 0;
    *col = client.col1 + text.col1 + at.col;
    *row = client.row1 + text.row1 + at.row + first_row;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Events to the active window.

int target_window() {
    const int act = vp_active();
    return act >= 0 ? act : vp_background();
}

void send_highlight(int bar, int item, int checked) {
    Event e{};
    e[0] = EVT_MENU_HILITE;
    e[2] = bar;
    e[3] = item;
    e[4] = checked;
    evt_send(target_window(), &e);
}

void send_item_highlight() {
    const Slot& sl = g.slot[g.cur];
    if (g.item < 0) {
        send_highlight(bar_id(g.cur), MENU_NO_ITEM, 0);
        return;
    }
    const MenuItem* it = sl.def.sub[g.item];
    send_highlight(bar_id(g.cur), it->command, it->checked);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing.

int first_item(int s) {
    for (int i = 0; i < g.slot[s].geo.items; ++i)
        if (!g.slot[s].def.sub[i]->separator) return i;
    return -1;
}

// The next non-separator item from i in direction dir, wrapping.
int step_item(int i, int dir) {
    const Slot& sl = g.slot[g.cur];
    const int n = sl.geo.items;
    if (n == 0) return -1;
    if (i < 0) i = dir > 0 ? n - 1 : 0;
    for (int k = 1; k <= n; ++k) {
        const int t = ((i + dir * k) % n + n) % n;
        if (!sl.def.sub[t]->separator) return t;
    }
    return -1;
}

void set_bar_highlight(int s) {
    if (g.cur >= 0 && g.cur != s) draw_bar_item(g.cur, false);
    g.cur = s;
    draw_bar_item(s, true);
}

void open_drop(int s) {
    set_bar_highlight(s);
    const Geometry& gm = g.slot[s].geo;
    const int sw = g_look.shadows ? ui_look().shadow_width : 0;
    Rect r = gm.drop;
    if (sw) {
        r.col2 += sw;
        r.row2 += 1;
    }
    // The look may have changed since the slot was placed: keep to the screen.
    if (r.col2 > SCREEN_COLS - 1) r.col2 = SCREEN_COLS - 1;
    if (r.row2 > screen_lines() - 1) r.row2 = screen_lines() - 1;
    g.saved_rect = r;
    const int cols = r.col2 - r.col1 + 1;
    g.saved.assign(static_cast<size_t>(cols * (r.row2 - r.row1 + 1)), 0);
    for (int row = r.row1; row <= r.row2; ++row)
        get(row, r.col1, &g.saved[static_cast<size_t>((row - r.row1) * cols)], cols);
    g.drop = 1;

    int ccol = 0, crow = 0;
    DeskRecord d{};
    desktop(DESK, DESK_QUERY, &d);
    if (active_cursor(&ccol, &crow) && ccol >= r.col1 && ccol <= r.col2 && crow >= r.row1 &&
        crow <= r.row2 && d.cursor_kind != CURSOR_HIDDEN) {
        ScrArgs a{};
        a.selector = CURSOR_HIDDEN;
        desktop(SCR, SCR_CURSOR, &a);
        g.cursor_hidden = 1;
        g.cursor_kind = d.cursor_kind;
    }

    draw_drop_frame();
    if (sw) draw_drop_shadow();
    g.item = first_item(s);
    for (int i = 0; i < gm.items; ++i)
        draw_drop_item(i);
    ui_refresh();
    send_item_highlight();
}

void close_drop() {
    if (!g.drop) return;
    const Rect& r = g.saved_rect;
    const int cols = r.col2 - r.col1 + 1;
    for (int row = r.row1; row <= r.row2; ++row)
        put(row, r.col1, &g.saved[static_cast<size_t>((row - r.row1) * cols)], cols);
    g.saved.clear();
    g.drop = 0;
    g.item = -1;
    if (g.cursor_hidden) {
        ScrArgs a{};
        a.selector = g.cursor_kind >= CURSOR_NORMAL && g.cursor_kind <= CURSOR_BLOCK
                         ? g.cursor_kind
                         : CURSOR_NORMAL;
        desktop(SCR, SCR_CURSOR, &a);
        g.cursor_hidden = 0;
    }
}

void switch_drop(int s) {
    close_drop();
    open_drop(s);
}

void move_item(int i) {
    if (i == g.item || i < 0) return;
    const int old = g.item;
    g.item = i;
    if (old >= 0) draw_drop_item(old);
    draw_drop_item(i);
    ui_refresh();
    send_item_highlight();
}

void move_bar(int s) {
    if (s == g.cur) return;
    set_bar_highlight(s);
    ui_refresh();
    send_highlight(bar_id(s), MENU_NO_ITEM, 0);
}

// Ends the menu: capture off, the bar item drawn normally.
void finish() {
    close_drop();
    if (g.cur >= 0 && g.cur < g.count) draw_bar_item(g.cur, false);
    ui_capture(0);
    g.open = 0;
    g.cur = -1;
    g.done = 1;
}

void close_without_choice() {
    finish();
    ui_refresh();
    send_highlight(MENU_NO_ITEM, MENU_NO_ITEM, 0);
}

void choose(int i) {
    MenuItem* it = g.slot[g.cur].def.sub[i];
    if (it->separator || it->disabled) return;
    if (g.slot[g.cur].def.bar->checkable && it->checkable) it->checked = !it->checked;
    const int bar = bar_id(g.cur), cmd = it->command, checked = it->checked;
    const MenuAction action = it->action;
    Event e{};
    e[0] = EVT_MENU;
    e[2] = bar;
    e[3] = cmd;
    e[4] = checked;
    evt_post(target_window(), &e);
    // The action runs after capture is off, so that it can run dialogs of its own.
    finish();
    ui_refresh();
    if (action) action(bar, cmd, checked);
}

// ---------------------------------------------------------------------------------------------
// Input while open.

// The slot whose hot key is key, -1 none.
int slot_of_hot_key(int key) {
    for (int s = 0; s < g.count; ++s) {
        if (!slot_enabled(s)) continue;
        const int* k = g.slot[s].def.hot_keys;
        if (key_matches(KeyTriple{{k[0], k[1], k[2]}}, key)) return s;
    }
    return -1;
}

int slot_of_hot_char(int key) {
    if (!g_look.hot_chars) return -1;
    const int want = lower850(key);
    for (int s = 0; s < g.count; ++s)
        if (slot_enabled(s) && hot_char(g.slot[s].def.bar) >= 0 &&
            lower850(hot_char(g.slot[s].def.bar)) == want)
            return s;
    return -1;
}

// An enabled item whose hot character is key: the same character first, then the same letter in
// the other case.
int item_of_hot_char(int key) {
    if (!g_look.hot_chars) return -1;
    const Slot& sl = g.slot[g.cur];
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < sl.geo.items; ++i) {
            const MenuItem* it = sl.def.sub[i];
            const int h = hot_char(it);
            if (h < 0 || it->disabled) continue;
            if (pass == 0 ? h == key : lower850(h) == lower850(key)) return i;
        }
    }
    return -1;
}

void bar_key(int key) {
    if (key_matches(g_keys.close, key)) {
        close_without_choice();
    } else if (key_matches(g_keys.right, key)) {
        move_bar(step_slot(g.cur, +1));
    } else if (key_matches(g_keys.left, key)) {
        move_bar(step_slot(g.cur, -1));
    } else if (key_matches(g_keys.choose, key) || key_matches(g_keys.down, key) ||
               key_matches(g_keys.up, key)) {
        open_drop(g.cur);
    } else if (const int s = slot_of_hot_key(key); s >= 0) {
        open_drop(s);
    } else if (is_char_key(key)) {
        const int t = slot_of_hot_char(key);
        if (t < 0) return;
        if (g_look.hot_at_once)
            open_drop(t);
        else
            move_bar(t);
    }
}

void drop_key(int key) {
    if (key_matches(g_keys.close, key)) {
        close_without_choice();
    } else if (key_matches(g_keys.down, key)) {
        move_item(step_item(g.item, +1));
    } else if (key_matches(g_keys.up, key)) {
        move_item(step_item(g.item, -1));
    } else if (key_matches(g_keys.right, key)) {
        switch_drop(step_slot(g.cur, +1));
    } else if (key_matches(g_keys.left, key)) {
        switch_drop(step_slot(g.cur, -1));
    } else if (key_matches(g_keys.choose, key)) {
        if (g.item >= 0) choose(g.item);
    } else if (const int s = slot_of_hot_key(key); s >= 0) {
        if (s != g.cur) switch_drop(s);
    } else if (is_char_key(key)) {
        const int i = item_of_hot_char(key);
        if (i < 0) return;
        if (g_look.hot_at_once)
            choose(i);
        else
            move_item(i);
    }
}

// The item row of the open drop-down under a screen point, -1 none (frame, shadow, outside).
int item_at(int col, int row) {
    const Geometry& gm = g.slot[g.cur].geo;
    if (col <= gm.drop.col1 || col >= gm.drop.col2 || row <= gm.drop.row1 || row >= gm.drop.row2)
        return -1;
    return row - gm.drop.row1 - 1;
}

bool in_drop(int col, int row) {
    const Rect& d = g.slot[g.cur].geo.drop;
    return col >= d.col1 && col <= d.col2 && row >= d.row1 && row <= d.row2;
}

void mouse(const Event& e) {
    const int col = e[2], row = e[3], buttons = e[5];
    const bool down = buttons != 0;
    const bool press = down && (g.prev_buttons == 0 || e[4] == CLICK_DOUBLE) && e[0] == EVT_MOUSE;
    const bool drag = down && !press;
    const bool release = !down && g.prev_buttons != 0;
    g.prev_buttons = buttons;
    const int s = slot_at(col, row);
    if (!g.drop) {
        if (press && slot_enabled(s)) open_drop(s);
        return;
    }
    if ((press || drag) && s >= 0) {
        if (s != g.cur && slot_enabled(s)) switch_drop(s);
        return;
    }
    const int i = item_at(col, row);
    const bool item_ok = i >= 0 && !g.slot[g.cur].def.sub[i]->separator;
    if (press || drag) {
        if (item_ok) move_item(i);
        return;
    }
    if (!release) return;
    if (item_ok) {
        move_item(i);
        if (!g.slot[g.cur].def.sub[i]->disabled) choose(i);
        return;
    }
    if (!in_drop(col, row) && row != 0) close_without_choice();
}

// Runs the open menu until it closes.
void run() {
    while (!g.done) {
        Event e{};
        if (!evt_get(&e, 1, 0)) { // the toolkit closed under us
            finish();
            return;
        }
        if (e[1] != vp_background()) continue;
        if (e[0] == EVT_KEY)
            g.drop ? drop_key(e[2]) : bar_key(e[2]);
        else if (e[0] == EVT_MOUSE || e[0] == EVT_MOUSE_REPEAT)
            mouse(e);
    }
}

int start(int s, int drop_down, int buttons) {
    if (g.open || !ui_is_open() || !ui_menu_enabled() || !slot_enabled(s)) return -1;
    g.open = 1;
    g.done = 0;
    g.cur = -1;
    g.drop = 0;
    g.item = -1;
    g.prev_buttons = buttons;
    relayout(); // the screen or the look may have changed since the slots were placed
    ui_capture(1);
    if (drop_down) {
        open_drop(s);
    } else {
        set_bar_highlight(s);
        ui_refresh();
        send_highlight(bar_id(s), MENU_NO_ITEM, 0);
    }
    run();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Hooks of the input translation.

int hook_key(int key) {
    if (g.open || g.count == 0) return 0;
    if (key_matches(ui_keys().menu, key)) {
        const int s = first_enabled_slot();
        return s >= 0 && start(s, 0, 0) == 0 ? 1 : 0;
    }
    const int s = slot_of_hot_key(key);
    return s >= 0 && start(s, 1, 0) == 0 ? 1 : 0;
}

int hook_press(int col, int row) {
    if (g.open) return 0;
    const int s = slot_at(col, row);
    if (!slot_enabled(s)) return 0;
    MouseState ms{};
    const int buttons = mouse_query(&ms) && ms.buttons ? ms.buttons : MB_LEFT;
    return start(s, 1, buttons) == 0 ? 1 : 0;
}

void hook_draw() {
    relayout();
    draw_bar();
}

const MenuHooks k_hooks{hook_key, hook_press, hook_draw};

// Finds an item of a bar (the bar item itself when item_id == bar_id).
MenuItem* find_item(int bar, int item_id, int* slot, bool* is_bar) {
    for (int s = 0; s < MENU_SLOTS; ++s) {
        MenuDef& d = g.slot[s].def;
        if (!d.bar || d.bar->command != bar) continue;
        *slot = s;
        if (item_id == bar) {
            *is_bar = true;
            return d.bar;
        }
        *is_bar = false;
        for (int i = 0; i < MENU_ITEMS && d.sub[i]; ++i)
            if (d.sub[i]->command == item_id && !d.sub[i]->separator) return d.sub[i];
        return nullptr;
    }
    return nullptr;
}

// Shows a change of an item: the bar, and the open drop-down when it is that slot's.
void show_change(int slot) {
    if (!ui_is_open()) return;
    draw_bar();
    if (g.open && g.drop && g.cur == slot)
        for (int i = 0; i < g.slot[slot].geo.items; ++i)
            draw_drop_item(i);
    ui_refresh();
}

} // namespace

MenuLook& menu_look() {
    return g_look;
}

MenuKeys& menu_keys() {
    return g_keys;
}

int menu_set_bar(int slot, const MenuDef* def) {
    if (slot < 0 || slot > MENU_SLOTS || g.open) return -1;
    if (slot == MENU_SLOTS) {
        if (def) return -1;
        ui_set_menu_hooks(&k_hooks);
        return 0;
    }
    MenuDef copy{};
    if (def) {
        if (!def_valid(def) || menu_copy_def(def, &copy) < 0) return -1;
    }
    const MenuDef* defs[MENU_SLOTS] = {};
    for (int i = 0; i < MENU_SLOTS; ++i)
        defs[i] = g.slot[i].def.bar ? &g.slot[i].def : nullptr;
    defs[slot] = def ? &copy : nullptr;
    Geometry geo[MENU_SLOTS] = {};
    int n = 0;
    if (layout(defs, geo, &n) < 0) {
        menu_free_def(&copy);
        return -1;
    }
    menu_free_def(&g.slot[slot].def);
    g.slot[slot].def = copy;
    for (int i = 0; i < n; ++i)
        g.slot[i].geo = geo[i];
    g.count = n;
    ui_set_menu_hooks(&k_hooks);
    if (ui_is_open()) {
        draw_bar();
        ui_refresh();
    }
    return 0;
}

void menu_clear_bar() {
    if (g.open) return;
    for (Slot& s : g.slot) {
        menu_free_def(&s.def);
        s.geo = Geometry{};
    }
    g.count = 0;
    if (ui_is_open()) {
        draw_bar();
        ui_refresh();
    }
}

int menu_bar_count() {
    return g.count;
}

const MenuDef* menu_bar_slot(int slot) {
    if (slot < 0 || slot >= MENU_SLOTS || !g.slot[slot].def.bar) return nullptr;
    return &g.slot[slot].def;
}

int menu_bar_rects(int slot, Rect* bar_text, Rect* drop_down) {
    if (slot < 0 || slot >= g.count) return -1;
    if (bar_text) *bar_text = g.slot[slot].geo.bar;
    if (drop_down) *drop_down = g.slot[slot].geo.drop;
    return 0;
}

int menu_disable(int bar_id, int item_id, int on) {
    int slot = -1;
    bool is_bar = false;
    MenuItem* it = find_item(bar_id, item_id, &slot, &is_bar);
    if (!it) return -1;
    if (is_bar) {
        // The open bar item cannot be taken away under the user.
        if (on && g.open && g.cur == slot) return -1;
    } else if (g.slot[slot].def.bar->disabled) {
        return -1;
    }
    it->disabled = on ? 1 : 0;
    show_change(slot);
    return 0;
}

int menu_check(int bar_id, int item_id, int on) {
    int slot = -1;
    bool is_bar = false;
    MenuItem* it = find_item(bar_id, item_id, &slot, &is_bar);
    if (!it || is_bar || !it->checkable || !g.slot[slot].def.bar->checkable) return -1;
    it->checked = on ? 1 : 0;
    show_change(slot);
    return 0;
}

int menu_set_action(int bar_id, int item_id, MenuAction action) {
    int slot = -1;
    bool is_bar = false;
    MenuItem* it = find_item(bar_id, item_id, &slot, &is_bar);
    if (!it || is_bar) return -1;
    it->action = action;
    return 0;
}

int menu_open(int slot, int drop_down) {
    return start(slot, drop_down ? 1 : 0, 0);
}

int menu_is_open() {
    return g.open;
}

void menu_draw_bar() {
    draw_bar();
    ui_refresh();
}
