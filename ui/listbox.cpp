// List boxes: a string list in a framed, scrollable area with a cursor line and single or
// multiple selection.
#include "ui/controls.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

LbData* data(Control* c) {
    return static_cast<LbData*>(c->data);
}
// Both ends of the area belong to it, hence the + 1: screen rows 3 to 7 hold five lines. The area
// is the inside of the box, without frame or title.
int rows(const LbData* d) {
    return d->area.row2 - d->area.row1 + 1;
}
int cols(const LbData* d) {
    return d->area.col2 - d->area.col1 + 1;
}

// Keep current inside the list and the current element visible, the view filled when possible.
void settle(LbData* d) {
    const int n = strl_count(d->list);
    const int h = rows(d);
    if (n == 0) {
        d->current = 0;
        d->top = 0;
        return;
    }
    // Order matters: the index is made valid first, then the view is moved to it, then the view is
    // pulled back from the end. With 10 elements, 4 rows, current 9 and top 0, top becomes 6. With
    // 3 elements and 5 rows, n - h is -2, and the last line brings top back to 0.
    d->current = std::clamp(d->current, 0, n - 1);
    if (d->top > d->current) d->top = d->current;
    if (d->current >= d->top + h) d->top = d->current - h + 1;
    if (d->top > n - h) d->top = n - h;
    if (d->top < 0) d->top = 0;
}

// Tab stops lie every 4 characters from the start of the text, not of the screen row. A tab gives
// at least one space: after 3 characters it adds one, after 4 it adds four. Output stops at max,
// even within a tab; max must not be negative.
std::string expand_tabs(const char* s, int max) {
    std::string out;
    for (const char* p = s; *p && static_cast<int>(out.size()) < max; p++) {
        if (*p == '\t') {
            do
                out.push_back(' ');
            while (out.size() % 4 != 0 && static_cast<int>(out.size()) < max);
        } else {
            out.push_back(*p);
        }
    }
    if (static_cast<int>(out.size()) > max) out.resize(static_cast<size_t>(max));
    return out;
}

// The scroll bar is a control of its own, so it is looked up by id and told to draw itself. An
// sb_id of 0 means the box has none.
void draw_bar(int index, LbData* d) {
    if (!d->sb_id) return;
    Control* bar = ctl_find(index, d->sb_id);
    if (bar && bar->visible) ctl_call(index, bar, nullptr, CTL_MSG_DRAW, 0);
}

void lb_draw(int index, Control* c) {
    LbData* d = data(c);
    if (!c->visible) return;
    // The program may have changed the list or the position since the last drawing, so the view is
    // put right before top is used.
    settle(d);
    const AttrPair* col = c->colours;
    const AttrPair* dis = &col[LB_C_DISABLED];
    // A disabled box takes one colour pair for everything, whichever slot is asked for.
    auto pick = [&](int slot) { return c->disabled ? dis : &col[slot]; };
    const Rect& a = d->area;
    if (d->title && *d->title)
        ctlx::draw_title(index, Point{c->rect.col1, c->rect.row1}, d->title, d->hot_pos,
                         c->rect.col2 - c->rect.col1 + 1, pick(LB_C_TITLE), &col[LB_C_HOT],
                         !c->disabled);
    if (d->line_style)
        ctlx::draw_frame(index, Rect{a.col1 - 1, a.row1 - 1, a.col2 + 1, a.row2 + 1}, d->line_style,
                         pick(LB_C_FRAME));
    // This has to follow the frame: in a framed box the bar stands in the right frame column, and
    // the frame would otherwise be drawn over it.
    draw_bar(index, d);
    const int w = cols(d), h = rows(d);
    const bool focused = ctlx::has_focus(index, c);
    // The list is searched once for the top element and then followed by its links. A null node,
    // from an empty list or past the end, leaves the remaining rows blank.
    StrNode* e = strl_nth(d->list, d->top);
    for (int r = 0; r < h; r++) {
        const Point at{a.col1, a.row1 + r};
        if (!e) {
            vp_put_char(index, at, ' ', w, pick(LB_C_EMPTY));
            continue;
        }
        // The cursor colour needs the focus; without it the current element looks like any other.
        const bool cur = focused && d->top + r == d->current;
        const AttrPair* body =
            cur ? pick(LB_C_CURSOR) : pick(strl_marked(e) ? LB_C_MARKED : LB_C_ITEM);
        std::string line(static_cast<size_t>(w), ' ');
        if (d->multiple && strl_marked(e))
            line[0] = static_cast<char>(col[LB_C_MARKCHAR].cell[0] & 0xFF);
        // The first column is kept for the mark and the last stays blank, so a width of 10 shows
        // at most 8 characters. At width 1 the text is empty and the replace at position 1 is
        // still within bounds.
        const std::string text = expand_tabs(e->text, std::max(0, w - 2));
        line.replace(1, text.size(), text);
        vp_put(index, at, line.data(), w, body);
        if (!cur && strl_marked(e) && !c->disabled)
            vp_put(index, at, line.data(), 1, pick(LB_C_MARKED));
        e = e->next;
    }
    if (focused) {
        const int r = strl_count(d->list) ? d->current - d->top : 0;
        vp_place_cursor(index, Point{a.col1 + 1, a.row1 + r});
    }
}

