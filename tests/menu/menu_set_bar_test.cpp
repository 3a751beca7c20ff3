// Installing definitions into the bar: the refusals, clearing slots, checkable items and the
// options of the look.
#include "menu_fixture.h"

#include <cstring>
#include <string>

namespace {

using HL = std::vector<std::pair<int, int>>;
using Cmds = std::vector<std::vector<int>>;

// A definition built by hand; items are owned by the test and copied by menu_set_bar.
struct Built {
    std::vector<std::string> texts;
    std::vector<MenuItem> items;
    MenuItem bar{};
    MenuDef def{};
    std::string title;
    Built(int id, const std::string& title_text, const std::vector<std::string>& subs, int key = 0)
        : texts(subs), title(title_text) {
        bar = MenuItem{title.data(), id, 0, 0, 0, 0, 0, nullptr};
        items.reserve(subs.size());
        for (size_t i = 0; i < subs.size(); ++i) {
            const bool line = texts[i] == " ";
            items.push_back(MenuItem{texts[i].data(), id + 1 + static_cast<int>(i), line ? -1 : 0,
                                     0, line ? 1 : 0, 0, 0, nullptr});
        }
        def.bar = &bar;
        for (size_t i = 0; i < items.size() && i < MENU_ITEMS; ++i)
            def.sub[i] = &items[i];
        def.hot_keys[0] = key;
    }
};

class SetBar : public MenuTest {};

TEST_F(SetBar, RefusalsLeaveTheBarUnchanged) {
    build_program_bar();
    const std::string before = screen();
    Built ok(1500, "Neu2", {"Eins"});
    Built no_items(1500, "Leer", {});
    Built long_item(1500, "Lang", {std::string(33, 'x')});
    Built long_bar(1500, std::string(33, 'B'), {"Eins"});
    Built too_wide(1500, "Zusätzlicher Eintrag", {"Eins"});
    EXPECT_EQ(menu_set_bar(17, &ok.def), -1);
    EXPECT_EQ(menu_set_bar(-1, &ok.def), -1);
    EXPECT_EQ(menu_set_bar(MENU_SLOTS, &ok.def), -1); // the end slot takes only null
    EXPECT_EQ(menu_set_bar(8, &no_items.def), -1);
    EXPECT_EQ(menu_set_bar(8, &long_item.def), -1);
    EXPECT_EQ(menu_set_bar(0, &long_bar.def), -1);
    EXPECT_EQ(menu_set_bar(8, &too_wide.def), -1); // would pass column 74
    EXPECT_EQ(menu_set_bar(8, nullptr), 0);
    EXPECT_EQ(menu_set_bar(MENU_SLOTS, nullptr), 0);
    EXPECT_EQ(menu_set_bar(0, nullptr), 0); // allowed: clears, see below
    Built datei(1000, "Datei", {"Druckereinrichtung ..."});
    ASSERT_EQ(menu_set_bar(0, &datei.def), 0);
    MenuDef d{};
    ASSERT_EQ(menu_load(res_header, 1000, &d), 0);
    ASSERT_EQ(menu_set_bar(0, &d), 0);
    menu_free_def(&d);
    EXPECT_EQ(menu_bar_count(), 8);
    EXPECT_EQ(screen(), before);
    // 32 characters are allowed, and the bar fits exactly up to the clock.
    Built longest(1500, "X", {std::string(32, 'y')});
    EXPECT_EQ(menu_set_bar(8, &longest.def), 0);
    EXPECT_EQ(menu_bar_count(), 9);
}

TEST_F(SetBar, BarFitsIntoTheWidthLeftByTheClock) {
    // 2 + 7 * 10 = 72 columns: a bar item of 1 character more than fits 75 columns fails.
    for (int i = 0; i < 7; ++i) {
        Built b(1100 + 10 * i, "Abcdefgh", {"Eins"});
        ASSERT_EQ(menu_set_bar(i, &b.def), 0) << i;
    }
    Built last(1190, "x", {"Eins"}); // columns 72..74
    Built wider(1190, "xy", {"Eins"});
    ui_look().clock_on = 1;
    EXPECT_EQ(menu_set_bar(7, &wider.def), -1);
    EXPECT_EQ(menu_set_bar(7, &last.def), 0);
    ui_look().clock_on = 0; // 80 columns without the clock
    EXPECT_EQ(menu_set_bar(7, &wider.def), 0);
}

TEST_F(SetBar, DropDownThatCannotBePlacedIsRefused) {
    Built b(1100, "Datei", {"Druckereinrichtung ..."});
    ui_look().shadow_width = 60; // no room either way with so wide a shadow
    EXPECT_EQ(menu_set_bar(0, &b.def), -1);
    menu_look().shadows = 0; // without shadows it fits
    EXPECT_EQ(menu_set_bar(0, &b.def), 0);
}

TEST_F(SetBar, SixteenItemsFitAndTheirDropDownIsDrawn) {
    std::vector<std::string> subs;
    for (int i = 0; i < 16; ++i)
        subs.push_back("Punkt " + std::to_string(i + 1));
    Built b(1100, "Viel", subs);
    ASSERT_EQ(menu_set_bar(0, &b.def), 0);
    Rect bar{}, drop{};
    ASSERT_EQ(menu_bar_rects(0, &bar, &drop), 0);
    EXPECT_EQ(drop.row2, 18);
    key(KEY_F10);
    key(KEY_UP); // opens
    key(KEY_UP); // wraps to the last
    key(KEY_ENTER);
    pump();
    EXPECT_EQ(commands(), (Cmds{{1100, 1116, 0}}));
    EXPECT_EQ(cols(shot_row(g_shots.back(), 18), 2, 1), "└");
}

TEST_F(SetBar, NullClearsASlotAndTheBarEndsThere) {
    build_program_bar();
    ASSERT_EQ(menu_set_bar(3, nullptr), 0);
    EXPECT_EQ(menu_bar_count(), 3);
    flush();
    EXPECT_EQ(headless_row(0), "   Datei  Neu  Bearbeiten");
    key(KEY_F10);
    key(KEY_LEFT); // wraps to the last slot in use
    key(KEY_ESC);
    key(key_alt_letter('a')); // "Auswerten" lies behind the gap: not part of the bar
    pump();
    EXPECT_EQ(highlights(), (HL{{1000, -1}, {1014, -1}, {-1, -1}}));
    // Filling the gap brings the rest back.
    MenuDef d{};
    ASSERT_EQ(menu_load(res_header, 1024, &d), 0);
    ASSERT_EQ(menu_set_bar(3, &d), 0);
    menu_free_def(&d);
    EXPECT_EQ(menu_bar_count(), 8);
    flush();
    EXPECT_EQ(headless_row(0),
              "   Datei  Neu  Bearbeiten  Definieren  Auswerten  Extra  Fenster  Hilfe");
    menu_clear_bar();
    EXPECT_EQ(menu_bar_count(), 0);
    flush();
    EXPECT_EQ(headless_row(0), "");
    g_seen.clear();
    key(KEY_F10); // no bar: the key goes to the window
    pump();
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().ev[0], EVT_KEY);
    EXPECT_EQ(g_seen.back().ev[2], KEY_F10);
}

