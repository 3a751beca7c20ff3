// The dialog manager: the dialog procedure (drawing, focus traversal, radio groups, the marked push
// button, ENTER and ESC), the callback protocol, and the modal loop of dlg_run.
#include "ui/window_internal.h"

#include <vector>

namespace {

// Null until dlg_set_help_hook installs a function; while it is null, F1 goes to the dialog's
// callback like any unclaimed key.
int (*g_help_hook)(int index) = nullptr;

bool focusable(const Control* c) {
    return c->visible && !c->disabled && c->kind != CTL_STATIC && c->kind != CTL_SCROLLBAR;
}

// For radio buttons, value holds the group number, so equal values mean one group. A radio button
// also matches itself, so callers that mean "another button" must test the pointer too.
bool same_group(const Control* a, const Control* b) {
    return a->kind == CTL_RADIO && b->kind == CTL_RADIO && a->value == b->value;
}

// The sign is tested before the bit because a negative state means failure and would have most
// bits set, BTN_CHECKED possibly among them.
bool checked(int index, Control* c) {
    const int s = ctl_state(index, c);
    return s > 0 && (s & BTN_CHECKED);
}

// Returns without drawing when the state is unavailable or already right, so callers such as
// settle_marks can run after every focus change without redrawing unchanged buttons.
void set_checked(int index, Control* c, bool on) {
    const int s = ctl_state(index, c);
    if (s < 0) return;
    const int ns = on ? (s | BTN_CHECKED) : (s & ~BTN_CHECKED);
    if (ns == s) return;
    ctl_set_state(index, c, ns);
    if (c->visible) ctl_draw(index, c->id);
}

// The pointers come in list order, which is also the order focus_move travels. They are borrowed
// from the window.
std::vector<Control*> controls_of(int index) {
    std::vector<Control*> v;
    for (Control* c = ctl_first(index); c; c = c->next)
        v.push_back(c);
    return v;
}

// The push button that ENTER acts on: the focused push button, else the default one.
void settle_marks(int index) {
    Control* f = ctl_focused(index);
    const bool on_push = f && f->kind == CTL_PUSH;
    for (Control* c : controls_of(index)) {
        // Hidden and disabled push buttons keep whatever mark they have; they are neither marked
        // nor cleared here.
        if (c->kind != CTL_PUSH || !c->visible || c->disabled) continue;
        const int s = ctl_state(index, c);
        if (s < 0) continue;
        bool mark;
        // Example: with OK as the default and the focus on Cancel, Cancel is marked and OK is not.
        // When the focus goes on to an entry field, BTN_DEFAULT, which is not changed here, brings
        // the mark back to OK.
        if (on_push)
            mark = (c == f);
        else
            mark = (s & BTN_DEFAULT) != 0;
        set_checked(index, c, mark);
    }
}

// Unchecks the other buttons of c's group but does not check c itself. For anything but a radio
// button it returns at once, without settling the push button marks.
void radio_rule(int index, Control* c) {
    if (!c || c->kind != CTL_RADIO) return;
    for (Control* o : controls_of(index))
        if (o != c && same_group(o, c) && checked(index, o)) set_checked(index, o, false);
    settle_marks(index);
}

// The button of c's group to focus on arrival: its checked button, else its first one.
Control* group_target(int index, Control* c) {
    Control* first = nullptr;
    for (Control* o : controls_of(index)) {
        if (!same_group(o, c) || !focusable(o)) continue;
        if (!first) first = o;
        if (checked(index, o)) return o;
    }
    // When no button of the group can take the focus, c itself is returned, so the result is not
    // null for a non-null c.
    return first ? first : c;
}

// Steps through the controls in direction dir (1 or -1) with wrap-around, at most once round. A
// radio group counts as a single stop, entered at the button group_target picks.
void focus_move(int index, int dir) {
    std::vector<Control*> list = controls_of(index);
    const int n = static_cast<int>(list.size());
    if (n == 0) return;
    Control* cur = ctl_focused(index);
    int at = -1;
    for (int i = 0; i < n; ++i)
        if (list[i] == cur) at = i;
    Control* target = nullptr;
    // Without a focused control the start lies one step outside the wanted end: going forward from
    // n - 1 lands on 0, going backward from 0 lands on n - 1.
    int i = at < 0 ? (dir > 0 ? n - 1 : 0) : at;
    for (int step = 0; step < n; ++step) {
        // Adding n keeps the dividend from going negative: with n = 5, i = 0 and dir = -1 this
        // gives 4.
        i = (i + dir + n) % n;
        Control* c = list[i];
        if (c == cur) break;
        if (!focusable(c)) continue;
        // The other buttons of the current group are passed over; radio_move handles movement
        // among them.
        if (cur && same_group(c, cur)) continue;
        target = c;
        break;
    }
    if (!target) return;
    if (target->kind == CTL_RADIO) target = group_target(index, target);
    if (cur && cur->kind == CTL_RADIO) set_checked(index, cur, true); // a group keeps its selection
    ctl_focus(index, target->id, 1);
    // Must follow ctl_focus, because the marks depend on which control has the focus now.
    settle_marks(index);
}

// UP/DOWN inside a radio group; false when the group has no other button to go to.
bool radio_move(int index, int dir) {
    Control* cur = ctl_focused(index);
    if (!cur || cur->kind != CTL_RADIO) return false;
    std::vector<Control*> members;
    int at = -1;
    for (Control* o : controls_of(index)) {
        if (!same_group(o, cur)) continue;
        if (o == cur) at = static_cast<int>(members.size());
        // The current button is kept even if it is no longer focusable, so that at always refers
        // to a place in members.
        if (o == cur || focusable(o)) members.push_back(o);
    }
    const int n = static_cast<int>(members.size());
    if (n < 2 || at < 0) return false;
    // Wraps inside the group: with three members, going down from position 2 gives (2 + 1 + 3) % 3
    // = 0.
    Control* next = members[(at + dir + n) % n];
    set_checked(index, cur, false);
    ctl_focus(index, next->id, 1);
    return true;
}

// Turns a key or activation event into a close event for the callback. The window index in e[1] is
// kept, e[2] tells whether the dialog is modal, and e[3] starts with no close flags.
Event close_type(const Event& ev, const Window& w) {
    Event e = ev;
    e[0] = EVT_CLOSE;
    e[2] = (w.flags & VP_MODAL) ? 1 : 0;
    e[3] = 0;
    return e;
}

int call_back(int index, int message, Event* ev) {
    Window* w = vp_rec(index);
    if (!w) return DLG_STAY;
    DlgCallback cb = w->callback ? w->callback : dlg_default_callback;
    return cb(message, ev, w->user);
}

// Hides the dialog without destroying it, and for a modal one posts the CLOSE_DONE event that
// dlg_run waits for.
void close_dialog(int index, int result) {
    Window* w = vp_rec(index);
    if (!w || !(w->flags & VP_OPEN)) return; // already closed
    const bool was_modal = (w->flags & VP_MODAL) != 0;
    // With VP_DIALOG off, dlg_proc ignores events caused by the focus loss and the hiding below,
    // so the application's callback is not called for them.
    w->flags &= ~(VP_DIALOG | VP_MODAL);
    ui_hold();
    if (w->focus) ctl_focus(index, w->focus->id, 0);
    vp_hide(index);
    if (was_modal) {
        Event e{};
        e[0] = EVT_CLOSE;
        e[2] = 1;
        e[3] = CLOSE_DONE | (result == DLG_OK ? CLOSE_OK : CLOSE_CANCEL);
        evt_post(index, &e);
    }
    // The record is looked up again in case the window went away meanwhile. Restoring the flags
    // lets the same dialog be run again, since dlg_run refuses a window without VP_DIALOG.
    w = vp_rec(index);
    if (w) w->flags |= VP_DIALOG | (was_modal ? VP_MODAL : 0);
    ui_release();
}

} // namespace

