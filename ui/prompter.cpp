// Input fields (prompters): a label and an edit area shaped by a mask, with numeric
// normalisation, bounds, required values, insert/overwrite and a scrolling window.
//
// The text buffer holds one byte per mask position (literals included) plus the NUL. While a
// field is being edited its text is exactly as long as the mask; when it is left, numbers are
// normalised and trailing blanks removed.
//
// A numeric mask with a decimal position takes no more digits before and after the point than it
// has places: a key that would make the text longer is refused (flags 2, the bell), so what the
// field holds is the number the user typed. Once a character went to the last edit position the
// field is full: further characters are refused until another key moves the cursor, rather
// than overwriting the last one. Refused keys sound the bell.
#include "ui/controls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

struct PrmData {
    char* title;
    char* mask;
    char* high;
    char* low;
    char* buf;
    PrmCallback callback;
    int options;
    int window; // 0: no window, the whole mask shows
    int hot_pos;
    int hot_keys[3];
    int owns_buf;
    int mlen;
    int tlen;    // title columns
    int numeric; // mask of nines and decimal points only
    int has_point;
    int decpos; // nines before the point in a nines-point-nines mask, else -1
    // Editing state, valid while editing is set (the field has the focus).
    int editing;
    int cursor;
    int offset;
    int insert;
    int first_key;
    int edited; // keys changed the text since the last prm_set
    int full;   // the last character typed went to the last edit position: no room for more
};

PrmData* data(Control* c) {
    return static_cast<PrmData*>(c->data);
}

const char* kEditChars = "9AanNXxFY";

// CP850 umlauts.
enum : unsigned char {
    AE_L = 0x84,
    OE_L = 0x94,
    UE_L = 0x81,
    AE_U = 0x8E,
    OE_U = 0x99,
    UE_U = 0x9A,
    SZ = 0xE1
};

int to_upper(int ch) {
    if (ch >= 'a' && ch <= 'z') return ch - 32;
    if (ch == AE_L) return AE_U;
    if (ch == OE_L) return OE_U;
    if (ch == UE_L) return UE_U;
    return ch;
}
int to_lower(int ch) {
    if (ch >= 'A' && ch <= 'Z') return ch + 32;
    if (ch == AE_U) return AE_L;
    if (ch == OE_U) return OE_L;
    if (ch == UE_U) return UE_L;
    return ch;
}
bool is_capital(int ch) {
    return ch >= 'A' && ch <= 'Z';
}
bool is_letter(int ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == AE_L || ch == OE_L ||
           ch == UE_L || ch == AE_U || ch == OE_U || ch == UE_U || ch == SZ;
}
bool is_digit(int ch) {
    return ch >= '0' && ch <= '9';
}

char point() {
    return prm_config().decimal_point;
}

bool is_edit(const PrmData* d, int i) {
    if (i < 0 || i >= d->mlen) return false;
    const char m = d->mask[i];
    if (d->numeric && m == point()) return true;
    return std::strchr(kEditChars, m) != nullptr && m != 0;
}

int first_edit(const PrmData* d) {
    for (int i = 0; i < d->mlen; i++)
        if (is_edit(d, i)) return i;
    return 0;
}
int last_edit(const PrmData* d) {
    for (int i = d->mlen - 1; i >= 0; i--)
        if (is_edit(d, i)) return i;
    return 0;
}
int next_edit(const PrmData* d, int i) {
    for (int j = i + 1; j < d->mlen; j++)
        if (is_edit(d, j)) return j;
    return -1;
}
int prev_edit(const PrmData* d, int i) {
    for (int j = i - 1; j >= 0; j--)
        if (is_edit(d, j)) return j;
    return -1;
}

// What a position's class accepts, without looking at the rest of the text.
bool class_accepts(const PrmData* d, int i, int ch) {
    if (ch < 32 || ch > 255) return false;
    char m = d->mask[i];
    if (d->numeric && m == point()) m = '9';
    switch (m) {
    case '9':
        return is_digit(ch) || (ch == '-' && (d->options & SIGN)) ||
               (ch == point() && d->has_point);
    case 'A':
        return is_capital(ch) || ch == ' ';
    case 'a':
        return is_letter(ch) || ch == ' ';
    case 'N':
        return is_capital(ch) || is_digit(ch) || ch == ' ';
    case 'n':
        return is_letter(ch) || is_digit(ch) || ch == ' ';
    case 'X':
    case 'x':
        return true;
    case 'F':
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || is_digit(ch) || ch == ' ' ||
               std::strchr(":\\/[]_*?.-", ch) != nullptr;
    case 'Y':
        return ch == 'y' || ch == 'j' || ch == 'n' || ch == 'Y' || ch == 'N';
    default:
        return false;
    }
}

