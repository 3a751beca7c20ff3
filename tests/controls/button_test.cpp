// Push buttons, radio buttons, check boxes and static objects through real input.
#include "controls_fixture.h"

namespace {

// Members not set here are zero. The template holds just the text pointer, so the text must
// outlive it. hot_pos counts from 0, and -1 names no character.
BtnTemplate button(const char* text, int state = 0, int hot_pos = -1, int k0 = 0, int k1 = 0) {
    BtnTemplate t{};
    t.text = text;
    t.state = state;
    t.hot_pos = hot_pos;
    t.hot_keys[0] = k0;
    t.hot_keys[1] = k1;
    return t;
}

// A test calls make() first, which fills w and shows the dialog; the two tests that need other
// buttons build their own window instead.
class ButtonTest : public ControlsTest {
  protected:
    int w = -1;
    // OK (3000, Alt+O / Ctrl+O), Cancel (3001), check box 5000, radio group 1: 4001, 4002
    // (checked), 4003.
    void make() {
        w = dialog();
        BtnTemplate ok = button("OK", BTN_DEFAULT, 0, key_alt_letter('o'), 15);
        BtnTemplate cancel = button("Abbrechen", 0, 0, key_alt_letter('a'));
        BtnTemplate box = button("Merken", 0, 0, key_alt_letter('m'));
        BtnTemplate r1 = button("eins"), r2 = button("zwei", BTN_CHECKED), r3 = button("drei");
        // The check box is created first and has the focus once run() returns;
        // SpaceOnCheckBoxGivesStateThenPress depends on that.
        ASSERT_EQ(btn_create(w, Point{2, 1}, &box, nullptr, CTL_CHECK, 5000, 0, 1), 0);
        ASSERT_EQ(btn_create(w, Point{2, 3}, &r1, nullptr, CTL_RADIO, 4001, 1, 1), 0);
        ASSERT_EQ(btn_create(w, Point{2, 4}, &r2, nullptr, CTL_RADIO, 4002, 1, 1), 0);
        ASSERT_EQ(btn_create(w, Point{2, 5}, &r3, nullptr, CTL_RADIO, 4003, 1, 1), 0);
        ASSERT_EQ(btn_create(w, Point{2, 8}, &ok, nullptr, CTL_PUSH, 3000, 0, 1), 0);
        ASSERT_EQ(btn_create(w, Point{12, 8}, &cancel, nullptr, CTL_PUSH, 3001, 0, 1), 0);
        run(w);
    }
    // Picks the flag (field 5) of each button event whose control id (field 3) matches, in order
    // of arrival, so tests can compare whole sequences.
    std::vector<int> button_flags(int id) {
        std::vector<int> out;
        for (const Event& e : events(EVT_BUTTON))
            if (e[3] == id) out.push_back(e[5]);
        return out;
    }
};

// Lengths count screen cells, not bytes: the radio mark is one cell though several bytes in UTF-8.
// A push button is its text plus four cells, so Abbrechen takes 9 + 4 = 13.
TEST_F(ButtonTest, LooksOfTheThreeKinds) {
    make();
    EXPECT_EQ(text_at(w, 2, 1, 10), "[ ] Merken");
    EXPECT_EQ(text_at(w, 2, 4, 8), "(\u25a0) zwei");
    EXPECT_EQ(text_at(w, 2, 3, 8), "( ) eins");
    EXPECT_EQ(text_at(w, 2, 8, 6), "[ OK ]");
    EXPECT_EQ(text_at(w, 12, 8, 13), "[ Abbrechen ]");
    // Hot characters in their colour; the marked push button's brackets in the bracket colour.
    EXPECT_EQ(cell_at(w, 6, 1) >> 8, 0x79);
    EXPECT_EQ(cell_at(w, 7, 1) >> 8, 0x71);
    EXPECT_EQ(cell_at(w, 4, 8) >> 8, 0x3E);
    EXPECT_EQ(cell_at(w, 2, 8) >> 8, 0x3F); // OK is the default button, marked
    EXPECT_EQ(cell_at(w, 12, 8) >> 8, 0x30);
}

TEST_F(ButtonTest, SpaceOnCheckBoxGivesStateThenPress) {
    make();
    ASSERT_EQ(ctl_focused(w)->id, 5000);
    clear_events();
    key(' ');
    // The extra parentheses keep the macro from splitting the list at its comma. The state change
    // is reported before the press, when unchecking as well.
    EXPECT_EQ(button_flags(5000), (std::vector<int>{BTN_EV_CHECKED, BTN_EV_PRESSED}));
    EXPECT_EQ(btn_get(w, 5000), 1);
    EXPECT_EQ(text_at(w, 2, 1, 3), "[X]");
    clear_events();
    key(' ');
    EXPECT_EQ(button_flags(5000), (std::vector<int>{BTN_EV_UNCHECKED, BTN_EV_PRESSED}));
    EXPECT_EQ(btn_get(w, 5000), 0);
}

// btn_get gives 1 for the push button reached by its hot key although no press event was sent, so
// 1 does not mean pressed here.
TEST_F(ButtonTest, HotKeyMovesTheFocusWithoutPressing) {
    make();
    clear_events();
    key(key_alt_letter('o'));
    EXPECT_EQ(ctl_focused(w)->id, 3000);
    EXPECT_EQ(btn_get(w, 3000), 1);
    for (const Event& e : events(EVT_BUTTON))
        EXPECT_NE(e[5], BTN_EV_PRESSED);
    EXPECT_TRUE(vp_get_flags(w) & VP_OPEN); // still open
    key(15);                                // Ctrl+O: the second hot key
    EXPECT_EQ(ctl_focused(w)->id, 3000);
    key(key_alt_letter('a'));
    EXPECT_EQ(ctl_focused(w)->id, 3001);
    EXPECT_EQ(btn_get(w, 3001), 1);
}

TEST_F(ButtonTest, ClickPressesButReleaseOutsideDoesNot) {
    make();
    clear_events();
    // Column 14 is the hot A, which can have a colour of its own, so the pushed look is read from
    // the b in column 15.
    press(w, 14, 8);
    pump();
    EXPECT_EQ(ctl_focused(w)->id, 3001);
    EXPECT_EQ(cell_at(w, 15, 8) >> 8, 0x47); // pushed in
    // The button covers columns 12 to 24, so 30 is beside it but still inside the dialog.
    move_held(w, 30, 8);
    release(w, 30, 8);
    pump();
    for (const Event& e : events(EVT_BUTTON))
        EXPECT_NE(e[5], BTN_EV_PRESSED);
    EXPECT_EQ(cell_at(w, 15, 8) >> 8, 0x30);
    // Dragged off the dialog altogether and let go there: no press, and the look comes back.
    clear_events();
    press(w, 14, 8);
    pump();
    EXPECT_EQ(cell_at(w, 15, 8) >> 8, 0x47);
    // This is a raw screen position: the client area ends at screen row 17 + 1 for the menu row
    // and at column 63, so row 22, column 75 is outside.
    headless_mouse(22, 75, 1);
    headless_mouse(22, 75, 0);
    pump();
    EXPECT_TRUE(button_flags(3001).empty());
    EXPECT_EQ(cell_at(w, 15, 8) >> 8, 0x30);
    clear_events();
    click(w, 14, 8);
    EXPECT_EQ(button_flags(3001), (std::vector<int>{BTN_EV_PRESSED}));
}

TEST_F(ButtonTest, SpacePushesWithThePushedLookForAMoment) {
    make();
    ctl_focus(w, 3001, 1);
    pump();
    clear_events();
    const long before = headless_now();
    key(' ');
    // The wait passes on the headless clock inside key(), so it is measured around that call.
    EXPECT_GE(headless_now() - before, 250);
    EXPECT_EQ(button_flags(3001), (std::vector<int>{BTN_EV_PRESSED}));
    EXPECT_EQ(cell_at(w, 15, 8) >> 8, 0x30); // back out
}

TEST_F(ButtonTest, ClickingARadioButtonSelectsItInItsGroup) {
    make();
    click(w, 3, 5);
    EXPECT_EQ(btn_get(w, 4003), 1);
    EXPECT_EQ(btn_get(w, 4002), 0);
    EXPECT_EQ(text_at(w, 2, 4, 3), "( )");
    EXPECT_EQ(text_at(w, 2, 5, 3), "(\u25a0)");
    auto f = button_flags(4003);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), BTN_EV_PRESSED);
}

