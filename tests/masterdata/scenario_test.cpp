// The master-data editors and the list dialog in the whole program, on the in-memory console,
// through real keys.
#include "support/md_util.h"
#include "support/shell_fixture.h"

#include "ui/cp850.h"

namespace {

enum : int {
    kAltA = 0x101E, // "Abbrechen"
    kAltB = 0x1030, // menu "Bearbeiten"; in the list dialog the button "Bearbeiten"
    kAltE = 0x1012, // menu "Definieren"
    kAltI = 0x1017, // "Info"
    kAltO = 0x1018, // "OK"
    kAltN = 0x1031, // the name field of the crop-group editor
    kAltQ = 0x1010, // "g/qm"
};

// Menu "Definieren": 0 plots, 1 fertilisers, 2 agents, 3 crops, 4 crop groups.
void Define(int item) {
    Key(kAltE);
    for (int i = 0; i < item; ++i)
        Key(KEY_DOWN);
    Key(KEY_ENTER);
}

// Menu "Bearbeiten": the measure kinds 1, 2, 3, 7, 26, 27, 6, 14, 4 in this order.
void MeasureList(int item) {
    Key(kAltB);
    for (int i = 0; i < item; ++i)
        Key(KEY_DOWN);
    Key(KEY_ENTER);
}

// A button of a dialog: its hot key gives it the focus, ENTER presses it.
void Press(int hot_key) {
    Key(hot_key);
    Key(KEY_ENTER);
}

// Expects a message box with `text` and answers with its first button ("Ja" or "OK").
void Confirm(const char* text) {
    Then([text] {
        ASSERT_TRUE(OnScreen(text)) << Screen();
        Key(KEY_ENTER);
    });
}

// Ends the list dialog and the program.
void CloseAll() {
    Then([] { Key(KEY_ESC); });
    Then([] {
        ASSERT_TRUE(OnScreen("GARTLING - Version 1.0")) << Screen();
        Key(KEY_ESC);
    });
}

class MasterDataTest : public ShellTest {
  protected:
};

} // namespace

TEST_F(MasterDataTest, PlotIsDefinedAndKeepsItsName) {
    FirstStartSteps();
    Then([] { Define(0); });
    Then([] {
        EXPECT_NE(Row(1).find(" Gartlinge "), std::string::npos) << Row(1);
        EXPECT_TRUE(OnScreen("* Beginn der Liste *")) << Screen();
        EXPECT_TRUE(OnScreen("* Ende der Liste *"));
        Key(KEY_INS);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Fläche (qm):[000000.00]")) << Screen();
        EXPECT_TRUE(OnScreen("Nutzbar (%):[085]"));
        Keys("Acker");
        Key(KEY_TAB);
        Keys("1234.5");
        Key(KEY_TAB);
        Key(KEY_TAB);
        Keys("Lehm");
        Key(KEY_TAB);
        Keys("Nord");
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("│ Acker, Nord")) << Screen();
        Key(KEY_DOWN); // from the begin marker to the new line
        Press(kAltB);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Name:[Acker")) << Screen();
        EXPECT_TRUE(OnScreen("Fläche (qm):[001234.50]"));
        Keys("Wiese");
        Key(KEY_ENTER);
    });
    Confirm("Ändern - Sind Sie sicher?");
    Confirm("Fehler - Andere Bezeichnung wählen");
    Then([] {
        // The dialog stays with what was typed; the old name and a new area go through.
        EXPECT_TRUE(OnScreen("Name:[Wiese")) << Screen();
        Key(KEY_SHIFT_TAB);
        Key(KEY_TAB);
        Keys("Acker");
        Key(KEY_TAB);
        Keys("500");
        Key(KEY_ENTER);
    });
    Confirm("Ändern - Sind Sie sicher?");
    Then([] {
        EXPECT_TRUE(OnScreen("│ Acker, Nord")) << Screen();
        EXPECT_FALSE(OnScreen("Fläche"));
    });
    CloseAll();
    RunProgram();
    WithDatabase([] {
        const auto plots = All<Plot>(kFilePlot, kKeyPlotName);
        ASSERT_EQ(plots.size(), 1u);
        EXPECT_EQ(plots[0].number, 4);
        EXPECT_EQ(plots[0].name, "Acker");
        EXPECT_FLOAT_EQ(plots[0].area, 500.0f);
        EXPECT_EQ(plots[0].usable_percent, 85);
        EXPECT_EQ(plots[0].soil_type, "Lehm");
        EXPECT_EQ(plots[0].location, "Nord");
    });
}