// evt_send calls the window's procedure directly when there is one, so program code may run before
// this returns. The callers therefore do this last and do not touch the control afterwards.
void notify(int index, Control* c, int flags) {
    Event ev{};
    ev[0] = EVT_LIST;
    ev[2] = c->id;
    ev[4] = data(c)->current;
    ev[5] = flags;
    evt_send(index, &ev);
}

// After a change: view, thumb, drawing, then the list event.
void changed(int index, Control* c, int flags) {
    LbData* d = data(c);
    settle(d);
    if (d->sb_id) {
        const int n = strl_count(d->list);
        sb_pos(index, d->sb_id, 1, sb_map(index, d->sb_id, n, d->current), nullptr);
    }
    if (ctl_may_draw(index)) {
        lb_draw(index, c);
        ui_refresh();
    }
    // With no flags the box is still redrawn, but the window hears nothing; lb_set_list uses this
    // for changes the program made itself.
    if (flags) notify(index, c, flags);
}

// Make element n current; in a single list the mark follows. Returns the flags to report.
int move_to(LbData* d, int n) {
    const int count = strl_count(d->list);
    if (count == 0) return 0;
    // Steps past either end stop at the end: from 8 in a list of 10, a page of 4 asks for 12 and
    // gets 9. If that is where the cursor already was, the result is 0 and the marks stay
    // untouched.
    n = std::clamp(n, 0, count - 1);
    if (n == d->current) return 0;
    d->current = n;
    if (!d->multiple) {
        strl_unmark_all(d->list);
        strl_mark(strl_nth(d->list, n), 1);
        return LB_NOTE_MOVED | LB_NOTE_MARK;
    }
    return LB_NOTE_MOVED;
}

// Multiple selection toggles the current element's mark and leaves the others alone. A single list
// replaces whatever mark there was, and reports a move as well although current has not changed.
int mark_current(LbData* d) {
    StrNode* e = strl_nth(d->list, d->current);
    if (!e) return 0;
    if (d->multiple) {
        strl_mark(e, !strl_marked(e));
        return LB_NOTE_MARK;
    }
    strl_unmark_all(d->list);
    strl_mark(e, 1);
    return LB_NOTE_MARK | LB_NOTE_MOVED;
}

// Returns 1 when the key is used up and 0 when it may go on to others. Without the focus, hot keys
// are the sole keys taken.
int key_input(int index, Control* c, int key) {
    LbData* d = data(c);
    if (c->disabled) return 0;
    const bool focused = ctl_focused(index) == c;
    if (!focused) {
        if (ctlx::hot_match(d->hot_keys, key)) {
            ctlx::ask_focus(index, c);
            return 1;
        }
        return 0;
    }
    const LbKeys& k = lb_keys();
    const int n = strl_count(d->list);
    const int h = rows(d);
    // While the box has the focus, its own keys come before its hot keys, so a character in both
    // sets moves or marks instead of asking for the focus.
    const bool movement = key_matches(k.home, key) || key_matches(k.end, key) ||
                          key_matches(k.up, key) || key_matches(k.down, key) ||
                          key_matches(k.page_up, key) || key_matches(k.page_down, key) ||
                          key_matches(k.mark, key);
    if (!movement) {
        if (ctlx::hot_match(d->hot_keys, key)) {
            ctlx::ask_focus(index, c);
            return 1;
        }
        return 0;
    }
    // An empty list lets its movement keys pass on; in a filled one they are used up even when the
    // cursor cannot move.
    if (n == 0) return 0;
    settle(d);
    int flags = 0;
    if (key_matches(k.home, key)) {
        flags = move_to(d, 0);
    } else if (key_matches(k.end, key)) {
        flags = move_to(d, n - 1);
    } else if (key_matches(k.up, key)) {
        if (d->current > 0) {
            flags = move_to(d, d->current - 1);
            // Going up past the first visible row turns back a whole page, leaving the cursor at
            // the bottom. With 5 rows and top and current both 5, current becomes 4 and top 0.
            // Going down past the last row scrolls by one line, through settle.
            if (d->current < d->top) d->top = std::max(0, d->top - h);
        }
    } else if (key_matches(k.down, key)) {
        flags = move_to(d, d->current + 1);
    } else if (key_matches(k.page_up, key)) {
        // View and cursor move by the same amount, so the cursor keeps its screen row unless an
        // end is reached. With 5 rows, top 10 and current 12 become 5 and 7.
        d->top = std::max(0, d->top - h);
        flags = move_to(d, d->current - h);
    } else if (key_matches(k.page_down, key)) {
        d->top = std::min(std::max(0, n - h), d->top + h);
        flags = move_to(d, d->current + h);
    } else {
        flags = mark_current(d);
    }
    changed(index, c, flags);
    return 1;
}

