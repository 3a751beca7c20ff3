// The window manager: window slots, the stacking list, activation and hiding, clipping through the
// visibility mask, frames, titles, shadows, the exploding open, cell pages, hold and refresh.
//
// Windows have no backing store. A window draws straight into the desktop's cell buffer; every row
// segment of a window that is not the topmost one is filtered through the visibility mask against
// the windows above it, so a covered window can draw at any time without damaging what covers it.
#include "ui/window_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// The one manager shared by everything below. Its active, background and stack members hold slot
// indexes, not pointers, so code looks a window up through vp_rec and copes with a slot that has
// since been emptied.
Manager g_mgr;

WindowLook default_look() {
    WindowLook l{};
    l.background = attr_pair_bytes(178, 0x70, 0x07);
    l.window_cell = attr_pair_bytes(' ', 0x70, 0x70);
    l.dialog_cell = attr_pair_bytes(' ', 0x70, 0x70);
    // Index 0 of the frame and title pairs is the look of the active window, index 1 that of any
    // other; draw_frame_parts makes the choice.
    l.frame_v[0] = attr_pair_bytes(186, 0x7E, 0x70);
    l.frame_h[0] = attr_pair_bytes(205, 0x7E, 0x70);
    l.frame_v[1] = attr_pair_bytes(179, 0x78, 0x07);
    l.frame_h[1] = attr_pair_bytes(196, 0x78, 0x07);
    l.title[0] = attr_pair_bytes(' ', 0x71, 0x70);
    l.title[1] = attr_pair_bytes(' ', 0x78, 0x07);
    // Dialogs start out with the same frames and titles as plain windows, so this copy has to come
    // after those have been set.
    for (int i = 0; i < 2; ++i) {
        l.dlg_frame_v[i] = l.frame_v[i];
        l.dlg_frame_h[i] = l.frame_h[i];
        l.dlg_title[i] = l.title[i];
    }
    l.shadow = attr_pair_bytes(' ', 0x80, 0x07);
    l.clock = attr_pair_bytes(' ', 0x30, 0x70);
    l.shadow_width = 2;
    l.transparent_shadow = 1;
    l.clock_on = 1;
    l.clock_24h = 1;
    return l;
}

// Drawing code reads the look at the moment it draws, so a change made through ui_look shows with
// the next paint. The shadow width also enters the bounds checks and the area repainted after a
// hide, so it should stay the same while shadowed windows are shown.
WindowLook g_look = default_look();

AttrPair g_rows[COLOUR_ROWS];
bool g_rows_set = false;

// The two tables run in parallel: entry i of each gives the attribute of colour row i, one for
// colour and one for mono. The character byte stays 0 and attr_of_row supplies the real one.
void init_rows() {
    static const uint8_t colour[COLOUR_ROWS] = {0x70, 0x07, 0x70, 0x74, 0x17, 0x74, 0x71,
                                                0x74, 0x7E, 0x74, 0x1E, 0x07, 0x71};
    static const uint8_t mono[COLOUR_ROWS] = {0x70, 0x07, 0x07, 0x70, 0x70, 0x70, 0x07,
                                              0x70, 0x07, 0x07, 0x07, 0x70, 0x07};
    for (int i = 0; i < COLOUR_ROWS; ++i)
        g_rows[i] = attr_pair_bytes(0, colour[i], mono[i]);
    g_rows_set = true;
}

struct BoxRow {
    uint8_t v, h;
    BoxCorners c;
};
// Line characters of code page 437 with the corners that join them, listed top left, bottom left,
// top right, bottom right. The four rows cover every mix of single and double lines, which
// vp_frame relies on.
const BoxRow k_box[] = {
    {186, 205, {201, 200, 187, 188}},
    {179, 205, {213, 212, 184, 190}},
    {179, 196, {218, 192, 191, 217}},
    {186, 196, {214, 211, 183, 189}},
};

// Each pair holds a finished cell for colour (index 0) and one for mono (index 1). The index is
// settled once in ui_open, so a cell picked earlier stays right for the whole session.
inline uint16_t pick(const AttrPair& p) {
    return p.cell[g_mgr.colour_index];
}
inline uint16_t attr_bits(const AttrPair& p) {
    return pick(p) & 0xFF00;
}

bool in_rect(const Rect& r, int col, int row) {
    return col >= r.col1 && col <= r.col2 && row >= r.row1 && row <= r.row2;
}

bool intersect(const Rect& a, const Rect& b, Rect* out) {
    // The result is built in a local first, so out may be the same object as a or b, as in
    // fill_clipped. If the rectangles do not meet, out is left untouched.
    Rect r{std::max(a.col1, b.col1), std::max(a.row1, b.row1), std::min(a.col2, b.col2),
           std::min(a.row2, b.row2)};
    if (r.col1 > r.col2 || r.row1 > r.row2) return false;
    if (out) *out = r;
    return true;
}

bool well_formed(const Rect& r) {
    return r.col1 <= r.col2 && r.row1 <= r.row2;
}

// Shadow areas below and right of an outer rectangle.
void shadow_rects(const Rect& o, Rect* below, Rect* right) {
    // With an outer rectangle of columns 10 to 30 and rows 5 to 10 and a width of 2, the lower
    // strip is columns 11 to 32 of row 11 and the right strip columns 31 to 32 of rows 6 to 11.
    // They share the corner cells, which is harmless because shading a cell twice gives the same
    // cell.
    const int sw = g_look.shadow_width;
    *below = Rect{o.col1 + 1, o.row2 + 1, o.col2 + sw, o.row2 + 1};
    *right = Rect{o.col2 + 1, o.row1 + 1, o.col2 + sw, o.row2 + 1};
}

// Everything a window occupies on the screen, shadow included.
Rect full_extent(const Window& w) {
    Rect o = vp_outer(w);
    // The shadow reaches shadow_width columns to the right but one row down, and what is hidden or
    // moved must uncover that area too.
    if (w.flags & SHADOW) {
        o.col2 += g_look.shadow_width;
        o.row2 += 1;
    }
    return o;
}

void scr_write(int row, int col, const uint16_t* cells, int n) {
    if (n <= 0) return;
    ScrArgs a{};
    // The same data pointer serves reading and writing, so it is not const; a write only passes
    // the cells on.
    a.scr_data = const_cast<uint16_t*>(cells);
    a.scr_row1 = row;
    a.scr_col1 = col;
    a.scr_times = n;
    desktop(SCR, SCR_WRITE_CELLS, &a);
    g_mgr.cells_written += n;
}

void scr_read(int row, int col, uint16_t* cells, int n) {
    ScrArgs a{};
    a.scr_data = cells;
    a.scr_row1 = row;
    a.scr_col1 = col;
    a.scr_times = n;
    desktop(SCR, SCR_READ, &a);
}

void flush_now() {
    desktop(SCR, SCR_FLUSH, nullptr);
}

