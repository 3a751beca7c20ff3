// The help viewer in the running program: F1 and the "Hilfe" menu, following links with keys
// and the mouse, going back to where one was, the contents, a second help file, scrolling, the
// colours of styles and selected links, a damaged or incomplete help file, the history's bound.
//
// Tests that need particular topics write their own gartling.hlp into the working directory,
// which the program looks at before the shipped file.
#include "help/viewer.h"

#include "help_files.h"
#include "support/shell_fixture.h"
#include "ui/desktop.h"
#include "ui/res_cp850.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The dialog's client area starts at screen column 1, row 2 (desktop row 1 below the bar).
constexpr int kTextCol = 1;
constexpr int kTextRow = 2;
constexpr int kTitleRow = 1;

void Click(int text_row, int text_col) {
    headless_mouse(kTextRow + text_row, kTextCol + text_col, 1);
    headless_advance(50);
    headless_mouse(kTextRow + text_row, kTextCol + text_col, 0);
    headless_advance(600); // no double click with the next one
}

// A text row of the viewer (text area columns only).
std::string TextRow(int row) {
    return Cells(kTextRow + row, kTextCol, 78);
}

bool TitleIs(const std::string& title) {
    return Row(kTitleRow).find("Hilfe - " + title) != std::string::npos;
}

// F1 opens the "Hilfe" menu; its first item is the help on help, the second the contents.
void OpenHelpOnHelp() {
    Key(KEY_F1);
    Key(KEY_ENTER);
}
void OpenContents() {
    Key(KEY_F1);
    Key(KEY_DOWN);
    Key(KEY_ENTER);
}

// Contents of 30 lines: a passage in style A and a hidden target on line 1, a link to "selbst"
// (which links to itself) on line 2, a link to "eins" on line 10. "eins" links to "zwei" (50
// lines), that to "drei", and "drei" into a second help file.
void WriteLinkedHelp() {
    TopicText contents = NumberedTopic("h.contents", "Inhalt", 30);
    contents.lines[0] = "Inhalt \x03Hervor\x03 \x07versteckt\x07 Ende";
    contents.lines[1] = "\x06Selbst\x07selbst\x07";
    contents.lines[9] = "Zeile 10 siehe \x06\x05" "Eins\x05\x07" "eins\x07";
    TopicText eins{"eins", "Eins", {"Weiter zu \x06Zwei\x07zwei\x07", "Text"}};
    TopicText zwei = NumberedTopic("zwei", "Zwei", 50);
    zwei.lines[0] = "Weiter zu Drei\x07" "drei\x07";
    TopicText drei{"drei", "Drei", {"Andere Datei: \x06Mehr\x07mehr.hlp!M1\x07"}};
    TopicText self{"selbst", "Selbst", {"\x06Nochmal\x07selbst\x07"}};
    TopicText help{res_cp850<"HilfeÜberHilfe">, "Hilfe zur Hilfe", {"Nur ein Text"}};
    WriteBytes("gartling.hlp", HelpFileBytes(78, {contents, eins, zwei, drei, self, help}));
    WriteBytes("mehr.hlp", HelpFileBytes(78, {TopicText{"M1", "Mehr", {"Aus der zweiten Datei"}}}));
}

class HelpViewer : public ShellTest {};

TEST_F(HelpViewer, F1ShowsHelpOnHelpInTheMainWindowAndTheDialogsTopicInADialog) {
    FirstStartSteps();
    Then([] { OpenHelpOnHelp(); });
    Then([] {
        ASSERT_TRUE(TitleIs("Hilfe über Hilfe")) << Screen();
        EXPECT_TRUE(OnScreen("So benutzen Sie die Hilfe")) << Screen();
        Key(KEY_ESC); // the first topic: ESC closes the viewer
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Hilfe - ")) << Screen();
        Key(key_alt_letter('e')); // "Definieren"
        Key(KEY_ENTER);           // "Gartlinge ..."
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Gartlinge")) << Screen();
        Key(KEY_INS); // "Einfügen": the plot editor
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Fläche (qm):")) << Screen();
        Key(KEY_F1);
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Gartling definieren")) << Screen();
        Key(KEY_F1); // inside the viewer: the help on help
    });
    Then([] {
        EXPECT_TRUE(TitleIs("Hilfe über Hilfe")) << Screen();
        Key(KEY_ESC);
    });
    Then([] {
        EXPECT_TRUE(TitleIs("Gartling definieren")) << Screen();
        Key(KEY_ESC);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Fläche (qm):")) << Screen();
        Key(KEY_ESC); // the editor
        Key(KEY_ESC); // the list
        Key(KEY_ESC); // the program
    });
    EXPECT_EQ(Run().steps_left, 0);
}

