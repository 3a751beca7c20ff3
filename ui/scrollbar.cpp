// Scroll bars: the window's frame bars and the bars of list boxes and editors. A press starts a
// tracking loop that turns arrow, track and thumb presses into step, page and position events.
#include "ui/controls.h"

#include <algorithm>
#include <new>

namespace {

SbData* data(Control* c) {
    return static_cast<SbData*>(c->data);
}

enum Part { ARROW_BACK, ARROW_FWD, PAGE_BACK, PAGE_FWD, THUMB, NOWHERE };

void sb_draw(int index, Control* c) {
    SbData* d = data(c);
    if (!c->visible || !d) return;
    const AttrPair* arrows = &c->colours[SB_C_ARROWS];
    const AttrPair* track = &c->colours[SB_C_TRACK];
    const AttrPair* thumb = &c->colours[SB_C_THUMB];
    const int x = c->rect.col1, y = c->rect.row1;
    const int len = std::max(0, d->length);
    if (d->vertical) {
        vp_put_char(index, Point{x, y}, 30, 1, arrows);
        for (int i = 0; i < len; i++)
            vp_put_char(index, Point{x, y + 1 + i},
                        i == d->pos ? (thumb->cell[0] & 0xFF) : (track->cell[0] & 0xFF), 1,
                        i == d->pos ? thumb : track);
        vp_put_char(index, Point{x, y + len + 1}, 31, 1, arrows);
    } else {
        vp_put_char(index, Point{x, y}, 17, 1, arrows);
        for (int i = 0; i < len; i++)
            vp_put_char(index, Point{x + 1 + i, y},
                        i == d->pos ? (thumb->cell[0] & 0xFF) : (track->cell[0] & 0xFF), 1,
                        i == d->pos ? thumb : track);
        vp_put_char(index, Point{x + len + 1, y}, 16, 1, arrows);
    }
}

void redraw(int index, Control* c) {
    if (c->visible && ctl_may_draw(index)) {
        sb_draw(index, c);
        ui_refresh();
    }
}

// Which part of the bar a client-relative point falls on.
Part part_at(const Control* c, const SbData* d, int col, int row) {
    const int along = d->vertical ? row - c->rect.row1 : col - c->rect.col1;
    const int across = d->vertical ? col - c->rect.col1 : row - c->rect.row1;
    if (across != 0 || along < 0 || along > d->length + 1) return NOWHERE;
    if (along == 0) return ARROW_BACK;
    if (along == d->length + 1) return ARROW_FWD;
    const int t = along - 1;
    if (t < d->pos) return PAGE_BACK;
    if (t > d->pos) return PAGE_FWD;
    return THUMB;
}

// Deliver a scroll event to the owning control, or to the window for its frame bars.
void deliver(int index, Control* c, int thumb, int dir_fwd, int page) {
    SbData* d = data(c);
    Event ev{};
    ev[0] = EVT_SCROLL;
    ev[1] = index;
    ev[2] = c->id;
    ev[3] = thumb;
    ev[4] = d->length;
    ev[5] = d->vertical;
    ev[6] = d->vertical ? (dir_fwd ? 1 : 0) : (dir_fwd ? 3 : 2);
    ev[7] = page;
    if (d->owner >= 0 || (c->id != SB_VERTICAL_ID && c->id != SB_HORIZONTAL_ID)) {
        Control* owner = ctl_find(index, d->owner >= 0 ? d->owner : c->id - CTL_ID_LIMIT);
        if (owner) ctl_call(index, owner, &ev, CTL_MSG_INPUT, 0);
    } else {
        evt_send(index, &ev);
    }
}

void step(int index, Control* c, Part p) {
    switch (p) {
    case ARROW_BACK:
        deliver(index, c, -1, 0, 0);
        break;
    case ARROW_FWD:
        deliver(index, c, -1, 1, 0);
        break;
    case PAGE_BACK:
        deliver(index, c, -1, 0, 1);
        break;
    case PAGE_FWD:
        deliver(index, c, -1, 1, 1);
        break;
    default:
        break;
    }
}

// Input of one tracking loop. A drag must end even when the release never arrives (a terminal
// that lost it, a pointer let go outside the terminal): it also ends on a key, which is routed as
// usual once capture is off, and after kHoldLimitMs with no mouse reading but auto-repeats.
constexpr int kPollMs = 50;
constexpr int kHoldLimitMs = 30000;

struct Tracker {
    int index;
    const Control* bar;
    int id;
    int quiet_ms = 0; // time without a fresh mouse reading
    int key = KEY_NONE;
};

// Next mouse reading of the drag (screen coordinates, queued for the background window by the
// capture): true with it in *e; false when the drag is over. Other events are dispatched.
bool next_reading(Tracker& t, Event* e) {
    const int bg = vp_background();
    for (;;) {
        if (!ctlx::alive(t.index, t.bar, t.id)) return false;
        Event ev{};
        if (!evt_get(&ev, 0, 0)) {
            MouseState ms{};
            if (mouse_query(&ms) && !ms.pressed) return false;
            if (t.quiet_ms >= kHoldLimitMs) return false;
            t.quiet_ms += kPollMs;
            int ms_wait = kPollMs;
            desktop(WAIT, 0, &ms_wait);
            continue;
        }
        if (!ctlx::alive(t.index, t.bar, t.id)) return false;
        if (ev[1] == bg && (ev[0] == EVT_MOUSE || ev[0] == EVT_MOUSE_REPEAT)) {
            if (ev[0] == EVT_MOUSE) t.quiet_ms = 0;
            if (ev[4] == CLICK_NONE && (ev[5] & (MB_LEFT | MB_RIGHT | MB_MIDDLE)) == 0)
                return false; // let go
            *e = ev;
            return true;
        }
        if (ev[1] == bg && ev[0] == EVT_KEY) {
            t.key = ev[2];
            return false;
        }
        evt_dispatch(&ev);
    }
}

// Mouse tracking from a press on the bar until the button is let go.
void track(int index, Control* c, const Event* press) {
    const int id = c->id;
    SbData* d = data(c);
    const Part part = part_at(c, d, press->v[2], press->v[3]);
    if (part == NOWHERE) return;
    const int owner = d->owner;
    if (owner >= 0) {
        Control* o = ctl_find(index, owner);
        if (o && ctl_focused(index) != o) ctl_focus(index, owner, 1);
        if (!ctlx::alive(index, c, id)) return;
    }
    const int old_pos = d->pos;
    step(index, c, part);
    if (!ctlx::alive(index, c, id)) return;

    Rect client{};
    vp_get_rects(index, &client, nullptr, nullptr);
    const int off = ui_menu_enabled() ? 1 : 0; // desktop rows start below the menu bar
    const int cw = client.col2 - client.col1 + 1, ch = client.row2 - client.row1 + 1;
    Tracker t{index, c, id};
    ui_capture(1);
    Event e{};
    while (next_reading(t, &e)) {
        d = data(c);
        const int col = e[2] - client.col1;
        const int row = e[3] - (client.row1 + off);
        if (part == THUMB) {
            if (owner >= 0 && (col < 0 || row < 0 || col >= cw || row >= ch)) {
                // Off the window: the drag is abandoned and the thumb goes back.
                if (d->pos != old_pos) {
                    d->pos = old_pos;
                    redraw(index, c);
                    deliver(index, c, old_pos, 0, 0);
                }
                // Take the release here so that it does not reach anybody else.
                while (next_reading(t, &e)) {
                }
                break;
            }
            const int along = d->vertical ? row - c->rect.row1 : col - c->rect.col1;
            const int np = std::clamp(along - 1, 0, std::max(0, d->length - 1));
            if (np != d->pos) {
                d->pos = np;
                redraw(index, c);
                deliver(index, c, np, np > old_pos, 0);
            }
        } else if (e[0] == EVT_MOUSE_REPEAT) {
            // Repeat while the pointer stays on the part first pressed.
            const Part now = part_at(c, d, col, row);
            if (now == part) step(index, c, part);
        }
    }
    ui_capture(0);
    if (t.key != KEY_NONE) ui_input_key(t.key);
}

int sb_proc(int index, Control* c, Event* ev, int msg, int arg) {
    switch (msg) {
    case CTL_MSG_FOCUS:
        return 0;
    case CTL_MSG_DRAW:
        sb_draw(index, c);
        return 1;
    case CTL_MSG_DESTROY:
        delete data(c);
        c->data = nullptr;
        return 1;
    case CTL_MSG_INPUT:
        if (!ctlx::is_mouse(ev) || !data(c)) return 0;
        if (!ctlx::inside(c->rect, ev->v[2], ev->v[3])) return 0;
        if (c->disabled) return 1;
        if (ev->v[0] == EVT_MOUSE && (ev->v[4] == CLICK_PRESS || ev->v[4] == CLICK_DOUBLE))
            track(index, c, ev);
        return 1;
    case CTL_MSG_STATE:
        return -1;
    default:
        return 0;
    }
}

AttrPair g_defaults[CTL_COLOURS];

Control* find_bar(int index, int id) {
    Control* c = ctl_find(index, id);
    return (c && c->kind == CTL_SCROLLBAR && c->data) ? c : nullptr;
}

} // namespace

