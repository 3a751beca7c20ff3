// The menu bar on the headless console, driven through real key and mouse input.
#include "menu_fixture.h"

#include <regex>

namespace {

using HL = std::vector<std::pair<int, int>>;
using Cmds = std::vector<std::vector<int>>;

const int ALT_N = key_alt_letter('n');
const int ALT_D = key_alt_letter('d');
const int ALT_E = key_alt_letter('e');
const int ALT_X = key_alt_letter('x');

class MenuBar : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        build_program_bar();
        g_seen.clear();
    }
};

// The cell attribute byte the console shows at a screen point.
int attr_at(int row, int col) {
    return headless_cell(row, col) >> 8;
}

std::string row_text(int row) {
    return headless_row(row);
}

TEST_F(MenuBar, BarTextsAndTheirRectangles) {
    EXPECT_EQ(row_text(0),
              "   Datei  Neu  Bearbeiten  Definieren  Auswerten  Extra  Fenster  Hilfe");
    const int col1[8] = {2, 9, 14, 26, 38, 49, 56, 65};
    const int col2[8] = {8, 13, 25, 37, 48, 55, 64, 71};
    for (int s = 0; s < 8; ++s) {
        Rect bar{}, drop{};
        ASSERT_EQ(menu_bar_rects(s, &bar, &drop), 0);
        EXPECT_EQ(bar.col1, col1[s]) << s;
        EXPECT_EQ(bar.col2, col2[s]) << s;
        EXPECT_EQ(bar.row1, 0);
        EXPECT_EQ(drop.row1, 1);
    }
    EXPECT_EQ(menu_bar_rects(8, nullptr, nullptr), -1);
    // Colours: items 0x30, hot characters 0x3F, the disabled "Fenster" 0x38 without hot colour.
    EXPECT_EQ(attr_at(0, 2), 0x30);
    EXPECT_EQ(attr_at(0, 3), 0x3F); // D of Datei
    EXPECT_EQ(attr_at(0, 4), 0x30);
    EXPECT_EQ(attr_at(0, 28), 0x3F); // e of Definieren (hot position 1)
    EXPECT_EQ(attr_at(0, 27), 0x30);
    EXPECT_EQ(attr_at(0, 57), 0x38); // F of Fenster
    EXPECT_EQ(attr_at(0, 56), 0x30);
}

TEST_F(MenuBar, F10ThenEscLeavesTheScreenAsBefore) {
    const std::string before = screen();
    key(KEY_F10);
    key(KEY_ESC);
    pump();
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(highlights(), (HL{{1000, -1}, {-1, -1}}));
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(ui_captured(), 0);
    EXPECT_EQ(menu_is_open(), 0);
    // While open, the first bar item was drawn highlighted.
    ASSERT_EQ(g_shots.size(), 2u);
    EXPECT_NE(g_shots[0], before);
}

TEST_F(MenuBar, BarModeHighlightsMovePastTheDisabledFensterAndWrap) {
    const std::string before = screen();
    key(KEY_F10);
    for (int i = 0; i < 7; ++i)
        key(KEY_RIGHT);
    key(KEY_LEFT);
    key(KEY_LEFT);
    key(KEY_ESC);
    pump();
    EXPECT_EQ(highlights(), (HL{{1000, -1},
                                {1004, -1},
                                {1014, -1},
                                {1024, -1},
                                {1032, -1},
                                {1047, -1},
                                {1058, -1},
                                {1000, -1},
                                {1058, -1},
                                {1047, -1},
                                {-1, -1}}));
    EXPECT_EQ(screen(), before);
}

TEST_F(MenuBar, HighlightedBarItemColours) {
    key(KEY_F10);
    key(KEY_RIGHT);
    key(KEY_ESC);
    pump();
    ASSERT_EQ(g_shots.size(), 3u);
    // The second shot: "Neu" (columns 9..13) highlighted, "Datei" back to normal.
    for (int c = 9; c <= 13; ++c)
        EXPECT_EQ(shot_attr(g_shots[1], 0, c), 0x1F) << c;
    EXPECT_EQ(shot_attr(g_shots[1], 0, 3), 0x3F);
    EXPECT_EQ(shot_attr(g_shots[0], 0, 3), 0x1F);
}

