// Report windows in the whole program, on the in-memory console, through real keys: two
// windows arranged, enlarged and closed; the fifth window refused.
#include "report_fixture.h"
#include "support/shell_fixture.h"

#include "records/messages.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace {

enum : int {
    kAltO = 0x1018, // "OK"
};
constexpr int kSlotWindowMenu = 6;

// A menu of the bar by F10 and the cursor, as "Fenster" has no hot key: 4 "Auswerten",
// 6 "Fenster".
void OpenMenu(int slot) {
    Key(KEY_F10);
    for (int i = 0; i < slot; ++i)
        Key(KEY_RIGHT);
    Key(KEY_ENTER);
}

// "Auswerten" and an item by its hot character ('D' "Düngung ...", 'G' "Gartlinge ..."), then
// "OK" of the selection dialog.
void EvaluateByKeys(const char* hot) {
    OpenMenu(4);
    Keys(hot);
    Key(kAltO);
    Key(KEY_ENTER);
}

// "Fenster" and an item by its hot character.
void WindowMenu(const char* hot) {
    OpenMenu(6);
    Keys(hot);
}

bool WindowMenuDisabled() {
    const MenuDef* d = menu_bar_slot(kSlotWindowMenu);
    return d && d->bar && d->bar->disabled;
}

Rect ClientOf(int slot) {
    Rect r{-1, -1, -1, -1};
    vp_get_rects(ReportWindowIndex(slot), &r, nullptr, nullptr);
    return r;
}

void ExpectRect(const Rect& r, int c1, int r1, int c2, int r2) {
    EXPECT_EQ(r.col1, c1);
    EXPECT_EQ(r.row1, r1);
    EXPECT_EQ(r.col2, c2);
    EXPECT_EQ(r.row2, r2);
}

class ReportScenario : public ShellTest {
  protected:
    void Seeded() {
        ShellTest::Seeded(FillFixedDatabase);
    }
};

} // namespace

TEST_F(ReportScenario, TwoWindowsArrangedEnlargedAndClosed) {
    Seeded();
    Then([] {
        EXPECT_TRUE(WindowMenuDisabled());
        EvaluateByKeys("D");
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Auswertung Düngung erstellt am")) << Screen();
        EXPECT_FALSE(WindowMenuDisabled());
        EvaluateByKeys("G");
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Auswertung Gartlinge erstellt am")) << Screen();
        EXPECT_EQ(ReportWindowCount(), 2);
        WindowMenu("o"); // "Anordnen"
    });
    Then([] {
        ExpectRect(ClientOf(0), 1, 1, 38, 10);
        ExpectRect(ClientOf(1), 41, 1, 78, 10);
        // Scrolling keys reach the active window.
        Key(KEY_DOWN);
    });
    Then([] {
        EXPECT_EQ(ReportCursorLine(1), 1);
        WindowMenu("V"); // "Vollbild"
    });
    Then([] {
        ExpectRect(ClientOf(1), 1, 1, 78, 21);
        ExpectRect(ClientOf(0), 1, 1, 38, 10);
        Key(KEY_ESC); // the active window closes
    });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 1);
        EXPECT_FALSE(WindowMenuDisabled());
        WindowMenu("S"); // "Schließen"
    });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 0);
        EXPECT_TRUE(WindowMenuDisabled());
        Key(KEY_ESC);
    });
    RunProgram();
}

TEST_F(ReportScenario, FifthWindowIsRefusedUntilOneCloses) {
    Seeded();
    for (int i = 0; i < 4; ++i)
        Then([] { EvaluateByKeys("G"); });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 4);
        EvaluateByKeys("G");
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Maximal 4 Fenster möglich !")) << Screen();
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 4);
        Key(KEY_ESC); // closes the active report window
    });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 3);
        EvaluateByKeys("G");
    });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 4);
        WindowMenu("H"); // "Hintereinander"
    });
    Then([] {
        for (int slot = 0; slot < 4; ++slot)
            ExpectRect(ClientOf(slot), slot + 1, slot + 1, 74 + slot + 1, 17 + slot + 1);
        for (int i = 0; i < 4; ++i)
            WindowMenu("S");
    });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 0);
        Key(KEY_ESC);
    });
    RunProgram();
}

TEST_F(ReportScenario, WindowScrollsResizesAndMovesWithTheOutline) {
    Seeded();
    Then([] { EvaluateByKeys("D"); });
    Then([] {
        ASSERT_EQ(ReportWindowCount(), 1);
        Key(KEY_END);
    });
    Then([] {
        const int n = static_cast<int>(ReportOfSlot(0)->lines.size());
        EXPECT_EQ(ReportCursorLine(0), n - 1);
        EXPECT_EQ(ReportTopLine(0), n - 19);
        Key(KEY_PGUP);
    });
    Then([] {
        const int n = static_cast<int>(ReportOfSlot(0)->lines.size());
        EXPECT_EQ(ReportCursorLine(0), n - 1 - 18);
        EXPECT_EQ(ReportTopLine(0), n - 19 - 18);
        Key(KEY_HOME);
    });
    Then([] {
        EXPECT_EQ(ReportTopLine(0), 0);
        EXPECT_EQ(ReportCursorLine(0), 0);
        // Resize: the lower right corner three rows up and ten columns left.
        Key(KEY_F8);
        for (int i = 0; i < 3; ++i)
            Key(KEY_UP);
        for (int i = 0; i < 10; ++i)
            Key(KEY_LEFT);
    });
    Then([] {
        // The outline shows the new frame while the window keeps its place.
        EXPECT_EQ(Cells(19, 69, 1), "│") << Screen();
        ExpectRect(ClientOf(0), 1, 1, 78, 21);
        Key(KEY_ENTER);
    });
    Then([] {
        ExpectRect(ClientOf(0), 1, 1, 68, 18);
        EXPECT_TRUE(OnScreen("[ |< ]")) << Screen(); // the buttons moved up with the frame
        Key(KEY_F7);
        for (int i = 0; i < 5; ++i)
            Key(KEY_RIGHT);
        Key(KEY_DOWN);
        Key(KEY_DOWN);
        Key(KEY_ENTER);
    });
    Then([] {
        ExpectRect(ClientOf(0), 6, 3, 73, 20);
        // ESC during a move leaves the window where it is.
        Key(KEY_F7);
        Key(KEY_LEFT);
        Key(KEY_ESC);
    });
    Then([] {
        ExpectRect(ClientOf(0), 6, 3, 73, 20);
        Key(KEY_ESC);
    });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 0);
        Key(KEY_ESC);
    });
    RunProgram();
}

