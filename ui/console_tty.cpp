// The terminal console: xterm-compatible terminals, the Linux console, tmux and screen.
//
// Raw mode on /dev/tty, the alternate screen, SGR colours, differential output in one write per
// flush, UTF-8 and escape-sequence input turned into desktop key codes, SGR and X10 mouse
// reports. The terminal is given back on every way out: DESK_CLOSE, exit(), fatal ends,
// SIGINT/SIGTERM/SIGHUP/SIGQUIT, and on crash signals before the previous handler runs.
#include "ui/console_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "ui/console.h"
#include "ui/cp850.h"
#include "ui/desktop.h"

// ---- decoder --------------------------------------------------------------------------------

namespace {

constexpr int kMaxSequence = 64; // longer "sequences" are noise and are dropped

// The values equal the bits of xterm's modifier parameter after 1 is taken off, which lets mods_of
// mask them straight out.
enum Mod { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

// The cursor block: plain, Ctrl and Alt scan codes (Shift gives the plain code).
enum Nav {
    NAV_HOME,
    NAV_UP,
    NAV_PGUP,
    NAV_LEFT,
    NAV_RIGHT,
    NAV_END,
    NAV_DOWN,
    NAV_PGDN,
    NAV_INS,
    NAV_DEL
};
// The three tables are indexed by Nav and must keep its order.
const int kNavPlain[] = {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
const int kNavCtrl[] = {0x77, 0x8D, 0x84, 0x73, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93};
const int kNavAlt[] = {0x97, 0x98, 0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};

// Alt wins over Ctrl, and Shift is ignored. Ctrl+Left is entry 3 of kNavCtrl, giving 0x1000 + 0x73
// = 0x1073.
int nav_key(int nav, int mods) {
    if (mods & MOD_ALT) return 0x1000 + kNavAlt[nav];
    if (mods & MOD_CTRL) return 0x1000 + kNavCtrl[nav];
    return 0x1000 + kNavPlain[nav];
}

// Function key 1..12 with modifiers; Alt outranks Ctrl outranks Shift, as on the PC keyboard.
int fkey(int n, int mods) {
    // F1 to F10 are computed as an offset from the first code of their group, so Ctrl+F5 is
    // KEY_CTRL_F1 + 4. F11 and F12 have constants of their own and are chosen one by one.
    if (n <= 10) {
        if (mods & MOD_ALT) return KEY_ALT_F1 + n - 1;
        if (mods & MOD_CTRL) return KEY_CTRL_F1 + n - 1;
        if (mods & MOD_SHIFT) return KEY_SHIFT_F1 + n - 1;
        return KEY_F1 + n - 1;
    }
    const bool f12 = n == 12;
    if (mods & MOD_ALT) return f12 ? KEY_ALT_F12 : KEY_ALT_F11;
    if (mods & MOD_CTRL) return f12 ? KEY_CTRL_F12 : KEY_CTRL_F11;
    if (mods & MOD_SHIFT) return f12 ? KEY_SHIFT_F12 : KEY_SHIFT_F11;
    return f12 ? KEY_F12 : KEY_F11;
}

TtyEvent key_event(int key, int used) {
    TtyEvent e{};
    e.kind = TTY_KEY;
    e.key = key;
    e.used = used;
    return e;
}

// Tells the caller to discard bytes without producing a key. At least one byte is consumed,
// otherwise the loop in decode_pending would meet the same input again and never end.
TtyEvent drop(int used) {
    TtyEvent e{};
    e.kind = TTY_DROP;
    e.used = used < 1 ? 1 : used;
    return e;
}

// An incomplete sequence waits for its rest while final is false. Once final is set no more bytes
// are expected, and the whole fragment of n bytes is dropped so that its tail is not typed as
// text.
TtyEvent need_more(size_t n, bool final) {
    if (final) return drop(static_cast<int>(n));
    TtyEvent e{};
    e.kind = TTY_NEED_MORE;
    return e;
}

// Modifier parameter of xterm sequences: 1 + (shift 1, alt 2, ctrl 4, meta 8).
int mods_of(int param) {
    if (param < 2) return 0;
    int m = param - 1;
    int mods = m & (MOD_SHIFT | MOD_ALT | MOD_CTRL);
    if (m & 8) mods |= MOD_ALT;
    return mods;
}

// Plain character keys (no ESC in front).
TtyEvent char_key(const unsigned char* p, size_t n, bool final) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        if (b == 0x7F) return key_event(KEY_BACKSPACE, 1);
        if (b == 0x00) return key_event(KEY_CTRL_SPACE, 1);
        return key_event(b, 1);
    }
    uint32_t cp = 0;
    int len = utf8_decode(std::string_view(reinterpret_cast<const char*>(p), n), &cp);
    if (len == 0) return need_more(n, final);
    // A malformed byte is dropped by itself, since utf8_decode consumes one byte for it. A good
    // character such as C3 A9 (é) becomes its CP850 byte, 0x82, and uses both bytes.
    int c = cp == 0xFFFD ? -1 : unicode_to_cp850(cp);
    if (c < 0x80) return drop(len); // no CP850 form (or a stray control)
    return key_event(c, len);
}

// Keys of the "ESC [ n ~" family (also rxvt's ^ $ @ finals).
int tilde_key(int code, int mods) {
    switch (code) {
    case 1:
    case 7:
        return nav_key(NAV_HOME, mods);
    case 2:
        return nav_key(NAV_INS, mods);
    case 3:
        return nav_key(NAV_DEL, mods);
    case 4:
    case 8:
        return nav_key(NAV_END, mods);
    case 5:
        return nav_key(NAV_PGUP, mods);
    case 6:
        return nav_key(NAV_PGDN, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        // The numbering has gaps, so each run has its own offset: 15 is F5 (15 - 10), 17 is F6 (17
        // - 11), 21 is F10. The shifted runs below work likewise: 25 is F3 and 34 is F10.
        return fkey(code - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return fkey(code - 11, mods);
    case 23:
        return fkey(11, mods);
    case 24:
        return fkey(12, mods);
    // rxvt and the Linux console send Shift+F3..F10 as F13..F20.
    case 25:
    case 26:
        return fkey(code - 22, mods | MOD_SHIFT);
    case 28:
    case 29:
        return fkey(code - 23, mods | MOD_SHIFT);
    case 31:
    case 32:
    case 33:
    case 34:
        return fkey(code - 24, mods | MOD_SHIFT);
    }
    return -1;
}

int letter_key(unsigned char final, int mods) {
    switch (final) {
    case 'A':
        return nav_key(NAV_UP, mods);
    case 'B':
        return nav_key(NAV_DOWN, mods);
    case 'C':
        return nav_key(NAV_RIGHT, mods);
    case 'D':
        return nav_key(NAV_LEFT, mods);
    case 'H':
        return nav_key(NAV_HOME, mods);
    case 'F':
        return nav_key(NAV_END, mods);
    case 'P':
        return fkey(1, mods);
    case 'Q':
        return fkey(2, mods);
    case 'R':
        return fkey(3, mods);
    case 'S':
        return fkey(4, mods);
    case 'Z':
        return KEY_SHIFT_TAB;
    }
    return -1;
}

// "CSI code ; mods u": keys reported by code point (terminals with extended key reporting).
int csi_u_key(int code, int mods) {
    if (code == 9 && (mods & MOD_SHIFT)) return KEY_SHIFT_TAB;
    if (code == 9 || code == 13 || code == 27) return code;
    if (code == 127) return KEY_BACKSPACE;
    // Letters are folded to upper case first so that one range test serves both cases. Code 97
    // then gives key 1 with Ctrl, 'A' with Shift and 'a' without modifiers.
    if (code >= 'a' && code <= 'z') code -= 32;
    if (code >= 'A' && code <= 'Z') {
        if (mods & MOD_ALT) return key_alt_letter(static_cast<char>(code));
        if (mods & MOD_CTRL) return code - 'A' + 1;
        return (mods & MOD_SHIFT) ? code : code + 32;
    }
    if (code >= '0' && code <= '9' && (mods & MOD_ALT))
        return code == '0' ? KEY_ALT_0 : KEY_ALT_1 + code - '1';
    // Ctrl or Alt with other printable characters gives -1, so the sequence is dropped instead of
    // typing the bare character.
    if (code >= 0x20 && code < 0x7F && !(mods & (MOD_ALT | MOD_CTRL))) return code;
    return -1;
}

TtyEvent mouse_event(int used, int action, int button, int row, int col) {
    TtyEvent e{};
    e.kind = TTY_MOUSE;
    e.used = used;
    e.action = action;
    e.button = button;
    // Positions are clamped at 0 because the reports count from 1 and the callers have already
    // subtracted; a reported 0 would become -1.
    e.row = row < 0 ? 0 : row;
    e.col = col < 0 ? 0 : col;
    return e;
}

// Terminal button numbers: 0 left, 1 middle, 2 right; ours: 0 left, 1 right, 2 middle.
const int kButtonOf[] = {0, 2, 1, -1};

// Reads the button byte: the low two bits name the button, 32 marks motion and 64 the wheel. For
// example, 0 is a left press, 34 a drag with the right button and 65 wheel down.
TtyEvent mouse_report(int used, int b, bool release, int row, int col) {
    if (b & 128) return drop(used); // buttons 8-11
    if (b & 64) {
        if (release) return drop(used);
        return mouse_event(used, (b & 1) ? TTY_WHEEL_DOWN : TTY_WHEEL_UP, -1, row, col);
    }
    int button = kButtonOf[b & 3];
    if (b & 32) { // motion
        // Motion with no button held is not passed on.
        if (button < 0) return drop(used);
        return mouse_event(used, TTY_MOTION, button, row, col);
    }
    // The old X10 report says 3 for a release without naming the button. It arrives here as button
    // -1, and queue_event then clears all buttons.
    if (release || button < 0) return mouse_event(used, TTY_RELEASE, button, row, col);
    return mouse_event(used, TTY_PRESS, button, row, col);
}

// Finds the end of the sequence first, then parses its numbers, so that an unknown but complete
// sequence is swallowed whole. ESC [ 1 ; 5 D ends at index 5, uses 6 bytes, gives parameters 1 and
// 5, and becomes Ctrl+Left.
TtyEvent decode_csi(const unsigned char* p, size_t n, bool final) {
    // p[0] = ESC, p[1] = '['
    if (n < 3) return final ? drop(2) : need_more(n, false);
    // This form must be caught before the general scan, which would take the second '[' for the
    // final byte and leave the letter behind as typed text.
    if (p[2] == '[') { // Linux console F1-F5: ESC [ [ A..E
        if (n < 4) return need_more(n, final);
        if (p[3] >= 'A' && p[3] <= 'E') return key_event(KEY_F1 + (p[3] - 'A'), 4);
        return drop(4);
    }
    if (p[2] == 'M') { // X10 mouse: ESC [ M b x y, each byte + 32
        // The three bytes after M can have any value, so this form is read by length and not by
        // searching for a final byte.
        if (n < 6) return need_more(n, final);
        return mouse_report(6, p[3] - 32, false, p[5] - 33, p[4] - 33);
    }
    // Parameters, intermediates, final byte.
    size_t i = 2;
    for (; i < n; ++i) {
        unsigned char b = p[i];
        if (b == '$' && i > 2) break; // rxvt's Shift final
        if (b >= 0x40 && b <= 0x7E) break;
        if (b < 0x20 || b > 0x3F) {
            // The byte that broke the sequence is not counted as used: i is its index, so decoding
            // starts again with it and a new ESC is not lost.
            if (b < 0x20 || b >= 0x7F) return drop(static_cast<int>(i)); // broken off
        }
        if (i >= kMaxSequence) return drop(static_cast<int>(i));
    }
    if (i >= n) return need_more(n, final);
    const int used = static_cast<int>(i + 1);
    const unsigned char fin = p[i];
    const unsigned char lead = p[2];
    // Up to four numeric parameters.
    int param[4] = {0, 0, 0, 0};
    int count = 0;
    bool sgr_mouse = lead == '<';
    size_t j = sgr_mouse ? 3 : 2;
    if (!sgr_mouse && (lead == '?' || lead == '>' || lead == '=')) return drop(used); // replies
    bool any = false;
    for (; j < i; ++j) {
        unsigned char b = p[j];
        if (b >= '0' && b <= '9') {
            // A number stops growing once it reaches 100000, which keeps endless digits from
            // overflowing int. Parameters after the fourth are counted but not stored.
            if (count < 4 && param[count] < 100000) param[count] = param[count] * 10 + (b - '0');
            any = true;
        } else if (b == ';') {
            ++count;
            any = true;
        } else {
            return drop(used); // intermediates or markers nothing here sends
        }
    }
    // The loop counts separators, so the last number is added here; a sequence without parameters
    // keeps count at 0.
    if (any) ++count;
    if (sgr_mouse) {
        if ((fin != 'M' && fin != 'm') || count < 3) return drop(used);
        // The report puts the column before the row and counts both from 1: ESC [ < 0 ; 10 ; 5 M
        // is a left press at row 4, column 9.
        return mouse_report(used, param[0], fin == 'm', param[2] - 1, param[1] - 1);
    }
    int key = -1;
    switch (fin) {
    case '~':
        key = tilde_key(param[0], mods_of(param[1]));
        break;
    case '^':
        key = tilde_key(param[0], MOD_CTRL);
        break;
    case '$':
        key = tilde_key(param[0], MOD_SHIFT);
        break;
    case '@':
        key = tilde_key(param[0], MOD_CTRL | MOD_SHIFT);
        break;
    case 'u':
        key = csi_u_key(param[0], mods_of(param[1]));
        break;
    default:
        // A lone parameter is not taken for a modifier; xterm sends it in second place, as in ESC
        // [ 1 ; 5 A.
        key = letter_key(fin, mods_of(count >= 2 ? param[1] : 0));
        break;
    }
    if (key < 0) return drop(used);
    return key_event(key, used);
}

TtyEvent decode_ss3(const unsigned char* p, size_t n, bool final) {
    // p[0] = ESC, p[1] = 'O'. Alone it is Alt+Shift+O.
    if (n < 3) return final ? key_event(key_alt_letter('O'), 2) : need_more(n, false);
    size_t i = 2;
    int mod = 0;
    // Some terminals put a modifier number between O and the letter. At most four digits are read,
    // so mod stays small.
    while (i < n && p[i] >= '0' && p[i] <= '9' && i < 6)
        mod = mod * 10 + (p[i++] - '0');
    if (i >= n) return need_more(n, final);
    const int used = static_cast<int>(i + 1);
    const unsigned char fin = p[i];
    const int mods = mods_of(mod);
    int key = -1;
    switch (fin) {
    case 'a':
        key = nav_key(NAV_UP, MOD_CTRL);
        break; // rxvt Ctrl+arrows
    case 'b':
        key = nav_key(NAV_DOWN, MOD_CTRL);
        break;
    case 'c':
        key = nav_key(NAV_RIGHT, MOD_CTRL);
        break;
    case 'd':
        key = nav_key(NAV_LEFT, MOD_CTRL);
        break;
    case 'M':
        key = KEY_ENTER;
        break; // keypad in application mode
    case 'j':
        key = '*';
        break;
    case 'k':
        key = '+';
        break;
    case 'l':
        key = ',';
        break;
    case 'm':
        key = '-';
        break;
    case 'n':
        key = '.';
        break;
    case 'o':
        key = '/';
        break;
    case 'X':
        key = '=';
        break;
    default:
        // Application keypad digits run from p for 0 to y for 9, so 'u' is '5'. Other finals share
        // the letters of the CSI form.
        if (fin >= 'p' && fin <= 'y')
            key = '0' + (fin - 'p');
        else
            key = letter_key(fin, mods);
    }
    if (key == KEY_SHIFT_TAB && fin == 'Z') key = KEY_SHIFT_TAB;
    if (key < 0) return drop(used);
    return key_event(key, used);
}

} // namespace

// Decodes one event from the front of p, and the caller removes e.used bytes and calls again. ESC
// may be a key or the start of a sequence, and bytes alone cannot settle it: final says that the
// caller has waited long enough, so a lone ESC becomes KEY_ESC instead of TTY_NEED_MORE.
TtyEvent tty_decode(const unsigned char* p, size_t n, bool final) {
    if (n == 0) {
        TtyEvent e{};
        e.kind = TTY_NEED_MORE;
        return e;
    }
    if (p[0] != 0x1B) return char_key(p, n, final);
    if (n == 1) return final ? key_event(KEY_ESC, 1) : need_more(n, false);
    const unsigned char b = p[1];
    if (b == '[') return decode_csi(p, n, final);
    if (b == 'O') return decode_ss3(p, n, final);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
        return key_event(key_alt_letter(static_cast<char>(b)), 2);
    if (b >= '1' && b <= '9') return key_event(KEY_ALT_1 + (b - '1'), 2);
    if (b == '0') return key_event(KEY_ALT_0, 2);
    if (b == 0x7F || b == 0x08) return key_event(KEY_ALT_BACKSPACE, 2);
    if (b == '\r') return key_event(KEY_ALT_ENTER, 2);
    if (b >= 0x20 && b < 0x7F) return drop(2); // Alt+punctuation: no code
    // Using one byte leaves the next one to be decoded afresh. Two ESC bytes in a row thus give
    // KEY_ESC for the first, while the second can still open a sequence.
    return key_event(KEY_ESC, 1);              // ESC, then whatever follows on its own
}

// ---- encoder --------------------------------------------------------------------------------

namespace {

const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7}; // PC colour order -> ANSI colour order

enum { MONO_BOLD = 1, MONO_UNDERLINE = 2, MONO_REVERSE = 4, MONO_HIDDEN = 8 };

// The monochrome adapter's reading of an attribute.
int mono_style(int a) {
    const int fg = a & 7, bg = (a >> 4) & 7;
    int s = 0;
    if (fg == 0 && bg == 0) return MONO_HIDDEN;
    if (bg != 0 && fg == 0)
        s |= MONO_REVERSE;
    else if (bg == 7 && fg != 7)
        s |= MONO_REVERSE;
    if (fg == 1 && bg == 0) s |= MONO_UNDERLINE;
    if (a & 8) s |= MONO_BOLD;
    return s;
}

void put_int(std::string& out, int v) {
    char buf[12];
    int len = std::snprintf(buf, sizeof buf, "%d", v);
    out.append(buf, static_cast<size_t>(len));
}

void glyph(std::string& out, uint16_t cell, bool colour) {
    uint8_t ch = cell & 0xFF;
    // Hidden text is sent as a space, because tty_sgr has no style code for MONO_HIDDEN.
    if (!colour && (mono_style(cell >> 8) & MONO_HIDDEN)) ch = ' ';
    utf8_append(out, cp850_to_unicode(ch));
}

// Takes positions from 0 and sends them from 1. The column is left out when it is 0, since the
// terminal then assumes 1: row 4, column 0 is ESC [ 5 H.
void cup(std::string& out, int row, int col) {
    out += "\x1b[";
    put_int(out, row + 1);
    if (col > 0) {
        out += ';';
        put_int(out, col + 1);
    }
    out += 'H';
}

void cuf(std::string& out, int n) {
    out += "\x1b[";
    if (n > 1) put_int(out, n);
    out += 'C';
}

// One step left is a single backspace byte, against at least three for the escape form.
void cub(std::string& out, int n) {
    if (n == 1) {
        out += '\b';
        return;
    }
    out += "\x1b[";
    put_int(out, n);
    out += 'D';
}

// Bytes that rewrite cells [from, to) of a row (they already show what they should).
void rewrite(const TtyScreen* s, const uint16_t* row_cells, int from, int to, int sgr,
             std::string& out) {
    // The characters are taken from the wanted cells, so this holds just for cells that are
    // already up to date. tty_encode ensures it by working from left to right.
    for (int c = from; c < to; ++c) {
        int a = row_cells[c] >> 8;
        if (a != sgr) tty_sgr(sgr, a, s->colour, out);
        sgr = a;
        glyph(out, row_cells[c], s->colour);
    }
}

// Cheapest way from the column the cursor is in to col on the same row.
void horizontal(const TtyScreen* s, const uint16_t* row_cells, int from, int col, int* sgr,
                std::string& out) {
    if (from == col) return;
    std::string a, b;
    if (col > from) {
        cuf(a, col - from);
        // Rewriting can beat a cursor jump: two columns right cost four bytes as ESC [ 2 C but two
        // as plain characters in the current colours. Past 8 columns it is not tried.
        if (col - from <= 8) {
            rewrite(s, row_cells, from, col, *sgr, b);
            // The colour state changes only if the rewritten text is really sent; with the jump,
            // *sgr must stay as it was.
            if (b.size() < a.size()) {
                out += b;
                *sgr = row_cells[col - 1] >> 8;
                return;
            }
        }
        out += a;
        return;
    }
    cub(a, from - col);
    // Going left, a carriage return with a jump to the right competes with the direct way. From
    // column 70 to 0 it takes one byte instead of five.
    b.push_back('\r');
    if (col > 0) cuf(b, col);
    out.append(b.size() < a.size() ? b : a);
}

// Builds the absolute position and, up to three rows down, a relative route, then sends the
// shorter. A negative cur_row or cur_col means the place is unknown and leaves just the absolute
// form.
void move_to(TtyScreen* s, const uint16_t* want, int row, int col, std::string& out) {
    const uint16_t* row_cells = want + row * 80;
    std::string best;
    cup(best, row, col);
    int best_sgr = s->sgr;
    if (s->cur_row >= 0 && s->cur_col >= 0 && row >= s->cur_row && row - s->cur_row <= 3) {
        // A line feed keeps the column because tty_open turns output processing off; with OPOST on
        // it could also return to column 0 and the horizontal part would start from the wrong
        // place.
        std::string alt(static_cast<size_t>(row - s->cur_row), '\n');
        int sgr = s->sgr;
        horizontal(s, row_cells, s->cur_col, col, &sgr, alt);
        if (alt.size() < best.size()) {
            best = alt;
            best_sgr = sgr;
        }
    }
    out += best;
    s->sgr = best_sgr;
    s->cur_row = row;
    s->cur_col = col;
}

void cursor_kind(TtyScreen* s, int kind, std::string& out) {
    // shown_kind remembers what was last sent, so an unchanged kind costs no bytes; a negative
    // value means nothing is known yet.
    if (kind == s->shown_kind) return;
    if (kind == CURSOR_HIDDEN) {
        out += "\x1b[?25l";
    } else {
        const int prev = s->shown_kind;
        if (prev == CURSOR_HIDDEN || prev < 0) out += "\x1b[?25h";
        // The shape is only sent when it changes: hiding keeps it.
        if (prev < 0 || prev == CURSOR_HIDDEN || prev != kind) {
            if (s->linux_console)
                out += kind == CURSOR_BLOCK ? "\x1b[?6c" : "\x1b[?2c";
            else
                out += kind == CURSOR_BLOCK ? "\x1b[1 q" : "\x1b[3 q";
        }
    }
    s->shown_kind = kind;
}

} // namespace

void tty_sgr(int from, int to, bool colour, std::string& out) {
    if (from == to) return;
    if (!colour) {
        const int st = mono_style(to);
        // Different attributes can share one style in monochrome, and then nothing is sent. The
        // reset to 0 below is needed because the styles add up on the terminal.
        if (from >= 0 && mono_style(from) == st) return;
        out += "\x1b[0";
        if (st & MONO_BOLD) out += ";1";
        if (st & MONO_UNDERLINE) out += ";4";
        if (st & MONO_REVERSE) out += ";7";
        out += 'm';
        return;
    }
    // Just the half that changed is sent. From 0x07 to 0x1F both differ: foreground 15 gives 90 +
    // 7, background 1 gives 40 + 4, so the result is ESC [ 97 ; 44 m. A negative from forces a
    // reset and both colours.
    const int fg = to & 0x0F, bg = (to >> 4) & 0x0F;
    const bool same_fg = from >= 0 && (from & 0x0F) == fg;
    const bool same_bg = from >= 0 && ((from >> 4) & 0x0F) == bg;
    out += "\x1b[";
    if (from < 0) out += "0;";
    if (!same_fg) put_int(out, (fg < 8 ? 30 : 90) + kAnsi[fg & 7]);
    if (!same_fg && !same_bg) out += ';';
    if (!same_bg) put_int(out, (bg < 8 ? 40 : 100) + kAnsi[bg & 7]);
    out += 'm';
}

void tty_screen_reset(TtyScreen* s, int lines, bool colour) {
    // The kind of terminal outlives the reset, so tty_open sets it before calling here.
    const bool lc = s->linux_console;
    *s = TtyScreen{};
    s->linux_console = lc;
    s->lines = lines < 1 ? 1 : lines > 50 ? 50 : lines;
    s->colour = colour;
    // 0xFFFF stands for a cell of unknown content: wanted cells with another value differ from it
    // and are sent at the next encode.
    std::fill(std::begin(s->shown), std::end(s->shown), 0xFFFF);
}

// Compares want with shown, sends the cells that differ and records them, so shown mirrors the
// terminal. Both are arrays of 80 columns per row. The output must reach the terminal in full and
// in order, since later calls build on the state kept in s.
void tty_encode(TtyScreen* s, const uint16_t* want, int row, int col, int kind, std::string& out) {
    for (int r = 0; r < s->lines; ++r) {
        const uint16_t* w = want + r * 80;
        uint16_t* shown = s->shown + r * 80;
        for (int c = 0; c < 80; ++c) {
            if (w[c] == shown[c]) continue;
            if (s->cur_row != r || s->cur_col != c) move_to(s, want, r, c, out);
            const int a = w[c] >> 8;
            if (a != s->sgr) tty_sgr(s->sgr, a, s->colour, out);
            s->sgr = a;
            glyph(out, w[c], s->colour);
            shown[c] = w[c];
            // After the last column the cursor's place depends on the terminal's width.
            if (c == 79)
                s->cur_row = s->cur_col = -1;
            else
                s->cur_col = c + 1;
        }
    }
    cursor_kind(s, kind, out);
    // A hidden cursor is not moved, which saves the bytes; the real place stays in cur_row and
    // cur_col for the next move.
    if (kind != CURSOR_HIDDEN && row >= 0 && row < s->lines && col >= 0 && col < 80 &&
        (s->cur_row != row || s->cur_col != col))
        move_to(s, want, row, col, out);
}

// ---- the console ----------------------------------------------------------------------------

namespace {

// State of the one terminal console. Output runs from want through tty_encode, which compares it
// with scr, into out and the descriptor. Input runs from the descriptor into in, is decoded there
// and ends in keys or mice. The two queues are separate, so reading keys does not lose mouse
// events that arrived between them.
struct Tty {
    int fd = -1;
    bool open = false;
    termios saved{};
    int lines = 25;
    int term_rows = 25, term_cols = 80;
    bool colour = true;
    bool mouse = false;
    int kind = CURSOR_NORMAL;
    uint16_t want[50 * 80];
    TtyScreen scr;
    int cur_row = 0, cur_col = 0;
    std::string out;
    unsigned char in[4096];
    size_t in_len = 0;
    // Arrival time of the newest byte. Together with esc_delay it decides when an unfinished
    // sequence in the buffer is taken as final.
    long last_byte = 0;
    long esc_delay = 25;
    std::deque<int> keys;
    std::deque<ConsoleMouse> mice;
    int buttons = 0;
    // A pipe to itself: a signal handler writes a byte and so ends a poll that is waiting in
    // block.
    int wake[2] = {-1, -1};
};

Tty T;

// Written once at open, read by signal handlers: restoring must be async-signal-safe.
char restore_seq[256];
size_t restore_len = 0;
// Set while the terminal is in raw mode. restore_terminal runs from handlers, from exit and from
// tty_close, and this flag makes the repeated calls do nothing.
volatile sig_atomic_t tty_is_raw = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
termios raw_mode{};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction old_fatal[sizeof kFatalSignals / sizeof kFatalSignals[0]];
bool handlers_installed = false;

long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The added 1 keeps the result above zero, because 0 marks a mouse event to be skipped. A
    // monotonic clock is used so that setting the system time does not disturb the deadlines.
    return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000 + 1;
}

// Repeats until all n bytes are out, as a write may accept a part. restore_terminal calls it from
// signal handlers, so it must stay limited to calls permitted there, such as write and poll; no
// allocation and no stdio.
void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd pf{fd, POLLOUT, 0};
                ::poll(&pf, 1, 100);
                continue;
            }
            return; // terminal gone: nothing more to show
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void restore_terminal() {
    if (!tty_is_raw) return;
    // The flag is cleared before the work, so a signal that arrives during the write does not send
    // the sequence a second time.
    tty_is_raw = 0;
    write_all(T.fd, restore_seq, restore_len);
    tcsetattr(T.fd, TCSAFLUSH, &T.saved);
}