// A typed character at position i. A sign or point is taken once per text; at the position that
// already holds it, it may be typed again (digits are always welcome).
bool accepts(const PrmData* d, int i, int ch, bool cleared) {
    if (!class_accepts(d, i, ch)) return false;
    char m = d->mask[i];
    if (!(d->numeric && m == point()) && m != '9') return true;
    if (ch != '-' && ch != point()) return true;
    const char here = d->buf[i];
    if (!cleared && (here == '-' || here == point())) return true;
    if (cleared) return true;
    for (int j = 0; j < d->mlen && d->buf[j]; j++)
        if (d->buf[j] == ch) return false;
    return true;
}

// Text as long as the mask: missing edit positions blank, missing literals from the mask.
void pad(PrmData* d) {
    int n = static_cast<int>(std::strlen(d->buf));
    for (int i = n; i < d->mlen; i++)
        d->buf[i] = is_edit(d, i) ? ' ' : d->mask[i];
    d->buf[d->mlen] = 0;
}

void trim_right(char* s) {
    int n = static_cast<int>(std::strlen(s));
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = 0;
}

int last_nonblank(const PrmData* d) {
    int n = static_cast<int>(std::strlen(d->buf));
    for (int i = std::min(n, d->mlen) - 1; i >= 0; i--)
        if (d->buf[i] != ' ') return i;
    return -1;
}

int visible_width(const PrmData* d) {
    return d->window > 0 ? d->window : d->mlen;
}

void prm_draw(int index, Control* c) {
    PrmData* d = data(c);
    if (!c->visible) return;
    const AttrPair* col = c->colours;
    const AttrPair* dis = &col[PRM_C_DISABLED];
    const int x = c->rect.col1, y = c->rect.row1;
    if (d->tlen > 0) {
        ctlx::draw_title(index, Point{x, y}, d->title, d->hot_pos, d->tlen,
                         c->disabled ? dis : &col[PRM_C_TITLE], &col[PRM_C_HOT],
                         prm_config().hot_highlight && !c->disabled);
    }
    const int w = visible_width(d);
    const int offset = d->editing ? d->offset : 0;
    int tx = x + d->tlen;
    const int last = last_nonblank(d);
    const int n = static_cast<int>(std::strlen(d->buf));
    if (d->window > 0) {
        const bool left_more = d->editing && offset > 0;
        const bool right_more = last >= offset + w;
        const AttrPair* lp = c->disabled ? dis : &col[left_more ? PRM_C_LMORE : PRM_C_LBRACKET];
        const AttrPair* rp = c->disabled ? dis : &col[right_more ? PRM_C_RMORE : PRM_C_RBRACKET];
        vp_put_char(index, Point{tx, y}, left_more ? '<' : '[', 1, lp);
        vp_put_char(index, Point{tx + 1 + w, y}, right_more ? '>' : ']', 1, rp);
        tx++;
    }
    std::string cells(static_cast<size_t>(w), ' ');
    for (int j = 0; j < w; j++) {
        const int i = offset + j;
        if (i >= d->mlen) break;
        const char t = i < n ? d->buf[i] : 0;
        char ch;
        if (is_edit(d, i)) {
            ch = t ? t : ' ';
            if ((d->options & NOECHO) && ch != ' ') ch = prm_config().echo;
        } else {
            ch = d->mask[i];
        }
        if ((d->options & FILLCHAR) && i > last) ch = static_cast<char>(prm_config().fill);
        cells[static_cast<size_t>(j)] = ch;
    }
    vp_put(index, Point{tx, y}, cells.data(), w, c->disabled ? dis : &col[PRM_C_TEXT]);
    if (d->editing && ctlx::has_focus(index, c)) {
        vp_place_cursor(index, Point{tx + d->cursor - offset, y});
        // Again on every draw: the window may have been covered while the field kept its focus.
        if (vp_is_active(index)) ctlx::cursor_shape(d->insert ? CURSOR_BLOCK : CURSOR_NORMAL);
    }
}

