// The desktop: cell buffer with a dirty range, rectangle operations, cursor, keys and mouse
// events with double clicks and auto-repeat, over the installed console.
#include "ui/desktop.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ui/console.h"

namespace {

typedef unsigned char uchar_t;

// Times come from the console's clock, where 0 is kept to mean "no such moment"; held and press
// are indexed by button bit. held drives auto-repeat and is rewritten by every event read, while
// press outlives the release, since a double click needs the time of the earlier press.
struct MouseState {
    int buttons = 0; // of the last event read: bit 0 button 1, bit 1 button 2, bit 2 button 3
    long time = 0;
    int row = 0, col = 0;
    long held[3] = {0, 0, 0};  // when each button was last seen held (or last repeated); 0 = up
    long press[3] = {0, 0, 0}; // when each button was last pressed, for double clicks
};

// All state of the open desktop. desk.desk_lines is 0 while it is closed, and that is the test the
// rest of the code uses. A cell holds the character in its low byte and the colour attribute in
// its high byte, so 0x0720 is a blank with attribute 07.
struct Desktop {
    DeskRecord desk{};
    std::vector<uint16_t> cells;
    // Dirty range as cell indices: empty when lo > hi (lo = one past the end, hi = 0).
    long lo = 0, hi = -1;
    // Where the cursor should be; the console hears of it at the next flush.
    int cursor_row = 0, cursor_col = 0;
    MouseState mouse;
    // The pointer as drawn. It can differ from mouse.row and mouse.col, because mou_set_pos moves
    // the pointer without an event having been read.
    int ptr_row = 0, ptr_col = 0, ptr_visible = 0;
    uint32_t ptr_mask = 0x77FF7700u;
    const Console* con = nullptr;
};

Desktop desk_state;
// D and desk are two names for parts of one object, so assigning to D also replaces desk.
Desktop& D = desk_state;
DeskRecord& desk = desk_state.desk;

// The console the next open will use; null selects console_tty. An open desktop goes on with
// D.con.
const Console* installed = nullptr;

const Console* default_console() {
    return installed ? installed : &console_tty;
}

constexpr int kMaxCleanups = 16;
void (*cleanups[kMaxCleanups])();
int cleanup_count = 0;
bool in_fatal = false;

void close_desktop();

[[noreturn]] void fatal_assert(const char* text) {
    desktop_fatal("desktop", text);
}

// Stays active in every build, unlike the standard assert, and ends the program through
// desktop_fatal so that the console is closed before the message is printed.
#define DESK_ASSERT(cond)                                                                          \
    do {                                                                                           \
        if (!(cond)) fatal_assert("assertion failed: " #cond);                                     \
    } while (0)

[[noreturn]] void panic() {
    fatal_assert("panic: this statement should not be reached");
}

long total() {
    return static_cast<long>(D.cells.size());
}

// Widens the dirty range to cover from..to, both inclusive. There is a single range, so two
// distant changes also take in every cell between them. Callers must not pass an empty span: its
// from could still pull lo down.
void mark(long from, long to) {
    if (from < D.lo) D.lo = from;
    if (to > D.hi) D.hi = to;
}

// Puts lo past the last cell and hi at 0, so that the first mark replaces both through plain
// comparisons. Without cells lo would be 0 as well and the range would look like one cell, hence
// hi = -1.
void mark_empty() {
    D.lo = total();
    D.hi = 0;
    if (D.lo == 0) D.hi = -1;
}

// Does no range check of its own; callers assert their coordinates first. The fixed 80 matches the
// desk_columns that desk_open sets.
uint16_t& cell_at(int row, int col) {
    return D.cells[static_cast<size_t>(row * 80 + col)];
}

// Sends the dirty range as one run that may cross row ends. Changes at row 2 column 10 and row 3
// column 5 give lo 170 and hi 245, so 76 cells go out starting at row 2, column 10. The cursor is
// placed even when no cell changed, which makes a flush enough after a mere cursor move.
void flush() {
    if (D.lo <= D.hi && D.lo < total()) {
        D.con->put(static_cast<int>(D.lo / 80), static_cast<int>(D.lo % 80), &D.cells[D.lo],
                   static_cast<int>(D.hi - D.lo + 1));
    }
    mark_empty();
    D.con->show(D.cursor_row, D.cursor_col);
}

// A console may leave its pointer function null; the pointer state is then only remembered here.
void send_pointer() {
    if (D.con && D.con->pointer) D.con->pointer(D.ptr_row, D.ptr_col, D.ptr_visible, D.ptr_mask);
}

// ---- DESK -----------------------------------------------------------------------------------

int set_cursor_kind(int kind);

int desk_open(void* arg) {
    DeskRecord* args = static_cast<DeskRecord*>(arg);
    DESK_ASSERT(args != (DeskRecord*)0);
    DESK_ASSERT(desk.desk_lines == 0);
    DESK_ASSERT(args->desk_lines == 0 || args->desk_lines == 25 || args->desk_lines == 43 ||
                args->desk_lines == 50);
    const Console* con = default_console();
    ConsoleInfo info{};
    const int want = args->desk_lines == 0 ? 25 : args->desk_lines;
    if (!con->open(want, args->mouse != 0, &info)) {
        std::fputs(info.error[0] ? info.error : "desktop: console cannot be opened.\n", stderr);
        std::exit(1);
    }
    // Drops everything left from an earlier session, mouse times included. The wishes must be
    // copied into desk after this, since the reset clears desk too.
    D = Desktop{};
    D.con = con;
    desk = *args;
    // The terminal cannot be switched; more lines are there when its window is tall enough.
    int lines = 25;
    // A request other than 25 gets the largest size that fits: with 60 rows it yields 50, with 45
    // rows 43, with 30 rows 25. The caller has to read the size from the returned record.
    if (want != 25) lines = info.rows >= 50 ? 50 : info.rows >= 43 ? 43 : 25;
    desk.desk_columns = 80;
    desk.colour = info.colour ? 1 : 0;
    desk.animation = 1;
    desk.limited = (lines == 25 && info.colour) ? info.limited : 0;
    desk.cursor_kind = 1;
    desk.prev_cursor_kind = 1;
    try {
        D.cells.assign(static_cast<size_t>(lines) * 80, 0x0720);
    } catch (const std::bad_alloc&) {
        // The console is already open here, so it has to be closed before the program ends.
        con->close();
        D.con = nullptr;
        desk = DeskRecord{};
        std::fputs("desktop: out of memory.\n", stderr);
        std::exit(1);
    }
    desk.desk_lines = lines;
    mark_empty();
    // Marks the whole screen so that the first flush paints every cell over what the terminal
    // showed before.
    mark(0, total() - 1);
    D.cursor_row = D.cursor_col = 0;
    set_cursor_kind(1);
    desk.prev_cursor_kind = 1;
    flush();
    // Until here the field held the caller's wish; from now on it is the number of buttons, and 0
    // makes desktop() turn down all mouse calls.
    desk.mouse = info.mouse_buttons > 0 ? info.mouse_buttons : 0;
    if (desk.mouse) {
        D.ptr_visible = 1;
        send_pointer();
    }
    *args = desk;
    return 1;
}

// Does nothing on a closed desktop, so desktop_fatal may call it in any state. The pointer, the
// blanked screen and the cursor all go through D.con, so they come before the console is closed
// and the pointer dropped. The cleared record at the end is what permits another open.
void close_desktop() {
    if (desk.desk_lines == 0 || !D.con) return;
    if (desk.mouse) {
        D.ptr_visible = 0;
        send_pointer();
        D.con->flush_mouse();
    }
    std::fill(D.cells.begin(), D.cells.end(), 0x0700);
    mark(0, total() - 1);
    set_cursor_kind(1);
    D.cursor_row = D.cursor_col = 0;
    flush();
    D.con->close();
    D.cells.clear();
    D.cells.shrink_to_fit();
    D.con = nullptr;
    desk = DeskRecord{};
}

int desk_close(void*) {
    close_desktop();
    return 1;
}

// Also answers while the desktop is closed; desk_lines is then 0.
int desk_query(void* arg) {
    DeskRecord* args = static_cast<DeskRecord*>(arg);
    DESK_ASSERT(args != (DeskRecord*)0);
    *args = desk;
    return 1;
}

// ---- SCR ------------------------------------------------------------------------------------

void check_rect(const ScrArgs* args) {
    DESK_ASSERT(args != (ScrArgs*)0);
    DESK_ASSERT(args->scr_row1 >= 0);
    DESK_ASSERT(args->scr_row1 <= args->scr_row2);
    DESK_ASSERT(args->scr_row2 < desk.desk_lines);
    DESK_ASSERT(args->scr_col1 >= 0);
    DESK_ASSERT(args->scr_col1 <= args->scr_col2);
    DESK_ASSERT(args->scr_col2 < desk.desk_columns);
}

// For operations on a linear run of cells: only the start must be on the screen, and the run's
// length is cut by the caller.
void check_pos(const ScrArgs* args) {
    DESK_ASSERT(args != (ScrArgs*)0);
    DESK_ASSERT(args->scr_data != (uchar_t*)0);
    DESK_ASSERT(args->scr_row1 >= 0 && args->scr_row1 < desk.desk_lines);
    DESK_ASSERT(args->scr_col1 >= 0 && args->scr_col1 < desk.desk_columns);
    DESK_ASSERT(args->scr_times >= 0);
}

int scr_flush(void*) {
    flush();
    return 1;
}

// Moves the cells within the rectangle in place and fills the space that opens up with args->cell.
// Each direction walks so that a source cell is read before it is overwritten.
int scr_scroll(void* arg) {
    ScrArgs* args = static_cast<ScrArgs*>(arg);
    check_rect(args);
    DESK_ASSERT(args->scr_times > 0 && args->scr_times <= desk.desk_lines);
    DESK_ASSERT(args->selector >= SCROLL_UP && args->selector <= SCROLL_RIGHT);
    const int r1 = args->scr_row1, r2 = args->scr_row2, c1 = args->scr_col1, c2 = args->scr_col2;
    const uint16_t fill = static_cast<uint16_t>(args->cell);
    const int h = r2 - r1 + 1, w = c2 - c1 + 1;
    // n steps of one cell each equal one shift by n; more steps than the rectangle holds leave
    // only fill cells.
    switch (args->selector) {
    // Top to bottom, because the sources lie below. With rows 2 to 5 and n = 2, rows 2 and 3 take
    // rows 4 and 5, which are then filled.
    case SCROLL_UP: {
        int n = args->scr_times < h ? args->scr_times : h;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                cell_at(r, c) = r + n <= r2 ? cell_at(r + n, c) : fill;
        break;
    }
    case SCROLL_DOWN: {
        int n = args->scr_times < h ? args->scr_times : h;
        // Bottom to top; the other way round, the first rows would be copied over and over down
        // the rectangle.
        for (int r = r2; r >= r1; --r)
            for (int c = c1; c <= c2; ++c)
                cell_at(r, c) = r - n >= r1 ? cell_at(r - n, c) : fill;
        break;
    }
    case SCROLL_LEFT: {
        int n = args->scr_times < w ? args->scr_times : w;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                cell_at(r, c) = c + n <= c2 ? cell_at(r, c + n) : fill;
        break;
    }
    case SCROLL_RIGHT: {
        int n = args->scr_times < w ? args->scr_times : w;
        // Right to left for the same reason: the source lies to the left and must still hold its
        // old value.
        for (int r = r1; r <= r2; ++r)
            for (int c = c2; c >= c1; --c)
                cell_at(r, c) = c - n >= c1 ? cell_at(r, c - n) : fill;
        break;
    }
    default:
        panic();
    }
    // Covers everything from the first corner to the last, including cells beside the rectangle.
    // Rows 2 to 4 with columns 10 to 19 mark 170 to 339, which is 170 cells for 30 changed ones.
    mark(static_cast<long>(r1) * 80 + c1, static_cast<long>(r2) * 80 + c2);
    return 1;
}

int scr_fill(void* arg) {
    ScrArgs* args = static_cast<ScrArgs*>(arg);
    check_rect(args);
    const uint16_t fill = static_cast<uint16_t>(args->cell);
    for (int r = args->scr_row1; r <= args->scr_row2; ++r)
        for (int c = args->scr_col1; c <= args->scr_col2; ++c)
            cell_at(r, c) = fill;
    mark(static_cast<long>(args->scr_row1) * 80 + args->scr_col1,
         static_cast<long>(args->scr_row2) * 80 + args->scr_col2);
    return 1;
}

// Writes a NUL-terminated byte string on one row, cut at the right edge without wrapping. Only the
// attribute byte of args->cell is used.
int scr_write_str(void* arg) {
    ScrArgs* args = static_cast<ScrArgs*>(arg);
    DESK_ASSERT(args != (ScrArgs*)0);
    DESK_ASSERT(args->scr_data != (uchar_t*)0);
    DESK_ASSERT(args->scr_row1 >= 0 && args->scr_row1 < desk.desk_lines);
    DESK_ASSERT(args->scr_col1 >= 0 && args->scr_col1 < desk.desk_columns);
    const uchar_t* s = static_cast<const uchar_t*>(args->scr_data);
    const uint16_t attr = static_cast<uint16_t>(args->cell & 0xFF00);
    int c = args->scr_col1;
    for (; *s && c < desk.desk_columns; ++s, ++c)
        cell_at(args->scr_row1, c) = attr | *s;
    // An empty string leaves the dirty range alone.
    if (c > args->scr_col1) {
        long at = static_cast<long>(args->scr_row1) * 80;
        mark(at + args->scr_col1, at + c - 1);
    }
    return 1;
}

// Copies up to scr_times cells, running on across row ends and stopping at the end of the screen.
// The result is the number copied plus one, so that a read of zero cells still counts as success.
int scr_read(void* arg) {
    ScrArgs* args = static_cast<ScrArgs*>(arg);
    check_pos(args);
    long at = static_cast<long>(args->scr_row1) * 80 + args->scr_col1;
    long n = args->scr_times;
    if (n > total() - at) n = total() - at;
    std::memcpy(args->scr_data, &D.cells[static_cast<size_t>(at)],
                static_cast<size_t>(n) * sizeof(uint16_t));
    return static_cast<int>(n) + 1;
}

int scr_write_cells(void* arg) {
    ScrArgs* args = static_cast<ScrArgs*>(arg);
    check_pos(args);
    long at = static_cast<long>(args->scr_row1) * 80 + args->scr_col1;
    long n = args->scr_times;
    if (n > total() - at) n = total() - at;
    // With n = 0 the mark below would get an end before its start and could widen the dirty range.
    if (n <= 0) return 1;
    std::memcpy(&D.cells[static_cast<size_t>(at)], args->scr_data,
                static_cast<size_t>(n) * sizeof(uint16_t));
    mark(at, at + n - 1);
    return 1;
}

// Changes the record only after the console accepted the shape. The kind being replaced becomes
// the previous one, so CURSOR_PREVIOUS swaps the last two: after 1 then 3 it gives 1, and called
// again 3.
int set_cursor_kind(int kind) {
    if (!D.con->cursor_shape(kind)) return 0;
    int old = desk.cursor_kind;
    desk.prev_cursor_kind = (old >= 1 && old <= 3) ? old : 1;
    desk.cursor_kind = kind;
    return 1;
}

int scr_cursor(void* arg) {
    ScrArgs* args = static_cast<ScrArgs*>(arg);
    DESK_ASSERT(args != (ScrArgs*)0);
    DESK_ASSERT(args->selector >= CURSOR_POSITION && args->selector <= CURSOR_PREVIOUS);
    switch (args->selector) {
    case CURSOR_POSITION:
        // A position off the screen is refused with 0, where the drawing operations would end the
        // program.
        if (args->scr_row1 < 0 || args->scr_row1 >= desk.desk_lines || args->scr_col1 < 0 ||
            args->scr_col1 >= desk.desk_columns)
            return 0;
        D.cursor_row = args->scr_row1;
        D.cursor_col = args->scr_col1;
        return 1;
    case CURSOR_NORMAL:
    case CURSOR_HIDDEN:
    case CURSOR_BLOCK:
        return set_cursor_kind(args->selector);
    case CURSOR_PREVIOUS:
        return set_cursor_kind(desk.prev_cursor_kind);
    }
    panic();
}

// ---- KB -------------------------------------------------------------------------------------

int kb_read(void* arg) {
    int* args = static_cast<int*>(arg);
    DESK_ASSERT(args != (int*)0);
    int key = D.con->read_key(args[1] != 0);
    args[0] = key < 0 ? KEY_NONE : key;
    return key < 0 ? 0 : 1;
}

int kb_flush(void*) {
    D.con->flush_keys();
    return 1;
}

// ---- MOU ------------------------------------------------------------------------------------

bool repeat_due(long now) {
    long interval = desk.dclick_time / 4;
    if (interval < 1) interval = 1;
    bool due = false;
    for (long& held : D.mouse.held) {
        if (held != 0 && held + interval <= now) {
            held = now;
            due = true;
        }
    }
    return due;
}

void fill_record(MouseRecord* args) {
    args->row = D.mouse.row;
    args->col = D.mouse.col;
    args->button1 = (D.mouse.buttons & 1) ? 1 : 0;
    args->button2 = (D.mouse.buttons & 2) ? 1 : 0;
    args->button3 = (D.mouse.buttons & 4) ? 1 : 0;
}

// Delivers the next mouse event, or a repeat for a held button when the console has none.
// args->kind is read first as the wish to wait and later overwritten with the kind of event, so a
// caller must set it again before each call.
int mou_read(void* arg) {
    MouseRecord* args = static_cast<MouseRecord*>(arg);
    DESK_ASSERT(args != (MouseRecord*)0);
    const bool wait = args->kind != 0;
    ConsoleMouse ev{};
    for (;;) {
        // Real events come first; a repeat is made up only when none is pending.
        if (!D.con->read_mouse(&ev, wait)) {
            long now = D.con->now();
            bool any_held = D.mouse.held[0] || D.mouse.held[1] || D.mouse.held[2];
            if (any_held && repeat_due(now)) {
                fill_record(args);
                args->kind = MOUSE_REPEAT;
                return 1;
            }
            if (!wait) return 0;
            // A held button still repeats when nothing else can arrive.
            if (D.con->wait(10, CONSOLE_WANT_MOUSE) < 0 && !any_held) return 0;
            continue;
        }
        // An event without a time is skipped.
        if (ev.time == 0) continue;
        break;
    }
    const long now = D.con->now();
    const int before = D.mouse.buttons;
    int nb = desk.mouse < 3 ? desk.mouse : 3;
    // Drops the bits of buttons beyond the reported count: with two buttons the mask is 3, and bit
    // 2 is lost.
    D.mouse.buttons = ev.buttons & ((1 << nb) - 1);
    D.mouse.time = ev.time;
    D.mouse.row = ev.row < 0 ? 0 : ev.row >= desk.desk_lines ? desk.desk_lines - 1 : ev.row;
    D.mouse.col = ev.col < 0 ? 0 : ev.col >= desk.desk_columns ? desk.desk_columns - 1 : ev.col;
    D.ptr_row = D.mouse.row;
    D.ptr_col = D.mouse.col;
    // Every event restarts the repeat interval of the buttons still down, so dragging puts off the
    // next repeat.
    for (long& held : D.mouse.held)
        held = 0;
    for (int i = 0; i < nb; ++i)
        if (D.mouse.buttons & (1 << i)) D.mouse.held[i] = now;
    fill_record(args);
    args->kind = MOUSE_ORDINARY;
    // Only a button going down is a press: moving with a button held (dragging) must not turn
    // into a double click.
    const int pressed = D.mouse.buttons & ~before;
    if (pressed) {
        for (int i = 0; i < nb; ++i) {
            // Pressing another button in between breaks a double click: the buttons that are up
            // now forget their earlier press.
            if (!(D.mouse.buttons & (1 << i))) {
                D.mouse.press[i] = 0;
                continue;
            }
            if (!(pressed & (1 << i))) continue;
            // Clearing the time after a double click keeps a third click from pairing with the
            // second. With dclick_time 400, presses at 1000, 1200 and 1300 come out as ordinary,
            // double and ordinary.
            if (D.mouse.press[i] != 0 && D.mouse.press[i] + desk.dclick_time >= now) {
                args->kind = MOUSE_DOUBLE;
                D.mouse.press[i] = 0;
                break;
            }
            D.mouse.press[i] = now;
        }
    }
    send_pointer();
    return 1;
}

int mou_flush(void*) {
    D.con->flush_mouse();
    return 1;
}

// Moves only the drawn pointer; the next event read puts it back at the event's position.
int mou_set_pos(void* arg) {
    MouseRecord* args = static_cast<MouseRecord*>(arg);
    DESK_ASSERT(args != (MouseRecord*)0);
    if (args->row < 0 || args->row >= desk.desk_lines || args->col < 0 ||
        args->col >= desk.desk_columns)
        return 0;
    D.ptr_row = args->row;
    D.ptr_col = args->col;
    send_pointer();
    return 1;
}

int mou_shape(void* arg) {
    MouseRecord* args = static_cast<MouseRecord*>(arg);
    DESK_ASSERT(args != (MouseRecord*)0);
    DESK_ASSERT(args->shape != (uint32_t*)0);
    D.ptr_mask = *args->shape;
    send_pointer();
    return 1;
}

// Visibility is a flag, not a counter: a single mou_show undoes any number of hides.
int mou_hide(void*) {
    D.ptr_visible = 0;
    send_pointer();
    return 1;
}

int mou_show(void*) {
    D.ptr_visible = 1;
    send_pointer();
    return 1;
}

// Combines the drawn pointer's position with the buttons of the last event read; it does not ask
// the console for news.
int mou_query(void* arg) {
    MouseRecord* args = static_cast<MouseRecord*>(arg);
    DESK_ASSERT(args != (MouseRecord*)0);
    args->row = D.ptr_row;
    args->col = D.ptr_col;
    args->button1 = (D.mouse.buttons & 1) ? 1 : 0;
    args->button2 = (D.mouse.buttons & 2) ? 1 : 0;
    args->button3 = (D.mouse.buttons & 4) ? 1 : 0;
    return 1;
}

// ---- wait -----------------------------------------------------------------------------------

int wait_sleep(void* arg) {
    int* args = static_cast<int*>(arg);
    DESK_ASSERT(args != (int*)0);
    int ms = args[0] < 0 ? 0 : args[0];
    // A held button repeats: the wait ends in time for the next repeat.
    if (D.mouse.held[0] || D.mouse.held[1] || D.mouse.held[2]) {
        const int interval = desk.dclick_time / 4 > 0 ? desk.dclick_time / 4 : 1;
        if (ms > interval) ms = interval;
    }
    const Console* con = D.con ? D.con : default_console();
    con->wait(ms, CONSOLE_WANT_ANY);
    return 1;
}

typedef int (*Op)(void*);

// These tables are indexed directly by the option number, so their order must match the option
// constants, and a new option needs its entry at the same place.
const Op desk_ops[] = {desk_open, desk_close, desk_query};
const Op scr_ops[] = {scr_flush, scr_scroll, scr_fill,       scr_write_str,
                      scr_read,  scr_cursor, scr_write_cells};
const Op kb_ops[] = {kb_read, kb_flush};
const Op mou_ops[] = {mou_read, mou_flush, mou_set_pos, mou_shape, mou_hide, mou_show, mou_query};

} // namespace

// The single entry point: checks category and option, then calls the operation with arg passed on
// untouched. Screen, keyboard and mouse calls need an open desktop, because their operations use
// D.con without testing it.
int desktop(int cat, int opt, void* arg) {
    DESK_ASSERT(cat >= CAT_BEGIN && cat <= CAT_END);
    Op op = nullptr;
    switch (cat) {
    case DESK:
        DESK_ASSERT(opt >= DESK_BEGIN && opt <= DESK_END);
        op = desk_ops[opt];
        break;
    case SCR:
        DESK_ASSERT(opt >= SCR_BEGIN && opt <= SCR_END);
        DESK_ASSERT(desk.desk_lines != 0);
        op = scr_ops[opt];
        break;
    case KB:
        DESK_ASSERT(opt >= KB_BEGIN && opt <= KB_END);
        DESK_ASSERT(desk.desk_lines != 0);
        op = kb_ops[opt];
        break;
    case MOU:
        DESK_ASSERT(opt >= MOU_BEGIN && opt <= MOU_END);
        DESK_ASSERT(desk.desk_lines != 0);
        // Without a mouse these calls return 0 and leave arg as it was, so callers need not test
        // for one first.
        if (desk.mouse == 0) return 0;
        op = mou_ops[opt];
        break;
    case WAIT:
        if (opt != 0) return 0;
        op = wait_sleep;
        break;
    }
    if (!op) panic();
    return op(arg);
}

// Adds the letter's offset in its keyboard row to the row's first code: 'a' gives 0x101E and 'm',
// seventh in the last row, 0x1032. Case does not matter; other characters give -1.
int key_alt_letter(char letter) {
    static const char row1[] = "qwertyuiop"; // scan codes 0x10..
    static const char row2[] = "asdfghjkl";  // 0x1E..
    static const char row3[] = "zxcvbnm";    // 0x2C..
    int c = std::tolower(static_cast<unsigned char>(letter));
    // strchr also finds the terminating NUL, so without the test of c a NUL letter would return a
    // code past the row.
    if (const char* p = std::strchr(row1, c); p && c) return 0x1010 + static_cast<int>(p - row1);
    if (const char* p = std::strchr(row2, c); p && c) return 0x101E + static_cast<int>(p - row2);
    if (const char* p = std::strchr(row3, c); p && c) return 0x102C + static_cast<int>(p - row3);
    return -1;
}

// Keeps the pointer, so the console must live as long as it may be used. Null goes back to the
// terminal console.
void console_install(const Console* c) {
    installed = c;
}
const Console* console_current() {
    return D.con ? D.con : default_console();
}

// Registering the same function twice has no further effect, so modules may call this on each
// start. At most kMaxCleanups functions are held.
void desktop_at_exit(void (*fn)()) {
    if (!fn) return;
    for (int i = 0; i < cleanup_count; ++i)
        if (cleanups[i] == fn) return;
    if (cleanup_count < kMaxCleanups) cleanups[cleanup_count++] = fn;
}

void desktop_fatal(const char* module, const char* text) {
    // A fault inside a cleanup must not loop back into it.
    if (!in_fatal) {
        in_fatal = true;
        // Last registered runs first, while the desktop is still open. The count drops before the
        // call, so a function that has started is never started again.
        while (cleanup_count > 0)
            cleanups[--cleanup_count]();
        close_desktop();
    }
    std::fprintf(stderr, "%s: %s\n", module ? module : "desktop", text ? text : "");
    std::fflush(stderr);
    std::exit(1);
}
