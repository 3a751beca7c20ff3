// The planting editor in the whole program, on the in-memory console, through real keys: the
// menu commands, the checks of "OK", container crops, "Neue Kultur", the measure lists'
// "Einfügen", "Bearbeiten" and "Löschen", and a round trip that leaves the database as it was.
#include "planting_util.h"

#include "dialogs/dialogs.h"
#include "measures/planting.h"
#include "records/database_dump.h"
#include "ui/console_headless.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

enum : int {
    kAltB = 0x1030, // menu "Bearbeiten"; in the list dialog the button "Bearbeiten"
    kAltD = 0x1020, // "Datum:"
    kAltE = 0x1012, // menu "Definieren"
    kAltI = 0x1017, // "In den Reihen:"
    kAltK = 0x1025, // "Neue Kultur"
    kAltL = 0x1026, // "Liter je Topf:"
    kAltN = 0x1031, // menu "Neu"; in the editor "Anzahl:"
    kAltO = 0x1018, // "OK"
    kAltS = 0x101F, // "Std. feste AK:"
    kAltW = 0x1011, // "zusätzl. Wege (%):"
    kAltZ = 0x102C, // "Zwischen Reihen:"
};

constexpr char kMark = '.'; // marks the line under the cursor of a list box

// Menu "Neu" / "Bearbeiten": 'a' planting, 'r' transplanting.
void NewMeasure(const char* letter) {
    Key(kAltN);
    Keys(letter);
}
void MeasureList(const char* letter) {
    Key(kAltB);
    Keys(letter);
}
// Menu "Definieren": 0 plots, 1 fertilisers, 2 agents, 3 crops, 4 crop groups.
void Define(int item) {
    Key(kAltE);
    for (int i = 0; i < item; ++i)
        Key(KEY_DOWN);
    Key(KEY_ENTER);
}

// A field by its hot key, typed anew.
void Type(int hot_key, const char* text) {
    Key(hot_key);
    Keys(text);
}

// Count, the two distances and the extra paths; then ENTER ("OK").
void Plants(const char* count, const char* rows, const char* in_row, const char* paths = "0") {
    Type(kAltN, count);
    Type(kAltZ, rows);
    Type(kAltI, in_row);
    Type(kAltW, paths);
    Key(KEY_ENTER);
}

// Expects a message box with `text` (UTF-8) and answers with its first button ("Ja" or "OK").
void Confirm(const char* text) {
    Then([text] {
        ASSERT_TRUE(OnScreen(text)) << Screen();
        Key(KEY_ENTER);
    });
}

bool EditorOpen() {
    return OnScreen("Zwischen Reihen:");
}

// The six cells of "Liter je Topf:", and the attribute of a field's first cell.
std::string LitresField() {
    for (int r = 0; r < 25; ++r) {
        const std::string row = Row(r);
        const std::size_t at = row.find("Liter je Topf:[");
        if (at != std::string::npos) return row.substr(at + 15, 6);
    }
    return "";
}
int FieldAttr(const std::string& label) {
    for (int r = 0; r < 25; ++r) {
        const std::string row = Row(r);
        const std::size_t at = row.find(label + "[");
        if (at == std::string::npos) continue;
        int col = 0; // screen columns before the label: UTF-8 lead bytes
        for (std::size_t i = 0; i < at; ++i)
            col += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80 ? 1 : 0;
        return Attr(r, col + static_cast<int>(label.size()) + 1);
    }
    return -1;
}
int LitresAttr() {
    return FieldAttr("Liter je Topf:");
}

std::string DumpAll() {
    std::string out;
    DumpDatabase(out, RecordLayout::none, DumpFormat::json);
    return out;
}

class PlantingScenarioTest : public ShellTest {
  protected:
    void EndProgram() {
        Then([] {
            ASSERT_TRUE(OnScreen("GARTLING - Version 1.0")) << Screen();
            ASSERT_FALSE(EditorOpen());
            Key(KEY_ESC);
        });
        RunProgram();
    }
};

} // namespace

