// The control list of a window and the control procedure table. Each kind's procedure is reached
// through the table by kind number; the list keeps creation order, which is also the order of
// focus traversal and of input routing.
#include "ui/window_internal.h"

#include <new>
#include <vector>

namespace {

struct KindSlot {
    CtlProc proc = nullptr;
    AttrPair colours[CTL_COLOURS]{};
};
KindSlot g_kinds[CTL_KINDS];

void notify(int index, Control* c, int flags) {
    Event e{};
    e[0] = EVT_CONTROL;
    e[2] = c->kind;
    e[3] = c->id;
    e[4] = c->value;
    e[5] = flags;
    if (vp_is_active(index))
        evt_send(index, &e);
    else
        evt_post(index, &e);
}

void unlink(Window* w, Control* c) {
    if (c->prev)
        c->prev->next = c->next;
    else
        w->first = c->next;
    if (c->next)
        c->next->prev = c->prev;
    else
        w->last = c->prev;
    c->prev = c->next = nullptr;
    if (w->focus == c) w->focus = nullptr;
    if (w->last_focus == c) w->last_focus = nullptr;
}

} // namespace

int ctl_register(int kind, CtlProc proc, const AttrPair* defaults) {
    if (kind < 0 || kind >= CTL_KINDS || !proc) return -1;
    g_kinds[kind].proc = proc;
    for (int i = 0; i < CTL_COLOURS; ++i)
        g_kinds[kind].colours[i] = defaults ? defaults[i] : AttrPair{};
    return 0;
}

CtlProc ctl_proc(int kind) {
    return kind >= 0 && kind < CTL_KINDS ? g_kinds[kind].proc : nullptr;
}

const AttrPair* ctl_default_colours(int kind) {
    return kind >= 0 && kind < CTL_KINDS && g_kinds[kind].proc ? g_kinds[kind].colours : nullptr;
}

int ctl_call(int index, Control* c, Event* ev, int msg, int arg) {
    if (!c) return 0;
    CtlProc p = ctl_proc(c->kind);
    return p ? p(index, c, ev, msg, arg) : 0;
}

Control* ctl_find(int index, int id) {
    Window* w = vp_rec(index);
    if (!w) return nullptr;
    for (Control* c = w->first; c; c = c->next)
        if (c->id == id) return c;
    return nullptr;
}

Control* ctl_first(int index) {
    Window* w = vp_rec(index);
    return w ? w->first : nullptr;
}

Control* ctl_focused(int index) {
    Window* w = vp_rec(index);
    return w ? w->focus : nullptr;
}

Control* ctl_last_focus(int index) {
    Window* w = vp_rec(index);
    return w ? w->last_focus : nullptr;
}

Control* ctl_add(int index, int kind, int id, int value, const Rect& rect, const AttrPair* colours,
                 void* data, int visible) {
    Window* w = vp_rec(index);
    if (!w || !ctl_proc(kind) || id == -1) return nullptr;
    if (ctl_find(index, id)) return nullptr;
    if (id >= CTL_ID_LIMIT) {
        // Only the scroll bar of a list box or editor: its owner's id + 32001.
        if (kind != CTL_SCROLLBAR || !ctl_find(index, id - CTL_ID_LIMIT)) return nullptr;
    }
    Control* c = new (std::nothrow) Control{};
    if (!c) return nullptr;
    c->kind = kind;
    c->id = id;
    c->value = value;
    c->visible = visible ? 1 : 0;
    c->disabled = 0;
    c->rect = rect;
    const AttrPair* src = colours ? colours : g_kinds[kind].colours;
    for (int i = 0; i < CTL_COLOURS; ++i)
        c->colours[i] = src[i];
    c->data = data;
    c->prev = w->last;
    c->next = nullptr;
    if (w->last)
        w->last->next = c;
    else
        w->first = c;
    w->last = c;
    // A window's own scroll bar made after the window takes the clicks on its frame line too.
    if (kind == CTL_SCROLLBAR && id == SB_VERTICAL_ID) w->vsb = 1;
    if (kind == CTL_SCROLLBAR && id == SB_HORIZONTAL_ID) w->hsb = 1;
    return c;
}

int ctl_get(int index, int id, Control* out) {
    Control* c = ctl_find(index, id);
    if (!c || !out) return -1;
    *out = *c;
    return 0;
}

int ctl_may_draw(int index) {
    const int flags = vp_get_flags(index);
    if (flags < 0 || !(flags & VP_OPEN)) return 0;
    return vp_is_active(index) || ui_held() > 0;
}

int ctl_draw(int index, int id) {
    Window* w = vp_rec(index);
    if (!w) return -1;
    if (id != -1 && !ctl_find(index, id)) return -1;
    if (!ctl_may_draw(index)) return 0;
    if (id != -1) {
        Control* c = ctl_find(index, id);
        if (c->visible) ctl_call(index, c, nullptr, CTL_MSG_DRAW, 0);
        return 0;
    }
    // A drawing procedure may not change the list, but collect first anyway.
    std::vector<int> ids;
    for (Control* c = w->first; c; c = c->next)
        if (c->visible) ids.push_back(c->id);
    for (int i : ids) {
        Control* c = ctl_find(index, i);
        if (c && c->visible) ctl_call(index, c, nullptr, CTL_MSG_DRAW, 0);
    }
    return 0;
}

