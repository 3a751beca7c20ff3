// The report engine over the small fixed database: one golden report text per evaluation type,
// and the edge cases of the blocks and the filters.
//
// Golden texts live in tests/reports/golden/<name>.txt (UTF-8, one report line per line). After a
// deliberate change, regenerate them with
//     GARTLING_UPDATE_GOLDEN=1 ctest -R reports
// look at every changed file, and commit them with the change.
#include "report_fixture.h"

#include "ui/cp850.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The path starts from the source directory fixed at build time, as the fixture runs each test in
// a working directory of its own.
fs::path GoldenDir() {
    return fs::path(GARTLING_SOURCE_DIR) / "tests" / "reports" / "golden";
}

// Only the exact value "1" switches updating on; an unset variable or "0" leaves the comparison in
// force.
bool Updating() {
    const char* v = std::getenv("GARTLING_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
}

// The report's text is in code page 850 while the literals in these tests are UTF-8, so each line
// is converted before it is compared.
std::vector<std::string> Lines(const Report& r) {
    std::vector<std::string> out;
    for (const std::string& l : ReportText(r))
        out.push_back(cp850_to_utf8(l));
    return out;
}

// Compares whole lines, so the padding between label and value must match too; part of a line is
// not found.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

long CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// Gives the first match, or -1 when there is none. Callers check for -1 before they use the result
// as an index.
long IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

// Takes day, month, year of the start and then of the end, and also switches the selection to
// "some periods".
Selection Period(int fd, int fm, int fy, int td, int tm, int ty) {
    Selection s;
    s.period = kChoiceSomePeriods;
    s.from_day = fd;
    s.from_month = fm;
    s.from_year = fy;
    s.to_day = td;
    s.to_month = tm;
    s.to_year = ty;
    return s;
}

} // namespace

// ---- golden reports ---------------------------------------------------------------------------

struct GoldenCase {
    const char* name;
    int type;
    // May be null, which leaves the selection at its defaults. It has to run after the lists are
    // filled because Mark looks for its line in them.
    std::function<void(const Fixed&, Selection&)> choose; // after the lists are filled
};