TEST_F(PlantingScenarioTest, PlantingIsRefusedWhereThePlotHasNoRoomLeft) {
    std::int32_t acker = 0, apfel = 0;
    Seeded([&] {
        acker = AddPlotSized("Acker", 100, 80);
        apfel = AddCropWith("Apfel", kNoPlot, 0);
    });
    Then([] { NewMeasure("a"); });
    Then([] {
        ASSERT_NE(Row(2).find(" Aufschulen/-pflanzen "), std::string::npos) << Screen();
        EXPECT_TRUE(OnScreen("│ Apfel, * Gartling noch nicht  de"));
        Key(kMark); // the plot list has the focus
        Key(KEY_TAB);
        Key(kMark);
        Plants("1300", "0.3", "0.2", "10"); // 107.25 square metres
    });
    Confirm("Fläche des Gartlings überschritten");
    Then([] {
        ASSERT_TRUE(EditorOpen()) << Screen();
        Plants("1100", "0.3", "0.2", "10"); // 90.75
    });
    EndProgram();
    WithDatabase([&] {
        const Crop c = GetCrop(apfel);
        EXPECT_EQ(c.plot, acker);
        EXPECT_FLOAT_EQ(c.plants, 1100);
        EXPECT_NEAR(c.area, 90.75, 1e-3);
        const CalendarDate today = Today();
        EXPECT_EQ(c.begin_day, today.day) << "the date field starts with today";
        EXPECT_EQ(c.begin_year, today.year);
        const Measure m = OnlyMeasure(kMeasurePlanting);
        EXPECT_EQ(MeasureHeadGet(m).crop, apfel);
        EXPECT_EQ(MeasureHeadGet(m).plot, acker);
        EXPECT_FLOAT_EQ(BlockGet(m, planting::extra_paths), 10);
    });
}

TEST_F(PlantingScenarioTest, OkWithoutCropOrWithoutSpacingSoundsTheBellAndStays) {
    Seeded([] {
        AddPlotSized("Acker", 100, 80);
        AddCropWith("Apfel", kNoPlot, 0);
    });
    int bells = 0;
    Then([&] {
        bells = headless_bells();
        NewMeasure("a");
    });
    Then([&] {
        Key(kMark); // a plot, but no crop
        Plants("10", "0.3", "0.2");
    });
    Then([&] {
        EXPECT_EQ(headless_bells(), bells + 1);
        ASSERT_TRUE(EditorOpen()) << Screen();
        Key(kMark); // the refusal put the focus on the crop list
        Plants("10", "0.3", "0"); // no distance in the row
    });
    Then([&] {
        EXPECT_EQ(headless_bells(), bells + 2);
        ASSERT_TRUE(EditorOpen()) << Screen();
        Type(kAltD, "32012026"); // day 32
        Plants("10", "0.3", "0.2");
    });
    Then([&] {
        EXPECT_EQ(headless_bells(), bells + 3);
        ASSERT_TRUE(EditorOpen()) << Screen();
        Key(KEY_ESC);
    });
    EndProgram();
    WithDatabase([] { EXPECT_TRUE(All<Measure>(kFileMeasure, kKeyMeasureNumber).empty()); });
}

