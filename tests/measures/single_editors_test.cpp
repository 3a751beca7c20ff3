// The single-dialog editors in the whole program: the menu opens each with its title, a soil
// analysis for a whole crop group, editing a harvest, grafting texts at their full length, other
// work without a text, and "OK" without a crop.
#include "measure_util.h"

#include "ui/console_headless.h"
#include "ui/cp850.h"
#include "ui/desktop.h"

#include <string>

namespace {

class SingleEditorTest : public MeasureTest {};

// From the opened editor: the first plot-list line and every crop.
void ChooseFirstLineAndAllCrops() {
    // The focus must already be in the plot list, on the line wanted; TAB then leads to the crop
    // list, whose first line stands for all crops.
    Mark();
    Key(KEY_TAB);
    Mark();
}

} // namespace

TEST_F(SingleEditorTest, MenuOpensEachEditorWithItsTitle) {
    struct Case {
        MenuItem item;
        const char* title;
        const char* field; // a field only this dialog shows
    };
    // The list must be static: the steps run only inside RunProgram, after the loop below has
    // ended, and each still refers to its own element through c.
    static const Case kCases[] = {
        {kItemFertilising, " Düngung ", "Dünger:"},
        {kItemTreatment, " Behandlung ", "Dosierung/Ausbringung:"},
        {kItemSoil, " Bodenuntersuchung ", "Org.Düngung:"},
        {kItemGrafting, " Veredelung ", "Veredeler:"},
        {kItemClearing, " Roden ", "DM je Stück:[    0.00]"},
        {kItemHarvest, " Ernten ", "kg je Pflanze:[  0.00]"},
        {kItemOther, " Sonstige Arbeiten ", "Welche Arbeit:"},
    };
    FirstStartSteps();
    for (const Case& c : kCases) {
        Then([&c] { NewMeasure(c.item); });
        Then([&c] {
            SCOPED_TRACE(c.title);
            // The double line on both sides ties the match to the title in the dialog's frame; the
            // bare word could also come from elsewhere on the screen.
            EXPECT_TRUE(OnScreen(std::string("═") + c.title + "═")) << Screen();
            EXPECT_TRUE(OnScreen(c.field));
            EXPECT_TRUE(OnScreen("Keine Gartlinge ausgewählt"));
            // Closes the editor unsaved, so that the next NewMeasure starts from the main screen
            // again.
            Key(KEY_ESC);
        });
    }
    Quit();
    RunProgram();
}

TEST_F(SingleEditorTest, SoilAnalysisForAWholeCropGroup) {
    // Static because the steps are lambdas without captures: the seeding step writes the numbers
    // and the database check after the run reads them.
    static std::int32_t apfel = 0, birne = 0;
    // The two crops of the group stand on different plots, and "Zwiebel" shares a plot with one of
    // them but has no group, so choosing by plot instead of by group would give a different
    // result.
    Seeded([] {
        const auto acker = AddPlot("Acker", "Nord");
        const auto beet = AddPlot("Beet", "Süd");
        const auto obst = AddGroup("Obst");
        apfel = AddCrop("Apfel", acker, obst);
        birne = AddCrop("Birne", beet, obst);
        AddCrop("Zwiebel", acker);
    });
    Then([] { NewMeasure(kItemSoil); });
    Then([] {
        // The list holds the plots "Acker" and "Beet" before the group "Obst", so two steps down
        // from the first line reach the group.
        Key(KEY_DOWN);
        Key(KEY_DOWN); // the group line
        ChooseFirstLineAndAllCrops();
        Type(0x1026, "LUFA Nord"); // "Labor:"
        Type(0x1016, "3.5");       // "Humus %:"
        Type(0x1031, "120");       // recommended N
        Type(0x102E, "1.5");       // "Ca:" content
        // Opening the remark dialog ends the step, because the keys that follow belong to that
        // dialog.
        Press(kAltB);              // "Bemerkung"
    });
    Then([] {
        Keys("Probe 1");
        Press(kAltO);
    });
    // The OK before this one closed only the remark dialog; this one stores the analysis together
    // with the remark.
    Then([] { Press(kAltO); });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        // One measure for each crop of the group, none for "Zwiebel". They come back in number
        // order, which is the order the crops were added in.
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].head.crop, apfel);
        EXPECT_EQ(all[1].head.crop, birne);
        for (const StoredMeasure& m : all) {
            EXPECT_EQ(m.head.kind, kMeasureSoilAnalysis);
            // The text was typed without ENTER, yet it is stored with a closing carriage return.
            EXPECT_EQ(m.remark, "Probe 1\r"); // behind detail length 250
            EXPECT_EQ(BlockBytes(m), BlockBytes(all[0]));
        }
        const Measure& m = all[0].m;
        EXPECT_EQ(BlockGet(m, soil_analysis::laboratory), "LUFA Nord");
        EXPECT_FLOAT_EQ(BlockGet(m, soil_analysis::humus), 3.5f);
        EXPECT_FLOAT_EQ(BlockGet(m, soil_analysis::recommended_n), 120.0f);
        EXPECT_FLOAT_EQ(BlockGet(m, soil_analysis::content_ca), 1.5f);
        // Only the recommended nitrogen was typed, so the content beside it must still be zero; a
        // mix-up of the two fields would show here.
        EXPECT_FLOAT_EQ(BlockGet(m, soil_analysis::content_n), 0.0f);
        EXPECT_EQ(BlockGet(m, soil_analysis::edit_mode), kEditNew);
    });
}

