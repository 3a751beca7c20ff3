// The in-memory console. See console_headless.h for how the scripted clock works.
#include "ui/console_headless.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "ui/console.h"
#include "ui/cp850.h"
#include "ui/desktop.h"

namespace {

// Scripted input and passing time share one queue, so their order is the script. The headless_*
// calls append to it; the hl_* functions consume it through the Console table, and how far each
// may look past the front item decides what a test sees. A step acts as a barrier that opens when
// its time has been waited out.
enum ItemKind { ITEM_KEY, ITEM_MOUSE, ITEM_STEP };

// The kind decides which fields count: key for ITEM_KEY, row, col and buttons for ITEM_MOUSE, ms
// for ITEM_STEP. The rest are zero.
struct Item {
    ItemKind kind;
    int key;
    int row, col, buttons;
    long ms;
};

constexpr int kColumns = 80;
constexpr long kStartClock = 8L * 3600 * 1000;

struct Headless {
    int lines = 25;
    int bells = 0;
    bool colour = true;
    int buttons = 3;
    bool open = false;
    std::vector<uint16_t> screen;
    std::deque<Item> queue;
    long clock = kStartClock;
    int cursor_row = 0, cursor_col = 0, cursor_kind = 1;
    long cells_flushed = 0;
    int shows = 0;
    int ptr_row = 0, ptr_col = 0, ptr_visible = 0;
    uint32_t ptr_mask = 0;
};

Headless& H() {
    static Headless h;
    return h;
}

// Moves the clock within one day. Half a second after 23:59:59.500 the sum reaches 86400000, wraps
// to 0 and becomes 1. One day is subtracted at most, so a single step is expected to be shorter
// than that.
void tick(long ms) {
    Headless& h = H();
    h.clock += ms;
    // Milliseconds of the day; 0 is reserved for "no time stamp".
    if (h.clock >= 24L * 3600 * 1000) h.clock -= 24L * 3600 * 1000;
    if (h.clock == 0) h.clock = 1;
}

// The requested line count is ignored: rows come from headless_install, which lets a test play a
// console that shows fewer rows than asked for.
int hl_open(int, int want_mouse, ConsoleInfo* info) {
    Headless& h = H();
    h.open = true;
    info->rows = h.lines;
    info->columns = kColumns;
    info->colour = h.colour ? 1 : 0;
    info->limited = 0;
    info->mouse_buttons = want_mouse ? h.buttons : 0;
    info->error[0] = 0;
    return 1;
}

void hl_close() {
    H().open = false;
}

void hl_put(int row, int col, const uint16_t* cells, int count) {
    Headless& h = H();
    // Cells are addressed linearly, so a run flows into the next row: four cells from row 1,
    // column 78 fill 158 to 161, the last two being the start of row 2. Cells outside the screen
    // are skipped but still counted in cells_flushed.
    long at = static_cast<long>(row) * kColumns + col;
    long size = static_cast<long>(h.screen.size());
    for (int i = 0; i < count && at + i < size; ++i) {
        if (at + i >= 0) h.screen[static_cast<size_t>(at + i)] = cells[i];
    }
    h.cells_flushed += count;
}

void hl_show(int row, int col) {
    Headless& h = H();
    h.cursor_row = row;
    h.cursor_col = col;
    ++h.shows;
}

int hl_cursor_shape(int kind) {
    H().cursor_kind = kind;
    return 1;
}

bool is_input(const Item& it) {
    return it.kind != ITEM_STEP;
}

// Without waiting, just the front item is looked at, so a mouse event or step ahead of a key hides
// it. With waiting, the scan passes mouse events, spends steps and takes the first key.
int hl_read_key(bool wait) {
    Headless& h = H();
    if (!wait) {
        if (!h.queue.empty() && h.queue.front().kind == ITEM_KEY) {
            int k = h.queue.front().key;
            h.queue.pop_front();
            return k;
        }
        return -1;
    }
    // Waiting for a key lets every clock step before it pass; mouse events stay queued.
    for (size_t i = 0; i < h.queue.size();) {
        Item& it = h.queue[i];
        if (it.kind == ITEM_KEY) {
            int k = it.key;
            h.queue.erase(h.queue.begin() + static_cast<long>(i));
            return k;
        }
        if (it.kind == ITEM_STEP) {
            tick(it.ms);
            // After an erase the next item has moved to index i, so i must not advance here.
            h.queue.erase(h.queue.begin() + static_cast<long>(i));
            continue;
        }
        ++i;
    }
    tick(1000);
    return -1;
}

// Finds the first mouse event before the next step. A key in front blocks it unless the caller is
// waiting for the mouse; the skipped keys stay queued in order.
int hl_read_mouse(ConsoleMouse* ev, bool waiting) {
    Headless& h = H();
    for (size_t i = 0; i < h.queue.size(); ++i) {
        Item& it = h.queue[i];
        if (it.kind == ITEM_STEP) return 0;
        if (it.kind == ITEM_KEY) {
            if (!waiting) return 0;
            continue;
        }
        ev->row = it.row;
        ev->col = it.col;
        ev->buttons = it.buttons;
        // The time stamp is taken at the read, after earlier steps have passed, and not when the
        // event was queued.
        ev->time = h.clock;
        h.queue.erase(h.queue.begin() + static_cast<long>(i));
        return 1;
    }
    return 0;
}

void hl_flush_kind(ItemKind kind) {
    Headless& h = H();
    // Discarding input keeps the clock steps, so the script's timing stays as written.
    h.queue.erase(std::remove_if(h.queue.begin(), h.queue.end(),
                                 [kind](const Item& it) { return it.kind == kind; }),
                  h.queue.end());
}

void hl_flush_keys() {
    hl_flush_kind(ITEM_KEY);
}
void hl_flush_mouse() {
    hl_flush_kind(ITEM_MOUSE);
}

bool wanted(const Item& it, int want) {
    return (it.kind == ITEM_KEY && (want & CONSOLE_WANT_KEYS)) ||
           (it.kind == ITEM_MOUSE && (want & CONSOLE_WANT_MOUSE));
}

// Spends ms on the queued steps until wanted input turns up. With a step of 100 before a key,
// waiting 30 leaves 70 in the step and returns 0; waiting 250 moves the clock by 100 and returns 1
// at once.
int hl_wait(int ms, int want) {
    Headless& h = H();
    long left = ms < 0 ? 0 : ms;
    for (size_t i = 0; i < h.queue.size();) {
        Item& it = h.queue[i];
        if (wanted(it, want)) return 1;
        if (is_input(it)) { // input of another kind: it stays, time runs on past it
            ++i;
            continue;
        }
        long d = std::min(left, it.ms);
        tick(d);
        left -= d;
        it.ms -= d;
        if (it.ms == 0) {
            h.queue.erase(h.queue.begin() + static_cast<long>(i));
            continue;
        }
        return 0; // the wait ended inside the step
    }
    // The script holds no more steps and no wanted input, so the rest of the time passes here
    // before -1 reports that nothing can come.
    tick(left);
    return -1;
}

long hl_now() {
    return H().clock;
}

void hl_pointer(int row, int col, int visible, uint32_t mask) {
    Headless& h = H();
    h.ptr_row = row;
    h.ptr_col = col;
    h.ptr_visible = visible;
    h.ptr_mask = mask;
}

} // namespace

