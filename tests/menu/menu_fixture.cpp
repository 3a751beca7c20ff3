/*
 * Puts the toolkit on an in-memory console and turns what one window sees into data that tests can
 * compare. SetUp restores the settings, opens the toolkit and shows a window whose procedure
 * appends to global vectors; a test then feeds keys or clicks and calls pump, which drives that
 * procedure. highlights and commands filter the recorded events, while shot_row, shot_attr and
 * cols cut up the snapshots taken on the way. As the recordings are global, SetUp empties them for
 * each test.
 */
#include "menu_fixture.h"

std::vector<Seen> g_seen;
std::vector<std::string> g_shots;
std::vector<int> g_shot_cursor;
Event g_post_on_highlight{};

namespace {

// Flushes first so that pending drawing is included. The newline between the halves makes the
// attribute rows start at row 25, which shot_attr counts on.
std::string snapshot() {
    desktop(SCR, SCR_FLUSH, nullptr);
    return headless_text() + "\n" + headless_attrs();
}

int record_proc(Event* ev) {
    g_seen.push_back(Seen{(*ev)[1], *ev});
    if ((*ev)[0] == EVT_MENU_HILITE) {
        g_shots.push_back(snapshot());
        g_shot_cursor.push_back(headless_cursor_shape());
        if (g_post_on_highlight[0] != 0) {
            Event e = g_post_on_highlight;
            // Cleared before the post, so a later highlight finds type 0 and posts nothing.
            g_post_on_highlight = Event{};
            evt_post((*ev)[1], &e);
        }
    }
    return vp_default_proc(ev);
}

} // namespace

std::string shot_row(const std::string& shot, int row) {
    // Steps over one newline per row, so the row must exist in the snapshot. The last row has no
    // newline after it; the huge length that results is cut by substr to the rest of the string.
    size_t p = 0;
    for (int i = 0; i < row; ++i)
        p = shot.find('\n', p) + 1;
    return shot.substr(p, shot.find('\n', p) - p);
}

int shot_attr(const std::string& shot, int row, int col) {
    const std::string r = shot_row(shot, 25 + row);
    // Two hex digits per cell: column 10 is read from characters 20 and 21 of the row.
    return std::stoi(r.substr(static_cast<size_t>(col) * 2, 2), nullptr, 16);
}

std::string cols(const std::string& row, int col, int n) {
    // Rows come trimmed, so the padding lets a range past the last visible character come back as
    // blanks.
    const std::string r = row + std::string(80, ' ');
    std::string out;
    int cp = 0;
    for (size_t i = 0; i < r.size(); ++cp) {
        const unsigned char b = static_cast<unsigned char>(r[i]);
        // The lead byte gives the length of the sequence, so i never stops on a continuation byte
        // and cp counts characters: "ü" takes two bytes but one column.
        const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (cp >= col && cp < col + n) out += r.substr(i, len);
        i += len;
    }
    return out;
}

void flush() {
    desktop(SCR, SCR_FLUSH, nullptr);
}

void MenuTest::SetUp() {
    // Statics are filled once, on the first SetUp of the process, before a test could change
    // anything. Later tests are reset to these values.
    static const WindowLook look = ui_look();
    static const UiKeys keys = ui_keys();
    static const MenuLook mlook = menu_look();
    static const MenuKeys mkeys = menu_keys();
    headless_install(25, true, 3);
    ui_look() = look;
    ui_keys() = keys;
    menu_look() = mlook;
    menu_keys() = mkeys;
    ui_look().clock_on = 0; // the wall clock would make screens differ from minute to minute
    g_seen.clear();
    g_shots.clear();
    g_shot_cursor.clear();
    g_post_on_highlight = Event{};
    ui_set_menu_hooks(nullptr);
    ui_set_menu_enabled(1);
    ASSERT_EQ(ui_open(nullptr), 0);
    const Rect r{4, 6, 60, 16};
    win = vp_create(&r, BORDER | SHADOW, "Fenster unter dem Menü", nullptr, record_proc);
    ASSERT_GE(win, 0);
    ASSERT_EQ(vp_show(win, SHOW_NO_EXPLODE), 0);
    pump();
    // Text under the drop-downs, so that restoring them is seen.
    for (int row = 0; row < 11; ++row)
        vp_write(win, Point{0, row}, "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVW",
                 row % 13);
    ui_refresh();
    // Drops what the window received while it was set up, so that a test finds only events of its
    // own making.
    g_seen.clear();
}

void MenuTest::TearDown() {
    menu_clear_bar();
    ui_close();
}

void MenuTest::build_program_bar() {
    for (int i = 0; i < 8; ++i) {
        MenuDef d{};
        ASSERT_EQ(menu_load(res_header, kBarIds[i], &d), 0) << kBarIds[i];
        // The loader delivers every bar item enabled, so the flag has to be set before the
        // definition goes into its slot.
        if (kBarIds[i] == 1052) d.bar->disabled = 1;
        ASSERT_EQ(menu_set_bar(i, &d), 0) << kBarIds[i];
        menu_free_def(&d);
    }
    ASSERT_EQ(menu_set_bar(8, nullptr), 0);
    ASSERT_EQ(menu_bar_count(), 8);
    desktop(SCR, SCR_FLUSH, nullptr);
}

void MenuTest::pump() {
    Event e{};
    while (evt_get(&e, 0, 0))
        evt_dispatch(&e);
}

std::string MenuTest::screen() {
    return snapshot();
}

std::vector<std::pair<int, int>> MenuTest::highlights() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& s : g_seen)
        if (s.ev[0] == EVT_MENU_HILITE) out.emplace_back(s.ev[2], s.ev[3]);
    return out;
}

std::vector<std::vector<int>> MenuTest::commands() const {
    std::vector<std::vector<int>> out;
    for (const auto& s : g_seen)
        if (s.ev[0] == EVT_MENU) out.push_back({s.ev[2], s.ev[3], s.ev[4]});
    return out;
}

void MenuTest::click(int row, int col) {
    // The wait comes before the press, so it also separates this click from the previous one:
    // presses of successive calls lie 620 apart, 600 here plus 20 until the release.
    headless_advance(600);
    headless_mouse(row, col, 1);
    headless_advance(20);
    headless_mouse(row, col, 0);
}
