/*
 * Runs the toolkit against an in-memory console so tests can read back what it draws. A test
 * queues events, pump dispatches them until none is left, flush pushes the cells to the console,
 * and span reads them.
 */
#include "ui_fixture.h"

std::vector<Seen> g_seen;

int record_proc(Event* ev) {
    g_seen.push_back(Seen{(*ev)[1], *ev});
    return vp_default_proc(ev);
}

int count_seen(int win, int type) {
    int n = 0;
    for (const auto& s : g_seen)
        if (s.win == win && s.ev[0] == type) ++n;
    return n;
}

void pump() {
    Event e{};
    while (evt_get(&e, 0, 0))
        evt_dispatch(&e);
}

void flush() {
    desktop(SCR, SCR_FLUSH, nullptr);
}

std::string span(int row, int col, int n) {
    const std::string r = headless_row(row) + std::string(80, ' ');
    std::string out;
    int cp = 0;
    // cp counts characters while i counts bytes, as a frame character takes three bytes in UTF-8.
    for (size_t i = 0; i < r.size(); ++cp) {
        size_t len = 1;
        const unsigned char b = static_cast<unsigned char>(r[i]);
        if (b >= 0xF0)
            len = 4;
        else if (b >= 0xE0)
            len = 3;
        else if (b >= 0xC0)
            len = 2;
        if (cp >= col && cp < col + n) out += r.substr(i, len);
        i += len;
    }
    return out;
}

void UiTest::open_ui(int lines, bool colour, int mouse) {
    headless_install(lines, colour, mouse);
    // The statics keep the defaults from the first call; each later call restores them, undoing
    // what a test changed.
    static const WindowLook look = ui_look();
    static const UiKeys keys = ui_keys();
    ui_look() = look;
    ui_keys() = keys;
    ui_look().clock_on = 0; // the wall clock would make screens differ from minute to minute
    g_seen.clear();
    ui_set_menu_hooks(nullptr);
    ui_set_menu_enabled(1);
    ASSERT_EQ(ui_open(nullptr), 0);
    test_kinds_register();
    pump(); // the background's paint, as the program's first event loop runs it
}
