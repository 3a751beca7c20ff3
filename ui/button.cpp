// Push buttons, radio buttons and check boxes: one implementation for the three kinds.
#include "ui/controls.h"

#include <cstring>
#include <new>

namespace {

// State of one button, hung on its control and freed by CTL_MSG_DESTROY. The text is a copy owned
// here. state combines BTN_CHECKED, BTN_PUSHED (held down right now) and BTN_DEFAULT. A hot_pos
// outside the text simply highlights no letter.
struct BtnData {
    char* text;
    int state;
    int hot_pos;
    int hot_keys[3];
};

// The cast is unchecked: outside btn_proc, test the control with is_button first.
BtnData* data(Control* c) {
    return static_cast<BtnData*>(c->data);
}
// Accepts null, so the result of ctl_find can be passed straight in.
bool is_button(const Control* c) {
    return c && (c->kind == CTL_PUSH || c->kind == CTL_RADIO || c->kind == CTL_CHECK);
}
// The colour table also supplies the glyphs: the low byte of a pair's first cell is the bracket or
// mark to draw.
int ch_of(const AttrPair& p) {
    return p.cell[0] & 0xFF;
}

// Draws the button without asking ctl_may_draw and without refreshing; that is left to the
// callers. Both layouts take the text length plus 4 columns, a width that btn_create and
// btn_set_text rely on.
void btn_draw(int index, Control* c) {
    BtnData* d = data(c);
    if (!c->visible) return;
    const AttrPair* col = c->colours;
    const AttrPair* dis = &col[BTN_C_DISABLED];
    const int checked = d->state & BTN_CHECKED;
    const int pushed = d->state & BTN_PUSHED;
    const int n = static_cast<int>(std::strlen(d->text));
    const int x = c->rect.col1, y = c->rect.row1;
    const int highlight = btn_config().hot_highlight && !c->disabled;
    int text_col = 0;
    if (c->kind == CTL_PUSH) {
        // A null br lets each bracket use its own colours, which is how a checked push button
        // stands out. Being held down changes the text colours instead.
        const AttrPair* br = c->disabled ? dis : checked ? nullptr : &col[BTN_C_TEXT];
        const AttrPair* txt = c->disabled ? dis : pushed ? &col[BTN_C_MARK] : &col[BTN_C_TEXT];
        // "OK" at column 46 gives the bracket at 46, a blank at 47, the text at 48 and 49, a blank
        // at 50 and the closing bracket at 51.
        vp_put_char(index, Point{x, y}, ch_of(col[BTN_C_LBRACKET]), 1,
                    br ? br : &col[BTN_C_LBRACKET]);
        vp_put_char(index, Point{x + 1, y}, ' ', 1, txt);
        vp_put(index, Point{x + 2, y}, d->text, n, txt);
        vp_put_char(index, Point{x + 2 + n, y}, ' ', 1, txt);
        vp_put_char(index, Point{x + 3 + n, y}, ch_of(col[BTN_C_RBRACKET]), 1,
                    br ? br : &col[BTN_C_RBRACKET]);
        text_col = x + 2;
        // Drawn over the finished text. A pushed button leaves it out so that the whole text keeps
        // the pushed colours.
        if (highlight && !pushed && d->hot_pos >= 0 && d->hot_pos < n)
            vp_put(index, Point{x + 2 + d->hot_pos, y}, d->text + d->hot_pos, 1, &col[BTN_C_HOT]);
    } else {
        const AttrPair* txt = c->disabled ? dis : &col[BTN_C_TEXT];
        const AttrPair* lb = c->disabled ? dis : checked ? &col[BTN_C_LBRACKET] : txt;
        const AttrPair* rb = c->disabled ? dis : checked ? &col[BTN_C_RBRACKET] : txt;
        const AttrPair* mk = c->disabled ? dis : checked ? &col[BTN_C_MARK] : txt;
        vp_put_char(index, Point{x, y}, ch_of(col[BTN_C_LBRACKET]), 1, lb);
        vp_put_char(index, Point{x + 1, y},
                    (checked && !c->disabled) ? ch_of(col[BTN_C_MARK]) : ' ', 1, mk);
        vp_put_char(index, Point{x + 2, y}, ch_of(col[BTN_C_RBRACKET]), 1, rb);
        vp_put_char(index, Point{x + 3, y}, ' ', 1, txt);
        vp_put(index, Point{x + 4, y}, d->text, n, txt);
        text_col = x + 1;
        if (highlight && d->hot_pos >= 0 && d->hot_pos < n)
            vp_put(index, Point{x + 4 + d->hot_pos, y}, d->text + d->hot_pos, 1, &col[BTN_C_HOT]);
    }
    // The cursor rests on the first letter of a push button, or between the brackets of the other
    // kinds.
    if (ctlx::has_focus(index, c)) vp_place_cursor(index, Point{text_col, y});
}

void redraw(int index, Control* c) {
    if (c->visible && ctl_may_draw(index)) {
        btn_draw(index, c);
        ui_refresh();
    }
}

// Sends a button event; false when the control went away meanwhile.
bool send(int index, Control* c, int flags) {
    // The id is saved because a handler may destroy the control during evt_send; afterwards c must
    // not be read until ctlx::alive has confirmed it.
    const int id = c->id;
    Event ev{};
    ev[0] = EVT_BUTTON;
    ev[2] = c->kind;
    ev[3] = id;
    ev[4] = c->value;
    ev[5] = flags;
    evt_send(index, &ev);
    return ctlx::alive(index, c, id);
}

// A press: the state change first (with its event), then "pressed".
void press(int index, Control* c) {
    // A check box toggles; push and radio buttons are only ever switched on here. Two presses of
    // an empty check box send CHECKED, PRESSED, UNCHECKED, PRESSED, while an unchecked radio
    // button sends CHECKED, PRESSED, PRESSED. If the first event destroys the control, d is gone
    // too, hence the early returns.
    BtnData* d = data(c);
    if (!(d->state & BTN_CHECKED)) {
        d->state |= BTN_CHECKED;
        redraw(index, c);
        if (!send(index, c, BTN_EV_CHECKED)) return;
    } else if (c->kind == CTL_CHECK) {
        d->state &= ~BTN_CHECKED;
        redraw(index, c);
        if (!send(index, c, BTN_EV_UNCHECKED)) return;
    }
    send(index, c, BTN_EV_PRESSED);
}

void sleep_ms(int ms) {
    int a[1] = {ms};
    desktop(WAIT, 0, a);
}

// Returns 1 if the button used the event, 0 if it may go elsewhere. With the mouse, pressing only
// arms the button and letting go over it triggers it; the keyboard does both in one step.
int input(int index, Control* c, Event* ev) {
    BtnData* d = data(c);
    if (!c->visible) return 0;
    if (ctlx::is_mouse(ev)) {
        const bool in = ctlx::inside(c->rect, ev->v[2], ev->v[3]);
        const int click = ev->v[4];
        const bool down = click != CLICK_NONE || (ev->v[5] & (MB_LEFT | MB_RIGHT | MB_MIDDLE));
        if (!in) {
            // Leaving the button with the mouse (or letting go elsewhere) cancels the press.
            if ((d->state & BTN_PUSHED) && ctl_focused(index) == c) {
                d->state &= ~BTN_PUSHED;
                redraw(index, c);
            }
            return 0;
        }
        // A disabled button still swallows mouse events over it.
        if (c->disabled) return 1;
        if (ev->v[0] == EVT_MOUSE && (click == CLICK_PRESS || click == CLICK_DOUBLE)) {
            // Moving the focus can run foreign code that removes this control, so the id is kept
            // for the check before drawing.
            const int id = c->id;
            d->state |= BTN_PUSHED;
            if (ctl_focused(index) != c) ctl_focus(index, id, 1);
            if (!ctlx::alive(index, c, id)) return 1;
            redraw(index, c);
            ui_refresh();
            return 1;
        }
        // No click and no mouse button held means either a release or mere hovering; BTN_PUSHED
        // tells them apart. It is cleared before press, after which the control may no longer
        // exist.
        if (ev->v[0] == EVT_MOUSE && click == CLICK_NONE && !down) {
            if (d->state & BTN_PUSHED) {
                d->state &= ~BTN_PUSHED;
                redraw(index, c);
                press(index, c);
            }
            return 1;
        }
        return 1;
    }
    if (!ctlx::is_key(ev) || c->disabled) return 0;
    const int key = ev->v[2];
    if (key == btn_config().press_key && ctl_focused(index) == c) {
        // A key has no release to wait for, so a push button shows its pushed look for pushed_ms.
        // A value of 0 turns this off.
        if (c->kind == CTL_PUSH && btn_config().pushed_ms > 0 && ctl_may_draw(index)) {
            const int id = c->id;
            d->state |= BTN_PUSHED;
            btn_draw(index, c);
            desktop(SCR, SCR_FLUSH, nullptr); // the look must reach the screen before the pause
            sleep_ms(btn_config().pushed_ms);
            if (!ctlx::alive(index, c, id)) return 1;
            d->state &= ~BTN_PUSHED;
            redraw(index, c);
        }
        press(index, c);
        return 1;
    }
    // A hot key only asks for the focus; it does not press the button.
    if (ctlx::hot_match(d->hot_keys, key)) {
        ctlx::ask_focus(index, c);
        return 1;
    }
    return 0;
}

// Handles the control messages for all three kinds. The meaning of the result depends on the
// message: 0 refuses the focus, and CTL_MSG_STATE returns the old state bits.
int btn_proc(int index, Control* c, Event* ev, int msg, int arg) {
    BtnData* d = data(c);
    switch (msg) {
    case CTL_MSG_DISABLE:
        // Drops a half-finished press, so a later release cannot trigger it.
        if (arg) d->state &= ~BTN_PUSHED;
        return 1;
    case CTL_MSG_VISIBLE:
        return 1;
    case CTL_MSG_FOCUS:
        if (arg) {
            if (c->disabled || !c->visible) return 0;
            // Focus alone marks push and radio buttons, without sending an event. A press that
            // finds the mark still set therefore sends only BTN_EV_PRESSED.
            if (c->kind == CTL_PUSH || c->kind == CTL_RADIO) d->state |= BTN_CHECKED;
            return 1;
        }
        // Losing the focus ends a press but keeps BTN_CHECKED, the mark that btn_press_marked
        // looks for.
        d->state &= ~BTN_PUSHED;
        if (ctl_may_draw(index) && c->visible) btn_draw(index, c);
        return 1;
    case CTL_MSG_DRAW:
        btn_draw(index, c);
        return 1;
    case CTL_MSG_DESTROY:
        if (d) {
            delete[] d->text;
            delete d;
        }
        c->data = nullptr;
        return 1;
    case CTL_MSG_INPUT:
        return input(index, c, ev);
    case CTL_MSG_STATE: {
        int old = d->state;
        // -1 only asks for the state. Any other value replaces all bits at once, BTN_DEFAULT
        // included.
        if (arg != -1) d->state = arg;
        return old;
    }
    default:
        return 0;
    }
}

// Indexed by control kind, so CTL_PUSH, CTL_RADIO and CTL_CHECK must stay within 0 to 2.
AttrPair g_defaults[3][CTL_COLOURS];

// Fills the table for each kind. The characters matter for the mark and the brackets, where
// btn_draw reads them; the push button's mark is blank because only its colours are used.
void make_defaults() {
    AttrPair* p = g_defaults[CTL_PUSH];
    p[BTN_C_TEXT] = attr_pair_bytes(' ', 0x30, 0x70);
    p[BTN_C_HOT] = attr_pair_bytes(' ', 0x3E, 0x01);
    p[BTN_C_MARK] = attr_pair_bytes(' ', 0x47, 0x78);
    p[BTN_C_LBRACKET] = attr_pair_bytes('[', 0x3F, 0x07);
    p[BTN_C_RBRACKET] = attr_pair_bytes(']', 0x3F, 0x07);
    p[BTN_C_DISABLED] = attr_pair_bytes(' ', 0x78, 0x07);
    AttrPair* r = g_defaults[CTL_RADIO];
    r[BTN_C_TEXT] = attr_pair_bytes(' ', 0x71, 0x70);
    r[BTN_C_HOT] = attr_pair_bytes(' ', 0x79, 0x01);
    r[BTN_C_MARK] = attr_pair_bytes(254, 0x79, 0x70);
    r[BTN_C_LBRACKET] = attr_pair_bytes('(', 0x79, 0x07);
    r[BTN_C_RBRACKET] = attr_pair_bytes(')', 0x79, 0x07);
    r[BTN_C_DISABLED] = attr_pair_bytes(' ', 0x78, 0x07);
    AttrPair* k = g_defaults[CTL_CHECK];
    k[BTN_C_TEXT] = attr_pair_bytes(' ', 0x71, 0x70);
    k[BTN_C_HOT] = attr_pair_bytes(' ', 0x79, 0x01);
    k[BTN_C_MARK] = attr_pair_bytes('X', 0x79, 0x70);
    k[BTN_C_LBRACKET] = attr_pair_bytes('[', 0x79, 0x07);
    k[BTN_C_RBRACKET] = attr_pair_bytes(']', 0x79, 0x07);
    k[BTN_C_DISABLED] = attr_pair_bytes(' ', 0x78, 0x07);
}

// Tells whether a one-line control of cols columns lies wholly in the client area. With 73
// columns, a button 6 wide fits at column 67 (67 to 72) but not at 68. A window without a client
// size counts as not fitting.
bool fits(int index, Point at, int cols) {
    int cw = 0, ch = 0;
    if (ctlx::client_size(index, &cw, &ch) < 0) return false;
    return at.col >= 0 && at.row >= 0 && at.row < ch && at.col + cols <= cw;
}

} // namespace

