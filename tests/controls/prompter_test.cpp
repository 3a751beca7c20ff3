// Input fields driven through keys and mouse on the in-memory console.
#include "controls_fixture.h"

#include <cstring>

namespace {

// The struct starts zeroed, so title, bounds, buffer, callback and window stay unset until a test
// fills them in. The mask is taken as a bare pointer, so its string has to outlive the template.
PrmTemplate field(const char* mask, int options = 0, const char* title = nullptr) {
    PrmTemplate t{};
    t.title = title;
    t.mask = mask;
    t.options = options;
    t.hot_pos = -1;
    return t;
}

// Each test gets one dialog, held in w, with field 7000 under test. Tests that call make() again
// destroy the old window first, because w is simply overwritten.
class PrompterTest : public ControlsTest {
  protected:
    int w = -1;
    // A dialog with the field 7000 at (2,1) and a second field 7001 to move to.
    void make(const PrmTemplate& t, const char* initial = nullptr) {
        w = dialog();
        ASSERT_EQ(prm_create(w, Point{2, 1}, &t, nullptr, 7000, 1), 0);
        PrmTemplate other = field("XXXX");
        ASSERT_EQ(prm_create(w, Point{2, 3}, &other, nullptr, 7001, 1), 0);
        // The text is set before run() gives the field the focus, so the first typed character
        // still meets an untouched field and may clear it.
        if (initial) {
            ASSERT_EQ(prm_set(w, 7000, initial), 0);
        }
        run(w);
        // An ASSERT in a helper returns from the helper alone; the calling test goes on.
        ASSERT_EQ(ctl_focused(w)->id, 7000);
    }
    // This is the text as the field holds it, padded with blanks while it is being edited.
    // prm_get() would cut those trailing blanks off.
    std::string text() { return prm_text(w, 7000); }
    // Flags of the last notification of field 7000.
    int last_flags() {
        int f = -1;
        for (const Event& e : events(EVT_PROMPTER))
            if (e[2] == 7000) f = e[3];
        return f;
    }
};

// The first character typed into a field just entered wipes the old contents but leaves the mask's
// colons standing. The title takes seven columns from column 2, so the text starts at column 9.
TEST_F(PrompterTest, FirstKeyClearsDateFieldKeepingLiterals) {
    make(field("99:99:9999", 0, "Datum: "), "01:02:1996");
    EXPECT_EQ(text_at(w, 2, 1, 17), "Datum: 01:02:1996");
    key('7');
    EXPECT_EQ(text(), "7 :  :    ");
    EXPECT_EQ(text_at(w, 9, 1, 10), "7 :  :    ");
    EXPECT_EQ(headless_cursor_col(), screen_col(w, 9 + 1));
    EXPECT_EQ(headless_cursor_row(), screen_row(w, 1));
    // Typing jumps over the colons: the 1 completes 71, then 12 and 1999 fill the other two
    // groups.
    keys("1121999");
    EXPECT_EQ(text(), "71:12:1999");
}

TEST_F(PrompterTest, CursorKeysBeforeTypingKeepTheText) {
    make(field("99:99:9999"), "01:02:1996");
    key(KEY_RIGHT); // any key but a character ends the first-key rule
    // The cursor stands on index 1 after KEY_RIGHT, so the 5 overwrites the 1 of 01 and the rest
    // of the date survives.
    keys("5");
    EXPECT_EQ(text(), "05:02:1996");
    key(KEY_RIGHT); // skips the colon
    keys("7");
    EXPECT_EQ(text(), "05:07:1996");
    key(KEY_END);
    key(KEY_HOME);
    keys("3");
    EXPECT_EQ(text(), "35:07:1996");
}

// With INSERT the first key does not clear. The z pushes abc to the right, then y and x go in
// behind it until the six places are full.
TEST_F(PrompterTest, InsertOptionInsertsWithoutClearing) {
    make(field("XXXXXX", INSERT), "abc");
    EXPECT_EQ(headless_cursor_shape(), CURSOR_BLOCK);
    keys("z");
    EXPECT_EQ(text(), "zabc  ");
    keys("yx");
    EXPECT_EQ(text(), "zyxabc");
    clear_events();
    // Another insertion would push the c out of the field, so the key is refused and the text
    // stays whole.
    keys("w"); // the last position is taken: refused
    EXPECT_EQ(text(), "zyxabc");
    EXPECT_EQ(last_flags(), PRM_NOTE_REFUSED);
    // KEY_INS switches to overwriting. The cursor is still at index 3, so q replaces the a and
    // nothing moves.
    key(KEY_INS);
    EXPECT_EQ(headless_cursor_shape(), CURSOR_NORMAL);
    keys("q");
    EXPECT_EQ(text(), "zyxqbc");
}

// The block cursor of insert mode lasts only while the field is edited in the active window.
TEST_F(PrompterTest, BlockCursorOnlyWhileEditingInInsertMode) {
    make(field("XXXXXX", INSERT), "abc");
    EXPECT_EQ(headless_cursor_shape(), CURSOR_BLOCK);
    key(KEY_TAB);
    EXPECT_EQ(ctl_focused(w)->id, 7001);
    EXPECT_EQ(headless_cursor_shape(), CURSOR_NORMAL);
    key(KEY_SHIFT_TAB);
    EXPECT_EQ(headless_cursor_shape(), CURSOR_BLOCK);
    // A window over the dialog takes the focus away; the dialog gets it back when it is hidden.
    const Rect r{30, 5, 50, 8};
    const int over = vp_create(&r, BORDER | VP_OPEN, "", nullptr, vp_default_proc);
    ASSERT_GE(over, 0);
    pump();
    EXPECT_EQ(headless_cursor_shape(), CURSOR_NORMAL);
    // Focusing the field of a window that is not active leaves the shape alone.
    ctl_focus(w, 7001, 1);
    ctl_focus(w, 7000, 1);
    EXPECT_EQ(headless_cursor_shape(), CURSOR_NORMAL);
    vp_destroy(over);
    pump();
    EXPECT_EQ(vp_active(), w);
    EXPECT_EQ(headless_cursor_shape(), CURSOR_BLOCK);
    // Closing the dialog while the field is edited leaves the normal cursor behind.
    Event close{};
    close[0] = EVT_CLOSE;
    close[3] = CLOSE_CANCEL;
    // The close event is only queued here; pump() has to deliver it. The window is hidden and not
    // destroyed, so its flags can still be read afterwards.
    evt_send(w, &close);
    pump();
    EXPECT_EQ(vp_get_flags(w) & VP_OPEN, 0);
    EXPECT_EQ(headless_cursor_shape(), CURSOR_NORMAL);
}

// One row of the normalising table: what is typed into an empty field with this mask, and the text
// it holds after it has been left.
struct Norm {
    const char* mask;
    int options;
    const char* typed; // null: leave without typing
    const char* expect;
};

// Leaving a numeric field lines the number up with the mask. In 9999.99 the input 12.5 gets two
// leading blanks and a second decimal, giving "  12.50". With ZERO the gap is filled with zeros
// and the minus moves to the front, as in -003.25; without it the minus stays next to the digits.
// A comma counts as the decimal point, and an empty field becomes 0.
TEST_F(PrompterTest, NumericValuesAreNormalisedOnLeaving) {
    const Norm cases[] = {
        {"9999.99", 0, "12.5", "  12.50"}, {"999999", 0, "12345", " 12345"},
        {"99", 0, nullptr, " 0"},          {"9999.99", 0, "7", "   7.00"},
        {"9999.99", 0, ".5", "   0.50"},   {"999999", ZERO, "42", "000042"},
        {"99999", SIGN, "-12", "  -12"},   {"9999.99", SIGN | ZERO, "-3.25", "-003.25"},
        {"999.9", 0, "12.345", " 12.3"},   {"9999.99", 0, "12,5", "  12.50"},
    };
    for (const Norm& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " <- " + (c.typed ? c.typed : "(nothing)"));
        make(field(c.mask, c.options));
        if (c.typed) keys(c.typed);
        // Normalising happens on leaving, so the text must not be compared before this key.
        key(KEY_TAB);
        EXPECT_EQ(ctl_focused(w)->id, 7001);
        EXPECT_EQ(text(), c.expect);
        // The next round creates the same ids in a new dialog and must not find old events in the
        // log.
        vp_destroy(w);
        clear_events();
    }
}

