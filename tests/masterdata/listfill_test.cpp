// The list filler and the selection-list operations on a database put in directly.
#include "support/md_util.h"
#include "support/shell_fixture.h"

#include "measures/measures.h"
#include "records/message_recorder.h"
#include "ui/console_headless.h"
#include "ui/cp850.h"

#include <utility>

namespace {

// Fills the selection lists with ListFill from a small database and compares them with the
// expected lines, in order. The arguments of ListFill are what to fill, whether to replace or
// append, a record number and a filter, whose meaning depends on the first. Items and Texts copy a
// linked list into vectors, turning its code page 850 text into UTF-8 so that it can be compared
// with the literals here. The lists are reached through SelectionList and not owned by a test, so
// the fixture clears them at the end.
struct Item {
    std::string text; // UTF-8
    std::int32_t value;
    int type;
    // Compares all three fields, so a line with the right text but the wrong record number or type
    // still fails.
    bool operator==(const Item&) const = default;
};

// Lets GoogleTest print readable lines when a comparison of items fails.
std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << "{\"" << i.text << "\", " << i.value << ", " << i.type << "}";
}

std::vector<Item> Items(SelList which) {
    std::vector<Item> out;
    // An empty list is a null pointer, which skips the loop and gives an empty vector.
    for (const StrNode* e = SelectionList(which); e; e = e->next)
        out.push_back({cp850_to_utf8(e->text), e->a, e->b});
    return out;
}

std::vector<std::string> Texts(SelList which) {
    std::vector<std::string> out;
    for (const Item& i : Items(which))
        out.push_back(i.text);
    return out;
}

// The working directory and database of ShellTest, opened for the whole test.
class ListFillTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        WithDatabase([] {});
        DbInitialise();
        DbOpen("");
    }
    void TearDown() override {
        // Without this the lines of one test would still be in the lists when the next one in the
        // same process starts.
        SelectionListsClear();
        DbClose();
        ShellTest::TearDown();
    }
};

} // namespace

TEST_F(ListFillTest, MeasureLinesComeInDateOrderWithTheirNames) {
    const std::int32_t acker = AddPlot("Acker", "Nord");
    const std::int32_t wiese = AddPlot("Wiese");
    const std::int32_t tomaten = AddCrop("Tomaten", acker);
    // Added before the earlier measure, so date order differs from the order of entry. The blanks
    // behind the name must not show in the line.
    const std::int32_t late =
        AddMeasure(kMeasureFertilising, acker, tomaten, 1997, 4, 5, "Blaukorn      ");
    const std::int32_t early = AddMeasure(kMeasureFertilising, acker, tomaten, 1996, 12, 1, "Kalk");
    // No crop has number 999; the measure is still listed, with nothing between the two commas
    // where the crop name belongs.
    const std::int32_t orphan = AddMeasure(kMeasureFertilising, acker, 999, 1997, 6, 1, "Kalk");
    AddMeasure(kMeasureOtherWork, acker, tomaten, 1997, 1, 1);
    const std::int32_t moved =
        AddMeasure(kMeasureTransplanting, acker, tomaten, 1998, 3, 2, "", wiese);
    // Plot 0 names no plot, so this line ends in a comma and a blank.
    const std::int32_t lab = AddMeasure(kMeasureSoilAnalysis, 0, tomaten, 1998, 1, 9, "Labor West");

    // For measures the filter is the kind, which keeps the other-work, transplanting and soil
    // analysis records out of this list.
    ASSERT_EQ(ListFill(kFillMeasures, kFillReplace, 0, kMeasureFertilising), 0);
    EXPECT_EQ(Items(SelList::measures),
              (std::vector<Item>{{"01:12:1996, Kalk, Tomaten, Acker", early, 0},
                                 {"05:04:1997, Blaukorn, Tomaten, Acker", late, 0},
                                 {"01:06:1997, Kalk, , Acker", orphan, 0}}));
    ASSERT_EQ(ListFill(kFillMeasures, kFillReplace, 0, kMeasureTransplanting), 0);
    EXPECT_EQ(Items(SelList::measures),
              (std::vector<Item>{{"02:03:1998, Tomaten, Acker <- Wiese", moved, 0}}));
    // Mode 1 appends behind what is there.
    ASSERT_EQ(ListFill(kFillMeasures, kFillAppend, 0, kMeasureSoilAnalysis), 0);
    EXPECT_EQ(Texts(SelList::measures),
              (std::vector<std::string>{"02:03:1998, Tomaten, Acker <- Wiese",
                                        "09:01:1998, Labor West, Tomaten, "}));
    // Texts drops the numbers, so the appended line's record number is checked on the second node
    // itself.
    EXPECT_EQ(SelectionList(SelList::measures)->next->a, lab);
}

