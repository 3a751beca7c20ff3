/*
 * Checks the event queue and the way keys and mouse input find their receiver: menu bar, focused
 * control, hot key, window or background. Input is put in through the headless_ calls and pump()
 * delivers it; record_proc logs what windows get in g_seen, and the test controls log their calls
 * in g_ctl_log. Creating a window queues events of its own, so tests pump and clear the logs
 * before the part they measure. In an event, ev[0] is the type and ev[1] the window; the rest
 * depends on the type.
 */
#include "ui/window_internal.h"
#include "ui_fixture.h"

namespace {

// Windows made here share record_proc, so g_seen mixes their events; ev[1] tells them apart.
int make(const Rect& r, int flags) {
    return vp_create(&r, flags, nullptr, nullptr, record_proc);
}

class EventTest : public UiTest {};

TEST_F(EventTest, FullQueueDropsTheNewestAndCountsIt) {
    const int w = make(R(1, 1, 10, 5), 0);
    // Empties the queue of the events from creating the window; otherwise fewer than
    // EVT_QUEUE_SIZE posts would fit.
    pump();
    g_seen.clear();
    for (int i = 0; i < EVT_QUEUE_SIZE + 8; ++i) {
        Event e{};
        e[0] = EVT_KEY;
        e[2] = 1000 + i;
        // The first EVT_QUEUE_SIZE posts succeed and the last 8 return -1, which is the number
        // evt_dropped() must report.
        EXPECT_EQ(evt_post(w, &e), i < EVT_QUEUE_SIZE ? 0 : -1);
    }
    EXPECT_EQ(evt_pending(), EVT_QUEUE_SIZE);
    EXPECT_EQ(evt_dropped(), 8);
    pump();
    ASSERT_EQ(g_seen.size(), static_cast<size_t>(EVT_QUEUE_SIZE));
    for (int i = 0; i < EVT_QUEUE_SIZE; ++i)
        EXPECT_EQ(g_seen[i].ev[2], 1000 + i); // nothing overwritten
}

TEST_F(EventTest, EventForADestroyedWindowReachesNobody) {
    const int w = make(R(1, 1, 10, 5), 0);
    pump();
    Event e{};
    e[0] = EVT_KEY;
    e[2] = 'a';
    // Only posted, not pumped, so it is still queued when its window goes.
    evt_post(w, &e);
    ASSERT_EQ(vp_destroy(w), 0);
    // The slot is taken again before the event is read: the new window must not get it.
    const int again = make(R(1, 1, 10, 5), 0);
    // The case depends on the number being reused: with a different one, the old event could not
    // reach the new window anyway.
    ASSERT_EQ(again, w);
    g_seen.clear();
    pump();
    for (const auto& s : g_seen)
        EXPECT_NE(s.ev[0], EVT_KEY);
    // The new window gets its own creation event and nothing meant for its predecessor, not even
    // the news of its destruction.
    EXPECT_EQ(count_seen(again, EVT_CREATED), 1);
    EXPECT_EQ(count_seen(again, EVT_DESTROYED), 0);
}

TEST_F(EventTest, SendCallsAtOnceOrQueuesForAWindowWithoutProcedure) {
    const int w = make(R(1, 1, 10, 5), 0);
    const Rect r = R(20, 1, 30, 5);
    const int bare = vp_create(&r, 0, nullptr, nullptr, nullptr);
    pump();
    g_seen.clear();
    Event e{};
    e[0] = EVT_KEY;
    e[2] = 'x';
    // No pump() is needed: the procedure runs inside evt_send, which also fills in the window
    // number checked below.
    EXPECT_EQ(evt_send(w, &e), 1); // the recording procedure's answer
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].ev[1], w);
    // Also 1, but here it means the event was queued, as the pending count shows.
    EXPECT_EQ(evt_send(bare, &e), 1);
    EXPECT_EQ(evt_pending(), 1);
    Event got{};
    ASSERT_EQ(evt_get(&got, 0, 0), 1);
    EXPECT_EQ(got[1], bare);
    // Getting the event works, but dispatching it fails because the window has no procedure to
    // call.
    EXPECT_EQ(evt_dispatch(&got), -1);
    EXPECT_EQ(evt_send(77, &e), -1);
}