// Writes one row segment of window idx (screen coordinates, already inside the screen) through the
// visibility mask. A window that is not in the stacking list is not visible and writes nothing.
void emit(int idx, int row, int col, const uint16_t* cells, int n) {
    Manager& m = g_mgr;
    // The position counts from the bottom, so only entries with a higher position can cover this
    // window.
    const int pos = vp_stack_pos(idx);
    if (pos < 0 || n <= 0) return;
    const int top = static_cast<int>(m.stack.size()) - 1;
    if (pos == top) {
        scr_write(row, col, cells, n);
        return;
    }
    // One byte per cell of the segment: 1 draws it as given, 0 leaves it alone, 2 draws it with
    // the shadow attribute. Mask and row_buf are sized once in ui_open to 256 entries, so n must
    // not exceed that.
    uint8_t* mask = m.mask.data();
    std::fill(mask, mask + n, uint8_t{1});
    const int c2 = col + n - 1;
    for (int q = pos + 1; q <= top; ++q) {
        const Window* o = vp_rec(m.stack[q]);
        if (!o) continue;
        const Rect out = vp_outer(*o);
        if (row >= out.row1 && row <= out.row2) {
            const int a = std::max(col, out.col1), b = std::min(c2, out.col2);
            // This shortcut needs a single window over the whole segment. Two windows that cover
            // it between them leave a mask of zeros instead, and the loop at the end then writes
            // nothing.
            if (a == col && b == c2) return; // the whole segment is covered
            for (int c = a; c <= b; ++c)
                mask[c - col] = 0;
        }
        if (o->flags & SHADOW) {
            Rect sh[2];
            shadow_rects(out, &sh[0], &sh[1]);
            for (const Rect& s : sh) {
                if (row < s.row1 || row > s.row2) continue;
                const int a = std::max(col, s.col1), b = std::min(c2, s.col2);
                // Only cells still marked 1 change, so a shadow never brings back a cell that a
                // window has already hidden. A higher window may still turn a 2 into 0 later in
                // the walk.
                for (int c = a; c <= b; ++c)
                    if (mask[c - col] == 1) mask[c - col] = g_look.transparent_shadow ? 2 : 0;
            }
        }
    }
    const uint16_t sh_attr = attr_bits(g_look.shadow);
    uint16_t* buf = m.row_buf.data();
    int i = 0;
    // Neighbouring visible cells go out as one write. A mask of 1 1 0 0 2 1 gives two writes: two
    // cells at col, and two at col + 4, the first of which keeps its character but takes the
    // shadow attribute.
    while (i < n) {
        if (mask[i] == 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && mask[j] != 0) {
            buf[j - i] =
                mask[j] == 2 ? static_cast<uint16_t>((cells[j] & 0x00FF) | sh_attr) : cells[j];
            ++j;
        }
        scr_write(row, col + i, buf, j - i);
        i = j;
    }
}

// Cuts a segment to bound and the screen, then emits it.
void emit_clipped(int idx, const Rect& bound, int row, int col, const uint16_t* cells, int n) {
    Rect b;
    // The desktop rectangle leaves out the menu row when there is one, so no window can draw over
    // the menu through here.
    if (!intersect(bound, g_mgr.desk_rect, &b)) return;
    if (row < b.row1 || row > b.row2 || n <= 0) return;
    // Cutting on the left must also advance the source. With col -2, a left bound of 0 and n 10,
    // the write starts at cells + 2, column 0, with 8 cells left.
    int skip = 0;
    if (col < b.col1) {
        skip = b.col1 - col;
        col = b.col1;
        n -= skip;
    }
    if (col + n - 1 > b.col2) n = b.col2 - col + 1;
    if (n <= 0) return;
    emit(idx, row, col, cells + skip, n);
}

// Fills a rectangle of screen cells of window idx, cut to bound.
void fill_clipped(int idx, const Rect& bound, const Rect& r, uint16_t cell) {
    Rect c;
    if (!intersect(bound, r, &c)) return;
    if (!intersect(c, g_mgr.desk_rect, &c)) return;
    // One row of equal cells is built and reused for every line. Its width is at least 1, because
    // intersect has already turned empty areas away.
    std::vector<uint16_t> row(static_cast<size_t>(vp_width(c)), cell);
    for (int y = c.row1; y <= c.row2; ++y)
        emit(idx, y, c.col1, row.data(), vp_width(c));
}

Rect screen_bounds() {
    const Manager& m = g_mgr;
    // The whole screen, menu row included, where desk_rect starts below the menu. draw_shadow cuts
    // to it because emit expects coordinates that are already on the screen.
    return Rect{0, 0, m.desk.desk_columns - 1, m.desk.desk_lines - 1};
}

// The outline of a screen rectangle with the given line cells and corners (corners 0 = none).
void outline(int idx, const Rect& bound, const Rect& r, uint16_t v, uint16_t h,
             const BoxCorners* bc) {
    // The rectangle must be at least one column wide, since front and back below need an element
    // to write to. With a width of exactly 1 they are the same cell and the right corner wins.
    const int w = vp_width(r);
    std::vector<uint16_t> line(static_cast<size_t>(w), h);
    if (bc) {
        // Corners take their attribute from the horizontal line cell, so the top and bottom lines
        // have one colour from end to end.
        const uint16_t a = h & 0xFF00;
        line.front() = a | bc->top_left;
        line.back() = a | bc->top_right;
    }
    emit_clipped(idx, bound, r.row1, r.col1, line.data(), w);
    // A rectangle one row high is drawn as its top line alone; a second pass would overwrite the
    // top corners with the bottom ones.
    if (r.row2 != r.row1) {
        if (bc) {
            const uint16_t a = h & 0xFF00;
            line.front() = a | bc->bottom_left;
            line.back() = a | bc->bottom_right;
        }
        emit_clipped(idx, bound, r.row2, r.col1, line.data(), w);
    }
    for (int y = r.row1 + 1; y < r.row2; ++y) {
        emit_clipped(idx, bound, y, r.col1, &v, 1);
        if (r.col2 != r.col1) emit_clipped(idx, bound, y, r.col2, &v, 1);
    }
}

void draw_shadow(int idx, const Window& w) {
    Rect sh[2];
    shadow_rects(vp_outer(w), &sh[0], &sh[1]);
    const uint16_t a = attr_bits(g_look.shadow);
    const Rect scr = screen_bounds();
    for (const Rect& s0 : sh) {
        Rect s;
        if (!intersect(s0, scr, &s)) continue;
        const int n = vp_width(s);
        std::vector<uint16_t> cells(static_cast<size_t>(n));
        for (int y = s.row1; y <= s.row2; ++y) {
            // A transparent shadow keeps the characters already on the screen and replaces their
            // attribute. The windows below must therefore have painted first, which is why vp_hide
            // and vp_move post their paints from the bottom of the stack upwards.
            if (g_look.transparent_shadow) {
                scr_read(y, s.col1, cells.data(), n);
                for (auto& c : cells)
                    c = static_cast<uint16_t>((c & 0x00FF) | a);
            } else {
                std::fill(cells.begin(), cells.end(), static_cast<uint16_t>(a | ' '));
            }
            emit(idx, y, s.col1, cells.data(), n);
        }
    }
}

// Frame bars follow the window's size: the vertical one spans the client height on the right frame
// line, the horizontal one the client width on the bottom frame line.
void fit_frame_bars(int idx, Window& w) {
    // Control rectangles count from the client's top left cell, so column cw is the frame line
    // just right of the client and row ch the one just below. A 40 by 10 client gets its vertical
    // bar at column 40, rows 0 to 9, with length 8.
    const int cw = vp_width(w.client), ch = vp_height(w.client);
    for (Control* c = w.first; c; c = c->next) {
        if (c->kind != CTL_SCROLLBAR || (c->id != SB_VERTICAL_ID && c->id != SB_HORIZONTAL_ID))
            continue;
        auto* sb = static_cast<SbData*>(c->data);
        if (c->id == SB_VERTICAL_ID) {
            c->rect = Rect{cw, 0, cw, ch - 1};
            if (sb) sb->length = ch - 2;
        } else {
            c->rect = Rect{0, ch, cw - 1, ch};
            if (sb) sb->length = cw - 2;
        }
        // A window that shrank can leave the position past the end of its bar. The inner max keeps
        // the upper limit from dropping below 0, which std::clamp does not allow.
        if (sb) sb->pos = std::clamp(sb->pos, 0, std::max(0, sb->length - 1));
    }
}