// The shape after a field stopped editing: the block only for a field now edited in insert mode
// (the focus moves to the new control before the old one is told that it lost it).
void settle_cursor(int index) {
    if (!vp_is_active(index)) return;
    const Control* f = ctl_focused(index);
    const PrmData* fd = f && f->kind == CTL_PROMPTER ? static_cast<PrmData*>(f->data) : nullptr;
    ctlx::cursor_shape(fd && fd->editing && fd->insert ? CURSOR_BLOCK : CURSOR_NORMAL);
}

void redraw(int index, Control* c) {
    if (c->visible && ctl_may_draw(index)) {
        prm_draw(index, c);
        ui_refresh();
    }
}

void notify(int index, Control* c, int flags, int ch) {
    Event ev{};
    ev[0] = EVT_PROMPTER;
    ev[2] = c->id;
    ev[3] = flags;
    ev[4] = ch;
    evt_send(index, &ev);
}

// A key the field does not take: the window learns why, the user hears it.
void refuse(int index, Control* c, int flags, int ch) {
    ui_bell();
    notify(index, c, flags, ch);
}

bool calls_enabled(int call) {
    return (prm_config().callback_calls & call) != 0;
}

int call_back(int index, Control* c, int call, int ch, int* chp) {
    PrmData* d = data(c);
    if (!d->callback || !calls_enabled(call)) return -1;
    int dummy = ch;
    return d->callback(call, index, c->id, d->buf, d->cursor, ch, chp ? chp : &dummy);
}

void scroll_to_cursor(PrmData* d) {
    const int w = visible_width(d);
    if (d->cursor < d->offset || d->cursor >= d->offset + w)
        d->offset = std::clamp(d->cursor - w / 2, 0, std::max(0, d->mlen - w));
}

// Delete at the cursor: later edit positions move left, literals stay.
void delete_at(int index, Control* c) {
    PrmData* d = data(c);
    const int i = d->cursor;
    if (!is_edit(d, i)) return;
    std::string saved(d->buf, static_cast<size_t>(d->mlen));
    int cur = i;
    for (int nx = next_edit(d, cur); nx >= 0; cur = nx, nx = next_edit(d, nx))
        d->buf[cur] = d->buf[nx];
    d->buf[cur] = ' ';
    for (int p = i; p >= 0; p = next_edit(d, p)) {
        const char ch = d->buf[p];
        if (ch != ' ' && !class_accepts(d, p, static_cast<unsigned char>(ch))) {
            std::memcpy(d->buf, saved.data(), saved.size());
            refuse(index, c, PRM_NOTE_REFUSED, 0);
            return;
        }
    }
    d->edited = 1;
}

// Whether the digits of a number with a decimal position fit its places: at most decpos before
// the point (all of them when there is none) and at most the mask's decimals after it.
bool digits_fit(const PrmData* d) {
    if (d->decpos < 0) return true;
    const int decimals = d->mlen - d->decpos - 1;
    int before = 0, after = 0;
    bool past_point = false;
    for (int i = 0; i < d->mlen && d->buf[i]; i++) {
        const char ch = d->buf[i];
        if (ch == point()) past_point = true;
        else if (is_digit(static_cast<unsigned char>(ch))) (past_point ? after : before)++;
    }
    return before <= d->decpos && after <= decimals;
}