TEST_F(EventTest, IdleWhenNothingIsQueuedAndFlushDiscards) {
    pump();
    Event e{};
    // An empty queue returns 0 and still fills in the event, as EVT_IDLE for the background
    // window.
    EXPECT_EQ(evt_get(&e, 0, 0), 0);
    EXPECT_EQ(e[0], EVT_IDLE);
    EXPECT_EQ(e[1], vp_background());
    const int w = make(R(1, 1, 10, 5), 0);
    (void)w;
    EXPECT_GT(evt_pending(), 0);
    // The last argument 1 throws away what is queued, here the events from creating the window,
    // instead of returning one of them.
    EXPECT_EQ(evt_get(&e, 0, 1), 0);
    EXPECT_EQ(evt_pending(), 0);
}

TEST_F(EventTest, KeysGoToTheFocusedControlThenToHotKeysThenToTheWindow) {
    const int w = make(R(1, 1, 40, 10), VP_OPEN);
    test_add(w, CTL_PUSH, 3000, 1, 1, "OK");
    test_add(w, CTL_PUSH, 3001, 10, 1, "Abbrechen");
    test_data(w, 3001)->hot = 'a';
    pump();
    ASSERT_EQ(ctl_focus(w, 3000, 1), 0);
    g_seen.clear();
    g_ctl_log.clear();
    // The three keys each end at a different stage: focused control, hot key of another control,
    // window.
    headless_key(' '); // consumed by the focused button: a press
    headless_key('a'); // the other button's hot key: a focus request
    headless_key('q'); // nobody's: queued for the window
    pump();
    std::vector<int> types;
    for (const auto& s : g_seen)
        types.push_back(s.ev[0]);
    // The push button checked itself when it got the focus, so SPACE only presses it.
    EXPECT_EQ(count_seen(w, EVT_BUTTON), 1);
    // The hot key asks for the focus; a plain window does nothing more with it.
    ASSERT_EQ(count_seen(w, EVT_CONTROL), 1);
    for (const auto& s : g_seen)
        if (s.ev[0] == EVT_CONTROL) {
            EXPECT_EQ(s.ev[3], 3001);
            EXPECT_EQ(s.ev[5], CTL_NOTE_ASK_FOCUS);
        }
    int keys = 0;
    for (const auto& s : g_seen)
        if (s.ev[0] == EVT_KEY) {
            ++keys;
            EXPECT_EQ(s.ev[2], 'q');
        }
    EXPECT_EQ(keys, 1);
    // The focused control was asked first for each key.
    EXPECT_EQ(g_ctl_log.front().id, 3000);
}

TEST_F(EventTest, ReleaseAwayFromThePressDoesNotActivate) {
    const int low = make(R(1, 1, 20, 10), BORDER | VP_OPEN);
    const int top = make(R(30, 1, 50, 10), BORDER | VP_OPEN);
    pump();
    ASSERT_EQ(vp_active(), top);
    // Screen row 3 is desktop row 2: inside low's client area.
    headless_mouse(3, 5, 1);
    headless_mouse(3, 6, 1);
    headless_mouse(3, 6, 0);
    pump();
    EXPECT_EQ(vp_active(), top);
    // Moves the clock on so that the next press on the same cell is not taken as a double click.
    headless_advance(1000);
    // Press and release now share one cell, which makes it a click and activates the window.
    headless_mouse(3, 5, 1);
    headless_mouse(3, 5, 0);
    pump();
    EXPECT_EQ(vp_active(), low);
    // A click on the background activates nothing.
    headless_advance(1000);
    headless_mouse(20, 70, 1);
    headless_mouse(20, 70, 0);
    pump();
    EXPECT_EQ(vp_active(), low);
}

