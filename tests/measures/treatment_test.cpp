// The treatment editor in the whole program: "Standard" stores the agent's own values without
// the detail dialog, "Definieren" lets this measure carry its own, and a stored treatment opens
// with "Definieren".
#include "measure_util.h"

#include "ui/console_headless.h"
#include "ui/desktop.h"

namespace {

// Record numbers handed from the seeding step to the checks after the run.
struct Seed {
    std::int32_t acker = 0, apfel = 0, agent = 0;
};

Seed OnePlot() {
    Seed s;
    s.acker = AddPlot("Acker", "Nord");
    s.apfel = AddCrop("Apfel", s.acker);
    s.agent = AddAgent("Kupferkalk", 3.0f, 400.0f, kCodeKgPerHa, kCodeFieldSprayer, kCodeFungicide,
                       "Kupfer");
    return s;
}

// From the opened editor (the agent list has the focus): the plot, every crop, the agent.
void ChooseCropAndAgent() {
    // The plot comes first because marking it brings its crops into the crop list; TAB then
    // reaches that list, where the first line takes all of them. The agent list is entered last by
    // its hot key, with the only agent on its first line.
    Key(kAltG);
    Mark();
    Key(KEY_TAB);
    Mark();
    Key(kAltI);
    Mark();
}

class TreatmentTest : public MeasureTest {};

} // namespace

TEST_F(TreatmentTest, StandardStoresTheAgentsOwnValuesWithoutTheDetailDialog) {
    // Static, since the steps capture nothing and the numbers are needed again after the program
    // has ended.
    static Seed s;
    Seeded([] { s = OnePlot(); });
    Then([] { NewMeasure(kItemTreatment); });
    Then([] {
        ASSERT_NE(Row(1).find(" Behandlung "), std::string::npos) << Screen();
        // The filled square marks the chosen button, so a new treatment starts with "Standard".
        EXPECT_TRUE(OnScreen("(■) Standard"));
        EXPECT_TRUE(OnScreen("( ) Definieren"));
        ChooseCropAndAgent();
    });
    Then([] {
        // Marking the agent has copied its hours into the fields of this dialog; nobody typed
        // them.
        EXPECT_TRUE(OnScreen("Std. feste AK:[   2.00]")) << Screen();
        EXPECT_TRUE(OnScreen("Std. Saison-AK:[   1.25]"));
        Press(kAltB); // "Bemerkung"
    });
    Then([] {
        Keys("Bei Sonne");
        Press(kAltO);
    });
    // With "Standard" chosen, this OK stores the measure at once.
    Then([] { Press(kAltO); });
    Quit(); // no detail dialog came
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        ASSERT_EQ(all.size(), 1u);
        const Measure& m = all[0].m;
        EXPECT_EQ(all[0].head.kind, kMeasureTreatment);
        EXPECT_EQ(all[0].remark, "Bei Sonne\r"); // behind detail length 111
        EXPECT_EQ(all[0].head.crop, s.apfel);
        EXPECT_EQ(all[0].head.plot, s.acker);
        // Everything from here to the ingredient must equal what OnePlot gave the agent, including
        // the cost and hours that AddAgent fixes itself.
        EXPECT_EQ(BlockGet(m, treatment::agent), s.agent);
        EXPECT_FLOAT_EQ(BlockGet(m, treatment::rate), 3.0f);
        EXPECT_FLOAT_EQ(BlockGet(m, treatment::water), 400.0f);
        EXPECT_FLOAT_EQ(BlockGet(m, treatment::cost), 12.5f);
        EXPECT_FLOAT_EQ(BlockGet(m, treatment::hours_permanent), 2.0f);
        EXPECT_FLOAT_EQ(BlockGet(m, treatment::hours_seasonal), 1.25f);
        EXPECT_EQ(BlockGet(m, treatment::unit), kCodeKgPerHa);
        EXPECT_EQ(BlockGet(m, treatment::method), kCodeFieldSprayer);
        EXPECT_EQ(BlockGet(m, treatment::agent_group), kCodeFungicide);
        EXPECT_EQ(BlockGet(m, treatment::agent_name), "Kupferkalk");
        EXPECT_EQ(BlockGet(m, treatment::ingredient), "Kupfer");
        // 1 stands for "Standard"; the test with "Definieren" finds 2 here.
        EXPECT_EQ(BlockGet(m, treatment::dosage), 1);
        EXPECT_EQ(BlockGet(m, treatment::edit_mode), kEditNew);
    });
}

