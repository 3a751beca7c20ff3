// The console under the desktop: a table of functions. The desktop runs over whichever console is
// installed (the terminal by default, the in-memory one for tests). A console knows nothing of
// windows; it shows runs of cells, places the cursor and delivers keys and mouse events.
#pragma once

#include <cstdint>

// Filled by open.
struct ConsoleInfo {
    int rows;          // screen rows it can show (>= 25); the desktop takes 25, 43 or 50
    int columns;       // usable columns (>= 80)
    int colour;        // 1 colour attributes can be shown, 0 monochrome
    int limited;       // 1 when the line count cannot be changed on a colour console
    int mouse_buttons; // 0 = no mouse
    char error[200];   // when open fails: the message for the user (UTF-8, ends with '\n')
};

// One mouse event as the console reports it. Buttons: bit 0 left (button 1), bit 1 right
// (button 2), bit 2 middle (button 3); 0 = all up.
struct ConsoleMouse {
    int row;
    int col;
    int buttons;
    long time; // console clock in ms; 0 marks an event to be skipped
};

enum { CONSOLE_WANT_KEYS = 1, CONSOLE_WANT_MOUSE = 2, CONSOLE_WANT_ANY = 3 };

struct Console {
    const char* name;
    // Takes over the screen and the keyboard for a desktop of `lines` rows (25, 43 or 50; a
    // console that cannot show them reports fewer in info->rows). Returns 1, or 0 with
    // info->error set and nothing on the screen touched.
    int (*open)(int lines, int want_mouse, ConsoleInfo* info);
    // Gives the screen and keyboard back as they were. Safe to call when not open.
    void (*close)();
    // Cells of one flush, row-major from (row, col); may run on into following rows.
    void (*put)(int row, int col, const uint16_t* cells, int count);
    // Ends a flush: the screen shows every put so far and the cursor stands at (row, col).
    void (*show)(int row, int col);
    // Cursor kind 1 normal, 2 hidden, 3 block (shown from the next show). 1 = done, 0 = failed.
    int (*cursor_shape)(int kind);
    // Next key code (desktop key codes) or -1. With wait the call blocks until a key arrives;
    // a console that can never deliver one (a used-up script) returns -1.
    int (*read_key)(bool wait);
    // Next mouse event: 1 filled, 0 none. Never blocks; waiting = true tells a scripted console
    // that the caller waits for mouse input, so queued keys do not hold it back.
    int (*read_mouse)(ConsoleMouse* ev, bool waiting);
    void (*flush_keys)();
    void (*flush_mouse)();
    // Blocks up to ms milliseconds or until input of the kinds in want (CONSOLE_WANT_*) is
    // there: 1 it is, 0 timed out, -1 none can ever arrive (the time has still passed).
    int (*wait)(int ms, int want);
    // Clock in milliseconds, never 0 while open.
    long (*now)();
    // Where the mouse pointer is to be drawn, whether it is shown and its screen/cursor mask.
    // Null when the console's own pointer is used (a terminal draws it itself).
    void (*pointer)(int row, int col, int visible, uint32_t mask);
    // Sounds the bell (invalid input). Null: the console has none.
    void (*bell)();
};

// Makes c the console of the next DESK_OPEN. Without a call the terminal console is used.
void console_install(const Console* c);
const Console* console_current();

// The terminal console (ui/console_tty.cpp).
extern const Console console_tty;
