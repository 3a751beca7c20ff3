// The terminal console's pure parts, kept apart so they can be tested without a terminal: the
// decoder of terminal input and the encoder of screen output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- input ----------------------------------------------------------------------------------

enum TtyKind {
    TTY_NEED_MORE, // the bytes are the start of a longer sequence: wait for more
    TTY_KEY,       // key holds a desktop key code
    TTY_MOUSE,     // a mouse report
    TTY_DROP,      // bytes that mean nothing to the program: skip used bytes
};
enum TtyMouseAction { TTY_PRESS, TTY_RELEASE, TTY_MOTION, TTY_WHEEL_UP, TTY_WHEEL_DOWN };

struct TtyEvent {
    int kind; // TtyKind
    int used; // bytes taken from the input (0 only with TTY_NEED_MORE)
    int key;
    int action;   // TtyMouseAction
    int button;   // 0 left, 1 right, 2 middle; -1 for a release that does not say which
    int row, col; // 0-based
};

// Decodes the event at the start of p[0..n). With final set no more bytes will follow in time (the
// ESC delay has passed): a lone ESC is the ESC key and an unfinished sequence is dropped, so
// TTY_NEED_MORE comes only without final (and for n == 0).
TtyEvent tty_decode(const unsigned char* p, size_t n, bool final);

// ---- output ---------------------------------------------------------------------------------

// What the encoder knows about the terminal between flushes.
struct TtyScreen {
    int lines = 25;
    bool colour = true;
    bool linux_console = false;     // cursor shapes by the Linux console's own sequence
    uint16_t shown[50 * 80];        // what the terminal shows; 0xFFFF = unknown
    int cur_row = -1, cur_col = -1; // terminal cursor; -1 = unknown
    int sgr = -1;                   // attribute the terminal draws with; -1 = unknown
    int shown_kind = -1;            // cursor kind the terminal has; -1 = unknown
};

void tty_screen_reset(TtyScreen* s, int lines, bool colour); // everything unknown

// Appends to out the bytes that turn what s shows into want (lines*80 cells) with the cursor of
// the given kind (1 normal, 2 hidden, 3 block) at (row, col); updates s. Appends nothing when the
// terminal already shows all of it.
void tty_encode(TtyScreen* s, const uint16_t* want, int row, int col, int kind, std::string& out);

// The SGR sequence for an attribute, given the one in effect (-1 = unknown).
void tty_sgr(int from, int to, bool colour, std::string& out);
