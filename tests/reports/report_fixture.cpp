/*
 * Sets up a small, fully known database for the report tests and gives them helpers to choose
 * records and build reports. SetUp moves into a temporary directory shared by the whole process,
 * opens an empty database and has FillFixedDatabase add plots, crops, fertilisers and an agent
 * before the measures that refer to their numbers. Those numbers stay in fx for the tests. Remarks
 * do not travel inside the records but through shared strings, which have to be set before RecAdd
 * and cleared afterwards. A test then fills the selection lists, marks lines in them and calls
 * Build.
 */
#include "report_fixture.h"

#include "records/messages.h"
#include "ui/cp850.h"

#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Answers every question with yes, so no test waits for a user.
int AnswerYes(int, std::string_view, int) {
    return kButtonYes;
}
const MessageFunctions kYes = {AnswerYes, nullptr, nullptr, nullptr, nullptr};

// The literals here are UTF-8 while the records hold code page 850. "Süd" takes 4 bytes in the
// first and 3 in the second, which matters for text limits and column widths.
std::string C(const std::string& utf8) {
    return utf8_to_cp850(utf8);
}

// The number must be fetched right after RecAdd, before another record is added. EXPECT is used
// because the ASSERT macros work only in functions that return void.
std::int32_t Plot1(const std::string& name, const std::string& location, const std::string& soil,
                   float area, int usable) {
    Plot p = PlotNew();
    p.name = C(name);
    p.location = C(location);
    p.soil_type = C(soil);
    p.area = area;
    p.usable_percent = static_cast<std::int16_t>(usable);
    EXPECT_EQ(RecAdd(kFilePlot, p), kDbOk);
    return RecLastAddedNumber();
}

// All crops share the period from 1 March 1995 to 31 October 1999. The earliest measure below
// falls on its first day.
std::int32_t Crop1(const std::string& name, std::int32_t plot, std::int32_t group,
                   const std::string& method, int container) {
    Crop c = CropNew();
    c.name = C(name);
    c.plot = plot;
    c.group = group;
    c.method = C(method);
    c.remark = C("gut angewachsen");
    c.begin_day = 1;
    c.begin_month = 3;
    c.begin_year = 1995;
    c.end_day = 31;
    c.end_month = 10;
    c.end_year = 1999;
    c.container = static_cast<std::int16_t>(container);
    EXPECT_EQ(RecAdd(kFileCrop, c), kDbOk);
    return RecLastAddedNumber();
}

// A measure carries its own copy of the fertiliser's values besides the number. The number must
// already be filled in, so the caller sets it after adding the fertiliser.
void SetFertiliser(Measure& m, const Fertiliser& f) {
    using namespace fertilising;
    BlockSet(m, fertiliser, f.number);
    BlockSet(m, fertiliser_name, f.name);
    BlockSet(m, rate, f.rate);
    BlockSet(m, cost, f.cost);
    BlockSet(m, nitrogen, f.nitrogen);
    BlockSet(m, phosphorus, f.phosphorus);
    BlockSet(m, potassium, f.potassium);
    BlockSet(m, magnesium, f.magnesium);
    BlockSet(m, calcium, f.calcium);
    BlockSet(m, hours_permanent, f.hours_permanent);
    BlockSet(m, hours_seasonal, f.hours_seasonal);
    BlockSet(m, unit, f.unit);
    BlockSet(m, placement, f.placement);
    BlockSet(m, spreading, f.spreading);
}

} // namespace

std::int32_t AddMeasureWith(int kind, std::int32_t plot, std::int32_t crop, int year, int month,
                            int day, const std::function<void(Measure&)>& fill,
                            const std::string& remark_utf8) {
    Measure m;
    MeasureHead h;
    h.plot = plot;
    h.crop = crop;
    h.year = static_cast<std::uint16_t>(year);
    h.month = static_cast<std::uint16_t>(month);
    h.day = static_cast<std::uint16_t>(day);
    h.kind = static_cast<std::uint16_t>(kind);
    MeasureHeadSet(m, h);
    // A call may leave out the filling, and calling an empty std::function would throw. The head
    // is written first, so the function receives a measure whose kind is already set.
    if (fill) fill(m);
    // RecAdd takes the remark from this shared string, so it is set just before the call. It is
    // cleared afterwards, or the next measure would be stored with the same remark.
    DbMeasureRemark() = C(remark_utf8);
    EXPECT_EQ(RecAdd(kFileMeasure, m, MeasureDetailLength(kind)), kDbOk);
    DbMeasureRemark().clear();
    return RecLastAddedNumber();
}