// Filled by name so that a field added to Console cannot shift the others.
static const Console kHeadless = [] {
    // Value initialisation leaves a field that is not assigned below null instead of
    // indeterminate.
    Console c{};
    c.name = "headless";
    c.open = hl_open;
    c.close = hl_close;
    c.put = hl_put;
    c.show = hl_show;
    c.cursor_shape = hl_cursor_shape;
    c.read_key = hl_read_key;
    c.read_mouse = hl_read_mouse;
    c.flush_keys = hl_flush_keys;
    c.flush_mouse = hl_flush_mouse;
    c.wait = hl_wait;
    c.now = hl_now;
    c.pointer = hl_pointer;
    c.bell = [] { ++H().bells; };
    return c;
}();

void headless_install(int lines, bool colour, int mouse_buttons) {
    Headless& h = H();
    // Replacing the whole state drops the queue, counters and clock of the previous test, so
    // settings must be assigned after this line.
    h = Headless{};
    h.lines = lines < 25 ? 25 : lines;
    h.colour = colour;
    h.buttons = mouse_buttons < 0 ? 0 : mouse_buttons;
    // Zero cells show as spaces, because cp850_to_unicode turns byte 0 into U+0020; an untouched
    // row therefore trims to an empty string.
    h.screen.assign(static_cast<size_t>(h.lines) * kColumns, 0x0000);
    console_install(&kHeadless);
}

