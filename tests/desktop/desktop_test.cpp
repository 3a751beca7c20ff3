// The desktop operations on the in-memory console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/console_headless.h"
#include "ui/desktop.h"

namespace {

// The fixture runs desktop() by category and option code against the headless console. open()
// installs a console and opens the desktop on it, and the static helpers each wrap one call.
// Drawing lands in the desktop's own buffer, read back with cell(), and reaches the console, read
// with headless_cell or headless_row, at a flush. Input and passing time are scripted with the
// headless_ functions and taken out with key() and mouse(). The open desktop is shared state
// outside the fixture, so each test must leave it closed for the next.
struct Desk : ::testing::Test {
    DeskRecord rec{};
    void open(int lines = 25, int console_lines = 25, bool colour = true, int buttons = 3) {
        headless_install(console_lines, colour, buttons);
        // An earlier open wrote its results into the record, so tests that reopen in a loop need
        // it cleared before the requests are set.
        rec = DeskRecord{};
        rec.desk_lines = lines;
        rec.mouse = 1;
        rec.dclick_time = 500;
        // A failed ASSERT only leaves open(), not the test that called it.
        ASSERT_EQ(desktop(DESK, DESK_OPEN, &rec), 1);
    }
    // Tests that have already closed the desktop can pass through here too, because closing it a
    // second time does nothing and returns 1.
    void TearDown() override { desktop(DESK, DESK_CLOSE, nullptr); }