// Finishing and cancelling are both answered with DLG_OK, which makes dlg_proc close the dialog;
// other messages leave it open.
int dlg_default_callback(int message, Event* ev, void* user) {
    return (message == DLG_OK || message == DLG_CANCEL) ? DLG_OK : DLG_STAY;
}

int vp_default_proc(Event* ev) {
    if (!ev) return 1;
    if ((*ev)[0] == EVT_PAINT) {
        const int idx = (*ev)[1];
        ui_hold();
        vp_default_paint(ev);
        ctl_draw(idx, -1);
        ui_refresh();
        ui_release();
    }
    return 1;
}

// Handles one event for a dialog window. Most events end in the callback, whose answer decides:
// DLG_OK or DLG_CANCEL closes the dialog whatever the event was, anything else keeps it open.
int dlg_proc(Event* ev) {
    if (!ev) return DLG_STAY;
    const int idx = (*ev)[1];
    Window* w = vp_rec(idx);
    // While a dialog closes its flag is off; what reaches it then is not for the application.
    if (!w || !(w->flags & VP_DIALOG)) return DLG_STAY;
    int r = DLG_STAY;
    const UiKeys& k = ui_keys();
    switch ((*ev)[0]) {
    case EVT_PAINT: {
        ui_hold();
        // The text area is relative to the client area and inclusive: client columns 10 to 49
        // become 0 to 39.
        Rect all{0, 0, w->client.col2 - w->client.col1, w->client.row2 - w->client.row1};
        vp_set_text_area(idx, &all, 1);
        vp_clear(idx);
        ctl_draw(idx, -1);
        // The callback runs after the controls are drawn, so the application's own drawing lies on
        // top of them.
        r = call_back(idx, DLG_EVENT, ev);
        ui_refresh();
        ui_release();
        break;
    }
    case EVT_ACTIVATE:
        if ((*ev)[2] == 1) {
            ui_hold();
            Event e = close_type(*ev, *w);
            r = call_back(idx, DLG_INIT, &e);
            // The callback may have destroyed the window, so the old pointer cannot be used. If it
            // set a focus, that choice stands; otherwise the first focusable control gets it.
            w = vp_rec(idx);
            if (w && !w->focus) {
                for (Control* c = w->first; c; c = c->next)
                    if (focusable(c)) {
                        ctl_focus(idx, c->id, 1);
                        break;
                    }
            }
            if (vp_rec(idx)) settle_marks(idx);
            ui_release();
        } else {
            r = call_back(idx, DLG_EVENT, ev);
        }
        break;
    case EVT_KEY: {
        const int key = (*ev)[2];
        Control* f = w->focus;
        const bool on_radio = f && f->kind == CTL_RADIO;
        // The radio keys are tested before the field keys, so a key bound to both moves within the
        // group first. A group with no other button to go to falls back to ordinary field
        // movement.
        if (on_radio && key_matches(k.radio_prev, key)) {
            if (!radio_move(idx, -1)) focus_move(idx, -1);
        } else if (on_radio && key_matches(k.radio_next, key)) {
            if (!radio_move(idx, 1)) focus_move(idx, 1);
        } else if (key_matches(k.next_field, key)) {
            focus_move(idx, 1);
        } else if (key_matches(k.prev_field, key)) {
            focus_move(idx, -1);
        } else if (key_matches(k.finish, key)) {
            Event e = close_type(*ev, *w);
            r = call_back(idx, DLG_OK, &e);
        } else if (key_matches(k.cancel, key)) {
            Event e = close_type(*ev, *w);
            r = call_back(idx, DLG_CANCEL, &e);
        } else if (key == KEY_F1 && g_help_hook && g_help_hook(idx)) {
            r = DLG_STAY;
        } else {
            r = call_back(idx, DLG_EVENT, ev);
        }
        break;
    }
    case EVT_CLOSE: {
        const int f = (*ev)[3];
        if (f & CLOSE_DONE) return DLG_OK; // the close has happened; nobody is told again
        // CLOSE_CANCEL wins if both flags are set. The callback is not asked; the flags alone
        // decide.
        r = (f & CLOSE_CANCEL) ? DLG_CANCEL : (f & CLOSE_OK) ? DLG_OK : DLG_STAY;
        break;
    }
    case EVT_CONTROL: {
        const int flags = (*ev)[5];
        Control* c = ctl_find(idx, (*ev)[3]);
        if (flags == CTL_NOTE_GOT) {
            if (c && c->kind == CTL_RADIO)
                radio_rule(idx, c);
            else
                settle_marks(idx);
        } else if (flags == CTL_NOTE_ASK_FOCUS) {
            // The group is put in order before the focus moves to the button that asked for it.
            if (c && c->kind == CTL_RADIO) radio_rule(idx, c);
            if (c) ctl_focus(idx, c->id, 1);
        } else if (flags == CTL_NOTE_LOST) {
            settle_marks(idx);
        }
        if (vp_rec(idx)) r = call_back(idx, DLG_EVENT, ev);
        break;
    }
    default:
        r = call_back(idx, DLG_EVENT, ev);
        break;
    }
    // Any other callback value becomes DLG_STAY, so dlg_run does not mistake it for an outcome.
    if (r != DLG_OK && r != DLG_CANCEL) r = DLG_STAY;
    w = vp_rec(idx);
    if (!w) return r;
    if (r == DLG_OK || r == DLG_CANCEL)
        close_dialog(idx, r);
    else if ((w->flags & VP_DIALOG) && (w->flags & VP_OPEN))
        ui_refresh(); // a closed dialog drew nothing; its events must not flush a repaint half done
    return r;
}