// Settings shared by all buttons. They are handed out by reference and read at each use, so a
// change takes effect at the next key or drawing.
BtnConfig& btn_config() {
    static BtnConfig cfg{' ', 1, 250};
    return cfg;
}

// May be called repeatedly: the colours are built once, the registration is simply repeated.
// btn_create calls it too, so buttons work without prior setup.
void ctlx::register_buttons() {
    static bool made = false;
    if (!made) {
        make_defaults();
        made = true;
    }
    ctl_register(CTL_PUSH, btn_proc, g_defaults[CTL_PUSH]);
    ctl_register(CTL_RADIO, btn_proc, g_defaults[CTL_RADIO]);
    ctl_register(CTL_CHECK, btn_proc, g_defaults[CTL_CHECK]);
}

// Returns 0, or -1 for a missing text, an unknown kind, too little room, lack of memory or a
// refusal by ctl_add. Nothing stays allocated after a failure.
int btn_create(int index, Point at, const BtnTemplate* t, const AttrPair* colours, int kind, int id,
               int group, int visible) {
    ctlx::register_buttons();
    if (kind == CTL_RADIO_GROUP) kind = CTL_RADIO;
    if (!t || !t->text || (kind != CTL_PUSH && kind != CTL_RADIO && kind != CTL_CHECK)) return -1;
    const int n = static_cast<int>(std::strlen(t->text));
    if (!fits(index, at, n + 4)) return -1;
    auto* d = new (std::nothrow) BtnData{};
    if (!d) return -1;
    d->text = ctlx::dup(t->text);
    if (!d->text) {
        delete d;
        return -1;
    }
    // Other bits are dropped, so a button cannot start out pushed.
    d->state = t->state & (BTN_CHECKED | BTN_DEFAULT);
    d->hot_pos = t->hot_pos;
    ctlx::lower_keys(d->hot_keys, t->hot_keys);
    // Both ends belong to the rectangle, hence n + 3: two letters at column 46 give 46 to 51, six
    // columns.
    Rect r{at.col, at.row, at.col + n + 3, at.row};
    // On success the control takes over d and its text; on failure both are still owned here. Only
    // radio buttons keep their group.
    if (!ctl_add(index, kind, id, kind == CTL_RADIO ? group : 0, r, colours, d, visible ? 1 : 0)) {
        delete[] d->text;
        delete d;
        return -1;
    }
    if (visible && ctl_may_draw(index)) ctl_draw(index, id);
    return 0;
}

