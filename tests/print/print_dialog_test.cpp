// The print dialog, the printer setup and the control-sequence editor on the in-memory console,
// through real keys: the setup from the menu of the whole program, the print dialog as a report
// window calls it. Golden screens of the three dialogs as they open are kept beside those of the
// bare dialogs (tests/dialogs/golden/, regenerated with GARTLING_UPDATE_GOLDEN=1).
#include "print_util.h"
#include "support/shell_fixture.h"

#include "app/app.h"
#include "records/settings.h"
#include "reports/print.h"
#include "ui/console.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

enum : int {
    kAltD = 0x1020, // menu "Datei"
    kAltS = 0x101F, // "Steuerzeichen definieren"
    kAltT = 0x1014, // "Textausgabe in Datei"
    kAltX = 0x102D, // "Textdateiname:"
    kAltB = 0x1030, // "Bestimmte Seiten"
    kAltV = 0x102F, // "Von:"
    kAltI = 0x1017, // "Bis:"
    kAltA = 0x101E, // "Abbrechen"
    kAltO = 0x1018, // "OK"
    kAltZ = 0x102C, // "Anzahl Zeilen je Seite:"
};

// The frame of a dialog and what lies inside, as the dialog tests keep them.
std::string DialogShot(int id) {
    const ResDialog* d = res_find_dialog(res_header, id);
    std::string out;
    for (int row = d->row1; row <= d->row2 + 2; ++row)
        out += Cells(row, d->col1 - 1, d->col2 - d->col1 + 3) + "\n";
    return out;
}

void ExpectGolden(int id, const std::string& name) {
    const fs::path file = fs::path(GARTLING_SOURCE_DIR) / "tests" / "dialogs" / "golden" /
                          (std::to_string(id) + "_" + name + ".txt");
    const std::string shot = DialogShot(id);
    const char* update = std::getenv("GARTLING_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(file, std::ios::binary) << shot;
        return;
    }
    EXPECT_EQ(shot, ReadFile(file)) << file << "; run with GARTLING_UPDATE_GOLDEN=1 to renew";
}

// The screen cell of a dialog's client position (menu bar row above the desktop).
int DialogAttr(int id, int col, int row) {
    const ResDialog* d = res_find_dialog(res_header, id);
    return Attr(d->row1 + row + 1, d->col1 + col);
}
constexpr int kDisabledAttr = 0x78;

