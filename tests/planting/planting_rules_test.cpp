// The rules of the planting editor over the database, without the dialog: the area a planting
// takes and the free-area check, the occupied area of a plot, storing a planting or a
// transplanting with the split of a partly moved crop, and deleting them again.
#include "planting_util.h"

#include "dialogs/dialogs.h"
#include "measures/measures.h"
#include "measures/planting.h"
#include "records/message_recorder.h"

#include <cmath>

namespace {

using PlantingRulesTest = PlantingDbTest;

// Crop and plot stay 0 because the area functions get the plot as an argument of their own. The
// fixed spacing of 0.3 by 0.2 makes the area depend on the count and the extra paths alone.
Measure Spaced(float plants, float extra_paths) {
    return PlantingMeasure(kMeasurePlanting, 0, 0, {plants, 0.3f, 0.2f, extra_paths});
}

// 400 of the 1000 plants of "Apfel" moved from "Acker" to "Wiese": the crops and the measure.
struct Split {
    // After the move `crop` is the original record with the 600 plants that stay, `part` the new
    // record with the 400 that went to "Wiese". `measure` is the number of the transplanting that
    // links them.
    std::int32_t acker, wiese, crop, part, measure;
};
// Needs an open database without another transplanting, so that the one it reads back is its own.
// A store that fails is reported, but the function still runs on to its end.
Split MoveFourHundred() {
    Split s{};
    s.acker = AddPlotSized("Acker", 1000, 80);
    s.wiese = AddPlotSized("Wiese", 1000, 80);
    s.crop = AddCropWith("Apfel", s.acker, 1000, 75);
    Measure m = PlantingMeasure(kMeasureTransplanting, s.crop, s.wiese, {400, 0.3f, 0.2f, 0});
    EXPECT_EQ(PlantingStore(kEditNew, m), 0);
    s.measure = MeasureHeadGet(OnlyMeasure(kMeasureTransplanting)).number;
    // The list is in the order of crop numbers, so its last entry is the crop that the split has
    // just added.
    s.part = All<Crop>(kFileCrop, kKeyCropNumber).back().number;
    return s;
}

} // namespace

// The area is row distance x 100 x distance in the row x plants / usable percent, raised by the
// extra paths: 0.3 x 100 x 0.2 x 1000 / 80 = 75, and 10 percent more gives 82.5. The usable share
// is already in that figure, so the limit is the full 100 square metres of the plot: 90.75 fits
// although it is more than 80.
TEST(PlantingArea, ExamplesOnAHundredSquareMetresAtEightyPercent) {
    Plot plot = PlotNew();
    plot.area = 100;
    plot.usable_percent = 80;
    const struct {
        float plants, extra_paths;
        double area;
        bool fits;
    } cases[] = {
        {1000, 0, 75, true},     {1000, 10, 82.5, true},    {1100, 0, 82.5, true},
        {1100, 10, 90.75, true}, {1300, 10, 107.25, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.plants) + " plants, paths " + std::to_string(c.extra_paths));
        const Measure m = Spaced(c.plants, c.extra_paths);
        // Starts at a value no case expects, so a result that is not written fails the comparison.
        // The last case shows that the area is handed out for a refused planting too.
        double area = -1;
        EXPECT_EQ(PlantingFits(m, plot, 0, &area), c.fits);
        EXPECT_NEAR(area, c.area, 1e-3);
    }
    // What other crops occupy counts: 20 square metres taken leave no room for 82.5.
    EXPECT_FALSE(PlantingFits(Spaced(1000, 10), plot, 20));
    // 82.5 + 17 = 99.5 stays within 100, while 82.5 + 20 = 102.5 does not.
    EXPECT_TRUE(PlantingFits(Spaced(1000, 10), plot, 17));
}