int type_char(int index, Control* c, int ch) {
    PrmData* d = data(c);
    const int id = c->id;
    if (d->callback && calls_enabled(PRM_CALL_CHAR)) {
        int changed = ch;
        const int r = call_back(index, c, PRM_CALL_CHAR, ch, &changed);
        if (!ctlx::alive(index, c, id)) return 1;
        if (r == 0 || r == 1001) {
            pad(d);
            d->edited = 1;
            return 1;
        }
        if (r == 1000) return 0;
        if (r == 1003) {
            refuse(index, c, PRM_NOTE_REFUSED, ch);
            return 1;
        }
        ch = changed;
        if (ch < 32 || ch > 255) return 1;
    }
    if (d->options & UPPER) ch = to_upper(ch);
    if (d->options & LOWER) ch = to_lower(ch);
    // Growers write "12,5": in a field with a decimal point the comma stands for it, rather than
    // being refused and leaving "125" behind.
    if (ch == ',' && d->numeric && d->has_point && point() != ',') ch = point();
    const int i = d->cursor;
    const bool clearing = d->first_key != 0;
    if (d->full && !clearing) {
        refuse(index, c, PRM_NOTE_REFUSED, ch);
        return 1;
    }
    if (!is_edit(d, i) || !accepts(d, i, ch, clearing)) {
        refuse(index, c, PRM_NOTE_CHAR, ch);
        return 1;
    }
    const std::string saved(d->buf, static_cast<size_t>(d->mlen));
    if (clearing) {
        for (int j = 0; j < d->mlen; j++)
            if (is_edit(d, j)) d->buf[j] = ' ';
        d->first_key = 0;
    }
    if (d->insert) {
        const int last = last_edit(d);
        if (d->buf[last] != ' ') {
            refuse(index, c, PRM_NOTE_REFUSED, ch);
            return 1;
        }
        for (int p = last; p > i; p = prev_edit(d, p)) {
            const int q = prev_edit(d, p);
            if (q < i) break;
            d->buf[p] = d->buf[q];
        }
    }
    d->buf[i] = static_cast<char>(ch);
    if (!digits_fit(d)) {
        std::memcpy(d->buf, saved.data(), saved.size());
        if (clearing) d->first_key = 1;
        refuse(index, c, PRM_NOTE_REFUSED, ch);
        return 1;
    }
    d->edited = 1;
    const int nx = next_edit(d, i);
    if (nx >= 0) d->cursor = nx;
    else d->full = 1;
    return 1;
}

int key_input(int index, Control* c, int key) {
    PrmData* d = data(c);
    const PrmConfig& k = prm_config();
    const bool focused = ctl_focused(index) == c;
    const bool editing = focused && d->editing && !c->disabled;
    const bool character = key >= 32 && key <= 255;
    if (!editing || !character) {
        if (!c->disabled && ctlx::hot_match(d->hot_keys, key)) {
            ctlx::ask_focus(index, c);
            return 1;
        }
    }
    if (!editing) return 0;
    const int id = c->id;
    if (character) {
        const int r = type_char(index, c, key);
        if (!ctlx::alive(index, c, id)) return 1;
        if (!r) return 0;
    } else if (key_matches(k.left, key)) {
        const int p = prev_edit(d, d->cursor);
        if (p >= 0) d->cursor = p;
    } else if (key_matches(k.right, key)) {
        const int p = next_edit(d, d->cursor);
        if (p >= 0) d->cursor = p;
    } else if (key_matches(k.home, key)) {
        d->cursor = first_edit(d);
    } else if (key_matches(k.end, key)) {
        int p = last_nonblank(d) + 1;
        while (p < d->mlen && !is_edit(d, p))
            p++;
        d->cursor = p < d->mlen ? p : last_edit(d);
    } else if (key_matches(k.del_left, key)) {
        const int p = prev_edit(d, d->cursor);
        if (p >= 0) {
            d->cursor = p;
            delete_at(index, c);
        }
    } else if (key_matches(k.del, key)) {
        delete_at(index, c);
    } else if (key_matches(k.ins, key)) {
        d->insert = !d->insert;
        ctlx::cursor_shape(d->insert ? CURSOR_BLOCK : CURSOR_NORMAL);
    } else {
        return 0;
    }
    if (!ctlx::alive(index, c, id)) return 1;
    if (!character) {
        d->first_key = 0;
        d->full = 0;
    }
    scroll_to_cursor(d);
    redraw(index, c);
    return 1;
}

int mouse_input(int index, Control* c, Event* ev) {
    PrmData* d = data(c);
    if (!ctlx::inside(c->rect, ev->v[2], ev->v[3])) return 0;
    if (c->disabled) return 1;
    if (ev->v[0] != EVT_MOUSE || (ev->v[4] != CLICK_PRESS && ev->v[4] != CLICK_DOUBLE)) return 1;
    const int id = c->id;
    if (ctl_focused(index) != c) {
        ctl_focus(index, id, 1);
        return 1;
    }
    if (!d->editing) return 1;
    // A press in the field of the field being edited places the cursor there.
    const int tx = c->rect.col1 + d->tlen + (d->window > 0 ? 1 : 0);
    int p = d->offset + ev->v[2] - tx;
    if (p < 0 || p >= d->mlen) return 1;
    while (p < d->mlen && !is_edit(d, p))
        p++;
    if (p >= d->mlen) p = last_edit(d);
    d->cursor = p;
    d->first_key = 0;
    d->full = 0;
    scroll_to_cursor(d);
    redraw(index, c);
    return 1;
}