TEST_F(SetBar, TheBarKeepsItsOwnCopy) {
    Built b(1100, "Test", {"Eins", "Zwei"});
    ASSERT_EQ(menu_set_bar(0, &b.def), 0);
    b.texts[0][0] = 'X';
    b.title[0] = 'Y';
    const MenuDef* in = menu_bar_slot(0);
    ASSERT_NE(in, nullptr);
    EXPECT_STREQ(in->bar->text, "Test");
    EXPECT_STREQ(in->sub[0]->text, "Eins");
    EXPECT_EQ(menu_bar_slot(1), nullptr);
}

TEST_F(SetBar, CheckableItemsToggleAndShowTheirMark) {
    Built b(1100, "Optionen", {"Laut", "Leise"});
    b.bar.checkable = 1;
    b.items[0].checkable = 1;
    ASSERT_EQ(menu_set_bar(0, &b.def), 0);
    EXPECT_EQ(menu_check(1100, 1102, 1), -1); // not checkable
    EXPECT_EQ(menu_check(1100, 1100, 1), -1); // the bar item itself
    key(KEY_F10);
    key(KEY_ENTER);
    key(KEY_ENTER); // "Laut": becomes checked
    key(KEY_F10);
    key(KEY_ENTER);
    key(KEY_DOWN);
    key(KEY_ESC);
    key(KEY_F10);
    key(KEY_ENTER);
    key('l'); // "Laut" again: unchecked
    pump();
    EXPECT_EQ(commands(), (Cmds{{1100, 1101, 1}, {1100, 1101, 0}}));
    // The second opening showed the mark before the text, in the check colour once the
    // highlight had moved away.
    ASSERT_GE(g_shots.size(), 6u);
    const std::string& shot = g_shots[4]; // after DOWN in the second opening
    EXPECT_EQ(cols(shot_row(shot, 2), 2, 8), "│-Laut  ");
    EXPECT_EQ(shot_attr(shot, 2, 3), 0x30);
    ASSERT_EQ(menu_check(1100, 1101, 1), 0);
    EXPECT_EQ(menu_bar_slot(0)->sub[0]->checked, 1);
    // A checkable item of a bar item that is not checkable keeps its flag.
    b.bar.checkable = 0;
    b.items[0].checked = 0;
    ASSERT_EQ(menu_set_bar(0, &b.def), 0);
    EXPECT_EQ(menu_check(1100, 1101, 1), -1);
    g_seen.clear();
    key(KEY_F10);
    key(KEY_ENTER);
    key(KEY_ENTER);
    pump();
    EXPECT_EQ(commands(), (Cmds{{1100, 1101, 0}}));
}