int btn_get(int index, int id) {
    Control* c = ctl_find(index, id);
    if (!is_button(c)) return -1;
    return (data(c)->state & BTN_CHECKED) ? 1 : 0;
}

// Any nonzero value checks the button, and one containing BTN_DEFAULT also makes it the default; 0
// leaves the default bit alone. The event is sent even if nothing changed, and without
// BTN_EV_PRESSED.
int btn_set(int index, int id, int value) {
    Control* c = ctl_find(index, id);
    if (!is_button(c)) return -1;
    BtnData* d = data(c);
    if (value) {
        d->state |= BTN_CHECKED;
        if (value & BTN_DEFAULT) d->state |= BTN_DEFAULT;
    } else {
        d->state &= ~BTN_CHECKED;
    }
    if (vp_is_active(index) > 0) redraw(index, c);
    send(index, c, value ? BTN_EV_CHECKED : BTN_EV_UNCHECKED);
    return 0;
}

// Needs no redraw, because btn_draw does not look at BTN_DEFAULT.
int btn_set_default(int index, int id, int on) {
    Control* c = ctl_find(index, id);
    if (!is_button(c)) return -1;
    if (on)
        data(c)->state |= BTN_DEFAULT;
    else
        data(c)->state &= ~BTN_DEFAULT;
    return 0;
}