Fixed FillFixedDatabase() {
    Fixed fx{};
    fx.north = Plot1("Nord", "Hofseite", "Lehm", 1200.5f, 80);
    fx.south = Plot1("Süd", "am Bach", "Sand", 300.0f, 95);
    CropGroup g = GroupNew();
    g.name = "Obst";
    EXPECT_EQ(RecAdd(kFileGroup, g), kDbOk);
    fx.fruit = RecLastAddedNumber();
    fx.apple = Crop1("Apfel", fx.north, fx.fruit, "Hochstamm", 1);
    fx.pear = Crop1("Birne", fx.south, fx.fruit, "Busch", 0);
    // Cherry has plot 0 and plum has plot and group 0, unlike the two crops before them, which
    // carry numbers of records added here.
    fx.cherry = Crop1("Kirsche", 0, fx.fruit, "Halbstamm", 0);
    fx.plum = Crop1("Pflaume", 0, 0, "Spindel", 0);

    Fertiliser blue = FertiliserNew();
    blue.name = "Blaukorn";
    blue.rate = 5;
    blue.unit = 3;
    blue.nitrogen = 12;
    blue.phosphorus = 8;
    blue.potassium = 16;
    blue.magnesium = 2;
    blue.calcium = 0;
    blue.spreading = 10;
    blue.placement = 13;
    blue.cost = 25.5f;
    blue.hours_permanent = 1.5f;
    blue.hours_seasonal = 0.25f;
    DbMasterRemark() = C("nicht bei Frost ausbringen");
    EXPECT_EQ(RecAdd(kFileFertiliser, blue), kDbOk);
    // The number is also put into the local record, because SetFertiliser later copies it into the
    // measures.
    fx.blue = blue.number = RecLastAddedNumber();
    Fertiliser lime = FertiliserNew();
    lime.name = "Kalk";
    lime.rate = 40;
    lime.unit = 46;
    lime.calcium = 50;
    lime.spreading = 9;
    lime.placement = 12;
    // Without this, lime would be stored with the remark of the fertiliser before it.
    DbMasterRemark().clear();
    EXPECT_EQ(RecAdd(kFileFertiliser, lime), kDbOk);
    fx.lime = lime.number = RecLastAddedNumber();

    Agent a = AgentNew();
    a.name = "Fungex";
    a.ingredient = "Schwefel";
    a.water = 400;
    a.rate = 2.5f;
    a.unit = 5;
    a.method = 19;
    a.group = 21;
    a.cost = 40;
    a.hours_permanent = 2;
    DbMasterRemark() = C("Bienenschutz beachten");
    EXPECT_EQ(RecAdd(kFileAgent, a), kDbOk);
    fx.fungex = a.number = RecLastAddedNumber();
    DbMasterRemark().clear();

    // The inner function keeps its own copy of the fertiliser and so does not depend on the
    // reference parameter once the outer call has returned.
    auto fert = [&](const Fertiliser& f) { return [f](Measure& m) { SetFertiliser(m, f); }; };
    // The first two measures lie on the first and last day of 1996 and the third in 1997, so a
    // report on 1996 must include both edges and leave out the third. The records are not added in
    // order of date, so sorting by date and by number give different results.
    AddMeasureWith(kMeasureFertilising, fx.north, fx.apple, 1996, 1, 1, fert(blue), "erste Gabe");
    AddMeasureWith(kMeasureFertilising, fx.north, fx.apple, 1996, 12, 31, fert(blue));
    AddMeasureWith(kMeasureFertilising, fx.south, fx.pear, 1997, 2, 2, fert(lime));
    AddMeasureWith(kMeasureFertilising, fx.north, fx.cherry, 1996, 6, 1, fert(blue));
    AddMeasureWith(
        kMeasureTreatment, fx.south, fx.pear, 1996, 5, 4,
        [&](Measure& m) {
            using namespace treatment;
            BlockSet(m, agent, a.number);
            BlockSet(m, agent_name, a.name);
            BlockSet(m, ingredient, a.ingredient);
            BlockSet(m, water, a.water);
            BlockSet(m, rate, a.rate);
            // Hours and cost differ from the agent's own 2 and 40. A report that read the agent
            // record instead of the measure would show the wrong figures.
            BlockSet(m, hours_permanent, 1.25f);
            BlockSet(m, cost, 12.5f);
            BlockSet(m, unit, a.unit);
            BlockSet(m, method, a.method);
            BlockSet(m, agent_group, a.group);
        },
        "Mehltau");
    AddMeasureWith(kMeasureSoilAnalysis, fx.north, fx.apple, 1996, 3, 10, [](Measure& m) {
        using namespace soil_analysis;
        BlockSet(m, laboratory, "Labor Kiel");
        BlockSet(m, method, "CAL");
        BlockSet(m, soil_type, "Lehm");
        BlockSet(m, organic_fertilising, "Mist");
        BlockSet(m, humus, 2.5f);
        BlockSet(m, volume_weight, 1.3f);
        BlockSet(m, mineral_nitrogen, 45);
        BlockSet(m, cost, 80);
        // Contents run from 1 to 5 and recommendations from 10 to 50, so a value in the wrong
        // column can be recognised.
        BlockSet(m, content_n, 1);
        BlockSet(m, content_p, 2);
        BlockSet(m, content_k, 3);
        BlockSet(m, content_mg, 4);
        BlockSet(m, content_ca, 5);
        BlockSet(m, recommended_n, 10);
        BlockSet(m, recommended_p, 20);
        BlockSet(m, recommended_k, 30);
        BlockSet(m, recommended_mg, 40);
        BlockSet(m, recommended_ca, 50);
    });
    AddMeasureWith(kMeasureOtherWork, fx.north, fx.apple, 1996, 2, 1, [](Measure& m) {
        BlockSet(m, other_work::work, "Baumschnitt im Winter");
        BlockSet(m, other_work::hours_permanent, 3.0f);
    });
    AddMeasureWith(kMeasureOtherWork, fx.south, fx.pear, 1996, 8, 1, [](Measure& m) {
        BlockSet(m, other_work::work, C("Mähen"));
        BlockSet(m, other_work::cost, 15.0f);
    });
    AddMeasureWith(kMeasureGrafting, fx.north, fx.apple, 1996, 4, 2, [](Measure& m) {
        using namespace grafting;
        BlockSet(m, grafts, 120.0f);
        BlockSet(m, price_per_piece, 1.1f);
        BlockSet(m, rootstock_species, "M9");
        BlockSet(m, rootstock_size, "8-10");
        BlockSet(m, rootstock_origin, "Holland");
        BlockSet(m, rootstock_virus_status, "frei");
        BlockSet(m, scion_name, "Elstar");
        BlockSet(m, scion_origin, "eigen");
        BlockSet(m, scion_virus_status, "frei");
        BlockSet(m, grafter, "Meier");
    });
    AddMeasureWith(kMeasureClearing, fx.south, fx.pear, 1996, 11, 5, [](Measure& m) {
        BlockSet(m, clearing::plants, 40.0f);
        BlockSet(m, clearing::cost, 60.0f);
        BlockSet(m, clearing::price_per_piece, 1.5f);
        BlockSet(m, clearing::quality, "A");
    });
    AddMeasureWith(
        kMeasureHarvest, fx.north, fx.apple, 1996, 9, 20,
        [](Measure& m) {
            BlockSet(m, harvest::kg_per_plant, 0.25f);
            BlockSet(m, harvest::price_per_dt, 55.0f);
            BlockSet(m, harvest::quality, "Klasse I");
        },
        std::string(200, 'x'));
    auto plant = [](float count, float price, std::int32_t crop, std::int32_t origin) {
        // All four values are captured by copy, since the function runs only after this call has
        // returned.
        return [=](Measure& m) {
            using namespace planting;
            BlockSet(m, plants, count);
            BlockSet(m, price_per_piece, price);
            BlockSet(m, row_distance, 1.5f);
            BlockSet(m, plant_distance, 0.5f);
            BlockSet(m, yearly_loss, 2.0f);
            BlockSet(m, extra_paths, 10.0f);
            BlockSet(m, litres_per_pot, 0.0f);
            // The name needs its qualifier because the captured parameter crop hides the block
            // field of the same name.
            BlockSet(m, planting::crop, crop);
            BlockSet(m, origin_plot, origin);
        };
    };
    AddMeasureWith(kMeasurePlanting, fx.south, fx.pear, 1996, 3, 1, plant(1000, 0.25f, fx.pear, 0));
    AddMeasureWith(kMeasurePlanting, fx.north, fx.apple, 1995, 3, 1, plant(200, 0.5f, fx.apple, 0));
    // Transplanting is written through the same block fields as planting; here the origin plot is
    // a real one instead of 0.
    AddMeasureWith(kMeasureTransplanting, fx.north, fx.apple, 1996, 3, 2,
                   plant(150, 0.1f, fx.apple, fx.south));
    return fx;
}

