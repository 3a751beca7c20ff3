/*
 * Drives dialog windows through the in-memory console and checks focus movement, button marks, the
 * modal loop and the messages a dialog sends to its callback. callback() logs what it gets in
 * g_msgs and then lets g_answer choose the reply, so a test can refuse a close request. SetUp
 * clears both, so no test sees the log or the reply of the one before. A modal dlg_run returns
 * only when the dialog closes, so its keys are queued beforehand; a modeless one returns at once,
 * and its keys need a pump() before the result is checked.
 */
#include "ui/window_internal.h"
#include "ui_fixture.h"

#include <functional>

namespace {

struct Msg {
    int message;
    Event ev;
};
std::vector<Msg> g_msgs;
// Empty means the default reply in callback(). A test that sets it decides the reply to all
// messages, not just to close requests.
std::function<int(int, Event*)> g_answer;
void* g_last_user = nullptr;

// Logs before answering, so refused requests count too. Without g_answer a close request is
// granted by returning the message itself, and anything else leaves the dialog open.
int callback(int message, Event* ev, void* user) {
    g_msgs.push_back(Msg{message, *ev});
    g_last_user = user;
    if (g_answer) return g_answer(message, ev);
    return message == DLG_OK || message == DLG_CANCEL ? message : DLG_STAY;
}

int count_msgs(int message) {
    int n = 0;
    for (const auto& m : g_msgs)
        if (m.message == message) ++n;
    return n;
}

class DialogTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        g_msgs.clear();
        g_answer = nullptr;
    }
    // Created without VP_OPEN: the window is not shown until dlg_run opens it.
    int dialog(const Rect& r = R(10, 4, 60, 16)) {
        return vp_create(&r, BORDER | SHADOW | VP_DIALOG, nullptr, nullptr, dlg_proc);
    }
    // -1 stands for no focused control, so a comparison with an id fails instead of dereferencing
    // null.
    int focused(int w) {
        Control* c = ctl_focused(w);
        return c ? c->id : -1;
    }
    bool is_checked(int w, int id) { return (test_data(w, id)->state & BTN_CHECKED) != 0; }
};

// OK, group 1 (4001, 4002 checked, 4003), check box, group 2 (4011, 4012, none checked), a static
// text, Cancel.
int build_radio_dialog(int w) {
    // The order of these calls is the Tab order. The last argument of a radio button is its group
    // number.
    test_add(w, CTL_PUSH, 3000, 1, 0, "OK");
    test_add(w, CTL_RADIO, 4001, 1, 2, "a", 1);
    test_add(w, CTL_RADIO, 4002, 1, 3, "b", 1);
    test_add(w, CTL_RADIO, 4003, 1, 4, "c", 1);
    test_add(w, CTL_CHECK, 5000, 1, 6, "box");
    test_add(w, CTL_RADIO, 4011, 20, 2, "x", 2);
    test_add(w, CTL_RADIO, 4012, 20, 3, "y", 2);
    test_add(w, CTL_STATIC, 9000, 20, 6, "text");
    test_add(w, CTL_PUSH, 3001, 20, 8, "Abbrechen");
    // Checked by hand, so that Tab has to enter group 1 at its second button rather than at its
    // first.
    test_data(w, 4002)->state = BTN_CHECKED;
    return w;
}

TEST_F(DialogTest, TabWalksThroughRadioGroupsAndLeavesThemChecked) {
    const int w = build_radio_dialog(dialog());
    ASSERT_EQ(dlg_run(nullptr, w, callback), 0); // modeless: returns at once
    pump();
    EXPECT_EQ(focused(w), 3000); // the first control that is not static or a scroll bar
    std::vector<int> order;
    for (int i = 0; i < 6; ++i) {
        headless_key(KEY_TAB);
        pump();
        order.push_back(focused(w));
    }
    // A group is one stop: 3000 goes to 4002 (the checked one), past 4003 to 5000, then 4011, past
    // 4012 and the static text to 3001, and round to 3000 and 4002.
    EXPECT_EQ(order, (std::vector<int>{4002, 5000, 4011, 3001, 3000, 4002}));
    EXPECT_TRUE(is_checked(w, 4002));
    EXPECT_TRUE(is_checked(w, 4011)); // a group without a checked button: its first, now checked
    EXPECT_FALSE(is_checked(w, 4001));
    EXPECT_FALSE(is_checked(w, 4012));
    order.clear();
    for (int i = 0; i < 3; ++i) {
        headless_key(KEY_SHIFT_TAB);
        pump();
        order.push_back(focused(w));
    }
    // Backwards from 4002: 3000, then round the start to 3001, then 4011, which the forward walk
    // left checked.
    EXPECT_EQ(order, (std::vector<int>{3000, 3001, 4011}));
}