TEST_F(ListFillTest, LaboratoryFillingItsWholeFieldShowsAll41Characters) {
    const std::int32_t acker = AddPlot("Acker");
    Measure m;
    MeasureHeadSet(m, MeasureHead{0, acker, 0, 1998, 1, 9, kMeasureSoilAnalysis});
    // 40 times L and one X make 41 characters, which take up indexes 0 to 40 of the detail block.
    const std::string lab = std::string(40, 'L') + "X"; // no terminating zero in the field
    std::copy(lab.begin(), lab.end(), MeasureDetail(m).begin());
    // Index 41 lies just behind the laboratory name. A reader that looked for a terminating zero
    // would run on and show the Y as well.
    MeasureDetail(m)[41] = 'Y'; // the next field
    DbMeasureRemark().clear();
    ASSERT_EQ(RecAdd(kFileMeasure, m, MeasureDetailLength(kMeasureSoilAnalysis)), kDbOk);
    ASSERT_EQ(ListFill(kFillMeasures, kFillReplace, 0, kMeasureSoilAnalysis), 0);
    EXPECT_EQ(Texts(SelList::measures),
              (std::vector<std::string>{"09:01:1998, " + lab + ", , Acker"}));
}

TEST_F(ListFillTest, FillingLeavesTheCurrentRemarksAlone) {
    const std::int32_t acker = AddPlot("Acker");
    DbMasterRemark() = "Info";
    AddFertiliser("Kalk");
    AddMeasure(kMeasureFertilising, acker, 0, 1997, 1, 1, "Kalk");
    // Both buffers are set after the records are added, so the texts match no stored remark. A
    // fill that reads records and does not put the buffers back would change them.
    DbMasterRemark() = "being edited";
    DbMeasureRemark() = "measure being edited";
    ASSERT_EQ(ListFill(kFillFertilisers, kFillReplace, 0, 0), 0);
    ASSERT_EQ(ListFill(kFillMeasures, kFillReplace, 0, kMeasureFertilising), 0);
    EXPECT_EQ(DbMasterRemark(), "being edited");
    EXPECT_EQ(DbMeasureRemark(), "measure being edited");
}

TEST_F(ListFillTest, CropLinesOfEveryCropByName) {
    const std::int32_t acker = AddPlot("Acker");
    // The four crops cover the states a plot number can have: an existing plot, kNoPlot, a number
    // without a record, and 0. kNoPlot and 0 give the same text, while the missing record gets its
    // own.
    const std::int32_t a = AddCrop("Apfel", acker);
    const std::int32_t b = AddCrop("Birne", kNoPlot);
    const std::int32_t c = AddCrop("Chili", 999); // its plot is gone
    const std::int32_t d = AddCrop("Dill", 0);
    const Item apfel{"Apfel, Acker", a, 0};
    const Item birne{"Birne, * Gartling noch nicht  definiert *", b, 0};
    const Item chili{"Chili, ** Problem **", c, 0};
    const Item dill{"Dill, * Gartling noch nicht  definiert *", d, 0};
    struct Case {
        std::int32_t number;
        int filter;
        std::vector<Item> want;
    };
    // Chili counts as placed although its plot is gone, since it does carry a plot number. The
    // number and the filter both have to let a crop through: unplaced crops under the placed
    // filter leave nothing, and so does the filter value 5.
    const Case cases[] = {
        {kCropsAll, 0, {apfel, birne, chili, dill}},
        {kCropsPlaced, 0, {apfel, chili}},
        {kCropsUnplaced, 0, {birne, dill}},
        {kCropsAll, kFilterPlacedCrops, {apfel, chili}},
        {kCropsUnplaced, kFilterPlacedCrops, {}},
        {kCropsAll, 5, {}},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(ListFill(kFillCrops, kFillReplace, k.number, k.filter), 0);
        EXPECT_EQ(Items(SelList::crops), k.want) << k.number << " " << k.filter;
    }
}

