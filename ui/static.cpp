// Static objects: texts, lines and boxes that never take the focus. Also the drawing helpers the
// other control kinds share (titles with a hot character, frames).
#include "ui/controls.h"

#include <cstring>
#include <new>

namespace ctlx {

// Draws static texts, lines and boxes, and supplies the text, frame, focus and width helpers in
// ctlx. sto_create works out a rectangle and a text position from the template, copies the text
// and hands the data to ctl_add; from then on sto_proc draws it and frees it on CTL_MSG_DESTROY.
// sto_set_text swaps the copy later and resizes plain texts. Strings from dup belong to the caller
// and need delete[]; null comes back for a null source or when memory runs out.
char* dup(const char* s) {
    if (!s) return nullptr;
    std::size_t n = std::strlen(s);
    char* d = new (std::nothrow) char[n + 1];
    if (d) std::memcpy(d, s, n + 1);
    return d;
}

// Rectangles include their last column and row, hence the + 1: columns 0 to 79 are 80 wide. On
// failure both sizes are set to 0, so a caller that ignores the result still reads defined values.
int client_size(int index, int* width, int* height) {
    Rect client{};
    if (vp_get_rects(index, &client, nullptr, nullptr) < 0) {
        *width = *height = 0;
        return -1;
    }
    *width = client.col2 - client.col1 + 1;
    *height = client.row2 - client.row1 + 1;
    return 0;
}

// The focus is not moved here; the window receives the request as an event carrying the control's
// kind, id and value.
void ask_focus(int index, const Control* c) {
    Event ev{};
    ev[0] = EVT_CONTROL;
    ev[2] = c->kind;
    ev[3] = c->id;
    ev[4] = c->value;
    ev[5] = CTL_NOTE_ASK_FOCUS;
    evt_send(index, &ev);
}

// The hot character is drawn a second time over the finished title. If the cut removes it, it is
// skipped: with max 5, a hot position of 7 draws nothing extra.
void draw_title(int index, Point p, const char* title, int hot_pos, int max, const AttrPair* text,
                const AttrPair* hot, int highlight) {
    if (!title || !*title || max <= 0) return;
    int n = static_cast<int>(std::strlen(title));
    if (n > max) n = max;
    vp_put(index, p, title, n, text);
    if (highlight && hot_pos >= 0 && hot_pos < n)
        vp_put(index, Point{p.col + hot_pos, p.row}, title + hot_pos, 1, hot);
}

void draw_frame(int index, const Rect& r, int line_style, const AttrPair* attr) {
    // Code page 850 line characters; a direction without its double flag is drawn single.
    int v = (line_style & LINE_V_DOUBLE) ? 186 : 179;
    int h = (line_style & LINE_H_DOUBLE) ? 205 : 196;
    int w = r.col2 - r.col1 + 1;
    int ht = r.row2 - r.row1 + 1;
    if (w < 2 || ht < 2) return;
    BoxCorners bc{};
    // Without matching corners for this pair of lines, the horizontal character fills all four.
    if (box_corners(v, h, &bc) != 0)
        bc = BoxCorners{static_cast<uint8_t>(h), static_cast<uint8_t>(h), static_cast<uint8_t>(h),
                        static_cast<uint8_t>(h)};
    vp_put_char(index, Point{r.col1 + 1, r.row1}, h, w - 2, attr);
    vp_put_char(index, Point{r.col1 + 1, r.row2}, h, w - 2, attr);
    for (int row = r.row1 + 1; row < r.row2; row++) {
        vp_put_char(index, Point{r.col1, row}, v, 1, attr);
        vp_put_char(index, Point{r.col2, row}, v, 1, attr);
    }
    vp_put_char(index, Point{r.col1, r.row1}, bc.top_left, 1, attr);
    vp_put_char(index, Point{r.col2, r.row1}, bc.top_right, 1, attr);
    vp_put_char(index, Point{r.col1, r.row2}, bc.bottom_left, 1, attr);
    vp_put_char(index, Point{r.col2, r.row2}, bc.bottom_right, 1, attr);
}

void cursor_shape(int kind) {
    ScrArgs a{};
    a.selector = kind;
    desktop(SCR, SCR_CURSOR, &a);
}

// Each window keeps its own focused control, so being focused is not enough: the window must also
// be active, or ui_held() positive.
int has_focus(int index, const Control* c) {
    return ctl_focused(index) == c && (vp_is_active(index) > 0 || ui_held() > 0);
}

// A tab moves to the next multiple of `tab`, which must not be 0 if the text holds one. With tab
// 8, "ab\tc" goes 2, 8, 9; a tab already at column 8 goes on to 16.
int display_width(const char* text, int n, int tab) {
    int col = 0;
    for (int i = 0; i < n && text[i]; i++)
        col = text[i] == '\t' ? (col / tab + 1) * tab : col + 1;
    return col;
}

} // namespace ctlx