// Each row types one string and checks both what was kept and how many characters were turned
// away. A refused character does not move the cursor: 1x2 under 999 gives "12 " with one refusal.
TEST_F(PrompterTest, MaskClassesAcceptWhatTheyList) {
    struct Case {
        const char* mask;
        int options;
        const char* typed;
        const char* expect;
        int refused;
    };
    // Input is typed as UTF-8, but the field stores one byte per character, so the two bytes C3 A4
    // arrive as the single byte 84. UPPER and LOWER convert umlauts as well as plain letters.
    const Case cases[] = {
        {"999", 0, "1x2", "12 ", 1},
        {"AAA", 0, "AbC", "AC ", 1},
        {"aaaa", 0, "a1Z\xC3\xA4", "aZ\x84 ", 1}, // ä is a letter
        {"NNN", 0, "1b2", "12 ", 1},
        {"nnn", 0, "b-2", "b2 ", 1},
        {"FFFF", 0, "a/.<", "a/. ", 1},
        {"Y", 0, "x", " ", 1},
        {"YY", 0, "jN", "jN", 0},
        {"aaaa", UPPER, "\xC3\xA4\xC3\xB6\xC3\xBCz",
         "\x8E\x99\x9A"
         "Z",
         0},                                                 // ä ö ü z
        {"aaa", LOWER, "\xC3\x84Q\xC3\x9C", "\x84q\x81", 0}, // Ä Q Ü
        {"99.99", 0, "1.2.", "1.2  ", 1},                    // one point only
        {"999", 0, "-1", "1  ", 1},                          // no SIGN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        make(field(c.mask, c.options));
        keys(c.typed);
        EXPECT_EQ(text(), c.expect);
        int refused = 0;
        // Only character refusals are counted here; a key turned away for lack of room reports
        // PRM_NOTE_REFUSED instead.
        for (const Event& e : events(EVT_PROMPTER))
            if (e[3] == PRM_NOTE_CHAR) refused++;
        EXPECT_EQ(refused, c.refused);
        vp_destroy(w);
        clear_events();
    }
}