std::string trimmed(const char* s) {
    std::string t(s);
    size_t a = t.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = t.find_last_not_of(' ');
    return t.substr(a, b - a + 1);
}

// strtod/strtol on a text whose decimal point is the configured one.
double to_double(const std::string& s) {
    std::string t = s;
    for (char& ch : t)
        if (ch == point()) ch = '.';
    return std::strtod(t.c_str(), nullptr);
}
long to_long(const std::string& s) {
    return std::strtol(s.c_str(), nullptr, 10);
}

void zero_fill(char* s) {
    int n = static_cast<int>(std::strlen(s));
    int i = 0;
    while (i < n && s[i] == ' ')
        i++;
    if (i == 0) return;
    if (s[i] == '-') {
        // Keep the sign in front of the zeros.
        s[0] = '-';
        for (int j = 1; j <= i; j++)
            s[j] = '0';
    } else {
        for (int j = 0; j < i; j++)
            s[j] = '0';
    }
}

void normalise(PrmData* d) {
    if (!d->numeric) return;
    const int len = static_cast<int>(std::strlen(d->buf));
    char out[128];
    const std::string t = trimmed(d->buf);
    if (d->decpos < 0) {
        long v = to_long(t);
        std::snprintf(out, sizeof out, "%*ld", len, v);
    } else {
        const int p = d->decpos, w = d->mlen, decimals = w - p - 1;
        std::string ip = t, fp;
        size_t dot = t.find(point());
        if (dot != std::string::npos) {
            ip = trimmed(t.substr(0, dot).c_str());
            fp = trimmed(t.substr(dot + 1).c_str());
        }
        if (static_cast<int>(ip.size()) > p) ip.resize(static_cast<size_t>(p));
        if (static_cast<int>(fp.size()) > decimals) fp.resize(static_cast<size_t>(decimals));
        double v = std::strtod((ip + "." + fp).c_str(), nullptr);
        if (v == 0) v = 0; // no "-0.00"
        std::snprintf(out, sizeof out, "%*.*f", w, decimals, v);
        if (point() != '.')
            for (char* q = out; *q; q++)
                if (*q == '.') *q = point();
    }
    if (static_cast<int>(std::strlen(out)) > d->mlen) return; // cannot happen for typed text
    if (d->options & ZERO) zero_fill(out);
    std::memcpy(d->buf, out, std::strlen(out) + 1);
}

int validate(int index, Control* c) {
    PrmData* d = data(c);
    const int id = c->id;
    int flags = 0;
    int result = DLG_OK;
    if (d->callback && calls_enabled(PRM_CALL_VALIDATE)) {
        const int r = call_back(index, c, PRM_CALL_VALIDATE, 0, nullptr);
        if (!ctlx::alive(index, c, id)) return DLG_STAY;
        if (r == DLG_STAY) {
            flags |= PRM_NOTE_REFUSED;
            result = DLG_STAY;
        }
    }
    if (d->options & REQ) {
        bool empty = true;
        const int n = static_cast<int>(std::strlen(d->buf));
        for (int i = 0; i < n && i < d->mlen; i++)
            if (is_edit(d, i) && d->buf[i] != ' ') empty = false;
        if (empty) {
            flags |= PRM_NOTE_REQUIRED;
            result = DLG_STAY;
        }
    }
    if (d->high && *d->high && d->low && *d->low) {
        bool ok;
        if (d->numeric) {
            const std::string t = trimmed(d->buf);
            const bool real = std::strchr(d->buf, point()) || std::strchr(d->high, point()) ||
                              std::strchr(d->low, point());
            if (real) {
                const double v = to_double(t);
                ok = to_double(trimmed(d->low)) <= v && v <= to_double(trimmed(d->high));
            } else {
                const long v = to_long(t);
                ok = to_long(trimmed(d->low)) <= v && v <= to_long(trimmed(d->high));
            }
        } else {
            std::string t(d->buf);
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            ok = std::strcmp(d->low, t.c_str()) <= 0 && std::strcmp(t.c_str(), d->high) <= 0;
        }
        if (!ok) {
            flags |= PRM_NOTE_BOUNDS;
            result = DLG_STAY;
        }
    }
    notify(index, c, flags ? flags : PRM_NOTE_VALID, 0);
    return result;
}

