// The fertilising editor in the whole program, through real keys: crops chosen by plot and crop
// group, the fertiliser's values copied into the block, the date check, the detail dialog, the
// remark, storing one measure per crop and editing a stored one.
#include "measure_util.h"

#include "ui/console_headless.h"
#include "ui/desktop.h"
#include "ui/res_ids.h"
#include "ui/ui.h"

#include <algorithm>

namespace {

// Differs from kAmmon at every position, so a value left behind by the other fertiliser shows up
// in whichever field it sits.
const FertiliserValues kBlaukorn = {2.5f, 30.0f, 12.0f, 8.0f, 16.0f, 2.0f,
                                    1.5f, 1.5f,  0.5f,  46,   13,    11};
const FertiliserValues kAmmon = {4.0f, 20.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 3, 12, 9};

// Record numbers of the seeded data. Tests keep it in a static variable, because the step lambdas
// use it without a capture and the last ones read it only after the program has run.
struct Seed {
    std::int32_t acker = 0, beet = 0, apfel = 0, birne = 0, kirsche = 0, blaukorn = 0, ammon = 0;
};

// Two plots with three crops and two fertilisers.
Seed TwoPlots() {
    // The plots come first because AddCrop needs their numbers. "Acker" gets two crops and "Beet"
    // one, so a test can tell one plot's crops from all crops by the count: 2 against 3.
    Seed s;
    s.acker = AddPlot("Acker", "Nord");
    s.beet = AddPlot("Beet", "Süd");
    s.apfel = AddCrop("Apfel", s.acker);
    s.birne = AddCrop("Birne", s.acker);
    s.kirsche = AddCrop("Kirsche", s.beet);
    // "Ammon" goes in before "Blaukorn", and the tests rely on the fertiliser list showing them in
    // that order: kAltN lands on "Ammon", one KEY_DOWN more on "Blaukorn".
    s.ammon = AddFertiliserWith("Ammon", kAmmon);
    s.blaukorn = AddFertiliserWith("Blaukorn", kBlaukorn);
    return s;
}

// From the opened editor: both plots, every crop.
void ChooseBothPlotsAndAllCrops() {
    // Needs the freshly opened editor, with the focus on the first plot line and nothing chosen:
    // Mark toggles, so a second call would take the plots off again. The last Mark falls on the
    // first line of the crop list, "Alle Kulturen auswählen", which chooses all listed crops at
    // once.
    Mark();
    Key(KEY_DOWN);
    Mark();
    Key(KEY_TAB);
    Mark();
}

// A stored fertilising measure of 06.05.2020 whose rate differs from its fertiliser's.
std::int32_t AddFertilising(std::int32_t plot, std::int32_t crop, std::int32_t fertiliser) {
    Measure m;
    MeasureHead h;
    h.plot = plot, h.crop = crop, h.year = 2020, h.month = 5, h.day = 6;
    h.kind = kMeasureFertilising;
    MeasureHeadSet(m, h);
    BlockSet(m, fertilising::fertiliser, fertiliser);
    // The name is fixed, so pass the number of "Blaukorn" as the fertiliser; otherwise number and
    // name in the block disagree.
    BlockSet(m, fertilising::fertiliser_name, "Blaukorn");
    // The rate of 9.0 in g/qm stands against 2.5 in kg/1000qm in kBlaukorn, so the editing test
    // can see whether the dialog shows the stored block or reloads the fertiliser.
    BlockSet(m, fertilising::rate, 9.0f);
    BlockSet(m, fertilising::unit, std::int16_t{kCodeGPerQm});
    // The remark is kept outside the Measure, so it is emptied here to keep an earlier text from
    // going along with this record.
    DbMeasureRemark().clear();
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and do not
    // compile in a function that returns a number.
    EXPECT_EQ(RecAdd(kFileMeasure, m, MeasureDetailLength(kMeasureFertilising)), kDbOk);
    return RecLastAddedNumber();
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa". An empty what would give text.size() + 1.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class FertilisingTest : public MeasureTest {};

} // namespace

TEST_F(FertilisingTest, TwoPlotsAndAllCropsGiveOneMeasurePerCropWithTheSameBlock) {
    static Seed s;
    Seeded([] { s = TwoPlots(); });
    Then([] { NewMeasure(kItemFertilising); });
    Then([] {
        // A failed ASSERT leaves only this step's lambda: its remaining keys are not sent, but the
        // steps handed over after it are not cancelled by it.
        ASSERT_NE(Row(2).find(" Düngung "), std::string::npos) << Screen();
        EXPECT_TRUE(OnScreen("Keine Gartlinge ausgewählt"));
        ChooseBothPlotsAndAllCrops();
    });
    Then([] {
        // A '-' after the frame marks a chosen line, a blank there one that is merely listed. The
        // line for all crops passes the choice on and does not carry the mark itself.
        EXPECT_TRUE(OnScreen("│-Apfel, Acker")) << Screen();
        EXPECT_TRUE(OnScreen("│-Birne, Acker"));
        EXPECT_TRUE(OnScreen("│-Kirsche, Beet"));
        EXPECT_FALSE(OnScreen("│-Alle Kulturen auswählen"));
        Key(kAltN);
        Key(KEY_DOWN); // "Blaukorn"
    });
    Then([] {
        // The working hours are in the first dialog, so they must follow the fertiliser as soon as
        // it is selected, before the detail dialog opens.
        EXPECT_TRUE(OnScreen("Std. feste AK:[   1.50]")) << Screen();
        EXPECT_TRUE(OnScreen("Std. Saison-AK:[   0.50]"));
        // Only the eight digits are typed, day, month, year; the field supplies the separators.
        // They come back below as day 31, month 12, year 1997.
        Type(kAltD, "31121997");
        Press(kAltB); // "Bemerkung"
    });
    Then([] {
        Keys("Nach Regen");
        Press(kAltO);
    });
    // The first Alt+O closed the remark, this one confirms the first dialog and leads on to the
    // details.
    Then([] { Press(kAltO); });
    Then([] {
        EXPECT_TRUE(OnScreen("Aufwandmenge:[   2.5]")) << Screen();
        EXPECT_TRUE(OnScreen("Kosten (DM):[  30.00]"));
        EXPECT_TRUE(OnScreen("N:[ 12.0]"));
        EXPECT_TRUE(OnScreen("(■) kg/1000qm"));
        EXPECT_TRUE(OnScreen("(■) Flächendüngung"));
        EXPECT_TRUE(OnScreen("(■) Flüssig"));
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        ASSERT_EQ(all.size(), 3u);
        std::vector<std::pair<std::int32_t, std::int32_t>> crops;
        for (const StoredMeasure& m : all) {
            EXPECT_EQ(m.head.kind, kMeasureFertilising);
            EXPECT_EQ(m.head.day, 31);
            EXPECT_EQ(m.head.month, 12);
            EXPECT_EQ(m.head.year, 1997);
            // The carriage return was not typed; the remark is stored with it at the end of its
            // line.
            EXPECT_EQ(m.remark, "Nach Regen\r");
            // Comparing whole blocks with the first one also covers fields not named below, and
            // lets the single checks look at all[0] alone.
            EXPECT_EQ(BlockBytes(m), BlockBytes(all[0]));
            crops.emplace_back(m.head.crop, m.head.plot);
        }
        // Sorted by crop number, so the check does not depend on the order in which the measures
        // were stored.
        std::sort(crops.begin(), crops.end());
        EXPECT_EQ(crops, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                             {s.apfel, s.acker}, {s.birne, s.acker}, {s.kirsche, s.beet}}));
        const Measure& m = all[0].m;
        EXPECT_EQ(BlockGet(m, fertilising::fertiliser), s.blaukorn);
        EXPECT_EQ(BlockGet(m, fertilising::fertiliser_name), "Blaukorn");
        EXPECT_FLOAT_EQ(BlockGet(m, fertilising::rate), 2.5f);
        EXPECT_FLOAT_EQ(BlockGet(m, fertilising::cost), 30.0f);
        EXPECT_FLOAT_EQ(BlockGet(m, fertilising::nitrogen), 12.0f);
        EXPECT_FLOAT_EQ(BlockGet(m, fertilising::calcium), 1.5f);
        EXPECT_FLOAT_EQ(BlockGet(m, fertilising::hours_permanent), 1.5f);
        EXPECT_FLOAT_EQ(BlockGet(m, fertilising::hours_seasonal), 0.5f);
        EXPECT_EQ(BlockGet(m, fertilising::unit), 46);
        EXPECT_EQ(BlockGet(m, fertilising::placement), 13);
        EXPECT_EQ(BlockGet(m, fertilising::spreading), 11);
        EXPECT_EQ(BlockGet(m, fertilising::edit_mode), kEditNew);
    });
}