// Reports the first checked button of this kind as pressed, without changing its state or look. It
// returns right after sending, since the handler may have destroyed c and c->next with it. -1
// means none was marked.
int btn_press_marked(int index, int kind) {
    for (Control* c = ctl_first(index); c; c = c->next) {
        if (c->kind == kind && is_button(c) && (data(c)->state & BTN_CHECKED)) {
            send(index, c, BTN_EV_PRESSED);
            return 0;
        }
    }
    return -1;
}

int btn_set_text(int index, int id, const char* text) {
    Control* c = ctl_find(index, id);
    if (!is_button(c) || !text) return -1;
    const int n = static_cast<int>(std::strlen(text));
    // Room and memory are checked before anything is changed, so after -1 the button still has its
    // old text.
    if (!fits(index, Point{c->rect.col1, c->rect.row1}, n + 4)) return -1;
    char* s = ctlx::dup(text);
    if (!s) return -1;
    BtnData* d = data(c);
    // Must be taken before col2 is overwritten; it tells how much of the old text would remain
    // visible.
    const int old_cols = c->rect.col2 - c->rect.col1 + 1;
    delete[] d->text;
    d->text = s;
    c->rect.col2 = c->rect.col1 + n + 3;
    if (c->visible && ctl_may_draw(index)) {
        // A shorter text leaves cells that btn_draw no longer covers. Going from "Abbrechen" (13
        // columns) to "OK" (6) blanks 7 cells from col1 + 6, in the background of the dialog or
        // window.
        if (old_cols > n + 4) {
            const WindowLook& look = ui_look();
            const AttrPair* blank =
                (vp_get_flags(index) & VP_DIALOG) ? &look.dialog_cell : &look.window_cell;
            vp_put_char(index, Point{c->rect.col1 + n + 4, c->rect.row1}, ' ', old_cols - n - 4,
                        blank);
        }
        redraw(index, c);
    }
    return 0;
}