TEST_F(DialogTest, RadioKeysMoveInsideTheGroupAndWrap) {
    const int w = build_radio_dialog(dialog());
    dlg_run(nullptr, w, callback);
    pump();
    ASSERT_EQ(ctl_focus(w, 4002, 1), 0);
    pump();
    std::vector<int> order;
    // From 4002, Down gives 4003, Down wraps to 4001, Up wraps back to 4003, and Ctrl+P, acting as
    // Up, gives 4002.
    for (int key : std::vector<int>{KEY_DOWN, KEY_DOWN, KEY_UP, 16 /* Ctrl+P */}) {
        headless_key(key);
        pump();
        order.push_back(focused(w));
        int checked = 0;
        for (int id : {4001, 4002, 4003})
            checked += is_checked(w, id);
        // The check moves with the focus, so after every key the new button is checked and the old
        // one is not.
        EXPECT_EQ(checked, 1) << "one selected button per group";
    }
    EXPECT_EQ(order, (std::vector<int>{4003, 4001, 4003, 4002}));
    EXPECT_TRUE(is_checked(w, 4002));
    // A disabled member is skipped.
    ctl_disable(w, 4003, 1, 1);
    // The focus is on 4002 and 4003 is disabled, so Down passes over it and wraps to 4001.
    headless_key(KEY_DOWN);
    pump();
    EXPECT_EQ(focused(w), 4001);
    // On a button that is not a radio button the radio keys are field keys (Ctrl+N / Ctrl+P).
    ctl_focus(w, 5000, 1);
    // Code 14 is Ctrl+N. The field after the check box is group 2, which has no checked button
    // yet, so its first one gets the focus.
    headless_key(14);
    pump();
    EXPECT_EQ(focused(w), 4011);
}

TEST_F(DialogTest, FocusStaysWhenTheGroupHoldsTheOnlyFocusableControls) {
    const int w = dialog();
    test_add(w, CTL_STATIC, 9000, 1, 0, "Nur Radio");
    test_add(w, CTL_RADIO, 4001, 1, 2, "a", 1);
    test_add(w, CTL_RADIO, 4002, 1, 3, "b", 1);
    dlg_run(nullptr, w, callback);
    pump();
    EXPECT_EQ(focused(w), 4001);
    // Tab leaves the group, finds nothing else to focus and comes back to the same button, instead
    // of moving on to 4002 or dropping the focus.
    headless_key(KEY_TAB);
    pump();
    EXPECT_EQ(focused(w), 4001);
    EXPECT_TRUE(is_checked(w, 4001));
}

TEST_F(DialogTest, EscAndEnterResultsOfTheModalLoop) {
    // enter_msgs and esc_msgs count requests, granted or not: with ESC refused and ENTER then
    // accepted, both are 1 and the result is 0, from the request that closed the dialog.
    const struct {
        std::vector<int> keys;
        std::function<int(int, Event*)> answer;
        int result;
        int enter_msgs;
        int esc_msgs;
    } cases[] = {
        {{KEY_ESC}, nullptr, -1, 0, 1},  // ESC cancels
        {{KEY_ENTER}, nullptr, 0, 1, 0}, // ENTER: OK
        {{KEY_ESC, KEY_ENTER},           // ESC refused, then OK
         [](int m, Event*) { return m == DLG_CANCEL ? DLG_STAY
                                    : m == DLG_OK   ? DLG_OK
                                                    : DLG_STAY; },
         0,
         1,
         1},
        {{KEY_ENTER, KEY_ESC}, // ENTER stays, ESC cancels
         [](int m, Event*) {
             return m == DLG_OK ? DLG_STAY : m == DLG_CANCEL ? DLG_CANCEL : DLG_STAY;
         },
         -1,
         1,
         1},
        {{'x', KEY_ENTER}, // any other answer is 1003
         [](int m, Event*) { return m == DLG_OK ? DLG_OK : 4711; },
         0,
         1,
         0},
    };
    for (const auto& c : cases) {
        reopen();
        g_msgs.clear();
        g_answer = c.answer;
        const Rect ur = R(1, 1, 30, 5);
        // An open window below the dialog, to check that closing the dialog makes it active again.
        const int under = vp_create(&ur, BORDER | VP_OPEN, nullptr, nullptr, record_proc);
        const int w = build_radio_dialog(dialog());
        ASSERT_EQ(dlg_set_modal(w, DLG_MODAL_MODE), 0);
        // Queued before dlg_run, because the modal loop reads them and the test gets control back
        // only after the dialog has closed.
        for (int k : c.keys)
            headless_key(k);
        EXPECT_EQ(dlg_run(nullptr, w, callback), c.result);
        EXPECT_EQ(count_msgs(DLG_OK), c.enter_msgs);
        EXPECT_EQ(count_msgs(DLG_CANCEL), c.esc_msgs);
        EXPECT_EQ(vp_get_flags(w) & VP_OPEN, 0); // hidden
        EXPECT_EQ(vp_active(), under);
        EXPECT_EQ(dlg_is_modal(w), 1); // can be run again
        EXPECT_EQ(evt_pending(), 0);   // everything the close queued has been handled
        // The modal loop only hides the dialog when it ends; the window and its controls exist
        // until this call.
        vp_destroy(w);
    }
}