TEST_F(ListFillTest, CropsOfAPlotOrGroupBehindTheHeading) {
    const std::int32_t acker = AddPlot("Acker");
    const std::int32_t wiese = AddPlot("Wiese");
    const std::int32_t g = AddGroup("Obst");
    // Apfel is both on Acker and in the group, so it is the crop the two fills could list twice.
    const std::int32_t apfel = AddCrop("Apfel", acker, g);
    const std::int32_t kohl = AddCrop("Kohl", acker);
    const std::int32_t birne = AddCrop("Birne", wiese, g);
    AddCrop("Quitte", kNoPlot, g);                        // of the group, but on no plot
    const std::int32_t lost = AddCrop("Pflaume", 999, g); // its plot is gone
    // Installed before the first fill so that the bell can be counted below.
    headless_install();

    ASSERT_EQ(ListFill(kFillCrops, kFillReplace, acker, 0), 0);
    EXPECT_EQ(Items(SelList::crops), (std::vector<Item>{{"Alle Kulturen auswählen", 0, 0},
                                                        {"Apfel, Acker", apfel, 0},
                                                        {"Kohl, Acker", kohl, 0}}));
    // Appending the group adds its placed crops that are not in the list yet.
    ASSERT_EQ(ListFill(kFillCrops, kFillAppend, g, kFilterGroups), 0);
    // Apfel keeps its one line with type 0 from the plot fill. The crops added by the group carry
    // kFilterGroups, and Quitte is left out because it has no plot.
    EXPECT_EQ(Items(SelList::crops),
              (std::vector<Item>{{"Alle Kulturen auswählen", 0, 0},
                                 {"Apfel, Acker", apfel, 0},
                                 {"Kohl, Acker", kohl, 0},
                                 {"Birne, Wiese", birne, kFilterGroups},
                                 {"Pflaume, Kann Gartling nicht finden", lost, kFilterGroups}}));
    EXPECT_EQ(headless_bells(), 1); // the crop whose plot is gone
    EXPECT_TRUE(InCropList(birne));
    EXPECT_FALSE(InCropList(9999));

    // Letting the plot go removes the crops that came with it; the group's crops stay.
    CropListRemove(acker, 0);
    // Apfel goes as well, although it is in the group: its line came from the plot fill and has
    // type 0.
    EXPECT_EQ(Texts(SelList::crops),
              (std::vector<std::string>{"Alle Kulturen auswählen", "Birne, Wiese",
                                        "Pflaume, Kann Gartling nicht finden"}));
    CropListRemove(g, kFilterGroups);
    // With the last crop gone the heading line stays, but its text changes to say that nothing is
    // selected.
    EXPECT_EQ(Items(SelList::crops), (std::vector<Item>{{"Keine Gartlinge ausgewählt", 0, 0}}));

    // Mode 2 keeps only the heading before it fills; a plot without crops says so.
    ASSERT_EQ(ListFill(kFillCrops, kFillReplace, AddPlot("Leer"), 0), 0);
    EXPECT_EQ(Items(SelList::crops), (std::vector<Item>{{"Keine Gartlinge ausgewählt", 0, 0}}));
}

TEST_F(ListFillTest, SingleCropOfAnEditedMeasure) {
    const std::int32_t apfel = AddCrop("Apfel", kNoPlot);
    ASSERT_EQ(ListFill(kFillCrops, kFillReplace, apfel, kFilterOneCrop), 0);
    // A single crop comes without the heading line, and its type is the filter it was filled with.
    EXPECT_EQ(
        Items(SelList::crops),
        (std::vector<Item>{{"Apfel, * Gartling noch nicht  definiert *", apfel, kFilterOneCrop}}));
    MessageRecorder messages;
    EXPECT_EQ(ListFill(kFillCrops, kFillReplace, apfel + 50, kFilterOneCrop), -1);
    EXPECT_EQ(messages.BoxIds(), std::vector<int>{8027});
    // The replacing fill has already dropped the Apfel line when the lookup fails, so a failure
    // leaves the list empty and not as it was.
    EXPECT_EQ(SelectionList(SelList::crops), nullptr);
}

