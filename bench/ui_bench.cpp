// Redraw cost of the window manager: opening and closing a dialog over three stacked windows,
// against repainting the whole screen. Counted per operation in cells written into the desktop's
// cell buffer, cells flushed to the (in-memory) console, and bytes the terminal console would
// send for those flushes: every flush of the in-memory console is run through the terminal
// encoder with a screen copy that lives as long as the terminal's would. The dialog's bytes stand
// beside the least bytes for the change from the screen before to the screen after
// (bench/least_bytes.h), however many flushes it took.
#include "ui/console.h"
#include "ui/console_headless.h"
#include "ui/console_tty.h"
#include "ui/ui.h"

#include "bench/least_bytes.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The in-memory console with a terminal encoder behind every flush.
struct Wire {
    Console con{};
    void (*show)(int, int) = nullptr;
    TtyScreen tty{};
    std::vector<uint16_t> want;
    std::string out;
    long bytes = 0;
};
Wire g_wire;

void wire_show(int row, int col) {
    g_wire.show(row, col);
    const int lines = static_cast<int>(g_wire.want.size() / 80);
    for (int r = 0; r < lines; ++r)
        for (int c = 0; c < 80; ++c)
            g_wire.want[static_cast<size_t>(r) * 80 + c] = headless_cell(r, c);
    g_wire.out.clear();
    tty_encode(&g_wire.tty, g_wire.want.data(), headless_cursor_row(), headless_cursor_col(),
               headless_cursor_shape(), g_wire.out);
    g_wire.bytes += static_cast<long>(g_wire.out.size());
}

void wire_install(int lines) {
    headless_install(lines, true, 3);
    g_wire.con = *console_current();
    g_wire.show = g_wire.con.show;
    g_wire.con.show = wire_show;
    g_wire.want.assign(static_cast<size_t>(lines) * 80, 0);
    tty_screen_reset(&g_wire.tty, lines, true);
    g_wire.bytes = 0;
    console_install(&g_wire.con);
}

// Bytes that send the whole screen to a terminal that shows nothing known (start, resize).
long whole_screen_bytes() {
    TtyScreen fresh{};
    tty_screen_reset(&fresh, static_cast<int>(g_wire.want.size() / 80), true);
    std::string out;
    tty_encode(&fresh, g_wire.want.data(), headless_cursor_row(), headless_cursor_col(),
               headless_cursor_shape(), out);
    return static_cast<long>(out.size());
}

// What the terminal shows after the last flush, with the place of its cursor: where the encoder
// left it, and where a visible one must be.
struct Frame {
    least_bytes::Screen cells;
    least_bytes::Cursor at, visible;
};

Frame frame() {
    Frame f;
    f.cells = g_wire.want;
    f.at = least_bytes::Cursor{g_wire.tty.cur_row, g_wire.tty.cur_col};
    if (headless_cursor_shape() != CURSOR_HIDDEN)
        f.visible = least_bytes::Cursor{headless_cursor_row(), headless_cursor_col()};
    return f;
}

// Least bytes that turn the terminal's `from` into `to`, however many flushes it took.
long least(const Frame& from, const Frame& to) {
    return static_cast<long>(least_bytes::minimum(from.cells, to.cells, true, from.at, to.visible));
}

// A label kind of its own in a free slot of the procedure table, so the benchmark does not depend
// on the real controls.
constexpr int kLabel = 30;

int label_proc(int win, Control* c, Event*, int msg, int) {
    if (msg == CTL_MSG_DRAW)
        vp_put(win, Point{c->rect.col1, c->rect.row1}, static_cast<const char*>(c->data), -1,
               &c->colours[0]);
    if (msg == CTL_MSG_FOCUS) return 1;
    return 0;
}

int text_proc(Event* ev) {
    if ((*ev)[0] == EVT_PAINT) {
        const int w = (*ev)[1];
        ui_hold();
        vp_default_paint(ev);
        for (int r = 0; r < 8; ++r)
            vp_write(w, Point{1, r}, "Gartling  Kultur  Duengung  Flaeche 1234,50", 3);
        ui_refresh();
        ui_release();
    }
    return 1;
}

// The event loop until it idles; its idle path flushes a pending refresh.
void pump() {
    Event e{};
    while (evt_get(&e, 0, 0))
        evt_dispatch(&e);
}

struct Screen {
    int windows[3];
    int dialog;
};

