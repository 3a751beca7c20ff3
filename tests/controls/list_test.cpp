// List boxes and their scroll bars through keys, clicks and drags.
#include "controls_fixture.h"

namespace {

class ListTest : public ControlsTest {
  protected:
    int w = -1;
    StrNode* list = nullptr;
    void TearDown() override {
        ControlsTest::TearDown();
        strl_delete(&list, -1);
    }
    // A list box 6000 over rows 2..(1 + rows) at columns 3..22 with n elements, and an OK button.
    void make(int n, int rows, int multiple, int scroll = 1) {
        for (int i = 0; i < n; i++) {
            std::string s = "Eintrag " + std::to_string(i);
            strl_add(&list, -1, s.c_str(), i, 0);
        }
        w = dialog();
        LbTemplate t{};
        t.title = "Liste";
        t.list = list;
        t.area = Rect{3, 2, 22, 1 + rows};
        t.line_style = 17;
        t.hot_pos = 0;
        t.scroll = scroll;
        t.multiple = multiple;
        t.hot_keys[0] = key_alt_letter('l');
        ASSERT_EQ(lb_create(w, &t, nullptr, nullptr, 6000, 1), 0);
        BtnTemplate ok{"OK", 0, -1, {0, 0, 0}};
        ASSERT_EQ(btn_create(w, Point{30, 2}, &ok, nullptr, CTL_PUSH, 3000, 0, 1), 0);
        run(w);
        ASSERT_EQ(ctl_focused(w)->id, 6000);
    }
    LbData* lb() {
        Control c{};
        ctl_get(w, 6000, &c);
        return static_cast<LbData*>(c.data);
    }
    std::vector<int> list_flags() {
        std::vector<int> out;
        for (const Event& e : events(EVT_LIST))
            out.push_back(e[5]);
        return out;
    }
    int marks() {
        int m = 0;
        for (StrNode* e = list; e; e = e->next)
            m += strl_marked(e);
        return m;
    }
    // Positions of the marked lines as the list keeps them (its chain of marked lines); they
    // must be what a walk finds, in list order.
    std::vector<int> kept_marks() {
        std::vector<int> out;
        for (const StrNode* e = strl_first_marked(list); e; e = strl_next_marked(e))
            out.push_back(strl_index(list, e));
        EXPECT_EQ(static_cast<int>(out.size()), strl_marked_count(list));
        return out;
    }
    int thumb() { return sb_pos(w, 6000 + CTL_ID_LIMIT, 0, 0, nullptr); }
};

TEST_F(ListTest, DrawsTitleFrameItemsAndCursorLine) {
    make(3, 5, 0);
    EXPECT_EQ(text_at(w, 2, 0, 5), "Liste");
    EXPECT_EQ(text_at(w, 2, 1, 1), "\u250c");
    EXPECT_EQ(text_at(w, 3, 2, 10), " Eintrag 0");
    EXPECT_EQ(cell_at(w, 3, 2) >> 8, 0x1F); // cursor line
    EXPECT_EQ(cell_at(w, 3, 3) >> 8, 0x71);
    EXPECT_EQ(text_at(w, 3, 5, 20), std::string(20, ' '));
    EXPECT_EQ(text_at(w, 23, 2, 1), "\u25b2"); // the bar on the right frame line
    EXPECT_EQ(text_at(w, 23, 6, 1), "\u25bc");
    EXPECT_EQ(headless_cursor_col(), screen_col(w, 4));
    EXPECT_EQ(headless_cursor_row(), screen_row(w, 2));
}

TEST_F(ListTest, SingleSelectionMarkFollowsTheCursor) {
    make(4, 5, 0);
    clear_events();
    key(KEY_DOWN);
    key(KEY_DOWN);
    EXPECT_EQ(list_flags(), (std::vector<int>{3, 3}));
    EXPECT_EQ(events(EVT_LIST).back()[4], 2);
    EXPECT_EQ(events(EVT_LIST).back()[2], 6000);
    EXPECT_EQ(marks(), 1);
    EXPECT_TRUE(strl_marked(strl_nth(list, 2)));
    key(KEY_UP);
    EXPECT_TRUE(strl_marked(strl_nth(list, 1)));
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(kept_marks(), (std::vector<int>{1}));
    EXPECT_EQ(cell_at(w, 3, 2) >> 8, 0x71);
    EXPECT_EQ(cell_at(w, 3, 3) >> 8, 0x1F);
    int n = -1;
    EXPECT_EQ(lb_next_selected(w, 6000, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(lb_next_selected(w, 6000, &n), -1);
    EXPECT_EQ(n, -1);
}

TEST_F(ListTest, MultipleSelectionMarksWithDot) {
    make(5, 5, 1);
    clear_events();
    key('.');
    EXPECT_TRUE(strl_marked(strl_nth(list, 0)));
    EXPECT_EQ(text_at(w, 3, 2, 1), "-");
    key('.');
    EXPECT_FALSE(strl_marked(strl_nth(list, 0)));
    key(' '); // SPACE moves down first
    EXPECT_EQ(lb()->current, 1);
    EXPECT_EQ(list_flags(), (std::vector<int>{LB_NOTE_MARK, LB_NOTE_MARK, LB_NOTE_MOVED}));
    key('.');
    key(KEY_END);
    key('.');
    key(KEY_HOME);
    key('+');
    EXPECT_EQ(lb()->current, 4);
    std::vector<int> found;
    for (int n = -1; lb_next_selected(w, 6000, &n) == 0;)
        found.push_back(n);
    EXPECT_EQ(found, (std::vector<int>{1, 4}));
    EXPECT_EQ(kept_marks(), found);
    EXPECT_EQ(text_at(w, 3, 3, 2), "-E");
    // Marked from the back and unmarked in the middle: still in list order.
    key(KEY_UP);
    key('.');
    key(KEY_UP);
    key('.');
    EXPECT_EQ(kept_marks(), (std::vector<int>{1, 2, 3, 4}));
    key('.');
    EXPECT_EQ(kept_marks(), (std::vector<int>{1, 3, 4}));
}

TEST_F(ListTest, TenElementsInFiveRowsScroll) {
    make(10, 5, 0);
    for (int i = 0; i < 4; i++)
        key(KEY_DOWN);
    EXPECT_EQ(lb()->top, 0);
    EXPECT_EQ(text_at(w, 3, 2, 10), " Eintrag 0");
    key(KEY_DOWN);
    EXPECT_EQ(lb()->current, 5);
    EXPECT_EQ(lb()->top, 1);
    EXPECT_EQ(text_at(w, 3, 2, 10), " Eintrag 1");
    EXPECT_EQ(text_at(w, 3, 6, 10), " Eintrag 5");
    key(KEY_END);
    EXPECT_EQ(lb()->top, 5);
    for (int r = 0; r < 5; r++)
        EXPECT_EQ(text_at(w, 3, 2 + r, 10), " Eintrag " + std::to_string(5 + r));
    EXPECT_EQ(thumb(), 2); // the last thumb position (five rows: three track cells)
    key(KEY_HOME);
    EXPECT_EQ(lb()->top, 0);
    EXPECT_EQ(thumb(), 0);
    key(KEY_PGDN);
    EXPECT_EQ(lb()->current, 5);
    EXPECT_EQ(lb()->top, 5);
    key(KEY_UP); // above the view: one page up
    EXPECT_EQ(lb()->current, 4);
    EXPECT_EQ(lb()->top, 0);
}

TEST_F(ListTest, MouseSelectsAndReportsDoubleClicks) {
    make(5, 5, 1);
    clear_events();
    click(w, 6, 4); // element 2
    EXPECT_EQ(lb()->current, 2);
    EXPECT_EQ(list_flags(), (std::vector<int>{LB_NOTE_MOVED}));
    click(w, 6, 4); // the current element again: toggles its mark
    EXPECT_TRUE(strl_marked(strl_nth(list, 2)));
    clear_events();
    double_click(w, 6, 3);
    ASSERT_FALSE(events(EVT_LIST).empty());
    EXPECT_TRUE(list_flags().back() & LB_NOTE_DCLICK);
    EXPECT_EQ(events(EVT_LIST).back()[4], 1);
    // A press below the last element of the list only focuses it.
    ctl_focus(w, 3000, 1);
    pump();
    clear_events();
    click(w, 6, 7); // the bottom frame line
    EXPECT_EQ(ctl_focused(w)->id, 6000);
    EXPECT_EQ(lb()->current, 1);
    EXPECT_TRUE(events(EVT_LIST).empty());
}

TEST_F(ListTest, EmptyListIgnoresMovement) {
    make(0, 5, 0);
    clear_events();
    key(KEY_DOWN);
    key(KEY_END);
    EXPECT_TRUE(events(EVT_LIST).empty());
    EXPECT_EQ(lb_current(w, 6000), -1);
    EXPECT_EQ(text_at(w, 3, 2, 20), std::string(20, ' '));
}

TEST_F(ListTest, ArrowsAndThumbOfTheScrollBar) {
    make(10, 5, 0);
    clear_events();
    click(w, 23, 6); // down arrow: a line step moves the view and the cursor
    EXPECT_EQ(lb()->current, 1);
    EXPECT_EQ(lb()->top, 1);
    click(w, 23, 2); // up arrow
    EXPECT_EQ(lb()->current, 0);
    EXPECT_EQ(lb()->top, 0);
    click(w, 23, 5); // the track after the thumb: a page
    EXPECT_EQ(lb()->current, 5);
    // Drag the thumb to the last track cell: the last element.
    press(w, 23, 3 + thumb());
    move_held(w, 23, 4);
    move_held(w, 23, 5);
    release(w, 23, 5);
    pump();
    EXPECT_EQ(lb()->current, 9);
    EXPECT_EQ(thumb(), 2);
    // Back to the first cell: the first element.
    press(w, 23, 5);
    move_held(w, 23, 3);
    release(w, 23, 3);
    pump();
    EXPECT_EQ(lb()->current, 0);
}

TEST_F(ListTest, DragOffTheWindowPutsTheThumbBack) {
    make(10, 5, 0);
    press(w, 23, 3);
    move_held(w, 23, 5);
    headless_mouse(24, 79, 1); // outside the dialog
    headless_mouse(24, 79, 0);
    pump();
    EXPECT_EQ(thumb(), 0);
    EXPECT_EQ(lb()->current, 0);
}

// The release of a drag may never come (a terminal that lost it). A key ends the drag and still
// does its work; with nothing at all the drag gives up after its hold limit.
TEST_F(ListTest, DragWithoutReleaseEndsOnAKeyOrAfterTheHoldLimit) {
    make(10, 5, 0);
    press(w, 23, 3);
    move_held(w, 23, 5); // thumb to the last track cell: the last element
    headless_key(KEY_UP);
    pump();
    EXPECT_EQ(ui_captured(), 0);
    EXPECT_EQ(lb()->current, 8); // the key reached the list box after the drag
    // Held on the down arrow with nothing more: auto-repeat steps, then the loop ends.
    press(w, 23, 6);
    pump();
    EXPECT_EQ(ui_captured(), 0);
    EXPECT_EQ(lb()->current, 9);
    key(KEY_HOME);
    EXPECT_EQ(lb()->current, 0);
}

TEST_F(ListTest, DestroyTakesTheScrollBarAlong) {
    make(10, 5, 0);
    ASSERT_NE(ctl_find(w, 6000 + CTL_ID_LIMIT), nullptr);
    EXPECT_EQ(ctl_destroy(w, 6000), 0);
    EXPECT_EQ(ctl_find(w, 6000 + CTL_ID_LIMIT), nullptr);
    // The id is free again, bar included.
    LbTemplate t{};
    t.list = list;
    t.area = Rect{3, 2, 22, 6};
    t.line_style = 17;
    t.hot_pos = -1;
    t.scroll = 1;
    EXPECT_EQ(lb_create(w, &t, nullptr, nullptr, 6000, 1), 0);
    EXPECT_NE(ctl_find(w, 6000 + CTL_ID_LIMIT), nullptr);
}

TEST_F(ListTest, HotKeyFocusesTheList) {
    make(3, 5, 0);
    ctl_focus(w, 3000, 1);
    pump();
    key(key_alt_letter('l'));
    EXPECT_EQ(ctl_focused(w)->id, 6000);
}

TEST_F(ListTest, SelectAndAttach) {
    make(5, 5, 0);
    EXPECT_EQ(lb_select(w, 6000, 3), 0);
    EXPECT_EQ(lb_select(w, 6000, 5), -1);
    EXPECT_EQ(lb_select(w, 6000, 4), 0);
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(kept_marks(), (std::vector<int>{4}));
    EXPECT_EQ(lb()->current, 4);
    StrNode* other = nullptr;
    strl_add(&other, -1, "neu", 0, 0);
    EXPECT_EQ(lb_set_list(w, 6000, other), 0);
    pump();
    EXPECT_EQ(text_at(w, 3, 2, 4), " neu");
    EXPECT_EQ(text_at(w, 3, 3, 4), "    ");
    // The application may also write the list into the data and redraw.
    lb()->list = list;
    ctl_draw(w, 6000);
    pump();
    EXPECT_EQ(text_at(w, 3, 2, 10), " Eintrag 0");
    strl_delete(&other, -1);
}

TEST_F(ListTest, NoBarForTwoRowsAndCreationMustFit) {
    make(3, 2, 0);
    EXPECT_EQ(ctl_find(w, 6000 + CTL_ID_LIMIT), nullptr);
    LbTemplate t{};
    t.area = Rect{40, 2, 70, 5}; // the frame would leave the 60-column client area
    t.line_style = 17;
    EXPECT_EQ(lb_create(w, &t, nullptr, nullptr, 6001, 1), -1);
}

TEST(ThumbMapping, EndsAreExactAndOrderKept) {
    struct Case {
        int length, count;
    };
    for (Case c : {Case{3, 10}, Case{8, 100}, Case{20, 7}, Case{1, 5}, Case{5, 1}}) {
        SCOPED_TRACE(std::to_string(c.length) + "/" + std::to_string(c.count));
        EXPECT_EQ(sb_map_len(c.length, c.count, 0), 0);
        EXPECT_EQ(sb_map_len(c.length, c.count, -3), 0);
        EXPECT_EQ(sb_unmap_len(c.length, c.count, 0), 0);
        if (c.length > 1 && c.count > 1) {
            EXPECT_EQ(sb_map_len(c.length, c.count, c.count - 1), c.length - 1);
            EXPECT_EQ(sb_unmap_len(c.length, c.count, c.length - 1), c.count - 1);
        }
        int last = 0;
        for (int i = 0; i < c.count; i++) {
            const int t = sb_map_len(c.length, c.count, i);
            EXPECT_GE(t, last);
            EXPECT_LT(t, std::max(1, c.length));
            last = t;
        }
    }
}

} // namespace