TEST_F(MasterDataTest, NoToTheChangeQuestionStoresNothing) {
    Seeded([] { AddPlot("Acker", "Nord"); });
    Then([] { Define(0); });
    Then([] { Press(kAltB); }); // the cursor starts on the last record
    Then([] {
        Key(KEY_TAB);
        Keys("777");
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Ändern - Sind Sie sicher?")) << Screen();
        Key(KEY_TAB); // "Nein"
        Key(KEY_ENTER);
    });
    Then([] { EXPECT_FALSE(OnScreen("Fläche")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([] { EXPECT_FLOAT_EQ(GetPlot(4).area, 0.0f); });
}

TEST_F(MasterDataTest, FertiliserUnitAndInfoTextReadBackTheSame) {
    FirstStartSteps();
    Then([] { Define(1); });
    Then([] { Key(KEY_INS); });
    Then([] {
        EXPECT_TRUE(OnScreen("(■) dt/ha")) << Screen();
        EXPECT_TRUE(OnScreen("(■) Kreiselstreuer"));
        EXPECT_TRUE(OnScreen("(■) Punkt-/Reihendg."));
        Keys("Blaukorn");
        Key(kAltQ);
        Press(kAltI);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Bezeichnung")) << Screen();
        Keys("Zeile eins");
        Key(KEY_ENTER);
        Keys("Zeile zwei");
        Key(KEY_ENTER);
        Keys("Zeile drei");
        Press(kAltO);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("(■) g/qm")) << Screen();
        EXPECT_TRUE(OnScreen("( ) dt/ha"));
        Press(kAltO);
    });
    Then([] { EXPECT_TRUE(OnScreen("│ Blaukorn")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([] {
        const auto all = All<Fertiliser>(kFileFertiliser, kKeyFertiliserName);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].unit, 48);
        EXPECT_EQ(all[0].spreading, 10);
        EXPECT_EQ(all[0].placement, 12);
        Fertiliser f;
        ASSERT_EQ(RecFind(kKeyFertiliserNumber, all[0].number, f), kDbOk);
        EXPECT_EQ(DbMasterRemark(), "Zeile eins\rZeile zwei\rZeile drei\r");
    });

    // Opened again: the unit and the three lines as they were stored.
    Then([] { Define(1); });
    Then([] { Press(kAltB); });
    Then([] {
        EXPECT_TRUE(OnScreen("(■) g/qm")) << Screen();
        EXPECT_TRUE(OnScreen("Bezeichnung:[Blaukorn"));
        Press(kAltI);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Zeile eins")) << Screen();
        EXPECT_TRUE(OnScreen("Zeile zwei"));
        EXPECT_TRUE(OnScreen("Zeile drei"));
        Press(kAltA);
    });
    Then([] { Press(kAltA); });
    CloseAll();
    RunProgram();
}

TEST_F(MasterDataTest, AgentIsStoredWithTheNewRecordCodes) {
    FirstStartSteps();
    Then([] { Define(2); });
    Then([] {
        EXPECT_NE(Row(1).find(" Behandlungsmittel "), std::string::npos) << Row(1);
        Key(KEY_INS);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("(■) Promille")) << Screen();
        EXPECT_TRUE(OnScreen("(■) Feldspritze"));
        EXPECT_TRUE(OnScreen("(■) Fungizid"));
        Keys("Netzschwefel");
        Key(KEY_TAB);
        Keys("Schwefel");
        Press(kAltO);
    });
    Then([] { EXPECT_TRUE(OnScreen("│ Netzschwefel")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([] {
        const auto all = All<Agent>(kFileAgent, kKeyAgentName);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].ingredient, "Schwefel");
        EXPECT_EQ(all[0].unit, 17);
        EXPECT_EQ(all[0].method, 19);
        EXPECT_EQ(all[0].group, 21);
    });
}

TEST_F(MasterDataTest, CropWithoutPlotShowsTheMarkerAndGetsPlotZero) {
    Seeded([] {
        const std::int32_t acker = AddPlot("Acker", "Nord");
        AddCrop("Kohl", acker);
    });
    Then([] { Define(3); });
    Then([] {
        EXPECT_TRUE(OnScreen("│ Kohl, Acker")) << Screen();
        Key(KEY_INS);
    });
    Then([] {
        // The list box shows the line cut to its width.
        EXPECT_TRUE(OnScreen("│ * Gartling noch nicht  definiert │")) << Screen();
        Keys("Tomaten");
        Press(kAltO);
    });
    Then([] {
        // The cursor stays where it was, on Kohl.
        EXPECT_TRUE(OnScreen("│ Tomaten ")) << Screen();
        Press(kAltB);
    });
    Then([] {
        // A crop on a plot shows that plot's line, and keeps it when confirmed.
        EXPECT_TRUE(OnScreen("Acker, Nord")) << Screen();
        EXPECT_TRUE(OnScreen("Bezeichnung:[Kohl"));
        Press(kAltO);
    });
    Then([] { Key(KEY_ESC); });
    Then([] { Define(3); });
    Then(
        [] { EXPECT_TRUE(OnScreen("│ Tomaten, * Gartling noch nicht  definiert *")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([] {
        const auto crops = All<Crop>(kFileCrop, kKeyCropName);
        ASSERT_EQ(crops.size(), 2u);
        EXPECT_EQ(crops[0].name, "Kohl");
        EXPECT_EQ(crops[0].plot, 4);
        EXPECT_EQ(crops[1].name, "Tomaten");
        EXPECT_EQ(crops[1].plot, 0);
    });
}

TEST_F(MasterDataTest, CropGroupTakesTwoCropsAndLetsOneGo) {
    std::int32_t apfel = 0, birne = 0;
    Seeded([&] {
        apfel = AddCrop("Apfel", kNoPlot);
        birne = AddCrop("Birne", kNoPlot);
    });
    Then([] { Define(4); });
    Then([] { Key(KEY_INS); });
    Then([] {
        Keys("Obst");
        Key(KEY_TAB); // the crop list
        Keys(".");
        Key(KEY_DOWN);
        Keys(".");
        Press(kAltO);
    });
    Confirm("Kulturgruppe für Apfel ändern?");
    Confirm("Kulturgruppe für Birne ändern?");
    Then([] {
        EXPECT_TRUE(OnScreen("│ Obst")) << Screen();
        Key(KEY_DOWN);
        Press(kAltB);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Name:[Obst")) << Screen();
        Key(KEY_TAB);
        Key(KEY_DOWN); // the cursor starts on the first marked crop, Apfel
        Keys(".");
        Press(kAltO);
    });
    Confirm("Kulturgruppe für Birne ändern?");
    CloseAll();
    RunProgram();
    WithDatabase([&] {
        const auto groups = All<CropGroup>(kFileGroup, kKeyGroupName);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].name, "Obst");
        EXPECT_EQ(GetCrop(apfel).group, groups[0].number);
        EXPECT_EQ(GetCrop(birne).group, 0);
    });
}

TEST_F(MasterDataTest, RenamingACropGroupToAnotherGroupsNameIsRefused) {
    Seeded([] {
        AddGroup("Beeren");
        AddGroup("Obst");
    });
    Then([] { Define(4); });
    Then([] { Press(kAltB); }); // Obst
    Then([] {
        Keys("beeren");
        Press(kAltO);
    });
    Confirm("Fehler - Andere Bezeichnung wählen");
    Then([] {
        EXPECT_TRUE(OnScreen("Name:[beeren")) << Screen();
        Key(kAltN);
        Keys("Steinobst");
        Press(kAltO);
    });
    Then([] { EXPECT_FALSE(OnScreen("Name:[")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([] {
        const auto groups = All<CropGroup>(kFileGroup, kKeyGroupName);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].name, "Beeren");
        EXPECT_EQ(groups[1].name, "Steinobst");
    });
}

TEST_F(MasterDataTest, EmptyTableShowsBothMarkersAndIgnoresEditAndDelete) {
    FirstStartSteps();
    Then([] { Define(3); });
    Then([] {
        EXPECT_EQ(Cells(3, 6, 20), "* Beginn der Liste *") << Screen();
        EXPECT_EQ(Cells(4, 6, 18), "* Ende der Liste *");
        Key(KEY_DEL);
        Press(kAltB);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Wirklich löschen?")) << Screen();
        EXPECT_FALSE(OnScreen("Bezeichnung"));
        Key(KEY_DOWN); // the end marker
        Key(KEY_DEL);
    });
    Then([] { EXPECT_FALSE(OnScreen("Wirklich löschen?")) << Screen(); });
    CloseAll();
    RunProgram();
}

TEST_F(MasterDataTest, PlotACropStandsOnIsKept) {
    Seeded([] { AddCrop("Kohl", AddPlot("Acker", "Nord")); });
    Then([] { Define(0); });
    Then([] { Key(KEY_DEL); });
    Confirm("Wirklich löschen?");
    Confirm("Gartling nicht löschbar, wird anderweitig verwendet.");
    Then([] { EXPECT_TRUE(OnScreen("│ Acker, Nord")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([] { EXPECT_EQ(GetPlot(4).name, "Acker"); });
}

TEST_F(MasterDataTest, CropAMeasureRefersToIsKeptWithoutMessage) {
    std::int32_t kohl = 0, dill = 0;
    Seeded([&] {
        const std::int32_t acker = AddPlot("Acker");
        kohl = AddCrop("Kohl", acker);
        dill = AddCrop("Dill", acker);
        AddMeasure(kMeasureOtherWork, acker, kohl, 1997, 5, 1);
    });
    Then([] { Define(3); });
    Then([] { Key(KEY_DEL); }); // Kohl, the last by name
    Confirm("Wirklich löschen?");
    Then([] {
        EXPECT_FALSE(OnScreen("Achtung")) << Screen();
        EXPECT_TRUE(OnScreen("│ Kohl, Acker"));
        Key(KEY_UP); // Dill, used by nothing
        Key(KEY_DEL);
    });
    Confirm("Wirklich löschen?");
    Then([] {
        EXPECT_FALSE(OnScreen("Dill")) << Screen();
        EXPECT_TRUE(OnScreen("│ Kohl, Acker"));
    });
    CloseAll();
    RunProgram();
    WithDatabase([&] {
        EXPECT_EQ(GetCrop(kohl).name, "Kohl");
        Crop c;
        EXPECT_EQ(RecFind(kKeyCropNumber, dill, c), kDbNotFound);
    });
}

TEST_F(MasterDataTest, DeletedCropGroupFreesItsCropsAndClosesTheList) {
    std::int32_t a = 0, b = 0, beeren = 0;
    Seeded([&] {
        beeren = AddGroup("Beeren");
        const std::int32_t zier = AddGroup("Zier");
        a = AddCrop("Rose", kNoPlot, zier);
        b = AddCrop("Johannisbeere", kNoPlot, beeren);
    });
    Then([] { Define(4); });
    Then([] { Key(KEY_DEL); }); // Zier
    Confirm("Wirklich löschen?");
    Then([] {
        EXPECT_FALSE(OnScreen("Kulturgruppen")) << Screen();
        EXPECT_TRUE(OnScreen("GARTLING - Version 1.0"));
        Key(KEY_ESC);
    });
    RunProgram();
    WithDatabase([&] {
        EXPECT_EQ(GetCrop(a).group, 0);
        EXPECT_EQ(GetCrop(b).group, beeren);
        EXPECT_EQ(All<CropGroup>(kFileGroup, kKeyGroupName).size(), 1u);
    });
}

TEST_F(MasterDataTest, DeletingAPlantingLeavesTheCropWithoutPlot) {
    std::int32_t kohl = 0, m = 0;
    Seeded([&] {
        const std::int32_t acker = AddPlot("Acker");
        kohl = AddCrop("Kohl", acker);
        m = AddMeasure(kMeasurePlanting, acker, kohl, 1997, 5, 1);
    });
    Then([] { MeasureList(4); });
    Then([] {
        EXPECT_NE(Row(1).find(" Aufschulen/-pflanzen "), std::string::npos) << Row(1);
        EXPECT_TRUE(OnScreen("│ 01:05:1997, Kohl, Acker")) << Screen();
        Key(KEY_DEL);
    });
    Confirm("Wirklich löschen?");
    Then([] { EXPECT_FALSE(OnScreen("01:05:1997")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([&] {
        EXPECT_FALSE(MeasureExists(m));
        EXPECT_EQ(GetCrop(kohl).plot, kNoPlot);
    });
}

TEST_F(MasterDataTest, DeletingATransplantingPutsTheCropBack) {
    std::int32_t kohl = 0, acker = 0;
    Seeded([&] {
        acker = AddPlot("Acker");
        const std::int32_t wiese = AddPlot("Wiese");
        kohl = AddCrop("Kohl", wiese, 0, acker);
        AddMeasure(kMeasureTransplanting, wiese, kohl, 1998, 3, 2, "", acker);
    });
    Then([] { MeasureList(5); });
    Then([] {
        EXPECT_TRUE(OnScreen("│ 02:03:1998, Kohl, Wiese <- Acker")) << Screen();
        Key(KEY_DEL);
    });
    Confirm("Wirklich löschen?");
    CloseAll();
    RunProgram();
    WithDatabase([&] { EXPECT_EQ(GetCrop(kohl).plot, acker); });
}

TEST_F(MasterDataTest, PlantingRefusedWhileAFertilisingOnThePlotExists) {
    std::int32_t kohl = 0, m = 0;
    Seeded([&] {
        const std::int32_t acker = AddPlot("Acker");
        kohl = AddCrop("Kohl", acker);
        m = AddMeasure(kMeasurePlanting, acker, kohl, 1997, 5, 1);
        AddMeasure(kMeasureFertilising, acker, kohl, 1997, 6, 1, "Blaukorn   ");
    });
    Then([] { MeasureList(0); });
    Then([] {
        EXPECT_TRUE(OnScreen("│ 01:06:1997, Blaukorn, Kohl, Acker ")) << Screen();
        Key(KEY_ESC);
    });
    Then([] { MeasureList(4); });
    Then([] { Key(KEY_DEL); });
    Confirm("Wirklich löschen?");
    // The message box goes on in its next row with what does not fit.
    Then([] { EXPECT_TRUE(OnScreen("verwendet.")) << Screen(); });
    Confirm("Maßnahme nicht löschbar, Gartling/Kultur werden");
    Then([] { EXPECT_TRUE(OnScreen("│ 01:05:1997, Kohl, Acker")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([&] {
        EXPECT_TRUE(MeasureExists(m));
        EXPECT_EQ(GetCrop(kohl).plot, 4);
    });
}

TEST_F(MasterDataTest, StoredRemarkLineOf80CharactersShowsAsTwoLines) {
    Seeded([] {
        Fertiliser f = FertiliserNew();
        f.name = "Kalk";
        DbMasterRemark() = std::string(80, 'r') + "\r";
        ASSERT_EQ(RecAdd(kFileFertiliser, f), kDbOk);
    });
    Then([] { Define(1); });
    Then([] { Press(kAltB); });
    Then([] { Press(kAltI); });
    Then([] {
        EXPECT_TRUE(OnScreen("│" + std::string(73, 'r') + "▲")) << Screen();
        EXPECT_TRUE(OnScreen("│rrrrrrr "));
        Press(kAltA);
    });
    Then([] { Press(kAltA); });
    CloseAll();
    RunProgram();
}

TEST_F(MasterDataTest, TextsLongerThanTheirFieldsSurviveAnEdit) {
    // The stored layouts hold longer texts than the dialogs' fields (a location of 45, a group
    // name of 80 characters); records from elsewhere may carry them.
    const std::string location = "Hinter der Scheune am alten Bach";
    const std::string group(70, 'g');
    Seeded([&] {
        AddPlot("Acker", location);
        AddGroup(group);
    });
    Then([] { Define(0); });
    Then([] { Press(kAltB); });
    Then([&] {
        EXPECT_TRUE(OnScreen("Standort:[" + location.substr(0, 25) + "]")) << Screen();
        Key(KEY_TAB);
        Keys("500");
        Key(KEY_ENTER);
    });
    Confirm("Ändern - Sind Sie sicher?");
    Then([] { Key(KEY_ESC); });
    Then([] { Define(4); });
    Then([] { Press(kAltB); });
    Then([] {
        EXPECT_TRUE(OnScreen("Name:[" + std::string(43, 'g'))) << Screen();
        Press(kAltO);
    });
    Then([] { EXPECT_FALSE(OnScreen("Name:[")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([&] {
        EXPECT_EQ(GetPlot(4).location, location);
        EXPECT_FLOAT_EQ(GetPlot(4).area, 500.0f);
        const auto groups = All<CropGroup>(kFileGroup, kKeyGroupName);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].name, group);
    });
}

TEST_F(MasterDataTest, RemarkEditorTakesNoLineBeyond55) {
    std::string remark;
    for (int i = 0; i < 55; ++i)
        remark += "z" + std::to_string(i) + "\r";
    Seeded([&] {
        Fertiliser f = FertiliserNew();
        f.name = "Kalk";
        DbMasterRemark() = remark;
        ASSERT_EQ(RecAdd(kFileFertiliser, f), kDbOk);
    });
    Then([] { Define(1); });
    Then([] { Press(kAltB); });
    Then([] { Press(kAltI); });
    Then([] {
        Key(KEY_END);   // the end of the text, behind "z54"
        Key(KEY_ENTER); // a 56th line is refused
        Keys("x");
        Press(kAltO);
    });
    Then([] { Press(kAltO); });
    Confirm("Ändern - Sind Sie sicher?");
    CloseAll();
    RunProgram();
    WithDatabase([&] {
        const auto all = All<Fertiliser>(kFileFertiliser, kKeyFertiliserName);
        ASSERT_EQ(all.size(), 1u);
        Fertiliser f;
        ASSERT_EQ(RecFind(kKeyFertiliserNumber, all[0].number, f), kDbOk);
        EXPECT_EQ(DbMasterRemark(), remark.substr(0, remark.size() - 1) + "x\r");
    });
}

// The row of the list dialog's scroll-bar thumb, -1 when none shows.
int ThumbRow() {
    for (int row = 3; row <= 19; ++row)
        if (Row(row).find("█") != std::string::npos) return row;
    return -1;
}

TEST_F(MasterDataTest, LongListOpensOnItsLastRecordWithTheThumbBelow) {
    Seeded([] {
        for (int i = 1; i <= 25; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Feld%02d", i);
            AddPlot(name);
        }
    });
    Then([] { Define(0); });
    Then([] {
        // 17 rows from Feld09 to Feld25; the end marker is one below the view.
        EXPECT_NE(Row(19).find("│ Feld25, "), std::string::npos) << Screen();
        EXPECT_FALSE(OnScreen("* Ende der Liste *"));
        EXPECT_EQ(ThumbRow(), 17) << Screen(); // line 25 of 0..26 on the track of rows 4-18
        Key(KEY_DEL);
    });
    Confirm("Wirklich löschen?");
    Then([] {
        // The cursor stays on the line where it was: now the end marker.
        EXPECT_NE(Row(19).find("│ * Ende der Liste *"), std::string::npos) << Screen();
        EXPECT_EQ(ThumbRow(), 18) << Screen();
    });
    CloseAll();
    RunProgram();
}

TEST_F(MasterDataTest, DoubleClickOnALineOpensItsEditor) {
    Seeded([] {
        AddPlot("Acker", "Nord");
        AddPlot("Wiese", "Süd");
    });
    Then([] { Define(0); });
    Then([] {
        ASSERT_NE(Row(4).find("│ Acker, Nord"), std::string::npos) << Screen();
        headless_advance(600);
        headless_mouse(4, 12, 1);
        headless_mouse(4, 12, 0);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Name:[")) << Screen(); // one click only moves the cursor
        headless_advance(50);
        headless_mouse(4, 12, 1);
        headless_mouse(4, 12, 0);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Name:[Acker ")) << Screen();
        Press(kAltA);
    });
    Then([] { EXPECT_TRUE(OnScreen("│ Wiese, Süd")) << Screen(); });
    CloseAll();
    RunProgram();
}

// ---- input faults: what a field shows, takes and gives back ---------------------------------

namespace {

// Rewrites the stored area of a plot.
void SetPlotArea(std::int32_t number, float area) {
    Plot p;
    ASSERT_EQ(RecFind(kKeyPlotNumber, number, p), kDbOk);
    p.area = area;
    ASSERT_EQ(RecRewrite(kFilePlot, p), kDbOk);
}

// The screen position of the first down arrow of a scroll bar at or right of column `from`.
std::pair<int, int> DownArrow(int from) {
    for (int row = 1; row < 25; ++row)
        for (int col = from; col < 80; ++col)
            if (Cells(row, col, 1) == "▼") return {row, col};
    return {-1, -1};
}

} // namespace

// Tabbing through the plot editor changes no stored area: not one the float rounded past the
// mask (999999.99 is stored as 1000000, shown as the nearest the field can show), nor one no
// text of the mask can stand for (the field stays empty and keeps it).
TEST_F(MasterDataTest, TabbingThroughThePlotEditorKeepsTheStoredArea) {
    struct Case {
        float area;
        const char* shown;
    };
    const Case cases[] = {
        {999999.99f, "Fläche (qm):[999999.99]"},
        {5000000.0f, "Fläche (qm):[         ]"},
        {1234.567f, "Fläche (qm):[001234.57]"},
    };
    std::int32_t plot = 0;
    Seeded([&] { plot = AddPlot("Riesenbeet"); });
    for (const Case& c : cases) {
        WithDatabase([&] { SetPlotArea(plot, c.area); });
        Then([] { Define(0); });
        Then([] { Press(kAltB); });
        Then([&c] {
            ASSERT_TRUE(OnScreen(c.shown)) << Screen();
            Key(KEY_TAB);
            Key(KEY_TAB);
            Key(KEY_ENTER);
        });
        Confirm("Ändern - Sind Sie sicher?");
        CloseAll();
        RunProgram();
        WithDatabase([&] { EXPECT_EQ(GetPlot(plot).area, c.area) << c.shown; });
    }
}

// "OK" refuses a blank name and a usable share above 100 with the bell and the focus on the
// field; digits beyond the area's places are refused as they are typed.
TEST_F(MasterDataTest, PlotEditorRefusesBlankNameTooManyDigitsAndShareAbove100) {
    FirstStartSteps();
    int bells = 0;
    Then([] { Define(0); });
    Then([&] {
        Key(KEY_INS);
        bells = headless_bells();
    });
    Then([&] {
        Key(KEY_TAB);
        Keys("1234567.891");
        Key(KEY_TAB);
        Keys("120");
        Key(KEY_ENTER);
    });
    Then([&] {
        EXPECT_EQ(headless_bells() - bells, 3); // "7", the last "1", the blank name
        ASSERT_TRUE(OnScreen("Fläche (qm):[123456.89]")) << Screen();
        Keys("Beet"); // the focus is back on the name
        Key(KEY_ENTER);
    });
    Then([&] {
        EXPECT_EQ(headless_bells() - bells, 4);
        ASSERT_TRUE(OnScreen("Name:[Beet")) << Screen();
        Keys("100"); // the focus is on the usable share
        Key(KEY_ENTER);
    });
    Then([] { EXPECT_TRUE(OnScreen("│ Beet")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([] {
        const auto all = All<Plot>(kFilePlot, kKeyPlotName);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].name, "Beet");
        EXPECT_EQ(all[0].area, 123456.89f);
        EXPECT_EQ(all[0].usable_percent, 100);
    });
}

TEST_F(MasterDataTest, FertiliserWithBlankNameIsRefused) {
    FirstStartSteps();
    int bells = 0;
    Then([] { Define(1); });
    Then([&] {
        Key(KEY_INS);
        bells = headless_bells();
    });
    Then([] {
        Keys("   ");
        Key(KEY_ENTER);
    });
    Then([&] {
        EXPECT_EQ(headless_bells() - bells, 1);
        ASSERT_TRUE(OnScreen("Bezeichnung:")) << Screen();
        Key(KEY_HOME);
        Keys("Korn");
        Key(KEY_ENTER);
    });
    Then([] { EXPECT_TRUE(OnScreen("│ Korn")) << Screen(); });
    CloseAll();
    RunProgram();
    WithDatabase([] {
        const auto all = All<Fertiliser>(kFileFertiliser, kKeyFertiliserName);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].name, "Korn");
    });
}

// A remark from elsewhere of 50 lines of 80 characters wraps into 100 editor lines: all of them
// are shown (the down arrow scrolls to them) and "OK" keeps every character.
TEST_F(MasterDataTest, LongForeignRemarkIsShownAndKeptWhole) {
    std::string remark;
    for (int i = 0; i < 50; ++i)
        remark += std::string(80, static_cast<char>('a' + i % 26)) + "\r";
    Seeded([&] {
        Fertiliser f = FertiliserNew();
        f.name = "Blau";
        DbMasterRemark() = remark;
        ASSERT_EQ(RecAdd(kFileFertiliser, f), kDbOk);
    });
    Then([] { Define(1); });
    Then([] { Press(kAltB); });
    Then([] { Press(kAltI); });
    Then([] {
        ASSERT_TRUE(OnScreen(std::string(73, 'a'))) << Screen();
        const auto [row, col] = DownArrow(70);
        ASSERT_GE(row, 0) << Screen();
        headless_advance(600);
        headless_mouse(row, col, 1);
        headless_mouse(row, col, 0);
    });
    Then([] {
        EXPECT_FALSE(OnScreen(std::string(73, 'a'))) << Screen(); // scrolled by one line
        EXPECT_TRUE(OnScreen(std::string(73, 'b')));
        Key(KEY_END); // to the end of the text
    });
    Then([] {
        EXPECT_TRUE(OnScreen(std::string(73, 'x'))) << Screen(); // the 50th line
        Press(kAltO);
    });
    Then([] { Press(kAltO); });
    Confirm("Ändern - Sind Sie sicher?");
    CloseAll();
    RunProgram();
    WithDatabase([&] {
        const auto all = All<Fertiliser>(kFileFertiliser, kKeyFertiliserName);
        ASSERT_EQ(all.size(), 1u);
        Fertiliser f;
        ASSERT_EQ(RecFind(kKeyFertiliserNumber, all[0].number, f), kDbOk);
        auto letters = [](std::string s) {
            std::erase(s, '\r');
            return s;
        };
        EXPECT_EQ(letters(DbMasterRemark()), letters(remark));
    });
}