TEST_F(FertilisingTest, CropGroupAndItsPlotListEveryCropOnce) {
    Seeded([] {
        const auto acker = AddPlot("Acker", "Nord");
        const auto beet = AddPlot("Beet", "Süd");
        const auto obst = AddGroup("Obst");
        AddCrop("Apfel", acker, obst);
        AddCrop("Birne", beet, obst);
        AddCrop("Quitte", 0, obst); // on no plot: not listed through its group
        AddCrop("Zwiebel", acker);
    });
    Then([] { NewMeasure(kItemFertilising); });
    Then([] {
        Key(KEY_DOWN);
        Key(KEY_DOWN); // the group line
        Mark();
    });
    Then([] {
        EXPECT_TRUE(OnScreen("│ Apfel, Acker")) << Screen();
        EXPECT_TRUE(OnScreen("│ Birne, Beet"));
        EXPECT_FALSE(OnScreen("Quitte"));
        EXPECT_FALSE(OnScreen("Zwiebel"));
        Key(KEY_HOME); // "Acker"
        Mark();
    });
    Then([] {
        // "Apfel" is now reachable both through its plot and through the group, yet must have a
        // single line.
        EXPECT_EQ(Count(Screen(), "Apfel, Acker"), 1) << Screen();
        EXPECT_TRUE(OnScreen("│ Zwiebel, Acker"));
        Mark(); // "Acker" off again: its own crop goes, the group's stays
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Zwiebel")) << Screen();
        EXPECT_TRUE(OnScreen("│ Apfel, Acker"));
        Key(KEY_DOWN);
        Key(KEY_DOWN);
        Mark(); // the group off
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Keine Gartlinge ausgewählt")) << Screen();
        EXPECT_FALSE(OnScreen("Apfel"));
        Press(kAltA);
    });
    Quit();
    RunProgram();
    WithDatabase([] { EXPECT_TRUE(StoredMeasures().empty()); });
}