TEST_F(MenuBar, BarHotCharacterOpensItsDropDownAndFensterIsNotReachable) {
    key(KEY_F10);
    key('f'); // "Fenster" is disabled: nothing
    key('e'); // hot character of "Definieren"
    key(KEY_ESC);
    pump();
    EXPECT_EQ(highlights(), (HL{{1000, -1}, {1024, 1025}, {-1, -1}}));
}

TEST_F(MenuBar, AltNThenROpensNeuAndChoosesVerschulen) {
    const std::string before = screen();
    key(ALT_N);
    key('r');
    pump();
    EXPECT_EQ(highlights(), (HL{{1004, 1005}}));
    EXPECT_EQ(commands(), (Cmds{{1004, 1010, 0}}));
    EXPECT_EQ(screen(), before);
    EXPECT_EQ(ui_captured(), 0);
}

TEST_F(MenuBar, HotCharactersInADropDown) {
    struct Case {
        int open;
        int ch;
        int want; // command, 0 = none (the menu stays open)
    } cases[] = {
        {ALT_N, 'R', 1011},  // Roden: the exact character before the other case
        {ALT_N, 'r', 1010},  // Verschulen/Rücken
        {ALT_N, 'd', 1005},  // Düngung, the other case
        {ALT_N, 'n', 1012},  // Ernten (hot position 2)
        {ALT_N, 'o', 1007},  // Bodenuntersuchung (1)
        {ALT_N, 'q', 0},     // no such hot character
        {ALT_E, 'k', 1030},  // Kulturen; Kulturgruppen has none
        {ALT_X, 's', 1050},  // Datensicherung: the s at 5
        {ALT_X, 'w', 1051},  // Datenwiederherstellen
        {ALT_X, 'p', 1400},  // Pflanzenschutz-Aufzeichnung
        {ALT_D, 'b', 1003},  // Beenden
        {ALT_D, 'e', 1001},  // Druckereinrichtung: e at 7
        {KEY_F1, 'n', 1062}, // Info
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ch);
        g_seen.clear();
        const std::string before = screen();
        key(c.open);
        key(c.ch);
        if (!c.want) key(KEY_ESC);
        pump();
        if (c.want) {
            ASSERT_EQ(commands().size(), 1u);
            EXPECT_EQ(commands()[0][1], c.want);
        } else {
            EXPECT_TRUE(commands().empty());
        }
        EXPECT_EQ(screen(), before);
    }
}

TEST_F(MenuBar, UmlautHotCharacterMatchesInEitherCase) {
    // "Düngemittel ..." of "Auswerten" has its hot character ü at position 1.
    key(key_alt_letter('a'));
    key(0x9A); // Ü in code page 850
    pump();
    EXPECT_EQ(commands(), (Cmds{{1032, 1036, 0}}));
}

TEST_F(MenuBar, SeparatorsAreSkippedAndTheCursorWraps) {
    key(ALT_D);
    key(KEY_DOWN); // over the separator 1002
    key(KEY_DOWN); // wraps to 1001
    key(KEY_UP);   // back to 1003
    key(KEY_ESC);
    key(ALT_E);
    key(KEY_DOWN);
    key(KEY_DOWN);
    key(KEY_DOWN);
    key(KEY_UP);
    key(KEY_UP);
    key(KEY_UP); // 1025 -> wraps to 1031
    key(KEY_ENTER);
    pump();
    EXPECT_EQ(highlights(), (HL{{1000, 1001},
                                {1000, 1003},
                                {1000, 1001},
                                {1000, 1003},
                                {-1, -1},
                                {1024, 1025},
                                {1024, 1027},
                                {1024, 1028},
                                {1024, 1030},
                                {1024, 1028},
                                {1024, 1027},
                                {1024, 1025}}));
    EXPECT_EQ(commands(), (Cmds{{1024, 1025, 0}}));
}

TEST_F(MenuBar, DisabledItemIsReachableButNotChosen) {
    ASSERT_EQ(menu_disable(1004, 1006, 1), 0);
    key(ALT_N);
    key(KEY_DOWN);
    key(KEY_ENTER); // nothing
    key('B');       // Behandlungen's hot character: disabled, nothing
    key(KEY_ESC);
    pump();
    EXPECT_EQ(highlights(), (HL{{1004, 1005}, {1004, 1006}, {-1, -1}}));
    EXPECT_TRUE(commands().empty());
    // Enabled again, it is chosen.
    ASSERT_EQ(menu_disable(1004, 1006, 0), 0);
    g_seen.clear();
    key(ALT_N);
    key(KEY_DOWN);
    key(KEY_ENTER);
    pump();
    EXPECT_EQ(commands(), (Cmds{{1004, 1006, 0}}));
}