int mouse_input(int index, Control* c, Event* ev) {
    LbData* d = data(c);
    const int x = ev->v[2], y = ev->v[3];
    // Points outside the box, and below those on its scroll bar, are refused so that another
    // control can take them. The bar needs the test because it lies within the box's rectangle.
    if (!ctlx::inside(c->rect, x, y)) return 0;
    if (d->sb_id) {
        Control* bar = ctl_find(index, d->sb_id);
        if (bar && bar->visible && ctlx::inside(bar->rect, x, y)) return 0; // the bar's own
    }
    if (c->disabled) return 1;
    const int click = ev->v[4];
    // Releases, repeats and plain moves over the box are used up without effect.
    if (ev->v[0] != EVT_MOUSE || (click != CLICK_PRESS && click != CLICK_DOUBLE)) return 1;
    // The id is copied first because changing the focus can run other code that destroys this
    // control; after that c may be read only once alive has confirmed it.
    const int id = c->id;
    if (ctl_focused(index) != c) {
        ctl_focus(index, id, 1);
        if (!ctlx::alive(index, c, id)) return 1;
    }
    d->last_click = click;
    settle(d);
    const int n = strl_count(d->list);
    const int r = y - d->area.row1;
    // The frame, the title and the blank rows below the last element can give the focus but select
    // nothing.
    const bool on_item = ctlx::inside(d->area, x, y) && d->top + r < n;
    int flags = 0;
    if (on_item) {
        const int e = d->top + r;
        // A press on another element just moves there; in a multiple list a second press on it
        // toggles the mark. A double click does not toggle, so it does not undo the press before
        // it.
        if (e != d->current) {
            flags = move_to(d, e);
        } else if (click == CLICK_PRESS && d->multiple) {
            flags = mark_current(d);
        }
        if (click == CLICK_DOUBLE)
            flags |= LB_NOTE_DCLICK | (d->multiple ? 0 : LB_NOTE_MOVED | LB_NOTE_MARK);
    }
    changed(index, c, flags);
    return 1;
}

int scroll_input(int index, Control* c, Event* ev) {
    LbData* d = data(c);
    if (c->disabled) return 1;
    const int n = strl_count(d->list);
    if (n == 0) return 1;
    const int h = rows(d);
    settle(d);
    int flags = 0;
    const bool down = ev->v[6] == 1 || ev->v[6] == 3;
    // A position of 0 or more is turned back into a list index. A negative one means a relative
    // step, by page when v[7] is set, otherwise by line.
    if (ev->v[3] >= 0) {
        flags = move_to(d, sb_unmap(index, d->sb_id, n, ev->v[3]));
    } else if (ev->v[7]) {
        d->top = down ? std::min(std::max(0, n - h), d->top + h) : std::max(0, d->top - h);
        flags = move_to(d, d->current + (down ? h : -h));
    } else {
        // A line step moves the view and the cursor together.
        const int step = down ? 1 : -1;
        const int top = std::clamp(d->top + step, 0, std::max(0, n - h));
        if (top != d->top) d->top = top;
        // Near the end the view stops while the cursor goes on: with 20 elements and 5 rows, top
        // stays at 15 and current can still step to 19.
        flags = move_to(d, d->current + step);
    }
    changed(index, c, flags);
    return 1;
}