TEST_F(PlantingScenarioTest, LitresPerPotOnlyForContainerCrops) {
    std::int32_t rose = 0;
    Seeded([&] {
        AddPlotSized("Acker", 100, 80);
        AddCropWith("Apfel", kNoPlot, 0);
        rose = AddCropWith("Topfrose", kNoPlot, 0, 0, 1);
    });
    int enabled_attr = -1, bells = 0;
    Then([] { NewMeasure("a"); });
    Then([&] {
        // The first crop is looked at: no container, the field disabled with 0.
        EXPECT_EQ(LitresField(), "  0.00") << Screen();
        enabled_attr = FieldAttr("In den Reihen:");
        EXPECT_NE(LitresAttr(), enabled_attr) << "disabled";
        Key(kMark);
        Key(KEY_TAB);
        Key(KEY_DOWN); // "Topfrose", selected as the cursor moves
    });
    Then([&] {
        EXPECT_EQ(LitresAttr(), enabled_attr) << Screen();
        bells = headless_bells();
        Plants("50", "0.3", "0.2");
    });
    Then([&] {
        EXPECT_EQ(headless_bells(), bells + 1) << "a container crop needs litres";
        ASSERT_TRUE(EditorOpen()) << Screen();
        Keys("2.5"); // the focus is on "Liter je Topf:"
        Key(KEY_ENTER);
    });
    EndProgram();
    WithDatabase([&] {
        const Measure m = OnlyMeasure(kMeasurePlanting);
        EXPECT_EQ(MeasureHeadGet(m).crop, rose);
        EXPECT_FLOAT_EQ(BlockGet(m, planting::litres_per_pot), 2.5f);
        EXPECT_FLOAT_EQ(GetCrop(rose).plants, 50);
    });
}

TEST_F(PlantingScenarioTest, TransplantingAskesChecksTheCountAndSplits) {
    std::int32_t acker = 0, wiese = 0, apfel = 0;
    Seeded([&] {
        acker = AddPlotSized("Acker", 1000, 80);
        wiese = AddPlotSized("Wiese", 1000, 80);
        apfel = AddCropWith("Apfel", acker, 1000, 75);
        AddCropWith("Birne", kNoPlot, 10); // not on a plot: not in the list
    });
    Then([] { NewMeasure("r"); });
    Then([] {
        ASSERT_NE(Row(2).find(" Verschulen/Rücken "), std::string::npos) << Screen();
        EXPECT_FALSE(OnScreen("Birne"));
        Key(KEY_DOWN); // "Wiese"
        Key(KEY_TAB);
        Key(kMark); // "Apfel": its plants come into "Anzahl:"
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Anzahl:[  1000]")) << Screen();
        Plants("1200", "0.3", "0.2");
    });
    Confirm("Verschulen - Sind Sie sicher?");
    Confirm("Soviele Pflanzen sind nicht vorhanden");
    Then([] {
        ASSERT_TRUE(EditorOpen()) << Screen();
        Keys("400"); // the focus is on "Anzahl:"
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Verschulen - Sind Sie sicher?")) << Screen();
        Key(KEY_TAB); // "Nein" ends the editor
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_FALSE(EditorOpen()) << Screen();
        NewMeasure("r");
    });
    Then([] {
        Key(KEY_DOWN);
        Key(KEY_TAB);
        Key(kMark);
        Plants("400", "0.3", "0.2");
    });
    Confirm("Verschulen - Sind Sie sicher?");
    EndProgram();
    WithDatabase([&] {
        const auto crops = All<Crop>(kFileCrop, kKeyCropNumber);
        ASSERT_EQ(crops.size(), 3u);
        const Crop kept = GetCrop(apfel);
        EXPECT_EQ(kept.plot, acker);
        EXPECT_FLOAT_EQ(kept.plants, 600);
        const Crop& part = crops.back();
        EXPECT_EQ(part.name, "Apfel");
        EXPECT_EQ(part.plot, wiese);
        EXPECT_FLOAT_EQ(part.plants, 400);
        EXPECT_EQ(part.origin_plot, kNoPlot);
        const Measure m = OnlyMeasure(kMeasureTransplanting);
        EXPECT_EQ(MeasureHeadGet(m).crop, apfel);
        EXPECT_EQ(BlockGet(m, planting::origin_plot), acker);
    });
}