void draw_frame_parts(int idx, Window& w) {
    if (!(w.flags & BORDER)) return;
    const bool act = (idx == g_mgr.active);
    const bool dlg = (w.flags & VP_DIALOG) != 0;
    // Decided at drawing time from the current active window, so a frame always shows the state of
    // now and not that of the moment the event was posted.
    const int s = act ? 0 : 1;
    const AttrPair& pv = dlg ? g_look.dlg_frame_v[s] : g_look.frame_v[s];
    const AttrPair& ph = dlg ? g_look.dlg_frame_h[s] : g_look.frame_h[s];
    const uint16_t v = pick(pv), h = pick(ph);
    BoxCorners bc{};
    // Line characters that have no entry in the box table get no corners; the horizontal line then
    // simply runs through to both ends.
    const BoxCorners* pbc = box_corners(v & 0xFF, h & 0xFF, &bc) == 0 ? &bc : nullptr;
    const Rect o = vp_outer(w);
    outline(idx, o, o, v, h, pbc);
    // The bars lie on the frame lines, so they are fitted and drawn after the outline, which would
    // otherwise wipe them out. The title comes last for the same reason.
    fit_frame_bars(idx, w);
    for (Control* c = w.first; c; c = c->next)
        if (c->kind == CTL_SCROLLBAR && (c->id == SB_VERTICAL_ID || c->id == SB_HORIZONTAL_ID) &&
            c->visible)
            ctl_call(idx, c, nullptr, CTL_MSG_DRAW, 0);
    if (!w.title.empty()) {
        const AttrPair& pt = dlg ? g_look.dlg_title[s] : g_look.title[s];
        const uint16_t ta = attr_bits(pt);
        const int len = static_cast<int>(w.title.size());
        // Centred over the client area: for columns 10 to 49 and a title of 6 characters the start
        // is 10 + 20 - 3 = 27.
        const int start = w.client.col1 + vp_width(w.client) / 2 - len / 2;
        std::vector<uint16_t> cells(static_cast<size_t>(len));
        for (int i = 0; i < len; ++i)
            cells[i] = ta | static_cast<uint8_t>(w.title[i]);
        // The title lies on the top frame line, within the client area's columns.
        emit_clipped(idx, Rect{w.client.col1, o.row1, w.client.col2, o.row1}, o.row1, start,
                     cells.data(), len);
    }
}

void place_screen_cursor(const Window& w) {
    ScrArgs a{};
    a.selector = CURSOR_POSITION;
    // The stored cursor counts from the text area, not from the client area or the screen.
    a.scr_row1 = w.text.row1 + w.cursor.row;
    a.scr_col1 = w.text.col1 + w.cursor.col;
    desktop(SCR, SCR_CURSOR, &a);
}

void explode(int idx, Window& w) {
    const Rect& c = w.client;
    const int cx = c.col1 + vp_width(c) / 2, cy = c.row1 + vp_height(c) / 2;
    // Starts as the single cell in the middle and grows up to 3 cells on each side per step. For
    // client columns 10 to 30 the widths drawn are 20 to 20, 17 to 23, 14 to 26, 11 to 29 and 10
    // to 30.
    Rect r{cx, cy, cx, cy};
    const uint16_t v = pick(g_look.frame_v[0]), h = pick(g_look.frame_h[0]);
    BoxCorners bc{};
    const BoxCorners* pbc = box_corners(v & 0xFF, h & 0xFF, &bc) == 0 ? &bc : nullptr;
    const Rect o = vp_outer(w);
    for (;;) {
        fill_clipped(idx, c, r, w.cell);
        if (w.flags & BORDER)
            outline(idx, o, Rect{r.col1 - 1, r.row1 - 1, r.col2 + 1, r.row2 + 1}, v, h, pbc);
        // Each step is sent out at once; without this flush only the finished window would be
        // seen.
        flush_now();
        // The loop ends because max and min stop every edge exactly at the client's edge. The test
        // comes after the drawing, so the full size is drawn as well.
        if (r.col1 == c.col1 && r.col2 == c.col2 && r.row1 == c.row1 && r.row2 == c.row2) break;
        r.col1 = std::max(c.col1, r.col1 - 3);
        r.col2 = std::min(c.col2, r.col2 + 3);
        r.row1 = std::max(c.row1, r.row1 - 3);
        r.row2 = std::min(c.row2, r.row2 + 3);
    }
}

void post_simple(int idx, int type, int w2 = 0) {
    Event e{};
    e[0] = type;
    e[2] = w2;
    evt_post(idx, &e);
}

void post_paint(int idx, int explode_value, const Rect& rel) {
    Event e{};
    e[0] = EVT_PAINT;
    // Slot 2 is nonzero for the first paint after a window enters the stack and makes
    // vp_preprocess fill or explode it. Slots 3 to 6 give the area to repaint, counted from the
    // client's top left cell.
    e[2] = explode_value;
    e[3] = rel.col1;
    e[4] = rel.row1;
    e[5] = rel.col2;
    e[6] = rel.row2;
    evt_post(idx, &e);
}

void post_paint_all(int idx, const Window& w, int explode_value) {
    post_paint(idx, explode_value, Rect{0, 0, vp_width(w.client) - 1, vp_height(w.client) - 1});
}

int background_proc(Event* ev) {
    if ((*ev)[0] != EVT_PAINT) return 0;
    const int idx = (*ev)[1];
    Window* w = vp_rec(idx);
    if (!w) return 0;
    Rect r{(*ev)[3], (*ev)[4], (*ev)[5], (*ev)[6]};
    AttrPair p{};
    // The window's cell was already picked for colour or mono when it was created. Both halves get
    // the same value, so that the pick inside vp_fill returns it unchanged.
    p.cell[0] = p.cell[1] = w->cell;
    vp_fill(idx, &r, &p);
    // The background becomes the active window when vp_hide finds no other window to activate, and
    // its paint then flushes here.
    if (g_mgr.active == idx) flush_now();
    return 0;
}

// A background window joins the group of background windows at the bottom, above those already
// there, so that a later one (the status line) is not hidden under the desktop.
void stack_insert_background(int idx) {
    auto& s = g_mgr.stack;
    size_t at = 0;
    // Walks past the background windows at the bottom. With a stack of 0, 3, 5 in which only 0 is
    // a background window, a new background window 6 gives 0, 6, 3, 5.
    while (at < s.size()) {
        const Window* o = vp_rec(s[at]);
        if (!o || !(o->flags & VP_BACKGROUND)) break;
        ++at;
    }
    s.insert(s.begin() + static_cast<long>(at), idx);
}

void stack_remove(int idx) {
    auto& s = g_mgr.stack;
    // An index that is not in the list changes nothing, so vp_activate can call this for a window
    // that is shown for the first time.
    s.erase(std::remove(s.begin(), s.end(), idx), s.end());
}

void lose_focus_of(int idx) {
    Window* w = vp_rec(idx);
    if (w && w->focus) ctl_focus(idx, w->focus->id, 0);
}

void draw_clock() {
    Manager& m = g_mgr;
    if (!m.open || !m.menu_enabled || !g_look.clock_on) return;
    const uint16_t a = attr_bits(g_look.clock);
    uint16_t cells[5];
    for (int i = 0; i < 5; ++i)
        cells[i] = a | static_cast<uint8_t>(m.clock_text[i]);
    // Written directly and not through emit, because the clock belongs to no window; row 0 lies
    // outside the desktop while the menu is enabled. ui_menu_width leaves out the same five
    // columns.
    scr_write(0, m.desk.desk_columns - 5, cells, 5);
}

void current_clock(char out[6]) {
    std::time_t t = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    ui_clock_format(tmv.tm_hour, tmv.tm_min, g_look.clock_24h, out);
}

} // namespace

// ---------------------------------------------------------------------------------------------

