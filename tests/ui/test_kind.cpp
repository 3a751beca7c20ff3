/*
 * Stands in for real controls in the toolkit tests: two control procedures draw a few cells,
 * answer messages and log each message they get. test_kinds_register installs them and clears the
 * log, test_add hangs a TestCtl on a new control, and the toolkit then drives proc through
 * messages. Input comes back out as events sent to the window, while tests read g_ctl_log,
 * g_ctl_destroyed and the TestCtl itself.
 */
#include "test_kind.h"

#include <cstring>

std::vector<CtlLog> g_ctl_log;
int g_ctl_destroyed = 0;

namespace {

void send_button(int win, Control* c, int flags) {
    Event e{};
    e[0] = EVT_BUTTON;
    e[2] = c->kind;
    e[3] = c->id;
    e[4] = c->value;
    e[5] = flags;
    evt_send(win, &e);
}

// Check boxes toggle, other kinds can only go on. BTN_EV_PRESSED follows in every case, so two
// presses of a clear check box send CHECKED, PRESSED, UNCHECKED, PRESSED, and one on a push button
// already on sends PRESSED alone.
void press(int win, Control* c) {
    auto* d = static_cast<TestCtl*>(c->data);
    if (!(d->state & BTN_CHECKED)) {
        d->state |= BTN_CHECKED;
        send_button(win, c, BTN_EV_CHECKED);
    } else if (c->kind == CTL_CHECK) {
        d->state &= ~BTN_CHECKED;
        send_button(win, c, BTN_EV_UNCHECKED);
    }
    send_button(win, c, BTN_EV_PRESSED);
}

int proc(int win, Control* c, Event* ev, int msg, int arg) {
    g_ctl_log.push_back(CtlLog{win, c->id, msg, arg});
    auto* d = static_cast<TestCtl*>(c->data);
    switch (msg) {
    case CTL_MSG_FOCUS:
        if (arg == 1) {
            if (d->refuse) return 0;
            if (c->kind == CTL_PUSH || c->kind == CTL_RADIO) d->state |= BTN_CHECKED;
        } else {
            d->state &= ~BTN_PUSHED;
        }
        return 1;
    case CTL_MSG_DRAW: {
        ++d->draws;
        const bool focus = ctl_focused(win) == c;
        std::string s =
            std::string(focus ? ">" : "[") + ((d->state & BTN_CHECKED) ? "*" : " ") + d->text + "]";
        vp_put(win, Point{c->rect.col1, c->rect.row1}, s.c_str(), -1, &c->colours[0]);
        return 1;
    }
    case CTL_MSG_DESTROY:
        ++g_ctl_destroyed;
        // The control owns its TestCtl until here; the null keeps a stale pointer out of c.
        delete d;
        c->data = nullptr;
        return 1;
    case CTL_MSG_INPUT: {
        if (!ev || c->kind == CTL_STATIC) return 0;
        const Event& e = *ev;
        if (e[0] == EVT_KEY) {
            // A hot key neither presses nor focuses the control here; it sends the window a note
            // asking for the focus. The non-zero test keeps controls without a hot key from
            // matching a key code of 0.
            if (d->hot && e[2] == d->hot) {
                Event n{};
                n[0] = EVT_CONTROL;
                n[2] = c->kind;
                n[3] = c->id;
                n[4] = c->value;
                n[5] = CTL_NOTE_ASK_FOCUS;
                evt_send(win, &n);
                return 1;
            }
            if (e[2] == ' ' && ctl_focused(win) == c && !c->disabled && c->kind != CTL_PROMPTER) {
                press(win, c);
                return 1;
            }
            return 0;
        }
        if (e[0] == EVT_MOUSE) {
            const bool inside = e[2] >= c->rect.col1 && e[2] <= c->rect.col2 &&
                                e[3] >= c->rect.row1 && e[3] <= c->rect.row2;
            if (!inside) return 0;
            // CLICK_PRESS just takes the focus; the button acts at CLICK_NONE.
            if (e[4] == CLICK_PRESS) ctl_focus(win, c->id, 1);
            if (e[4] == CLICK_NONE && c->kind != CTL_PROMPTER) press(win, c);
            return 1;
        }
        return 0;
    }
    case CTL_MSG_STATE:
        if (c->kind > CTL_CHECK) return -1;
        // A negative argument only reads the state. Any other sets it, without BTN_PUSHED, and
        // returns the previous value.
        if (arg < 0) return d->state;
        {
            const int old = d->state;
            d->state = arg & ~BTN_PUSHED;
            return old;
        }
    case CTL_MSG_VALIDATE:
        return c->kind == CTL_PROMPTER ? (d->valid ? DLG_OK : DLG_STAY) : 0;
    default:
        return 0;
    }
}

} // namespace