TEST_F(PlantingScenarioTest, NewCropRefillsTheCropList) {
    Seeded([] {
        AddPlotSized("Acker", 100, 80);
        AddCropWith("Apfel", kNoPlot, 0);
    });
    Then([] { NewMeasure("a"); });
    Then([] {
        Key(kMark);
        Key(kAltK);
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Topf- / Containerkultur")) << Screen();
        Keys("Birne");
        Key(kAltO);
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(EditorOpen()) << Screen();
        EXPECT_TRUE(OnScreen("│ Birne, * Gartling noch nicht  de")) << Screen();
        EXPECT_TRUE(OnScreen("│ Apfel, * Gartling noch nicht  de"));
        EXPECT_TRUE(OnScreen("│ Acker,")) << "the plot list as before";
        Plants("10", "0.3", "0.2"); // the new crop is the selected one
    });
    EndProgram();
    WithDatabase([] {
        const Measure m = OnlyMeasure(kMeasurePlanting);
        Crop birne;
        ASSERT_EQ(RecFind(kKeyCropNumber, MeasureHeadGet(m).crop, birne), kDbOk);
        EXPECT_EQ(birne.name, "Birne");
        EXPECT_GT(birne.plot, 0);
    });
}

TEST_F(PlantingScenarioTest, InsertFromTheListAddsTheLineOfTheNewMeasure) {
    Seeded([] {
        AddPlotSized("Acker", 100, 80);
        AddCropWith("Apfel", kNoPlot, 0);
    });
    Then([] { MeasureList("a"); });
    Then([] {
        EXPECT_TRUE(OnScreen("* Ende der Liste *")) << Screen();
        Key(KEY_INS);
    });
    Then([] {
        ASSERT_TRUE(EditorOpen()) << Screen();
        Key(kMark);
        Key(KEY_TAB);
        Key(kMark);
        Type(kAltD, "01051997");
        Plants("10", "0.3", "0.2");
    });
    Then([] {
        EXPECT_TRUE(OnScreen("│ 01:05:1997, Apfel, Acker")) << Screen();
        Key(KEY_ESC);
    });
    EndProgram();
}

// Plant, move a part, delete both through the lists: the database is what it was. The crop
// starts as the planting leaves it except for its plot, so that only the placement changes.
TEST_F(PlantingScenarioTest, PlantMovePartDeleteBothLeavesTheDatabaseAsItWas) {
    std::string start;
    Seeded([&] {
        AddPlotSized("Acker", 200, 80);
        AddPlotSized("Wiese", 1000, 80);
        Crop c = CropNew();
        c.name = "Apfel";
        c.plants = 1000;
        c.area = 156.25f; // 0.25 x 100 x 0.5 x 1000 / 80
        c.begin_day = 12;
        c.begin_month = 4;
        c.begin_year = 1997;
        ASSERT_EQ(RecAdd(kFileCrop, c), kDbOk);
        start = DumpAll();
    });
    Then([] { NewMeasure("a"); });
    Then([] {
        Key(kMark);
        Key(KEY_TAB);
        Key(kMark);
        Type(kAltD, "12041997");
        Plants("1000", "0.25", "0.5");
    });
    Then([] { NewMeasure("r"); });
    Then([] {
        ASSERT_TRUE(EditorOpen()) << Screen();
        Key(KEY_DOWN); // "Wiese"
        Key(KEY_TAB);
        Key(kMark);
        Type(kAltD, "03101998");
        Plants("400", "0.25", "0.5");
    });
    Confirm("Verschulen - Sind Sie sicher?");
    // The planting cannot go first: the transplanting came from its plot.
    Then([] { MeasureList("a"); });
    Then([] {
        EXPECT_TRUE(OnScreen("│ 12:04:1997, Apfel, Acker")) << Screen();
        Key(KEY_DEL);
    });
    Confirm("Wirklich löschen?");
    Confirm("Maßnahme nicht löschbar, Gartling/Kultur werden");
    Then([] {
        EXPECT_TRUE(OnScreen("│ 12:04:1997, Apfel, Acker")) << Screen();
        Key(KEY_ESC);
    });
    Then([] { MeasureList("r"); });
    Then([] {
        EXPECT_TRUE(OnScreen("│ 03:10:1998, Apfel, Wiese <- Acker")) << Screen();
        Key(KEY_DEL);
    });
    Confirm("Wirklich löschen?");
    Then([] {
        EXPECT_FALSE(OnScreen("Apfel, Wiese")) << Screen();
        Key(KEY_ESC);
    });
    Then([] { MeasureList("a"); });
    Then([] { Key(KEY_DEL); });
    Confirm("Wirklich löschen?");
    Then([] {
        EXPECT_FALSE(OnScreen("Apfel, Acker")) << Screen();
        Key(KEY_ESC);
    });
    EndProgram();
    WithDatabase([&] { EXPECT_EQ(DumpAll(), start); });
}