namespace {

// Owns `text`, which is null when the control was created without one.
struct StoData {
    char* text;
    int line_style;
    int height;
    int width;
    Point text_at; // client-relative
    int text_max;  // columns the text may use
};

const AttrPair* colour(const Control* c, int slot) {
    return c->disabled ? &c->colours[STO_C_DISABLED] : &c->colours[slot];
}

void sto_draw(int index, Control* c) {
    auto* d = static_cast<StoData*>(c->data);
    if (!c->visible) return;
    const Rect& r = c->rect;
    int w = r.col2 - r.col1 + 1;
    int h = r.row2 - r.row1 + 1;
    if (d->line_style) {
        const AttrPair* a = colour(c, STO_C_LINES);
        // The rectangle decides the shape: two or more both ways is a frame, one row a horizontal
        // line, one column a vertical line. A single cell counts as horizontal.
        if (w >= 2 && h >= 2) {
            ctlx::draw_frame(index, r, d->line_style, a);
        } else if (h <= 1) {
            int ch = (d->line_style & LINE_H_DOUBLE) ? 205 : 196;
            vp_put_char(index, Point{r.col1, r.row1}, ch, w, a);
        } else {
            int ch = (d->line_style & LINE_V_DOUBLE) ? 186 : 179;
            for (int row = r.row1; row <= r.row2; row++)
                vp_put_char(index, Point{r.col1, row}, ch, 1, a);
        }
    }
    // Text goes on after the lines so that it stays on top. text_max can be negative for a very
    // narrow box, which the n > 0 test catches.
    if (d->text && *d->text) {
        int n = static_cast<int>(std::strlen(d->text));
        if (n > d->text_max) n = d->text_max;
        if (n > 0) vp_put(index, d->text_at, d->text, n, colour(c, STO_C_TEXT));
    }
}

int sto_proc(int index, Control* c, Event* ev, int msg, int arg) {
    auto* d = static_cast<StoData*>(c->data);
    switch (msg) {
    case CTL_MSG_FOCUS:
        return 0; // never takes the focus
    case CTL_MSG_DRAW:
        sto_draw(index, c);
        return 1;
    case CTL_MSG_DESTROY:
        if (d) {
            delete[] d->text;
            delete d;
        }
        c->data = nullptr;
        return 1;
    case CTL_MSG_STATE:
        return -1;
    case CTL_MSG_INPUT:
        return 0;
    default:
        return 0;
    }
}

const AttrPair* defaults() {
    static AttrPair d[CTL_COLOURS];
    static bool done = false;
    if (!done) {
        for (auto& p : d)
            p = attr_pair_bytes(' ', 0x71, 0x70);
        // Must follow the loop, which fills every slot with the normal colours.
        d[STO_C_DISABLED] = attr_pair_bytes(' ', 0x78, 0x07);
        done = true;
    }
    return d;
}

} // namespace

void ctlx::register_static() {
    ctl_register(CTL_STATIC, sto_proc, defaults());
}