// The list must have been filled before. All lines with this number are marked, and the test fails
// if there is none, so a selection cannot stay empty unnoticed.
void Mark(SelList list, std::int32_t number) {
    bool found = false;
    for (StrNode* n = SelectionList(list); n; n = n->next)
        if (n->a == number) {
            strl_mark(n, 1);
            found = true;
        }
    EXPECT_TRUE(found) << "no line for record " << number;
}

// Old marks are lost because the lists are cleared first, so Mark has to come after this call.
// Reports on measures need plots and placed crops, plus fertilisers or agents for those two kinds,
// while the others need a single list. A failed ASSERT leaves only this function, not the calling
// test.
void FillListsFor(int type) {
    SelectionListsClear();
    if (IsMeasureKind(type) || type == kEvalPlantingBoth) {
        ASSERT_EQ(ListFill(kFillPlots, kFillReplace, 0, 0), 0);
        ASSERT_EQ(ListFill(kFillCrops, kFillReplace, kCropsPlaced, 0), 0);
        if (type == kEvalFertilising) {
            ASSERT_EQ(ListFill(kFillFertilisers, kFillReplace, 0, 0), 0);
        }
        if (type == kEvalTreatment) {
            ASSERT_EQ(ListFill(kFillAgents, kFillReplace, 0, 0), 0);
        }
        return;
    }
    switch (type) {
    case kEvalPlots:
        ASSERT_EQ(ListFill(kFillPlots, kFillReplace, 0, 0), 0);
        break;
    case kEvalCrops:
        ASSERT_EQ(ListFill(kFillCrops, kFillReplace, kCropsAll, 0), 0);
        break;
    case kEvalGroups:
        ASSERT_EQ(ListFill(kFillGroups, kFillReplace, 0, 0), 0);
        break;
    case kEvalFertilisers:
        ASSERT_EQ(ListFill(kFillFertilisersAlt, kFillReplace, 0, 0), 0);
        break;
    case kEvalAgents:
        ASSERT_EQ(ListFill(kFillAgentsAlt, kFillReplace, 0, 0), 0);
        break;
    default:
        break;
    }
}