TEST_F(MenuBar, DropDownColours) {
    ASSERT_EQ(menu_disable(1004, 1007, 1), 0);
    key(ALT_N);
    key(KEY_ESC);
    pump();
    ASSERT_FALSE(g_shots.empty());
    const std::string& shot = g_shots[0];
    EXPECT_EQ(shot_attr(shot, 4, 11), 0x38); // "Bodenuntersuchung ...", disabled
    EXPECT_EQ(shot_attr(shot, 4, 12), 0x38); // no hot colour while disabled
    EXPECT_EQ(shot_attr(shot, 2, 10), 0x1F); // the highlighted first item, whole row
    EXPECT_EQ(shot_attr(shot, 2, 11), 0x1F);
    EXPECT_EQ(shot_attr(shot, 2, 35), 0x1F);
    EXPECT_EQ(shot_attr(shot, 3, 11), 0x3F); // B of Behandlungen, hot
    EXPECT_EQ(shot_attr(shot, 3, 12), 0x30);
    EXPECT_EQ(shot_attr(shot, 1, 9), 0x31); // frame
    EXPECT_EQ(shot_attr(shot, 3, 9), 0x31);
    EXPECT_EQ(shot_attr(shot, 3, 36), 0x31);
    EXPECT_EQ(shot_attr(shot, 0, 10), 0x1F); // the bar item of the open drop-down
}

TEST_F(MenuBar, DropDownLooksAsDrawn) {
    key(ALT_N);
    key(KEY_DOWN);
    key(KEY_ESC);
    pump();
    ASSERT_GE(g_shots.size(), 2u);
    const std::vector<std::string> want = {
        "┌──────────────────────────┐", "│ Düngung ...              │",
        "│ Behandlungen ...         │", "│ Bodenuntersuchung ...    │",
        "│ Veredelung ...           │", "│ Aufschulen/-pflanzen ... │",
        "│ Verschulen/Rücken ...    │", "│ Roden ...                │",
        "│ Ernten ...               │", "│ Sonstige Arbeiten ...    │",
        "└──────────────────────────┘",
    };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(cols(shot_row(g_shots[1], 1 + i), 9, 28), want[static_cast<size_t>(i)]) << i;
}

TEST_F(MenuBar, SeparatorRunsAcrossTheFrame) {
    key(ALT_D);
    key(KEY_ESC);
    pump();
    ASSERT_FALSE(g_shots.empty());
    // Datei's drop-down: columns 2 .. 27 ("Druckereinrichtung ..." is 22 long); row 3 the line.
    std::string line;
    for (int i = 0; i < 26; ++i)
        line += "─";
    EXPECT_EQ(cols(shot_row(g_shots[0], 3), 2, 26), line);
    EXPECT_EQ(shot_attr(g_shots[0], 3, 2), 0x31);
    EXPECT_EQ(cols(shot_row(g_shots[0], 4), 2, 26), "│ Beenden         ALT-F4 │");
}

TEST_F(MenuBar, RightInTheLastDropDownOpensTheFirstAndLeftGoesBack) {
    key(KEY_F1); // hot key of "Hilfe"
    key(KEY_RIGHT);
    key(KEY_LEFT);
    key(KEY_LEFT); // past the disabled "Fenster" to "Extra"
    key(KEY_ESC);
    pump();
    EXPECT_EQ(highlights(), (HL{{1058, 1059}, {1000, 1001}, {1058, 1059}, {1047, 1048}, {-1, -1}}));
}