TEST_F(FertilisingTest, DateIsCheckedBeforeTheDetailDialog) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // In turn: day 32, month 13, a date of only four digits, the all-zero date, which passes
    // although it has neither day nor month, and the last day of a year.
    static const Case kCases[] = {
        {"32011997", false}, {"01131997", false}, {"0101", false},
        {"00000000", true},  {"31121997", true},
    };
    // Static because one step sets it and the following step reads it.
    static int bells = 0;
    Seeded([] { TwoPlots(); });
    Then([] { NewMeasure(kItemFertilising); });
    Then([] { ChooseBothPlotsAndAllCrops(); });
    for (const Case& c : kCases) {
        // Capturing c by reference holds beyond the loop because it refers to an element of the
        // static kCases.
        Then([&c] {
            bells = headless_bells();
            Key(kAltG); // away from the date, so that the first key typed replaces it
            Type(kAltD, c.typed);
            Key(KEY_ENTER);
        });
        Then([&c] {
            SCOPED_TRACE(c.typed);
            EXPECT_EQ(OnScreen("Aufwandmenge:"), c.accepted) << Screen();
            // headless_bells is a running count, so only the difference from the value taken
            // before typing says whether this case rang: once for a rejected date, not at all for
            // an accepted one.
            EXPECT_EQ(headless_bells() - bells, c.accepted ? 0 : 1);
            // A rejected date leaves the first dialog open, so both outcomes end there and the
            // next case can begin.
            if (c.accepted) Key(KEY_ESC); // back to the first dialog
        });
    }
    Then([] {
        EXPECT_FALSE(OnScreen("Aufwandmenge:")) << Screen();
        EXPECT_TRUE(OnScreen("│-Kirsche, Beet"));
        Key(KEY_ESC);
    });
    Quit();
    RunProgram();
    WithDatabase([] { EXPECT_TRUE(StoredMeasures().empty()); });
}

