/*
 * Writes test records straight through the database layer and reads them back, with no program
 * screens involved. WithDatabase sets up the open database and the transaction, and the other
 * functions are meant to be called from the function passed to it. The adders start from an empty
 * record, fill in what the test gave and return the number assigned by the layer, which later
 * calls use as a reference. Failed adds and lookups are reported as test failures without stopping
 * the test.
 */
#include "support/md_util.h"

#include "records/messages.h"
#include "ui/cp850.h"

#include <gtest/gtest.h>

namespace {

// Answers at once, so opening a database that does not exist yet cannot wait for a key.
int AnswerYes(int, std::string_view, int) {
    return kButtonYes;
}
// Only the question is provided for; the other four entries are null.
const MessageFunctions kYes = {AnswerYes, nullptr, nullptr, nullptr, nullptr};

} // namespace

// The answers must be in place before DbOpen, which may ask. fn has to return normally, because
// commit, close and putting back the previous message functions simply follow it.
void WithDatabase(const std::function<void()>& fn) {
    const MessageFunctions* before = MessagesInstall(&kYes);
    DbInitialise();
    DbOpen("");
    TxBegin();
    fn();
    TxCommit();
    DbClose();
    MessagesInstall(before);
}

std::int32_t AddPlot(const std::string& name, const std::string& location) {
    Plot p = PlotNew();
    p.name = utf8_to_cp850(name);
    p.location = utf8_to_cp850(location);
    EXPECT_EQ(RecAdd(kFilePlot, p), kDbOk);
    // Must be read right after the add, as the next one replaces it.
    return RecLastAddedNumber();
}

std::int32_t AddCrop(const std::string& name, std::int32_t plot, std::int32_t group,
                     std::int32_t origin) {
    Crop c = CropNew();
    c.name = utf8_to_cp850(name);
    c.plot = plot;
    c.group = group;
    c.origin_plot = origin;
    EXPECT_EQ(RecAdd(kFileCrop, c), kDbOk);
    return RecLastAddedNumber();
}

std::int32_t AddGroup(const std::string& name) {
    CropGroup g = GroupNew();
    g.name = utf8_to_cp850(name);
    EXPECT_EQ(RecAdd(kFileGroup, g), kDbOk);
    return RecLastAddedNumber();
}

std::int32_t AddFertiliser(const std::string& name) {
    Fertiliser f = FertiliserNew();
    f.name = utf8_to_cp850(name);
    // The remark is kept apart from the record, so text left from an earlier one is cleared before
    // the add.
    DbMasterRemark().clear();
    EXPECT_EQ(RecAdd(kFileFertiliser, f), kDbOk);
    return RecLastAddedNumber();
}

std::int32_t AddMeasure(int kind, std::int32_t plot, std::int32_t crop, int year, int month,
                        int day, const std::string& text, std::int32_t origin) {
    Measure m;
    MeasureHead h;
    h.plot = plot;
    h.crop = crop;
    h.year = static_cast<std::uint16_t>(year);
    h.month = static_cast<std::uint16_t>(month);
    h.day = static_cast<std::uint16_t>(day);
    h.kind = static_cast<std::uint16_t>(kind);
    MeasureHeadSet(m, h);
    // The head is the same for all kinds; only the detail block differs. Planting 9 on plot 5 from
    // plot 2 stores crop 9, target 5 and origin 2 in the block. Kinds not listed get no block
    // values, and text and origin are then ignored.
    switch (kind) {
    case kMeasureFertilising:
        BlockSet(m, fertilising::fertiliser_name, utf8_to_cp850(text));
        break;
    case kMeasureTreatment:
        BlockSet(m, treatment::agent_name, utf8_to_cp850(text));
        break;
    case kMeasureSoilAnalysis:
        BlockSet(m, soil_analysis::laboratory, utf8_to_cp850(text));
        break;
    case kMeasurePlanting:
    case kMeasureTransplanting:
        BlockSet(m, planting::crop, crop);
        BlockSet(m, planting::target_plot, plot);
        BlockSet(m, planting::origin_plot, origin);
        break;
    default:
        break;
    }
    DbMeasureRemark().clear();
    EXPECT_EQ(RecAdd(kFileMeasure, m, MeasureDetailLength(kind)), kDbOk);
    return RecLastAddedNumber();
}

Plot GetPlot(std::int32_t number) {
    Plot p;
    EXPECT_EQ(RecFind(kKeyPlotNumber, number, p), kDbOk) << "plot " << number;
    return p;
}

Crop GetCrop(std::int32_t number) {
    Crop c;
    EXPECT_EQ(RecFind(kKeyCropNumber, number, c), kDbOk) << "crop " << number;
    return c;
}

CropGroup GetGroup(std::int32_t number) {
    CropGroup g;
    EXPECT_EQ(RecFind(kKeyGroupNumber, number, g), kDbOk) << "group " << number;
    return g;
}

// Unlike the getters, a lookup that fails is an answer here and not a test failure.
bool MeasureExists(std::int32_t number) {
    Measure m;
    return RecFind(kKeyMeasureNumber, number, m) == kDbOk;
}
