// The event queue and input translation: keyboard and mouse readings of the desktop become events
// for the active window (or its controls, or the menu bar); events wait in one ring of 192.
#include "ui/window_internal.h"
#include "ui/console.h"

#include <cstring>

namespace {

struct Queue {
    Event ev[EVT_QUEUE_SIZE];
    int read = 0;
    int count = 0; // kept beside the positions so that all 192 slots can be used
    long dropped = 0;
};
Queue g_q;

// Mouse state between readings.
struct MouseMemo {
    int buttons = 0; // MB_* at the previous reading
    int press_col = -1;
    int press_row = -1;
    int have_press = 0;
};
MouseMemo g_mouse;

UiKeys default_keys() {
    UiKeys k{};
    k.next_field = KeyTriple{{KEY_TAB, 14, 0}};
    k.prev_field = KeyTriple{{KEY_SHIFT_TAB, 16, 0}};
    k.radio_prev = KeyTriple{{KEY_UP, 16, 0}};
    k.radio_next = KeyTriple{{KEY_DOWN, 14, 0}};
    k.finish = KeyTriple{{KEY_ENTER, 0, 0}};
    k.cancel = KeyTriple{{KEY_ESC, 0, 0}};
    k.menu = KeyTriple{{KEY_F10, 0, 0}};
    k.next_window = KeyTriple{{26, 0, 0}};
    return k;
}
UiKeys g_keys = default_keys();

int pop(Event* out) {
    if (g_q.count == 0) return 0;
    *out = g_q.ev[g_q.read];
    g_q.read = (g_q.read + 1) % EVT_QUEUE_SIZE;
    --g_q.count;
    return 1;
}

bool in_rect(const Rect& r, int col, int row) {
    return col >= r.col1 && col <= r.col2 && row >= r.row1 && row <= r.row2;
}

void queue_for(int index, Event& e) {
    evt_post(index, &e);
}

void translate_key(int key) {
    Manager& m = ui_mgr();
    if (m.capture) {
        Event e{};
        e[0] = EVT_KEY;
        e[2] = key;
        queue_for(m.background, e);
        return;
    }
    const int act = vp_input_window();
    const Window* w = vp_rec(act);
    if (!w) return;
    if (!(w->flags & VP_MODAL) && m.menu_enabled) {
        if (m.menu.key && m.menu.key(key)) return;
        if (key_matches(g_keys.next_window, key)) {
            vp_next();
            return;
        }
    }
    Event e{};
    e[0] = EVT_KEY;
    e[1] = act;
    e[2] = key;
    if (ctl_route_input(act, &e)) return;
    if (vp_rec(act)) queue_for(act, e);
}

void translate_mouse(const MouseRecord& mr) {
    Manager& m = ui_mgr();
    const int buttons =
        (mr.button1 ? MB_LEFT : 0) | (mr.button2 ? MB_RIGHT : 0) | (mr.button3 ? MB_MIDDLE : 0);
    const int click = mr.kind == MOUSE_DOUBLE ? CLICK_DOUBLE : (buttons ? CLICK_PRESS : CLICK_NONE);
    const int type = mr.kind == MOUSE_REPEAT ? EVT_MOUSE_REPEAT : EVT_MOUSE;
    const int prev_buttons = g_mouse.buttons;
    g_mouse.buttons = buttons;
    // A press is the first reading with a button down; moves while held do not move its point.
    const bool fresh_press = buttons != 0 && prev_buttons == 0 && type == EVT_MOUSE;
    const bool release_at_press = click == CLICK_NONE && g_mouse.have_press &&
                                  g_mouse.press_col == mr.col && g_mouse.press_row == mr.row;
    if (fresh_press) {
        g_mouse.have_press = 1;
        g_mouse.press_col = mr.col;
        g_mouse.press_row = mr.row;
    } else if (click == CLICK_NONE && prev_buttons != 0) {
        g_mouse.have_press = 0;
    }

    Event e{};
    e[0] = type;
    e[4] = click;
    e[5] = buttons;
    if (m.capture) {
        e[2] = mr.col;
        e[3] = mr.row;
        queue_for(m.background, e);
        return;
    }
    const int act = vp_input_window();
    Window* w = vp_rec(act);
    if (!w) return;
    const bool relevant = buttons != 0 || prev_buttons != 0;
    if (!in_rect(w->client, mr.col, mr.row) && relevant && w->focus && w->focus->visible) {
        // A drag that left the window still tells the focused control, so that a push button
        // held down and dragged away lets go of its pushed-in look. It lies outside every
        // control, so nothing is consumed and the event goes on as below.
        Event out = e;
        out[1] = act;
        out[2] = mr.col - w->client.col1;
        out[3] = mr.row - w->client.row1;
        ctl_call(act, w->focus, &out, CTL_MSG_INPUT, 0);
        w = vp_rec(act);
        if (!w) return;
    }
    if (in_rect(w->client, mr.col, mr.row)) {
        if (!relevant && !(w->flags & MOUSE_MOVES)) return;
        e[1] = act;
        e[2] = mr.col - w->client.col1;
        e[3] = mr.row - w->client.row1;
        if (ctl_route_input(act, &e)) return;
        if (vp_rec(act)) queue_for(act, e);
        return;
    }
    const Rect o = vp_outer(*w);
    if ((w->flags & BORDER) && in_rect(o, mr.col, mr.row)) {
        if (!relevant) return;
        e[1] = act;
        e[2] = mr.col - w->client.col1;
        e[3] = mr.row - w->client.row1;
        // The frame scroll bars take what falls on them.
        const int bar = mr.row == o.row2 && w->hsb
                            ? SB_HORIZONTAL_ID
                            : (mr.col == o.col2 && w->vsb ? SB_VERTICAL_ID : 0);
        if (bar) {
            Control* c = ctl_find(act, bar);
            if (c && c->visible && in_rect(c->rect, e[2], e[3])) {
                ctl_call(act, c, &e, CTL_MSG_INPUT, 0);
                return;
            }
        }
        int edges = 0;
        if (mr.row == o.row1) edges |= EDGE_TOP;
        if (mr.col == o.col2) edges |= EDGE_RIGHT;
        if (mr.col == o.col1) edges |= EDGE_LEFT;
        if (mr.row == o.row2) edges |= EDGE_BOTTOM;
        e[2] = -1;
        e[3] = -1;
        e[5] = buttons | edges;
        queue_for(act, e);
        return;
    }
    if (w->flags & VP_MODAL) return;
    if (release_at_press) {
        const int target = vp_at(mr.col, mr.row);
        const Window* t = vp_rec(target);
        if (t && target != m.background && !(t->flags & VP_BACKGROUND) && target != m.active)
            vp_activate(target);
        return;
    }
    if (fresh_press && mr.row == 0 && m.menu_enabled && m.menu.press) m.menu.press(mr.col, mr.row);
}

// One mouse reading and one key reading, each without waiting: 1 when anything was read.
int poll_input() {
    Manager& m = ui_mgr();
    int got = 0;
    if (m.desk.mouse > 0) {
        MouseRecord mr{};
        mr.kind = 0;
        if (desktop(MOU, MOU_READ, &mr) == 1) {
            translate_mouse(mr);
            got = 1;
        }
    }
    int kb[2] = {-1, 0};
    if (desktop(KB, KB_READ, kb) == 1 && kb[0] != KEY_NONE) {
        translate_key(kb[0]);
        got = 1;
    }
    return got;
}

} // namespace