TEST_F(PrompterTest, RefusedCharacterReportsItself) {
    make(field("999"));
    keys("x");
    auto n = events(EVT_PROMPTER);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0][2], 7000);
    EXPECT_EQ(n[0][3], PRM_NOTE_CHAR);
    // Slot 4 carries the refused character itself.
    EXPECT_EQ(n[0][4], 'x');
}

// Comparing as text would let 100 through, since it sorts between 0.01 and 99.99. Both limits
// themselves are valid values.
TEST_F(PrompterTest, BoundsAreCheckedAsNumbers) {
    PrmTemplate t = field("99.99");
    t.low = "0.01";
    t.high = "99.99";
    make(t);
    struct Case {
        const char* value;
        int flags;
        int result;
    };
    const Case cases[] = {{"0", PRM_NOTE_BOUNDS, DLG_STAY},
                          {"100", PRM_NOTE_BOUNDS, DLG_STAY},
                          {"0.01", PRM_NOTE_VALID, DLG_OK},
                          {"99.99", PRM_NOTE_VALID, DLG_OK},
                          {"12.5", PRM_NOTE_VALID, DLG_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // prm_set() does not check the bounds, so an out-of-range value can be put in and is
        // caught by prm_validate().
        ASSERT_EQ(prm_set(w, 7000, c.value), 0);
        clear_events();
        EXPECT_EQ(prm_validate(w, 7000), c.result);
        EXPECT_EQ(last_flags(), c.flags);
    }
}

// Under a digit mask 9 is below 10, though as text it would sort above 200, and the leading blank
// of " 99" does no harm. Under an X mask the bounds compare as text, so Ca lies between B and D.
TEST_F(PrompterTest, IntegerAndTextBounds) {
    PrmTemplate t = field("999");
    t.low = "10";
    t.high = "200";
    make(t);
    prm_set(w, 7000, "9");
    EXPECT_EQ(prm_validate(w, 7000), DLG_STAY);
    prm_set(w, 7000, " 99");
    EXPECT_EQ(prm_validate(w, 7000), DLG_OK);
    vp_destroy(w);
    PrmTemplate s = field("XXX");
    s.low = "B";
    s.high = "D";
    make(s);
    prm_set(w, 7000, "A");
    EXPECT_EQ(prm_validate(w, 7000), DLG_STAY);
    prm_set(w, 7000, "Ca");
    EXPECT_EQ(prm_validate(w, 7000), DLG_OK);
}

// An empty required field is reported twice: once when it is left, and again by
// dlg_check_fields(), which returns -1 until the field has text. The log is cleared in between so
// that the second report is seen on its own.
TEST_F(PrompterTest, RequiredFieldLeftEmptyFailsTheDialogCheck) {
    make(field("XXXX", REQ));
    key(KEY_TAB);
    EXPECT_EQ(last_flags(), PRM_NOTE_REQUIRED);
    clear_events();
    EXPECT_EQ(dlg_check_fields(w), -1);
    EXPECT_EQ(last_flags(), PRM_NOTE_REQUIRED);
    prm_set(w, 7000, "x");
    EXPECT_EQ(dlg_check_fields(w), 0);
}

TEST_F(PrompterTest, SetLongerThanMaskChangesNothing) {
    make(field("9999"), "12");
    // Five characters do not fit four places. The call fails as a whole and does not store a
    // shortened value, so 12 is still there.
    EXPECT_EQ(prm_set(w, 7000, "12345"), -1);
    char buf[8];
    ASSERT_EQ(prm_get(w, 7000, buf), 0);
    EXPECT_STREQ(buf, "12");
    EXPECT_EQ(prm_set(w, 7000, "1234"), 0);
    EXPECT_EQ(text_at(w, 2, 1, 4), "1234");
}

// Blanks inside the text are kept and only trailing ones go. prm_get() drops them from its copy
// while the field is still padded; leaving the field drops them from the field's own text.
TEST_F(PrompterTest, GetDropsTrailingBlanks) {
    make(field("XXXXXXXX"));
    keys("ab c");
    char buf[16];
    prm_get(w, 7000, buf);
    EXPECT_STREQ(buf, "ab c");
    EXPECT_EQ(text(), "ab c    ");
    key(KEY_TAB);
    EXPECT_EQ(text(), "ab c");
}

TEST_F(PrompterTest, LongMaskScrollsInItsWindowWithMarkers) {
    std::string mask(65, 'X');
    PrmTemplate t = field(mask.c_str(), 0, "Name ");
    // The title fills columns 2 to 6, so the brackets stand at 7 and 38 around text columns 8 to
    // 37. The brackets turn into arrows when text is hidden on that side. An empty field shows
    // plain brackets even though its mask is wider than the window.
    t.window = 30;
    make(t);
    // Title, "[", 30 columns, "]".
    EXPECT_EQ(text_at(w, 7, 1, 1), "[");
    EXPECT_EQ(text_at(w, 38, 1, 1), "]");
    std::string typed;
    for (int i = 0; i < 40; i++)
        typed.push_back(static_cast<char>('a' + i % 26));
    keys(typed.c_str());
    // The cursor stays inside the window; text lies left of it.
    const int cur = headless_cursor_col() - screen_col(w, 8);
    EXPECT_GE(cur, 0);
    EXPECT_LT(cur, 30);
    EXPECT_EQ(text_at(w, 7, 1, 1), "<");
    EXPECT_EQ(text_at(w, 38, 1, 1), "]");
    key(KEY_HOME);
    EXPECT_EQ(text_at(w, 7, 1, 1), "[");
    EXPECT_EQ(text_at(w, 38, 1, 1), ">");
    EXPECT_EQ(text_at(w, 8, 1, 3), "abc");
    EXPECT_EQ(headless_cursor_col(), screen_col(w, 8));
    key(KEY_END);
    EXPECT_EQ(text_at(w, 7, 1, 1), "<");
    key(KEY_TAB); // leaving scrolls back
    EXPECT_EQ(text_at(w, 7, 1, 1), "[");
    EXPECT_EQ(text_at(w, 38, 1, 1), ">");
    EXPECT_EQ(text_at(w, 8, 1, 2), "ab");
}

// Without a window the 65 places need more than the 30 columns. A window of 26 plus two brackets
// needs 28, which just fits at column 2 and is one too many at column 3. The later refusals use
// free rows, so that the id or the missing mask is what stops them.
TEST_F(PrompterTest, CreationNeedsRoom) {
    w = dialog(Rect{4, 2, 33, 10}); // 30 columns
    std::string mask(65, 'X');
    PrmTemplate t = field(mask.c_str());
    EXPECT_EQ(prm_create(w, Point{0, 0}, &t, nullptr, 7000, 1), -1);
    t.window = 26;
    EXPECT_EQ(prm_create(w, Point{2, 0}, &t, nullptr, 7000, 1), 0); // 2 + 28 columns
    EXPECT_EQ(prm_create(w, Point{3, 1}, &t, nullptr, 7001, 1), -1);
    EXPECT_EQ(prm_create(w, Point{2, 2}, &t, nullptr, 7000, 1), -1); // id in use
    EXPECT_EQ(prm_create(w, Point{2, 3}, &t, nullptr, 32001, 1), -1);
    PrmTemplate none = field(nullptr);
    EXPECT_EQ(prm_create(w, Point{2, 4}, &none, nullptr, 7002, 1), -1);
}

// Deletion works on the editable places and leaves the dash where it is. Removing b from ab-cd
// draws c across the dash and d after it, giving "ac-d ".
TEST_F(PrompterTest, DeleteShiftsEditPositionsAndUndoesWhatDoesNotFit) {
    make(field("XX-XX"), "ab-cd");
    key(KEY_RIGHT);
    key(KEY_DEL);
    EXPECT_EQ(text(), "ac-d ");
    key(KEY_BACKSPACE); // back onto the first position and delete there
    EXPECT_EQ(text(), "cd-  ");
    vp_destroy(w);
    clear_events();
    // Closing the gap would put B under the 9. The whole deletion is taken back, so the 1 stays
    // too.
    make(field("9A"), "1B");
    key(KEY_DEL); // 'B' cannot move into a digit position
    EXPECT_EQ(text(), "1B");
    EXPECT_EQ(last_flags(), PRM_NOTE_REFUSED);
}

// Both options change the display alone: typed characters show as # and empty places as a dot,
// while the stored text keeps the real letters and blanks.
TEST_F(PrompterTest, NoEchoAndFillCharacter) {
    make(field("XXXXX", NOECHO | FILLCHAR));
    keys("ab");
    EXPECT_EQ(text(), "ab   ");
    EXPECT_EQ(text_at(w, 2, 1, 5), "##\u00b7\u00b7\u00b7");
}

TEST_F(PrompterTest, MousePressFocusesAndPlacesTheCursor) {
    make(field("XXXXXX"), "abcdef");
    click(w, 2, 3); // the second field
    EXPECT_EQ(ctl_focused(w)->id, 7001);
    click(w, 2, 1);
    EXPECT_EQ(ctl_focused(w)->id, 7000);
    // Column 5 is index 3 of a field starting at column 2, so Z overwrites the d.
    click(w, 5, 1); // inside the focused field: cursor there, no clearing
    keys("Z");
    EXPECT_EQ(text(), "abcZef");
}

// The fields are built by hand because make() gives its second field no hot key. With hot_pos 0
// the Z of the title is highlighted and the next letter keeps the normal colour.
TEST_F(PrompterTest, HotKeyAsksForTheFocus) {
    w = dialog();
    PrmTemplate a = field("XXX", 0, "Eins ");
    a.hot_keys[0] = key_alt_letter('e');
    PrmTemplate b = field("XXX", 0, "Zwei ");
    b.hot_pos = 0;
    b.hot_keys[0] = key_alt_letter('z');
    ASSERT_EQ(prm_create(w, Point{1, 1}, &a, nullptr, 7000, 1), 0);
    ASSERT_EQ(prm_create(w, Point{1, 2}, &b, nullptr, 7001, 1), 0);
    run(w);
    EXPECT_EQ(ctl_focused(w)->id, 7000);
    key(key_alt_letter('z'));
    EXPECT_EQ(ctl_focused(w)->id, 7001);
    // The hot character shows in the hot colour.
    EXPECT_EQ(cell_at(w, 1, 2) >> 8, 0x79);
    EXPECT_EQ(cell_at(w, 2, 2) >> 8, 0x71);
}

// Counts calls by kind, using the call code as index, so codes must lie in 0 to 4. The counts
// outlive a test and have to be reset before use.
int g_calls[5];
// The return value decides what happens to a character: 1003 refuses it, 1000 hands the key on to
// the dialog, and 5 lets the field go on as usual. A character written through chp replaces the
// typed one. For validation, 1003 makes the check fail.
int filter(int call, int, int, char*, int, int ch, int* chp) {
    g_calls[call]++;
    if (call == PRM_CALL_CHAR) {
        if (ch == '!') return 1003;
        if (ch == 'q') return 1000;
        if (ch == 'k') {
            *chp = 'K';
            return 5;
        }
    }
    if (call == PRM_CALL_VALIDATE) return 1003;
    return 5; // go on as usual
}

TEST_F(PrompterTest, FieldCallbackSeesFocusCharactersAndValidation) {
    // Must come before make(), because the field gets the focus there and that call is counted.
    std::memset(g_calls, 0, sizeof g_calls);
    PrmTemplate t = field("XXXX");
    t.callback = filter;
    make(t);
    EXPECT_EQ(g_calls[PRM_CALL_FOCUS], 1);
    // The k is stored as K, the ! is refused and the a passes unchanged: three calls, two
    // characters stored.
    keys("k!a");
    EXPECT_EQ(text(), "Ka  ");
    EXPECT_EQ(g_calls[PRM_CALL_CHAR], 3);
    auto n = events(EVT_PROMPTER);
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n[0][3], PRM_NOTE_REFUSED);
    keys("q"); // not consumed: the dialog gets the key
    EXPECT_FALSE(events(EVT_KEY).empty());
    EXPECT_EQ(events(EVT_KEY).back()[2], 'q');
    clear_events();
    EXPECT_EQ(prm_validate(w, 7000), DLG_STAY);
    EXPECT_EQ(last_flags(), PRM_NOTE_REFUSED);
}