TEST_F(EventTest, ClickOnACoveredWindowUnderAModalWindowDoesNothing) {
    const int low = make(R(1, 1, 20, 10), BORDER | VP_OPEN);
    const int modal = make(R(30, 1, 50, 10), BORDER | VP_OPEN | VP_MODAL);
    pump();
    g_seen.clear();
    headless_mouse(3, 5, 1);
    headless_mouse(3, 5, 0);
    pump();
    EXPECT_EQ(vp_active(), modal);
    // The click is dropped altogether: neither the window under the pointer nor the modal one
    // hears of it.
    EXPECT_EQ(count_seen(low, EVT_MOUSE), 0);
    EXPECT_EQ(count_seen(modal, EVT_MOUSE), 0);
    // Ctrl+Z does not change windows under a modal one either; the key reaches it.
    headless_key(26);
    pump();
    EXPECT_EQ(vp_active(), modal);
    EXPECT_EQ(count_seen(modal, EVT_KEY), 1);
}

TEST_F(EventTest, MouseInsideTheActiveWindowIsClientRelative) {
    const int w = make(R(10, 5, 30, 10), BORDER | VP_OPEN);
    pump();
    g_seen.clear();
    headless_mouse(7, 12, 0); // a plain move: not reported
    headless_mouse(7, 12, 1);
    headless_mouse(7, 13, 1);
    headless_mouse(7, 13, 0);
    headless_mouse(7, 14, 0); // move after the release: not reported
    pump();
    std::vector<std::array<int, 4>> got;
    for (const auto& s : g_seen)
        if (s.ev[0] == EVT_MOUSE) got.push_back({s.ev[2], s.ev[3], s.ev[4], s.ev[5]});
    // Screen row 7 less the menu bar line and the window's row 5 is client row 1; column 12 less
    // 10 is 2. Of five inputs three are reported: press, drag with the button held (again
    // CLICK_PRESS) and release.
    const std::vector<std::array<int, 4>> want = {
        {2, 1, CLICK_PRESS, MB_LEFT}, {3, 1, CLICK_PRESS, MB_LEFT}, {3, 1, CLICK_NONE, 0}};
    EXPECT_EQ(got, want);
    // With plain moves asked for, moves are reported too.
    vp_set_flags(w, MOUSE_MOVES, 1);
    g_seen.clear();
    headless_mouse(8, 15, 0);
    pump();
    EXPECT_EQ(count_seen(w, EVT_MOUSE), 1);
}

TEST_F(EventTest, FrameClicksCarryTheEdgeAndFrameBarsTakeTheirLines) {
    const int w = make(R(10, 5, 30, 10), BORDER | VSCROLL | VP_OPEN);
    pump();
    ASSERT_EQ(vp_active(), w);
    g_seen.clear();
    g_ctl_log.clear();
    // Top frame line: screen row 5; right frame line col 31; left col 9; bottom row 12.
    headless_mouse(5, 15, 1);
    headless_mouse(5, 15, 0);
    pump();
    headless_advance(1000); // no double click
    headless_mouse(12, 9, 1);
    headless_mouse(12, 9, 0);
    pump();
    headless_advance(1000);
    headless_mouse(8, 31, 1); // on the vertical bar
    headless_mouse(8, 31, 0);
    pump();
    std::vector<int> edges;
    for (const auto& s : g_seen)
        if (s.ev[0] == EVT_MOUSE && s.ev[4] == CLICK_PRESS) {
            // A press on the frame has no client position, so both coordinates are -1 and ev[5]
            // names the edge in its low four bits.
            EXPECT_EQ(s.ev[2], -1);
            EXPECT_EQ(s.ev[3], -1);
            edges.push_back(s.ev[5] & 0x0F);
        }
    // The second click hits the lower left corner, so two edges are combined. The third is missing
    // here because the scroll bar took it.
    EXPECT_EQ(edges, (std::vector<int>{EDGE_TOP, EDGE_LEFT | EDGE_BOTTOM}));
    int bar_input = 0;
    for (const auto& l : g_ctl_log)
        if (l.id == SB_VERTICAL_ID && l.msg == CTL_MSG_INPUT) ++bar_input;
    // Press and release each reach the bar as one input.
    EXPECT_EQ(bar_input, 2);
}