TEST_F(SingleEditorTest, EditingAHarvestKeepsItsNumberAndCrop) {
    static std::int32_t acker = 0, birne = 0, stored = 0;
    Seeded([] {
        acker = AddPlot("Acker", "Nord");
        AddCrop("Apfel", acker);
        birne = AddCrop("Birne", acker);
        // The harvest goes straight into the database, so its number is known before the program
        // edits it.
        stored = AddMeasure(kMeasureHarvest, acker, birne, 2021, 9, 1);
    });
    Then([] { ListMeasures(kItemHarvest); });
    Then([] {
        // The date appears as day, month and year with colons, so 2021, 9, 1 reads 01:09:2021.
        // ASSERT leaves the step before the button is pressed if the line is missing.
        ASSERT_TRUE(OnScreen("│ 01:09:2021, Birne, Acker")) << Screen();
        Press(kAltB);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("═ Ernten ═")) << Screen();
        EXPECT_TRUE(OnScreen("│ Birne, Acker"));
        // When a stored measure is edited, the crop list offers only its own crop, although
        // "Apfel" stands on the same plot.
        EXPECT_FALSE(OnScreen("Apfel"));
        Type(0x1024, "2.5");      // "kg je Pflanze:"
        Type(0x1010, "Klasse I"); // "Qualität:"
        Key(KEY_ENTER);
    });
    // Storing leads back to the list dialog, which has to be closed before Quit looks for the main
    // screen.
    Then([] { Key(KEY_ESC); });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        ASSERT_EQ(all.size(), 1u);
        // One record with the old number shows that the change replaced the measure instead of
        // adding a second one.
        EXPECT_EQ(all[0].head.number, stored);
        EXPECT_EQ(all[0].head.crop, birne);
        EXPECT_EQ(all[0].head.plot, acker);
        EXPECT_EQ(all[0].head.kind, kMeasureHarvest);
        EXPECT_FLOAT_EQ(BlockGet(all[0].m, harvest::kg_per_plant), 2.5f);
        EXPECT_EQ(BlockGet(all[0].m, harvest::quality), "Klasse I");
        EXPECT_EQ(BlockGet(all[0].m, harvest::edit_mode), kEditChange);
    });
}