std::string ReportUtf8(const Report& r) {
    std::string out;
    for (const std::string& line : ReportText(r))
        out += cp850_to_utf8(line) + "\n";
    return out;
}

namespace {

// One working directory for the process (the store keeps its status log there); each test gets
// a new database in it.
fs::path g_root;

void RemoveRoot() {
    // The error code keeps remove_all from throwing on a failed deletion. An exception leaving an
    // exit handler would end the process through std::terminate.
    std::error_code ec;
    fs::remove_all(g_root, ec);
}

} // namespace

void ReportTest::SetUp() {
    // This is saved before anything can fail, because googletest calls TearDown even after a fatal
    // failure in SetUp.
    before = fs::current_path();
    if (g_root.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "gartling-reports-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of the
        // string. Only after it succeeds is the path kept.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        g_root = tmpl;
        // g_root was constructed before this registration, so the handler runs before its
        // destructor and can still use the path.
        std::atexit(RemoveRoot);
    }
    dir = g_root;
    fs::current_path(dir);
    std::error_code ec;
    // The old data must go before the database is opened, otherwise records of the previous test
    // would mix with the new ones and change their numbers.
    fs::remove_all(dir / "daten", ec);
    MessagesInstall(&kYes);
    DbInitialise();
    DbOpen("");
    TxBegin();
    fx = FillFixedDatabase();
    TxCommit();
}

void ReportTest::TearDown() {
    // The lists and the database are released before the messages are removed and the directory is
    // changed back.
    SelectionListsClear();
    DbClose();
    MessagesInstall(nullptr);
    fs::current_path(before);
}

Report ReportTest::Build(int type, const Selection& sel, const DetailOptions& opt) {
    Report r;
    // The report day is a constant, so the text does not change with the calendar. After an error
    // the report is still returned, and the test is marked as failed.
    EXPECT_EQ(ReportBuild(type, sel, opt, kReportDay, r), 0);
    return r;
}
