// The desktop: the lowest layer of the toolkit. It owns the cell buffer, the keyboard and the
// mouse and is reached through one entry point, desktop(category, option, args).
//
// Cells are 16 bits: character (code page 850) in the low byte, attribute in the high byte.
// Everything above draws into the cell buffer; only SCR_FLUSH touches the console.
#pragma once

#include <cstdint>

// Categories and options, 0-based, in this order.
enum { CAT_BEGIN = 0, DESK = 0, SCR = 1, KB = 2, MOU = 3, WAIT = 4, CAT_END = 4 };
enum { DESK_BEGIN = 0, DESK_OPEN = 0, DESK_CLOSE = 1, DESK_QUERY = 2, DESK_END = 2 };
enum {
    SCR_BEGIN = 0,
    SCR_FLUSH = 0,
    SCR_SCROLL = 1,
    SCR_FILL = 2,
    SCR_WRITE_STR = 3,
    SCR_READ = 4,
    SCR_CURSOR = 5,
    SCR_WRITE_CELLS = 6,
    SCR_END = 6
};
enum { KB_BEGIN = 0, KB_READ = 0, KB_FLUSH = 1, KB_END = 1 };
enum {
    MOU_BEGIN = 0,
    MOU_READ = 0,
    MOU_FLUSH = 1,
    MOU_SET_POS = 2,
    MOU_SHAPE = 3,
    MOU_HIDE = 4,
    MOU_SHOW = 5,
    MOU_QUERY = 6,
    MOU_END = 6
};

// SCR_SCROLL selectors
enum { SCROLL_UP = 0, SCROLL_DOWN = 1, SCROLL_LEFT = 2, SCROLL_RIGHT = 3 };
// SCR_CURSOR selectors; 1..3 are also the cursor kinds of the desk record
enum {
    CURSOR_POSITION = 0,
    CURSOR_NORMAL = 1,
    CURSOR_HIDDEN = 2,
    CURSOR_BLOCK = 3,
    CURSOR_PREVIOUS = 4
};

// Desk record: the caller fills it for DESK_OPEN; DESK_QUERY returns the desktop's copy.
struct DeskRecord {
    int desk_lines;       // request 0, 25, 43 or 50; after open 25, 43 or 50
    int desk_columns;     // 80 after open
    int colour;           // 1 colour attributes in effect, 0 monochrome
    int animation;        // 1 at open; exploding windows only when 1 and limited == 0
    int limited;          // 1 when the line count cannot be changed on a colour console
    int mouse;            // request non-zero = use the mouse; after open: number of buttons
    int cursor_kind;      // 1 normal, 2 hidden, 3 block
    int prev_cursor_kind; // kind before the last change
    int reserved;
    int dclick_time; // double-click time in ms; the application sets 500
};

// Screen-operation arguments; only the fields an operation names are read.
struct ScrArgs {
    void* scr_data; // characters (SCR_WRITE_STR) or cells (SCR_READ, SCR_WRITE_CELLS)
    int scr_row1;
    int scr_col1;
    int scr_row2;
    int scr_col2;
    int selector;  // scroll direction or cursor operation
    int scr_times; // repeat count or cell count
    int cell;      // fill cell, or attribute in the high byte
};

// Mouse record. kind on input to MOU_READ: non-zero = wait; on output 0 ordinary event,
// 2 double click, 100 auto-repeat of a held button.
struct MouseRecord {
    int row;
    int col;
    int button1;
    int button2;
    int button3;
    int kind;
    uint32_t* shape; // MOU_SHAPE: the text pointer's screen/cursor mask
};
enum { MOUSE_ORDINARY = 0, MOUSE_DOUBLE = 2, MOUSE_REPEAT = 100 };

// Returns 1 done, 0 nothing done or nothing available, unless an option says otherwise.
int desktop(int category, int option, void* args);

// Key codes. Character keys give their code page 850 code; all others 0x1000 + scan code.
enum : int {
    KEY_NONE = -1,
    KEY_BACKSPACE = 0x08,
    KEY_TAB = 0x09,
    KEY_ENTER = 0x0D,
    KEY_ESC = 0x1B,
    KEY_SHIFT_TAB = 0x100F,
    KEY_F1 = 0x103B,
    KEY_F2 = 0x103C,
    KEY_F3 = 0x103D,
    KEY_F4 = 0x103E,
    KEY_F5 = 0x103F,
    KEY_F6 = 0x1040,
    KEY_F7 = 0x1041,
    KEY_F8 = 0x1042,
    KEY_F9 = 0x1043,
    KEY_F10 = 0x1044,
    KEY_F11 = 0x1085,
    KEY_F12 = 0x1086,
    KEY_HOME = 0x1047,
    KEY_UP = 0x1048,
    KEY_PGUP = 0x1049,
    KEY_LEFT = 0x104B,
    KEY_RIGHT = 0x104D,
    KEY_END = 0x104F,
    KEY_DOWN = 0x1050,
    KEY_PGDN = 0x1051,
    KEY_INS = 0x1052,
    KEY_DEL = 0x1053,
    KEY_SHIFT_F1 = 0x1054, // ... Shift+F10 0x105D
    KEY_CTRL_F1 = 0x105E,  // ... Ctrl+F10 0x1067
    KEY_ALT_F1 = 0x1068,   // ... Alt+F10 0x1071
    KEY_ALT_F4 = 0x106B,
    KEY_SHIFT_F11 = 0x1087,
    KEY_SHIFT_F12 = 0x1088,
    KEY_CTRL_F11 = 0x1089,
    KEY_CTRL_F12 = 0x108A,
    KEY_ALT_F11 = 0x108B,
    KEY_ALT_F12 = 0x108C,
    KEY_CLEFT = 0x1073,
    KEY_CRIGHT = 0x1074,
    KEY_CEND = 0x1075,
    KEY_CPGDN = 0x1076,
    KEY_CHOME = 0x1077,
    KEY_CPGUP = 0x1084,
    KEY_ALT_1 = 0x1078, // ... Alt+9 0x1080
    KEY_ALT_0 = 0x1081,
    // Further keys of the PC keyboard, by the same rule (the terminal decoder gives them).
    KEY_CTRL_SPACE = 0x1003,
    KEY_ALT_BACKSPACE = 0x100E,
    KEY_ALT_ENTER = 0x101C,
    KEY_CUP = 0x108D,
    KEY_CDOWN = 0x1091,
    KEY_CINS = 0x1092,
    KEY_CDEL = 0x1093,
    KEY_ALT_HOME = 0x1097, // Alt+cursor block: Up 0x1098, PgUp 0x1099, Left 0x109B,
    KEY_ALT_DEL = 0x10A3,  // Right 0x109D, End 0x109F, Down 0x10A0, PgDn 0x10A1, Ins 0x10A2
};

// Alt+letter: 0x1000 + the letter's scan code on the US layout (Alt+O 0x1018, Alt+Z 0x102C).
int key_alt_letter(char letter);

// Fatal end from anywhere: runs the registered cleanups (newest first), closes the desktop so
// the terminal is restored, prints "<module>: <text>" on the error output and ends with status 1.
[[noreturn]] void desktop_fatal(const char* module, const char* text);

// Registers a function to run before a fatal end (at most 16; a function registered twice runs
// once).
void desktop_at_exit(void (*fn)());