TEST_F(SingleEditorTest, GraftingTextsAtTheirFullLengthAreStoredAndShownAgainUnchanged) {
    // The eight texts with their hot keys; "Stärke:" holds 18 characters, the others 60.
    struct Text {
        int hot;
        TextField field;
        std::string value;
    };
    // Built once by a lambda called on the spot, and static so that the steps and the final check
    // can use it without a capture.
    static const std::vector<Text> kTexts = [] {
        const int hot[] = {0x1013, 0x1025, 0x1012, 0x102F, 0x1032, 0x1016, 0x1017, 0x1026};
        const TextField fields[] = {grafting::rootstock_species,  grafting::rootstock_size,
                                    grafting::rootstock_origin,   grafting::rootstock_virus_status,
                                    grafting::scion_name,         grafting::scion_origin,
                                    grafting::scion_virus_status, grafting::grafter};
        std::vector<Text> t;
        for (int i = 0; i < 8; ++i) {
            // Index 1 is the short text: 17 times "B" and a "z". Index 0 gives 59 times "A" and a
            // "z". The closing "z" reveals a text cut by even one character, and the differing
            // letters reveal swapped fields.
            const std::size_t n = i == 1 ? 18 : 60;
            std::string v(n - 1, static_cast<char>('A' + i));
            v += 'z';
            t.push_back({hot[i], fields[i], v});
        }
        return t;
    }();
    Seeded([] {
        const auto acker = AddPlot("Acker", "Nord");
        AddCrop("Apfel", acker);
        AddCrop("Birne", acker);
    });
    Then([] { NewMeasure(kItemGrafting); });
    Then([] {
        ChooseFirstLineAndAllCrops(); // the first crop line is an ordinary line here
    });
    Then([] {
        EXPECT_TRUE(OnScreen("│-Alle Kulturen auswählen")) << Screen();
        EXPECT_TRUE(OnScreen("│ Apfel, Acker"));
        // Steps from the first line to "Apfel". Marking that first line did not select every crop
        // in this dialog, which is why a single measure is expected at the end.
        Key(KEY_DOWN);
        Mark(); // "Apfel"
        for (const Text& t : kTexts)
            Type(t.hot, t.value.c_str());
        Key(KEY_ENTER);
    });
    Then([] { ListMeasures(kItemGrafting); });
    Then([] { Press(kAltB); });
    Then([] {
        EXPECT_TRUE(OnScreen("═ Veredelung ═")) << Screen();
        // Nothing is typed this time, so whatever the dialog read from the record is written back;
        // a text shortened on loading would be lost here.
        Key(KEY_ENTER); // stored again as shown
    });
    Then([] { Key(KEY_ESC); });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        ASSERT_EQ(all.size(), 1u);
        // Proves that the second store took place; after the first one alone the mode would still
        // be that of a new measure.
        EXPECT_EQ(BlockGet(all[0].m, grafting::edit_mode), kEditChange);
        for (const Text& t : kTexts)
            EXPECT_EQ(BlockGet(all[0].m, t.field), t.value) << t.field.name;
    });
}

TEST_F(SingleEditorTest, OtherWorkNeedsACropButNoText) {
    static int bells = 0;
    Seeded([] {
        const auto acker = AddPlot("Acker", "Nord");
        AddCrop("Apfel", acker);
    });
    Then([] { NewMeasure(kItemOther); });
    Then([] {
        // The count is taken inside the step, just before the refused key, so that earlier bells
        // do not matter.
        bells = headless_bells();
        Key(KEY_ENTER); // no crop chosen
    });
    Then([] {
        EXPECT_EQ(headless_bells() - bells, 1);
        EXPECT_TRUE(OnScreen("═ Sonstige Arbeiten ═")) << Screen();
        ChooseFirstLineAndAllCrops();
        Type(0x1025, "12.5");  // "Kosten (DM):"
        // Read as day, month and year: 01, 02 and 99 become 1 February 1999, which the checks of
        // year and month below confirm.
        Type(kAltD, "010299"); // a year of two digits
        Key(KEY_ENTER);
    });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].head.kind, kMeasureOtherWork);
        EXPECT_EQ(all[0].head.year, 1999);
        EXPECT_EQ(all[0].head.month, 2);
        // The text was left empty on purpose; only the crop is required.
        EXPECT_EQ(BlockGet(all[0].m, other_work::work), "");
        EXPECT_FLOAT_EQ(BlockGet(all[0].m, other_work::cost), 12.5f);
    });
}