    // A rectangle of a single cell; all other fields stay zero, so callers set just what their
    // operation needs on top.
    static ScrArgs at(int row, int col) {
        ScrArgs a{};
        a.scr_row1 = a.scr_row2 = row;
        a.scr_col1 = a.scr_col2 = col;
        return a;
    }
    // The attribute belongs in the high byte of attr. The const_cast is there because scr_data is
    // a pointer to non-const data and is shared with operations that write through it.
    static int write(int row, int col, const char* s, int attr = 0x0700) {
        ScrArgs a = at(row, col);
        a.scr_data = const_cast<char*>(s);
        a.cell = attr;
        return desktop(SCR, SCR_WRITE_STR, &a);
    }
    // Both corners are part of the rectangle: fill(2, 2, 3, 4, c) covers two rows of three cells.
    static void fill(int r1, int c1, int r2, int c2, int cell) {
        ScrArgs a{};
        a.scr_row1 = r1, a.scr_col1 = c1, a.scr_row2 = r2, a.scr_col2 = c2, a.cell = cell;
        ASSERT_EQ(desktop(SCR, SCR_FILL, &a), 1);
    }
    static void flush() { desktop(SCR, SCR_FLUSH, nullptr); }
    // Reads the desktop's buffer rather than the console, so it sees writes that have not been
    // flushed yet.
    static uint16_t cell(int row, int col) {
        uint16_t c = 0;
        ScrArgs a = at(row, col);
        a.scr_data = &c;
        a.scr_times = 1;
        desktop(SCR, SCR_READ, &a);
        return c;
    }
    // k[1] asks for a waiting read and k[0] receives the key, or -1 when there is none, so the
    // call's own result can be dropped here.
    static int key(bool wait = false) {
        int k[2] = {0, wait ? 1 : 0};
        desktop(KB, KB_READ, k);
        return k[0];
    }
    // The kind field goes in as the wait flag and comes back as the kind of event. A read without
    // an event is turned into kind -1 so that a test can tell it from every real event; the raw
    // result is available through the optional pointer.
    static MouseRecord mouse(bool wait = false, int* result = nullptr) {
        MouseRecord m{};
        m.kind = wait ? 1 : 0;
        int r = desktop(MOU, MOU_READ, &m);
        if (result) *result = r;
        if (r == 0) m.kind = -1;
        return m;
    }
};

TEST_F(Desk, OpenGivesBlankScreenAndRecord) {
    open();
    EXPECT_EQ(rec.desk_lines, 25);
    EXPECT_EQ(rec.desk_columns, 80);
    EXPECT_EQ(rec.colour, 1);
    EXPECT_EQ(rec.animation, 1);
    // The request was 1; the record comes back with the three buttons the console was installed
    // with.
    EXPECT_EQ(rec.mouse, 3);
    EXPECT_EQ(rec.cursor_kind, 1);
    EXPECT_EQ(headless_cell(0, 0), 0x0720);
    EXPECT_EQ(headless_cell(24, 79), 0x0720);
    EXPECT_EQ(headless_cursor_row(), 0);
    DeskRecord q{};
    EXPECT_EQ(desktop(DESK, DESK_QUERY, &q), 1);
    EXPECT_EQ(q.desk_lines, 25);
    EXPECT_EQ(q.dclick_time, 500);
}

// Requests for 0 or 25 lines give 25. Requests for 43 or 50 both give the largest of 25, 43 and 50
// that the console can hold, so 43 on 60 lines becomes 50, while 50 on 30 lines falls back to 25.
TEST_F(Desk, LineCountFollowsTheConsole) {
    struct Case {
        int request, console, expect;
    } cases[] = {{0, 60, 25},  {25, 60, 25}, {43, 60, 50}, {50, 60, 50},
                 {43, 45, 43}, {50, 45, 43}, {50, 30, 25}, {43, 25, 25}};
    for (const Case& c : cases) {
        open(c.request, c.console);
        EXPECT_EQ(rec.desk_lines, c.expect) << c.request << " on " << c.console;
        desktop(DESK, DESK_CLOSE, nullptr);
    }
}

// The open still asks for a mouse, but with no buttons on the console the record reports 0 and
// mouse calls return 0.
TEST_F(Desk, MonochromeConsoleAndNoMouse) {
    open(25, 25, false, 0);
    EXPECT_EQ(rec.colour, 0);
    EXPECT_EQ(rec.mouse, 0);
    MouseRecord m{};
    EXPECT_EQ(desktop(MOU, MOU_READ, &m), 0);
    EXPECT_EQ(desktop(MOU, MOU_SHOW, nullptr), 0);
}

TEST_F(Desk, ConsoleChangesOnlyAtFlush) {
    open();
    write(2, 3, "Hallo", 0x1F00);
    EXPECT_EQ(headless_cell(2, 3), 0x0720);
    // The counter is taken after the write and before the flush, so the difference is just the
    // five changed cells, even though the counter's name speaks of bytes.
    long before = headless_bytes_flushed();
    flush();
    EXPECT_EQ(headless_cell(2, 3), 0x1F00 | 'H');
    EXPECT_EQ(headless_row(2), "   Hallo");
    EXPECT_EQ(headless_bytes_flushed() - before, 5);
}

TEST_F(Desk, FlushWithNothingChangedOnlyPlacesTheCursor) {
    open();
    // Clears anything still pending from the open, so the counter covers only what follows.
    flush();
    long before = headless_bytes_flushed();
    ScrArgs a = at(7, 9);
    EXPECT_EQ(desktop(SCR, SCR_CURSOR, &a), 1);
    flush();
    EXPECT_EQ(headless_bytes_flushed(), before);
    EXPECT_EQ(headless_cursor_row(), 7);
    EXPECT_EQ(headless_cursor_col(), 9);
}

// One range is kept for the whole buffer, not one per row. The changes sit at offsets 90 and 245,
// so 156 cells go out, including the unchanged ones between them.
TEST_F(Desk, DirtyRangeSpansLowestToHighestChange) {
    open();
    flush();
    long before = headless_bytes_flushed();
    write(1, 10, "a");
    write(3, 5, "b");
    flush();
    EXPECT_EQ(headless_bytes_flushed() - before, (3 * 80 + 5) - (1 * 80 + 10) + 1);
}

// Columns 76 to 79 take "abcd"; the rest is cut off instead of running on into row 5. Cell writes
// behave differently and do run on.
TEST_F(Desk, StringStopsAtRowEnd) {
    open();
    write(4, 76, "abcdefgh");
    flush();
    EXPECT_EQ(headless_row(4), std::string(76, ' ') + "abcd");
    EXPECT_EQ(headless_row(5), "");
}

TEST_F(Desk, StringCharactersAreOredWithAttribute) {
    open();
    // The cast is needed because 0x84 does not fit a signed char, and a braced initialiser refuses
    // the narrowing.
    const char s[] = {static_cast<char>(0x84), 0}; // ä
    write(0, 0, s, 0x4E00 | 0x00FF);               // low byte of the cell is not used
    EXPECT_EQ(cell(0, 0), 0x4E84);
}

TEST_F(Desk, CellReadAndWriteStopAtBufferEnd) {
    open();
    std::vector<uint16_t> src(200, 0x1741);
    // Row 24 from column 70 leaves ten cells before the end of a 25-line buffer, far fewer than
    // the 200 requested.
    ScrArgs a = at(24, 70);
    a.scr_data = src.data();
    a.scr_times = 200;
    EXPECT_EQ(desktop(SCR, SCR_WRITE_CELLS, &a), 1);
    // Prefilled with a value the source does not contain, so a cell copied beyond the tenth would
    // show.
    std::vector<uint16_t> dst(200, 0xFFFF);
    a.scr_data = dst.data();
    EXPECT_EQ(desktop(SCR, SCR_READ, &a), 11);
    EXPECT_EQ(dst[9], 0x1741);
    EXPECT_EQ(dst[10], 0xFFFF); // nothing past the buffer end
    // Runs on into the next rows.
    a = at(0, 78);
    a.scr_data = src.data();
    // Four cells from column 78 fill 78 and 79 of row 0, then 0 and 1 of row 1, which leaves (1,
    // 2) blank.
    a.scr_times = 4;
    desktop(SCR, SCR_WRITE_CELLS, &a);
    EXPECT_EQ(cell(1, 1), 0x1741);
    EXPECT_EQ(cell(1, 2), 0x0720);
}

// The block is three by three cells. Moving it up by one drops "abc" and opens the bottom row;
// moving it left drops the first column and opens the last.
TEST_F(Desk, ScrollEachDirectionFillsTheUncoveredSide) {
    struct Case {
        int selector;
        const char* expect[3];
    } cases[] = {
        {SCROLL_UP, {"def", "ghi", "..."}},
        {SCROLL_DOWN, {"...", "abc", "def"}},
        {SCROLL_LEFT, {"bc.", "ef.", "hi."}},
        {SCROLL_RIGHT, {".ab", ".de", ".gh"}},
    };
    for (const Case& c : cases) {
        open();
        write(5, 10, "abc");
        write(6, 10, "def");
        write(7, 10, "ghi");
        ScrArgs a{};
        a.scr_row1 = 5, a.scr_col1 = 10, a.scr_row2 = 7, a.scr_col2 = 12;
        // The fill is a visible dot because headless_row leaves out trailing blanks; a blank fill
        // would shorten the rows and hide the uncovered side.
        a.selector = c.selector, a.scr_times = 1, a.cell = 0x0700 | '.';
        EXPECT_EQ(desktop(SCR, SCR_SCROLL, &a), 1);
        flush();
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(headless_row(5 + r).substr(10), c.expect[r]) << c.selector << " row " << r;
        // The rows just above and below the rectangle must stay untouched.
        EXPECT_EQ(headless_row(4), "");
        EXPECT_EQ(headless_row(8), "");
        desktop(DESK, DESK_CLOSE, nullptr);
    }
}

// A count above the height must not reach for source rows outside the rectangle; the whole
// rectangle simply becomes fill.
TEST_F(Desk, ScrollMoreTimesThanRowsLeavesOnlyFill) {
    open();
    write(0, 0, "x");
    write(1, 0, "y");
    ScrArgs a{};
    a.scr_row1 = 0, a.scr_col1 = 0, a.scr_row2 = 1, a.scr_col2 = 0;
    a.selector = SCROLL_UP, a.scr_times = 5, a.cell = 0x0700 | '-';
    desktop(SCR, SCR_SCROLL, &a);
    EXPECT_EQ(cell(0, 0), 0x0700 | '-');
    EXPECT_EQ(cell(1, 0), 0x0700 | '-');
    // The second round uses a count equal to the height, the smallest one that leaves no old row.
    a.scr_times = 2;
    write(0, 0, "x");
    write(1, 0, "y");
    a.selector = SCROLL_DOWN;
    desktop(SCR, SCR_SCROLL, &a);
    EXPECT_EQ(cell(1, 0), 0x0700 | '-');
}

TEST_F(Desk, FillRectangle) {
    open();
    fill(2, 2, 3, 4, 0x3041);
    flush();
    EXPECT_EQ(headless_row(2), "  AAA");
    EXPECT_EQ(headless_row(3), "  AAA");
    EXPECT_EQ(headless_cell(3, 4), 0x3041);
    EXPECT_EQ(headless_cell(3, 5), 0x0720);
    // Two hex digits stand for each cell's attribute, so this covers the first two cells of row 0,
    // outside the filled area.
    EXPECT_EQ(headless_attrs().substr(0, 4), "0707");
}

// Kinds run 1 after open, 3 for block, 2 for hidden. Asking for the previous shape swaps the
// current and the remembered one: 2 with 3 remembered becomes 3 with 2 remembered.
TEST_F(Desk, CursorShapesAndPrevious) {
    open();
    ScrArgs a{};
    a.selector = CURSOR_BLOCK;
    EXPECT_EQ(desktop(SCR, SCR_CURSOR, &a), 1);
    DeskRecord q{};
    desktop(DESK, DESK_QUERY, &q);
    EXPECT_EQ(q.cursor_kind, 3);
    EXPECT_EQ(q.prev_cursor_kind, 1);
    a.selector = CURSOR_HIDDEN;
    desktop(SCR, SCR_CURSOR, &a);
    a.selector = CURSOR_PREVIOUS;
    desktop(SCR, SCR_CURSOR, &a);
    desktop(DESK, DESK_QUERY, &q);
    EXPECT_EQ(q.cursor_kind, 3);
    EXPECT_EQ(q.prev_cursor_kind, 2);
    EXPECT_EQ(headless_cursor_shape(), 3);
}

TEST_F(Desk, CursorOutsideScreenIsIgnored) {
    open();
    // Row 25 and column 80 are each one past the last valid position. A refused move must leave
    // the old cursor position in place.
    ScrArgs a = at(25, 0);
    EXPECT_EQ(desktop(SCR, SCR_CURSOR, &a), 0);
    a = at(0, 80);
    EXPECT_EQ(desktop(SCR, SCR_CURSOR, &a), 0);
    a = at(-1, 0);
    EXPECT_EQ(desktop(SCR, SCR_CURSOR, &a), 0);
    flush();
    EXPECT_EQ(headless_cursor_row(), 0);
}

TEST_F(Desk, KeysInOrderAndNoneWhenEmpty) {
    open();
    headless_key(KEY_F1);
    headless_keys("aä\n");
    // One entry per character, not per byte: the umlaut takes two bytes in UTF-8 but arrives as
    // the single code 0x84, and the newline as KEY_ENTER.
    EXPECT_EQ(headless_pending(), 4);
    EXPECT_EQ(key(), KEY_F1);
    EXPECT_EQ(key(), 'a');
    EXPECT_EQ(key(), 0x84);
    EXPECT_EQ(key(), KEY_ENTER);
    int k[2] = {0, 0};
    EXPECT_EQ(desktop(KB, KB_READ, k), 0);
    EXPECT_EQ(k[0], -1);
}

// With nothing left in the script a waiting read gives up and returns 0, so a test cannot hang;
// the clock shows that it did wait.
TEST_F(Desk, WaitingKeyReadOnEmptyScriptEnds) {
    open();
    long t = headless_now();
    int k[2] = {0, 1};
    EXPECT_EQ(desktop(KB, KB_READ, k), 0);
    EXPECT_EQ(k[0], -1);
    EXPECT_GT(headless_now(), t);
}

TEST_F(Desk, WaitingKeyReadLetsScriptedTimePass) {
    open();
    headless_key('a');
    // Queued behind the unread 'a', the pause becomes a step of the script, which a waiting read
    // plays out. With an empty script the same call moves the clock at once, as the mouse tests
    // below rely on.
    headless_advance(300);
    headless_key('b');
    EXPECT_EQ(key(), 'a');
    long t = headless_now();
    EXPECT_EQ(key(), -1); // the 300 ms have not passed yet
    EXPECT_EQ(key(true), 'b');
    EXPECT_EQ(headless_now(), t + 300);
}

TEST_F(Desk, KeyFlushDiscardsKeysOnly) {
    open();
    headless_keys("abc");
    headless_mouse(1, 1, 0);
    desktop(KB, KB_FLUSH, nullptr);
    // Of three keys and one mouse event only the mouse event is left.
    EXPECT_EQ(headless_pending(), 1);
    EXPECT_EQ(key(), -1);
    desktop(MOU, MOU_FLUSH, nullptr);
    EXPECT_EQ(headless_pending(), 0);
}

TEST_F(Desk, WaitCategorySleepsAndReturnsEarlyOnInput) {
    open();
    long t = headless_now();
    int ms[1] = {50};
    EXPECT_EQ(desktop(WAIT, 0, ms), 1);
    EXPECT_EQ(headless_now(), t + 50);
    headless_key('x');
    desktop(WAIT, 0, ms);
    EXPECT_EQ(headless_now(), t + 50); // input was there: no time passes
    EXPECT_EQ(desktop(WAIT, 1, ms), 0);
}

TEST_F(Desk, MouseEventButtonsAndPosition) {
    open();
    // The button argument is a bit mask; 1 and 4 come out as button1 and button3.
    headless_mouse(3, 7, 1 | 4);
    MouseRecord m = mouse();
    EXPECT_EQ(m.row, 3);
    EXPECT_EQ(m.col, 7);
    EXPECT_EQ(m.button1, 1);
    EXPECT_EQ(m.button2, 0);
    EXPECT_EQ(m.button3, 1);
    EXPECT_EQ(m.kind, MOUSE_ORDINARY);
    // A query repeats the state of the last event read without needing a new one.
    MouseRecord q{};
    desktop(MOU, MOU_QUERY, &q);
    EXPECT_EQ(q.row, 3);
    EXPECT_EQ(q.button1, 1);
    EXPECT_EQ(q.button3, 1);
}

// The presses are 200 ms apart, well within the limit of 500. The second uses up the first to make
// the double click, so the third has no partner and starts a new count.
TEST_F(Desk, DoubleClickThenThirdPressIsOrdinary) {
    open();
    const int kinds[] = {MOUSE_ORDINARY, MOUSE_DOUBLE, MOUSE_ORDINARY};
    for (int kind : kinds) {
        headless_mouse(1, 1, 1);
        EXPECT_EQ(mouse().kind, kind);
        headless_advance(100);
        headless_mouse(1, 1, 0);
        EXPECT_EQ(mouse().kind, MOUSE_ORDINARY);
        headless_advance(100);
    }
}

TEST_F(Desk, PressesFartherApartThanDoubleClickTimeAreOrdinary) {
    open();
    headless_mouse(1, 1, 1);
    mouse();
    headless_mouse(1, 1, 0);
    mouse();
    // One millisecond over the limit. This late press is ordinary but serves as the first of the
    // next pair, which the press 500 ms later completes.
    headless_advance(501);
    headless_mouse(1, 1, 1);
    EXPECT_EQ(mouse().kind, MOUSE_ORDINARY);
    headless_mouse(1, 1, 0);
    mouse();
    headless_advance(500);
    headless_mouse(1, 1, 1);
    EXPECT_EQ(mouse().kind, MOUSE_DOUBLE); // the limit itself still counts
}

TEST_F(Desk, DraggingIsNotADoubleClick) {
    open();
    headless_mouse(1, 1, 1);
    EXPECT_EQ(mouse().kind, MOUSE_ORDINARY);
    headless_advance(50);
    // The button was never released, so this is a movement and not a second press, however little
    // time has passed.
    headless_mouse(1, 2, 1);
    MouseRecord m = mouse();
    EXPECT_EQ(m.kind, MOUSE_ORDINARY);
    EXPECT_EQ(m.col, 2);
}

TEST_F(Desk, OtherButtonBetweenBreaksDoubleClick) {
    open();
    headless_mouse(1, 1, 1);
    mouse();
    headless_mouse(1, 1, 0);
    mouse();
    // No time passes and the position stays the same, so only the other button can be what breaks
    // the pair.
    headless_mouse(1, 1, 2);
    EXPECT_EQ(mouse().kind, MOUSE_ORDINARY);
    headless_mouse(1, 1, 0);
    mouse();
    headless_mouse(1, 1, 1);
    EXPECT_EQ(mouse().kind, MOUSE_ORDINARY);
}

TEST_F(Desk, HeldButtonRepeatsEveryQuarterOfDoubleClickTime) {
    open();
    headless_mouse(4, 5, 1);
    mouse();
    long t0 = headless_now();
    // The interval is 500 / 4 = 125 ms, so nothing is due after 124 and the first repeat comes
    // with the next millisecond.
    headless_advance(124);
    EXPECT_EQ(mouse().kind, -1); // not yet due
    headless_advance(1);
    MouseRecord m = mouse();
    EXPECT_EQ(m.kind, MOUSE_REPEAT);
    EXPECT_EQ(m.row, 4);
    EXPECT_EQ(m.button1, 1);
    // Waiting reads give one repeat per interval (polled every 10 ms).
    long last = t0 + 125;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mouse(true).kind, MOUSE_REPEAT);
        long dt = headless_now() - last;
        EXPECT_GE(dt, 125);
        EXPECT_LT(dt, 125 + 10);
        // Each interval is measured from the repeat actually seen, so the polling delay of up to 9
        // ms does not add up over the rounds.
        last = headless_now();
    }
    headless_mouse(4, 5, 0);
    EXPECT_EQ(mouse().kind, MOUSE_ORDINARY);
    // Time for eight repeats passes, but the release has ended them.
    headless_advance(1000);
    EXPECT_EQ(mouse().kind, -1);
}

