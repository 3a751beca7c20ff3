// Helpers of the measure editor scenarios (see measure_util.h).
#include "measure_util.h"

#include "ui/cp850.h"
#include "ui/desktop.h"

// An item's value is its distance from the first menu line, where the highlight starts: kItemSoil
// is 2, so DOWN goes twice before ENTER. Call it from the main screen, since Alt-N has other uses
// inside a dialog.
void NewMeasure(MenuItem item) {
    Key(kAltN);
    for (int i = 0; i < item; ++i)
        Key(KEY_DOWN);
    Key(KEY_ENTER);
}

void ListMeasures(MenuItem item) {
    Key(kAltB);
    for (int i = 0; i < item; ++i)
        Key(KEY_DOWN);
    Key(KEY_ENTER);
}

void Press(int hot_key) {
    Key(hot_key);
    Key(KEY_ENTER);
}

void Mark() {
    Keys(".");
}

void Type(int hot_key, const char* utf8) {
    Key(hot_key);
    Keys(utf8);
}

std::int32_t AddFertiliserWith(const std::string& name, const FertiliserValues& v) {
    Fertiliser f = FertiliserNew();
    f.name = utf8_to_cp850(name);
    f.rate = v.rate;
    f.cost = v.cost;
    f.nitrogen = v.n;
    f.phosphorus = v.p;
    f.potassium = v.k;
    f.magnesium = v.mg;
    f.calcium = v.ca;
    f.hours_permanent = v.hours_permanent;
    f.hours_seasonal = v.hours_seasonal;
    f.unit = v.unit;
    f.placement = v.placement;
    f.spreading = v.spreading;
    // Both Add helpers share this remark buffer, so it is emptied first to keep an earlier
    // record's text out of this one.
    DbMasterRemark().clear();
    EXPECT_EQ(RecAdd(kFileFertiliser, f), kDbOk);
    return RecLastAddedNumber();
}

std::int32_t AddAgent(const std::string& name, float rate, float water, std::int16_t unit,
                      std::int16_t method, std::int16_t group, const std::string& ingredient) {
    Agent a = AgentNew();
    a.name = utf8_to_cp850(name);
    a.rate = rate;
    a.water = water;
    // Cost and hours are the same for every agent added here; the treatment tests expect 12.5, 2.0
    // and 1.25 in the stored block.
    a.cost = 12.5f;
    a.hours_permanent = 2.0f;
    a.hours_seasonal = 1.25f;
    a.unit = unit;
    a.method = method;
    a.group = group;
    a.ingredient = utf8_to_cp850(ingredient);
    DbMasterRemark().clear();
    EXPECT_EQ(RecAdd(kFileAgent, a), kDbOk);
    return RecLastAddedNumber();
}

std::vector<StoredMeasure> StoredMeasures() {
    std::vector<StoredMeasure> out;
    Measure m;
    // Each read overwrites m, so record, head and remark are taken together before the next one.
    // The first result other than kDbOk ends the walk, and an empty file gives an empty vector.
    for (int rc = RecFirst(kFileMeasure, kKeyMeasureNumber, m); rc == kDbOk;
         rc = RecNext(kFileMeasure, kKeyMeasureNumber, m))
        out.push_back({m, MeasureHeadGet(m), DbMeasureRemark()});
    return out;
}

std::vector<std::uint8_t> BlockBytes(const StoredMeasure& s) {
    const MeasureBlock* b = MeasureBlockOf(s.head.kind);
    const auto d = MeasureDetail(s.m);
    // Cuts the detail down to the size its kind uses; a kind without a block gives an empty
    // vector.
    return std::vector<std::uint8_t>(d.begin(), d.begin() + (b ? b->block_size : 0));
}

void MeasureTest::Quit() {
    Then([] {
        ASSERT_TRUE(OnScreen("GARTLING - Version 1.0")) << Screen();
        Key(KEY_ESC);
    });
}