// The settings file's value of a key.
std::string IniValue(const std::string& key) {
    std::istringstream in(ReadFile("gartling.ini"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "<missing>";
}

void WriteIni(const std::string& type, const std::string& eng_ein = "\033\017") {
    WriteFile("gartling.ini",
              "DosDisk=C:\nWorkDir=./Daten\nDatDir=/x\nTextDrucker=" + type +
                  "\nAnschluss=LPT1\nEngEin=" + eng_ein +
                  "\nEngAus=\033P\022\nFettEin=\033E\nFettAus=\033F\n"
                  "DruckDatei=gartling.txt\nDruckInDatei=Nein\nZeilenProZeile=62\n");
}

class PrinterSetup : public ShellTest {
  protected:
    // Start with the settings file of WriteIni (only the database question), open the setup.
    void OpenSetup() {
        Then([] {
            ASSERT_TRUE(OnScreen("Datei ist nicht vorhanden. Neu anlegen?")) << Screen();
            Key(KEY_ENTER);
        });
        Then([] {
            Key(kAltD);
            Key(KEY_ENTER); // "Druckereinrichtung ..."
        });
    }
    // The end of the script: the main screen, then the program ends.
    void Finish() {
        Then([] {
            ASSERT_TRUE(OnScreen("F1 Hilfe, ESC Ende")) << Screen();
            EXPECT_FALSE(OnScreen("Textdrucker:")) << Screen();
            Key(KEY_ESC);
        });
    }
};

TEST_F(PrinterSetup, ChoosingATypeStoresItsSequencesAfterTheQuestion) {
    WriteIni("EPSON_FX80_od._kompatibel");
    OpenSetup();
    Then([] {
        ExpectGolden(2004, "DruckerSetup");
        // Only "selbst_definiert" lets the sequences be edited.
        EXPECT_EQ(DialogAttr(2004, 3, 17), kDisabledAttr);
        Key(KEY_END); // "selbst_definiert"
    });
    Then([] {
        EXPECT_NE(DialogAttr(2004, 3, 17), kDisabledAttr);
        Key(KEY_HOME); // "HP_Deskjet/Laserjet"
    });
    Then([] {
        EXPECT_EQ(DialogAttr(2004, 3, 17), kDisabledAttr);
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Geänderte Systemeinstellungen speichern?")) << Screen();
        Key(KEY_ENTER); // "Ja"
    });
    Finish();
    const ProgramRun run = Run();
    EXPECT_EQ(run.steps_left, 0);
    EXPECT_EQ(IniValue("TextDrucker"), "HP_Deskjet/Laserjet");
    EXPECT_EQ(IniValue("EngEin"), "\033&l+6C\033(s16.67H");
    EXPECT_EQ(IniValue("EngAus"), "\033&l8C\033(s10H");
    EXPECT_EQ(IniValue("FettEin"), "\033(s3B");
    EXPECT_EQ(IniValue("FettAus"), "\033(s0B");
    EXPECT_TRUE(fs::exists("gartling.sik"));
}

TEST_F(PrinterSetup, ConfirmingWithoutChangesAsksNothing) {
    WriteIni("NEC_P6_oder_kompatibel");
    const std::string before = ReadFile("gartling.ini");
    OpenSetup();
    Then([] {
        ASSERT_TRUE(OnScreen("Textdrucker:")) << Screen();
        Key(KEY_ENTER);
    });
    Finish();
    Run();
    EXPECT_EQ(ReadFile("gartling.ini"), before);
    EXPECT_FALSE(fs::exists("gartling.sik"));
}

TEST_F(PrinterSetup, ASettingsFileThatCannotBeWrittenIsReported) {
    WriteIni("EPSON_FX80_od._kompatibel");
    OpenSetup();
    Then([] {
        Key(KEY_DOWN); // "Postscript-Drucker"
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Geänderte Systemeinstellungen speichern?")) << Screen();
        // Something in the way of the file.
        fs::remove("gartling.ini");
        fs::create_directory("gartling.ini");
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Kann Ini-Datei nicht bearbeiten - Abbruch!")) << Screen();
        Key(KEY_ENTER);
    });
    Finish();
    EXPECT_EQ(Run().steps_left, 0);
    EXPECT_TRUE(fs::is_directory("gartling.ini"));
}

TEST_F(PrinterSetup, ValuesTooLongForTheirFieldsSurviveTheDialog) {
    WriteIni("EPSON_FX80_od._kompatibel");
    std::string ini = ReadFile("gartling.ini");
    ini.replace(ini.find("DruckDatei=gartling.txt"), 23, "DruckDatei=/var/tmp/berichte.txt");
    ini.replace(ini.find("ZeilenProZeile=62"), 17, "ZeilenProZeile=120");
    WriteFile("gartling.ini", ini);
    OpenSetup();
    Then([] {
        Key(KEY_UP); // "NEC_P6_oder_kompatibel"
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Geänderte Systemeinstellungen speichern?")) << Screen();
        Key(KEY_ENTER);
    });
    Finish();
    Run();
    EXPECT_EQ(IniValue("TextDrucker"), "NEC_P6_oder_kompatibel");
    EXPECT_EQ(IniValue("DruckDatei"), "/var/tmp/berichte.txt");
    EXPECT_EQ(IniValue("ZeilenProZeile"), "120");
}

TEST_F(PrinterSetup, OwnSequencesAreEditedKeptAndReplacedByANamedType) {
    WriteIni("selbst_definiert");
    OpenSetup();
    Then([] {
        EXPECT_NE(DialogAttr(2004, 3, 17), kDisabledAttr);
        Key(kAltS);
        Key(KEY_ENTER);
    });
    Then([] {
        ExpectGolden(2007, "SteuerZeichen");
        Keys("\\27 x \\2"); // Eng Ein
        Key(KEY_TAB);
        Keys("\\9"); // Eng Aus: a tab, which the settings file cannot keep
        Key(KEY_ENTER);
    });
    Then([] {
        // Refused: the editor stays open with the field.
        ASSERT_TRUE(OnScreen("Eng Aus:")) << Screen();
        EXPECT_FALSE(OnScreen("Geänderte")) << Screen();
        Key(KEY_TAB); // away and back to Eng Aus, where the refusal left the focus
        Key(KEY_SHIFT_TAB);
        Keys("\\18 P");
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Geänderte Systemeinstellungen speichern?")) << Screen();
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Textdrucker:")) << Screen();
        Key(kAltO); // the setup itself changed nothing more
        Key(KEY_ENTER);
    });
    Finish();
    Run();
    EXPECT_EQ(IniValue("TextDrucker"), "selbst_definiert");
    EXPECT_EQ(IniValue("EngEin"), "\033x\002");
    EXPECT_EQ(IniValue("EngAus"), "\022P");
    EXPECT_EQ(IniValue("FettEin"), "\033E"); // untouched
}

TEST_F(PrinterSetup, OwnSequencesGiveWayToANamedTypeAndStayWhenSwitchingBack) {
    WriteIni("selbst_definiert", "\033x");
    OpenSetup();
    Then([] {
        Key(KEY_UP); // "Postscript-Drucker"
        Key(KEY_UP); // "EPSON_FX80_od._kompatibel"
        Key(KEY_ENTER);
    });
    Then([] { Key(KEY_ENTER); });
    Then([] {
        Key(kAltD);
        Key(KEY_ENTER);
    });
    Then([] {
        Key(KEY_END); // "selbst_definiert"
        Key(KEY_ENTER);
    });
    Then([] { Key(KEY_ENTER); });
    Finish();
    Run();
    EXPECT_EQ(IniValue("TextDrucker"), "selbst_definiert");
    EXPECT_EQ(IniValue("EngEin"), "\033\017");
    EXPECT_EQ(IniValue("FettEin"), "\033E");
}

TEST_F(PrinterSetup, FileOutputNameAndLinesPerPage) {
    WriteIni("EPSON_FX80_od._kompatibel");
    OpenSetup();
    Then([] {
        Key(kAltT); // the check box: the file name field opens, the port list closes
        Key(' ');
        Key(kAltX);
        Keys("a b.txt");
        Key(KEY_ENTER);
    });
    Then([] {
        // A blank cannot stand in a value of the settings file: refused.
        ASSERT_TRUE(OnScreen("Textdrucker:")) << Screen();
        Key(kAltZ);
        Key(kAltX);
        Keys("ab.txt");
        Key(kAltZ);
        Keys("40");
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Geänderte Systemeinstellungen speichern?")) << Screen();
        Key(KEY_ENTER);
    });
    Finish();
    Run();
    EXPECT_EQ(IniValue("DruckInDatei"), "Ja");
    EXPECT_EQ(IniValue("DruckDatei"), "ab.txt");
    EXPECT_EQ(IniValue("ZeilenProZeile"), "40");
    EXPECT_EQ(IniValue("Anschluss"), "LPT1");
}

// ---- the print dialog ------------------------------------------------------------------------

// The toolkit on the scripted console, with the messages on screen, for a dialog run alone.
class PrintDialogTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        console_install(ScriptedConsole());
        ui_look().clock_on = 0;
        ui_set_menu_enabled(1);
        ASSERT_EQ(ui_open(nullptr), 0);
        ui_register_controls();
        before_ = MessagesInstall(&MessagesScreen());
        SettingSet(kSetTextDrucker, "EPSON_FX80_od._kompatibel", 0);
        SettingSet(kSetDruckInDatei, "Ja", 0);
        SettingSet(kSetDruckDatei, "druck.txt", 0);
        SettingSet(kSetZeilenProZeile, "12", 0);
    }
    void TearDown() override {
        MessagesInstall(before_);
        MessagesScreenReset();
        ui_close();
        ShellTest::TearDown();
    }
    const MessageFunctions* before_ = nullptr;
};