TEST_F(ButtonTest, PressMarkedAndSetAndDefault) {
    make();
    clear_events();
    // OK is pressed though the focus is on the check box: the default button counts as marked.
    EXPECT_EQ(btn_press_marked(w, CTL_PUSH), 0);
    EXPECT_EQ(button_flags(3000), (std::vector<int>{BTN_EV_PRESSED}));
    clear_events();
    // Setting a state from code sends the state event but no press. The record is not cleared
    // between the two calls, so the second comparison holds both events.
    EXPECT_EQ(btn_set(w, 5000, 1), 0);
    EXPECT_EQ(button_flags(5000), (std::vector<int>{BTN_EV_CHECKED}));
    EXPECT_EQ(btn_set(w, 5000, 0), 0);
    EXPECT_EQ(button_flags(5000), (std::vector<int>{BTN_EV_CHECKED, BTN_EV_UNCHECKED}));
    EXPECT_EQ(btn_get(w, 9999), -1);
    EXPECT_EQ(btn_set_default(w, 3001, 1), 0);
    Control c{};
    ASSERT_EQ(ctl_get(w, 3001, &c), 0);
    EXPECT_TRUE(ctl_call(w, &c, nullptr, CTL_MSG_STATE, -1) & BTN_DEFAULT);
}

TEST_F(ButtonTest, PressMarkedWithoutMarkedButtonFails) {
    w = dialog();
    BtnTemplate a = button("Ja"), b = button("Nein");
    ASSERT_EQ(btn_create(w, Point{1, 1}, &a, nullptr, CTL_PUSH, 3014, 0, 1), 0);
    ASSERT_EQ(btn_create(w, Point{10, 1}, &b, nullptr, CTL_PUSH, 3015, 0, 1), 0);
    // Neither template has BTN_DEFAULT and the dialog was not run, so no button is marked; for
    // CTL_CHECK the window has no such control at all.
    EXPECT_EQ(btn_press_marked(w, CTL_PUSH), -1);
    EXPECT_EQ(btn_press_marked(w, CTL_CHECK), -1);
}