TEST_F(MenuBar, LastDropDownIsAlignedToTheRightEndOfItsBarText) {
    Rect bar{}, drop{};
    ASSERT_EQ(menu_bar_rects(7, &bar, &drop), 0);
    EXPECT_EQ(drop.col2, bar.col2);
    EXPECT_EQ(drop.col1, 50); // "Inhaltsverzeichnis" is 18 wide: 22 columns with the frame
    EXPECT_EQ(drop.row2, 6);
    const std::string before = screen();
    key(KEY_F1);
    key(KEY_ESC);
    pump();
    ASSERT_FALSE(g_shots.empty());
    const std::string row1 = shot_row(g_shots[0], 1);
    std::string frame = "┌";
    for (int i = 0; i < 20; ++i)
        frame += "─";
    frame += "┐";
    EXPECT_EQ(cols(row1, 50, 22), frame);
    EXPECT_EQ(cols(row1, 49, 1), "▓"); // the desktop left of it
    EXPECT_EQ(cols(row1, 72, 1), "▓");
    // The drop-down of "Extra" ("Pflanzenschutz-Aufzeichnung ..." is 31 wide) does not fit
    // right of its bar text, so it too ends at the right end of its bar text.
    ASSERT_EQ(menu_bar_rects(5, &bar, &drop), 0);
    EXPECT_EQ(drop.col2, bar.col2);
    EXPECT_EQ(drop.col2 - drop.col1 + 1, 35);
    EXPECT_EQ(screen(), before);
}

TEST_F(MenuBar, SavedCellsAreRestoredExactlyForEveryDropDown) {
    const std::string before = screen();
    const int keys[] = {ALT_D, ALT_N, key_alt_letter('b'), ALT_E, key_alt_letter('a'),
                        ALT_X, KEY_F1};
    for (int k : keys) {
        g_shots.clear();
        key(k);
        key(KEY_ESC);
        pump();
        ASSERT_EQ(g_shots.size(), 2u);
        EXPECT_NE(g_shots[0], before); // the drop-down was on the screen
        EXPECT_EQ(screen(), before) << k;
    }
    // Walking through all of them with the cursor keys, too.
    key(ALT_D);
    for (int i = 0; i < 9; ++i)
        key(KEY_RIGHT);
    key(KEY_ESC);
    pump();
    EXPECT_EQ(screen(), before);
}

TEST_F(MenuBar, ShadowKeepsTheCharactersBelowInTheShadowAttribute) {
    const std::string before = screen();
    key(ALT_N);
    key(KEY_ESC);
    pump();
    ASSERT_FALSE(g_shots.empty());
    const std::string& shot = g_shots[0];
    // Neu's drop-down: columns 9..36, rows 1..11; shadow right (37, 38) and below (row 12).
    const std::pair<int, int> shaded[] = {{5, 37}, {5, 38}, {12, 10}, {12, 38}, {2, 37}};
    for (const auto& [row, col] : shaded) {
        EXPECT_EQ(shot_attr(shot, row, col), 0x80) << row << "," << col;
        EXPECT_EQ(cols(shot_row(shot, row), col, 1), cols(shot_row(before, row), col, 1));
    }
    EXPECT_NE(shot_attr(shot, 1, 37), 0x80); // the row of the top frame has none
    EXPECT_NE(shot_attr(shot, 12, 9), 0x80);
    EXPECT_NE(shot_attr(shot, 13, 20), 0x80);
}

TEST_F(MenuBar, CursorUnderTheDropDownIsHiddenAndComesBack) {
    ScrArgs a{};
    a.selector = CURSOR_NORMAL;
    desktop(SCR, SCR_CURSOR, &a);
    ASSERT_EQ(vp_cursor(win, Point{10, 2}), 0); // screen column 15, row 9: under "Neu"
    pump();
    flush();
    ASSERT_EQ(headless_cursor_shape(), CURSOR_NORMAL);
    key(ALT_N);
    key(KEY_ESC);
    key(ALT_D); // "Datei" ends above row 9: the cursor stays
    key(KEY_ESC);
    pump();
    ASSERT_EQ(g_shot_cursor.size(), 4u);
    EXPECT_EQ(g_shot_cursor[0], CURSOR_HIDDEN);
    EXPECT_EQ(g_shot_cursor[1], CURSOR_NORMAL);
    EXPECT_EQ(g_shot_cursor[2], CURSOR_NORMAL);
    flush();
    EXPECT_EQ(headless_cursor_shape(), CURSOR_NORMAL);
}

