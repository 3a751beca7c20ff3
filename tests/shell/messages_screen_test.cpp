// Message boxes, the status line, the wait window and the generic dialog function on the
// in-memory console, with the toolkit alone (no database).
#include "support/shell_fixture.h"

#include "app/app.h"
#include "records/messages.h"
#include "ui/console.h"
#include "ui/controls.h"
#include "ui/resources.h"

namespace {

// Probes each window handle below VP_MAX. Tests compare the number before and after a call, so
// windows that stay open throughout, such as the status line, cancel out.
int CountWindows() {
    int n = 0;
    for (int i = 0; i < VP_MAX; ++i)
        n += vp_exists(i) ? 1 : 0;
    return n;
}

// Dispatches queued events until evt_get returns 0. Tests run it before reading the screen when a
// window was opened or destroyed outside a modal call, because the repainting may still be queued.
void Pump() {
    Event e{};
    while (evt_get(&e, 0, 0))
        evt_dispatch(&e);
}

// Gives each test a newly opened toolkit on a scripted 25-line console, with the screen message
// table installed and a status window attached. Open and Close form a pair that a test may run
// again itself, as StatusLineMonochrome does; TearDown then closes the second opening.
class ScreenMessagesTest : public ::testing::Test {
  protected:
    void SetUp() override { Open(true); }
    void TearDown() override { Close(); }

    void Open(bool colour) {
        // The copy is taken before clock_on is changed, so Close can put the whole look back as it
        // was.
        look_ = ui_look();
        ui_look().clock_on = 0;
        // The scripted console has to be in place before ui_open, which then opens on it.
        console_install(ScriptedConsole(25, colour));
        ASSERT_EQ(ui_open(nullptr), 0);
        ui_register_controls();
        before_ = MessagesInstall(&MessagesScreen());
        // Desktop rows start one below the screen's, so row 23 here is the row 24 that the tests
        // read.
        Rect r{0, 23, 79, 23};
        status_ = vp_create(&r, VP_BACKGROUND | VP_OPEN, nullptr, nullptr, MainWindowProc);
        ASSERT_GE(status_, 0);
        StatusLineAttach(status_);
        Pump();
    }
    // Puts back the message table that Open replaced, then shuts the toolkit down. The look is
    // restored last, so nothing in the shutdown can run with the clock setting changed midway.
    void Close() {
        MessagesInstall(before_);
        ui_close();
        MessagesScreenReset();
        ui_look() = look_;
    }

    // The box's client rectangle on screen (the desktop starts below the menu bar).
    static Rect BoxOnScreen(int dialog) {
        // Only the rows are shifted by one; the columns are the same on desktop and screen. An
        // unknown dialog records a failure and yields an empty rectangle, so the caller carries on
        // without dereferencing null.
        const ResDialog* d = res_find_dialog(res_header, dialog);
        EXPECT_NE(d, nullptr);
        return d ? Rect{d->col1, d->row1 + 1, d->col2, d->row2 + 1} : Rect{};
    }

    const MessageFunctions* before_ = nullptr;
    WindowLook look_{};
    int status_ = -1;
};

TEST_F(ScreenMessagesTest, BoxAnswers) {
    const struct {
        const char* name;
        int kind;
        std::vector<int> keys;
        int answer;
    } cases[] = {
        {"OK box, ENTER", kBoxOk, {KEY_ENTER}, kButtonOk},
        {"OK box, ESC", kBoxOk, {KEY_ESC}, kButtonCancel},
        {"other kind is the OK box", 7, {KEY_ENTER}, kButtonOk},
        {"Ja/Nein, ENTER on Ja", kBoxYesNo, {KEY_ENTER}, kButtonYes},
        {"Ja/Nein, TAB to Nein", kBoxYesNo, {KEY_TAB, KEY_ENTER}, kButtonNo},
        {"Ja/Nein, ESC", kBoxYesNo, {KEY_ESC}, kButtonNo},
        {"OK/Abbrechen, ENTER", kBoxOkCancel, {KEY_ENTER}, kButtonOk},
        {"OK/Abbrechen, TAB to Abbrechen", kBoxOkCancel, {KEY_TAB, KEY_ENTER}, kButtonCancel},
        {"OK/Abbrechen, ESC", kBoxOkCancel, {KEY_ESC}, kButtonCancel},
    };
    const int windows = CountWindows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // MessageBox returns only once it has an answer, so the keys have to be queued before the
        // call.
        for (int k : c.keys)
            Key(k);
        EXPECT_EQ(MessageBox(0, "Frage", c.kind), c.answer);
        // A key left over would be read by the next case's box and falsify its answer.
        EXPECT_EQ(headless_pending(), 0);
        EXPECT_EQ(CountWindows(), windows) << "the box is destroyed";
        Pump();
        EXPECT_FALSE(OnScreen("Frage"));
    }
}