int sto_create(int index, Point at, const StoTemplate* t, const AttrPair* colours, int id,
               int visible) {
    // Registering on each creation lets this work before ui_register_controls has run.
    ctlx::register_static();
    if (!t) return -1;
    int cw = 0, ch = 0;
    if (ctlx::client_size(index, &cw, &ch) < 0) return -1;
    int len = t->text ? static_cast<int>(std::strlen(t->text)) : 0;
    // Other bits are dropped, so that 0 reliably means plain text below.
    int style = t->line_style & (LINE_H_SINGLE | LINE_H_DOUBLE | LINE_V_SINGLE | LINE_V_DOUBLE);
    Rect r{};
    Point text_at = at;
    int text_max = len;
    if (style == 0) {
        if (len > 0) {
            r = Rect{at.col, at.row, at.col + len - 1, at.row};
        } else {
            // A negative size reaches to the edge of the client area: column 10 in a width of 80
            // gives 70.
            int w = t->width < 0 ? cw - at.col : t->width;
            int h = t->height < 0 ? ch - at.row : t->height;
            if (w <= 0 && h <= 0) return -1; // neither text nor size
            if (w <= 0) w = 1;
            if (h <= 0) h = 1;
            r = Rect{at.col, at.row, at.col + w - 1, at.row + h - 1};
        }
    } else if (len > 0) {
        // A box around the text: its frame one row above and two columns left of the text.
        Point o{at.col - 2, at.row - 1};
        // Example: "Name" at column 10, row 5 without sizes gives a box over columns 8 to 15 and
        // rows 4 to 6, with one blank column on either side of the text.
        int w = t->width < 0 ? cw - o.col : (t->width > 0 ? t->width : len + 4);
        int h = t->height < 0 ? ch - o.row : (t->height > 0 ? t->height : 3);
        r = Rect{o.col, o.row, o.col + w - 1, o.row + h - 1};
        text_max = w >= 2 && h >= 2 ? w - 4 : w - 2;
        if (text_max > len) text_max = len;
    } else {
        int w = t->width < 0 ? cw - at.col : t->width;
        int h = t->height < 0 ? ch - at.row : t->height;
        if (w <= 0 && h <= 0) return -1;
        if (w <= 0) w = 1;
        if (h <= 0) h = 1;
        r = Rect{at.col, at.row, at.col + w - 1, at.row + h - 1};
    }
    // Only the top left corner must lie inside the client area; the far edges may run past it. A
    // framed text therefore needs at least column 2 and row 1.
    if (r.col1 < 0 || r.row1 < 0 || r.col1 >= cw || r.row1 >= ch || r.col2 < r.col1 ||
        r.row2 < r.row1)
        return -1;
    auto* d = new (std::nothrow) StoData{nullptr, style, t->height, t->width, text_at, text_max};
    if (!d) return -1;
    if (len > 0 && !(d->text = ctlx::dup(t->text))) {
        delete d;
        return -1;
    }
    // Until ctl_add succeeds the data still belongs to this function, so it is freed here;
    // afterwards CTL_MSG_DESTROY does that.
    if (!ctl_add(index, CTL_STATIC, id, 0, r, colours, d, visible ? 1 : 0)) {
        delete[] d->text;
        delete d;
        return -1;
    }
    if (visible && ctl_may_draw(index)) ctl_draw(index, id);
    return 0;
}

int sto_set_text(int index, int id, const char* text) {
    Control* c = ctl_find(index, id);
    if (!c || c->kind != CTL_STATIC || !text) return -1;
    auto* d = static_cast<StoData*>(c->data);
    // Copy before freeing: a failed allocation leaves the old text in place, and `text` may even
    // point into it.
    char* s = ctlx::dup(text);
    if (!s) return -1;
    int old_len = d->text ? static_cast<int>(std::strlen(d->text)) : 0;
    delete[] d->text;
    d->text = s;
    int len = static_cast<int>(std::strlen(s));
    if (d->line_style == 0) {
        // A plain text spans its text: grow or shrink, blanking what the old one covered.
        if (ctl_may_draw(index) && c->visible && old_len > 0) {
            // The window's background shows again where the old text was.
            const WindowLook& look = ui_look();
            const AttrPair* blank =
                (vp_get_flags(index) & VP_DIALOG) ? &look.dialog_cell : &look.window_cell;
            // Has to come before the redraw: going from 10 characters to 4 would otherwise leave
            // the last 6 on screen.
            vp_put_char(index, Point{c->rect.col1, c->rect.row1}, ' ', old_len, blank);
        }
        int cw = 0, ch = 0;
        ctlx::client_size(index, &cw, &ch);
        int maxlen = cw - c->rect.col1;
        // Cut at the client's right edge, but never below one column, so an empty text keeps a
        // valid rectangle. At column 70 of 80, a text of 15 is cut to 10.
        if (len > maxlen) len = maxlen;
        if (len < 1) len = 1;
        c->rect.col2 = c->rect.col1 + len - 1;
        d->text_max = len;
    }
    if (ctl_may_draw(index)) ctl_draw(index, id);
    return 0;
}