TEST_F(DialogTest, TheDefaultCallbackAnswersEveryCloseRequestWithOk) {
    const int w = build_radio_dialog(dialog());
    dlg_set_modal(w, DLG_MODAL_MODE);
    headless_key(KEY_ESC);
    // The same ESC gives -1 with callback(); with a null callback the cancel request is answered
    // with OK, hence 0.
    EXPECT_EQ(dlg_run(nullptr, w, nullptr), 0);
}

TEST_F(DialogTest, ModalDialogRepaintsWhatItUncoveredBeforeReturning) {
    flush();
    // Text and attributes are compared separately, since a shadow left behind could change the
    // colours of cells and not their characters.
    const std::string empty_text = headless_text(), empty_attrs = headless_attrs();
    const int w = build_radio_dialog(dialog());
    dlg_set_modal(w, DLG_MODAL_MODE);
    headless_key(KEY_ESC);
    // No pump() follows before the comparison, so paint work still queued when dlg_run returns
    // would show up as a difference.
    EXPECT_EQ(dlg_run(nullptr, w, callback), -1);
    ui_refresh();
    EXPECT_EQ(headless_text(), empty_text);
    EXPECT_EQ(headless_attrs(), empty_attrs);
}

TEST_F(DialogTest, CallbackProtocol) {
    const int w = build_radio_dialog(dialog());
    // dlg_run gets a null argument below, which must leave this user pointer in place for the
    // callback.
    vp_set_user(w, this);
    dlg_set_modal(w, DLG_MODAL_MODE);
    headless_key('q');
    headless_key(KEY_ENTER);
    ASSERT_EQ(dlg_run(nullptr, w, callback), 0);
    // Looks for the first DLG_INIT instead of expecting it at index 0, since other messages may
    // come before it. The assertion after the loop guards the indexing.
    size_t init = 0;
    while (init < g_msgs.size() && g_msgs[init].message != DLG_INIT)
        ++init;
    ASSERT_LT(init, g_msgs.size());
    EXPECT_EQ(g_msgs[init].ev[0], EVT_CLOSE); // activation, as a close-type event
    EXPECT_EQ(g_msgs[init].ev[2], 1);
    EXPECT_EQ(g_msgs[init].ev[3], 0);
    bool paint = false, key = false;
    for (size_t i = 0; i < g_msgs.size(); ++i) {
        // For DLG_EVENT the callback sees the raw event: ev[0] is its type and, for a key, ev[2]
        // the key code.
        const auto& m = g_msgs[i];
        if (m.ev[0] == EVT_PAINT) {
            EXPECT_GT(i, init) << "init comes before the first paint";
        }
        if (m.message == DLG_EVENT && m.ev[0] == EVT_PAINT) paint = true;
        if (m.message == DLG_EVENT && m.ev[0] == EVT_KEY && m.ev[2] == 'q') key = true;
        if (m.message == DLG_OK) {
            EXPECT_EQ(m.ev[0], EVT_CLOSE);
            EXPECT_EQ(m.ev[3], 0);
        }
    }
    EXPECT_TRUE(paint);
    EXPECT_TRUE(key);
    EXPECT_EQ(g_last_user, this);
    // dlg_run's argument, when given, becomes the user pointer.
    int other = 0;
    headless_key(KEY_ESC);
    // Runs the same window a second time, which works because the first run only hid it.
    EXPECT_EQ(dlg_run(&other, w, callback), -1);
    EXPECT_EQ(g_last_user, &other);
}