void headless_key(int keycode) {
    H().queue.push_back(Item{ITEM_KEY, keycode, 0, 0, 0, 0});
}

void headless_keys(const char* text) {
    if (!text) return;
    for (char c : utf8_to_cp850(text)) {
        // The detour through uint8_t keeps codes from 0x80 up positive; é is queued as 130.
        // Characters without a CP850 code have already been dropped by the conversion.
        int k = static_cast<uint8_t>(c);
        headless_key(k == '\n' ? KEY_ENTER : k);
    }
}

void headless_mouse(int row, int col, int buttons) {
    H().queue.push_back(Item{ITEM_MOUSE, 0, row, col, buttons & 7, 0});
}

void headless_advance(int ms) {
    if (ms <= 0) return;
    Headless& h = H();
    if (h.queue.empty()) {
        tick(ms);
    } else if (h.queue.back().kind == ITEM_STEP) {
        // Consecutive advances merge into one step, so two calls with 50 behave like one with 100.
        h.queue.back().ms += ms;
    } else {
        h.queue.push_back(Item{ITEM_STEP, 0, 0, 0, 0, ms});
    }
}

long headless_now() {
    return H().clock;
}

std::string headless_row(int row) {
    Headless& h = H();
    std::string out;
    if (row < 0 || row >= h.lines) return out;
    for (int c = 0; c < kColumns; ++c) {
        utf8_append(out, cp850_to_unicode(static_cast<uint8_t>(
                             h.screen[static_cast<size_t>(row * kColumns + c)] & 0xFF)));
    }
    // Trimming works on bytes, which is enough because 0x20 does not occur inside a multi-byte
    // UTF-8 sequence. A blank row gives npos and is erased from 0.
    size_t end = out.find_last_not_of(' ');
    out.erase(end == std::string::npos ? 0 : end + 1);
    return out;
}

std::string headless_text() {
    std::string out;
    for (int r = 0; r < H().lines; ++r) {
        if (r) out += '\n';
        out += headless_row(r);
    }
    return out;
}

std::string headless_attrs() {
    Headless& h = H();
    std::string out;
    out.reserve(static_cast<size_t>(h.lines) * (kColumns * 2 + 1));
    char hex[4];
    for (int r = 0; r < h.lines; ++r) {
        if (r) out += '\n';
        // Attributes are the high bytes of the cells and are not trimmed, so each row has exactly
        // 160 digits and column c starts at digit 2 * c.
        for (int c = 0; c < kColumns; ++c) {
            std::snprintf(hex, sizeof hex, "%02X",
                          h.screen[static_cast<size_t>(r * kColumns + c)] >> 8);
            out += hex;
        }
    }
    return out;
}

uint16_t headless_cell(int row, int col) {
    Headless& h = H();
    // A position outside the screen gives 0, which cannot be told apart from a cell that was never
    // written.
    if (row < 0 || row >= h.lines || col < 0 || col >= kColumns) return 0;
    return h.screen[static_cast<size_t>(row * kColumns + col)];
}

int headless_cursor_row() {
    return H().cursor_row;
}
int headless_cursor_col() {
    return H().cursor_col;
}
int headless_cursor_shape() {
    return H().cursor_kind;
}
long headless_bytes_flushed() {
    return H().cells_flushed;
}

int headless_pending() {
    int n = 0;
    for (const Item& it : H().queue)
        n += is_input(it) ? 1 : 0;
    return n;
}

int headless_pointer_visible() {
    return H().ptr_visible;
}
int headless_pointer_row() {
    return H().ptr_row;
}
int headless_pointer_col() {
    return H().ptr_col;
}
uint32_t headless_pointer_mask() {
    return H().ptr_mask;
}
int headless_shows() {
    return H().shows;
}

int headless_bells() {
    return H().bells;
}