TEST_F(ButtonTest, DisabledButtonIgnoresInput) {
    make();
    ctl_disable(w, 3001, 1, 1);
    pump();
    EXPECT_EQ(cell_at(w, 14, 8) >> 8, 0x78);
    clear_events();
    click(w, 14, 8);
    key(key_alt_letter('a'));
    EXPECT_TRUE(button_flags(3001).empty());
    EXPECT_NE(ctl_focused(w)->id, 3001);
}

TEST_F(ButtonTest, CreationIsRefusedWhenItCannotWork) {
    w = dialog(Rect{4, 2, 23, 8});              // 20 columns
    BtnTemplate t = button("Sechzehn Zeichen"); // 16 + 4 = 20
    // The button fills columns 0 to 19 exactly. One column further right it would end at 20 and is
    // refused. The later refusals use column 0, so width is not their cause: they are a used id,
    // the id 32001, a null text and a kind that is not a button.
    EXPECT_EQ(btn_create(w, Point{0, 0}, &t, nullptr, CTL_PUSH, 3000, 0, 1), 0);
    EXPECT_EQ(btn_create(w, Point{1, 1}, &t, nullptr, CTL_PUSH, 3001, 0, 1), -1);
    EXPECT_EQ(btn_create(w, Point{0, 2}, &t, nullptr, CTL_PUSH, 3000, 0, 1), -1);
    EXPECT_EQ(btn_create(w, Point{0, 3}, &t, nullptr, CTL_PUSH, 32001, 0, 1), -1);
    BtnTemplate none = button(nullptr);
    EXPECT_EQ(btn_create(w, Point{0, 4}, &none, nullptr, CTL_PUSH, 3002, 0, 1), -1);
    EXPECT_EQ(btn_create(w, Point{0, 5}, &t, nullptr, CTL_STATIC, 3003, 0, 1), -1);
}

class StaticTest : public ControlsTest {};

TEST_F(StaticTest, LinesBoxesAndTexts) {
    const int w = dialog(Rect{2, 2, 77, 15}); // 76 columns
    StoTemplate line{nullptr, 33, 0, 72};
    ASSERT_EQ(sto_create(w, Point{1, 1}, &line, nullptr, 9000, 1), 0);
    StoTemplate text{"Bemerkung", 0, 0, 0};
    ASSERT_EQ(sto_create(w, Point{3, 3}, &text, nullptr, 9001, 1), 0);
    // The point is where the text goes; 4 rows and 20 columns measure the frame around it, rows 6
    // to 9 and columns 3 to 22.
    StoTemplate box{"Titel", 17, 4, 20};
    ASSERT_EQ(sto_create(w, Point{5, 7}, &box, nullptr, 9002, 1), 0);
    // Width -1 runs to the right edge: 76 columns end at 75, so from column 70 that is six cells.
    StoTemplate to_edge{nullptr, 2, 0, -1};
    ASSERT_EQ(sto_create(w, Point{70, 12}, &to_edge, nullptr, 9003, 1), 0);
    StoTemplate nothing{nullptr, 17, 0, 0};
    EXPECT_EQ(sto_create(w, Point{1, 13}, &nothing, nullptr, 9004, 1), -1);
    StoTemplate empty{"", 0, 0, 0};
    EXPECT_EQ(sto_create(w, Point{1, 13}, &empty, nullptr, 9005, 1), -1);
    run(w);
    std::string dashes;
    for (int i = 0; i < 72; i++)
        dashes += "\u2500";
    EXPECT_EQ(text_at(w, 1, 1, 72), dashes);
    // The cells beside the line must stay blank: 72 cells from column 1 end at column 72.
    EXPECT_EQ(text_at(w, 0, 1, 1), " ");
    EXPECT_EQ(text_at(w, 73, 1, 1), " ");
    Control c{};
    ASSERT_EQ(ctl_get(w, 9000, &c), 0);
    EXPECT_EQ(c.rect.col2 - c.rect.col1 + 1, 72);
    EXPECT_EQ(c.rect.row1, c.rect.row2);
    EXPECT_EQ(text_at(w, 3, 3, 9), "Bemerkung");
    // The box's frame one row above and two columns left of the text.
    EXPECT_EQ(
        text_at(w, 3, 6, 20), "\u250c" + std::string() + [] {
            std::string s;
            for (int i = 0; i < 18; i++)
                s += "\u2500";
            return s;
        }() + "\u2510");
    EXPECT_EQ(text_at(w, 3, 7, 7), "\u2502 Titel");
    EXPECT_EQ(text_at(w, 3, 9, 1), "\u2514");
    EXPECT_EQ(text_at(w, 70, 12, 6), "\u2550\u2550\u2550\u2550\u2550\u2550");
    EXPECT_EQ(ctl_focus(w, 9001, 1), -1);
}

