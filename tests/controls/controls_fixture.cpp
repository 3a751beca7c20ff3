/*
 * Carries simulated input to a dialog and its results back to a test. The mouse and key helpers
 * queue input on the headless console, pump() dispatches it, and callback() copies the dialog's
 * events into seen, where events() filters them by type. press(), release() and move_held() leave
 * the pumping to the caller, so call pump() before looking at the screen or the events.
 */
#include "controls_fixture.h"

#include "ui/cp850.h"

// Static because callback() has no fixture object to reach; SetUp() empties it so that no events
// carry over between tests.
std::vector<Event> ControlsTest::seen;

int ControlsTest::callback(int message, Event* ev, void*) {
    if (ev && message == DLG_EVENT) seen.push_back(*ev);
    return DLG_STAY;
}

void ControlsTest::SetUp() {
    headless_install(25, true, 3);
    ui_look().clock_on = 0;
    ui_set_menu_hooks(nullptr);
    ui_set_menu_enabled(1);
    ASSERT_EQ(ui_open(nullptr), 0);
    ui_register_controls();
    seen.clear();
}

void ControlsTest::TearDown() {
    ui_close();
}

int ControlsTest::dialog(Rect client) {
    const int w = vp_create(&client, BORDER | VP_DIALOG, "", nullptr, dlg_proc);
    EXPECT_GE(w, 0);
    return w;
}

void ControlsTest::run(int w) {
    ASSERT_EQ(dlg_run(nullptr, w, callback), 0);
    pump();
}

void ControlsTest::pump() {
    // Runs until the queue is empty, including events that handlers add meanwhile, and then
    // flushes, since text_at() and cell_at() read the console's cells.
    Event e{};
    while (evt_get(&e, 0, 0))
        evt_dispatch(&e);
    desktop(SCR, SCR_FLUSH, nullptr);
}

void ControlsTest::key(int k) {
    headless_key(k);
    pump();
}

void ControlsTest::keys(const char* utf8) {
    headless_keys(utf8);
    pump();
}

int ControlsTest::screen_row(int w, int row) {
    Rect c{};
    vp_get_rects(w, &c, nullptr, nullptr);
    // An enabled menu takes the top screen row and shifts the desktop down by one: client row 8 of
    // a window at row 2 is screen row 11.
    return c.row1 + row + (ui_menu_enabled() ? 1 : 0);
}

int ControlsTest::screen_col(int w, int col) {
    Rect c{};
    vp_get_rects(w, &c, nullptr, nullptr);
    return c.col1 + col;
}

void ControlsTest::press(int w, int col, int row) {
    headless_advance(600); // never part of a double click with what came before
    headless_mouse(screen_row(w, row), screen_col(w, col), 1);
}

void ControlsTest::release(int w, int col, int row) {
    headless_mouse(screen_row(w, row), screen_col(w, col), 0);
}

void ControlsTest::move_held(int w, int col, int row) {
    headless_mouse(screen_row(w, row), screen_col(w, col), 1);
}

void ControlsTest::click(int w, int col, int row) {
    press(w, col, row);
    release(w, col, row);
    pump();
}

void ControlsTest::double_click(int w, int col, int row) {
    press(w, col, row);
    release(w, col, row);
    pump(); // a clock step waits in the queue until somebody waits; let the first click through
    headless_advance(50);
    headless_mouse(screen_row(w, row), screen_col(w, col), 1);
    release(w, col, row);
    pump();
}

std::string ControlsTest::text_at(int w, int col, int row, int n) {
    std::string out;
    for (int i = 0; i < n; i++)
        utf8_append(out, cp850_to_unicode(
                             headless_cell(screen_row(w, row), screen_col(w, col + i)) & 0xFF));
    return out;
}

uint16_t ControlsTest::cell_at(int w, int col, int row) {
    return headless_cell(screen_row(w, row), screen_col(w, col));
}

std::vector<Event> ControlsTest::events(int type) const {
    std::vector<Event> out;
    for (const Event& e : seen)
        if (e[0] == type) out.push_back(e);
    return out;
}