TEST_F(PrintDialogTest, CopiesAndAllPages) {
    Then([] {
        ExpectGolden(2029, "DruckDialog");
        Keys("2"); // "Anzahl Ausdrucke:" has the focus
        Key(KEY_ENTER);
    });
    EXPECT_EQ(DruckAusgabe(NumberedLines(11)), 0);
    EXPECT_EQ(StepsLeft(), 0);
    const std::string one = ReadFile("druck.txt").substr(0, ReadFile("druck.txt").size() / 2);
    EXPECT_EQ(TextPages(one).size(), 2u);
    EXPECT_EQ(ReadFile("druck.txt"), one + one);
}

TEST_F(PrintDialogTest, CertainPagesWithTheEndBeforeTheStartRefused) {
    Then([] {
        Key(kAltB); // "Bestimmte Seiten": "Von:" and "Bis:" open
        Key(' ');
        Key(kAltV);
        Keys("3");
        Key(kAltI);
        Keys("2");
        Key(KEY_ENTER);
    });
    Then([] {
        // The bell; the dialog stays, with the focus on "Bis:".
        ASSERT_TRUE(OnScreen("Aktueller Drucker:")) << Screen();
        Key(kAltV);
        Key(kAltI);
        Keys("4");
        Key(KEY_ENTER);
    });
    EXPECT_EQ(DruckAusgabe(NumberedLines(45)), 0);
    const std::vector<std::string> pages = TextPages(ReadFile("druck.txt"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].rfind("Seite 3\r\n\r\nZeile 21\r\n", 0), 0u);
    EXPECT_EQ(pages[1].rfind("Seite 4\r\n\r\nZeile 31\r\n", 0), 0u);
}

TEST_F(PrintDialogTest, CancelPrintsNothing) {
    Then([] {
        Key(kAltA);
        Key(KEY_ENTER);
    });
    EXPECT_EQ(DruckAusgabe(NumberedLines(5)), -1);
    EXPECT_FALSE(fs::exists("druck.txt"));
}

TEST_F(PrintDialogTest, APrinterThatIsNotReadyIsReported) {
    SettingSet(kSetDruckInDatei, "Nein", 0);
    SettingSet(kSetAnschluss, "LPT9", 0);
    Then([] { Key(KEY_ENTER); });
    Then([] {
        EXPECT_TRUE(OnScreen("Drucker ist nicht betriebsbereit !")) << Screen();
        Key(KEY_ENTER);
    });
    EXPECT_EQ(DruckAusgabe(NumberedLines(5)), -1);
    EXPECT_EQ(StepsLeft(), 0);
}

} // namespace