TEST_F(EventTest, CtrlZCyclesThroughTheOpenWindows) {
    const int a = make(R(1, 1, 10, 5), BORDER | VP_OPEN);
    const int b = make(R(20, 1, 30, 5), BORDER | VP_OPEN);
    const int c = make(R(40, 1, 50, 5), BORDER | VP_OPEN);
    pump();
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        headless_key(26);
        pump();
        order.push_back(vp_active());
    }
    // c was opened last and is active, so the first Ctrl+Z goes round to a, then b, c and a again.
    EXPECT_EQ(order, (std::vector<int>{a, b, c, a}));
    // Without the menu bar there is no Ctrl+Z.
    ui_close();
    headless_install(25, true, 3);
    // Set between closing and opening, because the layout of the desktop depends on it when the UI
    // opens.
    ui_set_menu_enabled(0);
    ASSERT_EQ(ui_open(nullptr), 0);
    test_kinds_register();
    const int x = make(R(1, 1, 10, 5), BORDER | VP_OPEN);
    const int y = make(R(20, 1, 30, 5), BORDER | VP_OPEN);
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    pump();
    headless_key(26);
    pump();
    // y was opened last and stays active; a working Ctrl+Z would have switched to x.
    EXPECT_EQ(vp_active(), y);
    Rect desk;
    vp_get_rects(y, nullptr, nullptr, &desk);
    // With 25 lines counted from 0 the last row is 24; no line is set aside for the menu bar.
    EXPECT_EQ(desk.row2, 24); // the whole screen is desktop
    ui_close();
    // Puts the menu bar back, since the other tests count on its line in their screen rows.
    ui_set_menu_enabled(1);
    open_ui(25, true, 3);
}

int g_menu_keys = 0, g_menu_press = 0;
// Returns 1 for a key it takes, which then does not reach the window, and 0 for others.
int menu_key(int key) {
    if (key != KEY_F10) return 0;
    ++g_menu_keys;
    return 1;
}
int menu_press(int col, int row) {
    ++g_menu_press;
    return 1;
}

TEST_F(EventTest, MenuBarHooksAndCapture) {
    MenuHooks h{menu_key, menu_press, nullptr};
    ui_set_menu_hooks(&h);
    const int w = make(R(10, 5, 30, 10), BORDER | VP_OPEN);
    pump();
    g_seen.clear();
    headless_key(KEY_F10);
    headless_mouse(0, 3, 1);
    headless_mouse(0, 3, 0);
    pump();
    EXPECT_EQ(g_menu_keys, 1);
    // The release on the bar does not call the hook a second time.
    EXPECT_EQ(g_menu_press, 1);
    EXPECT_EQ(count_seen(w, EVT_KEY), 0);

    // While captured, raw input goes to the background window with screen positions.
    ui_capture(1);
    headless_key('z');
    headless_mouse(7, 12, 1);
    Event e{};
    std::vector<Event> bg;
    // Reads the queue directly instead of pumping, to see which window each event is addressed to.
    while (evt_get(&e, 0, 0))
        if (e[1] == vp_background()) bg.push_back(e);
    ui_capture(0);
    ASSERT_EQ(bg.size(), 2u);
    EXPECT_EQ(bg[0][0], EVT_KEY);
    EXPECT_EQ(bg[0][2], 'z');
    EXPECT_EQ(bg[1][0], EVT_MOUSE);
    // Screen column 12 and row 7 arrive unchanged; uncaptured, this window would get them as
    // client position 2, 1.
    EXPECT_EQ(bg[1][2], 12);
    EXPECT_EQ(bg[1][3], 7);
    EXPECT_EQ(g_menu_keys, 1);
    // Takes the hooks out again so that later tests run without them.
    ui_set_menu_hooks(nullptr);
}

TEST_F(EventTest, ActivationTakesAndGivesBackTheFocus) {
    const int a = make(R(1, 1, 20, 5), BORDER | VP_OPEN);
    test_add(a, CTL_PUSH, 3000, 1, 1, "OK");
    test_add(a, CTL_CHECK, 5000, 1, 2, "Box");
    pump();
    ASSERT_EQ(ctl_focus(a, 5000, 1), 0);
    const int b = make(R(30, 1, 50, 5), BORDER | VP_OPEN);
    pump();
    EXPECT_EQ(ctl_focused(a), nullptr);
    // Losing activation clears the focus but remembers its holder, which is how 5000 gets it back
    // below, and not the first control 3000.
    EXPECT_EQ(ctl_last_focus(a)->id, 5000);
    EXPECT_EQ(count_seen(a, EVT_ACTIVATE), 2); // gained, then lost
    vp_activate(a);
    pump();
    ASSERT_NE(ctl_focused(a), nullptr);
    EXPECT_EQ(ctl_focused(a)->id, 5000);
    (void)b;
}

