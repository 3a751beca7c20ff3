/*
 * Puts plots and crops into the open database and builds or looks up measures for the planting
 * tests. The numbers the adders return are what a test hands on as a crop's plot or as a measure's
 * crop and target. PlantingMeasure fills a record in memory only, so storing it is left to the
 * test.
 */
#include "planting_util.h"

#include "ui/cp850.h"

std::int32_t AddPlotSized(const std::string& name, float area, int usable_percent) {
    Plot p = PlotNew();
    p.name = utf8_to_cp850(name);
    p.area = area;
    p.usable_percent = static_cast<std::int16_t>(usable_percent);
    // EXPECT_EQ records a failure but does not leave the function, so a number is returned even
    // after a failed add.
    EXPECT_EQ(RecAdd(kFilePlot, p), kDbOk);
    return RecLastAddedNumber();
}

std::int32_t AddCropWith(const std::string& name, std::int32_t plot, float plants, float area,
                         int container) {
    Crop c = CropNew();
    c.name = utf8_to_cp850(name);
    c.plot = plot;
    c.plants = plants;
    c.area = area;
    c.container = static_cast<std::int16_t>(container);
    EXPECT_EQ(RecAdd(kFileCrop, c), kDbOk);
    return RecLastAddedNumber();
}

Measure PlantingMeasure(int kind, std::int32_t crop, std::int32_t target, Spacing s, int day,
                        int month, int year) {
    Measure m;
    MeasureHead h;
    h.day = static_cast<std::uint16_t>(day);
    h.month = static_cast<std::uint16_t>(month);
    h.year = static_cast<std::uint16_t>(year);
    h.kind = static_cast<std::uint16_t>(kind);
    MeasureHeadSet(m, h);
    BlockSet(m, planting::plants, s.plants);
    BlockSet(m, planting::row_distance, s.rows);
    BlockSet(m, planting::plant_distance, s.in_row);
    BlockSet(m, planting::extra_paths, s.extra_paths);
    BlockSet(m, planting::crop, crop);
    BlockSet(m, planting::target_plot, target);
    return m;
}

Measure OnlyMeasure(int kind) {
    Measure found;
    int n = 0;
    for (const Measure& m : All<Measure>(kFileMeasure, kKeyMeasureNumber))
        if (MeasureHeadGet(m).kind == kind) {
            found = m;
            ++n;
        }
    // Two matches give the same empty measure as none, so a duplicate cannot pass for the one
    // expected.
    return n == 1 ? found : Measure{};
}

void PlantingDbTest::SetUp() {
    ShellTest::SetUp();
    WithDatabase([] {}); // created without the question
    DbInitialise();
    DbOpen("");
}

void PlantingDbTest::TearDown() {
    // Reverse order of SetUp: the database closes before the base fixture is taken down.
    DbClose();
    ShellTest::TearDown();
}