int key_matches(const KeyTriple& t, int key) {
    if (key <= 0) return 0;
    for (int k : t.k)
        if (k != 0 && k == key) return 1;
    return 0;
}

UiKeys& ui_keys() {
    return g_keys;
}

void evt_reset() {
    g_q.read = 0;
    g_q.count = 0;
    g_q.dropped = 0;
    g_mouse = MouseMemo{};
}

void evt_purge(int index) {
    // Compact the ring, keeping the order of what stays.
    Event keep[EVT_QUEUE_SIZE];
    int n = 0;
    Event e{};
    while (pop(&e))
        if (e[1] != index) keep[n++] = e;
    g_q.read = 0;
    for (int i = 0; i < n; ++i)
        g_q.ev[i] = keep[i];
    g_q.count = n;
}

int evt_post(int index, Event* ev) {
    if (!ev) return -1;
    (*ev)[1] = index;
    if (g_q.count == EVT_QUEUE_SIZE) {
        ++g_q.dropped;
        return -1;
    }
    g_q.ev[(g_q.read + g_q.count) % EVT_QUEUE_SIZE] = *ev;
    ++g_q.count;
    return 0;
}

long evt_dropped() {
    return g_q.dropped;
}
int evt_pending() {
    return g_q.count;
}

int evt_next_queued(Event* ev) {
    Event e{};
    while (pop(&e)) {
        if (e[0] == EVT_IDLE || !vp_exists(e[1])) continue;
        vp_preprocess(&e);
        *ev = e;
        return 1;
    }
    return 0;
}

int evt_get(Event* ev, int wait, int flush) {
    Manager& m = ui_mgr();
    if (!ev || !m.open) return 0;
    if (flush) {
        g_q.read = 0;
        g_q.count = 0;
    }
    for (;;) {
        ui_clock_tick();
        int got = 0;
        if (g_q.count == 0) got = poll_input();
        if (evt_next_queued(ev)) return 1;
        if (got) continue; // input went straight to a control or the menu; read on
        if (m.pending && m.hold == 0) ui_refresh();
        if (!wait) {
            Event idle{};
            idle[0] = EVT_IDLE;
            idle[1] = m.background;
            *ev = idle;
            return 0;
        }
        // Nothing to do until input arrives or the clock in the bar shows the next minute; the
        // desktop wakes sooner itself while a mouse button is held (auto-repeat).
        int ms = ui_idle_wait_ms();
        desktop(WAIT, 0, &ms);
    }
}

int evt_dispatch(Event* ev) {
    if (!ev) return -1;
    Window* w = vp_rec((*ev)[1]);
    if (!w || !w->proc) return -1;
    return w->proc(ev);
}

int evt_send(int index, Event* ev) {
    if (!ev) return -1;
    Window* w = vp_rec(index);
    (*ev)[1] = index;
    if (!w) return -1;
    if (w->proc) {
        vp_preprocess(ev);
        return w->proc(ev);
    }
    evt_post(index, ev);
    return 1;
}

int mouse_query(MouseState* out) {
    Manager& m = ui_mgr();
    if (!m.open || m.desk.mouse <= 0) return 0;
    MouseRecord mr{};
    desktop(MOU, MOU_QUERY, &mr);
    if (out) {
        out->col = mr.col;
        out->row = mr.row;
        out->buttons =
            (mr.button1 ? MB_LEFT : 0) | (mr.button2 ? MB_RIGHT : 0) | (mr.button3 ? MB_MIDDLE : 0);
        out->pressed = out->buttons ? 1 : 0;
    }
    return 1;
}

void ui_capture(int on) {
    Manager& m = ui_mgr();
    if (on)
        ++m.capture;
    else if (m.capture > 0)
        --m.capture;
}

int ui_captured() {
    return ui_mgr().capture;
}

void ui_input_key(int key) {
    if (ui_mgr().open && key != KEY_NONE) translate_key(key);
}

void ui_bell() {
    const Console* c = console_current();
    if (c && c->bell) c->bell();
}