TEST_F(MenuBar, MouseClickOnABarTextOpensAndAClickOnAnItemChooses) {
    const std::string before = screen();
    click(0, 10); // "Neu"
    click(3, 15); // item row 3: "Behandlungen ..."
    pump();
    EXPECT_EQ(highlights(), (HL{{1004, 1005}, {1004, 1006}}));
    EXPECT_EQ(commands(), (Cmds{{1004, 1006, 0}}));
    EXPECT_EQ(screen(), before);
}

TEST_F(MenuBar, MouseReleaseOutsideClosesAndOnTheFrameOrBarDoesNot) {
    const std::string before = screen();
    click(0, 10);
    click(1, 15);  // top frame: stays
    click(0, 60);  // the disabled "Fenster" bar text: stays
    click(0, 74);  // the bar beyond the last text: stays
    click(20, 70); // outside: closes
    pump();
    EXPECT_EQ(highlights(), (HL{{1004, 1005}, {-1, -1}}));
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(screen(), before);
}

TEST_F(MenuBar, MousePressOnAnotherBarTextSwitchesTheDropDown) {
    click(0, 10);
    click(0, 4); // "Datei"
    click(2, 5); // "Druckereinrichtung ..."
    pump();
    EXPECT_EQ(highlights(), (HL{{1004, 1005}, {1000, 1001}}));
    EXPECT_EQ(commands(), (Cmds{{1000, 1001, 0}}));
}

TEST_F(MenuBar, MouseOnDisabledItemOrSeparatorChoosesNothing) {
    ASSERT_EQ(menu_disable(1000, 1001, 1), 0);
    click(0, 4);
    click(2, 5); // disabled: highlighted, not chosen
    click(3, 5); // separator: nothing
    key(KEY_ESC);
    pump();
    EXPECT_EQ(highlights(), (HL{{1000, 1001}, {-1, -1}}));
    EXPECT_TRUE(commands().empty());
}

TEST_F(MenuBar, DragFromTheBarDownToAnItemChoosesItOnRelease) {
    headless_mouse(0, 10, 1); // press on "Neu"
    headless_advance(20);
    headless_mouse(2, 12, 1);
    headless_advance(20);
    headless_mouse(5, 12, 1); // row 5: "Veredelung ..."
    headless_advance(20);
    headless_mouse(5, 12, 0);
    pump();
    EXPECT_EQ(highlights(), (HL{{1004, 1005}, {1004, 1008}}));
    EXPECT_EQ(commands(), (Cmds{{1004, 1008, 0}}));
}

TEST_F(MenuBar, MouseOnTheDisabledFensterOpensNothing) {
    click(0, 60);
    pump();
    EXPECT_TRUE(highlights().empty());
    EXPECT_EQ(ui_captured(), 0);
}

TEST_F(MenuBar, BarModeOpensADropDownWithTheMouseAndIgnoresOtherMouseEvents) {
    key(KEY_F10);
    click(20, 20); // ignored in bar mode
    click(0, 40);  // "Auswerten"
    key(KEY_ESC);
    pump();
    EXPECT_EQ(highlights(), (HL{{1000, -1}, {1032, 1033}, {-1, -1}}));
}

TEST_F(MenuBar, EnterDownAndUpOpenTheHighlightedBarItem) {
    for (int k : {KEY_ENTER, KEY_DOWN, KEY_UP}) {
        g_seen.clear();
        key(KEY_F10);
        key(KEY_RIGHT);
        key(k);
        key(KEY_ESC);
        pump();
        EXPECT_EQ(highlights(), (HL{{1000, -1}, {1004, -1}, {1004, 1005}, {-1, -1}})) << k;
    }
}

TEST_F(MenuBar, FensterEnabledLaterIsReachable) {
    EXPECT_EQ(menu_disable(1052, 1053, 1), -1); // items of a disabled bar item stay as they are
    ASSERT_EQ(menu_disable(1052, 1052, 0), 0);
    flush();
    EXPECT_EQ(attr_at(0, 57), 0x3F);
    key(KEY_F10);
    key(KEY_LEFT);
    key(KEY_LEFT);
    key(KEY_ENTER);
    key('v');
    pump();
    EXPECT_EQ(highlights(), (HL{{1000, -1}, {1058, -1}, {1052, -1}, {1052, 1053}}));
    EXPECT_EQ(commands(), (Cmds{{1052, 1055, 0}}));
    ASSERT_EQ(menu_disable(1052, 1052, 1), 0);
    flush();
    EXPECT_EQ(attr_at(0, 57), 0x38);
    EXPECT_EQ(menu_disable(1052, 1099, 1), -1);
    EXPECT_EQ(menu_disable(1999, 1000, 1), -1);
}