TEST_F(TreatmentTest, ADefinedRateChangesOnlyTheMeasureAndEditingOpensWithDefinieren) {
    static Seed s;
    static int bells = 0;
    Seeded([] { s = OnePlot(); });
    Then([] { NewMeasure(kItemTreatment); });
    Then([] {
        ChooseCropAndAgent();
        Key(kAltE); // "Definieren"
        // With "Definieren" chosen, ENTER opens the detail dialog instead of storing.
        Key(KEY_ENTER);
    });
    Then([] {
        // The detail dialog starts from the agent's values, so a user changes only what differs.
        EXPECT_TRUE(OnScreen("Aufwandmenge:[   3.0]")) << Screen();
        EXPECT_TRUE(OnScreen("Wasser (l/ha):[ 400.00]"));
        EXPECT_TRUE(OnScreen("(■) kg/ha"));
        EXPECT_TRUE(OnScreen("(■) Feldspritze"));
        bells = headless_bells();
        Type(kAltU, "0");
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Aufwandmenge:")) << Screen(); // a rate of 0 is refused
        EXPECT_EQ(headless_bells() - bells, 1);
        // Moves the focus to the cancel button without pressing it. After the refusal the focus
        // may still be in the rate field, and Type replaces a text only when the field newly gets
        // the focus.
        Key(kAltA);
        Type(kAltU, "7.5");
        Key(KEY_ENTER);
    });
    Then([] { ListMeasures(kItemTreatment); });
    Then([] {
        ASSERT_TRUE(OnScreen("Kupferkalk, Apfel, Acker")) << Screen();
        Press(kAltB);
    });
    Then([] {
        // The choice is stored with the measure, so editing does not fall back to "Standard".
        EXPECT_TRUE(OnScreen("(■) Definieren")) << Screen();
        EXPECT_TRUE(OnScreen("( ) Standard"));
        Key(KEY_ENTER);
    });
    Then([] {
        // 7.5 comes from the measure; the agent itself still has 3.0.
        EXPECT_TRUE(OnScreen("Aufwandmenge:[   7.5]")) << Screen();
        Press(kAltA); // the detail dialog cancelled: the first dialog stays
    });
    Then([] {
        EXPECT_TRUE(OnScreen(" Behandlung ")) << Screen();
        Press(kAltA);
    });
    // Two dialogs have been cancelled by now, and this closes the list beneath them.
    Then([] { Key(KEY_ESC); });
    Quit();
    RunProgram();
    WithDatabase([] {
        const auto all = StoredMeasures();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_FLOAT_EQ(BlockGet(all[0].m, treatment::rate), 7.5f);
        EXPECT_EQ(BlockGet(all[0].m, treatment::dosage), 2);
        Agent a;
        // Reads the agent's own record to show that the rate defined for the measure did not reach
        // the master data.
        ASSERT_EQ(RecFind(kKeyAgentNumber, s.agent, a), kDbOk);
        EXPECT_FLOAT_EQ(a.rate, 3.0f);
    });
}

TEST_F(TreatmentTest, OkWithoutAgentOrCropSoundsTheBellAndStays) {
    static int bells = 0;
    Seeded([] { OnePlot(); });
    Then([] { NewMeasure(kItemTreatment); });
    Then([] {
        // Taken once for both attempts, so the difference checked later must be 2, one bell for
        // each refused OK.
        bells = headless_bells();
        Press(kAltO); // no crop
    });
    Then([] {
        Key(kAltG);
        Mark();
        Key(KEY_TAB);
        Mark();
        Press(kAltO); // crops, but no agent
    });
    Then([] {
        EXPECT_EQ(headless_bells() - bells, 2);
        EXPECT_TRUE(OnScreen(" Behandlung ")) << Screen();
        Press(kAltA);
    });
    Quit();
    RunProgram();
    // Neither refused OK nor the cancel at the end may leave a record behind.
    WithDatabase([] { EXPECT_TRUE(StoredMeasures().empty()); });
}

TEST_F(TreatmentTest, NewFertiliserAndNewAgentRunTheMasterDataEditorsInTheirNewMode) {
    struct Case {
        MenuItem item;
        int button;
        const char* title;
    };
    // The same hot key has different meanings in the two editors: Alt-N is the button for a new
    // agent here, but the fertiliser list in the other one.
    static const Case kCases[] = {
        {kItemFertilising, kAltE, " Düngung "},  // "Neuer Dünger"
        {kItemTreatment, kAltN, " Behandlung "}, // "Neues Mittel"
    };
    Seeded([] { OnePlot(); });
    for (const Case& c : kCases) {
        Then([&c] { NewMeasure(c.item); });
        Then([&c] { Press(c.button); });
        Then([&c] {
            EXPECT_FALSE(OnScreen(c.title)) << Screen(); // the master-data dialog covers it
            // Only the name is typed; the new record is later looked up by it.
            Keys(c.item == kItemFertilising ? "Kalk" : "Schwefel");
            Key(KEY_ENTER);
        });
        Then([&c] {
            // Back in the editor; its list is not filled again.
            EXPECT_TRUE(OnScreen(c.title)) << Screen();
            // The new record is already stored but must not appear in the list, so the database
            // check after the run is what proves that it exists.
            EXPECT_FALSE(OnScreen("Kalk"));
            EXPECT_FALSE(OnScreen("Schwefel"));
            Key(KEY_ESC);
        });
    }
    Quit();
    RunProgram();
    WithDatabase([] {
        Fertiliser f;
        EXPECT_EQ(RecFind(kKeyFertiliserName, "Kalk", f), kDbOk);
        Agent a;
        EXPECT_EQ(RecFind(kKeyAgentName, "Schwefel", a), kDbOk);
        EXPECT_TRUE(StoredMeasures().empty());
    });
}