void wake_up() {
    if (T.wake[1] >= 0) {
        char b = 1;
        ssize_t r = ::write(T.wake[1], &b, 1);
        (void)r;
    }
}

void on_end_signal(int sig) {
    restore_terminal();
    // Default handling is put back and the signal raised again, so the process still ends by that
    // signal and its parent sees it in the exit status.
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_fatal_signal(int sig, siginfo_t* info, void* ctx) {
    restore_terminal();
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        if (kFatalSignals[i] != sig) continue;
        struct sigaction& old = old_fatal[i];
        // The handler found at installation is called in the form it was registered with;
        // SA_SIGINFO tells which of the two union members is valid. If it returns, the default
        // action below ends the process.
        if (old.sa_flags & SA_SIGINFO) {
            if (old.sa_sigaction) old.sa_sigaction(sig, info, ctx);
        } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
            old.sa_handler(sig);
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void on_winch(int) {
    // The handler just sets a flag and wakes the poll. Repainting allocates memory and changes the
    // screen state, so it is left to handle_signals in the normal flow.
    resized = 1;
    wake_up();
}

void on_tstp(int) {
    const bool was_raw = tty_is_raw;
    restore_terminal();
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    // Running again.
    signal(SIGTSTP, on_tstp);
    if (was_raw) {
        tcsetattr(T.fd, TCSAFLUSH, &raw_mode);
        tty_is_raw = 1;
        continued = 1;
        wake_up();
    }
}

void install_handlers() {
    // The guard matters on a second open: without it old_fatal would be filled with
    // on_fatal_signal itself, which would then call itself.
    if (handlers_installed) return;
    handlers_installed = true;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // The end signals are installed without SA_RESTART; the flag is added further down for the
    // remaining uses of sa.
    sa.sa_handler = on_end_signal;
    for (int sig : kEndSignals)
        sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_winch;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_tstp;
    sigaction(SIGTSTP, &sa, nullptr);
    struct sigaction fa {};
    sigemptyset(&fa.sa_mask);
    fa.sa_sigaction = on_fatal_signal;
    fa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        sigaction(kFatalSignals[i], &fa, &old_fatal[i]);
    std::atexit(restore_terminal);
}

bool term_size(int fd, int* rows, int* cols) {
    winsize ws{};
    // Some terminals answer with a size of 0, which is treated like no answer. Text in LINES that
    // is not a number becomes 0, and tty_open then refuses the terminal as too small.
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        *rows = ws.ws_row;
        *cols = ws.ws_col;
        return true;
    }
    // A terminal that does not tell: the environment, else the classic size.
    const char* l = std::getenv("LINES");
    const char* c = std::getenv("COLUMNS");
    *rows = l ? std::atoi(l) : 25;
    *cols = c ? std::atoi(c) : 80;
    return false;
}

bool want_colour() {
    const char* nc = std::getenv("NO_COLOR");
    // NO_COLOR counts only when it is not empty. After that an unset TERM means colour, and listed
    // names or a suffix such as the one in xterm-mono mean monochrome.
    if (nc && *nc) return false;
    const char* term = std::getenv("TERM");
    if (!term || !*term) return true;
    static const char* const mono[] = {"dumb", "vt52", "vt100", "vt102", "vt220", "vt320"};
    for (const char* m : mono)
        if (std::strcmp(term, m) == 0) return false;
    size_t len = std::strlen(term);
    if (len > 2 && std::strcmp(term + len - 2, "-m") == 0) return false;
    if (len > 5 && std::strcmp(term + len - 5, "-mono") == 0) return false;
    return true;
}

// Prepared in advance because a signal handler may not build strings. It depends on T.mouse, which
// must be set before. The alternate screen is left last, so the changes before it do not show on
// the user's own screen.
void make_restore_seq(bool linux_console) {
    std::string s = "\x1b[0m";
    if (T.mouse) s += "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
    s += "\x1b[?1036r\x1b[?7h";
    s += linux_console ? "\x1b[?0c" : "\x1b[0 q";
    s += "\x1b[?25h\x1b[?1049l";
    restore_len = s.size() < sizeof restore_seq ? s.size() : sizeof restore_seq;
    std::memcpy(restore_seq, s.data(), restore_len);
}

// The area right of and below the desktop, blank in the terminal's own colours.
void clear_outside(std::string& out) {
    out += "\x1b[0m";
    // Colour and cursor are marked unknown, since the bytes sent here bypass tty_encode. Without
    // this the next encode would leave out a colour or move that is needed.
    T.scr.sgr = -1;
    if (T.term_cols > 80) {
        for (int r = 0; r < T.lines && r < T.term_rows; ++r) {
            cup(out, r, 80);
            out += "\x1b[K";
        }
    }
    if (T.term_rows > T.lines) {
        cup(out, T.lines, 0);
        out += "\x1b[J";
    }
    T.scr.cur_row = T.scr.cur_col = -1;
}

void repaint() {
    int rows = 0, cols = 0;
    term_size(T.fd, &rows, &cols);
    T.term_rows = rows;
    T.term_cols = cols;
    // The reset has to come before clear_outside, which marks colour and cursor as unknown in the
    // same structure. With shown invalidated, the encode then sends the whole desktop again from
    // want.
    tty_screen_reset(&T.scr, T.lines, T.colour);
    T.out.clear();
    clear_outside(T.out);
    tty_encode(&T.scr, T.want, T.cur_row, T.cur_col, T.kind, T.out);
    write_all(T.fd, T.out.data(), T.out.size());
}

void handle_signals() {
    if (continued) {
        // The flags are cleared before the work, so a signal that arrives during it sets them anew
        // and is handled at the next call.
        continued = 0;
        // The restore sequence has left the alternate screen and switched these modes off, so they
        // are entered again; setting resized then leads to a full repaint.
        std::string init = "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[?7l";
        if (T.mouse) init += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
        write_all(T.fd, init.data(), init.size());
        resized = 1;
    }
    if (resized) {
        resized = 0;
        repaint();
    }
}

void queue_event(const TtyEvent& e) {
    if (e.kind == TTY_KEY) {
        T.keys.push_back(e.key);
        return;
    }
    if (e.kind != TTY_MOUSE || !T.mouse) return;
    switch (e.action) {
    case TTY_WHEEL_UP:
        // The wheel is turned into arrow keys and goes to the key queue, so a wait for mouse input
        // does not end on it.
        T.keys.push_back(KEY_UP);
        return;
    case TTY_WHEEL_DOWN:
        T.keys.push_back(KEY_DOWN);
        return;
    case TTY_PRESS:
    case TTY_MOTION:
        // Reports name one button, while ConsoleMouse carries the state of all, so it is
        // accumulated here: left, then right held gives 1, then 3. Motion sets the bit too, which
        // makes up for a press that was not seen.
        T.buttons |= 1 << e.button;
        break;
    case TTY_RELEASE:
        if (e.button < 0)
            T.buttons = 0;
        else
            T.buttons &= ~(1 << e.button);
        break;
    }
    ConsoleMouse m{e.row, e.col, T.buttons, monotonic_ms()};
    // A long drag must not pile up: the newest position of the same buttons is enough.
    if (!T.mice.empty() && e.action == TTY_MOTION && T.mice.back().buttons == m.buttons)
        T.mice.back() = m;
    else
        T.mice.push_back(m);
}

void decode_pending() {
    const long now = monotonic_ms();
    while (T.in_len > 0) {
        // With a delay of 25 ms, an ESC that arrived at 1000 stays in the buffer at 1010 and
        // becomes the ESC key at 1025. The test uses the newest byte, so a sequence that trickles
        // in is not cut short.
        const bool final = now - T.last_byte >= T.esc_delay;
        TtyEvent e = tty_decode(T.in, T.in_len, final);
        if (e.kind == TTY_NEED_MORE) break;
        size_t used =
            static_cast<size_t>(e.used) > T.in_len ? T.in_len : static_cast<size_t>(e.used);
        // The remainder moves to the front, because tty_decode expects an event to begin at byte
        // 0.
        std::memmove(T.in, T.in + used, T.in_len - used);
        T.in_len -= used;
        queue_event(e);
    }
}

[[noreturn]] void terminal_lost() {
    // Clearing the flag first keeps the exit path of desktop_fatal from writing to the dead
    // descriptor.
    tty_is_raw = 0; // nothing to restore on a terminal that is gone
    desktop_fatal("desktop", "Verbindung zum Terminal verloren.");
}

// Reads what the terminal has sent without blocking.
void pump() {
    if (!T.open) return;
    handle_signals();
    for (;;) {
        if (T.in_len == sizeof T.in) break;
        ssize_t r = ::read(T.fd, T.in + T.in_len, sizeof T.in - T.in_len);
        if (r > 0) {
            T.in_len += static_cast<size_t>(r);
            T.last_byte = monotonic_ms();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN) terminal_lost();
        break;
    }
    decode_pending();
}

bool have(int want) {
    return ((want & CONSOLE_WANT_KEYS) && !T.keys.empty()) ||
           ((want & CONSOLE_WANT_MOUSE) && !T.mice.empty());
}

// Blocks until input, a signal, the ESC deadline or the timeout (ms < 0: none).
void block(long ms) {
    if (T.in_len > 0) {
        // An unfinished sequence shortens the sleep to its own deadline, even when the caller
        // would wait forever. Otherwise a lone ESC key would not be delivered until another key
        // was pressed.
        long left = T.last_byte + T.esc_delay - monotonic_ms();
        if (left < 0) left = 0;
        if (ms < 0 || left < ms) ms = left;
    }
    pollfd pf[2] = {{T.fd, POLLIN, 0}, {T.wake[0], POLLIN, 0}};
    // A signal that arrives between pump and this poll is not missed: its byte is already in the
    // pipe, so poll returns at once. Without a pipe just the terminal is watched.
    int r = ::poll(pf, T.wake[0] >= 0 ? 2 : 1, ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms));
    if (r > 0 && (pf[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        // What is still buffered counts; a hung-up terminal with nothing left is gone.
        ssize_t n =
            T.in_len < sizeof T.in ? ::read(T.fd, T.in + T.in_len, sizeof T.in - T.in_len) : 1;
        if (n <= 0) terminal_lost();
        if (T.in_len < sizeof T.in) {
            T.in_len += static_cast<size_t>(n);
            T.last_byte = monotonic_ms();
        }
    }
    if (r > 0 && (pf[1].revents & POLLIN)) {
        char buf[64];
        // The pipe is emptied completely, otherwise the next poll would return at once for an old
        // signal. It is non-blocking, so the loop ends when nothing is left.
        while (::read(T.wake[0], buf, sizeof buf) > 0) {
        }
    }
}

int tty_wait(int ms, int want) {
    if (!T.open) {
        if (ms > 0) ::poll(nullptr, 0, ms);
        return 0;
    }
    // A fixed deadline is needed because block can return early, for an ESC deadline, a signal or
    // input of the other kind; each round then waits for what is left. With ms at 0 or below the
    // input is checked once.
    const long deadline = monotonic_ms() + (ms < 0 ? 0 : ms);
    for (;;) {
        pump();
        if (have(want)) return 1;
        long left = deadline - monotonic_ms();
        if (left <= 0) return 0;
        block(left);
    }
}

int tty_read_key(bool wait) {
    if (!T.open) return -1;
    pump();
    while (T.keys.empty()) {
        if (!wait) return -1;
        // block may return without a key, for example after a resize, so the loop pumps and tests
        // again.
        block(-1);
        pump();
    }
    int k = T.keys.front();
    T.keys.pop_front();
    return k;
}

int tty_read_mouse(ConsoleMouse* ev, bool) {
    if (!T.open) return 0;
    pump();
    if (T.mice.empty()) return 0;
    *ev = T.mice.front();
    T.mice.pop_front();
    return 1;
}

void tty_flush_keys() {
    // Pumping first brings in what the terminal has already sent, so typed-ahead keys that were
    // not yet read are discarded too. Mouse events found on the way stay queued.
    pump();
    T.keys.clear();
}

void tty_flush_mouse() {
    pump();
    T.mice.clear();
}

long tty_now() {
    return monotonic_ms();
}

int tty_cursor_shape(int kind) {
    if (kind < CURSOR_NORMAL || kind > CURSOR_BLOCK) return 0;
    T.kind = kind;
    return 1;
}

void tty_put(int row, int col, const uint16_t* cells, int count) {
    // Changes the wanted picture alone; nothing is sent before tty_show. A run that starts before
    // the first cell is ignored as a whole, and one that passes the last row is cut off.
    long at = static_cast<long>(row) * 80 + col;
    const long size = static_cast<long>(T.lines) * 80;
    if (at < 0) return;
    for (int i = 0; i < count && at + i < size; ++i)
        T.want[at + i] = cells[i];
}

void tty_show(int row, int col) {
    if (!T.open) return;
    // A pending resize is repainted first, with the old cursor place; the encode below then sends
    // what still differs.
    handle_signals();
    T.cur_row = row;
    T.cur_col = col;
    T.out.clear();
    tty_encode(&T.scr, T.want, row, col, T.kind, T.out);
    if (!T.out.empty()) write_all(T.fd, T.out.data(), T.out.size());
}

int tty_open(int lines, int want_mouse, ConsoleInfo* info) {
    info->error[0] = 0;
    if (T.open) {
        std::snprintf(info->error, sizeof info->error, "desktop: Terminal ist schon geöffnet.\n");
        return 0;
    }
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::snprintf(info->error, sizeof info->error,
                      "GARTLING braucht ein Terminal (/dev/tty: %s).\n", std::strerror(errno));
        return 0;
    }
    int rows = 0, cols = 0;
    term_size(fd, &rows, &cols);
    // The size is checked before the terminal is changed, so a refusal leaves the screen as it was
    // and the message can be read.
    if (rows < 25 || cols < 80) {
        std::snprintf(info->error, sizeof info->error,
                      "Das Terminal ist zu klein (%d × %d Zeichen). GARTLING braucht mindestens "
                      "80 Spalten und 25 Zeilen.\n",
                      cols, rows);
        ::close(fd);
        return 0;
    }
    termios saved{};
    if (tcgetattr(fd, &saved) != 0) {
        std::snprintf(info->error, sizeof info->error, "GARTLING braucht ein Terminal (%s).\n",
                      std::strerror(errno));
        ::close(fd);
        return 0;
    }
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0; // reads never block; poll does the waiting
    raw.c_cc[VTIME] = 0;

    T.fd = fd;
    T.saved = saved;
    T.term_rows = rows;
    T.term_cols = cols;
    // A request other than 25 takes the largest desktop that fits the terminal: 60 rows give 50,
    // 45 give 43 and 30 give 25.
    T.lines = lines == 25 ? 25 : rows >= 50 ? 50 : rows >= 43 ? 43 : 25;
    T.colour = want_colour();
    T.mouse = want_mouse != 0;
    T.kind = CURSOR_NORMAL;
    T.in_len = 0;
    T.keys.clear();
    T.mice.clear();
    T.buttons = 0;
    std::fill(std::begin(T.want), std::end(T.want), 0x0720);
    const char* term = std::getenv("TERM");
    T.scr.linux_console = term && std::strncmp(term, "linux", 5) == 0;
    tty_screen_reset(&T.scr, T.lines, T.colour);
    T.esc_delay = 25;
    if (const char* d = std::getenv("ESCDELAY")) {
        char* end = nullptr;
        long v = std::strtol(d, &end, 10);
        // ESCDELAY is accepted from 0 to 5000 ms; text without a number or a value outside that
        // range keeps 25.
        if (end != d && v >= 0 && v <= 5000) T.esc_delay = v;
    }
    // The pipe is kept for later opens. If it cannot be made, both ends are marked -1 and wake_up
    // does nothing, so a resize is noticed at the next input or timeout.
    if (T.wake[0] < 0 && pipe2(T.wake, O_CLOEXEC | O_NONBLOCK) != 0) T.wake[0] = T.wake[1] = -1;

    // The restore bytes, the saved settings and the handlers are in place before raw mode begins,
    // because a signal may arrive right after it.
    make_restore_seq(T.scr.linux_console);
    raw_mode = raw;
    install_handlers();
    if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
        std::snprintf(info->error, sizeof info->error,
                      "desktop: assertion failed: tcsetattr(fd, TCSAFLUSH, &raw) == 0\n");
        ::close(fd);
        T.fd = -1;
        return 0;
    }
    tty_is_raw = 1;
    T.open = true;
    std::string init = "\x1b[?1049h\x1b[?1036s\x1b[?1036h\x1b[?7l";
    if (T.mouse) init += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
    T.out = init;
    clear_outside(T.out);
    // The fresh alternate screen is cleared once in the colours of the desktop's blank cell, so
    // the blank screen the desktop starts with costs nothing to send.
    tty_sgr(-1, 0x07, T.colour, T.out);
    T.out += "\x1b[2J";
    T.scr.sgr = 0x07;
    // Records the cleared screen as already shown: 0x0720 is a space with attribute 0x07, the same
    // value want was filled with above, so the first encode finds no differing cell.
    std::fill(T.scr.shown, T.scr.shown + T.lines * 80, uint16_t{0x0720});
    write_all(fd, T.out.data(), T.out.size());

    info->rows = T.lines;
    info->columns = 80;
    info->colour = T.colour ? 1 : 0;
    info->limited = 0;
    info->mouse_buttons = T.mouse ? 3 : 0;
    return 1;
}