TEST_F(PrompterTest, CallersBufferIsUsedAndNeverFreed) {
    // Ten mask places and the terminating null. What the buffer holds at creation is the field's
    // first text.
    char buf[11] = "31:12:1999";
    PrmTemplate t = field("99:99:9999");
    t.buffer = buf;
    make(t);
    EXPECT_EQ(text_at(w, 2, 1, 10), "31:12:1999");
    keys("0");
    // The field edits the caller's array directly, so the first-key clearing is visible in it at
    // once.
    EXPECT_STREQ(buf, "0 :  :    ");
    vp_destroy(w); // leaves the field (trailing blanks go) and must not free buf
    EXPECT_STREQ(buf, "0 :  :");
}

TEST_F(PrompterTest, DisabledFieldIsGreyAndSkipped) {
    make(field("XXX"), "abc");
    // The field has the focus when it is disabled; after that it turns grey and cannot be focused
    // again.
    ctl_disable(w, 7000, 1, 1);
    pump();
    EXPECT_EQ(cell_at(w, 2, 1) >> 8, 0x78);
    EXPECT_EQ(ctl_focus(w, 7000, 1), -1);
}

} // namespace

namespace {

// Digits beyond a mask's places, and characters behind a full field, are refused with the bell;
// what the field holds afterwards is what the user's accepted keys said.
TEST_F(PrompterTest, KeysThatDoNotFitAreRefusedWithTheBell) {
    struct Case {
        const char* mask;
        const char* typed;
        const char* text; // after leaving the field
        int bells;
    };
    // Digits do not run on past the point by themselves. In 9999.99 the keys 1234567 give 1234 and
    // three bells, and leaving adds .00. In 999999.99 the 7 is refused, the point is taken, 89
    // fits and the last 1 is refused: two bells.
    const Case cases[] = {
        {"9999.99", "1234567", "1234.00", 3},
        {"999999.99", "1234567.891", "123456.89", 2},
        {"9999.99", "12.345", "  12.34", 1},
        {"9999.99", "12,5", "  12.50", 0},
        {"999", "1234", "123", 1},
        {"XXXX", "abcdef", "abcd", 2},
    };
    for (const Case& c : cases) {
        make(field(c.mask));
        // The bell counter keeps running over the rounds, so the difference is what counts.
        const int before = headless_bells();
        keys(c.typed);
        EXPECT_EQ(headless_bells() - before, c.bells) << c.mask << " " << c.typed;
        key(KEY_TAB);
        EXPECT_EQ(text(), c.text) << c.mask << " " << c.typed;
        vp_destroy(w);
    }
}

// Only changes made by keys count as edits. The normalising done on leaving does not, and
// prm_set() resets the state. An id that no field has gives -1.
TEST_F(PrompterTest, EditedSaysWhetherKeysChangedTheTextSinceItWasSet) {
    make(field("9999.99"), "  12.50");
    EXPECT_EQ(prm_edited(w, 7000), 0);
    key(KEY_TAB); // through it: normalised, not edited
    EXPECT_EQ(prm_edited(w, 7000), 0);
    key(KEY_SHIFT_TAB);
    keys("7");
    EXPECT_EQ(prm_edited(w, 7000), 1);
    prm_set(w, 7000, "   1.00");
    EXPECT_EQ(prm_edited(w, 7000), 0);
    key(KEY_DEL);
    EXPECT_EQ(prm_edited(w, 7000), 1);
    EXPECT_EQ(prm_edited(w, 4711), -1);
}

} // namespace