AttrPair attr_pair(int ch, int fg, int bg, int bright, int blink, uint16_t mono_cell) {
    AttrPair p{};
    const int c = ch & 0xFF;
    // Character in the low byte, foreground in bits 8 to 11, background in bits 12 to 15: 'A' with
    // foreground 15 on background 1 gives 0x1F41. Bright sets the top foreground bit, so 7 becomes
    // 15, and blink sets the top background bit.
    p.cell[0] = static_cast<uint16_t>(c | ((fg & 0x0F) << 8) | ((bg & 0x0F) << 12) |
                                      (bright ? 0x0800 : 0) | (blink ? 0x8000 : 0));
    // The character is merged into the mono cell with an or, so mono_cell should arrive with an
    // empty low byte.
    p.cell[1] = static_cast<uint16_t>(mono_cell | c);
    return p;
}

AttrPair attr_pair_bytes(int ch, int colour_attr, int mono_attr) {
    AttrPair p{};
    p.cell[0] = static_cast<uint16_t>(((colour_attr & 0xFF) << 8) | (ch & 0xFF));
    p.cell[1] = static_cast<uint16_t>(((mono_attr & 0xFF) << 8) | (ch & 0xFF));
    return p;
}

Manager& ui_mgr() {
    return g_mgr;
}
WindowLook& ui_look() {
    return g_look;
}

AttrPair* ui_colour_rows() {
    // The rows are built on first use and not rebuilt when the interface opens again, so changes a
    // caller makes through the returned pointer last.
    if (!g_rows_set) init_rows();
    return g_rows;
}

void attr_of_row(int row, int ch, AttrPair* out) {
    if (!out) return;
    const AttrPair* rows = ui_colour_rows();
    // An unknown row falls back to row 0 instead of failing, so out is filled whenever it is not
    // null.
    if (row < 0 || row >= COLOUR_ROWS) row = 0;
    const int c = ch & 0xFF;
    out->cell[0] = static_cast<uint16_t>((rows[row].cell[0] & 0xFF00) | c);
    out->cell[1] = static_cast<uint16_t>((rows[row].cell[1] & 0xFF00) | c);
}

int ui_colour_index() {
    return g_mgr.colour_index;
}

int box_corners(int vertical_ch, int horizontal_ch, BoxCorners* out) {
    // Returns -1 and leaves out untouched when the pair is not in the table; callers use that to
    // draw without corners.
    for (const BoxRow& b : k_box) {
        if (b.v == vertical_ch && b.h == horizontal_ch) {
            if (out) *out = b.c;
            return 0;
        }
    }
    return -1;
}

long ui_cells_written() {
    return g_mgr.cells_written;
}

Window* vp_rec(int index) {
    // The range check lets callers pass -1 for "no window" and get null, the same answer as for an
    // empty slot.
    if (index < 0 || index >= VP_MAX) return nullptr;
    return g_mgr.slot[index].get();
}

int vp_stack_pos(int index) {
    const auto& s = g_mgr.stack;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == index) return static_cast<int>(i);
    return -1;
}

Rect vp_outer(const Window& w) {
    // Border included, shadow left out: vp_at should not take a click on a shadow for one on the
    // window, and emit treats shadows separately.
    Rect o = w.client;
    if (w.flags & BORDER) {
        o.col1 -= 1;
        o.row1 -= 1;
        o.col2 += 1;
        o.row2 += 1;
    }
    return o;
}

int vp_input_window() {
    // Before any window has been activated active is -1, and input then goes to the background
    // window.
    return g_mgr.active >= 0 && vp_rec(g_mgr.active) ? g_mgr.active : g_mgr.background;
}

// ---------------------------------------------------------------------------------------------
// Start and end.

void ui_set_menu_hooks(const MenuHooks* hooks) {
    g_mgr.menu = hooks ? *hooks : MenuHooks{};
}
void ui_set_menu_enabled(int on) {
    // Ignored once the interface is open, since ui_open derives the desktop rectangle from this
    // setting and windows are placed against it.
    if (!g_mgr.open) g_mgr.menu_enabled = on ? 1 : 0;
}
int ui_menu_enabled() {
    return g_mgr.menu_enabled;
}
int ui_menu_width() {
    // Before the screen is open its width is not known yet, so 80 columns are assumed.
    const int cols = g_mgr.open ? g_mgr.desk.desk_columns : 80;
    return g_look.clock_on ? cols - 5 : cols;
}

int ui_open(const DeskRecord* desk) {
    Manager& m = g_mgr;
    if (m.open) return -1;
    try {
        m.mask.assign(256, 0);
        m.row_buf.assign(256, 0);
        m.stack.clear();
        m.stack.reserve(VP_MAX);
    } catch (const std::bad_alloc&) {
        desktop(DESK, DESK_CLOSE, nullptr);
        std::fputs("formation: out of memory\n", stderr);
        std::exit(2);
    }
    DeskRecord d{};
    if (desk) {
        d = *desk;
    } else {
        d.desk_lines = 0;
        d.mouse = 1;
        d.dclick_time = 500;
    }
    if (!desktop(DESK, DESK_OPEN, &d)) return -1;
    // Reads the desktop's record back into the manager; the sizes used from here on come from this
    // answer and not from the request.
    desktop(DESK, DESK_QUERY, &m.desk);
    m.colour_index = m.desk.colour ? 0 : 1;
    ui_colour_rows();
    m.hold = 0;
    m.pending = 0;
    m.capture = 0;
    m.active = -1;
    m.background = -1;
    m.cells_written = 0;
    // An empty text differs from every formatted time, so the first ui_clock_tick below is sure to
    // draw the clock.
    m.clock_text[0] = 0;
    evt_reset();
    m.desk_rect = Rect{0, m.menu_enabled ? 1 : 0, m.desk.desk_columns - 1, m.desk.desk_lines - 1};
    // Must be set before the background is created, because vp_create refuses to work while the
    // interface is closed. It also needs the desktop rectangle from the line above.
    m.open = 1;
    // A right or bottom edge of -1 asks vp_create to stretch the window to the desktop's edge.
    Rect all{0, 0, -1, -1};
    const int bg =
        vp_create(&all, VP_BACKGROUND | VP_OPEN, nullptr, &g_look.background, background_proc);
    if (bg < 0) {
        m.open = 0;
        desktop(DESK, DESK_CLOSE, nullptr);
        std::fputs("formation: out of memory\n", stderr);
        std::exit(2);
    }
    m.background = bg;
    if (m.menu_enabled) {
        const uint16_t blank = attr_bits(g_look.clock) | ' ';
        std::vector<uint16_t> row(static_cast<size_t>(m.desk.desk_columns), blank);
        scr_write(0, 0, row.data(), m.desk.desk_columns);
        ui_clock_tick();
        if (m.menu.draw) m.menu.draw();
    }
    // The background's paint waits in the queue with the paints of the windows created before
    // the first event loop, so that what covers the background is drawn before anything is sent.
    return 0;
}

void ui_close() {
    Manager& m = g_mgr;
    if (!m.open) return;
    // vp_destroy refuses the background window, so that one is skipped here and taken apart by
    // hand afterwards.
    for (int i = 0; i < VP_MAX; ++i)
        if (m.slot[i] && i != m.background) vp_destroy(i);
    if (m.background >= 0 && m.slot[m.background]) {
        ctl_destroy_all(m.background);
        m.slot[m.background].reset();
    }
    // Destroying the windows has posted hide and activation events along the way; they are dropped
    // here, since nobody is left to receive them.
    evt_reset();
    m.stack.clear();
    m.background = -1;
    m.active = -1;
    m.hold = 0;
    m.pending = 0;
    m.capture = 0;
    desktop(DESK, DESK_CLOSE, nullptr);
    m.open = 0;
}

int ui_is_open() {
    return g_mgr.open;
}