TEST_F(ReportScenario, PeriodIsCheckedAndTwoDigitYearsCountAsTheirCentury) {
    constexpr int kAltE = 0x1012; // "Bestimmte Zeiträume"
    constexpr int kAltV = 0x102F; // "Von Datum:"
    constexpr int kAltD = 0x1020; // "Bis Datum:"
    constexpr int kAltOk = 0x1018;
    Seeded();
    Then([] {
        OpenMenu(4);
        Keys("D");
    });
    Then([=] {
        ASSERT_TRUE(OnScreen("Von Datum:")) << Screen();
        Key(kAltE);
        Key(kAltV);
        Keys("010196");
        Key(kAltD);
        Keys("311396"); // month 13
        Key(kAltOk);
        Key(KEY_ENTER);
    });
    Then([=] {
        // The bell: the dialog stays open with what was typed.
        ASSERT_TRUE(OnScreen("Von Datum:[01:01:96  ]")) << Screen();
        EXPECT_EQ(ReportWindowCount(), 0);
        Key(kAltD);
        Keys("311296");
        Key(kAltOk);
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_EQ(ReportWindowCount(), 1) << Screen();
        EXPECT_TRUE(OnScreen("Bestimmte Zeiträume:")) << Screen();
        EXPECT_TRUE(OnScreen("01.01.1996 - 31.12.1996")) << Screen();
        Key(KEY_ESC);
    });
    Then([] {
        // A new evaluation starts with empty period texts and "Alle Zeiträume".
        OpenMenu(4);
        Keys("D");
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Von Datum:[  :  :    ]")) << Screen();
        Key(KEY_ESC);
    });
    Then([] {
        EXPECT_EQ(ReportWindowCount(), 0);
        Key(KEY_ESC);
    });
    RunProgram();
}

TEST_F(ReportScenario, OptionsOfTheFertiliserReportChangeOnlyTheirFourBoxes) {
    constexpr int kAltP = 0x1019; // "Optionen"
    constexpr int kAltS = 0x101F; // "Kosten"
    constexpr int kAltOk = 0x1018;
    Seeded();
    Then([] {
        OpenMenu(4);
        Keys("ü"); // "Düngemittel ..."
    });
    Then([=] {
        ASSERT_TRUE(OnScreen("Alle Dünger")) << Screen();
        Key(kAltP);
        Key(KEY_ENTER);
    });
    Then([=] {
        ASSERT_TRUE(OnScreen("Welche Details sollen ausgewertet werden:")) << Screen();
        const int idx = vp_active();
        for (int id : {5002, 5005, 5004, 5007})
            EXPECT_EQ(ctl_find(idx, id)->disabled, 1) << id;
        for (int id : {5003, 5008, 5009, 5010})
            EXPECT_EQ(ctl_find(idx, id)->disabled, 0) << id;
        Key(kAltS);
        Key(' ');
        Key(kAltOk);
        Key(KEY_ENTER);
    });
    Then([=] {
        EXPECT_FALSE(EvaluationOptions().costs);
        EXPECT_TRUE(EvaluationOptions().hours);
        Key(kAltOk);
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_EQ(ReportWindowCount(), 1) << Screen();
        bool costs = false;
        for (const std::string& l : ReportText(*ReportOfSlot(0)))
            costs = costs || l.rfind("Kosten (DM):", 0) == 0;
        EXPECT_FALSE(costs);
        Key(KEY_ESC);
    });
    Then([] { Key(KEY_ESC); });
    RunProgram();
}

TEST_F(ReportScenario, WindowMovesWithTheMouseOnItsTopFrame) {
    Seeded();
    Then([] { EvaluateByKeys("G"); });
    Then([] {
        ASSERT_EQ(ReportWindowCount(), 1);
        Key(KEY_F8); // smaller first, so that it has room to move
        for (int i = 0; i < 5; ++i)
            Key(KEY_UP);
        for (int i = 0; i < 20; ++i)
            Key(KEY_LEFT);
        Key(KEY_ENTER);
    });
    Then([] {
        ExpectRect(ClientOf(0), 1, 1, 58, 16);
        // The top frame line is screen row 1 (the menu bar is row 0).
        headless_mouse(1, 30, 1);
        headless_mouse(4, 35, 1);
        headless_mouse(4, 35, 0);
    });
    Then([] {
        ExpectRect(ClientOf(0), 6, 4, 63, 19);
        Key(KEY_ESC);
    });
    Then([] { Key(KEY_ESC); });
    RunProgram();
}