TEST_F(PlantingScenarioTest, TransplantingFromADeletedPlotStays) {
    std::int32_t neu = 0, pflaume = 0;
    Seeded([&] {
        const std::int32_t alt = AddPlotSized("Alt", 100, 80);
        neu = AddPlotSized("Neu", 100, 80);
        pflaume = AddCropWith("Pflaume", neu, 10);
        Crop c = GetCrop(pflaume);
        c.origin_plot = alt;
        ASSERT_EQ(RecRewrite(kFileCrop, c), kDbOk);
        AddMeasure(kMeasureTransplanting, neu, pflaume, 1998, 3, 1, "", alt);
    });
    Then([] { Define(0); });
    Then([] {
        Key(KEY_HOME); // "* Beginn der Liste *"
        Key(KEY_DOWN); // "Alt": no crop stands on it
        Key(KEY_DEL);
    });
    Confirm("Wirklich löschen?");
    Then([] {
        EXPECT_FALSE(OnScreen("│ Alt,")) << Screen();
        Key(KEY_ESC);
    });
    Then([] { MeasureList("r"); });
    Then([] { Key(KEY_DEL); });
    Confirm("Wirklich löschen?");
    Then([] {
        // The whole text, on two rows of the box.
        EXPECT_TRUE(OnScreen("Maßnahme nicht löschbar, Gartling/Kultur werden")) << Screen();
        EXPECT_TRUE(OnScreen("verwendet."));
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("│ 01:03:1998, Pflaume, Neu <- ")) << Screen();
        Key(KEY_ESC);
    });
    Then([] { Define(3); });
    Then([] {
        EXPECT_TRUE(OnScreen("│ Pflaume, Neu")) << Screen();
        EXPECT_FALSE(OnScreen("Problem"));
        Key(KEY_ESC);
    });
    EndProgram();
    WithDatabase([&] {
        EXPECT_EQ(GetCrop(pflaume).plot, neu);
        EXPECT_EQ(All<Measure>(kFileMeasure, kKeyMeasureNumber).size(), 1u);
    });
}

// A stored planting opened from its list: the golden screen of the dialog as it shows a
// measure, then a changed count stored on the same measure and crop.
TEST_F(PlantingScenarioTest, StoredPlantingOpensWithItsValuesAndTakesAChange) {
    std::int32_t acker = 0, apfel = 0, measure = 0;
    Seeded([&] {
        acker = AddPlotSized("Acker", 100, 80);
        AddPlotSized("Wiese", 100, 80);
        apfel = AddCropWith("Apfel", acker, 1000, 75);
        AddCropWith("Topfrose", kNoPlot, 0, 0, 1);
        Measure m =
            PlantingMeasure(kMeasurePlanting, apfel, acker, {1000, 0.3f, 0.2f, 0}, 12, 4, 1997);
        BlockSet(m, planting::hours_permanent, 3.5f);
        BlockSet(m, planting::price_per_piece, 1.25f);
        MeasureHead h = MeasureHeadGet(m);
        h.plot = acker;
        h.crop = apfel;
        MeasureHeadSet(m, h);
        DbMeasureRemark().clear();
        ASSERT_EQ(RecAdd(kFileMeasure, m, MeasureDetailLength(kMeasurePlanting)), kDbOk);
        measure = RecLastAddedNumber();
    });
    Then([] { MeasureList("a"); });
    Then([] {
        Key(kAltB);
        Key(KEY_ENTER);
    });
    Then([&] {
        ASSERT_TRUE(EditorOpen()) << Screen();
        const std::string shot = Shot();
        const std::filesystem::path file =
            std::filesystem::path(GARTLING_SOURCE_DIR) / "tests/dialogs/golden/2017_planting.txt";
        const char* update = std::getenv("GARTLING_UPDATE_GOLDEN");
        if (update && std::string(update) == "1") {
            std::ofstream(file, std::ios::binary) << shot;
        } else {
            std::ifstream in(file, std::ios::binary);
            ASSERT_TRUE(in) << file << " is missing; run with GARTLING_UPDATE_GOLDEN=1";
            std::stringstream want;
            want << in.rdbuf();
            EXPECT_EQ(shot, want.str()) << Screen();
        }
        // A planting placed again does not count its own room twice: 75 + 75 > 100 otherwise.
        Type(kAltS, "4");
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_FALSE(EditorOpen()) << Screen();
        Key(KEY_ESC);
    });
    EndProgram();
    WithDatabase([&] {
        const Measure m = OnlyMeasure(kMeasurePlanting);
        EXPECT_EQ(MeasureHeadGet(m).number, measure);
        EXPECT_FLOAT_EQ(BlockGet(m, planting::hours_permanent), 4);
        EXPECT_FLOAT_EQ(BlockGet(m, planting::price_per_piece), 1.25f);
        EXPECT_EQ(GetCrop(apfel).plot, acker);
        EXPECT_EQ(All<Crop>(kFileCrop, kKeyCropNumber).size(), 2u);
    });
}