void ui_hold() {
    // Holds nest: each call needs its own ui_release before ui_refresh sends anything again.
    ++g_mgr.hold;
}
void ui_release() {
    // Releasing does not flush by itself. A refresh asked for during the hold is only noted as
    // pending, and a surplus release leaves the count at 0.
    if (g_mgr.hold > 0) --g_mgr.hold;
}
int ui_held() {
    return g_mgr.hold;
}

void ui_refresh() {
    if (!g_mgr.open) return;
    if (g_mgr.hold == 0) {
        flush_now();
        g_mgr.pending = 0;
    } else {
        g_mgr.pending = 1;
    }
}

void ui_clock_format(int hours, int minutes, int h24, char out[6]) {
    // Adding the modulus once more brings negative values into range: -1 hours becomes 23, and 25
    // becomes 1.
    hours = ((hours % 24) + 24) % 24;
    minutes = ((minutes % 60) + 60) % 60;
    if (h24) {
        std::snprintf(out, 6, "%02d:%02d", hours, minutes);
    } else {
        int h = hours % 12;
        // In the 12 hour form midnight and noon both read 12. Hour 13 prints as a space and 1, so
        // the text is five characters in either form, as draw_clock and the comparison in
        // ui_clock_tick need.
        if (h == 0) h = 12;
        std::snprintf(out, 6, "%2d:%02d", h, minutes);
    }
}

int ui_idle_wait_ms() {
    const Manager& m = g_mgr;
    // Without a clock nothing changes by itself, so the wait is a full hour.
    if (!m.open || !m.menu_enabled || !g_look.clock_on) return 3600 * 1000;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // At 12.5 seconds past the minute this is 12500, and the wait comes to 47505 milliseconds.
    const long into_minute = (ts.tv_sec % 60) * 1000L + ts.tv_nsec / 1000000L;
    return static_cast<int>(60000 - into_minute) + 5; // a little past the turn of the minute
}