TEST_F(DialogTest, InitIsSentAgainWhenTheDialogBecomesActiveAgain) {
    const int w = build_radio_dialog(dialog());
    dlg_set_modal(w, DLG_MODAL_MODE);
    int box = -1;
    // Runs inside the outer dlg_run, so the box below is a modal loop nested in that of the
    // dialog.
    g_answer = [&](int m, Event* ev) {
        if (m == DLG_EVENT && (*ev)[0] == EVT_KEY && (*ev)[2] == 'm') {
            // A message box over the dialog, answered with ENTER.
            const Rect br = R(20, 8, 50, 11);
            box = vp_create(&br, BORDER | VP_DIALOG, nullptr, nullptr, dlg_proc);
            test_add(box, CTL_PUSH, 3000, 1, 1, "OK");
            dlg_set_modal(box, DLG_MODAL_MODE);
            // Queued only now, when the box is the modal window; queued together with the 'm', it
            // would not test the nested loop as clearly.
            headless_key(KEY_ENTER);
            // The null callback keeps the box's own messages out of g_msgs, so the count at the
            // end covers the outer dialog alone.
            const int r = dlg_run(nullptr, box, nullptr);
            vp_destroy(box);
            EXPECT_EQ(r, 0);
            headless_key(KEY_ESC); // then the dialog itself is cancelled
        }
        return m == DLG_CANCEL ? DLG_CANCEL : DLG_STAY;
    };
    headless_key('m');
    EXPECT_EQ(dlg_run(nullptr, w, callback), -1);
    // One for the first activation and one when the dialog becomes active again after the box is
    // gone.
    EXPECT_EQ(count_msgs(DLG_INIT), 2);
}

TEST_F(DialogTest, MarkedPushButtonFollowsTheFocus) {
    const int w = build_radio_dialog(dialog());
    // BTN_DEFAULT says which push button is the default; BTN_CHECKED on a push button is the mark
    // that moves with the focus.
    test_data(w, 3000)->state = BTN_DEFAULT;
    dlg_run(nullptr, w, callback);
    pump();
    ctl_focus(w, 5000, 1); // not a push button: the default button is marked
    pump();
    EXPECT_TRUE(is_checked(w, 3000));
    EXPECT_FALSE(is_checked(w, 3001));
    ctl_focus(w, 3001, 1);
    pump();
    EXPECT_TRUE(is_checked(w, 3001));
    EXPECT_FALSE(is_checked(w, 3000));
    // Losing the mark to 3001 must not cost the button its default role, or the mark could not
    // return to it later.
    EXPECT_TRUE(test_data(w, 3000)->state & BTN_DEFAULT);
    // A hot key asks for the focus: the button becomes the marked one, the dialog stays.
    test_data(w, 3000)->hot = KEY_ALT_F1;
    headless_key(KEY_ALT_F1);
    pump();
    EXPECT_EQ(focused(w), 3000);
    EXPECT_TRUE(is_checked(w, 3000));
    EXPECT_FALSE(is_checked(w, 3001));
    EXPECT_TRUE(vp_get_flags(w) & VP_OPEN);
    // A disabled push button takes no part.
    ctl_disable(w, 3001, 1, 1);
    // The mark is set by hand on the disabled button. Moving the focus to the check box would
    // clear it on an enabled one; here it has to stay.
    test_data(w, 3001)->state = BTN_CHECKED;
    ctl_focus(w, 5000, 1);
    pump();
    EXPECT_TRUE(is_checked(w, 3001));
}

TEST_F(DialogTest, CheckFieldsAsksEveryVisibleEnabledPrompter) {
    const int w = dialog();
    test_add(w, CTL_PROMPTER, 7000, 1, 1, "Feld");
    test_add(w, CTL_PROMPTER, 7001, 1, 2, "Feld");
    test_add(w, CTL_PUSH, 3000, 1, 4, "OK");
    EXPECT_EQ(dlg_check_fields(w), 0);
    test_data(w, 7001)->valid = 0;
    // Drops the calls of the first check, so the counts below belong to the failing one alone.
    g_ctl_log.clear();
    EXPECT_EQ(dlg_check_fields(w), -1);
    // Both fields are asked once, the valid one as well as the invalid one.
    EXPECT_EQ(test_count(7000, CTL_MSG_VALIDATE), 1);
    EXPECT_EQ(test_count(7001, CTL_MSG_VALIDATE), 1);
    ctl_show(w, 7001, 1, 0);
    EXPECT_EQ(dlg_check_fields(w), 0);
    // Visible again, so that being disabled is the only reason left for passing over the invalid
    // field.
    ctl_show(w, 7001, 1, 1);
    ctl_disable(w, 7001, 1, 1);
    EXPECT_EQ(dlg_check_fields(w), 0);
    EXPECT_EQ(dlg_check_fields(99), -1);
}