TEST_F(SetBar, WithoutHotCharactersTypingDoesNothing) {
    build_program_bar();
    menu_look().hot_chars = 0;
    menu_draw_bar();
    flush();
    EXPECT_EQ(headless_cell(0, 3) >> 8, 0x30); // D of Datei in the item colour
    key(key_alt_letter('n'));
    key('r');
    key(KEY_ESC);
    pump();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(highlights(), (HL{{1004, 1005}, {-1, -1}}));
}

TEST_F(SetBar, HotCharacterThatOnlyMovesTheHighlight) {
    build_program_bar();
    menu_look().hot_at_once = 0;
    key(KEY_F10);
    key('n'); // "Neu" highlighted, not opened
    key(KEY_ENTER);
    key('r'); // "Verschulen/Rücken" highlighted, not chosen
    key(KEY_ENTER);
    pump();
    EXPECT_EQ(highlights(), (HL{{1000, -1}, {1004, -1}, {1004, 1005}, {1004, 1010}}));
    EXPECT_EQ(commands(), (Cmds{{1004, 1010, 0}}));
}

TEST_F(SetBar, DamagedDefinitionsAreHandled) {
    // Only separators: nothing to highlight or choose; a hot position past the text is ignored.
    Built lines(1100, "Linien", {" ", " "});
    Built odd(1200, "Odd", {"ab"});
    odd.items[0].hot_pos = 7;
    odd.bar.hot_pos = 40;
    ASSERT_EQ(menu_set_bar(0, &lines.def), 0);
    ASSERT_EQ(menu_set_bar(1, &odd.def), 0);
    key(KEY_F10);
    key(KEY_ENTER);
    key(KEY_DOWN);
    key(KEY_ENTER);
    key(KEY_RIGHT);
    key('b');
    key(KEY_ENTER);
    pump();
    EXPECT_EQ(highlights(), (HL{{1100, -1}, {1100, -1}, {1200, 1201}}));
    EXPECT_EQ(commands(), (Cmds{{1200, 1201, 0}}));
    MenuDef none{};
    EXPECT_EQ(menu_set_bar(2, &none), -1);
    MenuItem no_text{nullptr, 1300, 0, 0, 0, 0, 0, nullptr};
    Built bad(1300, "Bad", {"x"});
    bad.def.sub[0] = &no_text;
    EXPECT_EQ(menu_set_bar(2, &bad.def), -1);
}

TEST_F(SetBar, MenuOpenRefusesWhatCannotOpen) {
    build_program_bar();
    EXPECT_EQ(menu_open(6, 1), -1); // "Fenster" is disabled
    EXPECT_EQ(menu_open(8, 0), -1);
    EXPECT_EQ(menu_open(-1, 0), -1);
    key(KEY_DOWN);
    key(KEY_ENTER);
    EXPECT_EQ(menu_open(0, 1), 0); // runs until the queued keys choose "Beenden"
    pump();
    EXPECT_EQ(commands(), (Cmds{{1000, 1003, 0}}));
}

} // namespace

namespace {

TEST_F(SetBar, ALookChangedAfterInstallingStaysOnTheScreen) {
    build_program_bar();
    const std::string before = screen();
    ui_look().shadow_width = 12; // "Hilfe" can no longer be placed with it
    key(KEY_F1);
    key(KEY_LEFT);
    key(KEY_ESC);
    pump();
    EXPECT_EQ(highlights(), (HL{{1058, 1059}, {1047, 1048}, {-1, -1}}));
    EXPECT_EQ(screen(), before);
}

} // namespace