TEST_F(FertilisingTest, AnotherFertiliserReplacesEditedDetailsAndCancelKeepsTheChoices) {
    static Seed s;
    Seeded([] { s = TwoPlots(); });
    Then([] { NewMeasure(kItemFertilising); });
    Then([] {
        Mark(); // "Acker"
        Key(KEY_TAB);
        // With only "Acker" chosen, the line for all crops covers just "Apfel" and "Birne", hence
        // two measures at the end.
        Mark();
        Key(kAltN);
        Mark(); // "Ammon"
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("N:[ 20.0]")) << Screen();
        Type(0x1031, "99.9"); // "N:"
        Press(kAltA);
    });
    Then([] {
        // Back in the first dialog with every choice kept.
        EXPECT_FALSE(OnScreen("Aufwandmenge:")) << Screen();
        EXPECT_TRUE(OnScreen("│-Apfel, Acker"));
        EXPECT_TRUE(OnScreen("│-Birne, Acker"));
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("N:[ 99.9]")) << Screen(); // what the cancelled dialog read back
        Press(kAltA);
    });
    Then([] {
        // Selecting a different fertiliser refills the block, so the edited 99.9 must give way to
        // the 12.0 of "Blaukorn".
        Key(kAltN);
        Key(KEY_DOWN); // "Blaukorn"
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("N:[ 12.0]")) << Screen();
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        ASSERT_EQ(all.size(), 2u);
        for (const StoredMeasure& m : all) {
            EXPECT_EQ(BlockGet(m.m, fertilising::fertiliser), s.blaukorn);
            EXPECT_EQ(BlockGet(m.m, fertilising::fertiliser_name), "Blaukorn");
            EXPECT_FLOAT_EQ(BlockGet(m.m, fertilising::nitrogen), 12.0f);
            EXPECT_FLOAT_EQ(BlockGet(m.m, fertilising::rate), 2.5f);
            EXPECT_EQ(BlockGet(m.m, fertilising::unit), 46);
            EXPECT_EQ(m.head.plot, s.acker);
        }
    });
}

