// Redraw cost of the window manager: opening and closing a dialog over three stacked windows,
// against repainting the whole screen. Counted in cells written into the desktop's cell buffer
// and cells flushed to the (in-memory) console per operation.
#include "ui/console_headless.h"
#include "ui/ui.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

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
    headless_install(25, true, 3);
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

void BM_DialogOpenClose(benchmark::State& state) {
    const Screen s = setup();
    const long cells0 = ui_cells_written(), flushed0 = headless_bytes_flushed();
    const int shows0 = headless_shows();
    for (auto _ : state) {
        dlg_run(nullptr, s.dialog, nullptr); // modeless: shown at once, events through this loop
        pump();
        Event e{};
        e[0] = EVT_CLOSE;
        e[3] = CLOSE_CANCEL;
        evt_send(s.dialog, &e);
        pump();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cells_written"] = static_cast<double>(ui_cells_written() - cells0) / n;
    state.counters["cells_flushed"] = static_cast<double>(headless_bytes_flushed() - flushed0) / n;
    state.counters["flushes"] = static_cast<double>(headless_shows() - shows0) / n;
    ui_close();
}
BENCHMARK(BM_DialogOpenClose);

void BM_FullRepaint(benchmark::State& state) {
    const Screen s = setup();
    const long cells0 = ui_cells_written(), flushed0 = headless_bytes_flushed();
    const int shows0 = headless_shows();
    for (auto _ : state) {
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
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cells_written"] = static_cast<double>(ui_cells_written() - cells0) / n;
    state.counters["cells_flushed"] = static_cast<double>(headless_bytes_flushed() - flushed0) / n;
    state.counters["flushes"] = static_cast<double>(headless_shows() - shows0) / n;
    (void)s;
    ui_close();
}
BENCHMARK(BM_FullRepaint);

} // namespace

BENCHMARK_MAIN();