void start_editing(int index, Control* c) {
    PrmData* d = data(c);
    pad(d);
    d->editing = 1;
    d->cursor = first_edit(d);
    d->offset = 0;
    d->insert = (d->options & INSERT) ? 1 : 0;
    d->first_key = (!(d->options & INSERT) && prm_config().first_key_clears) ? 1 : 0;
    d->full = 0;
    // The screen cursor belongs to the active window; a field focused in another one leaves it.
    if (vp_is_active(index)) ctlx::cursor_shape(d->insert ? CURSOR_BLOCK : CURSOR_NORMAL);
}

void leave(int index, Control* c) {
    PrmData* d = data(c);
    if (!d->editing) return;
    const int id = c->id;
    validate(index, c);
    if (!ctlx::alive(index, c, id)) return;
    d->insert = 0;
    d->offset = 0;
    d->editing = 0;
    normalise(d);
    trim_right(d->buf);
    settle_cursor(index);
    redraw(index, c);
}

void free_data(PrmData* d) {
    if (!d) return;
    delete[] d->title;
    delete[] d->mask;
    delete[] d->high;
    delete[] d->low;
    if (d->owns_buf) delete[] d->buf;
    delete d;
}

int prm_proc(int index, Control* c, Event* ev, int msg, int arg) {
    PrmData* d = data(c);
    switch (msg) {
    case CTL_MSG_FOCUS:
        if (arg) {
            if (c->disabled || !c->visible) return 0;
            const int id = c->id;
            const int r = call_back(index, c, PRM_CALL_FOCUS, 0, nullptr);
            if (!ctlx::alive(index, c, id)) return 0;
            if (r != DLG_STAY && r != DLG_INIT) start_editing(index, c);
            return 1;
        }
        leave(index, c);
        return 1;
    case CTL_MSG_DRAW:
        prm_draw(index, c);
        return 1;
    case CTL_MSG_DESTROY:
        free_data(d);
        c->data = nullptr;
        return 1;
    case CTL_MSG_INPUT:
        if (ctlx::is_key(ev)) return key_input(index, c, ev->v[2]);
        if (ctlx::is_mouse(ev)) return mouse_input(index, c, ev);
        return 0;
    case CTL_MSG_VALIDATE:
        return validate(index, c);
    case CTL_MSG_DISABLE:
        return 1;
    case CTL_MSG_STATE:
        return -1;
    default:
        return 0;
    }
}

AttrPair g_defaults[CTL_COLOURS];

Control* find_prm(int index, int id) {
    Control* c = ctl_find(index, id);
    return (c && c->kind == CTL_PROMPTER && c->data) ? c : nullptr;
}

} // namespace

PrmConfig& prm_config() {
    static PrmConfig cfg{
        '.',
        '#',
        250,
        1,
        1,
        PRM_CALL_FOCUS | PRM_CALL_CHAR | PRM_CALL_VALIDATE,
        KeyTriple{{KEY_LEFT, 0, 0}},
        KeyTriple{{KEY_RIGHT, 0, 0}},
        KeyTriple{{KEY_HOME, 1, 0}},
        KeyTriple{{KEY_END, 5, 0}},
        KeyTriple{{KEY_BACKSPACE, 0, 0}},
        KeyTriple{{KEY_DEL, 0, 0}},
        KeyTriple{{KEY_INS, 0, 0}},
    };
    return cfg;
}

void ctlx::register_prompter() {
    static bool made = false;
    if (!made) {
        for (auto& p : g_defaults)
            p = attr_pair_bytes(' ', 0x71, 0x70);
        g_defaults[PRM_C_HOT] = attr_pair_bytes(' ', 0x79, 0x01);
        g_defaults[PRM_C_DISABLED] = attr_pair_bytes(' ', 0x78, 0x07);
        made = true;
    }
    ctl_register(CTL_PROMPTER, prm_proc, g_defaults);
}