TEST_F(HelpViewer, ThreeLinksAndBackReturnToTheFirstTopicWhereItWasLeft) {
    WriteLinkedHelp();
    FirstStartSteps();
    Then([] { OpenContents(); });
    Then([] {
        ASSERT_TRUE(TitleIs("Inhalt")) << Screen();
        // Style A in colour row 11, the hidden target not shown.
        EXPECT_EQ(TextRow(0).substr(0, 18), "Inhalt Hervor  End");
        EXPECT_EQ(Attr(kTextRow, kTextCol + 7), 0x07);
        EXPECT_EQ(Attr(kTextRow, kTextCol + 6), 0x70);
        EXPECT_FALSE(OnScreen("versteckt"));
        for (int i = 0; i < 5; ++i)
            Key(KEY_DOWN);
    });
    Then([] {
        EXPECT_EQ(TextRow(0).substr(0, 7), "Zeile 6");
        Key(KEY_RIGHT); // the link on line 10, now on row 4
    });
    Then([] {
        const int col = static_cast<int>(std::string("Zeile 10 siehe ").size());
        EXPECT_EQ(Attr(kTextRow + 4, kTextCol + col), 0x1E) << "the selected link in colour row 10";
        EXPECT_EQ(Attr(kTextRow + 4, kTextCol + col - 1), 0x70);
        Key(key_alt_letter('g')); // "Gehe zu"
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Eins")) << Screen();
        Click(0, 11); // "Zwei"
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Zwei")) << Screen();
        Click(1, 2); // plain text: only the bell
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Zwei")) << Screen();
        Click(0, 12); // "Drei", the last word before its target
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Drei")) << Screen();
        Click(0, 15); // into the second help file
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Mehr")) << Screen();
        EXPECT_TRUE(OnScreen("Aus der zweiten Datei"));
        Key(KEY_ESC);
        Key(KEY_ESC);
        Key(KEY_ESC);
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Eins")) << Screen();
        Key(KEY_ESC);
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Inhalt")) << Screen();
        EXPECT_EQ(TextRow(0).substr(0, 7), "Zeile 6") << "back at the line where it was left";
        Key(KEY_ESC);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Hilfe - ")) << Screen();
        Key(KEY_ESC);
    });
    EXPECT_EQ(Run().steps_left, 0);
}

TEST_F(HelpViewer, ContentsAfterLinksAndEndOnFiftyLines) {
    WriteLinkedHelp();
    FirstStartSteps();
    Then([] { OpenHelpOnHelp(); });
    Then([] {
        ASSERT_TRUE(TitleIs("Hilfe zur Hilfe")) << Screen();
        Key(key_alt_letter('i')); // "Inhalt"
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Inhalt")) << Screen();
        for (int i = 0; i < 5; ++i)
            Key(KEY_DOWN);
    });
    Then([] { Click(4, 16); });
    Then([] { Click(0, 11); });
    Then([] {
        ASSERT_TRUE(TitleIs("Zwei")) << Screen();
        Key(KEY_END);
    });
    Then([] {
        EXPECT_EQ(TextRow(0).substr(0, 8), "Zeile 48") << Screen();
        EXPECT_EQ(TextRow(1).substr(0, 8), "Zeile 49");
        EXPECT_EQ(TextRow(2).substr(0, 8), "Zeile 50");
        EXPECT_EQ(TextRow(3), std::string(78, ' '));
        Key(KEY_HOME);
        Key(KEY_PGDN);
    });
    Then([] {
        EXPECT_EQ(TextRow(0).substr(0, 8), "Zeile 20") << "a page is the 19 rows of the text area";
        Key(key_alt_letter('i'));
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Inhalt")) << Screen();
        EXPECT_EQ(TextRow(0).substr(0, 6), "Inhalt") << "the contents from their top";
        Key(KEY_ESC);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Hilfe - ")) << Screen();
        Key(KEY_ESC);
    });
    EXPECT_EQ(Run().steps_left, 0);
}