TEST_F(PlantingScenarioTest, StoredTransplantingOpensWithItsMoveFixed) {
    std::int32_t apfel = 0;
    Seeded([&] {
        const std::int32_t acker = AddPlotSized("Acker", 1000, 80);
        const std::int32_t wiese = AddPlotSized("Wiese", 1000, 80);
        apfel = AddCropWith("Apfel", acker, 1000, 75);
        Measure m = PlantingMeasure(kMeasureTransplanting, apfel, wiese, {400, 0.3f, 0.2f, 0});
        ASSERT_EQ(PlantingStore(kEditNew, m), 0);
    });
    Then([] { MeasureList("r"); });
    Then([] {
        Key(kAltB);
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(EditorOpen()) << Screen();
        EXPECT_TRUE(OnScreen("Anzahl:[   400]"));
        // Disabled as "Liter je Topf:" of a crop without container is.
        EXPECT_EQ(FieldAttr("Anzahl:"), LitresAttr());
        EXPECT_NE(FieldAttr("Anzahl:"), FieldAttr("In den Reihen:"));
        Type(kAltS, "6");
        Key(KEY_ENTER);
    });
    Confirm("Verschulen - Sind Sie sicher?");
    Then([] {
        EXPECT_FALSE(EditorOpen()) << Screen();
        Key(KEY_ESC);
    });
    EndProgram();
    WithDatabase([&] {
        EXPECT_EQ(All<Crop>(kFileCrop, kKeyCropNumber).size(), 2u);
        EXPECT_FLOAT_EQ(GetCrop(apfel).plants, 600);
        EXPECT_FLOAT_EQ(BlockGet(OnlyMeasure(kMeasureTransplanting), planting::hours_permanent), 6);
    });
}

// A two-digit year follows the rule of today's date, as in every measure editor: "97" is 1997.
TEST_F(PlantingScenarioTest, ATwoDigitYearIsReadAsTheNineteenthOrTwentiethCentury) {
    std::int32_t apfel = 0;
    Seeded([&] {
        AddPlotSized("Acker", 100, 80);
        apfel = AddCropWith("Apfel", kNoPlot, 0);
    });
    Then([] { NewMeasure("a"); });
    Then([] {
        Key(kMark);
        Key(KEY_TAB);
        Key(kMark);
        Type(kAltD, "010597  ");
        Plants("10", "0.3", "0.2");
    });
    EndProgram();
    WithDatabase([&] {
        const MeasureHead h = MeasureHeadGet(OnlyMeasure(kMeasurePlanting));
        EXPECT_EQ(h.crop, apfel);
        EXPECT_EQ(h.year, 1997);
        EXPECT_EQ(h.month, 5);
        EXPECT_EQ(h.day, 1);
    });
}