TEST_F(Desk, WaitingMouseReadOnEmptyScriptEnds) {
    open();
    // Starts at 1 so that the 0 must come from the call.
    int r = 1;
    mouse(true, &r);
    EXPECT_EQ(r, 0);
}

// Keys and mouse events share one queue, and a read takes only what stands at its head. An event
// of the other kind there makes the read come back empty, and nothing is skipped.
TEST_F(Desk, KeysAndMouseKeepScriptOrder) {
    open();
    headless_keys("a");
    headless_mouse(2, 2, 1);
    headless_keys("b");
    EXPECT_EQ(mouse().kind, -1); // the key comes first
    EXPECT_EQ(key(), 'a');
    EXPECT_EQ(key(), -1);
    EXPECT_EQ(mouse().row, 2);
    EXPECT_EQ(key(), 'b');
}

TEST_F(Desk, PointerStateReachesConsole) {
    open();
    EXPECT_EQ(headless_pointer_visible(), 1);
    MouseRecord m{};
    m.row = 10, m.col = 20;
    EXPECT_EQ(desktop(MOU, MOU_SET_POS, &m), 1);
    EXPECT_EQ(headless_pointer_row(), 10);
    // One past the last row is refused, and the query at the end still finds row 10. The shape
    // call succeeds with this row left in the record, so it does not depend on the position.
    m.row = 25;
    EXPECT_EQ(desktop(MOU, MOU_SET_POS, &m), 0);
    uint32_t mask = 0x12345678;
    m.shape = &mask;
    EXPECT_EQ(desktop(MOU, MOU_SHAPE, &m), 1);
    EXPECT_EQ(headless_pointer_mask(), 0x12345678u);
    desktop(MOU, MOU_HIDE, nullptr);
    EXPECT_EQ(headless_pointer_visible(), 0);
    MouseRecord q{};
    desktop(MOU, MOU_QUERY, &q);
    EXPECT_EQ(q.row, 10);
    EXPECT_EQ(q.col, 20);
}