TEST_F(HelpViewer, TheFramesScrollBarScrollsByLineAndByPage) {
    WriteLinkedHelp();
    FirstStartSteps();
    Then([] { OpenContents(); });
    Then([] { Key(KEY_ESC); }); // nothing but the contents: ESC closes
    Then([] {
        EXPECT_FALSE(OnScreen("Hilfe - ")) << Screen();
        OpenContents();
    });
    // The bar lies on the right frame line: up arrow on the client's first row, down arrow on
    // its last, the track between.
    constexpr int kBarCol = kTextCol + 78;
    auto press = [](int screen_row) {
        headless_mouse(screen_row, kBarCol, 1);
        headless_advance(50);
        headless_mouse(screen_row, kBarCol, 0);
        headless_advance(600);
    };
    Then([&] { press(kTextRow + 20); }); // down arrow
    Then([&] {
        EXPECT_EQ(TextRow(0).substr(0, 6), "Selbst") << Screen(); // line 2
        press(kTextRow + 15); // the track below the thumb: a page
    });
    Then([&] {
        EXPECT_EQ(TextRow(0).substr(0, 8), "Zeile 21") << Screen();
        press(kTextRow); // up arrow
    });
    Then([] {
        EXPECT_EQ(TextRow(0).substr(0, 8), "Zeile 20") << Screen();
        Key(KEY_ESC);
        Key(KEY_ESC);
    });
    EXPECT_EQ(Run().steps_left, 0);
}

TEST_F(HelpViewer, BeyondNinetyNineTopicsTheOldestIsForgotten) {
    WriteLinkedHelp();
    FirstStartSteps();
    Then([] { OpenContents(); });
    Then([] {
        // The contents, then "selbst" a hundred times: 101 topics, of which 99 are kept, so
        // the contents are forgotten and 98 steps back lead to the oldest "selbst" kept.
        ASSERT_TRUE(TitleIs("Inhalt")) << Screen();
        Click(1, 0);
        for (int i = 0; i < 99; ++i)
            Click(0, 0);
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Selbst")) << Screen();
        for (int i = 0; i < 98; ++i)
            Key(KEY_ESC);
    });
    Then([] {
        ASSERT_TRUE(TitleIs("Selbst")) << Screen();
        Key(KEY_ESC);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Hilfe - ")) << Screen();
        Key(KEY_ESC);
    });
    EXPECT_EQ(Run().steps_left, 0);
}

TEST_F(HelpViewer, ADamagedHelpFileOrAMissingTopicIsReportedAndNothingOpens) {
    FirstStartSteps();
    Then([] {
        WriteBytes("gartling.hlp", std::string("\x00\x07kaputt", 8));
        OpenHelpOnHelp();
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Fehler beim Laden der Hilfedatei!")) << Screen();
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Fehler beim Laden")) << Screen();
        EXPECT_FALSE(OnScreen("Hilfe - "));
        WriteBytes("gartling.hlp", HelpFileBytes(78, {NumberedTopic("h.contents", "Inhalt", 2)}));
        OpenHelpOnHelp();
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Hilfetext HilfeÜberHilfe ist noch nicht fertig.")) << Screen();
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Hilfe - ")) << Screen();
        Key(KEY_ESC);
    });
    EXPECT_EQ(Run().steps_left, 0);
}

} // namespace