TEST_F(DialogTest, ModalFlagsAndRefusals) {
    const Rect pr = R(1, 1, 20, 5);
    const int plain = vp_create(&pr, BORDER, nullptr, nullptr, record_proc);
    EXPECT_EQ(dlg_set_modal(plain, DLG_MODAL_MODE), -1); // no controls
    EXPECT_EQ(dlg_is_modal(plain), -1);
    EXPECT_EQ(dlg_run(nullptr, plain, callback), -1);
    test_add(plain, CTL_PUSH, 3000, 1, 1, "OK");
    EXPECT_EQ(dlg_run(nullptr, plain, callback), -1); // not a dialog
    // The 1 that dlg_is_modal reports is not a mode that dlg_set_modal takes; pass the DLG_
    // constants.
    EXPECT_EQ(dlg_set_modal(plain, 1), -1);
    EXPECT_EQ(dlg_set_modal(plain, DLG_MODELESS), 0);
    EXPECT_EQ(dlg_is_modal(plain), 0);
    EXPECT_EQ(dlg_set_modal(plain, DLG_MODAL_MODE), 0);
    EXPECT_EQ(dlg_is_modal(plain), 1);
    EXPECT_EQ(dlg_set_modal(vp_background(), DLG_MODAL_MODE), -1);
    EXPECT_EQ(dlg_run(nullptr, vp_background(), callback), -1);
    EXPECT_EQ(dlg_run(nullptr, 99, callback), -1);
    // The active window cannot be hidden while it is modal.
    vp_show(plain, SHOW_KEEP);
    EXPECT_EQ(vp_hide(plain), -1);
}

TEST_F(DialogTest, CloseEventsFromTheApplication) {
    const struct {
        int flags;
        int result;
        bool open_after;
    } cases[] = {{CLOSE_OK, DLG_OK, false}, {CLOSE_CANCEL, DLG_CANCEL, false}, {0, DLG_STAY, true}};
    for (const auto& c : cases) {
        reopen();
        const int w = build_radio_dialog(dialog());
        dlg_run(nullptr, w, callback);
        pump();
        Event e{};
        e[0] = EVT_CLOSE;
        e[3] = c.flags;
        // evt_send calls the dialog's procedure directly, so the answer and the hidden window can
        // be checked without a pump().
        EXPECT_EQ(evt_send(w, &e), c.result);
        EXPECT_EQ((vp_get_flags(w) & VP_OPEN) != 0, c.open_after);
        EXPECT_EQ(dlg_is_modal(w), 0); // still a (modeless) dialog
    }
}

} // namespace

namespace {

TEST_F(DialogTest, ButtonPressesByKeyAndMouseEndTheModalLoop) {
    const struct {
        bool mouse;
        int result;
    } cases[] = {{false, 0}, {true, -1}};
    for (const auto& c : cases) {
        reopen();
        // For a button event ev[3] is the control's id and ev[5] what happened to it. Everything
        // but a press is answered with DLG_STAY, so only the button can end the loop.
        g_answer = [](int m, Event* ev) {
            if (m == DLG_EVENT && (*ev)[0] == EVT_BUTTON && (*ev)[5] == BTN_EV_PRESSED)
                return (*ev)[3] == 3000 ? DLG_OK : DLG_CANCEL;
            return DLG_STAY;
        };
        const int w = build_radio_dialog(dialog());
        dlg_set_modal(w, DLG_MODAL_MODE);
        if (c.mouse) {
            // Cancel lies at client (20, 8): screen row 5 + 8, column 10 + 20.
            headless_mouse(13, 31, 1);
            headless_mouse(13, 31, 0);
        } else {
            headless_key(' '); // OK has the focus first
        }
        EXPECT_EQ(dlg_run(nullptr, w, callback), c.result);
        vp_destroy(w);
    }
}

} // namespace