TEST_F(StaticTest, TextCanBeReplaced) {
    const int w = dialog();
    StoTemplate text{"lange Zeile", 0, 0, 0};
    ASSERT_EQ(sto_create(w, Point{1, 1}, &text, nullptr, 9000, 1), 0);
    BtnTemplate ok{"OK", 0, -1, {0, 0, 0}};
    ASSERT_EQ(btn_create(w, Point{1, 3}, &ok, nullptr, CTL_PUSH, 3000, 0, 1), 0);
    run(w);
    ASSERT_EQ(sto_set_text(w, 9000, "kurz"), 0);
    pump();
    // The old text had 11 characters, so seven blanks must follow the new four.
    EXPECT_EQ(text_at(w, 1, 1, 11), "kurz       ");
}

class StrListTest : public ::testing::Test {
  protected:
    StrNode* list = nullptr;
    void TearDown() override { strl_delete(&list, -1); }
    std::string all() {
        std::string s;
        for (StrNode* n = list; n; n = n->next)
            s += std::string(n->text) + "|";
        return s;
    }
};

// Index -1 and an index past the end append, others insert before that node: b, then ab, abd,
// abcd. Text from a newline on is dropped, which leaves c of the fourth string.
TEST_F(StrListTest, AddInsertsBeforeOrAppends) {
    ASSERT_EQ(strl_add(&list, -1, "b", 1, 2), 0);
    ASSERT_EQ(strl_add(&list, 0, "a", 0, 0), 0);
    ASSERT_EQ(strl_add(&list, 99, "d", 0, 0), 0);
    ASSERT_EQ(strl_add(&list, 2, "c\nrest", 0, 0), 0);
    EXPECT_EQ(all(), "a|b|c|d|");
    EXPECT_EQ(strl_nth(list, 1)->a, 1);
    EXPECT_EQ(strl_nth(list, 1)->b, 2);
    EXPECT_EQ(strl_nth(list, 0)->prev, nullptr);
    EXPECT_EQ(strl_nth(list, 2)->prev, strl_nth(list, 1));
    int count = 0;
    // count receives the index of the last node, not the number of nodes: 3 for four nodes, -1 for
    // an empty list.
    EXPECT_STREQ(strl_last(list, &count)->text, "d");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(strl_add(&list, 0, nullptr, 0, 0), -1);
    EXPECT_EQ(all(), "a|b|c|d|");
}

TEST_F(StrListTest, DeleteOneOrAll) {
    for (const char* s : {"a", "b", "c"})
        strl_add(&list, -1, s, 0, 0);
    EXPECT_EQ(strl_delete(&list, 3), -1);
    EXPECT_EQ(strl_delete(&list, -2), -1);
    // Deleting the head has to move the caller's pointer, which is why its address is passed.
    EXPECT_EQ(strl_delete(&list, 0), 0);
    EXPECT_EQ(all(), "b|c|");
    EXPECT_EQ(strl_delete(&list, 1), 0);
    EXPECT_EQ(all(), "b|");
    EXPECT_EQ(strl_nth(list, 0)->next, nullptr);
    EXPECT_EQ(strl_delete(&list, -1), 0);
    EXPECT_EQ(list, nullptr);
    int count = 5;
    EXPECT_EQ(strl_last(list, &count), nullptr);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(strl_nth(list, 0), nullptr);
}

} // namespace