void dlg_set_help_hook(int (*hook)(int index)) {
    g_help_hook = hook;
}

// Also turns an ordinary window into a dialog. The background and windows without controls are
// refused with -1.
int dlg_set_modal(int index, int mode) {
    Window* w = vp_rec(index);
    if (!w || (mode != DLG_MODELESS && mode != DLG_MODAL_MODE)) return -1;
    if ((w->flags & VP_BACKGROUND) || index == vp_background() || !w->first) return -1;
    w->flags |= VP_DIALOG;
    if (mode == DLG_MODAL_MODE)
        w->flags |= VP_MODAL;
    else
        w->flags &= ~VP_MODAL;
    return 0;
}

int dlg_is_modal(int index) {
    Window* w = vp_rec(index);
    if (!w || !(w->flags & VP_DIALOG)) return -1;
    return (w->flags & VP_MODAL) ? 1 : 0;
}

int dlg_check_fields(int index) {
    if (!vp_rec(index)) return -1;
    int result = 0;
    // The ids are gathered first and looked up again one by one, because a validation call may
    // change the control list.
    std::vector<int> ids;
    for (Control* c = ctl_first(index); c; c = c->next)
        if (c->kind == CTL_PROMPTER && c->visible && !c->disabled) ids.push_back(c->id);
    for (int id : ids) {
        Control* c = ctl_find(index, id);
        // One failure does not stop the loop; the remaining fields are validated as well.
        if (c && ctl_call(index, c, nullptr, CTL_MSG_VALIDATE, 0) == DLG_STAY) result = -1;
    }
    return result;
}