TEST_F(Desk, CloseClearsScreenAndAllowsReopen) {
    open();
    write(0, 0, "x");
    flush();
    desktop(DESK, DESK_CLOSE, nullptr);
    // The closed screen holds character 0 with attribute 07, unlike the blanks 0x20 that open
    // writes.
    EXPECT_EQ(headless_cell(0, 0), 0x0700);
    DeskRecord q{};
    desktop(DESK, DESK_QUERY, &q);
    EXPECT_EQ(q.desk_lines, 0);
    EXPECT_EQ(desktop(DESK, DESK_CLOSE, nullptr), 1); // nothing if not open
    open();
    EXPECT_EQ(headless_cell(0, 0), 0x0720);
}

// The code is 0x1000 plus the key's PC scan code, such as 0x18 for O, the same for both cases.
// Digits are no letters and give -1.
TEST(AltLetter, ScanCodesOfUsLayout) {
    EXPECT_EQ(key_alt_letter('o'), 0x1018);
    EXPECT_EQ(key_alt_letter('O'), 0x1018);
    EXPECT_EQ(key_alt_letter('z'), 0x102C);
    EXPECT_EQ(key_alt_letter('q'), 0x1010);
    EXPECT_EQ(key_alt_letter('a'), 0x101E);
    EXPECT_EQ(key_alt_letter('x'), 0x102D);
    EXPECT_EQ(key_alt_letter('m'), 0x1032);
    EXPECT_EQ(key_alt_letter('1'), -1);
}