int ctl_disable(int index, int id, int set, int disabled) {
    Control* c = ctl_find(index, id);
    if (!c) return -1;
    if (!set) return c->disabled;
    const int old = c->disabled;
    c->disabled = disabled ? 1 : 0;
    ctl_call(index, c, nullptr, CTL_MSG_DISABLE, c->disabled);
    ctl_draw(index, id);
    return old;
}

int ctl_show(int index, int id, int set, int visible) {
    Control* c = ctl_find(index, id);
    if (!c) return -1;
    if (!set) return c->visible;
    const int old = c->visible;
    c->visible = visible ? 1 : 0;
    ctl_call(index, c, nullptr, CTL_MSG_VISIBLE, c->visible);
    if (c->visible) {
        ctl_draw(index, id);
    } else if (ctl_may_draw(index)) {
        Window* w = vp_rec(index);
        AttrPair p{};
        p.cell[0] = p.cell[1] = w->cell;
        vp_fill(index, &c->rect, &p);
    }
    return old;
}

int ctl_focus(int index, int id, int on) {
    Window* w = vp_rec(index);
    Control* c = ctl_find(index, id);
    if (!w || !c) return -1;
    if (!on) {
        if (w->focus != c) return -1;
        w->last_focus = c;
        w->focus = nullptr;
        ctl_call(index, c, nullptr, CTL_MSG_FOCUS, 0);
        notify(index, c, CTL_NOTE_LOST);
        return 0;
    }
    if (!c->visible || c->disabled) return -1;
    if (w->focus != c) {
        if (ctl_call(index, c, nullptr, CTL_MSG_FOCUS, 1) == 0) return -1;
        // The procedure may have changed the list; look the control up again.
        w = vp_rec(index);
        c = ctl_find(index, id);
        if (!w || !c) return -1;
        Control* prev = w->focus;
        w->focus = c;
        if (prev) ctl_call(index, prev, nullptr, CTL_MSG_FOCUS, 0);
    }
    if (ctl_may_draw(index)) ctl_call(index, c, nullptr, CTL_MSG_DRAW, 0);
    notify(index, c, CTL_NOTE_GOT);
    return 0;
}

int ctl_destroy(int index, int id) {
    Window* w = vp_rec(index);
    Control* c = ctl_find(index, id);
    if (!w || !c) return -1;
    const bool had_focus = w->focus == c;
    unlink(w, c);
    if (had_focus) ctl_call(index, c, nullptr, CTL_MSG_FOCUS, 0);
    ctl_call(index, c, nullptr, CTL_MSG_DESTROY, 0);
    delete c;
    // The scroll bar of a list box or editor goes with its owner; left behind it would hold the
    // owner's id + 32001 and refuse a new control of the same id its bar.
    if (id >= 0 && id < CTL_ID_LIMIT) {
        Control* bar = ctl_find(index, id + CTL_ID_LIMIT);
        if (bar && bar->kind == CTL_SCROLLBAR) ctl_destroy(index, bar->id);
    }
    return 0;
}

void ctl_destroy_all(int index) {
    Window* w = vp_rec(index);
    if (!w) return;
    while (w->first) {
        Control* c = w->first;
        const bool had_focus = w->focus == c;
        unlink(w, c);
        if (had_focus) ctl_call(index, c, nullptr, CTL_MSG_FOCUS, 0);
        ctl_call(index, c, nullptr, CTL_MSG_DESTROY, 0);
        delete c;
    }
}

int ctl_route_input(int index, Event* ev) {
    Window* w = vp_rec(index);
    if (!w || !ev) return 0;
    // A procedure may close or destroy things while it handles the event, so the order is fixed
    // by id first and every control is looked up again before it is called.
    std::vector<int> ids;
    if (w->focus && w->focus->visible) ids.push_back(w->focus->id);
    const int focus_id = w->focus ? w->focus->id : 0;
    const bool has_focus = w->focus != nullptr;
    for (Control* c = w->first; c; c = c->next)
        if (c->visible && !(has_focus && c->id == focus_id)) ids.push_back(c->id);
    for (int id : ids) {
        Control* c = ctl_find(index, id);
        if (!c || !c->visible) continue;
        Event copy = *ev;
        if (ctl_call(index, c, &copy, CTL_MSG_INPUT, 0)) return 1;
        if (!vp_rec(index)) return 1;
    }
    return 0;
}

int ctl_state(int index, Control* c) {
    return ctl_call(index, c, nullptr, CTL_MSG_STATE, -1);
}

void ctl_set_state(int index, Control* c, int state) {
    ctl_call(index, c, nullptr, CTL_MSG_STATE, state);
}
