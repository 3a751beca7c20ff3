// The crop export's lines: standing years, the crop area figure, the yearly loss, shares and
// per-unit figures, the descriptions and additional fields of every kind.
#include "database/db_fixture.h"

#include "exchange/crop_export.h"

#include <vector>

namespace {

// Stands in for the plot lookup and knows two plots, 7 and 8. Any other number gives an empty
// string, which is how a plot that cannot be read looks to the export.
std::string PlotName(std::int32_t number) {
    return number == 7 ? "Acker" : number == 8 ? "Wiese" : "";
}

// The hours add up to 4 and a plant costs 0.50 whatever the count, so expected per-unit figures
// follow from the plant count alone. Loss is a percentage and stays off by default, which keeps
// later shares exact. Both plots are filled in for every kind, so a test can tell which of them
// the description uses.
Measure Planting(std::uint16_t kind, std::uint16_t year, std::uint16_t month, float plants,
                 float loss = 0) {
    Measure m = MakeMeasure(kind, 7, 1, year, month, 1);
    BlockSet(m, planting::plants, plants);
    BlockSet(m, planting::row_distance, 0.8f);
    BlockSet(m, planting::plant_distance, 0.3f);
    BlockSet(m, planting::yearly_loss, loss);
    BlockSet(m, planting::hours_permanent, 3.0f);
    BlockSet(m, planting::hours_seasonal, 1.0f);
    BlockSet(m, planting::price_per_piece, 0.5f);
    BlockSet(m, planting::target_plot, std::int32_t{7});
    BlockSet(m, planting::origin_plot, std::int32_t{8});
    return m;
}

Measure Clearing(std::uint16_t year, std::uint16_t month, float plants) {
    Measure m = MakeMeasure(kMeasureClearing, 7, 1, year, month, 2);
    BlockSet(m, clearing::plants, plants);
    BlockSet(m, clearing::price_per_piece, 2.0f);
    BlockSet(m, clearing::hours_permanent, 5.0f);
    BlockSet(m, clearing::quality, std::string("A"));
    return m;
}

// Hours and cost are chosen against an area figure of 0.024: 0.048 hours give 2.00 and a cost of
// 2.4 gives 100.00.
Measure Fertilising(std::uint16_t year, std::uint16_t month) {
    Measure m = MakeMeasure(kMeasureFertilising, 7, 1, year, month, 3);
    BlockSet(m, fertilising::fertiliser_name, std::string("Kalk"));
    BlockSet(m, fertilising::hours_permanent, 0.024f);
    BlockSet(m, fertilising::hours_seasonal, 0.024f);
    BlockSet(m, fertilising::cost, 2.4f);
    return m;
}

// Runs the measures through one shared state, so each line depends on those before it and the
// caller must pass them in date order. The first measure sets the year that counts as standing
// year 1, hence the list must not be empty.
std::vector<std::string> Lines(const std::vector<Measure>& measures) {
    CropExportState st;
    st.first_year = MeasureHeadGet(measures.front()).year;
    std::vector<std::string> out;
    for (const Measure& m : measures)
        out.push_back(CropExportLine(m, st, PlotName));
    return out;
}

TEST(CropExportLine, PlantingThenFertilisingInTheFirstYear) {
    const auto lines = Lines({Planting(kMeasurePlanting, 2020, 4, 1000), Fertilising(2020, 6)});
    // Planting: per 1000 plants; cost = 1000 x 0.50.
    EXPECT_EQ(lines[0], "1;4;\"A\";\"T\";100;\"-> Acker\";4.00;500.00;0.80;0.30;0.00;0.00");
    // Fertilising: per crop area figure 1000 x 0.8 x 0.3 / 10000 = 0.024.
    EXPECT_EQ(lines[1], "1;6;\"D\";\"H\";100;\"Kalk\";2.00;100.00");
}

// The loss is taken when a line dated September or later comes up. No line falls in autumn 2020
// here, so the May 2021 clearing still sees 1000 plants.
TEST(CropExportLine, YearlyLossOncePerStandingYearFromSeptemberOn) {
    // The shares of the clearings show the plant count each line saw.
    const auto lines = Lines({
        Planting(kMeasurePlanting, 2020, 4, 1000, 10),
        Clearing(2021, 5, 100),    // standing year 2 before September: 1000 plants, none lost
        Clearing(2021, 10, 81),    // October: the 900 left lose 10 % to 810 before the line
        Clearing(2021, 11, 72.9f), // November of the same year: 729, not reduced again
    });
    // The prefix ends behind the description and so covers the share; two-digit months make it one
    // character longer.
    EXPECT_EQ(lines[1].substr(0, 19), "2;5;\"R\";\"T\";10;\"A\";");
    EXPECT_EQ(lines[2].substr(0, 20), "2;10;\"R\";\"T\";10;\"A\";");
    EXPECT_EQ(lines[3].substr(0, 20), "2;11;\"R\";\"T\";10;\"A\";");
    // In the first standing year the loss is due from September on as well.
    const auto first =
        Lines({Planting(kMeasurePlanting, 2020, 4, 1000, 10), Clearing(2020, 9, 90)});
    EXPECT_EQ(first[1].substr(0, 19), "1;9;\"R\";\"T\";10;\"A\";");
}

TEST(CropExportLine, ClearingShareAndThePlantsLeftBehindIt) {
    const auto lines = Lines(
        {Planting(kMeasurePlanting, 2020, 4, 1000), Clearing(2020, 5, 250), Clearing(2020, 6, 75)});
    // 5 hours for 250 plants: 20 per 1000; cost 250 x 2.00 per 1000 plants = 2000.
    EXPECT_EQ(lines[1], "1;5;\"R\";\"T\";25;\"A\";20.00;2000.00;2.00;\"A\"");
    // The first clearing leaves 750 plants, so 75 of them are 10 %; measured against the original
    // 1000 the share would be 8 %.
    EXPECT_EQ(lines[2].substr(0, 18), "1;6;\"R\";\"T\";10;\"A\"");
}

TEST(CropExportLine, DescriptionsAndFieldsOfEveryKind) {
    // The state is preset instead of built by a planting, and all lines below share it, so their
    // order matters. Plants and area are chosen to give different results: a cost of 1 is 2.00 per
    // area, while 2 hours are 2.00 per 1000 plants.
    CropExportState st;
    st.first_year = 2020;
    st.plants = 1000;
    st.area = 0.5;
    auto line = [&](const Measure& m) { return CropExportLine(m, st, PlotName); };

    Measure treatment = MakeMeasure(kMeasureTreatment, 7, 1, 2020, 5, 1);
    BlockSet(treatment, treatment::agent_name, std::string("Schwefel"));
    BlockSet(treatment, treatment::cost, 1.0f);
    EXPECT_EQ(line(treatment), "1;5;\"P\";\"H\";100;\"Schwefel\";0.00;2.00");

    Measure soil = MakeMeasure(kMeasureSoilAnalysis, 7, 1, 2020, 5, 1);
    BlockSet(soil, soil_analysis::laboratory, std::string("Labor"));
    EXPECT_EQ(line(soil), "1;5;\"K\";\"H\";100;\"Labor\";0.00;0.00");

    Measure work = MakeMeasure(kMeasureOtherWork, 7, 1, 2021, 5, 1);
    BlockSet(work, other_work::work, std::string("Hacken"));
    BlockSet(work, other_work::hours_permanent, 2.0f);
    EXPECT_EQ(line(work), "2;5;\"K\";\"T\";100;\"Hacken\";2.00;0.00");

    // The share is 500 of 1000 plants, but the cost is per 1000 grafts: 500 x 1.00 / 500 x 1000 =
    // 1000.
    Measure graft = MakeMeasure(kMeasureGrafting, 7, 1, 2021, 6, 1);
    BlockSet(graft, grafting::grafts, 500.0f);
    BlockSet(graft, grafting::price_per_piece, 1.0f);
    BlockSet(graft, grafting::scion_name, std::string("Boskoop"));
    EXPECT_EQ(line(graft), "2;6;\"K\";\"T\";50;\"Boskoop\";0.00;1000.00");

    // Cost 100 still comes out as 100.00 per 1000 plants, which also shows that the grafting
    // before it left the plant count alone.
    Measure crop_harvest = MakeMeasure(kMeasureHarvest, 7, 1, 2021, 7, 1);
    BlockSet(crop_harvest, harvest::quality, std::string("I"));
    BlockSet(crop_harvest, harvest::kg_per_plant, 1.5f);
    BlockSet(crop_harvest, harvest::price_per_dt, 40.0f);
    BlockSet(crop_harvest, harvest::cost, 100.0f);
    EXPECT_EQ(line(crop_harvest), "2;7;\"E\";\"T\";100;\"I\";0.00;100.00;1.50;40.00;\"I\"");

    // Transplanting names origin and target, where a planting names the target only. The figures
    // refer to the 400 plants moved: 4 hours / 400 x 1000 = 10.
    const Measure moved = Planting(kMeasureTransplanting, 2022, 3, 400);
    EXPECT_EQ(line(moved),
              "3;3;\"V\";\"T\";100;\"Wiese -> Acker\";10.00;500.00;0.80;0.30;0.00;0.00");

    // A kind outside the known ones still yields a complete line, with question marks for its
    // letter and description.
    Measure unknown = MakeMeasure(99, 7, 1, 2022, 3, 1);
    EXPECT_EQ(line(unknown), "3;3;\"?\";\"T\";100;\"??\";0.00;0.00");
    // A planting onto a plot that cannot be read names no plot.
    Measure nowhere = Planting(kMeasurePlanting, 2022, 4, 10);
    BlockSet(nowhere, planting::target_plot, std::int32_t{55});
    EXPECT_NE(line(nowhere).find(";\"-> \";"), std::string::npos);
}

class CropExportDbTest : public DbTest {};

TEST_F(CropExportDbTest, LinesOfOneCropInDateOrder) {
    OpenNew();
    std::vector<std::string> lines;
    EXPECT_FALSE(CropExportLines(1, &lines)); // no measure at all: the caller's 8050
    TxBegin();
    RecAdd(kFilePlot, MakePlot("Acker"));
    // The number must be fetched before the next record is added, since the call reports the
    // latest one only.
    const std::int32_t plot = RecLastAddedNumber();
    RecAdd(kFileCrop, MakeCrop("Apfel", plot));
    const std::int32_t apple = RecLastAddedNumber();
    RecAdd(kFileCrop, MakeCrop("Birne", plot));
    const std::int32_t pear = RecLastAddedNumber();
    Measure p = Planting(kMeasurePlanting, 2020, 4, 1000);
    // The builders put in fixed plot and crop numbers, so the head is rewritten with those the
    // database assigned. The target plot lies in the detail block and needs its own update for the
    // description to find "Acker".
    MeasureHead h = MeasureHeadGet(p);
    h.plot = plot;
    h.crop = apple;
    MeasureHeadSet(p, h);
    BlockSet(p, planting::target_plot, plot);
    Measure f = Fertilising(2021, 6);
    h = MeasureHeadGet(f);
    h.plot = plot;
    h.crop = apple;
    MeasureHeadSet(f, h);
    RecAdd(kFileMeasure, f, MeasureDetailLength(kMeasureFertilising)); // added first, later date
    RecAdd(kFileMeasure, p, MeasureDetailLength(kMeasurePlanting));
    // An earlier measure of the other crop: if it slipped in, there would be a third line and
    // standing years would count from 2019.
    Measure other = MakeMeasure(kMeasureOtherWork, plot, pear, 2019, 1, 1);
    RecAdd(kFileMeasure, other, MeasureDetailLength(kMeasureOtherWork));
    TxCommit();

    ASSERT_TRUE(CropExportLines(apple, &lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 25), "1;4;\"A\";\"T\";100;\"-> Acker");
    // The 100.00 needs the area figure from the planting, so it also proves that the planting was
    // processed first.
    EXPECT_EQ(lines[1], "2;6;\"D\";\"H\";100;\"Kalk\";2.00;100.00");
    // Crop number 0 (nothing chosen): measures exist, none of them its own.
    ASSERT_TRUE(CropExportLines(0, &lines));
    // The vector still held the two lines of the previous call, so this also checks that old
    // content is dropped.
    EXPECT_TRUE(lines.empty());
}

} // namespace