void ctlx::register_scrollbar() {
    static bool made = false;
    if (!made) {
        for (auto& p : g_defaults)
            p = attr_pair_bytes(' ', 0x17, 0x0F);
        g_defaults[SB_C_ARROWS] = attr_pair_bytes(' ', 0x17, 0x0F);
        g_defaults[SB_C_TRACK] = attr_pair_bytes(177, 0x71, 0x07);
        g_defaults[SB_C_THUMB] = attr_pair_bytes(0xDB, 0x17, 0x0F); // 240 has no glyph in CP850
        made = true;
    }
    ctl_register(CTL_SCROLLBAR, sb_proc, g_defaults);
}

void ui_register_controls() {
    ctlx::register_buttons();
    ctlx::register_scrollbar();
    ctlx::register_prompter();
    ctlx::register_listbox();
    ctlx::register_static();
    ctlx::register_editor();
}

int sb_create(int index, Point at, const SbData* tmpl, const AttrPair* colours, int id,
              int visible) {
    ctlx::register_scrollbar();
    if (!tmpl || tmpl->length < 0) return -1;
    auto* d = new (std::nothrow) SbData(*tmpl);
    if (!d) return -1;
    d->pos = std::clamp(d->pos, 0, std::max(0, d->length - 1));
    const int n = d->length + 2;
    Rect r = d->vertical ? Rect{at.col, at.row, at.col, at.row + n - 1}
                         : Rect{at.col, at.row, at.col + n - 1, at.row};
    if (!ctl_add(index, CTL_SCROLLBAR, id, 0, r, colours, d, visible ? 1 : 0)) {
        delete d;
        return -1;
    }
    if (visible && ctl_may_draw(index)) ctl_draw(index, id);
    return 0;
}