// All cases share one fixture and database, so the lists are filled anew for each case to start it
// without the marks of the case before.
TEST_F(ReportTest, EveryEvaluationTypeMatchesItsGoldenReport) {
    const GoldenCase cases[] = {
        {"fertilising", kEvalFertilising, nullptr},
        {"fertilising_one_plot_1996", kEvalFertilising,
         [](const Fixed& f, Selection& s) {
             // This replaces the whole selection, so any other field of s would have to be set
             // after it. The mark on the plot is kept in the shared list and is not affected.
             s = Period(1, 1, 1996, 31, 12, 1996);
             Mark(SelList::plots, f.north);
         }},
        {"treatment", kEvalTreatment, nullptr},
        {"soil_analysis", kEvalSoilAnalysis, nullptr},
        {"other_work_filtered", kEvalOtherWork,
         [](const Fixed&, Selection& s) { s.work = "schnitt"; }},
        {"grafting", kEvalGrafting, nullptr},
        {"clearing", kEvalClearing, nullptr},
        {"harvest", kEvalHarvest, nullptr},
        {"planting", kEvalPlanting, [](const Fixed&, Selection& s) { s.group_or_planting = 26; }},
        {"transplanting", kEvalTransplanting,
         [](const Fixed&, Selection& s) { s.group_or_planting = 27; }},
        {"planting_both", kEvalPlantingBoth,
         [](const Fixed&, Selection& s) { s.group_or_planting = 28; }},
        {"plots", kEvalPlots, nullptr},
        {"crops_some", kEvalCrops,
         [](const Fixed& f, Selection& s) {
             // Crops need both this choice and the marks. Plum was never placed on a plot, so the
             // case also covers a marked crop without one.
             s.crops = kChoiceSomeCrops;
             Mark(SelList::crops, f.apple);
             Mark(SelList::crops, f.plum);
         }},
        {"groups", kEvalGroups, [](const Fixed&, Selection& s) { s.group_or_planting = 44; }},
        {"fertilisers", kEvalFertilisers, nullptr},
        {"agents", kEvalAgents, nullptr},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        FillListsFor(c.type);
        Selection sel;
        if (c.choose) c.choose(fx, sel);
        const std::string text = ReportUtf8(Build(c.type, sel));
        const fs::path file = GoldenDir() / (std::string(c.name) + ".txt");
        // In this mode the file is written and nothing is compared, so the test passes whatever
        // the report says.
        if (Updating()) {
            fs::create_directories(GoldenDir());
            // Binary mode here and on reading keeps line feeds as they are on every platform, so
            // the comparison is byte for byte.
            std::ofstream(file, std::ios::binary) << text;
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        // A missing file ends the whole test here, while a text that differs is only recorded
        // below and the remaining cases still run.
        ASSERT_TRUE(in) << file << " is missing; run with GARTLING_UPDATE_GOLDEN=1";
        std::stringstream want;
        want << in.rdbuf();
        EXPECT_EQ(text, want.str());
    }
}

// ---- filters and order ------------------------------------------------------------------------

TEST_F(ReportTest, ClearedCropIsLeftOutUnderAllCrops) {
    FillListsFor(kEvalFertilising);
    const auto lines = Lines(Build(kEvalFertilising));
    EXPECT_TRUE(Has(lines, "Bezeichnung:        Apfel"));
    EXPECT_FALSE(Has(lines, "Bezeichnung:        Kirsche"));
}

// Pear stands on "Süd" and its measure is of 1997, apple's is of 1996, so the dates show that
// measures are filtered as well as crop blocks.
TEST_F(ReportTest, SomeCropsNameTheirLinesAndKeepOnlyTheirMeasures) {
    FillListsFor(kEvalFertilising);
    Selection sel;
    sel.crops = kChoiceSomeCrops;
    Mark(SelList::crops, fx.pear);
    const auto lines = Lines(Build(kEvalFertilising, sel));
    const long summary = IndexOf(lines, "Bestimmte Kulturen:");
    // Stops before the index below is formed from -1. The line after the caption names the chosen
    // crop with its plot.
    ASSERT_GE(summary, 0);
    EXPECT_EQ(lines[static_cast<std::size_t>(summary + 1)], "   Birne, Süd");
    EXPECT_EQ(CountOf(lines, "Bezeichnung:        Birne"), 1);
    EXPECT_FALSE(Has(lines, "Bezeichnung:        Apfel"));
    EXPECT_TRUE(Has(lines, "Maßnahme vom 02.02.1997"));
    EXPECT_FALSE(Has(lines, "Maßnahme vom 01.01.1996"));
}

// The fixed measures of 01.01.1996 and 31.12.1996 lie exactly on the two ends of the period, so a
// strict comparison at either end would fail here.
TEST_F(ReportTest, PeriodIncludesBothEndsAndLeavesOutTheRest) {
    FillListsFor(kEvalFertilising);
    const auto lines = Lines(Build(kEvalFertilising, Period(1, 1, 1996, 31, 12, 1996)));
    EXPECT_TRUE(Has(lines, "Maßnahme vom 01.01.1996"));
    EXPECT_TRUE(Has(lines, "Maßnahme vom 31.12.1996"));
    EXPECT_FALSE(Has(lines, "Maßnahme vom 02.02.1997"));
    EXPECT_TRUE(Has(lines, "   01.01.1996 - 31.12.1996"));
}

// Two-digit years from 90 on belong to the 1900s and those up to 89 to the 2000s: 90 gives 1990,
// 89 gives 2089. Four digits are taken as they stand, a single digit is refused.
TEST(PeriodText, TwoDigitYearsFollowTheCenturyRule) {
    const struct {
        const char* text;
        bool ok;
        int day, month, year;
    } cases[] = {
        {"01:01:96", true, 1, 1, 1996},    {"31:12:25", true, 31, 12, 2025},
        {"01:02:89", true, 1, 2, 2089},    {"01:02:90", true, 1, 2, 1990},
        {"15:06:1996", true, 15, 6, 1996}, {"01:01:9", false, 0, 0, 0},
        {"01:01", false, 0, 0, 0},         {"aa:01:1996", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int d = 0, m = 0, y = 0;
        ASSERT_EQ(PeriodDateParse(c.text, d, m, y), c.ok);
        // For a refused text only the return value counts; what is left in d, m and y is not
        // checked.
        if (!c.ok) continue;
        EXPECT_EQ(d, c.day);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(y, c.year);
    }
}

// The measure has a rate of 10 but no contents, so every sum stays zero, and the report must then
// leave out the totals block with its caption.
TEST_F(ReportTest, ZeroContentsEndWithoutTotals) {
    TxBegin();
    SelectionListsClear();
    // Only a measure without contents passes the fertiliser filter.
    Fertiliser none = FertiliserNew();
    none.name = "Wasser";
    DbMasterRemark().clear();
    ASSERT_EQ(RecAdd(kFileFertiliser, none), kDbOk);
    // Must be read straight after RecAdd, as the measure added next is a record too.
    const std::int32_t water = RecLastAddedNumber();
    AddMeasureWith(kMeasureFertilising, fx.south, fx.pear, 1998, 1, 1, [&](Measure& m) {
        BlockSet(m, fertilising::fertiliser, water);
        BlockSet(m, fertilising::rate, 10.0f);
    });
    TxCommit();
    // The lists are filled only now, after the new fertiliser is stored, so that there is a line
    // for Mark to find.
    FillListsFor(kEvalFertilising);
    Mark(SelList::fertilisers, water);
    Selection s;
    s.fertilisers = kChoiceSomeFertilisers;
    const auto lines = Lines(Build(kEvalFertilising, s));
    EXPECT_TRUE(Has(lines, "Maßnahme vom 01.01.1998"));
    EXPECT_FALSE(Has(lines, "Gesamtmengen in kg:"));
    // Shows that the filter worked; the contents of this measure would otherwise bring the totals
    // back.
    EXPECT_EQ(CountOf(lines, "Maßnahme vom 01.01.1996"), 0);
}

// The plot counts before the date: 02.03.1996 on "Nord" comes ahead of 01.03.1996 on "Süd",
// although it is a day later.
TEST_F(ReportTest, PlantingAndTransplantingTogetherInPlotCropAndDateOrder) {
    FillListsFor(kEvalPlantingBoth);
    Selection s;
    s.group_or_planting = 28;
    const auto lines = Lines(Build(kEvalPlantingBoth, s));
    // Nord (the lower plot number): planting 1995, transplanting 1996; then Süd.
    const long a = IndexOf(lines, "Maßnahme vom 01.03.1995");
    const long b = IndexOf(lines, "Maßnahme vom 02.03.1996");
    const long c = IndexOf(lines, "Maßnahme vom 01.03.1996");
    // Only the first index needs this check. A missing second or third line gives -1 and fails one
    // of the comparisons below.
    ASSERT_GE(a, 0);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_TRUE(Has(lines, "von Gartling:"));
    EXPECT_EQ(CountOf(lines, "auf Gartling:"), 3);
}

// Upper and lower case are ignored on both sides, and the text may stand anywhere in the work:
// "winter" matches at the end of "Baumschnitt im Winter".
TEST_F(ReportTest, WorkFilterInLowerCaseFindsMixedCase) {
    FillListsFor(kEvalOtherWork);
    Selection s;
    s.work = "BAUMschnitt";
    const auto lines = Lines(Build(kEvalOtherWork, s));
    EXPECT_TRUE(Has(lines, "Welche Arbeit:      Baumschnitt im Winter"));
    EXPECT_FALSE(Has(lines, "Welche Arbeit:      Mähen"));
    s.work = "winter";
    EXPECT_TRUE(Has(Lines(Build(kEvalOtherWork, s)), "Welche Arbeit:      Baumschnitt im Winter"));
}

// Marking a plot is enough to narrow the report, with the selection left at its defaults, whereas
// fertilisers also need their choice set.
TEST_F(ReportTest, SelectedPlotAndFertiliserNarrowTheReport) {
    FillListsFor(kEvalFertilising);
    Mark(SelList::plots, fx.south);
    const auto lines = Lines(Build(kEvalFertilising));
    EXPECT_TRUE(Has(lines, "Bestimmte Gartlinge:"));
    EXPECT_TRUE(Has(lines, "   Süd, am Bach"));
    EXPECT_TRUE(Has(lines, "Maßnahme vom 02.02.1997"));
    EXPECT_FALSE(Has(lines, "Maßnahme vom 01.01.1996"));

    // Filling the lists again drops the mark on "Süd", so the second report is narrowed by the
    // fertiliser alone.
    FillListsFor(kEvalFertilising);
    Mark(SelList::fertilisers, fx.lime);
    Selection s;
    s.fertilisers = kChoiceSomeFertilisers;
    const auto only_lime = Lines(Build(kEvalFertilising, s));
    EXPECT_TRUE(Has(only_lime, "Bezeichnung:        Kalk"));
    EXPECT_FALSE(Has(only_lime, "Bezeichnung:        Blaukorn"));
}

// ---- blocks -----------------------------------------------------------------------------------

TEST_F(ReportTest, FertilisingContentInKgAndTotals) {
    FillListsFor(kEvalFertilising);
    Selection s = Period(1, 1, 1996, 31, 12, 1996);
    const auto lines = Lines(Build(kEvalFertilising, s));
    // Two measures of 1996 carry 60.0 kg of nitrogen each, which makes the 120.0 kg in the totals
    // below.
    EXPECT_EQ(CountOf(lines, "  N:                60.0 kg"), 2); // one line per measure
    EXPECT_TRUE(Has(lines, "Gesamtmengen in kg:"));
    const long totals = IndexOf(lines, "Gesamtmengen in kg:");
    EXPECT_EQ(lines[static_cast<std::size_t>(totals) + 1], "  N:                120.0 kg");
    // Calcium is the fifth line under the caption and is printed even at zero, since another
    // content has a sum.
    EXPECT_EQ(lines[static_cast<std::size_t>(totals) + 5], "  Ca:               0.0 kg");
}

// Contents and amounts are written as printf writes them ("%.1f", "%03.1f"), whether a value is
// an exact number of tenths (written from its digits) or has to be rounded.
TEST_F(ReportTest, FertilisingNumbersAsPrintfWritesThem) {
    // The values include exact tenths (12.5), a tie (2.25, which printf rounds to the even digit
    // as 2.2), a negative that rounds to "-0.0" (-0.04), negative zero and a number of 21 digits
    // (1e20). Each gets a January day of its own, by which its measure is found again; more than
    // 31 values would run out of days.
    const float contents[] = {12.0f, 12.5f,  0.0f,     -0.0f,   -3.5f, 0.05f, 2.25f,
                              0.1f,  99.95f, 1234567.0f, 1e20f, -0.04f, 7.0f,  0.3f};
    const float rate = 2.5f;
    TxBegin();
    for (std::size_t i = 0; i < std::size(contents); ++i)
        AddMeasureWith(kMeasureFertilising, fx.south, fx.pear, 1990, 1, 1 + static_cast<int>(i),
                       [&](Measure& m) {
                           BlockSet(m, fertilising::rate, rate);
                           BlockSet(m, fertilising::nitrogen, contents[i]);
                       });
    TxCommit();
    FillListsFor(kEvalFertilising);
    const auto lines = Lines(Build(kEvalFertilising, Period(1, 1, 1990, 31, 12, 1990)));
    for (std::size_t i = 0; i < std::size(contents); ++i) {
        char content[64], kg[64], day[32];
        std::snprintf(content, sizeof content, "  N:                %.1f",
                      static_cast<double>(contents[i]));
        // The product is formed in float and only then widened, so the expected digits carry float
        // rounding; for 12.0 at rate 2.5 the line says 30.0 kg.
        std::snprintf(kg, sizeof kg, "  N:                %03.1f kg",
                      static_cast<double>(contents[i] * rate));
        std::snprintf(day, sizeof day, "Maßnahme vom %02d.01.1990", 1 + static_cast<int>(i));
        const long at = IndexOf(lines, day);
        ASSERT_GE(at, 0) << day;
        // The search starts at this measure's own line, so an equal number in an earlier measure
        // cannot satisfy it.
        const std::vector<std::string> tail(lines.begin() + at, lines.end());
        EXPECT_TRUE(Has(tail, content)) << content;
        EXPECT_TRUE(Has(tail, kg)) << kg;
        EXPECT_LT(IndexOf(tail, content), IndexOf(tail, kg)) << content;
    }
}

// Switching the details off hides the content blocks of the measures, but their amounts must still
// be added up: the total stays at 120.0 kg.
TEST_F(ReportTest, DetailsOffStillSums) {
    FillListsFor(kEvalFertilising);
    DetailOptions o;
    o.details = false;
    const auto lines = Lines(Build(kEvalFertilising, Period(1, 1, 1996, 31, 12, 1996), o));
    EXPECT_FALSE(Has(lines, "Gehalt (in kg):"));
    EXPECT_FALSE(Has(lines, "Gehalte (in %):"));
    EXPECT_TRUE(Has(lines, "  N:                120.0 kg"));
}

// This report lists the fertilisers themselves and not their use, so there is a rate with its unit
// but no amount in kg and nothing to total.
TEST_F(ReportTest, FertiliserMasterReportHasUnitLabelsAndNoKgLines) {
    FillListsFor(kEvalFertilisers);
    const auto lines = Lines(Build(kEvalFertilisers));
    EXPECT_TRUE(Has(lines, "Aufwandmenge:       40.0 kg/1000qm"));
    EXPECT_TRUE(Has(lines, "Aufwandmenge:       5.0 dt/ha"));
    EXPECT_FALSE(Has(lines, "Gehalt (in kg):"));
    EXPECT_FALSE(Has(lines, "Gesamtmengen in kg:"));
    EXPECT_TRUE(Has(lines, "nicht bei Frost ausbringen"));
}

TEST_F(ReportTest, PlantingTotalCost) {
    FillListsFor(kEvalPlanting);
    const auto lines = Lines(Build(kEvalPlanting));
    EXPECT_TRUE(Has(lines, "Gesamtkosten:       250.00"));
    EXPECT_TRUE(Has(lines, "Anzahl:             1000"));
}

// A remark is cut after 73 characters, so 200 give 73 + 73 + 54.
TEST_F(ReportTest, RemarkOfTwoHundredCharactersInThreeLines) {
    const auto cut = RemarkLines(std::string(200, 'x'));
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[0].size(), 73u);
    EXPECT_EQ(cut[1].size(), 73u);
    EXPECT_EQ(cut[2].size(), 54u);
    // The blank line between the two breaks is dropped and does not become an empty report line.
    EXPECT_EQ(RemarkLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "b"}));
    std::string many;
    for (int i = 0; i < 70; ++i)
        many += "z\r";
    // A lone carriage return also ends a line, and of the 70 lines made here only the first 56 are
    // allowed through.
    EXPECT_EQ(RemarkLines(many).size(), 56u);

    FillListsFor(kEvalHarvest);
    const auto lines = Lines(Build(kEvalHarvest));
    // The same cut seen in a finished report: one harvest remark of 200 characters gives two full
    // lines and the rest of 54.
    EXPECT_EQ(CountOf(lines, std::string(73, 'x')), 2);
    EXPECT_EQ(CountOf(lines, std::string(54, 'x')), 1);
}