Screen setup() {
    wire_install(25);
    ui_look().clock_on = 0;
    ui_open(nullptr);
    AttrPair colours[CTL_COLOURS];
    for (auto& p : colours)
        p = attr_pair_bytes(' ', 0x30, 0x70);
    ctl_register(kLabel, label_proc, colours);
    Screen s{};
    const Rect rects[3] = {{2, 1, 50, 14}, {12, 4, 62, 18}, {24, 7, 74, 21}};
    for (int i = 0; i < 3; ++i)
        s.windows[i] =
            vp_create(&rects[i], BORDER | SHADOW | VP_OPEN, "Fenster", nullptr, text_proc);
    const Rect d{20, 8, 59, 13}; // the size of a message box
    s.dialog = vp_create(&d, BORDER | SHADOW | VP_DIALOG, nullptr, nullptr, dlg_proc);
    static const char* ok = "[ OK ]";
    static const char* cancel = "[ Abbrechen ]";
    ctl_add(s.dialog, kLabel, 3000, 0, Rect{8, 4, 13, 4}, nullptr, const_cast<char*>(ok), 1);
    ctl_add(s.dialog, kLabel, 3001, 0, Rect{20, 4, 32, 4}, nullptr, const_cast<char*>(cancel), 1);
    pump();
    desktop(SCR, SCR_FLUSH, nullptr);
    return s;
}

struct Cost {
    long cells = 0, flushed = 0, bytes = 0;
    int shows = 0;
    long least = 0; // of one round, counted apart from the others
};

Cost now() {
    return Cost{ui_cells_written(), headless_bytes_flushed(), g_wire.bytes, headless_shows()};
}

void add(Cost& sum, const Cost& from, const Cost& to) {
    sum.cells += to.cells - from.cells;
    sum.flushed += to.flushed - from.flushed;
    sum.bytes += to.bytes - from.bytes;
    sum.shows += to.shows - from.shows;
}

void report(benchmark::State& state, const char* prefix, const Cost& c) {
    const double n = static_cast<double>(state.iterations());
    const std::string p(prefix);
    state.counters[p + "cells_written"] = static_cast<double>(c.cells) / n;
    state.counters[p + "cells_flushed"] = static_cast<double>(c.flushed) / n;
    state.counters[p + "tty_bytes"] = static_cast<double>(c.bytes) / n;
    state.counters[p + "flushes"] = static_cast<double>(c.shows) / n;
    if (c.least > 0) { // the least bytes of one round
        state.counters[p + "minimum"] = static_cast<double>(c.least);
        state.counters[p + "x_minimum"] =
            static_cast<double>(c.bytes) / n / static_cast<double>(c.least);
    }
}

void BM_DialogOpenClose(benchmark::State& state) {
    const Screen s = setup();
    Cost open, close;
    for (auto _ : state) {
        // Every round is the same change; the least bytes are counted in the first.
        const bool first = open.shows == 0;
        const Cost a = now();
        const Frame fa = first ? frame() : Frame{};
        dlg_run(nullptr, s.dialog, nullptr); // modeless: shown at once, events through this loop
        pump();
        const Cost b = now();
        const Frame fb = first ? frame() : Frame{};
        Event e{};
        e[0] = EVT_CLOSE;
        e[3] = CLOSE_CANCEL;
        evt_send(s.dialog, &e);
        pump();
        const Cost c = now();
        add(open, a, b);
        add(close, b, c);
        if (first) {
            open.least = least(fa, fb);
            close.least = least(fb, frame());
        }
    }
    report(state, "open_", open);
    report(state, "close_", close);
    ui_close();
}
BENCHMARK(BM_DialogOpenClose);

void BM_FullRepaint(benchmark::State& state) {
    const Screen s = setup();
    Cost all;
    for (auto _ : state) {
        const Cost a = now();
        // Everything from scratch: the whole desktop, then every window bottom to top.
        int stack[VP_MAX];
        const int n = vp_stack(stack, VP_MAX);
        for (int i = 0; i < n; ++i) {
            Rect c;
            vp_get_rects(stack[i], &c, nullptr, nullptr);
            Event e{};
            e[0] = EVT_PAINT;
            e[2] = 1;
            e[5] = c.col2 - c.col1;
            e[6] = c.row2 - c.row1;
            evt_post(stack[i], &e);
        }
        pump();
        add(all, a, now());
    }
    // The repaint draws what the terminal already shows, so the encoder sends next to nothing;
    // what a repaint costs on the wire is the whole screen to a terminal that knows nothing.
    report(state, "", all);
    const Frame shown = frame();
    const double whole = static_cast<double>(whole_screen_bytes());
    const double least_whole = static_cast<double>(
        least_bytes::minimum(shown.cells, shown.cells, false, {}, shown.visible));
    state.counters["whole_screen_tty_bytes"] = whole;
    state.counters["whole_screen_minimum"] = least_whole;
    state.counters["whole_screen_x_minimum"] = whole / least_whole;
    (void)s;
    ui_close();
}
BENCHMARK(BM_FullRepaint);

} // namespace

BENCHMARK_MAIN();