int dlg_run(void* arg, int index, DlgCallback callback) {
    Window* w = vp_rec(index);
    if (!w || !(w->flags & VP_DIALOG) || !w->first || (w->flags & VP_BACKGROUND) ||
        index == vp_background())
        return -1;
    // A null arg leaves the user pointer set earlier in place.
    if (arg) w->user = arg;
    w->proc = dlg_proc;
    w->callback = callback ? callback : dlg_default_callback;
    vp_show(index, SHOW_KEEP);
    // A modeless dialog is only shown; its events are then dispatched by whichever loop the
    // application runs.
    if (!(w->flags & VP_MODAL)) return 0;
    int outcome = -1;
    for (;;) {
        Event e{};
        evt_get(&e, 1, 0);
        if (!vp_rec(index)) break; // destroyed under the loop: nothing left to run
        // Tested before dispatching, so a close completed elsewhere ends the loop with its own
        // result.
        if (e[0] == EVT_CLOSE && e[1] == index && (e[3] & CLOSE_DONE)) {
            outcome = (e[3] & CLOSE_OK) ? 0 : -1;
            break;
        }
        const int r = evt_dispatch(&e);
        // Only this dialog's own results end its loop; another window's answer is not its outcome.
        if (e[1] == index && (r == -1 || r == DLG_OK)) {
            outcome = r == DLG_OK ? 0 : -1;
            break;
        }
    }
    // Let the windows the dialog uncovered repaint before the caller goes on.
    Event e{};
    // If the loop ended on a dispatch result, the posted CLOSE_DONE event may still be queued; it
    // is consumed here and dlg_proc lets it pass without a callback.
    while (evt_next_queued(&e))
        evt_dispatch(&e);
    return outcome;
}