int ui_clock_tick() {
    Manager& m = g_mgr;
    if (!m.open || !m.menu_enabled || !g_look.clock_on) return 0;
    char now[6];
    current_clock(now);
    // Compares all six bytes, terminator included, and draws only when the text has changed. The
    // return value tells the caller whether there is something new to flush; nothing is flushed
    // here.
    if (std::memcmp(now, m.clock_text, 6) == 0) return 0;
    std::memcpy(m.clock_text, now, 6);
    draw_clock();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Windows.

int vp_create(const Rect* rect, int flags, const char* title, const AttrPair* cells,
              WindowProc proc) {
    Manager& m = g_mgr;
    if (!m.open || !rect) return -1;
    // A background window has no frame, and therefore no scroll bars either, as these sit on the
    // frame lines.
    if (flags & VP_BACKGROUND) flags &= ~(BORDER | HSCROLL | VSCROLL);
    const int b = (flags & BORDER) ? 1 : 0;
    const int shadow_cols = (flags & SHADOW) ? g_look.shadow_width : 0;
    const int shadow_rows = (flags & SHADOW) ? 1 : 0;
    // Desktop coordinates in, screen coordinates kept.
    Rect c{rect->col1, rect->row1 + m.desk_rect.row1, rect->col2, rect->row2 + m.desk_rect.row1};
    // Leaves room for border and shadow. On 80 columns with a border and a shadow of 2, the client
    // ends at column 76, the frame at 77 and the shadow at 79.
    if (rect->col2 == -1) c.col2 = m.desk_rect.col2 - b - shadow_cols;
    if (rect->row2 == -1) c.row2 = m.desk_rect.row2 - b - shadow_rows;
    if (!well_formed(c)) return -1;
    // The whole extent, frame and shadow included, must fit on the desktop; a window that does not
    // fit is refused, not moved or cut.
    if (c.col1 - b < m.desk_rect.col1 || c.row1 - b < m.desk_rect.row1 ||
        c.col2 + b + shadow_cols > m.desk_rect.col2 || c.row2 + b + shadow_rows > m.desk_rect.row2)
        return -1;
    int idx = -1;
    // Takes the lowest free slot, so the index of a destroyed window is soon used again and
    // callers must not keep old ones.
    for (int i = 0; i < VP_MAX; ++i)
        if (!m.slot[i]) {
            idx = i;
            break;
        }
    if (idx < 0) return -1;
    std::unique_ptr<Window> w(new (std::nothrow) Window);
    if (!w) return -1;
    w->client = c;
    w->text = c;
    // The open flag is left out here and set by vp_activate, so that it agrees with membership in
    // the stacking list.
    w->flags = flags & ~VP_OPEN;
    try {
        // The title is cut to the client's width. If the memory runs out here the slot is still
        // empty and the unique_ptr frees the window.
        if ((flags & BORDER) && title)
            w->title.assign(title, std::min<size_t>(std::strlen(title), vp_width(c)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // A caller's cell counts only if both its character and its attribute are nonzero; 0x7000 or
    // 0x0020 falls back to the default cell for dialogs or windows.
    if (cells && (pick(*cells) & 0x00FF) != 0 && pick(*cells) > 255)
        w->cell = pick(*cells);
    else
        w->cell = pick((flags & VP_DIALOG) ? g_look.dialog_cell : g_look.window_cell);
    w->proc = proc;
    w->callback = dlg_default_callback;
    // The slot must be filled before the scroll bars are added, because ctl_add is given the
    // window by its index.
    m.slot[idx] = std::move(w);
    Window& wr = *m.slot[idx];
    const int cw = vp_width(c), ch = vp_height(c);
    bool ok = true;
    if (flags & VSCROLL) {
        SbData* sb = new (std::nothrow) SbData{ch - 2, 0, 1, -1};
        if (!sb || !ctl_add(idx, CTL_SCROLLBAR, SB_VERTICAL_ID, 0, Rect{cw, 0, cw, ch - 1}, nullptr,
                            sb, 1)) {
            // After a failure the data is still held here and has to be released; if the
            // allocation itself failed, deleting null does nothing.
            delete sb;
            ok = false;
        } else {
            wr.vsb = 1;
        }
    }
    if (ok && (flags & HSCROLL)) {
        SbData* sb = new (std::nothrow) SbData{cw - 2, 0, 0, -1};
        if (!sb || !ctl_add(idx, CTL_SCROLLBAR, SB_HORIZONTAL_ID, 0, Rect{0, ch, cw - 1, ch},
                            nullptr, sb, 1)) {
            delete sb;
            ok = false;
        } else {
            wr.hsb = 1;
        }
    }
    // Undoes everything, including a vertical bar that was already added when the horizontal one
    // failed, so no half-built window keeps the slot.
    if (!ok) {
        ctl_destroy_all(idx);
        m.slot[idx].reset();
        return -1;
    }
    // Posted before the activation, so the window's creation event is queued ahead of its
    // activation and paint events.
    post_simple(idx, EVT_CREATED);
    if (flags & VP_OPEN) vp_activate(idx);
    return idx;
}

int vp_destroy(int index) {
    Manager& m = g_mgr;
    Window* w = vp_rec(index);
    if (!w || index == m.background) return -1;
    if (w->flags & VP_OPEN) {
        // A modal window is hidden too: it is going away.
        w->flags &= ~VP_MODAL;
        // Hiding comes first, while the record still exists: it picks the next active window and
        // has the uncovered area repainted.
        vp_hide(index);
    }
    if (m.active == index) m.active = -1;
    post_simple(index, EVT_DESTROYED);
    ctl_destroy_all(index);
    m.slot[index].reset();
    // Nothing queued for the old window may reach a later window in the same slot.
    evt_purge(index);
    return 0;
}

int vp_set_title(int index, const char* title, int redraw) {
    Window* w = vp_rec(index);
    if (!w || !(w->flags & BORDER)) return -1;
    try {
        // Cut to the client's width, so a long title never runs past the frame. A null title
        // empties it.
        if (title)
            w->title.assign(title, std::min<size_t>(std::strlen(title), vp_width(w->client)));
        else
            w->title.clear();
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Other windows keep the old title on the screen until their next paint.
    if (redraw && index == g_mgr.active && (w->flags & VP_OPEN)) draw_frame_parts(index, *w);
    return 0;
}

int vp_activate(int index) {
    Manager& m = g_mgr;
    Window* w = vp_rec(index);
    if (!w) return -1;
    if (index == m.active) return 0;
    // Has to be read before the stack changes. It becomes the paint event's first-time mark, so a
    // window that is only raised does not explode again.
    const bool newly = vp_stack_pos(index) < 0;
    // A background window gets its place at the bottom and a paint but never becomes active here,
    // and showing it again does not raise it.
    if (w->flags & VP_BACKGROUND) {
        if (newly) stack_insert_background(index);
    } else {
        stack_remove(index);
        m.stack.push_back(index);
        const int prev = m.active;
        if (prev >= 0 && vp_rec(prev)) {
            lose_focus_of(prev);
            // The loser's event is queued before the winner's, but the active index changes at
            // once. By the time vp_preprocess handles this event, the old window is no longer
            // active and gets its inactive frame.
            post_simple(prev, EVT_ACTIVATE, 0);
        }
        post_simple(index, EVT_ACTIVATE, 1);
        m.active = index;
    }
    post_paint_all(index, *w, newly ? 1 : 0);
    w->flags |= VP_OPEN;
    return 0;
}

int vp_show(int index, int mode) {
    Window* w = vp_rec(index);
    if (!w) return -1;
    // The change to the explode flag stays with the window for later showings; any other mode
    // leaves it as it is.
    if (mode == SHOW_NO_EXPLODE) w->flags &= ~EXPLODE;
    if (mode == SHOW_EXPLODE) w->flags |= EXPLODE;
    return vp_activate(index);
}

int vp_hide(int index) {
    Manager& m = g_mgr;
    Window* w = vp_rec(index);
    if (!w || index == m.background) return -1;
    // A modal window cannot be hidden while it is active; vp_destroy clears the flag first to get
    // past this.
    if (index == m.active && (w->flags & VP_MODAL)) return -1;
    if (vp_stack_pos(index) < 0) return 0; // not shown: nothing to hide
    // Taken before the window leaves the stack, shadow included, as the area the background has to
    // repaint.
    const Rect gone = full_extent(*w);
    stack_remove(index);
    w->flags &= ~VP_OPEN;
    if (index == m.active) {
        int next = -1;
        // Searches from the top for the window that was next in front, passing over background
        // windows.
        for (int i = static_cast<int>(m.stack.size()) - 1; i >= 0; --i) {
            const Window* o = vp_rec(m.stack[i]);
            if (o && !(o->flags & VP_BACKGROUND)) {
                next = m.stack[i];
                break;
            }
        }
        if (next >= 0) {
            // The active index still names the window being hidden, so vp_activate takes the focus
            // from it and posts its deactivation. The other branch has to do both itself.
            vp_activate(next);
        } else {
            lose_focus_of(index);
            post_simple(index, EVT_ACTIVATE, 0);
            m.active = m.background;
        }
    }
    post_simple(index, EVT_HIDDEN);
    // Paints are posted bottom up, so that upper windows and transparent shadows land on finished
    // ground. The background repaints only the uncovered part, turned from screen into client
    // coordinates; the others repaint completely.
    for (int s : m.stack) {
        const Window* o = vp_rec(s);
        if (!o) continue;
        if (s == m.background) {
            Rect r;
            if (intersect(gone, o->client, &r))
                post_paint(s, 0,
                           Rect{r.col1 - o->client.col1, r.row1 - o->client.row1,
                                r.col2 - o->client.col1, r.row2 - o->client.row1});
        } else {
            post_paint_all(s, *o, 0);
        }
    }
    return 0;
}

int vp_move(int index, const Rect* rect) {
    Manager& m = g_mgr;
    Window* w = vp_rec(index);
    // Only the active window can be moved, and it must not be a background window.
    if (!w || !rect || index != m.active || index == m.background || (w->flags & VP_BACKGROUND))
        return -1;
    const int b = (w->flags & BORDER) ? 1 : 0;
    const int sc = (w->flags & SHADOW) ? g_look.shadow_width : 0;
    const int sr = (w->flags & SHADOW) ? 1 : 0;
    Rect c{rect->col1, rect->row1 + m.desk_rect.row1, rect->col2, rect->row2 + m.desk_rect.row1};
    if (!well_formed(c)) return -1;
    if (c.col1 - b < m.desk_rect.col1 || c.row1 - b < m.desk_rect.row1 ||
        c.col2 + b + sc > m.desk_rect.col2 || c.row2 + b + sr > m.desk_rect.row2)
        return -1;
    const Rect old = full_extent(*w);
    const int pos = vp_stack_pos(index);
    // Windows below are posted first and the moved window last, which redraws the old place before
    // the new one. Nothing has to be posted for windows above.
    for (int i = 0; i < pos; ++i) {
        const int s = m.stack[i];
        const Window* o = vp_rec(s);
        if (!o) continue;
        if (s == m.background) {
            Rect r;
            if (intersect(old, o->client, &r))
                post_paint(s, 0,
                           Rect{r.col1 - o->client.col1, r.row1 - o->client.row1,
                                r.col2 - o->client.col1, r.row2 - o->client.row1});
        } else {
            post_paint_all(s, *o, 0);
        }
    }
    w->client = c;
    // Any narrower text area is lost by a move and must be set again by the caller.
    w->text = c;
    if (!in_rect(Rect{0, 0, vp_width(c) - 1, vp_height(c) - 1}, w->cursor.col, w->cursor.row))
        w->cursor = Point{0, 0};
    // Assigning the title again cuts it to the new width, and the copy keeps the string from being
    // assigned out of its own buffer. A title cut this way does not grow back when the window is
    // widened.
    std::string t = w->title;
    vp_set_title(index, t.empty() ? nullptr : t.c_str(), 0);
    fit_frame_bars(index, *w);
    post_paint_all(index, *w, 0);
    return 0;
}

int vp_get_rects(int index, Rect* client, Rect* text, Rect* desk) {
    const Manager& m = g_mgr;
    const Window* w = vp_rec(index);
    if (!w) return -1;
    const int off = m.desk_rect.row1;
    // Three origins are in use: the client comes back in desktop coordinates as vp_create takes
    // them, the text area relative to the client, and the desktop with its first row as 0.
    if (client)
        *client = Rect{w->client.col1, w->client.row1 - off, w->client.col2, w->client.row2 - off};
    if (text)
        *text = Rect{w->text.col1 - w->client.col1, w->text.row1 - w->client.row1,
                     w->text.col2 - w->client.col1, w->text.row2 - w->client.row1};
    if (desk) *desk = Rect{m.desk_rect.col1, 0, m.desk_rect.col2, m.desk_rect.row2 - off};
    return 0;
}

int vp_set_text_area(int index, Rect* rect, int set) {
    Window* w = vp_rec(index);
    if (!w || !rect) return -1;
    if (!set) {
        *rect = Rect{w->text.col1 - w->client.col1, w->text.row1 - w->client.row1,
                     w->text.col2 - w->client.col1, w->text.row2 - w->client.row1};
        return 0;
    }
    // Given relative to the client and kept in screen coordinates. It must lie completely inside
    // the client; otherwise the old area stays in force.
    const Rect t{rect->col1 + w->client.col1, rect->row1 + w->client.row1,
                 rect->col2 + w->client.col1, rect->row2 + w->client.row1};
    if (!well_formed(t) || rect->col1 < 0 || rect->row1 < 0 || t.col2 > w->client.col2 ||
        t.row2 > w->client.row2)
        return -1;
    w->text = t;
    return 0;
}

int vp_set_user(int index, void* user) {
    Window* w = vp_rec(index);
    if (!w) return -1;
    w->user = user;
    return 0;
}

void* vp_get_user(int index) {
    Window* w = vp_rec(index);
    return w ? w->user : nullptr;
}

int vp_set_proc(int index, WindowProc proc) {
    Window* w = vp_rec(index);
    if (!w) return -1;
    w->proc = proc;
    return 0;
}

int vp_set_callback(int index, DlgCallback cb) {
    Window* w = vp_rec(index);
    if (!w) return -1;
    // Null restores the default, so a window always has a callback to call.
    w->callback = cb ? cb : dlg_default_callback;
    return 0;
}

DlgCallback vp_get_callback(int index) {
    Window* w = vp_rec(index);
    return w ? w->callback : nullptr;
}

int vp_get_flags(int index) {
    Window* w = vp_rec(index);
    // For a window that does not exist the answer is -1, which has every bit set, so test for it
    // before testing single flags.
    return w ? w->flags : -1;
}

int vp_set_flags(int index, int flags, int on) {
    Window* w = vp_rec(index);
    if (!w) return -1;
    // The open and background flags belong to the manager.
    flags &= ~(VP_OPEN | VP_BACKGROUND);
    if (on)
        w->flags |= flags;
    else
        w->flags &= ~flags;
    return 0;
}

int vp_exists(int index) {
    return vp_rec(index) ? 1 : 0;
}
int vp_active() {
    return g_mgr.active;
}
int vp_background() {
    return g_mgr.background;
}
int vp_is_active(int index) {
    return index >= 0 && index == g_mgr.active ? 1 : 0;
}

int vp_stack(int* out, int max) {
    const auto& s = g_mgr.stack;
    // Fills from the bottom of the stack, up to max entries, but returns the full count, so a call
    // with a null out tells how much room is needed.
    for (int i = 0; out && i < max && i < static_cast<int>(s.size()); ++i)
        out[i] = s[i];
    return static_cast<int>(s.size());
}

int vp_at(int col, int row) {
    const auto& s = g_mgr.stack;
    // Searches from the top, so the frontmost window wins where several overlap. The frame counts
    // as part of the window.
    for (int i = static_cast<int>(s.size()) - 1; i >= 0; --i) {
        const Window* w = vp_rec(s[i]);
        if (w && in_rect(vp_outer(*w), col, row)) return s[i];
    }
    return -1;
}

int vp_next() {
    // Brings the lowest ordinary window to the front, so repeated calls go round all of them: with
    // 0 as background and the stack 0, 1, 2, 3 the result is 0, 2, 3, 1. If the only ordinary
    // window is already active, it returns -1.
    for (int s : g_mgr.stack) {
        const Window* w = vp_rec(s);
        if (w && !(w->flags & VP_BACKGROUND)) {
            if (s == g_mgr.active) return -1;
            return vp_activate(s) == 0 ? s : -1;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

int vp_write(int index, Point at, const char* text, int colour_row) {
    Manager& m = g_mgr;
    Window* w = vp_rec(index);
    if (!w || !text) return -1;
    const int row = w->text.row1 + at.row, col = w->text.col1 + at.col;
    // The start must lie inside the text area or the call fails; text that runs past the right
    // edge is cut, not wrapped.
    if (at.row < 0 || at.col < 0 || row > w->text.row2 || col > w->text.col2) return -1;
    // Cut at the text area's right edge in the scratch line.
    const int room = std::min(w->text.col2 - col + 1, UI_LINE_BUF - 1);
    int n = 0;
    while (n < room && text[n]) {
        m.line[n] = text[n];
        ++n;
    }
    m.line[n] = 0;
    AttrPair p;
    attr_of_row(colour_row, 0, &p);
    const uint16_t a = attr_bits(p);
    std::vector<uint16_t> cells(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        cells[i] = a | static_cast<uint8_t>(m.line[i]);
    emit_clipped(index, w->text, row, col, cells.data(), n);
    return 0;
}

int vp_fill(int index, const Rect* rect, const AttrPair* cell) {
    Window* w = vp_rec(index);
    if (!w || !rect || !cell) return -1;
    // The corners may be given in any order; they are sorted before being moved from client to
    // screen coordinates.
    Rect r{std::min(rect->col1, rect->col2), std::min(rect->row1, rect->row2),
           std::max(rect->col1, rect->col2), std::max(rect->row1, rect->row2)};
    r = Rect{r.col1 + w->client.col1, r.row1 + w->client.row1, r.col2 + w->client.col1,
             r.row2 + w->client.row1};
    fill_clipped(index, w->client, r, pick(*cell));
    return 0;
}

int vp_clear(int index) {
    Window* w = vp_rec(index);
    if (!w) return -1;
    // Fills the text area alone; vp_default_paint widens that area for a moment to clear the whole
    // client.
    fill_clipped(index, w->text, w->text, w->cell);
    return 0;
}

int vp_frame(int index, const Rect* rect, int style, int colour_row, const AttrPair* vertical,
             const AttrPair* horizontal) {
    Window* w = vp_rec(index);
    if (!w || !rect) return -1;
    Rect r{std::min(rect->col1, rect->col2), std::min(rect->row1, rect->row2),
           std::max(rect->col1, rect->col2), std::max(rect->row1, rect->row2)};
    r = Rect{r.col1 + w->client.col1, r.row1 + w->client.row1, r.col2 + w->client.col1,
             r.row2 + w->client.row1};
    // The caller's own cells are used as they stand, and no corners are drawn because none are
    // known for them.
    if (style == FRAME_CELLS) {
        if (!vertical || !horizontal) return -1;
        outline(index, w->client, r, pick(*vertical), pick(*horizontal), nullptr);
        return 0;
    }
    const int vch = (style & FRAME_SINGLE_V) ? 179 : 186;
    const int hch = (style & FRAME_SINGLE_H) ? 196 : 205;
    AttrPair p;
    attr_of_row(colour_row, 0, &p);
    const uint16_t a = attr_bits(p);
    BoxCorners bc{};
    // All four combinations of these characters are in the box table, so the result needs no
    // check.
    box_corners(vch, hch, &bc);
    outline(index, w->client, r, static_cast<uint16_t>(a | vch), static_cast<uint16_t>(a | hch),
            &bc);
    return 0;
}

int vp_cursor(int index, Point at) {
    Window* w = vp_rec(index);
    if (!w || index == g_mgr.background || (w->flags & VP_BACKGROUND)) return -1;
    if (at.col < 0 || at.row < 0 || at.col > vp_width(w->text) - 1 ||
        at.row > vp_height(w->text) - 1)
        return -1;
    w->cursor = at;
    // An inactive window only remembers the position; the screen cursor follows when the window is
    // activated and painted.
    if (index == g_mgr.active) place_screen_cursor(*w);
    return 0;
}

int vp_get_cursor(int index, Point* at) {
    Window* w = vp_rec(index);
    if (!w || !at) return -1;
    *at = w->cursor;
    return 0;
}

int vp_default_paint(Event* ev) {
    if (!ev || (*ev)[0] != EVT_PAINT) return -1;
    Window* w = vp_rec((*ev)[1]);
    if (!w) return -1;
    // vp_clear fills the text area only, so the client takes its place for the call and the real
    // area is put back afterwards.
    const Rect keep = w->text;
    w->text = w->client;
    vp_clear((*ev)[1]);
    w->text = keep;
    return 0;
}

int vp_put(int index, Point at, const char* text, int len, const AttrPair* attr) {
    Window* w = vp_rec(index);
    if (!w || !text || !attr) return -1;
    // A negative length means up to the terminator.
    if (len < 0) len = static_cast<int>(std::strlen(text));
    const Rect o = vp_outer(*w);
    const int row = w->client.row1 + at.row, col = w->client.col1 + at.col;
    // Positions count from the client but are cut at the outer rectangle, so row or column -1
    // reaches the frame. Text that lies wholly outside counts as success.
    if (row < o.row1 || row > o.row2 || col > o.col2) return 0;
    // Characters left of the frame are skipped. With the outer edge at column 9, the client at 10
    // and a start of -3, the text begins at column 7, so text[2] is the first one drawn.
    const int first = std::max(0, o.col1 - col);
    const int n = std::min(len, o.col2 - col + 1);
    if (n <= first) return 0;
    const uint16_t a = attr_bits(*attr);
    std::vector<uint16_t> cells(static_cast<size_t>(n - first));
    for (int i = first; i < n; ++i)
        cells[i - first] = a | static_cast<uint8_t>(text[i]);
    emit_clipped(index, o, row, col + first, cells.data(), n - first);
    return 0;
}

int vp_put_char(int index, Point at, int ch, int n, const AttrPair* attr) {
    Window* w = vp_rec(index);
    if (!w || !attr || n < 0) return -1;
    const Rect o = vp_outer(*w);
    // Limits the buffer to the width of the window, however large a count is asked for.
    n = std::min(n, vp_width(o));
    std::vector<uint16_t> cells(static_cast<size_t>(n),
                                static_cast<uint16_t>(attr_bits(*attr) | (ch & 0xFF)));
    emit_clipped(index, o, w->client.row1 + at.row, w->client.col1 + at.col, cells.data(), n);
    return 0;
}

int vp_put_cells(int index, Point at, const uint16_t* cells, int n) {
    Window* w = vp_rec(index);
    if (!w || !cells || n < 0) return -1;
    // The cells go out as they are, so the caller must have chosen their attributes for the
    // current colour index.
    emit_clipped(index, vp_outer(*w), w->client.row1 + at.row, w->client.col1 + at.col, cells, n);
    return 0;
}

int vp_place_cursor(int index, Point at) {
    Window* w = vp_rec(index);
    if (!w || index != g_mgr.active) return -1;
    const int row = w->client.row1 + at.row, col = w->client.col1 + at.col;
    // Counted from the client and allowed on the frame, unlike vp_cursor. The position is not
    // stored, so the next paint puts the cursor back to the remembered one.
    if (!in_rect(vp_outer(*w), col, row)) return -1;
    ScrArgs a{};
    a.selector = CURSOR_POSITION;
    a.scr_row1 = row;
    a.scr_col1 = col;
    desktop(SCR, SCR_CURSOR, &a);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Cell pages.

int page_alloc(Page* page) {
    if (!page || page->rows <= 0 || page->cols <= 0) return -1;
    // The tag is read before anything is written, so a new page must have been initialised. A page
    // that is already allocated is refused, which would otherwise lose its memory.
    if (page->tag == PAGE_TAG) return -1;
    const size_t n = static_cast<size_t>(page->rows) * static_cast<size_t>(page->cols);
    // If the multiplication overflowed, dividing by the rows does not give the columns back.
    if (n / static_cast<size_t>(page->rows) != static_cast<size_t>(page->cols)) return -1;
    auto* cells = new (std::nothrow) uint16_t[n];
    auto** rows = new (std::nothrow) uint16_t*[static_cast<size_t>(page->rows)];
    // Either allocation may have failed alone; both are released, and deleting a null pointer is
    // harmless.
    if (!cells || !rows) {
        delete[] cells;
        delete[] rows;
        return -1;
    }
    std::fill(cells, cells + n, uint16_t{0x0720});
    // The row table points into the one block of cells, so a line can be reached without
    // multiplying, and page_free releases just two arrays.
    for (int r = 0; r < page->rows; ++r)
        rows[r] = cells + static_cast<size_t>(r) * page->cols;
    page->cells = cells;
    page->row = rows;
    page->tag = PAGE_TAG;
    return 0;
}

int page_free(Page* page) {
    if (!page || page->tag != PAGE_TAG) return -1;
    delete[] page->cells;
    delete[] page->row;
    page->cells = nullptr;
    page->row = nullptr;
    // Clearing the tag makes a second free return -1. The size stays, so the same page can be
    // allocated again.
    page->tag = 0;
    return 0;
}

int page_show(int index, const Page* page, Point origin, const Rect* rect) {
    Window* w = vp_rec(index);
    if (!w || !page || page->tag != PAGE_TAG || !rect) return -1;
    if (origin.col < 0 || origin.row < 0) return -1;
    Rect r{std::min(rect->col1, rect->col2), std::min(rect->row1, rect->row2),
           std::max(rect->col1, rect->col2), std::max(rect->row1, rect->row2)};
    // Cut to the page from the origin on.
    r.col2 = std::min(r.col2, r.col1 + (page->cols - origin.col) - 1);
    // With a page of 100 columns, an origin at column 90 and a rectangle from 0 to 19, the right
    // edge becomes 9. An origin past the end leaves an empty rectangle, which counts as success
    // with nothing drawn.
    r.row2 = std::min(r.row2, r.row1 + (page->rows - origin.row) - 1);
    if (!well_formed(r)) return 0;
    for (int y = r.row1; y <= r.row2; ++y) {
        // Points at the first cell to show in this page line; emit_clipped moves it further if the
        // rectangle starts left of the client.
        const uint16_t* src = page->row[origin.row + (y - r.row1)] + origin.col;
        emit_clipped(index, w->client, w->client.row1 + y, w->client.col1 + r.col1, src,
                     vp_width(r));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pre-processing of paint and activation events.

void vp_preprocess(Event* ev) {
    const int idx = (*ev)[1];
    Window* w = vp_rec(idx);
    if (!w) return;
    if ((*ev)[0] == EVT_PAINT) {
        // A paint queued before the window was hidden is ignored, as it would draw a window that
        // is no longer there.
        if (!(w->flags & VP_OPEN)) return;
        // The first paint after showing lays down the ground, exploding only if the flag and the
        // desktop's settings both allow it. Later paints leave the client area alone here.
        if ((*ev)[2]) {
            const DeskRecord& d = g_mgr.desk;
            if ((w->flags & EXPLODE) && d.animation == 1 && d.limited == 0)
                explode(idx, *w);
            else
                fill_clipped(idx, w->client, w->client, w->cell);
        }
        if (w->flags & BORDER) draw_frame_parts(idx, *w);
        if (w->flags & SHADOW) draw_shadow(idx, *w);
        if (idx == g_mgr.active) {
            // The text area may have changed since the cursor was set, so a position outside it
            // goes back to the top left corner.
            if (w->cursor.col < 0 || w->cursor.row < 0 || w->cursor.col > vp_width(w->text) - 1 ||
                w->cursor.row > vp_height(w->text) - 1)
                w->cursor = Point{0, 0};
            place_screen_cursor(*w);
        }
    } else if ((*ev)[0] == EVT_ACTIVATE) {
        if ((*ev)[2] == 0) {
            // Only a window that is still inactive gets its frame redrawn. One that was activated
            // again in the meantime has a paint of its own in the queue.
            if ((w->flags & VP_OPEN) && (w->flags & BORDER) && idx != g_mgr.active)
                draw_frame_parts(idx, *w);
        } else if (idx == g_mgr.active && !w->focus && w->last_focus) {
            // Gives the focus back to the control that had it last, unless another one has taken
            // it or the window is no longer active.
            ctl_focus(idx, w->last_focus->id, 1);
        }
    }
}