TEST_F(EventTest, ControlOperationsRefuseWhatDoesNotExist) {
    const int w = make(R(1, 1, 40, 10), VP_OPEN);
    ASSERT_NE(test_add(w, CTL_PUSH, 3000, 1, 1, "OK"), nullptr);
    EXPECT_EQ(test_add(w, CTL_PUSH, 3000, 1, 2, "dup"), nullptr);  // id in use
    EXPECT_EQ(test_add(w, CTL_PUSH, 32001, 1, 2, "big"), nullptr); // id too large
    EXPECT_EQ(test_add(w, 20, 4, 1, 2, "kind"), nullptr);          // no procedure
    EXPECT_EQ(test_add(77, CTL_PUSH, 4, 1, 2, "win"), nullptr);    // no window
    SbData* sb = new SbData{3, 0, 1, 3000};
    // The id limit that stopped 32001 for a push button does not hold for a scroll bar: 3000 +
    // 32001 = 35001 is accepted.
    EXPECT_NE(ctl_add(w, CTL_SCROLLBAR, 3000 + 32001, 0, Rect{20, 1, 20, 5}, nullptr, sb, 1),
              nullptr);
    Control out{};
    EXPECT_EQ(ctl_get(w, 3000, &out), 0);
    EXPECT_EQ(out.kind, CTL_PUSH);
    EXPECT_EQ(ctl_get(w, 1, &out), -1);
    EXPECT_EQ(ctl_disable(w, 1, 1, 1), -1);
    EXPECT_EQ(ctl_show(w, 1, 1, 1), -1);
    EXPECT_EQ(ctl_focus(w, 1, 1), -1);
    EXPECT_EQ(ctl_draw(w, 1), -1);
    EXPECT_EQ(ctl_destroy(w, 1), -1);
    EXPECT_EQ(ctl_disable(w, 3000, 1, 1), 0);
    // With 0 as third argument ctl_disable only reports the state, here 1 for disabled; with 1 it
    // sets it and returns the former one.
    EXPECT_EQ(ctl_disable(w, 3000, 0, 0), 1);
    EXPECT_EQ(ctl_focus(w, 3000, 1), -1); // disabled
    ctl_disable(w, 3000, 1, 0);
    test_data(w, 3000)->refuse = 1;
    EXPECT_EQ(ctl_focus(w, 3000, 1), -1); // the control refuses
    EXPECT_EQ(ctl_focused(w), nullptr);
    test_data(w, 3000)->refuse = 0;
    EXPECT_EQ(ctl_focus(w, 3000, 1), 0);
    // A last argument of 0 takes the focus away, which works only while the control has it, so the
    // repeat fails.
    EXPECT_EQ(ctl_focus(w, 3000, 0), 0);
    EXPECT_EQ(ctl_focus(w, 3000, 0), -1); // no longer focused
    EXPECT_EQ(ctl_destroy(w, 3000), 0);
    EXPECT_EQ(ctl_find(w, 3000), nullptr);
}

TEST_F(EventTest, HiddenControlIsOverdrawnAndShownOneDrawsItself) {
    const int w = make(R(1, 1, 40, 10), VP_OPEN);
    test_add(w, CTL_PUSH, 3000, 1, 1, "OK");
    pump();
    flush();
    // Row 3 is the menu bar line plus window row 1 plus control row 1; column 2 is window column 1
    // plus control column 1.
    EXPECT_EQ(span(3, 2, 4), "[ OK");
    EXPECT_EQ(ctl_show(w, 3000, 1, 0), 1);
    flush();
    EXPECT_EQ(span(3, 2, 4), "    ");
    // Only asks: a third argument of 0 leaves the control hidden and returns 0 for it.
    EXPECT_EQ(ctl_show(w, 3000, 0, 0), 0);
    ctl_show(w, 3000, 1, 1);
    flush();
    EXPECT_EQ(span(3, 2, 4), "[ OK");
}

} // namespace