TEST_F(FertilisingTest, EditingKeepsTheNumberAndTheListInsertsNewMeasuresBeforeTheEnd) {
    static Seed s;
    static std::int32_t stored = 0;
    Seeded([] {
        s = TwoPlots();
        stored = AddFertilising(s.acker, s.apfel, s.blaukorn);
    });
    Then([] { ListMeasures(kItemFertilising); });
    Then([] {
        ASSERT_TRUE(OnScreen("│ 06:05:2020, Blaukorn, Apfel, Acker")) << Screen();
        Press(kAltB); // "Bearbeiten"
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Datum:[06:05:2020]")) << Screen();
        EXPECT_TRUE(OnScreen("│ Acker, Nord"));
        EXPECT_FALSE(OnScreen("Beet"));
        EXPECT_FALSE(OnScreen("Birne"));
        // A stored measure belongs to one plot and one crop, so both lists show just these and
        // cannot be changed.
        for (const int list : {kListMeasurePlots, kListMeasureCrops}) {
            const Control* c = ctl_find(vp_active(), list);
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(c->disabled) << list;
        }
        // Changes one value only; the checks at the end expect 3.5 here and the old rate, crop,
        // plot and year beside it.
        Type(kAltS, "3.5");
        Key(KEY_ENTER);
    });
    Then([] {
        // The measure's own values, not its fertiliser's.
        EXPECT_TRUE(OnScreen("Aufwandmenge:[   9.0]")) << Screen();
        EXPECT_TRUE(OnScreen("(■) g/qm"));
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("* Ende der Liste *")) << Screen();
        Key(KEY_INS);
    });
    Then([] {
        // Marks "Acker" and then all its crops, so this one pass through the editor adds two
        // measures to the stored one.
        Mark();
        Key(KEY_TAB);
        Mark();
        Key(kAltN);
        Key(KEY_DOWN);
        Type(kAltD, "01021999");
        Key(KEY_ENTER);
    });
    Then([] { Key(KEY_ENTER); });
    Then([] {
        // The measure stored last gets its line before the end marker.
        const std::string screen = Screen();
        const auto line = screen.find("01:02:1999, Blaukorn, Birne, Acker");
        const auto end = screen.find("* Ende der Liste *");
        ASSERT_NE(line, std::string::npos) << screen;
        EXPECT_LT(line, end);
        // The line break after the new entry is also the last one before the end marker, which
        // proves that the marker stands on the very next row.
        EXPECT_EQ(screen.find('\n', line), screen.rfind('\n', end));
        EXPECT_LT(screen.find("06:05:2020"), line);
        Key(KEY_ESC);
    });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        ASSERT_EQ(all.size(), 3u);
        // The edited measure is still first and has its old number, so it was changed in place and
        // not added again.
        EXPECT_EQ(all[0].head.number, stored);
        EXPECT_EQ(all[0].head.crop, s.apfel);
        EXPECT_EQ(all[0].head.plot, s.acker);
        EXPECT_EQ(all[0].head.year, 2020);
        EXPECT_FLOAT_EQ(BlockGet(all[0].m, fertilising::hours_permanent), 3.5f);
        EXPECT_FLOAT_EQ(BlockGet(all[0].m, fertilising::rate), 9.0f);
        EXPECT_EQ(BlockGet(all[0].m, fertilising::fertiliser), s.blaukorn);
        EXPECT_EQ(BlockGet(all[0].m, fertilising::edit_mode), kEditChange);
        EXPECT_EQ(all[1].head.crop, s.apfel);
        EXPECT_EQ(all[2].head.crop, s.birne);
        EXPECT_EQ(BlockGet(all[2].m, fertilising::edit_mode), kEditNew);
    });
}

TEST_F(FertilisingTest, ACropGoneBeforeStoringGetsNoMeasureAndTheOthersAreStored) {
    static Seed s;
    Seeded([] { s = TwoPlots(); });
    Then([] { NewMeasure(kItemFertilising); });
    Then([] {
        ChooseBothPlotsAndAllCrops();
        Key(kAltN);
        Mark();
    });
    Then([] {
        // The crop goes while the dialog is open (as another run of the list dialog would).
        TxBegin();
        EXPECT_EQ(RecDelete(kKeyCropNumber, s.birne), kDbOk);
        TxCommit();
        Key(KEY_ENTER);
    });
    Then([] { Key(KEY_ENTER); }); // the detail dialog
    Then([] {
        // Storing the measure for "Birne" fails and is reported; Enter dismisses the message.
        ASSERT_TRUE(OnScreen("Fehler - Zugriff auf Datei ist nicht möglich!")) << Screen();
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        // "Kirsche" comes after "Birne" in the crop list, so its measure shows that storing goes
        // on after the failure.
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].head.crop, s.apfel);
        EXPECT_EQ(all[1].head.crop, s.kirsche);
        EXPECT_EQ(all[1].head.plot, s.beet);
    });
}