// The share is the divisor of the area formula: 0 has no quotient, and -5 would give a negative
// area that fits anywhere. One plant on 1000 square metres leaves the share as the only possible
// reason for a refusal.
TEST(PlantingArea, APlotWithoutUsableShareHasNoRoom) {
    Plot plot = PlotNew();
    plot.area = 1000;
    for (int share : {0, -5}) {
        plot.usable_percent = static_cast<std::int16_t>(share);
        EXPECT_FALSE(PlantingArea(Spaced(1, 0), share).has_value()) << share;
        EXPECT_FALSE(PlantingFits(Spaced(1, 0), plot, 0)) << share;
    }
}

// The areas are binary fractions, so the sums are exact: 12.5 + 7.25 = 19.75. "Kirsche" on the
// other plot and "Pflaume" on none must not show up in the figure for "Acker".
TEST_F(PlantingRulesTest, OccupiedAreaSumsTheCropsOfThePlotOnly) {
    const std::int32_t acker = AddPlotSized("Acker", 100, 80);
    const std::int32_t wiese = AddPlotSized("Wiese", 100, 80);
    const std::int32_t a = AddCropWith("Apfel", acker, 10, 12.5f);
    AddCropWith("Birne", acker, 10, 7.25f);
    AddCropWith("Kirsche", wiese, 10, 30);
    AddCropWith("Pflaume", kNoPlot, 10, 40);
    EXPECT_DOUBLE_EQ(PlotOccupiedArea(acker), 19.75);
    // The second argument leaves one crop out of the sum, so that a crop placed again on its own
    // plot is not counted twice.
    EXPECT_DOUBLE_EQ(PlotOccupiedArea(acker, a), 7.25);
    EXPECT_DOUBLE_EQ(PlotOccupiedArea(wiese), 30);
    EXPECT_DOUBLE_EQ(PlotOccupiedArea(AddPlotSized("Leer", 10, 80)), 0);
}

// The crop starts with no plot and no plants, so the values checked on it come from the stored
// measure.
TEST_F(PlantingRulesTest, PlantingPutsTheCropOnThePlotFromTheMeasuresDate) {
    const std::int32_t acker = AddPlotSized("Acker", 100, 80);
    const std::int32_t crop = AddCropWith("Apfel", kNoPlot, 0);
    Measure m = PlantingMeasure(kMeasurePlanting, crop, acker, {1000, 0.3f, 0.2f, 10}, 12, 4, 1997);
    ASSERT_EQ(PlantingStore(kEditNew, m), 0);
    const Crop c = GetCrop(crop);
    EXPECT_EQ(c.plot, acker);
    EXPECT_EQ(c.origin_plot, 0);
    EXPECT_FLOAT_EQ(c.plants, 1000);
    EXPECT_NEAR(c.area, 82.5, 1e-3);
    EXPECT_EQ(c.begin_day, 12);
    EXPECT_EQ(c.begin_month, 4);
    EXPECT_EQ(c.begin_year, 1997);
    // Read back from the database: the head has to name the same plot as the target in the block,
    // and the origin is 0 because the crop came from no plot.
    const Measure stored = OnlyMeasure(kMeasurePlanting);
    const MeasureHead h = MeasureHeadGet(stored);
    EXPECT_EQ(h.plot, acker);
    EXPECT_EQ(h.crop, crop);
    EXPECT_EQ(BlockGet(stored, planting::origin_plot), 0);
    EXPECT_EQ(BlockGet(stored, planting::target_plot), acker);
}

// One zero part discards the whole date. With 12.0.1997 the crop begins today, not on the 12th and
// not in 1997.
TEST_F(PlantingRulesTest, StartDateIsTodayWhenAPartOfTheMeasuresDateIsZero) {
    const std::int32_t acker = AddPlotSized("Acker", 1000, 80);
    const CalendarDate today = Today();
    const struct { int day, month, year; } dates[] = {{0, 4, 1997}, {12, 0, 1997}, {0, 0, 0}};
    for (const auto& d : dates) {
        SCOPED_TRACE(std::to_string(d.day) + "." + std::to_string(d.month));
        // A fresh crop for each pass, so a begin date left by an earlier pass cannot satisfy the
        // checks.
        const std::int32_t crop = AddCropWith("Apfel", kNoPlot, 0);
        Measure m = PlantingMeasure(kMeasurePlanting, crop, acker, {10, 0.3f, 0.2f, 0}, d.day,
                                    d.month, d.year);
        ASSERT_EQ(PlantingStore(kEditNew, m), 0);
        const Crop c = GetCrop(crop);
        EXPECT_EQ(c.begin_day, today.day);
        EXPECT_EQ(c.begin_month, today.month);
        EXPECT_EQ(c.begin_year, today.year);
    }
}