int sb_pos(int index, int id, int set, int pos, int* length) {
    Control* c = find_bar(index, id);
    if (!c) return -1;
    SbData* d = data(c);
    if (length) *length = d->length;
    if (!set) return d->pos;
    if (pos < 0 || pos >= d->length) return -1;
    if (pos != d->pos) {
        d->pos = pos;
        redraw(index, c);
    }
    return 0;
}

int sb_map_len(int length, int count, int idx) {
    if (length <= 1 || count <= 1 || idx <= 0) return 0;
    if (idx >= count - 1) return length - 1;
    // Rounded proportion; the ends are exact.
    long long t =
        (static_cast<long long>(idx) * (length - 1) * 2 + (count - 1)) / (2LL * (count - 1));
    return static_cast<int>(std::clamp<long long>(t, 0, length - 1));
}

int sb_unmap_len(int length, int count, int pos) {
    if (count <= 1 || length <= 1 || pos <= 0) return 0;
    if (pos >= length - 1) return count - 1;
    long long i =
        (static_cast<long long>(pos) * (count - 1) * 2 + (length - 1)) / (2LL * (length - 1));
    return static_cast<int>(std::clamp<long long>(i, 0, count - 1));
}

int sb_map(int index, int id, int count, int idx) {
    Control* c = find_bar(index, id);
    if (!c) return -1;
    return sb_map_len(data(c)->length, count, idx);
}

int sb_unmap(int index, int id, int count, int pos) {
    Control* c = find_bar(index, id);
    if (!c) return -1;
    return sb_unmap_len(data(c)->length, count, pos);
}

int sb_set_length(int index, int id, int length) {
    Control* c = find_bar(index, id);
    if (!c || length < 0) return -1;
    SbData* d = data(c);
    d->length = length;
    d->pos = std::clamp(d->pos, 0, std::max(0, length - 1));
    if (d->vertical)
        c->rect.row2 = c->rect.row1 + length + 1;
    else
        c->rect.col2 = c->rect.col1 + length + 1;
    redraw(index, c);
    return 0;
}