int prm_create(int index, Point at, const PrmTemplate* t, const AttrPair* colours, int id,
               int visible) {
    ctlx::register_prompter();
    if (!t || !t->mask || !*t->mask) return -1;
    int cw = 0, ch = 0;
    if (ctlx::client_size(index, &cw, &ch) < 0) return -1;
    const int mlen = static_cast<int>(std::strlen(t->mask));
    int window = t->window < 0 ? 0 : std::min(t->window, mlen);
    const int tlen = t->title ? static_cast<int>(std::strlen(t->title)) : 0;
    const int cols = tlen + (window > 0 ? window + 2 : mlen);
    if (at.col < 0 || at.row < 0 || at.row >= ch || at.col + cols > cw) return -1;

    auto* d = new (std::nothrow) PrmData{};
    if (!d) return -1;
    d->mlen = mlen;
    d->tlen = tlen;
    d->window = window;
    d->options = t->options;
    d->callback = t->callback;
    d->hot_pos = t->hot_pos;
    ctlx::lower_keys(d->hot_keys, t->hot_keys);
    bool ok = (d->mask = ctlx::dup(t->mask)) != nullptr;
    if (ok && tlen) ok = (d->title = ctlx::dup(t->title)) != nullptr;
    if (ok && t->high && *t->high) ok = (d->high = ctlx::dup(t->high)) != nullptr;
    if (ok && t->low && *t->low) ok = (d->low = ctlx::dup(t->low)) != nullptr;
    if (ok) {
        if (t->buffer) {
            d->buf = t->buffer;
            d->buf[mlen] = 0; // the caller's buffer holds at least mask length + 1
        } else {
            d->buf = new (std::nothrow) char[static_cast<size_t>(mlen) + 1]();
            d->owns_buf = 1;
            ok = d->buf != nullptr;
        }
    }
    if (!ok) {
        free_data(d);
        return -1;
    }
    // Numeric: nines and points only. Decimal position: nines, one point, nines.
    const char pt = point();
    d->numeric = 1;
    int points = 0, point_at = -1;
    for (int i = 0; i < mlen; i++) {
        if (t->mask[i] == pt) {
            points++;
            point_at = i;
        } else if (t->mask[i] != '9') {
            d->numeric = 0;
        }
    }
    d->has_point = points > 0;
    d->decpos = (d->numeric && points == 1 && point_at > 0 && point_at < mlen - 1) ? point_at : -1;
    const Rect r{at.col, at.row, at.col + cols - 1, at.row};
    if (!ctl_add(index, CTL_PROMPTER, id, 0, r, colours, d, visible ? 1 : 0)) {
        free_data(d);
        return -1;
    }
    if (visible && ctl_may_draw(index)) ctl_draw(index, id);
    return 0;
}

int prm_get(int index, int id, char* buf) {
    Control* c = find_prm(index, id);
    if (!c || !buf) return -1;
    PrmData* d = data(c);
    const size_t n = strnlen(d->buf, static_cast<size_t>(d->mlen));
    std::memcpy(buf, d->buf, n);
    buf[n] = 0;
    trim_right(buf);
    return 0;
}

char* prm_text(int index, int id) {
    Control* c = find_prm(index, id);
    return c ? data(c)->buf : nullptr;
}

int prm_set(int index, int id, const char* text) {
    Control* c = find_prm(index, id);
    if (!c || !text) return -1;
    PrmData* d = data(c);
    const size_t n = std::strlen(text);
    if (n > static_cast<size_t>(d->mlen)) return -1;
    std::memcpy(d->buf, text, n + 1);
    d->edited = 0;
    if (d->editing) {
        pad(d);
        d->cursor = first_edit(d);
        d->offset = 0;
        d->first_key = (!(d->options & INSERT) && prm_config().first_key_clears) ? 1 : 0;
        d->full = 0;
    }
    if (vp_is_active(index) > 0) redraw(index, c);
    return 0;
}

int prm_validate(int index, int id) {
    Control* c = find_prm(index, id);
    if (!c) return -1;
    return validate(index, c);
}

int prm_edited(int index, int id) {
    Control* c = find_prm(index, id);
    return c ? data(c)->edited : -1;
}