// Moving fewer plants than the crop has creates a second crop for them; moving all of them
// relocates the existing record and adds none.
TEST_F(PlantingRulesTest, TransplantingSplitsOrMovesTheWholeCrop) {
    const struct {
        const char* name;
        float moved;
        bool split;
    } cases[] = {
        {"400 of 1000: a new crop takes them", 400, true},
        {"1000 of 1000: the crop moves", 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string suffix = c.split ? " 1" : " 2";
        const std::int32_t acker = AddPlotSized("Acker" + suffix, 1000, 80);
        const std::int32_t wiese = AddPlotSized("Wiese" + suffix, 1000, 80);
        const std::int32_t crop = AddCropWith("Apfel", acker, 1000, 75);
        // Crops of the earlier pass are still in the file, so the size is compared with this count
        // and not with a fixed number.
        const std::size_t crops_before = All<Crop>(kFileCrop, kKeyCropNumber).size();
        Measure m = PlantingMeasure(kMeasureTransplanting, crop, wiese, {c.moved, 0.3f, 0.2f, 0}, 3,
                                    10, 1998);
        ASSERT_EQ(PlantingStore(kEditNew, m), 0);
        // Checked on the caller's own object: storing writes the origin plot into the measure it
        // is given, taken from where the crop stood before the move.
        EXPECT_EQ(BlockGet(m, planting::origin_plot), acker) << "the measure remembers the plot";
        // 30 square metres for 400 plants and 75 for 1000.
        const double area = 0.3f * 100.0 * 0.2f * c.moved / 80;
        const Crop kept = GetCrop(crop);
        const auto crops = All<Crop>(kFileCrop, kKeyCropNumber);
        if (c.split) {
            ASSERT_EQ(crops.size(), crops_before + 1);
            EXPECT_EQ(kept.plot, acker);
            // The remaining crop gets its own plot as origin although it did not move, while the
            // new part below has no origin.
            EXPECT_EQ(kept.origin_plot, acker);
            EXPECT_FLOAT_EQ(kept.plants, 600);
            EXPECT_FLOAT_EQ(kept.area, 75) << "the rest keeps its rows";
            const Crop& part = crops.back();
            EXPECT_EQ(part.name, "Apfel");
            EXPECT_EQ(part.plot, wiese);
            EXPECT_EQ(part.origin_plot, kNoPlot);
            EXPECT_FLOAT_EQ(part.plants, 400);
            EXPECT_NEAR(part.area, area, 1e-3);
            EXPECT_EQ(part.begin_day, 3);
            EXPECT_EQ(part.begin_month, 10);
            EXPECT_EQ(part.begin_year, 1998);
        } else {
            EXPECT_EQ(crops.size(), crops_before);
            EXPECT_EQ(kept.plot, wiese);
            EXPECT_EQ(kept.origin_plot, acker);
            EXPECT_FLOAT_EQ(kept.plants, 1000);
            EXPECT_NEAR(kept.area, area, 1e-3);
        }
        // The measure names the original crop in both cases, never the split-off part.
        EXPECT_EQ(MeasureHeadGet(OnlyMeasure(kMeasureTransplanting)).crop, crop);
        // The next pass again expects a single transplanting, so this one has to go first.
        for (const Measure& stored : All<Measure>(kFileMeasure, kKeyMeasureNumber))
            ASSERT_EQ(MeasureDelete(MeasureHeadGet(stored).number), 0);
    }
}

// Storing a change must update the measure alone. A repeated move would take another 400 plants,
// leaving 200 instead of 600, and add a third crop.
TEST_F(PlantingRulesTest, ChangingAStoredTransplantingMovesNothingAgain) {
    const Split s = MoveFourHundred();
    Measure stored = OnlyMeasure(kMeasureTransplanting);
    BlockSet(stored, planting::hours_permanent, 7.5f);
    ASSERT_EQ(PlantingStore(kEditChange, stored), 0);
    EXPECT_EQ(All<Crop>(kFileCrop, kKeyCropNumber).size(), 2u) << "no second split";
    EXPECT_FLOAT_EQ(GetCrop(s.crop).plants, 600);
    const Measure again = OnlyMeasure(kMeasureTransplanting);
    EXPECT_FLOAT_EQ(BlockGet(again, planting::hours_permanent), 7.5f);
    EXPECT_EQ(BlockGet(again, planting::origin_plot), s.acker);
}

// A planting may move its crop only as long as the crop still stands on the plot that planting
// gave it. A later move takes precedence over it.
TEST_F(PlantingRulesTest, ChangingAPlantingPlacesTheCropOnlyWhileItStandsThere) {
    const std::int32_t acker = AddPlotSized("Acker", 1000, 80);
    const std::int32_t wiese = AddPlotSized("Wiese", 1000, 80);
    const std::int32_t feld = AddPlotSized("Feld", 1000, 80);
    const std::int32_t crop = AddCropWith("Apfel", kNoPlot, 0);
    Measure plant = PlantingMeasure(kMeasurePlanting, crop, acker, {100, 0.3f, 0.2f, 0});
    ASSERT_EQ(PlantingStore(kEditNew, plant), 0);

    // Still where it was planted: a changed target and count take the crop along.
    Measure stored = OnlyMeasure(kMeasurePlanting);
    BlockSet(stored, planting::target_plot, wiese);
    BlockSet(stored, planting::plants, 120.0f);
    ASSERT_EQ(PlantingStore(kEditChange, stored), 0);
    EXPECT_EQ(GetCrop(crop).plot, wiese);
    EXPECT_FLOAT_EQ(GetCrop(crop).plants, 120);
    EXPECT_EQ(MeasureHeadGet(OnlyMeasure(kMeasurePlanting)).plot, wiese);

    // Moved on whole: changing the planting leaves the crop where the move put it.
    Measure move = PlantingMeasure(kMeasureTransplanting, crop, feld, {120, 0.3f, 0.2f, 0});
    ASSERT_EQ(PlantingStore(kEditNew, move), 0);
    // The measure is read anew and still names "Wiese" as its target, while the crop is already on
    // "Feld". Applying that target again would undo the move.
    stored = OnlyMeasure(kMeasurePlanting);
    BlockSet(stored, planting::hours_seasonal, 2.0f);
    ASSERT_EQ(PlantingStore(kEditChange, stored), 0);
    EXPECT_EQ(GetCrop(crop).plot, feld);
    EXPECT_EQ(GetCrop(crop).origin_plot, wiese);
    EXPECT_FLOAT_EQ(BlockGet(OnlyMeasure(kMeasurePlanting), planting::hours_seasonal), 2.0f);
}

// Crop and plot must both be readable before anything is written. In the second case the crop
// exists, so placing it before looking up the plot would leave it changed.
TEST_F(PlantingRulesTest, UnreadableCropOrPlotStoresNothing) {
    const std::int32_t acker = AddPlotSized("Acker", 1000, 80);
    const std::int32_t crop = AddCropWith("Apfel", kNoPlot, 0);
    const struct { std::int32_t crop, plot; } cases[] = {{crop + 100, acker}, {crop, acker + 100}};
    for (const auto& c : cases) {
        // One recorder for each pass, so the list holds the message of this case only.
        MessageRecorder messages;
        Measure m = PlantingMeasure(kMeasurePlanting, c.crop, c.plot, {10, 0.3f, 0.2f, 0});
        EXPECT_EQ(PlantingStore(kEditNew, m), -1);
        EXPECT_EQ(messages.BoxIds(), std::vector<int>{kTextNoAccess});
    }
    EXPECT_TRUE(All<Measure>(kFileMeasure, kKeyMeasureNumber).empty());
    EXPECT_EQ(GetCrop(crop).plot, kNoPlot);
}

// ---- deleting ------------------------------------------------------------------------------

TEST_F(PlantingRulesTest, DeletingASplittingTransplantingJoinsThePlantsBack) {
    // The 400 plants return to the 600, and the split-off crop disappears. The area needs no
    // correction, as the split had left it at 75.
    const Split s = MoveFourHundred();
    ASSERT_EQ(MeasureDelete(s.measure), 0);
    const auto crops = All<Crop>(kFileCrop, kKeyCropNumber);
    ASSERT_EQ(crops.size(), 1u);
    EXPECT_EQ(crops[0].plot, s.acker);
    EXPECT_FLOAT_EQ(crops[0].plants, 1000);
    EXPECT_FLOAT_EQ(crops[0].area, 75);
}

TEST_F(PlantingRulesTest, SplitOffCropThatIsUsedKeepsTheTransplanting) {
    const Split s = MoveFourHundred();
    // This measure refers to the split-off crop. Joining the plants back would remove that crop
    // and leave the fertilising without it.
    AddMeasure(kMeasureFertilising, s.wiese, s.part, 1998, 5, 1, "Kalk");
    MessageRecorder messages;
    // 1 means refused, with both crops and the measure as they were; 0 is a completed deletion.
    EXPECT_EQ(MeasureDelete(s.measure), 1);
    EXPECT_EQ(messages.BoxIds(), std::vector<int>{kTextMeasureInUse});
    EXPECT_TRUE(MeasureExists(s.measure));
    EXPECT_FLOAT_EQ(GetCrop(s.crop).plants, 600);
    EXPECT_EQ(GetCrop(s.part).plot, s.wiese);
}

// Undoing the move would have to put the crop back on a plot that no longer exists, so the
// deletion is refused and the crop stays on "Neu".
TEST_F(PlantingRulesTest, TransplantingFromADeletedPlotIsNotDeleted) {
    const std::int32_t alt = AddPlotSized("Alt", 1000, 80);
    const std::int32_t neu = AddPlotSized("Neu", 1000, 80);
    const std::int32_t crop = AddCropWith("Pflaume", alt, 100, 5);
    Measure m = PlantingMeasure(kMeasureTransplanting, crop, neu, {100, 0.3f, 0.2f, 0});
    ASSERT_EQ(PlantingStore(kEditNew, m), 0);
    const std::int32_t number = MeasureHeadGet(OnlyMeasure(kMeasureTransplanting)).number;
    {
        // Has its own scope so that boxes shown while the plot is deleted stay out of the list
        // checked further down.
        MessageRecorder messages;
        // Works because the whole crop has moved to "Neu": no crop stands on "Alt", and being the
        // origin of a measure does not protect a plot.
        ASSERT_EQ(DbDeleteMaster(kKeyPlotNumber, alt), 0) << "only a measure names the plot";
    }
    const Crop before = GetCrop(crop);
    MessageRecorder messages;
    EXPECT_EQ(MeasureDelete(number), 1);
    EXPECT_EQ(messages.BoxIds(), std::vector<int>{kTextMeasureInUse});
    EXPECT_TRUE(MeasureExists(number));
    const Crop after = GetCrop(crop);
    EXPECT_EQ(after.plot, neu);
    EXPECT_EQ(after.plot, before.plot);
    EXPECT_EQ(after.origin_plot, before.origin_plot);
    EXPECT_EQ(CropLine(after), "Pflaume, Neu");
}