int lb_proc(int index, Control* c, Event* ev, int msg, int arg) {
    LbData* d = data(c);
    switch (msg) {
    case CTL_MSG_FOCUS:
        // With arg set this is a question, whether the box can take the focus, and nothing is
        // drawn. Otherwise the box is redrawn, since the cursor line depends on the focus.
        if (arg) return (c->disabled || !c->visible) ? 0 : 1;
        if (ctl_may_draw(index) && c->visible) lb_draw(index, c);
        return 1;
    case CTL_MSG_DRAW:
        lb_draw(index, c);
        return 1;
    case CTL_MSG_DESTROY:
        if (d) {
            // The title is the box's own copy, made in lb_create. The list is not freed here; its
            // nodes remain the caller's.
            delete[] d->title;
            delete d;
        }
        c->data = nullptr;
        return 1;
    case CTL_MSG_INPUT:
        if (!ev) return 0;
        if (ev->v[0] == EVT_SCROLL) return scroll_input(index, c, ev);
        if (ctlx::is_key(ev)) return key_input(index, c, ev->v[2]);
        if (ctlx::is_mouse(ev)) return mouse_input(index, c, ev);
        return 0;
    case CTL_MSG_STATE:
        return -1;
    default:
        return 0;
    }
}

AttrPair g_defaults[CTL_COLOURS];

// The kind is checked before anyone casts data to LbData, so the id of another sort of control is
// answered like a missing one.
Control* find_lb(int index, int id) {
    Control* c = ctl_find(index, id);
    return (c && c->kind == CTL_LISTBOX && c->data) ? c : nullptr;
}

} // namespace

// One set of keys serves all list boxes, and the reference lets a program change it. Zeros are
// empty places that match no key.
LbKeys& lb_keys() {
    static LbKeys k{
        KeyTriple{{KEY_HOME, 1, '<'}},  KeyTriple{{KEY_END, 5, '>'}},
        KeyTriple{{KEY_UP, 8, 16}},     KeyTriple{{KEY_DOWN, ' ', 14}},
        KeyTriple{{KEY_PGUP, 21, '-'}}, KeyTriple{{KEY_PGDN, 4, '+'}},
        KeyTriple{{' ', '.', 0}},
    };
    return k;
}

void ctlx::register_listbox() {
    static bool made = false;
    if (!made) {
        // All slots get the common colours first; the ones that differ are then overwritten, so
        // this loop has to come before them.
        for (auto& p : g_defaults)
            p = attr_pair_bytes(' ', 0x71, 0x70);
        g_defaults[LB_C_MARKED] = attr_pair_bytes(' ', 0x79, 0x07);
        g_defaults[LB_C_CURSOR] = attr_pair_bytes(' ', 0x1F, 0x07);
        g_defaults[LB_C_MARKCHAR] = attr_pair_bytes('-', 0x79, 0x07);
        g_defaults[LB_C_HOT] = attr_pair_bytes(' ', 0x79, 0x07);
        g_defaults[LB_C_DISABLED] = attr_pair_bytes(' ', 0x78, 0x07);
        made = true;
    }
    ctl_register(CTL_LISTBOX, lb_proc, g_defaults);
}