TEST_F(ListFillTest, PlotGroupFertiliserAndAgentLines) {
    const std::int32_t wiese = AddPlot("Wiese", "Süd");
    // The small first letter tests the order: by character code "Wiese" would come before "acker",
    // but the list ignores case.
    const std::int32_t acker = AddPlot("acker", "Nord");
    const std::int32_t g = AddGroup("Obst");
    AddFertiliser("Kalk");
    Agent a = AgentNew();
    a.name = "Netzschwefel";
    // RecAdd stores the master remark from this shared buffer, so it is emptied first.
    DbMasterRemark().clear();
    ASSERT_EQ(RecAdd(kFileAgent, a), kDbOk);

    ASSERT_EQ(ListFill(kFillPlots, kFillReplace, 0, 0), 0);
    EXPECT_EQ(Items(SelList::plots),
              (std::vector<Item>{{"acker, Nord", acker, 0}, {"Wiese, Süd", wiese, 0}}));
    ASSERT_EQ(ListFill(kFillPlots, kFillReplace, 0, kFilterGroups), 0);
    ASSERT_EQ(Items(SelList::plots).size(), 3u);
    // The group follows the two plots, and its text is padded with blanks: 4 characters and 64
    // blanks make 68.
    EXPECT_EQ(Items(SelList::plots)[2], (Item{"Obst" + std::string(64, ' '), g, kFilterGroups}));
    ASSERT_EQ(ListFill(kFillPlots, kFillReplace, wiese, kFilterOnePlot), 0);
    EXPECT_EQ(Items(SelList::plots), (std::vector<Item>{{"Wiese, Süd", wiese, 0}}));
    // The evaluation fill writes to the same plots list and brings the two plots without the
    // group.
    ASSERT_EQ(ListFill(kFillEvalPlots, kFillReplace, 0, 0), 0);
    EXPECT_EQ(Items(SelList::plots).size(), 2u);

    ASSERT_EQ(ListFill(kFillGroups, kFillReplace, 0, 0), 0);
    EXPECT_EQ(Texts(SelList::groups), (std::vector<std::string>{"Obst" + std::string(64, ' ')}));
    for (int type : {kFillFertilisers, kFillFertilisersAlt}) {
        ASSERT_EQ(ListFill(type, kFillReplace, 0, 0), 0);
        EXPECT_EQ(Texts(SelList::fertilisers), (std::vector<std::string>{"Kalk"}));
    }
    for (int type : {kFillAgents, kFillAgentsAlt}) {
        ASSERT_EQ(ListFill(type, kFillReplace, 0, 0), 0);
        EXPECT_EQ(Texts(SelList::agents), (std::vector<std::string>{"Netzschwefel"}));
    }
    EXPECT_EQ(ListFill(77, kFillReplace, 0, 0), -1);
}

TEST_F(ListFillTest, MarksAndImportEntryPoints) {
    const std::int32_t acker = AddPlot("Acker");
    const std::int32_t wiese = AddPlot("Wiese");
    ASSERT_EQ(ListFill(kFillPlots, kFillReplace, 0, 0), 0);
    // The list is sorted by name, so the second node is Wiese.
    strl_mark(SelectionList(SelList::plots)->next, 1); // Wiese
    EXPECT_TRUE(SelectionMarked(SelList::plots, wiese));
    EXPECT_FALSE(SelectionMarked(SelList::plots, acker));
    // A number that is not in the list counts as unmarked.
    EXPECT_FALSE(SelectionMarked(SelList::plots, 12345));

    // Without an import file open, its fill types add nothing; with one, its reader's lines.
    EXPECT_EQ(ListFill(kFillImportFertilisers, kFillReplace, 0, 0), 0);
    EXPECT_EQ(SelectionList(SelList::fertilisers), nullptr);
    ListFillInstallImport(kFillImportFertilisers,
                          [](StrNode** list) { return strl_add(list, -1, "Import-Kalk", 1, 0); });
    EXPECT_EQ(ListFill(kFillImportFertilisers, kFillReplace, 0, 0), 0);
    EXPECT_EQ(Texts(SelList::fertilisers), (std::vector<std::string>{"Import-Kalk"}));
    // A reader serves only the fill type it was installed for, so the agents still get nothing.
    EXPECT_EQ(ListFill(kFillImportAgents, kFillReplace, 0, 0), 0);
    EXPECT_EQ(SelectionList(SelList::agents), nullptr);
    // The installed reader would outlast this test, so it is taken out again. The checks above it
    // are EXPECTs, which do not leave the test early.
    ListFillInstallImport(kFillImportFertilisers, nullptr);
}