TEST_F(ReportTest, HarvestKgPerPlantWithTwoDecimals) {
    FillListsFor(kEvalHarvest);
    EXPECT_TRUE(Has(Lines(Build(kEvalHarvest)), "kg je Pflanze:      0.25"));
}

// Calcium is printed before magnesium while their values run 5.00, then 4.00. Each content has a
// different value, so a label paired with its neighbour's value shows up.
TEST_F(ReportTest, SoilContentLabelsCarryTheirOwnValues) {
    FillListsFor(kEvalSoilAnalysis);
    const auto lines = Lines(Build(kEvalSoilAnalysis));
    const long at = IndexOf(lines, "Gehalte (in %):");
    ASSERT_GE(at, 0);
    const std::vector<std::string> want = {"  N:                1.00", "  P:                2.00",
                                           "  K:                3.00", "  Ca:               5.00",
                                           "  Mg:               4.00"};
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(at) + 1 + i], want[i]);
}

// A crop without a plot gets a fixed text in place of the plot's name; its double space belongs to
// the line and must match.
TEST_F(ReportTest, CropWithoutPlotInCropReport) {
    FillListsFor(kEvalCrops);
    const auto lines = Lines(Build(kEvalCrops));
    EXPECT_TRUE(Has(lines, "aktuelles Gartling: * Gartling noch nicht  definiert *"));
    EXPECT_TRUE(Has(lines, "aktuelles Gartling: Nord"));
    // A flag has no value: its text stands alone in the value column, after 20 spaces.
    EXPECT_TRUE(Has(lines, "                    Topf- / Containerkultur"));
}

TEST_F(ReportTest, OptionsSwitchHeadLinesOff) {
    FillListsFor(kEvalClearing);
    DetailOptions o;
    o.separators = false;
    o.date = false;
    o.costs = false;
    const auto lines = Lines(Build(kEvalClearing, Selection{}, o));
    // The separator is built in code page 850 and converted like the report's own lines, as it
    // could not match otherwise.
    EXPECT_FALSE(Has(lines, std::string(79 * 0, ' ') + cp850_to_utf8(std::string(79, '\xC4'))));
    EXPECT_FALSE(Has(lines, "Maßnahme vom 05.11.1996"));
    EXPECT_FALSE(Has(lines, "Kosten (DM):       60.00"));
    EXPECT_TRUE(Has(lines, "Anzahl:             40"));
    // Back to the defaults first, so that the second report differs from a full one by the plot
    // option alone.
    o = DetailOptions{};
    o.plot = false;
    const auto bare = Lines(Build(kEvalClearing, Selection{}, o));
    EXPECT_FALSE(Has(bare, "Kultur:"));
    EXPECT_FALSE(Has(bare, "Gartling:"));
    EXPECT_TRUE(Has(bare, "Qualität:           A"));
}