TEST_F(ScreenMessagesTest, BoxButtonsByKind) {
    const struct {
        int kind;
        int dialog;
        std::vector<const char*> shown, absent;
    } cases[] = {
        {kBoxOk, kDlgBoxOk, {"OK"}, {"Abbrechen", "Ja", "Nein"}},
        {kBoxYesNo, kDlgBoxYesNo, {"Ja", "Nein"}, {"OK", "Abbrechen"}},
        {kBoxOkCancel, kDlgBoxOkCancel, {"OK", "Abbrechen"}, {"Ja", "Nein"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The box exists only while MessageBox is running, so its contents are checked in a step
        // that runs during the call. The ESC at the end of the step closes it again, whatever its
        // kind.
        Then([&] {
            const Rect box = BoxOnScreen(c.dialog);
            std::string inside;
            // The rows are joined with line breaks, so a searched word cannot be found across the
            // end of one row and the start of the next.
            for (int r = box.row1; r <= box.row2; ++r)
                inside += Cells(r, box.col1, box.col2 - box.col1 + 1) + "\n";
            for (const char* s : c.shown)
                EXPECT_NE(inside.find(s), std::string::npos) << s << " in\n" << inside;
            for (const char* s : c.absent)
                EXPECT_EQ(inside.find(s), std::string::npos) << s << " in\n" << inside;
            Key(KEY_ESC);
        });
        MessageBox(0, "x", c.kind);
        // Shows that the step really ran. Without this, a box that ended before reaching it would
        // pass with nothing checked.
        EXPECT_EQ(StepsLeft(), 0);
    }
}

// Screen columns of a UTF-8 text.
int Columns(const std::string& utf8) {
    int n = 0;
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx and are left out. In "ß" (C3 9F) only
    // C3 is counted, so the 49 bytes of "Maßnahme nicht löschbar, Gartling/Kultur werden" give 47
    // columns.
    for (unsigned char b : utf8)
        n += (b & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Centring reckons with 60 columns although the box is 57 wide. A 57-column text would start at
// (60 - 57) / 2 = 1 and run over the edge, hence the expected column 0. The text broken at a blank
// needs 47 + 1 + 10 = 58 columns, one too many, so its last word moves down and starts at (60 -
// 10) / 2 = 25.
TEST_F(ScreenMessagesTest, HeadingAndMessageCentred) {
    const Rect box = BoxOnScreen(kDlgBoxOk);
    const int width = box.col2 - box.col1 + 1;
    const std::string sixty(60, 'M');
    const struct {
        const char* name;
        int id;
        std::string text;
        int col;              // where the message line starts in the box
        std::string expected; // what the box shows from there
        std::string second;   // the row below, centred; empty: that row stays blank
    } cases[] = {
        {"short literal", 0, "Hallo", (60 - 5) / 2, "Hallo", ""},
        {"text by id", kTextIniUnusable, "ignored", (60 - 42) / 2,
         "Kann Ini-Datei nicht bearbeiten - Abbruch!", ""},
        {"as wide as the box: moved left to end at the edge", 0, std::string(57, 'W'), 0,
         std::string(57, 'W'), ""},
        {"wider than the box, no blank: broken at the edge", 0, sixty, 0,
         std::string(static_cast<size_t>(width), 'M'), "MMM"},
        {"broken at the last blank that fits", kTextMeasureInUse, "ignored", (60 - 47) / 2,
         "Maßnahme nicht löschbar, Gartling/Kultur werden", "verwendet."},
        {"longer than a line: cut to 79, the rest of the box's width below", 0,
         std::string(200, 'L'), 0, std::string(static_cast<size_t>(width), 'L'),
         std::string(79 - static_cast<size_t>(width), 'L')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Then([&] {
            // "Achtung": (60 - 7) / 2 = 26 columns in, in colour row 3 (0x74).
            EXPECT_EQ(Cells(box.row1, box.col1 + 26, 7), "Achtung") << Screen();
            EXPECT_EQ(Attr(box.row1, box.col1 + 26), 0x74);
            EXPECT_EQ(Cells(box.row1 + 1, box.col1 + c.col, Columns(c.expected)), c.expected)
                << Screen();
            // The cells left of the text have to be blank as well; a text starting at column 0 has
            // none.
            if (c.col > 0) {
                EXPECT_EQ(Cells(box.row1 + 1, box.col1, c.col), std::string(c.col, ' '));
            }
            EXPECT_EQ(Attr(box.row1 + 1, box.col1 + c.col), 0x74);
            const int n = Columns(c.second);
            const int col2 = n > 0 ? (60 - n) / 2 : 0;
            std::string below = std::string(static_cast<size_t>(col2), ' ') + c.second;
            // Padding to the box's width makes the comparison cover the whole row, so stray
            // characters beside the text fail too. resize counts bytes, which equal columns here
            // because the second-row texts are ASCII.
            below.resize(static_cast<size_t>(width), ' ');
            EXPECT_EQ(Cells(box.row1 + 2, box.col1, width), below) << Screen();
            Key(KEY_ENTER);
        });
        // With id 0 the literal text is shown. Any other id in these cases selects a table text,
        // and "ignored" must not appear.
        EXPECT_EQ(MessageBox(c.id, c.text, kBoxOk), kButtonOk);
        EXPECT_EQ(StepsLeft(), 0);
    }
}

// An id of zero or below shows the literal text, a positive one is looked up, and a failed lookup
// shows "...". A blank is put in front. The cases share one line, so "negativ" after the longer
// "Moment bitte..." also shows that the old text is cleared.
TEST_F(ScreenMessagesTest, StatusLineTexts) {
    const struct {
        int id;
        const char* text;
        const char* shown;
    } cases[] = {
        {kTextHintMain, "ignored", " F1 Hilfe, ESC Ende"},
        {0, "Moment bitte...", " Moment bitte..."},
        {-3, "negativ", " negativ"},
        {8999, "ignored", " ..."}, // not in the string table
        {0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // No Pump follows: the text has to be on the screen when StatusShow returns.
        StatusShow(c.id, c.text);
        EXPECT_EQ(Row(24), c.shown) << "written at once";
        EXPECT_EQ(Attr(24, 0), 0x70);
        EXPECT_EQ(Attr(24, 79), 0x70) << "the whole line";
    }
}

TEST_F(ScreenMessagesTest, StatusLineMonochrome) {
    // SetUp has already opened a colour console; it is closed first so that Open does not save the
    // altered look or the screen message table as the state to restore.
    Close();
    Open(false);
    StatusShow(0, "Grau");
    EXPECT_EQ(Row(24), " Grau");
    EXPECT_EQ(Attr(24, 1), 0x07);
    // Column 60 lies well past the text, so this checks the filled rest of the line.
    EXPECT_EQ(Attr(24, 60), 0x07);
}

TEST_F(ScreenMessagesTest, StatusLineKeepsItsTextWhenUncovered) {
    StatusShow(0, "Bleibt stehen");
    // Desktop rows 18 to 23 are screen rows 19 to 24, so the window hides the status line
    // completely.
    Rect r{0, 18, 79, 23};
    const int cover = vp_create(&r, VP_OPEN, nullptr, nullptr, vp_default_proc);
    ASSERT_GE(cover, 0);
    Pump();
    EXPECT_NE(Row(24), " Bleibt stehen");
    vp_destroy(cover);
    // Nothing calls StatusShow again; the text has to come back from the status window's own
    // repainting.
    Pump();
    EXPECT_EQ(Row(24), " Bleibt stehen");
}

TEST_F(ScreenMessagesTest, WaitWindow) {
    const int windows = CountWindows();
    // The id names the second line; the first is the same for every wait window. The screen is
    // read without a Pump, so WaitShow has to paint before it returns.
    WaitShow(8022);
    ASSERT_GE(ShellWaitWindow(), 0);
    EXPECT_EQ(CountWindows(), windows + 1);
    // Client from column 5, line 10 of the desktop: screen rows 11-15.
    EXPECT_EQ(Cells(12, 5 + (70 - 16) / 2, 16), "Bitte warten ...") << Screen();
    EXPECT_EQ(Attr(12, 5 + (70 - 16) / 2), 0x74);
    EXPECT_EQ(Cells(14, 5 + (70 - 29) / 2, 29), "Suche passende Datensätze ...");
    EXPECT_EQ(Cells(11, 5, 3), "╔══");
    EXPECT_EQ(Cells(11, 74, 2), "═╗");
    EXPECT_EQ(Cells(15, 5, 1), "╚");
    EXPECT_EQ(Cells(15, 75, 1), "╝");
    EXPECT_EQ(Cells(13, 5, 1), "║");
    EXPECT_EQ(Attr(11, 5), 0x7E);

    // A box over it and gone again: the wait window paints itself whole.
    Key(KEY_ENTER);
    MessageBox(0, "Dazwischen", kBoxOk);
    Pump();
    EXPECT_EQ(Cells(12, 32, 16), "Bitte warten ...") << Screen();
    EXPECT_EQ(Cells(14, 25, 29), "Suche passende Datensätze ...");

    // A second one replaces the first instead of leaving it behind.
    WaitShow(0);
    EXPECT_EQ(CountWindows(), windows + 1);
    Pump();
    EXPECT_EQ(Cells(12, 32, 16), "Bitte warten ...");
    // Columns 6 to 74 are everything between the two frame sides, so any remnant of the earlier
    // text would show.
    EXPECT_EQ(Cells(14, 6, 69), std::string(69, ' ')) << "no second line";

    WaitClose();
    Pump();
    EXPECT_EQ(ShellWaitWindow(), -1);
    EXPECT_EQ(CountWindows(), windows);
    EXPECT_FALSE(OnScreen("Bitte warten"));
    WaitClose(); // nothing open: nothing happens
    EXPECT_EQ(CountWindows(), windows);
}

// A simple dialog as the export and import dialogs are: a required field, OK, Abbrechen, Hilfe.
class GenericDialogTest : public ScreenMessagesTest {
  protected:
    // The controls are created in TAB order: field, OK, Abbrechen, Hilfe. The dialog is built once
    // and outlives each Run, so a test can run it repeatedly or read its field afterwards.
    void SetUp() override {
        ScreenMessagesTest::SetUp();
        Rect r{10, 5, 60, 9};
        dlg_ = vp_create(&r, BORDER | VP_DIALOG, nullptr, nullptr, dlg_proc);
        ASSERT_GE(dlg_, 0);
        PrmTemplate field{};
        field.title = "Datei:";
        field.mask = "XXXXXXXX";
        // REQ makes the empty field invalid, which is what lets OkNeedsValidFields see OK refused.
        field.options = REQ;
        field.hot_pos = -1;
        ASSERT_EQ(prm_create(dlg_, Point{1, 0}, &field, nullptr, 7000, 1), 0);
        const struct {
            int id;
            const char* text;
            int col;
        } buttons[] = {{kButtonOk, "OK", 1}, {kButtonCancel, "Abbrechen", 10}, {3009, "Hilfe", 25}};
        for (const auto& b : buttons) {
            BtnTemplate t{};
            t.text = b.text;
            t.hot_pos = -1;
            ASSERT_EQ(btn_create(dlg_, Point{b.col, 2}, &t, nullptr, CTL_PUSH, b.id, 0, 1), 0);
        }
        // As the default button, OK is what ENTER triggers while the cursor is still in the field.
        btn_set_default(dlg_, kButtonOk, 1);
        ASSERT_EQ(dlg_set_modal(dlg_, DLG_MODAL_MODE), 0);
    }
    void TearDown() override {
        // The dialog has to go while the toolkit is still open; the base class closes it next.
        vp_destroy(dlg_);
        ScreenMessagesTest::TearDown();
    }
    // Gives 0 when the dialog ends with OK and -1 when it is cancelled.
    int Run() { return dlg_run(nullptr, dlg_, GenericDialog); }
    int dlg_ = -1;
};

TEST_F(GenericDialogTest, OkNeedsValidFields) {
    Key(KEY_ENTER); // the field is empty: OK is refused
    Then([&] {
        EXPECT_TRUE(OnScreen("Datei:")) << "still open";
        Keys("abc");
        Key(KEY_ENTER);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(StepsLeft(), 0);
    char buf[16];
    // The window still exists after Run, so the field can be read. The mask allows eight
    // characters, which fit the buffer with their terminator.
    prm_get(dlg_, 7000, buf);
    EXPECT_STREQ(buf, "abc");
}

TEST_F(GenericDialogTest, ButtonsAndKeys) {
    const struct {
        const char* name;
        std::vector<int> keys;
        int result;
    } cases[] = {
        {"ESC cancels", {KEY_ESC}, -1},
        {"Abbrechen", {KEY_TAB, KEY_TAB, KEY_ENTER}, -1},
        {"Hilfe stays open", {KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER, KEY_ESC}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k : c.keys)
            Key(k);
        EXPECT_EQ(Run(), c.result);
        // The result alone would not prove that Hilfe keeps the dialog open, as cancelling gives
        // -1 too. Had Hilfe ended it, the ESC would still be pending.
        EXPECT_EQ(headless_pending(), 0) << "every key was used";
    }
}

// The dialog has no list; the events a list would send are posted directly, with the control's id
// in e[2] and its state bits in e[5]. State 2 leaves the dialog open, while 4 | 1 = 5 ends it with
// 0 although the required field is still empty.
TEST_F(GenericDialogTest, DoubleClickInAListEndsWithOk) {
    Then([&] {
        Event e{};
        e[0] = EVT_LIST;
        e[2] = 6000;
        e[5] = 2; // a cursor move does nothing
        evt_post(dlg_, &e);
    });
    Then([&] {
        EXPECT_TRUE(OnScreen("Datei:"));
        Event e{};
        e[0] = EVT_LIST;
        e[2] = 6000;
        e[5] = 4 | 1;
        evt_post(dlg_, &e);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(StepsLeft(), 0);
}

} // namespace