// Scroll bars keep SbData; everything else TestCtl. The frame bars of windows come from vp_create,
// so the test procedure must not treat their data as TestCtl: give them their own procedure.
namespace {
int sb_proc(int win, Control* c, Event* ev, int msg, int arg) {
    g_ctl_log.push_back(CtlLog{win, c->id, msg, arg});
    auto* sb = static_cast<SbData*>(c->data);
    if (msg == CTL_MSG_DESTROY) {
        ++g_ctl_destroyed;
        delete sb;
        c->data = nullptr;
        return 1;
    }
    if (msg == CTL_MSG_DRAW && sb) {
        AttrPair a = attr_pair_bytes(' ', 0x17, 0x0F);
        // The arrows take the first and last cell and the track starts one cell in, so length must
        // be two less than the bar's extent. pos counts from 0 at the first track cell.
        if (sb->vertical) {
            vp_put_char(win, Point{c->rect.col1, c->rect.row1}, 30, 1, &a);
            for (int i = 0; i < sb->length; ++i)
                vp_put_char(win, Point{c->rect.col1, c->rect.row1 + 1 + i},
                            i == sb->pos ? 240 : 177, 1, &a);
            vp_put_char(win, Point{c->rect.col1, c->rect.row2}, 31, 1, &a);
        } else {
            vp_put_char(win, Point{c->rect.col1, c->rect.row1}, 17, 1, &a);
            for (int i = 0; i < sb->length; ++i)
                vp_put_char(win, Point{c->rect.col1 + 1 + i, c->rect.row1},
                            i == sb->pos ? 240 : 177, 1, &a);
            vp_put_char(win, Point{c->rect.col2, c->rect.row1}, 16, 1, &a);
        }
        return 1;
    }
    if (msg == CTL_MSG_INPUT) return 1;
    if (msg == CTL_MSG_FOCUS) return 0;
    if (msg == CTL_MSG_STATE) return -1;
    return 0;
}
} // namespace

void test_kinds_register() {
    g_ctl_log.clear();
    g_ctl_destroyed = 0;
    AttrPair colours[CTL_COLOURS];
    for (auto& p : colours)
        p = attr_pair_bytes(' ', 0x30, 0x70);
    for (int k : {CTL_PUSH, CTL_RADIO, CTL_CHECK, CTL_PROMPTER, CTL_STATIC})
        ctl_register(k, proc, colours);
    ctl_register(CTL_SCROLLBAR, sb_proc, colours);
}

Control* test_add(int win, int kind, int id, int col, int row, const char* text, int group) {
    auto* d = new TestCtl;
    d->text = text ? text : "";
    // Three cells more than the text, for focus mark, check mark and closing bracket: "OK" is
    // drawn as [ OK] in 5 cells.
    const int w = static_cast<int>(d->text.size()) + 3;
    Control* c = ctl_add(win, kind, id, group, Rect{col, row, col + w - 1, row}, nullptr, d, 1);
    // No control means no CTL_MSG_DESTROY, so the data is freed here.
    if (!c) delete d;
    return c;
}

TestCtl* test_data(int win, int id) {
    Control* c = ctl_find(win, id);
    return c && c->kind != CTL_SCROLLBAR ? static_cast<TestCtl*>(c->data) : nullptr;
}

// Counts over all windows, as the window index is not compared.
int test_count(int id, int msg) {
    int n = 0;
    for (const auto& l : g_ctl_log)
        if (l.id == id && l.msg == msg) ++n;
    return n;
}