TEST_F(MenuBar, AModalActiveWindowKeepsItsKeys) {
    ASSERT_EQ(vp_set_flags(win, VP_MODAL, 1), 0);
    key(KEY_F10);
    key(ALT_N);
    pump();
    EXPECT_TRUE(highlights().empty());
    int keys = 0;
    for (const auto& s : g_seen)
        if (s.ev[0] == EVT_KEY) ++keys;
    EXPECT_EQ(keys, 2);
    vp_set_flags(win, VP_MODAL, 0);
}

TEST_F(MenuBar, OtherEventsAreDroppedWhileTheMenuIsOpen) {
    g_post_on_highlight[0] = EVT_KEY;
    g_post_on_highlight[2] = 'Q';
    key(ALT_N);
    key(KEY_ESC);
    pump();
    EXPECT_EQ(highlights(), (HL{{1004, 1005}, {-1, -1}}));
    for (const auto& s : g_seen)
        EXPECT_NE(s.ev[0], EVT_KEY);
}

int g_action_calls = 0;
int g_action_words[3];
int g_action_captured = -1;
void record_action(int bar, int item, int checked) {
    ++g_action_calls;
    g_action_words[0] = bar;
    g_action_words[1] = item;
    g_action_words[2] = checked;
    g_action_captured = ui_captured();
}

TEST_F(MenuBar, ActionRunsAfterTheChoiceWithCaptureOff) {
    g_action_calls = 0;
    ASSERT_EQ(menu_set_action(1058, 1062, record_action), 0);
    EXPECT_EQ(menu_set_action(1058, 1061, record_action), -1); // a separator
    key(KEY_F1);
    key('n');
    pump();
    EXPECT_EQ(g_action_calls, 1);
    EXPECT_EQ(g_action_words[0], 1058);
    EXPECT_EQ(g_action_words[1], 1062);
    EXPECT_EQ(g_action_words[2], 0);
    EXPECT_EQ(g_action_captured, 0);
    EXPECT_EQ(commands(), (Cmds{{1058, 1062, 0}}));
}

TEST_F(MenuBar, MenuCommandIsPostedNotSent) {
    key(ALT_N);
    key('r');
    Event e{};
    // Take events one at a time: the choice queues the command for the active window.
    while (evt_get(&e, 0, 0)) {
        if (e[0] == EVT_MENU) break;
        evt_dispatch(&e);
    }
    EXPECT_EQ(e[0], EVT_MENU);
    EXPECT_EQ(e[1], win);
    EXPECT_EQ(e[2], 1004);
    EXPECT_EQ(e[3], 1010);
}

TEST_F(MenuBar, BarIsRedrawnWhenTheToolkitReopens) {
    ui_close();
    headless_install(25, true, 3);
    ASSERT_EQ(ui_open(nullptr), 0);
    flush();
    EXPECT_EQ(row_text(0),
              "   Datei  Neu  Bearbeiten  Definieren  Auswerten  Extra  Fenster  Hilfe");
}

TEST_F(MenuBar, ClockKeepsItsColumns) {
    ui_look().clock_on = 1;
    menu_draw_bar();
    ui_clock_tick();
    flush();
    EXPECT_TRUE(std::regex_match(row_text(0), std::regex(".*Hilfe +[ 0-9][0-9]:[0-9][0-9]")))
        << row_text(0);
    key(KEY_F1);
    key(KEY_ESC);
    pump();
    EXPECT_TRUE(std::regex_match(row_text(0), std::regex(".*Hilfe +[ 0-9][0-9]:[0-9][0-9]")));
}

TEST_F(MenuBar, MonochromeUsesTheMonoAttributes) {
    ui_close();
    headless_install(25, false, 3);
    ASSERT_EQ(ui_open(nullptr), 0);
    flush();
    EXPECT_EQ(attr_at(0, 2), 0x70);
    EXPECT_EQ(attr_at(0, 3), 0x07); // hot character
}

} // namespace