void tty_close() {
    if (!T.open) return;
    // Must run before the descriptor is closed, since it writes through T.fd. Handlers and pipe
    // stay; with tty_is_raw at 0 the handlers no longer touch the terminal through
    // restore_terminal.
    restore_terminal();
    T.open = false;
    ::close(T.fd);
    T.fd = -1;
    T.keys.clear();
    T.mice.clear();
    T.in_len = 0;
}

// The bell goes to the terminal itself, between two flushes, never into a redirected stderr.
void tty_bell() {
    // BEL does not move the cursor or change colours, so the state kept in T.scr stays right
    // without passing through tty_encode.
    if (T.open) write_all(T.fd, "\a", 1);
}

Console make_tty() {
    Console c{};
    c.name = "tty";
    c.open = tty_open;
    c.close = tty_close;
    c.put = tty_put;
    c.show = tty_show;
    c.cursor_shape = tty_cursor_shape;
    c.read_key = tty_read_key;
    c.read_mouse = tty_read_mouse;
    c.flush_keys = tty_flush_keys;
    c.flush_mouse = tty_flush_mouse;
    c.wait = tty_wait;
    c.now = tty_now;
    c.pointer = nullptr; // the terminal draws its own pointer
    c.bell = tty_bell;
    return c;
}

} // namespace

const Console console_tty = make_tty();