int lb_create(int index, const LbTemplate* t, const AttrPair* colours, const AttrPair* sb_colours,
              int id, int visible) {
    ctlx::register_listbox();
    ctlx::register_scrollbar();
    if (!t) return -1;
    const Rect a = t->area;
    if (a.col2 < a.col1 || a.row2 < a.row1) return -1;
    int cw = 0, ch = 0;
    if (ctlx::client_size(index, &cw, &ch) < 0) return -1;
    const bool framed = t->line_style != 0;
    const int tlen = t->title ? static_cast<int>(std::strlen(t->title)) : 0;
    const bool bar = t->scroll && (a.row2 - a.row1 + 1) > 2;
    // The control's rectangle grows from the inner area. Columns 5 to 14 and rows 3 to 7 with a
    // frame become 4 to 15 and 2 to 8; a title of 20 characters then moves the top to row 1 and
    // the right edge to 23. The whole of it must fit the client area.
    Rect r = framed ? Rect{a.col1 - 1, a.row1 - 1, a.col2 + 1, a.row2 + 1} : a;
    if (bar && !framed) r.col2++; // the bar needs a column of its own
    if (tlen) {
        r.row1--;
        r.col2 = std::max(r.col2, r.col1 + tlen - 1);
    }
    if (r.col1 < 0 || r.row1 < 0 || r.col2 >= cw || r.row2 >= ch) return -1;
    // The bar's id is the box's plus CTL_ID_LIMIT, so a box with a bar must keep its own id below
    // that limit.
    if (bar && id > CTL_ID_LIMIT - 1) return -1;
    auto* d = new (std::nothrow) LbData{};
    if (!d) return -1;
    if (tlen && !(d->title = ctlx::dup(t->title))) {
        delete d;
        return -1;
    }
    d->list = t->list;
    d->area = a;
    d->current = t->current;
    d->line_style = t->line_style;
    d->hot_pos = t->hot_pos;
    d->multiple = t->multiple ? 1 : 0;
    d->top = t->top;
    d->last_click = t->last_click;
    ctlx::lower_keys(d->hot_keys, t->hot_keys);
    // Until this succeeds the data is freed here by hand. Afterwards it belongs to the control,
    // which is why a failing scroll bar below leads to ctl_destroy and not to delete.
    if (!ctl_add(index, CTL_LISTBOX, id, 0, r, colours, d, visible ? 1 : 0)) {
        delete[] d->title;
        delete d;
        return -1;
    }
    if (bar) {
        const int bar_id = id + CTL_ID_LIMIT;
        // The first value is the number of rows less two; the demand for more than two rows above
        // keeps it at 1 or more.
        SbData sb{a.row2 - a.row1 - 1, 0, 1, id};
        if (sb_create(index, Point{a.col2 + 1, a.row1}, &sb, sb_colours, bar_id, visible) < 0) {
            ctl_destroy(index, id);
            return -1;
        }
        d->sb_id = bar_id;
    }
    // The template's current and top were taken over unchecked and are brought into range here.
    settle(d);
    if (visible && ctl_may_draw(index)) ctl_draw(index, id);
    return 0;
}

// Marks element n and makes it current, without drawing or sending an event; a multiple list keeps
// its other marks. An n without an element gives -1 and changes nothing.
int lb_select(int index, int id, int n) {
    Control* c = find_lb(index, id);
    if (!c) return -1;
    LbData* d = data(c);
    StrNode* e = strl_nth(d->list, n);
    if (!e) return -1;
    if (!d->multiple) strl_unmark_all(d->list);
    strl_mark(e, 1);
    d->current = n;
    return 0;
}

// Start with *n negative and pass each result back in. With marks on 2 and 5, the calls give 2,
// then 5, then -1 with a return of -1.
int lb_next_selected(int index, int id, int* n) {
    Control* c = find_lb(index, id);
    if (!c || !n) return -1;
    LbData* d = data(c);
    int i = *n < 0 ? 0 : *n + 1;
    for (StrNode* e = strl_nth(d->list, i); e; e = e->next, i++) {
        if (strl_marked(e)) {
            *n = i;
            return 0;
        }
    }
    *n = -1;
    return -1;
}

// Starts the new list at its first element and redraws. The old list is merely let go, not freed.
int lb_set_list(int index, int id, StrNode* list) {
    Control* c = find_lb(index, id);
    if (!c) return -1;
    LbData* d = data(c);
    d->list = list;
    d->current = 0;
    d->top = 0;
    changed(index, c, 0);
    return 0;
}

int lb_current(int index, int id) {
    Control* c = find_lb(index, id);
    if (!c) return -1;
    LbData* d = data(c);
    if (!d->list) return -1;
    // The list may have become shorter since the last drawing, so the index is brought into range
    // before it is returned; this can change the stored position.
    settle(d);
    return d->current;
}

// An n out of range is moved to the nearest end: 50 in a list of 10 gives 9. Marks stay as they
// are, even in a single list, and no event is sent.
int lb_set_cursor(int index, int id, int n) {
    Control* c = find_lb(index, id);
    if (!c) return -1;
    LbData* d = data(c);
    const int count = strl_count(d->list);
    d->current = std::clamp(n, 0, std::max(0, count - 1));
    // The thumb follows the cursor only when the list box moves it itself.
    if (d->sb_id && count > 0)
        sb_pos(index, d->sb_id, 1, sb_map(index, d->sb_id, count, d->current), nullptr);
    ctl_draw(index, id);
    return 0;
}

// Unlike lb_set_list, this keeps the position as far as the new list allows and draws nothing:
// current 8 becomes 4 in a list of five. The next drawing settles top fully.
int lb_replace_list(int index, int id, StrNode* list) {
    Control* c = find_lb(index, id);
    if (!c) return -1;
    LbData* d = data(c);
    d->list = list;
    const int count = strl_count(list);
    d->current = std::clamp(d->current, 0, std::max(0, count - 1));
    d->top = std::clamp(d->top, 0, std::max(0, count - 1));
    return 0;
}
