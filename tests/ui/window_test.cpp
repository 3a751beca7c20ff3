/*
 * Checks the window manager by the cells it leaves on an in-memory console, from creation limits,
 * frames and shadows to stacking, moving and scroll bars. The usual path is make, then pump to let
 * the queued paint events run, then flush to bring the cells to the console, and only then a look
 * through ch, at or span. Desktop row 0 is screen row 1, since the menu bar has the top line, so
 * expected screen rows are one higher than window rows. Some tests draw the same picture in two
 * ways, with reopen in between, and compare the whole screen.
 */
#include "ui/window_internal.h"
#include "ui_fixture.h"

#include <cstring>
#include <regex>

namespace {

// Paints a line of text that names the window (its user pointer holds the text).
int text_proc(Event* ev) {
    // The default paint fills the client area, so the text has to be written after it. A window
    // made without a text has a null user pointer and stays blank.
    if ((*ev)[0] == EVT_PAINT) {
        const int idx = (*ev)[1];
        vp_default_paint(ev);
        if (auto* t = static_cast<const char*>(vp_get_user(idx))) vp_write(idx, Point{1, 0}, t, 3);
    }
    return 1;
}

// The user pointer is set after vp_create, which is early enough because painting waits for pump.
// The window holds just the pointer, so the text must outlive it; the tests pass literals.
int make(const Rect& r, int flags, const char* title, const char* text) {
    const int w = vp_create(&r, flags, title, nullptr, text_proc);
    if (w >= 0) vp_set_user(w, const_cast<char*>(text));
    return w;
}

// A console cell has the character in the low byte and the attribute in the high one: 0x70B2 is
// character 178 with attribute 0x70.
uint8_t ch(int row, int col) {
    return headless_cell(row, col) & 0xFF;
}
uint8_t at(int row, int col) {
    return headless_cell(row, col) >> 8;
}

// The list runs from the bottom window to the top one, and vp_stack's result cuts it to the
// entries filled in.
std::vector<int> stack() {
    std::vector<int> s(VP_MAX);
    s.resize(vp_stack(s.data(), VP_MAX));
    return s;
}

class WindowTest : public UiTest {};

TEST_F(WindowTest, OpenDrawsTheTopLineAndQueuesTheBackgroundPaint) {
    // Opened by hand, because open_ui pumps at its end and the state before the first paint would
    // be gone.
    ui_close();
    headless_install(25, true, 3);
    ASSERT_EQ(ui_open(nullptr), 0);
    // Nothing is sent yet; the buffer holds the top line and the blank screen of the desktop.
    EXPECT_EQ(headless_shows(), 1); // the desktop's own blank screen at its open
    flush();
    EXPECT_EQ(headless_cell(0, 0), 0x3020); // top line blank for the menu bar
    EXPECT_EQ(headless_cell(1, 0), 0x0720);
    EXPECT_EQ(headless_cell(24, 79), 0x0720);
    EXPECT_GT(evt_pending(), 0);
    pump();
    flush();
    EXPECT_EQ(headless_cell(0, 0), 0x3020);
    EXPECT_EQ(headless_cell(1, 0), 0x70B2);
    EXPECT_EQ(headless_cell(24, 79), 0x70B2);
    Rect client, desk;
    ASSERT_EQ(vp_get_rects(vp_background(), &client, nullptr, &desk), 0);
    EXPECT_EQ(client.row1, 0);
    EXPECT_EQ(client.row2, 23); // desktop coordinates: screen row 24
    EXPECT_EQ(desk.col2, 79);
    EXPECT_EQ(vp_active(), -1);
}

TEST_F(WindowTest, MonochromeUsesSecondElementOfPairs) {
    ui_close();
    open_ui(25, false, 3);
    flush();
    EXPECT_EQ(ui_colour_index(), 1);
    EXPECT_EQ(headless_cell(1, 0), 0x07B2);
}

TEST_F(WindowTest, HundredTwentyNinthWindowFailsAndChangesNothing) {
    // The background window holds one slot.
    for (int i = 1; i < VP_MAX; ++i)
        ASSERT_GE(make(R(0, 0, 5, 2), 0, nullptr, nullptr), 0) << i;
    // The failing call asks for VP_OPEN, so a half-made window would show up as a queued event or
    // a new stack entry.
    const int pending = evt_pending();
    const auto before = stack();
    EXPECT_EQ(make(R(0, 0, 5, 2), VP_OPEN, nullptr, nullptr), -1);
    EXPECT_EQ(evt_pending(), pending);
    EXPECT_EQ(stack(), before);
    // A freed slot is taken again.
    ASSERT_EQ(vp_destroy(5), 0);
    EXPECT_EQ(make(R(0, 0, 5, 2), 0, nullptr, nullptr), 5);
}

TEST_F(WindowTest, CreateChecksTheDesktopAndExtendsMinusOne) {
    // Edges are inclusive on a desktop of columns 0 to 79 and rows 0 to 23. A frame takes one cell
    // on each side, a shadow two more columns at the right and one more row below: 78 + 1 + 2 = 81
    // is too far, 76 + 1 + 2 = 79 just fits.
    const struct {
        Rect r;
        int flags;
        bool ok;
    } cases[] = {
        {R(0, 0, 79, 23), 0, true},
        {R(0, 0, 79, 23), BORDER, false}, // frame outside
        {R(1, 1, 78, 22), BORDER, true},
        {R(1, 1, 78, 22), BORDER | SHADOW, false}, // shadow outside
        {R(1, 1, 76, 21), BORDER | SHADOW, true},
        {R(5, 5, 4, 6), 0, false}, // reversed
        {R(0, 0, 80, 3), 0, false},
    };
    for (const auto& c : cases) {
        const int w = make(c.r, c.flags, nullptr, nullptr);
        EXPECT_EQ(w >= 0, c.ok) << c.r.col1 << "," << c.r.row1 << "," << c.r.col2 << ","
                                << c.r.row2;
        if (w >= 0) vp_destroy(w);
    }
    // -1 stands for the furthest edge that still leaves room for frame and shadow: column 76 and
    // row 21, the limits of the last good case above.
    const int w = make(R(3, 2, -1, -1), BORDER | SHADOW, nullptr, nullptr);
    ASSERT_GE(w, 0);
    Rect client;
    vp_get_rects(w, &client, nullptr, nullptr);
    EXPECT_EQ(client.col2, 79 - 1 - 2);
    EXPECT_EQ(client.row2, 23 - 1 - 1);
}

TEST_F(WindowTest, CreationAloneDrawsNothing) {
    flush();
    const std::string before = headless_text();
    const int w = make(R(10, 5, 30, 8), BORDER, "T", "x");
    pump();
    flush();
    EXPECT_EQ(headless_text(), before);
    EXPECT_EQ(vp_get_flags(w) & VP_OPEN, 0);
    vp_show(w, SHOW_KEEP);
    pump();
    flush();
    EXPECT_NE(headless_text(), before);
    EXPECT_EQ(vp_active(), w);
}

TEST_F(WindowTest, FrameAndTitleInActiveAndInactiveStyle) {
    const int a = make(R(10, 2, 29, 6), BORDER | VP_OPEN, "Abc", nullptr);
    pump();
    flush();
    // Screen row = desktop row + 1; the frame lies one cell outside the client area.
    EXPECT_EQ(ch(2, 9), 201);
    EXPECT_EQ(at(2, 9), 0x7E);
    EXPECT_EQ(ch(2, 10), 205);
    EXPECT_EQ(ch(3, 9), 186);
    EXPECT_EQ(ch(8, 30), 188);
    // Title centred: col1 + width/2 - length/2 = 10 + 10 - 1.
    EXPECT_EQ(ch(2, 19), 'A');
    EXPECT_EQ(ch(2, 21), 'c');
    EXPECT_EQ(at(2, 19), 0x71);

    const int b = make(R(40, 10, 60, 14), BORDER | VP_OPEN, "B", nullptr);
    pump();
    flush();
    EXPECT_EQ(vp_active(), b);
    EXPECT_EQ(ch(2, 9), 218);
    EXPECT_EQ(at(2, 9), 0x78);
    EXPECT_EQ(ch(3, 9), 179);
    EXPECT_EQ(at(2, 19), 0x78);
    EXPECT_EQ(ch(10, 39), 201);
    vp_activate(a);
    pump();
    flush();
    EXPECT_EQ(ch(2, 9), 201);
    EXPECT_EQ(ch(10, 39), 218);
}

TEST_F(WindowTest, TitleIsCutToTheClientWidth) {
    const int w = make(R(10, 2, 14, 4), BORDER | VP_OPEN, "Langer Titel", nullptr);
    pump();
    flush();
    // The client area is columns 10 to 14, so five characters of either title remain. The second
    // one shows after a flush alone, with no pump, so vp_set_title draws at once.
    EXPECT_EQ(span(2, 9, 7), "╔Lange╗");
    ASSERT_EQ(vp_set_title(w, "Zu lang fuer mich", 1), 0);
    flush();
    EXPECT_EQ(span(2, 9, 7), "╔Zu la╗");
    // Titles only with a frame.
    const int nb = make(R(30, 2, 40, 4), VP_OPEN, "T", nullptr);
    EXPECT_EQ(vp_set_title(nb, "x", 0), -1);
}

TEST_F(WindowTest, WriteIsCutAtTheTextAreaAndBadColourRowsUseRowZero) {
    const int w = make(R(10, 2, 19, 5), BORDER | VP_OPEN, nullptr, nullptr);
    pump();
    ASSERT_EQ(vp_write(w, Point{5, 0}, "0123456789ABC", 3), 0);
    flush();
    EXPECT_EQ(span(3, 9, 12), "║     01234║");
    EXPECT_EQ(at(3, 15), 0x74);
    vp_write(w, Point{0, 1}, "x", 25);
    vp_write(w, Point{1, 1}, "y", 1000);
    vp_write(w, Point{2, 1}, "z", -3);
    flush();
    for (int c = 10; c <= 12; ++c)
        EXPECT_EQ(at(4, c), ui_colour_rows()[0].cell[0] >> 8);
    // A narrowed text area moves the origin and the cut.
    Rect t{2, 2, 5, 3};
    ASSERT_EQ(vp_set_text_area(w, &t, 1), 0);
    // The text area is relative to the client area: its column 2, row 2 becomes the origin, which
    // is screen column 10 + 2 = 12 and row 3 + 2 = 5. It is four columns wide, so abcd remains.
    vp_write(w, Point{0, 0}, "abcdefgh", 1);
    flush();
    EXPECT_EQ(span(5, 10, 10), "  abcd    ");
    EXPECT_EQ(vp_write(w, Point{0, 2}, "q", 1), -1); // below the text area
    Rect bad{2, 2, 10, 3};
    EXPECT_EQ(vp_set_text_area(w, &bad, 1), -1);
    // The last argument 0 reads the area instead of setting it, and the rejected rectangle must
    // not have replaced the old one.
    Rect back{};
    vp_set_text_area(w, &back, 0);
    EXPECT_EQ(back.col1, 2);
    EXPECT_EQ(back.col2, 5);
}

TEST_F(WindowTest, ColourTableDefaults) {
    const uint8_t colour[13] = {0x70, 0x07, 0x70, 0x74, 0x17, 0x74, 0x71,
                                0x74, 0x7E, 0x74, 0x1E, 0x07, 0x71};
    const uint8_t mono[13] = {0x70, 0x07, 0x07, 0x70, 0x70, 0x70, 0x07,
                              0x70, 0x07, 0x07, 0x07, 0x70, 0x07};
    for (int r = 0; r < COLOUR_ROWS; ++r) {
        AttrPair p;
        attr_of_row(r, 'Q', &p);
        EXPECT_EQ(p.cell[0], ((r < 13 ? colour[r] : 0) << 8) | 'Q') << r;
        EXPECT_EQ(p.cell[1], ((r < 13 ? mono[r] : 0) << 8) | 'Q') << r;
    }
    // 14 gives 0x0E00 and the three ones give 0x1000, 0x0800 and 0x8000. Since 14 already holds
    // the 0x0800 bit, the colour cell is 0x9E41; the last argument goes straight into the
    // monochrome cell.
    const AttrPair p = attr_pair('A', 14, 1, 1, 1, 0x0700);
    EXPECT_EQ(p.cell[0], 'A' | 0x0E00 | 0x1000 | 0x0800 | 0x8000);
    EXPECT_EQ(p.cell[1], 0x0700 | 'A');
}

TEST_F(WindowTest, BoxCornersAndFrameStyles) {
    // Corners are listed top left, bottom left, top right, bottom right. Each pair of side and top
    // line has its own set; plain characters such as '|' and '-' give -1.
    const struct {
        int v, h;
        BoxCorners c;
    } table[] = {{186, 205, {201, 200, 187, 188}},
                 {179, 205, {213, 212, 184, 190}},
                 {179, 196, {218, 192, 191, 217}},
                 {186, 196, {214, 211, 183, 189}}};
    for (const auto& t : table) {
        BoxCorners c{};
        ASSERT_EQ(box_corners(t.v, t.h, &c), 0);
        EXPECT_EQ(std::memcmp(&c, &t.c, sizeof c), 0);
    }
    BoxCorners none{};
    EXPECT_EQ(box_corners('|', '-', &none), -1);

    const int w = make(R(0, 0, 40, 10), VP_OPEN, nullptr, nullptr);
    pump();
    const Rect r{1, 1, 5, 3};
    vp_frame(w, &r, 0x11, 8, nullptr, nullptr);
    const Rect r2{10, 1, 14, 3};
    vp_frame(w, &r2, 34, 8, nullptr, nullptr); // the wait window's style: double lines
    const AttrPair v = attr_pair_bytes('!', 0x1E, 0x07), h = attr_pair_bytes('=', 0x1E, 0x07);
    const Rect r3{20, 1, 24, 3};
    vp_frame(w, &r3, FRAME_CELLS, 0, &v, &h);
    flush();
    EXPECT_EQ(span(2, 0, 25), " ┌───┐    ╔═══╗     =====");
    EXPECT_EQ(ch(3, 1), 179);
    EXPECT_EQ(at(3, 1), 0x7E);
    EXPECT_EQ(ch(3, 10), 186);
    EXPECT_EQ(ch(3, 20), '!');
    EXPECT_EQ(ch(2, 20), '='); // no corners with caller cells
}

TEST_F(WindowTest, CoveredWindowUnderAShadowShowsItsCharactersInTheShadowAttribute) {
    const int low = make(R(10, 5, 40, 10), BORDER | VP_OPEN, nullptr, nullptr);
    const int top = make(R(5, 2, 20, 6), BORDER | SHADOW | VP_OPEN, nullptr, nullptr);
    pump();
    flush();
    // top: client screen rows 3..7, cols 5..20; frame rows 2..8, cols 4..21; shadow right cols
    // 22..23 rows 3..9, below row 9 cols 5..23.
    EXPECT_EQ(at(6, 22), 0x80);
    EXPECT_EQ(ch(6, 22), ' ');
    EXPECT_EQ(ch(5, 22), 196);
    EXPECT_EQ(at(5, 22), 0x80); // low's (inactive) frame under the shadow
    EXPECT_EQ(ch(3, 23), 178);  // background under the shadow
    EXPECT_EQ(at(3, 23), 0x80);
    EXPECT_EQ(at(9, 5), 0x80);
    EXPECT_EQ(at(9, 4), 0x70); // the shadow starts one column right of the frame
    EXPECT_EQ(at(10, 5), 0x70);

    // low writes while covered: its text shows under the shadow, nothing where top covers it.
    vp_write(low, Point{12, 3}, "X", 1);
    vp_write(low, Point{12, 0}, "Y", 1);
    vp_write(low, Point{5, 0}, "Z", 1);
    vp_write(low, Point{20, 0}, "W", 1);
    flush();
    EXPECT_EQ(headless_cell(9, 22), 0x8000 | 'X');
    EXPECT_EQ(headless_cell(6, 22), 0x8000 | 'Y');
    EXPECT_EQ(ch(6, 15), ' ');
    EXPECT_EQ(headless_cell(6, 30), 0x0700 | 'W');

    ui_look().transparent_shadow = 0;
    vp_write(low, Point{13, 3}, "V", 1);
    flush();
    EXPECT_NE(ch(9, 23), 'V'); // an opaque shadow hides what lies under it
    (void)top;
}

TEST_F(WindowTest, HidingTheActiveWindowActivatesTheNextLowerOne) {
    const int a = make(R(1, 1, 10, 5), BORDER | VP_OPEN, nullptr, nullptr);
    const int b = make(R(20, 1, 30, 5), BORDER | VP_OPEN, nullptr, nullptr);
    const int c = make(R(40, 1, 50, 5), BORDER | VP_OPEN, nullptr, nullptr);
    pump();
    EXPECT_EQ(vp_active(), c);
    ASSERT_EQ(vp_hide(c), 0);
    EXPECT_EQ(vp_active(), b);
    EXPECT_EQ(vp_get_flags(c) & VP_OPEN, 0);
    const int pending = evt_pending();
    EXPECT_EQ(vp_hide(c), 0); // hiding a hidden window changes nothing
    EXPECT_EQ(evt_pending(), pending);
    ASSERT_EQ(vp_hide(a), 0); // not active: b stays
    EXPECT_EQ(vp_active(), b);
    ASSERT_EQ(vp_hide(b), 0);
    // With no ordinary window left the background itself becomes active, unlike right after the
    // start, where vp_active gives -1.
    EXPECT_EQ(vp_active(), vp_background());
    EXPECT_EQ(stack(), std::vector<int>{vp_background()});
    EXPECT_EQ(vp_hide(vp_background()), -1);
    EXPECT_EQ(vp_destroy(vp_background()), -1);
}

TEST_F(WindowTest, RepaintAfterHideMatchesAScreenDrawnFromScratch) {
    struct Shape {
        Rect r;
        int flags;
        const char* title;
        const char* text;
    };
    const Shape shapes[] = {
        {R(2, 1, 40, 12), BORDER | VP_OPEN, "Eins", "erstes Fenster"},
        {R(20, 6, 60, 16), BORDER | SHADOW | VP_OPEN, "Zwei", "zweites Fenster"},
        {R(30, 3, 70, 9), BORDER | SHADOW | VP_OPEN, "Drei", "drittes Fenster"},
    };
    auto draw = [&](std::initializer_list<int> which) {
        std::vector<int> ids;
        for (int i : which)
            ids.push_back(make(shapes[i].r, shapes[i].flags, shapes[i].title, shapes[i].text));
        pump();
        flush();
        return ids;
    };
    struct Case {
        int hide; // index into the three windows
        std::initializer_list<int> rest;
    };
    // rest lists the surviving windows in their old stacking order, so the one created last is
    // also the one active after the hide: hiding 2 activates 1, hiding 0 or 1 leaves 2 active.
    const Case cases[] = {{1, {0, 2}}, {2, {0, 1}}, {0, {1, 2}}};
    for (const auto& cs : cases) {
        reopen();
        auto ids = draw({0, 1, 2});
        ASSERT_EQ(vp_hide(ids[cs.hide]), 0);
        pump();
        flush();
        const std::string text = headless_text(), attrs = headless_attrs();
        reopen();
        draw(cs.rest);
        EXPECT_EQ(headless_text(), text) << "hiding " << cs.hide;
        EXPECT_EQ(headless_attrs(), attrs) << "hiding " << cs.hide;
    }
}

TEST_F(WindowTest, MoveOutsideTheDesktopFailsAndLeavesTheWindow) {
    const int other = make(R(50, 10, 70, 20), BORDER | VP_OPEN, nullptr, nullptr);
    const int w = make(R(10, 5, 20, 8), BORDER | SHADOW | VP_OPEN, "Mv", "inhalt");
    pump();
    flush();
    Rect before;
    vp_get_rects(w, &before, nullptr, nullptr);
    // In turn: the left frame would be at column -1, the top frame at desktop row -1, the shadow
    // at column 78 + 1 + 2 = 81, the shadow at row 22 + 1 + 1 = 24, and the last one is reversed.
    const Rect bad[] = {R(0, 5, 10, 8), R(10, 0, 20, 3), R(70, 5, 78, 8), R(10, 20, 20, 22),
                        R(10, 5, 9, 8)};
    for (const Rect& r : bad) {
        EXPECT_EQ(vp_move(w, &r), -1);
        Rect now;
        vp_get_rects(w, &now, nullptr, nullptr);
        EXPECT_EQ(std::memcmp(&now, &before, sizeof now), 0);
    }
    EXPECT_EQ(vp_move(other, &before), -1); // not the active window
    const Rect to = R(30, 12, 45, 16);
    ASSERT_EQ(vp_move(w, &to), 0);
    pump();
    flush();
    const std::string moved_text = headless_text(), moved_attrs = headless_attrs();
    EXPECT_EQ(ch(6, 10), 178); // old place repainted by the background
    // Same picture as windows created at their final places.
    reopen();
    // Same order as before, so the window at its new place is again the active one on top.
    make(R(50, 10, 70, 20), BORDER | VP_OPEN, nullptr, nullptr);
    make(to, BORDER | SHADOW | VP_OPEN, "Mv", "inhalt");
    pump();
    flush();
    EXPECT_EQ(headless_text(), moved_text);
    EXPECT_EQ(headless_attrs(), moved_attrs);
}

TEST_F(WindowTest, ExplodingOpenOnlyWhenTheDeskRecordAllowsIt) {
    // Flushed first so that the count holds just the flushes of the opening window.
    flush();
    const int shows0 = headless_shows();
    make(R(10, 3, 60, 18), BORDER | EXPLODE | VP_OPEN, nullptr, nullptr);
    pump();
    const int exploded = headless_shows() - shows0;
    EXPECT_GE(exploded, 8); // one flush per step: 51 columns grow 3 a side from the centre
    reopen();
    ui_mgr().desk.limited = 1;
    flush();
    const int shows1 = headless_shows();
    make(R(10, 3, 60, 18), BORDER | EXPLODE | VP_OPEN, nullptr, nullptr);
    pump();
    EXPECT_LE(headless_shows() - shows1, 1);
    flush();
    const std::string plain = headless_text();
    reopen();
    make(R(10, 3, 60, 18), BORDER | EXPLODE | VP_OPEN, nullptr, nullptr);
    pump();
    flush();
    EXPECT_EQ(headless_text(), plain); // the last step is the whole window
}

TEST_F(WindowTest, HoldDefersTheFlushToTheIdlePath) {
    const int w = make(R(10, 3, 30, 8), VP_OPEN, nullptr, nullptr);
    pump();
    flush();
    const int shows = headless_shows();
    ui_hold();
    // Holds nest: two holds need two releases. Neither the refresh under hold nor the releases
    // flush; the pending write comes out once, at the next pump.
    ui_hold();
    vp_write(w, Point{0, 0}, "held", 1);
    ui_refresh();
    EXPECT_EQ(headless_shows(), shows);
    ui_release();
    ui_release();
    ui_release(); // never below zero
    EXPECT_EQ(ui_held(), 0);
    EXPECT_EQ(headless_shows(), shows);
    pump(); // the idle path brings the screen up to date
    EXPECT_EQ(headless_shows(), shows + 1);
    EXPECT_EQ(span(4, 10, 4), "held");
    ui_refresh();
    EXPECT_EQ(headless_shows(), shows + 2);
}

TEST_F(WindowTest, CursorStaysInsideTheTextArea) {
    const int w = make(R(10, 3, 30, 8), BORDER | VP_OPEN, nullptr, nullptr);
    pump();
    // The position is relative to the text area: screen row 3 + 1 + 2 = 6, column 10 + 3 = 13. The
    // area is 21 by 6 cells, so column 21 and row 6 below are one past the end.
    EXPECT_EQ(vp_cursor(w, Point{3, 2}), 0);
    flush();
    EXPECT_EQ(headless_cursor_row(), 4 + 2);
    EXPECT_EQ(headless_cursor_col(), 13);
    EXPECT_EQ(vp_cursor(w, Point{21, 0}), -1);
    EXPECT_EQ(vp_cursor(w, Point{0, 6}), -1);
    EXPECT_EQ(vp_cursor(vp_background(), Point{0, 0}), -1);
}

TEST_F(WindowTest, PageShowsItsPartClippedToPageAndClient) {
    Page p{};
    p.rows = 3;
    p.cols = 10;
    ASSERT_EQ(page_alloc(&p), 0);
    EXPECT_EQ(p.tag, PAGE_TAG);
    // Cells hold 'a' + row * 10 + column, so a part taken from the wrong place would show: row 1,
    // column 6 is 'a' + 16 = 'q'.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c)
            p.row[r][c] = static_cast<uint16_t>(0x1E00 | ('a' + r * 10 + c));
    const int w = make(R(10, 3, 14, 8), VP_OPEN, nullptr, nullptr);
    pump();
    // The target rectangle reaches past both the client area and the page. Client columns 1 to 4
    // show page columns 6 to 9, and client rows 1 and 2 show page rows 1 and 2.
    const Rect r{1, 1, 20, 20};
    ASSERT_EQ(page_show(w, &p, Point{6, 1}, &r), 0);
    flush();
    EXPECT_EQ(span(5, 10, 5), " qrst"); // page row 1 from col 6, cut at the client edge
    EXPECT_EQ(ch(6, 11), 'a' + 26);
    EXPECT_EQ(ch(7, 11), ' '); // past the page's last row
    EXPECT_EQ(at(5, 11), 0x1E);
    EXPECT_EQ(page_free(&p), 0);
    EXPECT_EQ(page_free(&p), -1);
    EXPECT_EQ(page_show(w, &p, Point{0, 0}, &r), -1);
    Page bad{};
    bad.rows = 0;
    bad.cols = 5;
    EXPECT_EQ(page_alloc(&bad), -1);
}

TEST_F(WindowTest, ClockText) {
    // Five characters and the terminating zero. In 12-hour form hour 0 becomes 12 and 13 becomes
    // 1, padded with a blank to keep the width.
    char t[6];
    const struct {
        int h, m, h24;
        const char* want;
    } cases[] = {{9, 3, 1, "09:03"}, {23, 59, 1, "23:59"}, {0, 0, 1, "00:00"}, {13, 5, 0, " 1:05"},
                 {0, 7, 0, "12:07"}, {12, 30, 0, "12:30"}, {11, 0, 0, "11:00"}};
    for (const auto& c : cases) {
        ui_clock_format(c.h, c.m, c.h24, t);
        EXPECT_STREQ(t, c.want);
    }
    ui_look().clock_on = 1;
    // The clock's five characters come off the 80 columns of the menu bar.
    EXPECT_EQ(ui_menu_width(), 75);
    EXPECT_EQ(ui_clock_tick(), 1);
    flush();
    const std::string row = headless_row(0);
    EXPECT_TRUE(std::regex_search(row, std::regex("[0-9]{2}:[0-9]{2}$"))) << row;
    EXPECT_EQ(at(0, 77), 0x30);
}

TEST_F(WindowTest, DestroyFreesControlsAndRepaintsWhatItCovered) {
    flush();
    const std::string empty = headless_text();
    const int w = make(R(10, 3, 30, 8), BORDER | SHADOW | VP_OPEN, "T", "x");
    test_add(w, CTL_PUSH, 3000, 1, 1, "OK");
    test_add(w, CTL_CHECK, 5000, 1, 2, "Box");
    pump();
    ASSERT_EQ(vp_destroy(w), 0);
    // The counter started at 0 in open_ui, so 2 stands for one CTL_MSG_DESTROY for each of the two
    // controls.
    EXPECT_EQ(g_ctl_destroyed, 2);
    EXPECT_EQ(vp_destroy(w), -1);
    EXPECT_EQ(vp_show(w, SHOW_KEEP), -1);
    pump();
    flush();
    EXPECT_EQ(headless_text(), empty);
}

TEST_F(WindowTest, WindowScrollBarsFollowTheSize) {
    const int w = make(R(10, 3, 30, 8), BORDER | VSCROLL | HSCROLL | VP_OPEN, nullptr, nullptr);
    ASSERT_GE(w, 0);
    Control* v = ctl_find(w, SB_VERTICAL_ID);
    Control* h = ctl_find(w, SB_HORIZONTAL_ID);
    ASSERT_TRUE(v && h);
    // Six rows and 21 columns, less the two arrow cells of each bar.
    EXPECT_EQ(static_cast<SbData*>(v->data)->length, 6 - 2);
    EXPECT_EQ(static_cast<SbData*>(h->data)->length, 21 - 2);
    pump();
    flush();
    EXPECT_EQ(ch(4, 31), 30);  // up arrow on the right frame line
    EXPECT_EQ(ch(9, 31), 31);  // down arrow
    EXPECT_EQ(ch(10, 10), 17); // left arrow on the bottom frame line
    const Rect to = R(10, 3, 40, 12);
    ASSERT_EQ(vp_move(w, &to), 0);
    pump();
    // v and h were looked up before the move, so resizing must keep the same controls and update
    // their SbData.
    EXPECT_EQ(static_cast<SbData*>(v->data)->length, 10 - 2);
    EXPECT_EQ(static_cast<SbData*>(h->data)->length, 31 - 2);
}

TEST_F(WindowTest, BackgroundWindowsStayBelowOrdinaryOnes) {
    // A status line: background + open, above the desktop background, below every window.
    const Rect line = R(0, 23, 79, 23);
    const int status = vp_create(&line, VP_BACKGROUND | VP_OPEN, nullptr, nullptr, record_proc);
    const int w = make(R(10, 20, 30, 23), VP_OPEN, nullptr, nullptr);
    pump();
    EXPECT_EQ(stack(), (std::vector<int>{vp_background(), status, w}));
    EXPECT_EQ(vp_active(), w);
    // Desktop row 23 is screen row 24. w covers columns 10 to 30 of it, so just the first ten
    // characters written to the lower window show.
    vp_write(status, Point{0, 0}, "Moment bitte...", 0);
    flush();
    EXPECT_EQ(span(24, 0, 10), "Moment bit");
    EXPECT_EQ(ch(24, 15), ' '); // under w
    EXPECT_EQ(vp_activate(status), 0);
    EXPECT_EQ(vp_active(), w); // never becomes the active one
}

} // namespace