// Programming errors end the program with the failed condition's text.
using DeskDeath = Desk;

TEST_F(DeskDeath, AssertionsNameTheCondition) {
    struct Case {
        int cat, opt;
        ScrArgs args;
        // Used as a regular expression on the error output, which is why the parentheses and the
        // star in the table are escaped.
        const char* text;
    } cases[] = {
        {5, 0, {}, "cat >= CAT_BEGIN && cat <= CAT_END"},
        {SCR, 7, {}, "opt >= SCR_BEGIN && opt <= SCR_END"},
        {SCR, SCR_FILL, {nullptr, 0, 0, 25, 0, 0, 1, 0}, "args->scr_row2 < desk.desk_lines"},
        {SCR, SCR_WRITE_STR, {nullptr, 0, 0, 0, 0, 0, 1, 0}, "args->scr_data != \\(uchar_t\\*\\)0"},
        {SCR, SCR_SCROLL, {nullptr, 0, 0, 1, 1, 0, 0, 0}, "args->scr_times > 0"},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process, so the desktop opened there and the exit leave
        // the test process untouched.
        EXPECT_EXIT(
            {
                open();
                ScrArgs a = c.args;
                desktop(c.cat, c.opt, &a);
            },
            ::testing::ExitedWithCode(1), std::string("desktop: .*") + c.text);
    }
}

TEST(DeskClosed, ScreenOperationsNeedAnOpenDesktop) {
    EXPECT_EXIT(desktop(SCR, SCR_FLUSH, nullptr), ::testing::ExitedWithCode(1),
                "desktop: .*desk.desk_lines != 0");
}

TEST(DeskClosed, OpenRejectsOddLineCounts) {
    // The console is installed by hand because this test does not use the fixture's open().
    headless_install();
    DeskRecord r{};
    // Not one of the accepted heights; the expected text is just the start of the failed
    // condition.
    r.desk_lines = 30;
    EXPECT_EXIT(desktop(DESK, DESK_OPEN, &r), ::testing::ExitedWithCode(1),
                "desktop: .*args->desk_lines == 0");
}

} // namespace
