// Deleting measures of every kind, with the checks and crop updates of planting (26) and
// transplanting (27).
#include "support/md_util.h"
#include "support/shell_fixture.h"

#include "measures/measures.h"
#include "records/message_recorder.h"

namespace {

// Runs MeasureDelete against records put straight into the database and checks its result, the
// record, the crop's plot and the message boxes raised. The fixture keeps the database open from
// SetUp to TearDown, so the helpers and MeasureDelete work on the same data, with two plots
// already there. The result is 0 for a deletion, 1 for a refusal because the plot is still in use,
// and -1 when the measure or its crop is not found.
class MeasureDeleteTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        WithDatabase([] {});
        DbInitialise();
        DbOpen("");
        acker = AddPlot("Acker");
        wiese = AddPlot("Wiese");
    }
    void TearDown() override {
        DbClose();
        ShellTest::TearDown();
    }
    std::int32_t acker = 0, wiese = 0;
};

} // namespace

TEST_F(MeasureDeleteTest, SimpleKindsAreDeletedByNumber) {
    const std::int32_t crop = AddCrop("Kohl", acker);
    for (int kind : {1, 2, 3, 4, 6, 7, 14}) {
        const std::int32_t m = AddMeasure(kind, acker, crop, 1997, 5, 1, "Name");
        // Differs from the first measure only in the day, so a deletion that matched on anything
        // but the number could take the wrong one.
        const std::int32_t other = AddMeasure(kind, acker, crop, 1997, 5, 2, "Name");
        MessageRecorder messages;
        EXPECT_EQ(MeasureDelete(m), 0) << kind;
        EXPECT_FALSE(MeasureExists(m)) << kind;
        EXPECT_TRUE(MeasureExists(other)) << kind;
        EXPECT_TRUE(messages.BoxIds().empty());
    }
    EXPECT_EQ(GetCrop(crop).plot, acker);
}

TEST_F(MeasureDeleteTest, PlantingLeavesTheCropWithoutPlot) {
    const std::int32_t crop = AddCrop("Kohl", acker);
    const std::int32_t m = AddMeasure(kMeasurePlanting, acker, crop, 1997, 5, 1);
    // Same crop but on Wiese, so it must not block the deletion: a use counts only when it is on
    // the planting's own plot.
    AddMeasure(kMeasureFertilising, wiese, crop, 1997, 6, 1, "Kalk"); // another plot
    EXPECT_EQ(MeasureDelete(m), 0);
    EXPECT_FALSE(MeasureExists(m));
    EXPECT_EQ(GetCrop(crop).plot, kNoPlot);
    EXPECT_EQ(GetCrop(crop).origin_plot, 0);
}

TEST_F(MeasureDeleteTest, TransplantingPutsTheCropBackOnItsOriginPlot) {
    const std::int32_t crop = AddCrop("Kohl", wiese, 0, acker);
    const std::int32_t m = AddMeasure(kMeasureTransplanting, wiese, crop, 1998, 3, 1, "", acker);
    EXPECT_EQ(MeasureDelete(m), 0);
    EXPECT_FALSE(MeasureExists(m));
    EXPECT_EQ(GetCrop(crop).plot, acker);
    // Only the plot moves, from Wiese back to Acker; the origin stays, so both fields now name
    // Acker.
    EXPECT_EQ(GetCrop(crop).origin_plot, acker);
}

TEST_F(MeasureDeleteTest, PlacementRefusedWhileAnotherMeasureUsesThePlot) {
    struct Case {
        const char* what;
        int kind;
        bool on_acker_as_origin; // kind 27: origin plot Acker, else the measure's plot Acker
    };
    const Case cases[] = {
        {"fertilising on the plot", kMeasureFertilising, false},
        {"harvest on the plot", kMeasureHarvest, false},
        {"transplanting away from the plot", kMeasureTransplanting, true},
    };
    for (const Case& k : cases) {
        // Each case gets its own crop, because the measures of the earlier cases stay in the
        // database.
        const std::int32_t crop = AddCrop("Kohl", acker);
        const std::int32_t planting = AddMeasure(kMeasurePlanting, acker, crop, 1997, 5, 1);
        if (k.on_acker_as_origin)
            AddMeasure(k.kind, wiese, crop, 1997, 7, 1, "", acker);
        else
            AddMeasure(k.kind, acker, crop, 1997, 7, 1, "Kalk");
        AddMeasure(kMeasurePlanting, acker, crop + 1000, 1997, 5, 1); // another crop's
        MessageRecorder messages;
        EXPECT_EQ(MeasureDelete(planting), 1) << k.what;
        EXPECT_EQ(messages.BoxIds(), std::vector<int>{8037}) << k.what;
        EXPECT_TRUE(MeasureExists(planting)) << k.what;
        EXPECT_EQ(GetCrop(crop).plot, acker) << k.what;
    }
}

TEST_F(MeasureDeleteTest, PlacementWhoseCropIsGoneIsNotDeleted) {
    const std::int32_t m = AddMeasure(kMeasurePlanting, acker, 777, 1997, 5, 1);
    MessageRecorder messages;
    EXPECT_EQ(MeasureDelete(m), -1);
    EXPECT_EQ(messages.BoxIds(), std::vector<int>{8050});
    EXPECT_TRUE(MeasureExists(m));
    // The boxes were compared before this call, so only its result is checked.
    EXPECT_EQ(MeasureDelete(m + 100), -1); // no such measure
}

TEST_F(MeasureDeleteTest, TheMeasureRemarkBeingEditedSurvives) {
    const std::int32_t crop = AddCrop("Kohl", acker);
    // Differs from the text set before the deletion, so the last check fails if MeasureDelete
    // leaves the stored remark in the shared buffer.
    DbMeasureRemark() = "stored remark";
    Measure m;
    MeasureHeadSet(m, MeasureHead{0, acker, crop, 1997, 1, 1, kMeasurePlanting});
    BlockSet(m, planting::crop, crop);
    ASSERT_EQ(RecAdd(kFileMeasure, m, MeasureDetailLength(kMeasurePlanting)), kDbOk);
    // The head was stored with number 0; the number given by RecAdd has to be fetched here.
    const std::int32_t number = RecLastAddedNumber();
    DbMeasureRemark() = "held by an editor";
    EXPECT_EQ(MeasureDelete(number), 0);
    EXPECT_EQ(DbMeasureRemark(), "held by an editor");
}
